#!/usr/bin/env python3
"""Makes the Windows download: dist/ostrevo-VERSION-windows-x86_64.zip and dist/SHA256SUMS.

The zip holds ostrevo.exe and 使用说明.txt (the instructions in Chinese, as UTF-8 with a
byte-order mark and CRLF line ends, so that every Notepad shows them). It is the same bytes
for the same inputs: fixed entry order, times and attributes.

The Chinese name is stored as archivers made for mixed systems store it: in code page 936
(GBK) in the headers, without the UTF-8 flag, which is what the archiver built into a Chinese
Windows reads (in the system's OEM code page), and again in UTF-8 in an Info-ZIP Unicode Path
extra field, which other archivers (and Info-ZIP's unzip) read instead, after checking it
against the CRC-32 of the name in the headers.

  make_dist.py --exe ostrevo.exe --version 0.1.0 --notes instructions_zh.txt --out dist
"""

import argparse
import hashlib
import os
import shutil
import struct
import sys
import zipfile
import zlib

# Every entry gets this time (the earliest a ZIP can hold) and plain file attributes.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
NOTES_NAME = "使用说明.txt"


def instructions(path, version):
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read().replace("\r\n", "\n").replace("{version}", version)
    return "\ufeff".encode("utf-8") + text.replace("\n", "\r\n").encode("utf-8")


# The Info-ZIP Unicode Path extra field: its id, then version 1, the CRC-32 of the name the
# headers hold, and the name in UTF-8.
UNICODE_PATH_ID = 0x7075
NAME_CODE_PAGE = "gbk"


def unicode_path_extra(name):
    utf8 = name.encode("utf-8")
    header_name = name.encode(NAME_CODE_PAGE)
    body = struct.pack("<BI", 1, zlib.crc32(header_name)) + utf8
    return struct.pack("<HH", UNICODE_PATH_ID, len(body)) + body


class CodePageNamedInfo(zipfile.ZipInfo):
    """An entry whose name the headers hold in code page 936, without the UTF-8 flag.
    zipfile writes any name that is not ASCII in UTF-8 with the flag; this is the one method
    that decides it."""

    def _encodeFilenameFlags(self):
        return self.filename.encode(NAME_CODE_PAGE), self.flag_bits & ~0x800


def add(archive, name, data):
    if name.isascii():
        info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
    else:
        info = CodePageNamedInfo(name, date_time=FIXED_TIME)
        info.extra = unicode_path_extra(name)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 0  # MS-DOS: attributes below are DOS ones
    info.external_attr = 0x20  # archive bit: an ordinary file
    archive.writestr(info, data, compresslevel=9)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--notes", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    os.makedirs(args.out, exist_ok=True)
    exe = os.path.join(args.out, "ostrevo.exe")
    shutil.copyfile(args.exe, exe)
    with open(exe, "rb") as f:
        program = f.read()
    zip_name = "ostrevo-%s-windows-x86_64.zip" % args.version
    zip_path = os.path.join(args.out, zip_name)
    with zipfile.ZipFile(zip_path, "w") as archive:
        add(archive, "ostrevo.exe", program)
        add(archive, NOTES_NAME, instructions(args.notes, args.version))
    with open(os.path.join(args.out, "SHA256SUMS"), "w", encoding="ascii", newline="\n") as f:
        for name in (zip_name, "ostrevo.exe"):
            f.write("%s  %s\n" % (sha256(os.path.join(args.out, name)), name))
    print(zip_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
