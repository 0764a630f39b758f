#!/usr/bin/env bash
# What each fast path of the XML reader's tags gains: the program and the reader's own bench
# built with and without each (the switches at the top of src/xml/internal/xml_machine.h),
# timed side by side.
#
#   bench/xml_layers.sh [WRITER ...]     (default: the four writers bench/run.sh knows)
#
# The builds, in build/layers/NAME:
#   all         every fast path (the program as it ships)
#   no-memo     without the run memo: runs of tags read tag by tag
#   no-idle     with every fast path, but a remembered run tells the Word path's text gatherer
#               of every element in it, also those it ignores while outside a text element
#   base        with XML_LAYERS_BASE=REV set: the program at that revision (a git worktree in
#               build/layers/base-src), to hold a change to the reader against what it was
# For each writer's Word documents (bench/run.sh writers makes them): the Word-only search on
# one thread, the builds taking turns with floor_docx (bench/interleave.py), and the median
# processor time of each (user + system, the shell's start taken off), with its ratio to "all";
# then the reader alone on the writers' main parts (bench/xml_bench.sh --word-only --cpu-time),
# MB/s, for each build. BENCH_RUNS (15) and BENCH_WARMUP (2) as in bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
out=$repo/bench/out
runs=${BENCH_RUNS:-15}
warmup=${BENCH_WARMUP:-2}
writers=("$@")
((${#writers[@]})) || writers=(libreoffice pandoc abiword python-docx)
export LC_ALL=C.UTF-8

names=(all no-memo no-idle)
declare -A flags=(
  [all]=""
  [no-memo]="-DOSTREVO_XML_RUN_MEMO=0"
  [no-idle]="-DOSTREVO_XML_IDLE_SKIPS=0"
)
declare -A sources=()
if [[ -n ${XML_LAYERS_BASE:-} ]]; then
  names+=(base)
  flags[base]=""
  sources[base]=$repo/build/layers/base-src
  git worktree remove --force "${sources[base]}" 2>/dev/null || true
  git worktree add --detach "${sources[base]}" "$XML_LAYERS_BASE" >/dev/null
  trap 'git worktree remove --force "${sources[base]}"' EXIT
fi

tools/install-deps.sh libexpat1-dev >/dev/null
for name in "${names[@]}"; do
  echo "== building $name (${flags[$name]:-no flags})"
  cmake -S "${sources[$name]:-.}" -B "build/layers/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREVO_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="${flags[$name]}" >/dev/null
  cmake --build "build/layers/$name" --target ostrevo >/dev/null
done
mkdir -p "$out/layers"
[[ -x $out/floor_docx ]] || { echo "bench: $out/floor_docx is missing (bench/run.sh writers builds it)"; exit 1; }

for writer in "${writers[@]}"; do
  root=$out/corpus/writers/$writer
  if [[ ! -d $root ]]; then
    echo "bench: $root is missing (bench/run.sh writers $writer makes it)"
    exit 1
  fi
  answers=$out/layers/answers-$writer.txt
  keywords=$(python3 -c 'import json, sys; print(" ".join(json.load(open(sys.argv[1]))["keywords"]["writers"]))' \
    "$out/corpus/writers/manifest.json")
  printf '%s\n' "$root" "$keywords" 2 n '' >"$answers"
  commands=()
  for name in "${names[@]}"; do
    commands+=(-n "$name" "OSTREVO_THREADS=1 build/layers/$name/ostrevo < '$answers' > /dev/null")
  done
  commands+=(-n floor_docx "'$out/floor_docx' '$root' > /dev/null")
  echo
  echo "== $writer: Word-only search, one thread"
  python3 bench/interleave.py --warmup "$warmup" --runs "$runs" \
    --export-json "$out/layers/$writer.json" "${commands[@]}" >/dev/null
  python3 - "$out/layers/$writer.json" "${names[@]}" <<'PY'
import json, statistics, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
cpu = {name: statistics.median(r["cpu_times"]) * 1000 for name, r in results.items()}
print(f"  {'build':<12}{'wall ms':>9}{'cpu ms':>9}{'cpu / all':>11}{'cpu / floor':>13}")
for name in sys.argv[2:] + ["floor_docx"]:
    r = results[name]
    print(f"  {name:<12}{r['median'] * 1000:>9.1f}{cpu[name]:>9.1f}{cpu[name] / cpu['all']:>11.2f}"
          f"{cpu[name] / cpu['floor_docx']:>13.2f}")
PY
done

echo
echo "== the reader alone (bench/xml_bench.sh --word-only --cpu-time), by build"
for name in "${names[@]}"; do
  echo "-- $name"
  src=${sources[$name]:-.}
  [[ $src == . ]] || ln -sfn "$out" "$src/bench/out"
  XML_BENCH_FLAGS="${flags[$name]}" "$src/bench/xml_bench.sh" --word-only --cpu-time --runs "$runs" |
    tail -n +2
done
