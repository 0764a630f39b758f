#!/usr/bin/env bash
# Runs clang-tidy, with the checks of .clang-tidy, over every source file of the program and its
# tests that a CMake build compiles, two at a time, using the build's compile commands.
# Usage: tools/lint.sh BUILD-DIR [LINTED-BUILD-DIR ...]
# A file that a LINTED-BUILD-DIR compiles too is left out, a pass over that build having linted
# it, unless it holds lines that only a Windows build compiles (#ifdef _WIN32).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
root=$PWD
mapfile -t files < <(python3 - "$root" "$build" "$@" <<'EOF'
import json, os, re, sys
root, build, linted_builds = sys.argv[1], sys.argv[2], sys.argv[3:]
def compiled(build):
    entries = json.load(open(os.path.join(build, "compile_commands.json")))
    return {os.path.normpath(os.path.join(e["directory"], e["file"])) for e in entries}
def has_windows_only_lines(f):
    return re.search(r"^\s*#\s*(el)?if.*\b(_WIN32|_WIN64|__MINGW32__|__MINGW64__)\b",
                     open(f, encoding="utf-8").read(), re.M)
linted = set().union(*map(compiled, linted_builds))
for f in sorted(compiled(build)):
    # The build also compiles GoogleTest, which is not ours to lint.
    if os.path.relpath(f, root).split(os.sep)[0] not in ("src", "tests", "bench"):
        continue
    if f not in linted or has_windows_only_lines(f):
        print(f)
EOF
)

# A cross build's compiler targets another system, whose headers clang must be shown.
cxx=$(python3 -c 'import json, shlex, sys
e = json.load(open(sys.argv[1]))[0]
print(e["arguments"][0] if "arguments" in e else shlex.split(e["command"])[0])' \
  "$build/compile_commands.json")
target=$("$cxx" -dumpmachine)
extra=()
if [[ $target == *-mingw32 ]]; then
  # clang finds MinGW's C headers by itself but not its libstdc++: Debian keeps that under
  # lib/gcc/x86_64-w64-mingw32/12-posix, a folder clang 14 does not take for a GCC version.
  # So clang is given g++'s own search list in g++'s order, with clang's built-in headers
  # (stddef.h, the intrinsics) in place of GCC's, which clang cannot parse: -nostdlibinc leaves
  # clang only its built-in folder, g++'s folders before GCC's own go ahead of it (-isystem) and
  # those after them behind it (-idirafter).
  extra=(--extra-arg=--target="$target" --extra-arg=-nostdlibinc)
  gcc_own=$(realpath -m "$("$cxx" -print-file-name=include)")
  gcc_fixed=$(realpath -m "$("$cxx" -print-file-name=include-fixed)")
  where=-isystem
  while read -r dir; do
    dir=$(realpath -m "$dir")
    if [[ $dir == "$gcc_own" || $dir == "$gcc_fixed" ]]; then
      where=-idirafter
    else
      extra+=(--extra-arg="$where$dir")
    fi
  done < <("$cxx" -E -x c++ - -v </dev/null 2>&1 |
    sed -n '/^#include <\.\.\.> search starts here:$/,/^End of search list\.$/{//!p}')
  if [[ $where != -idirafter ]]; then
    echo "lint: $cxx does not list its own headers ($gcc_own)" >&2
    exit 1
  fi
fi

echo "lint: clang-tidy on ${#files[@]} files of $build ($target)"
((${#files[@]})) || exit 0
# Each file's "N warnings generated" count is dropped: those are the suppressed ones from
# system headers and checks that are off.
printf '%s\0' "${files[@]}" |
  xargs -0 -n1 -P2 clang-tidy -p "$build" --quiet "${extra[@]}" \
    2> >(grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2)
