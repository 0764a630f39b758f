#!/usr/bin/env bash
# Runs clang-tidy, with the checks of .clang-tidy, over every source file of the program and its
# tests that a CMake build compiles, two at a time, using the build's compile commands.
# Usage: tools/lint.sh BUILD-DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
root=$PWD
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" <<'EOF'
import json, os, sys
commands, root = sys.argv[1], sys.argv[2]
files = {os.path.normpath(os.path.join(e["directory"], e["file"])) for e in json.load(open(commands))}
for f in sorted(files):
    # The build also compiles GoogleTest, which is not ours to lint.
    if os.path.relpath(f, root).split(os.sep)[0] in ("src", "tests", "bench"):
        print(f)
EOF
)
echo "lint: clang-tidy on ${#files[@]} files"
# Each file's "N warnings generated" count is dropped: those are the suppressed ones from
# system headers and checks that are off.
printf '%s\0' "${files[@]}" |
  xargs -0 -n1 -P2 clang-tidy -p "$build" --quiet \
    2> >(grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2)
