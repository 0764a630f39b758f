#!/usr/bin/env python3
"""Generates src/text/unicode_tables.cpp from the Unicode Character Database.

Reads UnicodeData.txt (simple lower-case mapping, field 13) and PropList.txt (White_Space)
as installed by Debian's unicode-data package, and writes the tables declared in
src/text/internal/unicode_tables.h. The output depends only on those two files, so it is committed
and a test runs this script with --check to catch a table that no longer matches.

  gen_unicode_tables.py                  write src/text/unicode_tables.cpp
  gen_unicode_tables.py --output FILE    write FILE instead
  gen_unicode_tables.py --check FILE     exit 1 when FILE differs from what would be written
"""

import argparse
import difflib
import os
import re
import sys

SCRIPT = "tools/gen_unicode_tables.py"
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUTPUT = os.path.join(REPO_ROOT, "src", "text", "unicode_tables.cpp")
DEFAULT_UCD = "/usr/share/unicode"

MAX_CP = 0x10FFFF
BLOCK_SHIFT = 8  # must match kLowerBlockShift in src/text/internal/unicode_tables.h
BLOCK_SIZE = 1 << BLOCK_SHIFT
LINE_LIMIT = 100


def fail(message):
    sys.stderr.write("gen_unicode_tables: %s\n" % message)
    sys.exit(2)


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except OSError as e:
        fail("cannot read %s: %s (install Debian's unicode-data package)" % (path, e.strerror))


def ucd_version(lines, name):
    # The first line of every UCD property file names its version: "# PropList-15.0.0.txt".
    m = re.match(r"#\s*%s-(\d+\.\d+\.\d+)\.txt" % re.escape(name), lines[0] if lines else "")
    if not m:
        fail("%s.txt does not start with its version line" % name)
    return m.group(1)


def is_scalar(cp):
    return 0 <= cp <= MAX_CP and not 0xD800 <= cp <= 0xDFFF


def read_lower_deltas(path):
    """Returns {code point: simple lower-case mapping - code point} for every mapped one."""
    deltas = {}
    for number, line in enumerate(read_lines(path), 1):
        fields = line.split(";")
        if len(fields) != 15:
            fail("%s:%d: expected 15 fields, found %d" % (path, number, len(fields)))
        # Ranges written as "<..., First>" / "<..., Last>" pairs carry no case mappings, so
        # only the listed code points matter here.
        if not fields[13]:
            continue
        cp, lower = int(fields[0], 16), int(fields[13], 16)
        if not (is_scalar(cp) and is_scalar(lower)):
            fail("%s:%d: mapping outside the Unicode scalar values" % (path, number))
        if lower != cp:
            deltas[cp] = lower - cp
    if not deltas:
        fail("%s holds no lower-case mappings" % path)
    return deltas


def read_white_space(path):
    """Returns the White_Space ranges as sorted, merged (first, last) pairs."""
    lines = read_lines(path)
    version = ucd_version(lines, "PropList")
    ranges = []
    for line in lines:
        data = line.split("#", 1)[0].strip()
        if not data:
            continue
        cps, prop = (part.strip() for part in data.split(";"))
        if prop != "White_Space":
            continue
        first, _, last = cps.partition("..")
        ranges.append((int(first, 16), int(last or first, 16)))
    if not ranges:
        fail("%s lists no White_Space characters" % path)
    merged = []
    for first, last in sorted(ranges):
        if merged and first <= merged[-1][1] + 1:
            merged[-1] = (merged[-1][0], max(merged[-1][1], last))
        else:
            merged.append((first, last))
    return version, merged


def build_lower_table(deltas):
    """Splits the deltas into blocks, keeping one copy of each distinct block."""
    zero = tuple([0] * BLOCK_SIZE)
    blocks = [zero]
    index_of = {zero: 0}
    block_index = []
    for block in range((MAX_CP + 1) >> BLOCK_SHIFT):
        base = block << BLOCK_SHIFT
        content = tuple(deltas.get(base + i, 0) for i in range(BLOCK_SIZE))
        if content not in index_of:
            index_of[content] = len(blocks)
            blocks.append(content)
        block_index.append(index_of[content])
    if len(blocks) > 256:
        fail("%d distinct blocks do not fit the 8-bit block index" % len(blocks))
    return block_index, blocks


