#!/usr/bin/env python3
"""Makes the benchmark's Word documents as four different writers make them.

Usage: make_writers.py CACHE TREE [--writers NAME,...] [--copies N]

The same seeded documents (Chinese and English prose with headings, bold and italic spans,
lists and tables, a keyword in some of them) are written by each writer that is installed:

  pandoc       Debian's pandoc, from HTML
  abiword      Debian's abiword, from HTML (its tables are verbose: parts of 2-31 MB)
  python-docx  Debian's python3-docx, through its API
  libreoffice  the committed documents of bench/docx and tests/fixtures/docx (made by
               bench/docx/make_seeds.py; LibreOffice is not needed to read them)

The converted documents are cached in CACHE/WRITER/ and made again only when their source
changes (the writers put dates in them, so a new conversion gives new bytes, never new text).
TREE/WRITER/ then receives N copies of each under new names, and TREE/manifest.json the counts,
the main-part bytes and the records a Word-only search for the keywords must make, worked out
from each document's text by the fixtures' own reader (tests/fixtures/docx/make_expected.py).
"""

import argparse
import hashlib
import html
import io
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import gen_corpus  # noqa: E402  (vocabularies, the text oracle, the keyword counting)
from make_seeds import paragraph_text, sentence, spans  # noqa: E402  (the seeded prose)

WRITERS = ("libreoffice", "pandoc", "abiword", "python-docx")

# name: (paragraphs, tables, rows per table). Mostly small documents, a few long reports, and
# ledgers whose tables make AbiWord's parts large.
SOURCES = {
    "memo_a": (6, 0, 0),
    "memo_b": (14, 1, 4),
    "letter_a": (25, 0, 0),
    "letter_b": (40, 1, 6),
    "minutes_a": (80, 2, 8),
    "minutes_b": (120, 2, 10),
    "report": (200, 3, 8),
    "handbook": (600, 6, 12),
    "ledger": (300, 24, 40),
    "register": (400, 40, 150),
    "archive": (500, 60, 250),
}

KEYWORD_FORMS = [f"{gen_corpus.DOCS_KEYWORD_ZH}的照片在共享盘里。", "Larkspur seeds arrived.",
                 "LARKSPUR", f"{gen_corpus.DOCS_KEYWORD_ZH}（盆栽）"]


# --- The documents, as blocks that each writer renders --------------------------------------

def table(rng, rows):
    head = ["日期", "姓名 Name", "城市", "金额 Amount", "备注 Note"]
    body = [[gen_corpus.timestamp(rng)[:10], gen_corpus.zh_name(rng),
             rng.choice(gen_corpus.ZH_CITIES), f"{rng.randint(1, 99999)}.{rng.randint(0, 99):02d}",
             sentence(rng, rng.choice(("zh", "en")))[:30]] for _ in range(rows)]
    return ("table", [head] + body)


def blocks_of(name):
    paragraphs, tables, rows = SOURCES[name]
    rng = random.Random(f"writer-doc:{name}")
    blocks = [("h1", gen_corpus.zh_sentence(rng)[:14] + " " + gen_corpus.en_sentence(rng)[:40])]
    table_at = set(rng.sample(range(paragraphs), tables))
    keyword_at = set(rng.sample(range(paragraphs), rng.randint(0, 2)))
    for i in range(paragraphs):
        if i % 25 == 0:
            blocks.append(("h2", f"{i // 25 + 1}. {gen_corpus.zh_sentence(rng)[:12]}"))
        elif i % 9 == 0:
            blocks.append(("h3", gen_corpus.en_sentence(rng)[:50]))
        text = paragraph_text(rng)
        if i in keyword_at:
            text = rng.choice(KEYWORD_FORMS) + " " + text
        blocks.append(("p", spans(rng, text)))
        if i % 17 == 5:
            items = [spans(rng, sentence(rng, rng.choice(("zh", "en"))))
                     for _ in range(rng.randint(2, 5))]
            blocks.append(("ul" if rng.random() < 0.6 else "ol", items))
        if i in table_at:
            blocks.append(table(rng, rows))
    return blocks


