#!/usr/bin/env python3
"""Prints the benchmark table from what bench/run.sh left in bench/out.

Usage: report.py [--writers-only] OUT_DIR MANIFEST [WRITERS_MANIFEST]
For each tree searched in mixed mode: every command's median wall time (the program's on its
threads and on 1, 4 and 8, a baseline build's when one was timed beside it, rg's on one thread
and on its own), its ratio to the program on one thread, to rg -j1, to rg and to the floor,
and the program's peak resident memory. Then the Word-only runs: the
documents tree and the document with a 40 MiB main part, each beside floor_docx, with the
throughput in main-part XML per second; and the documents of each writer beside floor_docx,
in wall time and in processor time. Then whether each target is met, and a check that every
command found what the corpus holds. With --writers-only, only the runs by writer.
"""

import json
import os
import re
import statistics
import sys

MAX_RATIO_TO_RG = 1.00
# Trees of source files, where the search must be clearly faster than rg -j1.
MAX_RATIO_TO_RG_BY_TREE = {"code": 0.90, "include": 0.90}
MAX_RATIO_TO_FLOOR = 1.15
MAX_COLD_RATIO_TO_FLOOR = 1.10
# On the processors (bench/run.sh's BENCH_THREADS), against the same build on one thread, warm;
# against rg on its default threads, warm on the plain-text trees and cold.
MAX_RATIO_TO_ONE_THREAD = 0.55
MAX_RATIO_TO_RG_THREADS = 1.00
MAX_COLD_RATIO_TO_RG_THREADS = 0.70
# Peak memory: this much, and this much more for each thread reading files.
RSS_BASE_MIB = 16.0
RSS_PER_THREAD_MIB = 4.0
MAX_DOCX_RATIO_TO_FLOOR = 2.0
MAX_HUGE_RSS_MIB = 100.0
# Word only, by writer: the processor time's ratio to floor_docx. AbiWord's XML is so
# repetitive that inflating it costs almost nothing, so its floor is lower.
MAX_WRITER_RATIO = {"libreoffice": 1.5, "pandoc": 1.5, "python-docx": 1.5, "abiword": 2.3}

DONE = re.compile(r"搜索完成: (\d+)/(\d+) \(100%\)  命中 (\d+) 处")


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return None


def timings(out, name):
    text = read(os.path.join(out, f"{name}.json"))
    if text is None:
        return None
    return {r["command"]: r for r in json.loads(text)["results"]}


def peak_rss_mib(out, name):
    rss = read(os.path.join(out, f"{name}.rss.txt"))
    if rss is None or not rss.strip().splitlines():
        return None
    return int(rss.strip().splitlines()[-1]) / 1024


def print_table(results, ratio_to):
    """ratio_to: the commands whose medians the others are divided by, in column order (those
    that were timed)."""
    median = {name: r["median"] * 1000 for name, r in results.items()}
    ratio_to = [name for name in ratio_to if name in median]
    widths = [max(10, len(name) + 4) for name in ratio_to]
    head = "".join(f"{'/ ' + name:>{w}}" for name, w in zip(ratio_to, widths))
    print(f"  {'command':<13}{'median ms':>11}{'min ms':>9}{'max ms':>9}{head}")
    for name, r in results.items():
        ratios = "".join(f"{median[name] / median[base]:>{w}.2f}" for base, w in zip(ratio_to, widths))
        print(f"  {name:<13}{median[name]:>11.1f}{r['min'] * 1000:>9.1f}{r['max'] * 1000:>9.1f}"
              f"{ratios}")
    return median


def thread_targets(targets, label, median, rg=None, max_to_rg=MAX_RATIO_TO_RG_THREADS):
    """The targets of the program on its threads: against itself on one, and against rg on its
    default threads where rg was timed (None: not a target)."""
    if "ostrevo" not in median:
        return
    if "ostrevo 1t" in median:
        to_one = median["ostrevo"] / median["ostrevo 1t"]
        # N one-thread searches at once, each of the whole tree: N threads cannot do better than
        # 1/N of that time, so the machine's own best ratio (shared caches, memory, a virtual
        # machine's cores) is that over N times one search alone.
        together = [name for name in median if name.startswith("1t x") and name.endswith(" at once")]
        best = ""
        if together:
            n = int(together[0][len("1t x"):].split()[0])
            best = f" (the machine's best, {n} one-thread searches at once: " \
                   f"{median[together[0]] / (n * median['ostrevo 1t']):.2f})"
        targets.append((label, f"ratio to 1 thread {to_one:.2f} <= {MAX_RATIO_TO_ONE_THREAD:.2f}{best}",
                        to_one <= MAX_RATIO_TO_ONE_THREAD))
    if rg is not None and rg in median:
        to_rg = median["ostrevo"] / median[rg]
        targets.append((label, f"ratio to rg {to_rg:.2f} <= {max_to_rg:.2f}", to_rg <= max_to_rg))


