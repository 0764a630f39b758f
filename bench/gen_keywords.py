#!/usr/bin/env python3
"""Builds the trees and keyword lists of the many-keywords benchmark under OUT, the same bytes
for the same seed.

  OUT/small/   FILES small .txt files (100 folders; 200 to 2,000 bytes of made-up words
               without 'q' or 'z'); the keyword 'quartz' is planted in one file in 2,000.
  OUT/abab/    one file of 2 MiB: 'abab...'.
  OUT/alpha/   one file of 2,000,000 bytes: 'alphaalpha...'.
  OUT/NAME.txt one keyword answer per case (one line, keywords separated by blanks):

  one          quartz
  k1001        quartz and 1,000 keywords of 3 to 6 letters and a 'q' (never found: the text
               has no 'q'), so that the text keeps walking into them
  k4001        quartz and 4,000 such keywords
  k13001       quartz and 13,000 different three-letter starts and a 'q' (4 bytes each: the
               most that fit the 64 KiB answer line)
  k32001       quartz and 32,000 keywords of one or two bytes that the text never holds
               (digits and punctuation, and 1,500 of letter + 'q'), most of them repeated
  ab           10,922 different keywords 'ab' + three letters, none of them in 'abab...'
  ab_one       the first of them alone
  near         'alpha' x 12,287 + 'alpaa' (61,440 bytes), which nearly matches everywhere in
               'alphaalpha...' and occurs nowhere
  near_one     'alpaa', the same keyword's last five bytes

OUT/manifest.json records the settings, so that an unchanged set is not made again (--reuse).
Python standard library only; every random choice comes from random.Random(seed).
"""

import argparse
import json
import os
import random
import shutil

LETTERS = "abcdefghijklmnoprstuvwxy"  # no 'q', no 'z'
ANSWER_LIMIT = 65535  # bytes of the keyword answer, its line feed not counted


def words(rng, count):
    vocab = set()
    while len(vocab) < count:
        vocab.add("".join(rng.choice(LETTERS) for _ in range(rng.randint(2, 10))))
    return sorted(vocab)


def small_tree(root, rng, files):
    vocab = words(rng, 3000)
    weights = [1.0 / (i + 1) for i in range(len(vocab))]
    for i in range(files):
        folder = os.path.join(root, "d%03d" % (i % 100))
        if i < 100:
            os.makedirs(folder, exist_ok=True)
        size = rng.randint(200, 2000)
        text = []
        length = 0
        while length < size:
            line = " ".join(rng.choices(vocab, weights, k=rng.randint(6, 14)))
            if rng.random() < 0.3:
                line = line.capitalize()
            text.append(line)
            length += len(line) + 1
        if i % 2000 == 7:
            text.insert(rng.randrange(len(text) + 1), "Quartz")
        with open(os.path.join(folder, "f%06d.txt" % i), "w", encoding="ascii") as f:
            f.write("\n".join(text) + "\n")


def random_keywords(rng, count, low, high):
    out = set()
    while len(out) < count:
        out.add("".join(rng.choice(LETTERS) for _ in range(rng.randint(low, high))) + "q")
    return sorted(out, key=lambda _: rng.random())


def answers(rng):
    k = {"one": ["quartz"]}
    k["k1001"] = ["quartz"] + random_keywords(rng, 1000, 3, 6)
    k["k4001"] = ["quartz"] + random_keywords(rng, 4000, 3, 6)
    k["k13001"] = ["quartz"] + random_keywords(rng, 13000, 3, 3)
    # 2 bytes for a one-byte keyword and its blank, 3 for a two-byte one: 1,500 of those fit.
    absent = list("0123456789#%&@~^|+=<>")
    k["k32001"] = ["quartz"] + [rng.choice(absent) for _ in range(30500)]
    k["k32001"] += [rng.choice(LETTERS) + "q" for _ in range(1500)]
    rng.shuffle(k["k32001"])
    k["k32001"].remove("quartz")
    k["k32001"].insert(0, "quartz")
    starts = ["ab" + a + b + c for a in LETTERS for b in LETTERS for c in LETTERS]
    starts.remove("ababa")
    k["ab"] = rng.sample(starts, 10922)
    k["ab_one"] = k["ab"][:1]
    k["near"] = ["alpha" * 12287 + "alpaa"]
    k["near_one"] = ["alpaa"]
    lines = {}
    for name, keywords in k.items():
        line = " ".join(keywords)
        assert len(line.encode()) <= ANSWER_LIMIT, (name, len(line))
        lines[name] = line
    return lines


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--files", type=int, default=100000, help="files of the small tree")
    p.add_argument("--reuse", action="store_true", help="keep OUT when made with the same settings")
    args = p.parse_args()
    settings = {"seed": args.seed, "files": args.files, "version": 1}
    manifest = os.path.join(args.out, "manifest.json")
    if args.reuse and os.path.exists(manifest):
        with open(manifest, encoding="utf-8") as f:
            if json.load(f) == settings:
                print("keeping", args.out)
                return
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    small_tree(os.path.join(args.out, "small"), random.Random("%d/small" % args.seed), args.files)
    os.makedirs(os.path.join(args.out, "abab"))
    with open(os.path.join(args.out, "abab", "abab.txt"), "w", encoding="ascii") as f:
        f.write("ab" * (1 << 20))
    os.makedirs(os.path.join(args.out, "alpha"))
    with open(os.path.join(args.out, "alpha", "alpha.txt"), "w", encoding="ascii") as f:
        f.write("alpha" * 400000)
    for name, line in answers(random.Random("%d/keywords" % args.seed)).items():
        with open(os.path.join(args.out, name + ".txt"), "w", encoding="ascii") as f:
            f.write(line + "\n")
    with open(manifest, "w", encoding="utf-8") as f:
        json.dump(settings, f)
    print("made", args.out)


if __name__ == "__main__":
    main()
