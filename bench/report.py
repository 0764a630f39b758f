#!/usr/bin/env python3
"""Prints the benchmark table from what bench/run.sh left in bench/out.

Usage: report.py OUT_DIR MANIFEST
For each tree: every command's median wall time, its ratio to rg -j1 and to the floor, and
the program's peak resident memory; then whether each target is met, and a check that every
command found what the corpus holds.
"""

import json
import os
import re
import sys

MAX_RATIO_TO_RG = 1.00
MAX_RATIO_TO_FLOOR = 1.15
MAX_RSS_MIB = 24.0


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return None


def main():
    out, manifest_path = sys.argv[1], sys.argv[2]
    with open(manifest_path, encoding="utf-8") as f:
        manifest = json.load(f)
    corpus = os.path.dirname(os.path.abspath(manifest_path))
    targets, checks = [], []

    for tree in ("code", "docs"):
        m = manifest[tree]
        timing = read(os.path.join(out, f"{tree}.json"))
        if timing is None:
            print(f"{tree}: no timings")
            continue
        results = {r["command"]: r for r in json.loads(timing)["results"]}
        median = {name: r["median"] * 1000 for name, r in results.items()}
        print(f"{tree}/ ({m['files']} files, {m['bytes'] / 2**20:.0f} MiB; the search reads "
              f"{m['qualifying_files']} files, {m['read_bytes'] / 2**20:.0f} MiB; keywords: "
              f"{' '.join(manifest['keywords'][tree])})")
        print(f"  {'command':<10}{'median ms':>11}{'min ms':>9}{'max ms':>9}"
              f"{'/ rg -j1':>10}{'/ floor':>9}")
        for name, r in results.items():
            print(f"  {name:<10}{median[name]:>11.1f}{r['min'] * 1000:>9.1f}{r['max'] * 1000:>9.1f}"
                  f"{median[name] / median['rg -j1']:>10.2f}{median[name] / median['floor']:>9.2f}")

        rss = read(os.path.join(out, f"{tree}.rss.txt"))
        rss_mib = None
        if rss is not None and rss.strip().splitlines():
            rss_mib = int(rss.strip().splitlines()[-1]) / 1024
            print(f"  ostrevo peak RSS: {rss_mib:.1f} MiB")
        print()

        if "ostrevo" in median:
            to_rg = median["ostrevo"] / median["rg -j1"]
            to_floor = median["ostrevo"] / median["floor"]
            targets.append((tree, f"ratio to rg -j1 {to_rg:.2f} <= {MAX_RATIO_TO_RG:.2f}",
                            to_rg <= MAX_RATIO_TO_RG))
            targets.append((tree, f"ratio to floor  {to_floor:.2f} <= {MAX_RATIO_TO_FLOOR:.2f}",
                            to_floor <= MAX_RATIO_TO_FLOOR))
            if rss_mib is not None:
                targets.append((tree, f"peak RSS {rss_mib:.1f} MiB < {MAX_RSS_MIB:.0f} MiB",
                                rss_mib < MAX_RSS_MIB))

        # What each command found, against what the generator planted and wrote.
        root = os.path.join(corpus, tree) + "/"
        planted = sorted(m["planted_files"])
        for peer in ("rg", "grep"):
            listed = read(os.path.join(out, f"{tree}.{peer}.txt")) or ""
            found = sorted(p[len(root):] if p.startswith(root) else p for p in listed.splitlines())
            checks.append((tree, f"{peer} lists the {len(planted)} files holding a keyword",
                           found == planted, f"it lists {len(found)}"))
        floor = read(os.path.join(out, f"{tree}.floor.txt")) or ""
        want = f"{m['qualifying_files']} files counted, {m['qualifying_files']} read, {m['read_bytes']} bytes"
        checks.append((tree, f"floor reads {m['qualifying_files']} files, {m['read_bytes']} bytes",
                       floor.strip() == want, floor.strip()))
        program = read(os.path.join(out, f"{tree}.ostrevo.txt"))
        if program is not None:
            done = re.findall(r"搜索完成: (\d+)/(\d+) \(100%\)  命中 (\d+) 处", program)
            ok = bool(done) and done[-1][:2] == (str(m["qualifying_files"]),) * 2
            detail = (f"it searched {done[-1][0]}/{done[-1][1]} files, {done[-1][2]} hits" if done
                      else "no completion line in its output")
            checks.append((tree, f"ostrevo searches {m['qualifying_files']} files", ok, detail))

    if targets:
        print("Targets (ostrevo, medians measured side by side):")
        for tree, text, met in targets:
            print(f"  {tree:<5} {text:<34} {'met' if met else 'NOT MET'}")
        print("  all targets met" if all(t[2] for t in targets) else "  some targets are NOT met")
    else:
        print("Targets: not measured, the program was not timed")
    print("Checks:")
    for tree, text, ok, detail in checks:
        print(f"  {tree:<5} {text}: {'ok' if ok else 'MISMATCH (' + detail + ')'}"
              + (f" ({detail})" if ok and text.startswith("ostrevo") else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