def rss_target(targets, label, rss_mib, threads):
    most = RSS_BASE_MIB + RSS_PER_THREAD_MIB * threads
    targets.append((label, f"peak RSS {rss_mib:.1f} MiB < {most:.0f} MiB", rss_mib < most))


def program_check(out, name, files, hits=None):
    """Whether the program's completion line shows every file searched (and the hits)."""
    program = read(os.path.join(out, f"{name}.ostrevo.txt"))
    if program is None:
        return None
    done = DONE.findall(program)
    ok = bool(done) and done[-1][:2] == (str(files),) * 2
    if hits is not None:
        ok = ok and bool(done) and done[-1][2] == str(hits)
    detail = (f"it searched {done[-1][0]}/{done[-1][1]} files, {done[-1][2]} hits" if done
              else "no completion line in its output")
    what = f"ostrevo searches {files} files" + (f" and makes {hits} records" if hits is not None else "")
    return what, ok, detail


def floor_check(out, name, label, files, read_bytes):
    floor = (read(os.path.join(out, f"{name}.floor.txt")) or "").strip()
    want = f"{files} files counted, {files} read, {read_bytes} bytes"
    return f"{label} reads {files} files, {read_bytes} bytes", floor == want, floor


def processor_ms(result):
    """User plus system time: the median over the timed runs where each run's is known (the
    commands timed in turn by interleave.py), else the mean (hyperfine keeps no per-run value)."""
    if "cpu_times" in result:
        return statistics.median(result["cpu_times"]) * 1000
    return (result["user"] + result["system"]) * 1000


def writer_runs(out, manifest_path, targets, checks, threads):
    """The Word-only search of each writer's documents, beside floor_docx: the program's wall
    time on its threads, and its processor time on one, which is what the floor is to."""
    manifest = json.loads(read(manifest_path) or '{"writers": {}}')
    rows = []
    for writer, docx in manifest["writers"].items():
        results = timings(out, f"writer-{writer}")
        if results is not None:
            rows.append((writer, docx, results))
    if not rows:
        print("writers: no timings")
        print()
        return
    baseline = any("baseline" in results for _, _, results in rows)
    print("Word documents only, by writer, each beside floor_docx, the commands taking turns "
          f"(wall: median of the timed runs, ostrevo on {threads} threads; cpu: user + system, "
          "their median, ostrevo on 1 thread; MB/s: main-part XML per processor second)")
    print(f"  {'writer':<12}{'docs':>5}{'XML MB':>8}{'largest':>9}{'floor ms':>10}{'ostrevo ms':>12}"
          f"{'ratio':>7}{'floor cpu':>11}{'ostrevo cpu':>13}{'ratio':>7}{'MB/s':>7}{'RSS MiB':>9}"
          + (f"{'baseline cpu':>14}{'ratio':>7}" if baseline else ""))
    for writer, docx, results in rows:
        xml_mb = docx["main_part_bytes"] / 1e6
        floor = results["floor_docx"]
        rss_mib = peak_rss_mib(out, f"writer-{writer}")
        line = (f"  {writer:<12}{docx['files']:>5}{xml_mb:>8.1f}"
                f"{docx['largest_main_part'] / 1e6:>8.1f}M{floor['median'] * 1000:>10.1f}")
        if "ostrevo" in results:
            ours = results["ostrevo"]
            one = results.get("ostrevo 1t", ours)
            wall = ours["median"] / floor["median"]
            cpu = processor_ms(one) / processor_ms(floor)
            line += (f"{ours['median'] * 1000:>12.1f}{wall:>7.2f}{processor_ms(floor):>11.1f}"
                     f"{processor_ms(one):>13.1f}{cpu:>7.2f}{xml_mb / processor_ms(one) * 1000:>7.0f}"
                     + (f"{rss_mib:>9.1f}" if rss_mib is not None else f"{'':>9}"))
            limit = MAX_WRITER_RATIO.get(writer, 1.5)
            targets.append((f"writer {writer}",
                            f"processor time / floor_docx {cpu:.2f} <= {limit:.1f}", cpu <= limit))
            thread_targets(targets, f"writer {writer}",
                           {name: r["median"] for name, r in results.items()})
            if rss_mib is not None:
                rss_target(targets, f"writer {writer}", rss_mib, threads)
        if "baseline" in results:
            # Another build timed in the same runs: its processor time and its ratio to the floor.
            theirs = processor_ms(results["baseline"])
            line += f"{theirs:>14.1f}{theirs / processor_ms(floor):>7.2f}"
        print(line)
        checks.append((f"writer {writer}", *floor_check(out, f"writer-{writer}", "floor_docx",
                                                         docx["files"], docx["main_part_bytes"])))
        check = program_check(out, f"writer-{writer}", docx["files"], docx["expected_hits"])
        if check:
            checks.append((f"writer {writer}", *check))
    print()