def html_of(blocks):
    def runs(rs):
        return "".join(f"<{s}>{html.escape(t)}</{s}>" if s else html.escape(t) for t, s in rs)

    out = []
    for kind, body in blocks:
        if kind in ("h1", "h2", "h3"):
            out.append(f"<{kind}>{html.escape(body)}</{kind}>")
        elif kind == "p":
            out.append(f"<p>{runs(body)}</p>")
        elif kind in ("ul", "ol"):
            out.append(f"<{kind}>" + "".join(f"<li>{runs(i)}</li>" for i in body) + f"</{kind}>")
        else:
            head, *rows = body
            out.append('<table border="1"><tr>' + "".join(f"<th>{html.escape(c)}</th>" for c in head)
                       + "</tr>" + "".join("<tr>" + "".join(f"<td>{html.escape(c)}</td>" for c in r)
                                           + "</tr>" for r in rows) + "</table>")
    return ('<!DOCTYPE html>\n<html lang="zh-CN"><head><meta charset="utf-8"><title>document'
            "</title></head><body>\n" + "\n".join(out) + "\n</body></html>\n")


# --- The writers ----------------------------------------------------------------------------

def python_docx_interpreter():
    """A Python that has python-docx: this one, or Debian's, where python3-docx installs it."""
    for exe in dict.fromkeys((sys.executable, "/usr/bin/python3")):
        if os.path.exists(exe) and subprocess.run([exe, "-c", "import docx"], cwd="/",
                                                  capture_output=True).returncode == 0:
            return exe
    return None


def write_python_docx(blocks_path, path):
    """Run by python_docx_interpreter(): the blocks (JSON) written through python-docx."""
    import docx

    with open(blocks_path, encoding="utf-8") as f:
        blocks = json.load(f)
    d = docx.Document()
    for kind, body in blocks:
        if kind in ("h1", "h2", "h3"):
            d.add_heading(body, level=int(kind[1]))
        elif kind == "p" or kind in ("ul", "ol"):
            items = [body] if kind == "p" else body
            style = {"p": None, "ul": "List Bullet", "ol": "List Number"}[kind]
            for item in items:
                p = d.add_paragraph(style=style)
                for text, s in item:
                    run = p.add_run(text)
                    run.bold = s == "b" or None
                    run.italic = s == "i" or None
        else:
            # All rows at once: asking a row for its cells walks the whole table each time.
            t = d.add_table(rows=len(body), cols=len(body[0]))
            t.style = "Table Grid"
            cells = t._cells
            for i, text in enumerate(c for row in body for c in row):
                cells[i].text = text
    d.save(path)


