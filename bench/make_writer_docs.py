#!/usr/bin/env python3
"""Makes Word documents written by pandoc and by AbiWord, for the XML reader's benchmark.

Usage: bench/make_writer_docs.py [OUTDIR]     (default bench/out/writers; needs Debian's
pandoc and abiword)

The sources are the same seeded HTML documents bench/docx/make_seeds.py gives LibreOffice
(headings, prose in Chinese and English with bold and italic spans, lists, tables), so the
three writers' XML says the same things in each writer's own way. Writes OUTDIR/pandoc/*.docx
and OUTDIR/abiword/*.docx; nothing here is committed.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "docx"))
import make_seeds  # noqa: E402  (the seeded HTML sources)

WRITERS = {
    "pandoc": lambda src, out: ["pandoc", "-f", "html", "-t", "docx", "-o", out, src],
    "abiword": lambda src, out: ["abiword", "--to=docx", "-o", out, src],
}


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "out", "writers")
    make_seeds.gen_corpus.check_vocabularies()
    with tempfile.TemporaryDirectory() as tmp:
        for name, (paragraphs, tables, rows) in make_seeds.SEEDS.items():
            src = os.path.join(tmp, name + ".html")
            with open(src, "w", encoding="utf-8") as f:
                f.write(make_seeds.document(name, paragraphs, tables, rows))
            for writer, command in WRITERS.items():
                os.makedirs(os.path.join(outdir, writer), exist_ok=True)
                out = os.path.join(outdir, writer, name + ".docx")
                subprocess.run(["timeout", "600"] + command(src, out), check=True,
                               stdout=subprocess.DEVNULL)
                print(f"{writer}/{name}.docx: {os.path.getsize(out)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
