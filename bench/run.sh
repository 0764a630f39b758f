#!/usr/bin/env bash
# Times the whole program, its answers fed on standard input, side by side with rg -j1,
# grep -r and a floor (bench/floor.cpp, or bench/floor_docx.cpp where there are Word
# documents) on the two generated trees and a copy of /usr/include; then a Word-only search of the documents tree and of
# one document with a 40 MiB main part, side by side with bench/floor_docx.cpp. Prints
# medians, ratios, throughput and the program's peak memory.
#
# Last, a Word-only search of the documents of each of four writers (LibreOffice, pandoc,
# AbiWord, python-docx), each beside bench/floor_docx.cpp.
#
# Usage: bench/run.sh            (or `make bench`, which builds the program first)
#        bench/run.sh writers [WRITER ...]   only the runs by writer: all, or those named of
#                                            libreoffice pandoc abiword python-docx
# The program runs on BENCH_THREADS threads (the processors; set through OSTREVO_THREADS, since
# a virtual machine's disk may call itself rotational, which makes the program's default one),
# and beside that on 1, 4 and 8 ("ostrevo 1t" ...) for the thread-count table.
# Settings from the environment: BENCH_SEED (1), BENCH_RUNS (10), BENCH_WARMUP (2),
# BENCH_HUGE_RUNS (3), OSTREVO (path of the program, default build/release/ostrevo),
# OSTREVO_BASELINE (another build of it, say the last release, timed beside it as "baseline"),
# and BENCH_GEN_ARGS, extra flags for bench/gen_corpus.py (for example "--docx-files 500").
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
out=$repo/bench/out
corpus=$out/corpus
seed=${BENCH_SEED:-1}
runs=${BENCH_RUNS:-10}
warmup=${BENCH_WARMUP:-2}
huge_runs=${BENCH_HUGE_RUNS:-3}
program=${OSTREVO:-$repo/build/release/ostrevo}
threads=${BENCH_THREADS:-$(nproc)}
baseline=${OSTREVO_BASELINE:-}
only_writers=0
writers=(libreoffice pandoc abiword python-docx)
if [[ ${1:-} == writers ]]; then
  only_writers=1
  shift
  (($# > 0)) && writers=("$@")
fi

# Every command runs in the same UTF-8 locale, with no user configuration of the peers.
export LC_ALL=C.UTF-8
unset RIPGREP_CONFIG_PATH GREP_OPTIONS GREP_COLOR GREP_COLORS

for tool in hyperfine rg grep python3 c++; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (make bench installs it)"; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "bench: /usr/bin/time is missing (Debian package time)"; exit 1; }
mkdir -p "$out"

# The program. `make bench` has just built it; run directly, build it here. A build that fails
# (or a program that does not exist yet) leaves the peers and the floor to be timed alone.
if [[ -z ${MAKELEVEL:-} && -z ${OSTREVO:-} ]]; then
  echo "== building the program (make build; log in bench/out/build.log)"
  make build >"$out/build.log" 2>&1 || echo "bench: make build failed, see bench/out/build.log"
fi
have_program=1
if [[ ! -x $program ]]; then
  have_program=0
  echo "bench: $program does not exist; timing rg, grep and the floor only"
fi

echo "== building the floors"
for floor in floor floor_docx; do
  if [[ ! -x $out/$floor || bench/$floor.cpp -nt $out/$floor || bench/floor_walk.h -nt $out/$floor ]]
  then
    c++ -O2 -std=c++20 -Wall -Wextra -Wshadow -Wconversion -o "$out/$floor" "bench/$floor.cpp" -lz
  fi
done

if ((!only_writers)); then
  echo "== corpus (seed $seed)"
  # shellcheck disable=SC2086  # BENCH_GEN_ARGS is a list of flags
  python3 bench/gen_corpus.py "$corpus" --seed "$seed" --reuse --force ${BENCH_GEN_ARGS:-}
fi
echo "== Word documents by writer (each converted once, kept in bench/out/writers)"
python3 bench/docx/make_writers.py "$out/writers" "$corpus/writers" \
  --writers "$(IFS=,; echo "${writers[*]}")"

echo "== warming the page cache"
warm=$corpus
((only_writers)) && warm=$corpus/writers
find "$warm" -type f -print0 | xargs -0 cat >/dev/null

# The plain-text extensions; rg and grep search exactly these. They cannot read the text of
# .docx files (compressed XML), so those are left to the program and the floor.
extensions=(txt md log csv json html htm xml ini conf py js css sql yml yaml bat sh vbs ts tsx
  java c cpp h)
rg_globs=()
grep_includes=()
for e in "${extensions[@]}"; do
  rg_globs+=(--iglob "*.$e")
  # grep's --include is case-sensitive: a bracket per letter matches every spelling (.TXT, .Md).
  pattern=""
  for ((i = 0; i < ${#e}; i++)); do
    c=${e:i:1}
    pattern+="[${c,,}${c^^}]"
  done
  grep_includes+=("--include=*.$pattern")
done

# Quotes each argument, in single quotes, for the shell (sh) that hyperfine runs commands in.
quote() {
  local a q=\'
  for a in "$@"; do printf "'%s' " "${a//$q/$q\\$q$q}"; done
}

# The manifest that names each tree's keywords.
keywords_manifest=$corpus/manifest.json
keywords_of() {
  python3 -c 'import json, sys; print("\n".join(json.load(open(sys.argv[1]))["keywords"][sys.argv[2]]))' \
    "$keywords_manifest" "$1"
}

# Sets root, keywords, patterns, answer, answers (a file), rg_cmd and program_cmd: a search of
# ROOT for the keywords the corpus planted in KEYWORD_TREE, with TYPE answered at the file-type
# question.
# Usage: search_of ROOT KEYWORD_TREE TYPE
search_of() {
  root=$1
  mapfile -t keywords < <(keywords_of "$2")
  patterns=()
  for k in "${keywords[@]}"; do patterns+=(-e "$k"); done
  answer="${keywords[*]}"
  type_answer=$3
  rg_cmd="rg -j1 -i -F --no-ignore --hidden -l $(quote "${rg_globs[@]}" "${patterns[@]}" "$root")"
  # The answers come from a file, as the floor's arguments come from the command line: a pipe
  # from printf would have the shell fork for it, and that fork's processor time (milliseconds
  # on a virtual machine) would count as the program's.
  answers=$out/answers.txt
  printf '%s\n' "$root" "$answer" "$type_answer" n '' >"$answers"
  rg_threads_cmd="${rg_cmd/rg -j1 /rg }"
  program_cmd="OSTREVO_THREADS=$threads $(quote "$program") < $(quote "$answers")"
  baseline_cmd="OSTREVO_THREADS=$threads $(quote "$baseline") < $(quote "$answers")"
}

# Adds the program, and the baseline when there is one, to the commands array; with "table",
# the program on 1, 4 and 8 threads too.
add_programs() {
  ((have_program)) && commands+=(-n ostrevo "$program_cmd > /dev/null")
  if ((have_program)) && [[ ${1:-} == table ]]; then
    local n
    for n in 1 4 8; do
      ((n == threads)) && continue
      commands+=(-n "ostrevo ${n}t" "${program_cmd/OSTREVO_THREADS=$threads /OSTREVO_THREADS=$n } > /dev/null")
    done
    # What the machine gives: as many one-thread searches at once as there are threads, each
    # of the whole tree. 1/threads of that time is the most threads could make of the work.
    if ((threads > 1)); then
      local together=""
      for ((n = 0; n < threads; n++)); do
        together+="${program_cmd/OSTREVO_THREADS=$threads /OSTREVO_THREADS=1 } > /dev/null & "
      done
      commands+=(-n "1t x$threads at once" "${together}wait")
    fi
  fi
  [[ -n $baseline ]] && commands+=(-n baseline "$baseline_cmd > /dev/null")
  return 0
}

# Once, outside the timing, the search search_of set: its output and peak memory, for the
# report. Usage: record_program NAME
record_program() {
  rm -f "$out/$1.ostrevo.txt" "$out/$1.rss.txt"
  if ((have_program)); then
    OSTREVO_THREADS=$threads /usr/bin/time -f %M -o "$out/$1.rss.txt" "$program" <"$answers" \
      >"$out/$1.ostrevo.txt"
  fi
}

# The Word-only search search_of set, beside floor_docx: once outside the timing (outputs and
# peak memory kept under NAME), then timed. The commands take turns (bench/interleave.py), so
# that whatever else a shared machine does in those seconds falls on all of them alike, and
# each run's processor time is kept for its median. Usage: word_only_runs NAME WARMUP RUNS
word_only_runs() {
  floor_cmd="$(quote "$out/floor_docx" "$root")"
  eval "$floor_cmd" >"$out/$1.floor.txt"
  record_program "$1"
  commands=()
  add_programs table
  commands+=(-n floor_docx "$floor_cmd > /dev/null")
  python3 bench/interleave.py --warmup "$2" --runs "$3" --export-json "$out/$1.json" "${commands[@]}"
}

# The mixed searches, the Word-only ones of the documents tree and the 40 MiB document, and
# the plain-text searches with a cold page cache.
main_runs() {
  # The documents tree without its Word documents (hard links, so it costs no space): the plain
  # text that rg and grep can search too, for a comparison of like with like.
  rm -rf "$corpus/docs-text"
  cp -al "$corpus/docs" "$corpus/docs-text"
  find "$corpus/docs-text" -iname '*.docx' -delete

  for tree in code include docs-text docs; do
    search_of "$corpus/$tree" "${tree%-text}" 1
    echo
    echo "== $tree: keywords ${keywords[*]}"

    grep_cmd="grep -r -i -F -l $(quote "${grep_includes[@]}" "${patterns[@]}" "$root")"
    # The documents tree holds Word documents: its floor inflates their main parts as well.
    if [[ $tree == docs ]]; then
      floor_cmd="$(quote "$out/floor_docx" --mixed "$root")"
    else
      floor_cmd="$(quote "$out/floor" "$root")"
    fi

    # Once each, outside the timing: what every command finds, checked against the corpus.
    eval "$rg_cmd" | sort >"$out/$tree.rg.txt" || true
    eval "$grep_cmd" | sort >"$out/$tree.grep.txt" || true
    eval "$floor_cmd" >"$out/$tree.floor.txt"
    record_program "$tree"

    commands=()
    add_programs table
    commands+=(-n "rg -j1" "$rg_cmd > /dev/null" -n rg "$rg_threads_cmd > /dev/null"
      -n "grep -r" "$grep_cmd > /dev/null" -n floor "$floor_cmd > /dev/null")
    hyperfine --warmup "$warmup" --runs "$runs" --style basic \
      --export-json "$out/$tree.json" "${commands[@]}"
  done

  # Word documents only (answer 2 at the file-type question): the documents tree, and the one
  # document whose main part is a single text run of 40 MiB, each beside floor_docx.
  for tree in docx huge; do
    if [[ $tree == docx ]]; then
      search_of "$corpus/docs" docs 2
      tree_runs=$runs
      tree_warmup=$warmup
    else
      search_of "$corpus/huge" docs 2
      tree_runs=$huge_runs
      tree_warmup=1
    fi
    echo
    echo "== $tree (Word documents only): keywords ${keywords[*]}"
    word_only_runs "$tree" "$tree_warmup" "$tree_runs"
  done

  # The same plain-text searches with the page cache dropped before every run, so that each
  # command reads from the disk as a first search after a restart does. Needs root; skipped
  # otherwise.
  cold_runs=${BENCH_COLD_RUNS:-7}
  rm -f "$out"/cold-*.json
  if ((have_program)) && sync && echo 3 2>/dev/null >/proc/sys/vm/drop_caches; then
    for tree in code include docs-text; do
      search_of "$corpus/$tree" "${tree%-text}" 1
      echo
      echo "== $tree, page cache dropped before each run"
      commands=()
      add_programs
      ((have_program)) && commands+=(-n "ostrevo 1t" "${program_cmd/OSTREVO_THREADS=$threads /OSTREVO_THREADS=1 } > /dev/null")
      # The commands take turns (bench/interleave.py), so that a slow stretch of the disk or
      # the machine falls on all of them alike.
      python3 bench/interleave.py --runs "$cold_runs" --prepare 'sync; echo 3 > /proc/sys/vm/drop_caches' \
        --export-json "$out/cold-$tree.json" "${commands[@]}" \
        -n "rg -j1" "$rg_cmd > /dev/null" -n rg "$rg_threads_cmd > /dev/null" \
        -n floor "$(quote "$out/floor" "$root") > /dev/null"
    done
  else
    echo
    echo "(the page cache cannot be dropped here: no cold-cache runs)"
  fi
}
((only_writers)) || main_runs

# Word documents only, by writer: each writer's tree beside floor_docx.
keywords_manifest=$corpus/writers/manifest.json
for writer in "${writers[@]}"; do
  [[ -d $corpus/writers/$writer ]] || continue
  search_of "$corpus/writers/$writer" writers 2
  echo
  echo "== writer $writer (Word documents only): keywords ${keywords[*]}"
  word_only_runs "writer-$writer" "$warmup" "$runs"
done

echo
echo "$threads" >"$out/threads.txt"
report_args=()
((only_writers)) && report_args+=(--writers-only)
python3 bench/report.py "${report_args[@]}" "$out" "$corpus/manifest.json" \
  "$corpus/writers/manifest.json"