def convert(writer, name, blocks, path, tmp):
    if writer == "python-docx":
        src = os.path.join(tmp, name + ".json")
        with open(src, "w", encoding="utf-8") as f:
            json.dump(blocks, f, ensure_ascii=False)
        cmd = [python_docx_interpreter(), os.path.abspath(__file__), "--python-docx", src,
               os.path.abspath(path)]
        subprocess.run(cmd, check=True, cwd="/")
        return
    src = os.path.join(tmp, name + ".html")
    with open(src, "w", encoding="utf-8") as f:
        f.write(html_of(blocks))
    if writer == "pandoc":
        cmd = ["pandoc", "-f", "html", "-t", "docx", "-o", path, src]
    else:
        cmd = ["abiword", f"--to-name={path}", "--to=docx", src]
    subprocess.run(["timeout", "900"] + cmd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    if not os.path.exists(path):
        raise SystemExit(f"{writer} wrote no {path}")


def available(writer):
    if writer == "libreoffice":
        return True
    if writer == "python-docx":
        return python_docx_interpreter() is not None
    return shutil.which(writer) is not None


def cached_documents(cache, writer):
    """(name, path) of each of writer's documents, converted where the cache lacks them."""
    if writer == "libreoffice":
        return [(os.path.splitext(os.path.basename(p))[0], p) for p in gen_corpus.docx_seed_paths()]
    folder = os.path.join(cache, writer)
    os.makedirs(folder, exist_ok=True)
    out = []
    with tempfile.TemporaryDirectory() as tmp:
        for name in SOURCES:
            blocks = blocks_of(name)
            digest = hashlib.sha256(json.dumps(blocks, ensure_ascii=False).encode()).hexdigest()[:16]
            path = os.path.join(folder, name + ".docx")
            stamp = path + ".source"
            if not (os.path.exists(path) and os.path.exists(stamp) and open(stamp).read() == digest):
                print(f"  {writer}: writing {name}.docx", flush=True)
                convert(writer, name, blocks, path, tmp)
                with open(stamp, "w") as f:
                    f.write(digest)
            out.append((name, path))
    return out


# --- The tree -------------------------------------------------------------------------------

def main_part(data):
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        for info in z.infolist():
            if info.filename == gen_corpus.MAIN_PART:
                return z.read(info)
    raise SystemExit("a document without a main part")


def build_tree(root, writer, documents, copies, oracle):
    tree = gen_corpus.Tree(root)
    tree.mkdirs([""])
    keywords = [gen_corpus.DOCS_KEYWORD_ZH, gen_corpus.DOCS_KEYWORD_EN]
    for name, path in documents:
        with open(path, "rb") as f:
            data = f.read()
        main = len(main_part(data))
        hits = gen_corpus.keyword_hits(oracle.expected_text(path), keywords)
        for i in range(copies):
            tree.write_docx("", f"{name}_{i + 1}.docx", data, main, hits)
    return tree.summary()


def main():
    if sys.argv[1:2] == ["--python-docx"]:
        write_python_docx(*sys.argv[2:4])
        return 0
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("cache", help="folder of the converted documents, kept between runs")
    p.add_argument("tree", help="folder that receives WRITER/ and manifest.json")
    p.add_argument("--writers", default=",".join(WRITERS), help="comma-separated, of " +
                   ", ".join(WRITERS))
    p.add_argument("--copies", type=int, default=3, help="copies of each document in the tree")
    args = p.parse_args()
    gen_corpus.check_vocabularies()
    oracle = gen_corpus.load_oracle()

    # Writers not named this time keep their trees and their entries.
    manifest_path = os.path.join(args.tree, "manifest.json")
    manifest = {"writers": {}}
    if os.path.exists(manifest_path):
        with open(manifest_path, encoding="utf-8") as f:
            manifest = json.load(f)
    manifest["keywords"] = {"writers": [gen_corpus.DOCS_KEYWORD_ZH, gen_corpus.DOCS_KEYWORD_EN]}
    for writer in args.writers.split(","):
        if writer not in WRITERS:
            p.error(f"no writer {writer}")
        root = os.path.join(args.tree, writer)
        if os.path.exists(root):
            shutil.rmtree(root)
        manifest["writers"].pop(writer, None)
        if not available(writer):
            print(f"{writer}: not installed, left out")
            continue
        summary = build_tree(root, writer, cached_documents(args.cache, writer), args.copies,
                             oracle)
        manifest["writers"][writer] = summary["docx"]
        d = summary["docx"]
        print(f"{writer}/: {d['files']} documents, {d['bytes'] / 1e6:.1f} MB, main parts "
              f"{d['main_part_bytes'] / 1e6:.1f} MB (largest {d['largest_main_part'] / 1e6:.1f} MB); "
              f"keyword in {len(d['planted_files'])}, {d['expected_hits']} records")
    os.makedirs(args.tree, exist_ok=True)
    with open(manifest_path, "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
