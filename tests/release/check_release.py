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
import subprocess
import sys
import tempfile
import zipfile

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


def check_zip(check, dist, zip_name, version):
    with zipfile.ZipFile(os.path.join(dist, zip_name)) as archive:
        names = archive.namelist()
        check.expect(names == ["ostrevo.exe", NOTES_NAME], "zip holds %r" % names)
        if names != ["ostrevo.exe", NOTES_NAME]:
            return
        with open(os.path.join(dist, "ostrevo.exe"), "rb") as f:
            check.expect(archive.read("ostrevo.exe") == f.read(), "the zip's exe is another")
        notes = archive.read(NOTES_NAME)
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