def print_verdicts(targets, checks):
    if targets:
        print("Targets (ostrevo, medians measured side by side):")
        for tree, text, met in targets:
            print(f"  {tree:<18} {text:<44} {'met' if met else 'NOT MET'}")
        print("  all targets met" if all(t[2] for t in targets) else "  some targets are NOT met")
    else:
        print("Targets: not measured, the program was not timed")
    print("Checks:")
    for tree, text, ok, detail in checks:
        print(f"  {tree:<18} {text}: {'ok' if ok else 'MISMATCH (' + detail + ')'}"
              + (f" ({detail})" if ok and text.startswith("ostrevo") else ""))


def main():
    args = sys.argv[1:]
    writers_only = args[:1] == ["--writers-only"]
    if writers_only:
        args = args[1:]
    out, manifest_path = args[0], args[1]
    writers_manifest = args[2] if len(args) > 2 else None
    targets, checks = [], []
    threads = int((read(os.path.join(out, "threads.txt")) or "1").strip())
    if writers_only:
        writer_runs(out, writers_manifest, targets, checks, threads)
        print_verdicts(targets, checks)
        return 0
    with open(manifest_path, encoding="utf-8") as f:
        manifest = json.load(f)
    corpus = os.path.dirname(os.path.abspath(manifest_path))

    # The documents tree without its Word documents, which rg and grep cannot read: the plain
    # text half of the comparison with them.
    docs = manifest["docs"]
    if docs.get("docx"):
        manifest["docs-text"] = dict(
            docs, docx=None, files=docs["files"] - docs["docx"]["files"],
            qualifying_files=docs["qualifying_files"] - docs["docx"]["files"],
            read_bytes=docs["read_bytes"] - docs["docx"]["main_part_bytes"])
        manifest["keywords"]["docs-text"] = manifest["keywords"]["docs"]

    # Mixed mode: plain text and Word documents.
    for tree in ("code", "include", "docs-text", "docs"):
        if tree not in manifest:
            continue
        m = manifest[tree]
        results = timings(out, tree)
        if results is None:
            print(f"{tree}: no timings")
            print()
            continue
        docx = m.get("docx")
        word = f", {docx['files']} of them Word documents" if docx else ""
        print(f"{tree}/ ({m['files']} files, {m['bytes'] / 2**20:.0f} MiB; the search reads "
              f"{m['qualifying_files']} files{word}, {m['read_bytes'] / 2**20:.0f} MiB; keywords: "
              f"{' '.join(manifest['keywords'][tree])})")
        median = print_table(results, ["ostrevo 1t", "rg -j1", "rg", "floor"])
        rss_mib = peak_rss_mib(out, tree)
        if rss_mib is not None:
            print(f"  ostrevo peak RSS: {rss_mib:.1f} MiB (on {threads} threads)")
        print()

        if "ostrevo" in median:
            to_rg = median["ostrevo"] / median["rg -j1"]
            to_floor = median["ostrevo"] / median["floor"]
            # With Word documents in the tree the peers do different work (they skip the
            # documents; the floor inflates them): those ratios are shown, not targets.
            if not m.get("docx"):
                max_to_rg = MAX_RATIO_TO_RG_BY_TREE.get(tree, MAX_RATIO_TO_RG)
                targets.append((tree, f"ratio to rg -j1 {to_rg:.2f} <= {max_to_rg:.2f}",
                                to_rg <= max_to_rg))
                targets.append((tree, f"ratio to floor  {to_floor:.2f} <= {MAX_RATIO_TO_FLOOR:.2f}",
                                to_floor <= MAX_RATIO_TO_FLOOR))
            thread_targets(targets, tree, median, None if m.get("docx") else "rg")
            if rss_mib is not None:
                rss_target(targets, tree, rss_mib, threads)

        # What each command found, against what the generator planted and wrote. rg and grep
        # read the plain-text files only.
        root = os.path.join(corpus, tree) + "/"
        planted = sorted(m["planted_files"])
        for peer in ("rg", "grep"):
            listed = read(os.path.join(out, f"{tree}.{peer}.txt")) or ""
            found = sorted(p[len(root):] if p.startswith(root) else p for p in listed.splitlines())
            checks.append((tree, f"{peer} lists the {len(planted)} text files holding a keyword",
                           found == planted, f"it lists {len(found)}"))
        checks.append((tree, *floor_check(out, tree, "floor", m["qualifying_files"], m["read_bytes"])))
        check = program_check(out, tree, m["qualifying_files"])
        if check:
            checks.append((tree, *check))

    # Plain text read from the disk: the page cache dropped before every run.
    for tree in ("code", "include", "docs-text"):
        results = timings(out, f"cold-{tree}")
        if results is None:
            continue
        print(f"{tree}/ with the page cache dropped before each run")
        median = print_table(results, ["ostrevo 1t", "rg -j1", "rg", "floor"])
        print()
        to_rg = median["ostrevo"] / median["rg -j1"]
        to_floor = median["ostrevo"] / median["floor"]
        targets.append((f"{tree} cold", f"ratio to rg -j1 {to_rg:.2f} <= {MAX_RATIO_TO_RG:.2f}",
                        to_rg <= MAX_RATIO_TO_RG))
        targets.append((f"{tree} cold", f"ratio to floor  {to_floor:.2f} <= {MAX_COLD_RATIO_TO_FLOOR:.2f}",
                        to_floor <= MAX_COLD_RATIO_TO_FLOOR))
        if "rg" in median:
            to_rg_threads = median["ostrevo"] / median["rg"]
            targets.append((f"{tree} cold", f"ratio to rg {to_rg_threads:.2f} <= "
                            f"{MAX_COLD_RATIO_TO_RG_THREADS:.2f}",
                            to_rg_threads <= MAX_COLD_RATIO_TO_RG_THREADS))

    # Word documents only.
    for run, tree in (("docx", "docs"), ("huge", "huge")):
        docx = manifest[tree].get("docx")
        results = timings(out, run)
        if docx is None or results is None:
            print(f"{run}: no timings")
            continue
        xml_mb = docx["main_part_bytes"] / 1e6
        if run == "docx":
            print(f"docx: Word documents only in docs/ ({docx['files']} documents, "
                  f"{docx['bytes'] / 2**20:.0f} MiB; main parts {xml_mb:.0f} MB of XML; "
                  f"keyword in {len(docx['planted_files'])} of them)")
        else:
            print(f"huge: one document whose main part is a single text run "
                  f"({docx['bytes'] / 2**20:.1f} MiB; main part {docx['largest_main_part'] / 2**20:.1f} "
                  f"MiB, of which the first {docx['main_part_bytes'] / 2**20:.1f} MiB are read)")
        median = print_table(results, ["ostrevo 1t", "floor_docx"])
        rss_mib = peak_rss_mib(out, run)
        if "ostrevo" in median:
            seconds = median["ostrevo"] / 1000
            print(f"  ostrevo throughput: {xml_mb / seconds:.0f} MB of main-part XML per second "
                  f"(floor_docx: {xml_mb / (median['floor_docx'] / 1000):.0f} MB/s)")
        if rss_mib is not None:
            print(f"  ostrevo peak RSS: {rss_mib:.1f} MiB")
        print()

        if "ostrevo" in median:
            to_floor = median["ostrevo"] / median["floor_docx"]
            if run == "docx":
                targets.append((run, f"ratio to floor_docx {to_floor:.2f} <= {MAX_DOCX_RATIO_TO_FLOOR:.1f}",
                                to_floor <= MAX_DOCX_RATIO_TO_FLOOR))
                thread_targets(targets, run, median)
                if rss_mib is not None:
                    rss_target(targets, run, rss_mib, threads)
            elif rss_mib is not None:
                targets.append((run, f"peak RSS {rss_mib:.1f} MiB < {MAX_HUGE_RSS_MIB:.0f} MiB "
                                f"(median {median['ostrevo']:.0f} ms)", rss_mib < MAX_HUGE_RSS_MIB))

        checks.append((run, *floor_check(out, run, "floor_docx", docx["files"], docx["main_part_bytes"])))
        check = program_check(out, run, docx["files"], docx["expected_hits"])
        if check:
            checks.append((run, *check))

    if writers_manifest:
        writer_runs(out, writers_manifest, targets, checks, threads)
    print_verdicts(targets, checks)
    return 0


if __name__ == "__main__":
    sys.exit(main())
