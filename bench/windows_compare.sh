#!/usr/bin/env bash
# Runs the Linux program and the Windows one (under Wine) over the benchmark's trees with the
# same answers, checks that they print the same dialog (paths compared with Wine's 'Z:\' and
# "\" turned back into "/"), and prints the wall time and peak memory of each run.
#
# Under Wine every file opened is a round trip to the Wine server, so its times say nothing of
# the speed on Windows; the comparison is for the output, over many thousands of files.
#
# Usage: bench/windows_compare.sh   (after `make bench` made the corpus and `make test-windows`
# built build/windows/ostrevo.exe); the Wine prefix is build/windows/wineprefix.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
corpus=$repo/bench/out/corpus
linux=$repo/build/release/ostrevo
windows=$repo/build/windows/ostrevo.exe
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"; tools/wine-session.sh stop >/dev/null' EXIT

for f in "$corpus/manifest.json" "$linux" "$windows"; do
  [[ -e $f ]] || { echo "windows_compare: $f is missing (make bench, make test-windows)"; exit 1; }
done
export WINEPREFIX=$repo/build/windows/wineprefix WINEDEBUG=-all LC_ALL=C.UTF-8
tools/wine-session.sh start >/dev/null
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

# The dialog as printed, progress lines left out (their count depends on the clock).
dialog() { tr '\r' '\n' | grep -v '搜索进度' || true; }

status=0
compare() {  # tree keywords file-type-answer
  local tree=$1 keywords=$2 kind=$3 root=$corpus/$1
  local winroot="Z:${root//\//\\}"
  printf '%s\n%s\n%s\nn\n' "$root" "$keywords" "$kind" >"$tmp/in-linux"
  printf '%s\n%s\n%s\nn\n' "$winroot" "$keywords" "$kind" >"$tmp/in-windows"
  /usr/bin/time -f '%e %M' -o "$tmp/time-linux" "$linux" <"$tmp/in-linux" | dialog >"$tmp/linux"
  /usr/bin/time -f '%e %M' -o "$tmp/time-windows" "$wine" "$windows" <"$tmp/in-windows" |
    dialog | sed -e 's|Z:\\|/|' -e '/位置: /s|\\|/|g' >"$tmp/windows"
  local verdict=same
  cmp -s "$tmp/linux" "$tmp/windows" || { verdict=DIFFERENT; status=1; }
  read -r lt lm <"$tmp/time-linux"
  read -r wt wm <"$tmp/time-windows"
  printf '%-10s %-5s %-9s linux %6.2f s %6.1f MiB   wine %6.2f s %6.1f MiB   %s (%s)\n' \
    "$tree" "$kind" "$verdict" "$lt" "$((lm * 10 / 1024))e-1" "$wt" "$((wm * 10 / 1024))e-1" \
    "$(grep -o '搜索完成: .*处' "$tmp/linux")" "$keywords"
  [[ $verdict == same ]] || diff "$tmp/linux" "$tmp/windows" | head -20
}

echo "tree       type  output    times and peak memory, the completion line (keywords)"
compare code frobnicate 1
compare docs-text "蝴蝶兰 larkspur" 1
compare docs "蝴蝶兰 larkspur" 1
compare docs "蝴蝶兰 larkspur" 2
compare docs the 2
compare huge the 2
exit $status