def wrap(items, indent):
    """Joins items with ", " into lines of at most LINE_LIMIT columns."""
    lines, line = [], ""
    for item in items:
        piece = item + ","
        if line and len(indent) + len(line) + 1 + len(piece) > LINE_LIMIT:
            lines.append(indent + line)
            line = piece
        else:
            line = line + " " + piece if line else piece
    if line:
        lines.append(indent + line)
    return lines


def generate(ucd_dir):
    data_path = os.path.join(ucd_dir, "UnicodeData.txt")
    prop_path = os.path.join(ucd_dir, "PropList.txt")
    deltas = read_lower_deltas(data_path)
    version, white_space = read_white_space(prop_path)
    block_index, blocks = build_lower_table(deltas)
    targets = sorted({cp + d for cp, d in deltas.items()})
    to_ascii = sorted((cp, cp + d) for cp, d in deltas.items() if cp >= 0x80 and cp + d < 0x80)

    out = [
        "// Generated by %s from the Unicode Character Database %s" % (SCRIPT, version),
        "// (UnicodeData.txt field 13, PropList.txt White_Space). Do not edit: change the",
        "// generator and run it again.",
        "// clang-format off",
        '#include "text/internal/unicode_tables.h"',
        "",
        "namespace ostrevo::text::internal {",
        "",
        "// %d code points have a simple lower-case mapping; %d distinct blocks of %d."
        % (len(deltas), len(blocks), BLOCK_SIZE),
        "const std::uint8_t kLowerBlockIndex[kLowerBlockCount] = {",
    ]
    out += wrap([str(i) for i in block_index], "    ")
    out += ["};", "", "const std::int32_t kLowerDelta[][kLowerBlockSize] = {"]
    for number, block in enumerate(blocks):
        starts = [b << BLOCK_SHIFT for b, i in enumerate(block_index) if i == number]
        where = "all blocks without a mapping" if number == 0 else "U+%04X" % starts[0]
        out.append("    {  // %d: %s" % (number, where))
        out += wrap([str(d) for d in block], "        ")
        out.append("    },")
    out += ["};", "", "// %d characters that some other character lower-cases to." % len(targets),
            "const char32_t kLowerTargets[] = {"]
    out += wrap(["0x%04X" % t for t in targets], "    ")
    out += ["};", "const std::size_t kLowerTargetCount = sizeof(kLowerTargets) / sizeof(kLowerTargets[0]);"]
    out += ["", "const LowerToAscii kLowerToAscii[] = {"]
    out += ["    {0x%04X, '%s'}," % (cp, chr(t)) for cp, t in to_ascii]
    out += ["};", "const std::size_t kLowerToAsciiCount = sizeof(kLowerToAscii) / sizeof(kLowerToAscii[0]);"]
    out += ["", "const CodeRange kWhiteSpace[] = {"]
    out += ["    {0x%04X, 0x%04X}," % r for r in white_space]
    out += [
        "};",
        "const std::size_t kWhiteSpaceCount = sizeof(kWhiteSpace) / sizeof(kWhiteSpace[0]);",
        "",
        "}  // namespace ostrevo::text::internal",
        "// clang-format on",
        "",
    ]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--output", metavar="FILE", help="where to write the tables")
    group.add_argument("--check", metavar="FILE", help="compare FILE with fresh tables")
    parser.add_argument("--ucd", metavar="DIR", default=DEFAULT_UCD,
                        help="folder holding UnicodeData.txt and PropList.txt (default %(default)s)")
    args = parser.parse_args()

    text = generate(args.ucd)
    if args.check:
        try:
            with open(args.check, encoding="utf-8", newline="") as f:
                # A checkout with CRLF line ends still holds the same tables.
                current = f.read().replace("\r\n", "\n")
        except OSError as e:
            print("%s: cannot read: %s" % (args.check, e.strerror), file=sys.stderr)
            return 1
        if current == text:
            return 0
        diff = list(difflib.unified_diff(current.splitlines(), text.splitlines(),
                                         args.check, "generated", lineterm=""))
        print("%s is not what %s generates from %s; run python3 %s and commit the result."
              % (args.check, SCRIPT, args.ucd, SCRIPT), file=sys.stderr)
        print("\n".join(diff[:40]), file=sys.stderr)
        if len(diff) > 40:
            print("... (%d more diff lines)" % (len(diff) - 40), file=sys.stderr)
        return 1

    path = args.output or DEFAULT_OUTPUT
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
