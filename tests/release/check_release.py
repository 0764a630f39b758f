#!/usr/bin/env python3
"""Checks the Windows download that `make dist` makes.

Builds it twice from the same sources, in two fresh folders of different names and depths,
and requires the same bytes both times (exe, zip and SHA256SUMS); then checks what is in the
zip, that the version of CMakeLists.txt is the one in the zip's name, the instructions, the
program's version resource and the README, and that every system function the program
imports is listed in tools/dist/windows_imports.txt as present in Windows 7.

  check_release.py [--keep]     (run from anywhere inside the repository)
"""

import argparse
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NOTES_NAME = "使用说明.txt"
OLD_ENOUGH = {"XP", "Vista", "7"}


def project_version():
    with open(os.path.join(REPO, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"project\(\s*ostrevo\s+VERSION\s+(\d+\.\d+\.\d+)", f.read())
    if not m:
        sys.exit("CMakeLists.txt: no project(ostrevo VERSION x.y.z)")
    return m.group(1)


def copy_sources(dest):
    """The files git tracks, as they are in the work tree."""
    names = subprocess.run(["git", "ls-files", "-z"], cwd=REPO, check=True,
                           capture_output=True).stdout.decode("utf-8").split("\0")
    for name in filter(None, names):
        src = os.path.join(REPO, name)
        if not os.path.isfile(src):
            continue  # deleted in the work tree
        os.makedirs(os.path.dirname(os.path.join(dest, name)) or dest, exist_ok=True)
        shutil.copy2(src, os.path.join(dest, name))


def build_dist(tree):
    copy_sources(tree)
    for command in (["cmake", "--preset", "windows", "-DOSTREVO_TESTS=OFF"],
                    ["cmake", "--build", "--preset", "windows", "--target", "dist"]):
        result = subprocess.run(command, cwd=tree, capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit("%s failed in %s:\n%s%s" % (" ".join(command), tree, result.stdout,
                                                  result.stderr))
    return os.path.join(tree, "dist")


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Checker:
    def __init__(self):
        self.failures = []

    def expect(self, ok, message):
        if not ok:
            self.failures.append(message)


def check_same_builds(check, first, second, names):
    for name in names:
        a, b = os.path.join(first, name), os.path.join(second, name)
        check.expect(os.path.isfile(a) and os.path.isfile(b), "%s: not made by both builds" % name)
        if os.path.isfile(a) and os.path.isfile(b):
            ha, hb = sha256(a), sha256(b)
            print("  %s  %s" % (ha, name))
            check.expect(ha == hb, "%s differs between two builds: %s and %s" % (name, ha, hb))


def raw_entries(data):
    """(flags, name bytes, extra bytes) of each entry's local header, then of each central
    directory record, as they are in the archive."""
    local, central = [], []
    at = 0
    while data[at:at + 4] == b"PK\x03\x04":
        flags, = struct.unpack_from("<H", data, at + 6)
        size, = struct.unpack_from("<I", data, at + 18)  # compressed: no data descriptors
        name_len, extra_len = struct.unpack_from("<HH", data, at + 26)
        name = data[at + 30:at + 30 + name_len]
        extra = data[at + 30 + name_len:at + 30 + name_len + extra_len]
        local.append((flags, name, extra))
        at += 30 + name_len + extra_len + size
    while data[at:at + 4] == b"PK\x01\x02":
        flags, = struct.unpack_from("<H", data, at + 8)
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, at + 28)
        name = data[at + 46:at + 46 + name_len]
        extra = data[at + 46 + name_len:at + 46 + name_len + extra_len]
        central.append((flags, name, extra))
        at += 46 + name_len + extra_len + comment_len
    return local, central


def extra_fields(extra):
    fields = {}
    at = 0
    while at + 4 <= len(extra):
        field_id, size = struct.unpack_from("<HH", extra, at)
        fields[field_id] = extra[at + 4:at + 4 + size]
        at += 4 + size
    return fields


def check_names(check, path):
    """The instructions' name is in code page 936 in every header, without the UTF-8 flag, and
    in UTF-8 in an Info-ZIP Unicode Path field whose CRC-32 is the header name's; Info-ZIP's
    unzip, which reads that field, lists it rightly."""
    with open(path, "rb") as f:
        local, central = raw_entries(f.read())
    gbk = NOTES_NAME.encode("gbk")
    for where, entries in (("local header", local), ("central directory", central)):
        check.expect([name for _, name, _ in entries] == [b"ostrevo.exe", gbk],
                     "%s names are %r" % (where, [name for _, name, _ in entries]))
        for flags, name, extra in entries:
            check.expect(flags & 0x800 == 0, "%s of %r has the UTF-8 flag" % (where, name))
            if name != gbk:
                continue
            field = extra_fields(extra).get(0x7075, b"")
            check.expect(field[:1] == b"\x01"
                         and field[1:5] == struct.pack("<I", zlib.crc32(gbk))
                         and field[5:] == NOTES_NAME.encode("utf-8"),
                         "%s of the instructions: Unicode Path field is %r" % (where, field))
    listing = subprocess.run(["unzip", "-l", path], stdout=subprocess.PIPE, check=True).stdout
    check.expect(NOTES_NAME.encode("utf-8") in listing,
                 "unzip -l does not show %s:\n%s" % (NOTES_NAME,
                                                      listing.decode("utf-8", "replace")))


def check_zip(check, dist, zip_name, version):
    check_names(check, os.path.join(dist, zip_name))
    with zipfile.ZipFile(os.path.join(dist, zip_name)) as archive:
        # Read by place: what zipfile makes of a name without the UTF-8 flag depends on its
        # version (check_names has checked the names).
        infos = archive.infolist()
        check.expect(len(infos) == 2, "zip holds %d entries" % len(infos))
        if len(infos) != 2:
            return
        with open(os.path.join(dist, "ostrevo.exe"), "rb") as f:
            check.expect(archive.read(infos[0]) == f.read(), "the zip's exe is another")
        notes = archive.read(infos[1])
        check.expect(notes.startswith(b"\xef\xbb\xbf"), "instructions lack the byte-order mark")
        check.expect(b"\n" in notes and notes.count(b"\n") == notes.count(b"\r\n"),
                     "instructions have line ends other than CRLF")
        text = notes.decode("utf-8", errors="replace")
        check.expect(version in text, "instructions do not name version %s" % version)
        for must in ("Ctrl+C", "UTF-8", "GBK", ".docx", "不联网"):
            check.expect(must in text, "instructions do not mention %s" % must)
    with open(os.path.join(dist, "SHA256SUMS"), encoding="ascii") as f:
        sums = dict(reversed(line.split("  ", 1)) for line in f.read().splitlines())
    for name in (zip_name, "ostrevo.exe"):
        check.expect(sums.get(name) == sha256(os.path.join(dist, name)),
                     "SHA256SUMS is wrong for %s" % name)


def allowed_imports():
    allowed = {}
    with open(os.path.join(REPO, "tools", "dist", "windows_imports.txt"), encoding="ascii") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                dll, function, oldest = line.split()
                allowed[(dll.lower(), function)] = oldest
    return allowed


def check_program(check, exe, version, tree):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], check=True,
                          capture_output=True, text=True).stdout
    allowed = allowed_imports()
    dll = None
    imports = []
    for line in dump.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            continue
        m = re.match(r"\t[0-9a-f]+\t +\d+ +(\w+)$", line)
        if m and dll:
            imports.append((dll, m.group(1)))
    check.expect(len(imports) > 20, "found only %d imports in objdump's output" % len(imports))
    for key in imports:
        oldest = allowed.get(key)
        check.expect(oldest is not None, "%s!%s is not in tools/dist/windows_imports.txt" % key)
        check.expect(oldest is None or oldest in OLD_ENOUGH,
                     "%s!%s needs Windows %s" % (key[0], key[1], oldest))
    print("  %d imported functions from %s, all in Windows 7" %
          (len(imports), ", ".join(sorted({d for d, _ in imports}))))
    for field, want in (("MajorSubsystemVersion", "6"), ("MinorSubsystemVersion", "1"),
                        ("Time/Date", None)):
        m = re.search(r"^%s\s+(.*)$" % re.escape(field), dump, re.M)
        if want is not None:
            check.expect(m is not None and m.group(1).strip() == want,
                         "%s is %s, not %s" % (field, m and m.group(1), want))
        else:
            check.expect(m is not None and "1970" in m.group(1),
                         "the link time stamp is set: %s" % (m and m.group(1)))
    with open(exe, "rb") as f:
        body = f.read()
    check.expect(version.encode("utf-16-le") in body, "the version resource lacks %s" % version)
    check.expect(tree.encode() not in body, "the program holds the build's folder %s" % tree)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--keep", action="store_true", help="keep the two build folders")
    args = parser.parse_args()

    version = project_version()
    zip_name = "ostrevo-%s-windows-x86_64.zip" % version
    check = Checker()
    with open(os.path.join(REPO, "README.md"), encoding="utf-8") as f:
        check.expect(zip_name in f.read(), "README.md does not name %s" % zip_name)

    top = tempfile.mkdtemp(prefix="ostrevo-release-")
    try:
        first = build_dist(os.path.join(top, "a"))
        second = build_dist(os.path.join(top, "second", "build", "from", "elsewhere"))
        print("Two clean builds of version %s:" % version)
        check_same_builds(check, first, second, ["ostrevo.exe", zip_name, "SHA256SUMS"])
        check_zip(check, first, zip_name, version)
        check_program(check, os.path.join(first, "ostrevo.exe"), version, os.path.dirname(first))
    finally:
        if args.keep:
            print("builds kept in %s" % top)
        else:
            shutil.rmtree(top, ignore_errors=True)

    for failure in check.failures:
        print("FAIL: %s" % failure)
    print("release: %s" % ("FAILED" if check.failures else "OK"))
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
