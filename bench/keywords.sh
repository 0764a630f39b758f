#!/usr/bin/env bash
# Times the program with many keywords and with long ones, beside the same search for one
# keyword, on the trees bench/gen_keywords.py builds in bench/out/keywords: the small-files
# tree searched for 1, 1,001, 4,001, 13,001 and 32,001 keywords; the 2 MiB file of 'abab...'
# for one keyword 'ab...' and for 10,922; the 2 MB file of 'alphaalpha...' for 'alpaa' and
# for the 61,440-byte keyword that nearly matches it everywhere. Prints per case the median,
# the ratio to the one-keyword search of the same tree, the program's peak memory and the
# number of hits it reported.
#
# Usage: bench/keywords.sh
# Settings from the environment: BENCH_SEED (1), KEYWORDS_FILES (100000, files of the small
# tree), KEYWORDS_OUT (where the trees go, bench/out/keywords), KEYWORDS_RUNS (5),
# KEYWORDS_WARMUP (1), KEYWORDS_SKIP (names of cases to leave out, for example "k32001" for a
# program that would take hours on it), OSTREVO (the program, default build/release/ostrevo,
# built first when not given).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
out=${KEYWORDS_OUT:-$repo/bench/out/keywords}
runs=${KEYWORDS_RUNS:-5}
warmup=${KEYWORDS_WARMUP:-1}
program=${OSTREVO:-$repo/build/release/ostrevo}
export LC_ALL=C.UTF-8

for tool in hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "keywords: $tool is missing (make bench installs it)"; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "keywords: /usr/bin/time is missing (Debian package time)"; exit 1; }
if [[ -z ${OSTREVO:-} ]]; then
  echo "== building the program"
  cmake --preset release >/dev/null && cmake --build --preset release --target ostrevo >/dev/null
fi

echo "== trees and keywords (seed ${BENCH_SEED:-1})"
python3 bench/gen_keywords.py "$out" --seed "${BENCH_SEED:-1}" --files "${KEYWORDS_FILES:-100000}" --reuse
echo "== warming the page cache"
find "$out" -type f -print0 | xargs -0 cat >/dev/null

# One dialog: ROOT, the answer in KEYWORDS.txt, plain text and Word, no second search.
command_for() {
  printf "{ printf '%%s\\\\n' '%s'; cat '%s'; printf '1\\\\nn\\\\n\\\\n'; } | '%s'" \
    "$out/$1" "$out/$2.txt" "$program"
}

res=$out/results
rm -rf "$res"
mkdir -p "$res"
# tree: the cases searched in it, the first being the one-keyword search
declare -A cases=([small]="one k1001 k4001 k13001 k32001" [abab]="ab_one ab" [alpha]="near_one near")
for tree in small abab alpha; do
  read -r -a names <<<"${cases[$tree]}"
  commands=()
  for name in "${names[@]}"; do
    [[ " ${KEYWORDS_SKIP:-} " == *" $name "* ]] && continue
    cmd=$(command_for "$tree" "$name")
    # Once outside the timing: peak memory and the hits reported.
    /usr/bin/time -f %M -o "$res/$tree.$name.rss" sh -c "$cmd" >"$res/$tree.$name.out"
    grep -o '命中结果 [0-9]* 处' "$res/$tree.$name.out" | grep -o '[0-9]*' >"$res/$tree.$name.hits" ||
      echo 0 >"$res/$tree.$name.hits"
    commands+=(-n "$name" "$cmd > /dev/null")
  done
  echo
  echo "== $tree"
  hyperfine --warmup "$warmup" --runs "$runs" --style basic --export-json "$res/$tree.json" "${commands[@]}"
done

echo
python3 - "$res" <<'EOF'
import json, os, statistics, sys
out = sys.argv[1]
print("| tree | keywords | median s | / one keyword | peak RSS MiB | hits |")
print("|---|---|---|---|---|---|")
for tree in ("small", "abab", "alpha"):
    results = json.load(open(os.path.join(out, tree + ".json")))["results"]
    base = statistics.median(results[0]["times"])
    for r in results:
        name = r["command"]
        median = statistics.median(r["times"])
        rss = int(open(os.path.join(out, "%s.%s.rss" % (tree, name))).read().split()[-1]) / 1024
        hits = open(os.path.join(out, "%s.%s.hits" % (tree, name))).read().strip()
        print("| %s | %s | %.3f | %.2f | %.1f | %s |" % (tree, name, median, median / base, rss, hits))
EOF
