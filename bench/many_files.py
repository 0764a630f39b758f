#!/usr/bin/env python3
"""Peak memory and time of one search over a tree of very many small files (a million by
default: 1,000 folders of 1,000 '.txt' files of a few bytes, one in 10,000 holding the
keyword), beside another build when --baseline names one. The tree is made once in
bench/out/many/ and kept while its size is unchanged.

Usage: bench/many_files.py [--program PATH] [--baseline PATH] [--folders N] [--files N]
                           [--runs N]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def make_tree(root, folders, files):
    stamp = os.path.join(root, ".made")
    want = "%d %d\n" % (folders, files)
    if os.path.exists(stamp) and open(stamp).read() == want:
        return
    subprocess.run(["rm", "-rf", root], check=True)
    os.makedirs(root)
    for d in range(folders):
        folder = os.path.join(root, "d%04d" % d)
        os.mkdir(folder)
        dfd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for f in range(files):
                fd = os.open("f%04d.txt" % f, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=dfd)
                os.write(fd, b"needle\n" if (d * files + f) % 10000 == 0 else b"hay\n")
                os.close(fd)
        finally:
            os.close(dfd)
    with open(stamp, "w") as f:
        f.write(want)


def measure(program, answers):
    """Wall seconds and peak resident KiB of one run."""
    with tempfile.NamedTemporaryFile("r") as rss, open(answers, "rb") as stdin:
        start = time.monotonic()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name, program], stdin=stdin,
                       stdout=subprocess.DEVNULL, check=True)
        wall = time.monotonic() - start
        return wall, int(rss.read().split()[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", default=os.path.join(HERE, "..", "build", "release", "ostrevo"))
    ap.add_argument("--baseline")
    ap.add_argument("--folders", type=int, default=1000)
    ap.add_argument("--files", type=int, default=1000)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    root = os.path.join(HERE, "out", "many")
    print("== making %d folders of %d files in %s (kept once made)" %
          (args.folders, args.files, root))
    make_tree(root, args.folders, args.files)
    answers = os.path.join(HERE, "out", "many-answers.txt")
    with open(answers, "w") as f:
        f.write("%s\nneedle\n1\nn\n\n" % root)
    programs = [("ostrevo", args.program)]
    if args.baseline:
        programs.append(("baseline", args.baseline))
    runs = {name: [] for name, _ in programs}
    for _ in range(args.runs):  # the programs take turns
        for name, program in programs:
            runs[name].append(measure(program, answers))
    print("%-10s %12s %16s" % ("program", "median s", "peak RSS MiB"))
    for name, _ in programs:
        walls = [w for w, _ in runs[name]]
        rss = max(r for _, r in runs[name])
        print("%-10s %12.2f %16.2f" % (name, statistics.median(walls), rss / 1024))


if __name__ == "__main__":
    sys.exit(main())
