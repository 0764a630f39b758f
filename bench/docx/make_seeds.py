#!/usr/bin/env python3
"""Makes the larger Word documents that the corpus generator copies, with LibreOffice.

Usage: bench/docx/make_seeds.py     (needs soffice: Debian's libreoffice-writer)

Writes an HTML source per document (seeded prose in Chinese and English from the corpus
generator's vocabularies: headings, paragraphs with bold and italic spans, lists, tables) and
converts it headless to .docx next to this script. The committed .docx files are what the
benchmark uses; LibreOffice puts timestamps in them, so a new run gives new bytes. The small
documents of tests/fixtures/docx are copied into the corpus as well.
"""

import html
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import gen_corpus  # noqa: E402  (the vocabularies; they hold none of the keywords)

# name: (paragraphs, tables, rows per table)
SEEDS = {
    "report_200p": (200, 3, 8),
    "handbook_1mb": (1150, 6, 12),
    "minutes_2mb": (2100, 12, 14),
    "ledger_3mb": (900, 24, 40),
}


def sentence(rng, lang):
    return gen_corpus.zh_sentence(rng) if lang == "zh" else gen_corpus.en_sentence(rng)


def spans(rng, text):
    """(text, style) runs: bold or italic spans, some inside a word, as editors split them."""
    out, i = [], 0
    while i < len(text):
        n = rng.randint(3, 40)
        r = rng.random()
        out.append((text[i:i + n], "b" if r < 0.12 else "i" if r < 0.2 else ""))
        i += n
    return out


def styled(rng, text):
    """The spans of text as HTML."""
    return "".join(f"<{style}>{html.escape(piece)}</{style}>" if style else html.escape(piece)
                   for piece, style in spans(rng, text))


def paragraph_text(rng):
    lang = rng.choice(("zh", "zh", "en", "mix"))
    if lang == "mix":
        return "".join(gen_corpus.zh_sentence(rng) if rng.random() < 0.6
                       else " " + gen_corpus.en_sentence(rng) + " "
                       for _ in range(rng.randint(2, 5))).strip()
    return (" " if lang == "en" else "").join(sentence(rng, lang) for _ in range(rng.randint(2, 6)))


def paragraph(rng):
    return f"<p>{styled(rng, paragraph_text(rng))}</p>"


def table(rng, rows):
    head = "".join(f"<th>{h}</th>" for h in ("日期", "姓名 Name", "城市", "金额 Amount", "备注 Note"))
    body = []
    for _ in range(rows):
        cells = [gen_corpus.timestamp(rng)[:10], gen_corpus.zh_name(rng), rng.choice(gen_corpus.ZH_CITIES),
                 f"{rng.randint(1, 99999)}.{rng.randint(0, 99):02d}",
                 html.escape(sentence(rng, rng.choice(("zh", "en")))[:30])]
        body.append("<tr>" + "".join(f"<td>{c}</td>" for c in cells) + "</tr>")
    return f'<table border="1"><tr>{head}</tr>{"".join(body)}</table>'


def document(name, paragraphs, tables, rows):
    rng = random.Random(f"seed-doc:{name}")
    title = gen_corpus.zh_sentence(rng)[:14]
    blocks = [f"<h1>{title} {html.escape(gen_corpus.en_sentence(rng)[:40])}</h1>"]
    table_at = set(rng.sample(range(paragraphs), tables))
    for i in range(paragraphs):
        if i % 25 == 0:
            blocks.append(f"<h2>{i // 25 + 1}. {gen_corpus.zh_sentence(rng)[:12]}</h2>")
        elif i % 9 == 0:
            blocks.append(f"<h3>{html.escape(gen_corpus.en_sentence(rng)[:50])}</h3>")
        blocks.append(paragraph(rng))
        if i % 17 == 5:
            items = "".join(f"<li>{styled(rng, sentence(rng, rng.choice(('zh', 'en'))))}</li>"
                            for _ in range(rng.randint(2, 5)))
            blocks.append(f"<ul>{items}</ul>" if rng.random() < 0.6 else f"<ol>{items}</ol>")
        if i in table_at:
            blocks.append(table(rng, rows))
    return ('<!DOCTYPE html>\n<html lang="zh-CN"><head><meta charset="utf-8">'
            f"<title>{title}</title></head><body>\n" + "\n".join(blocks) + "\n</body></html>\n")


def main():
    gen_corpus.check_vocabularies()
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "profile")
        for name, (paragraphs, tables, rows) in SEEDS.items():
            src = os.path.join(tmp, name + ".html")
            with open(src, "w", encoding="utf-8") as f:
                f.write(document(name, paragraphs, tables, rows))
            subprocess.run(["timeout", "300", "soffice", "--headless", "--norestore",
                            f"-env:UserInstallation=file://{profile}",
                            "--convert-to", "docx:MS Word 2007 XML", "--outdir", HERE, src],
                           check=True)
            print(f"{name}.docx: {os.path.getsize(os.path.join(HERE, name + '.docx'))} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
