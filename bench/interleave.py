#!/usr/bin/env python3
"""Times shell commands in turn, round after round, with a preparing command before each run.

Usage: interleave.py --runs N [--warmup N] [--prepare CMD] --export-json FILE -n NAME CMD [-n NAME CMD ...]

Where every run first drops the page cache, running all of one command's runs before the next
command's lets whatever else the machine does in those seconds fall on one command alone;
taking the commands in turn spreads it over all of them. Writes the wall times in the shape of
hyperfine's --export-json (command, times, median, min, max, mean) for report.py, and prints
each command's median. Each run's processor time (user and system, of the command and all it
starts) is kept too, as cpu_times, with their means as hyperfine's user and system.

As hyperfine does, the cost of starting the shell is taken off: each round also times an empty
command, and the median of those (wall and processor time) is subtracted from every run, so
that the figures compare with hyperfine's (here that start is about 3 ms, a tenth of a
small search).
"""

import argparse
import json
import resource
import statistics
import subprocess
import sys
import time


def timed(command):
    """Runs command in the shell: its wall time and (user, system) processor time, seconds."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--warmup", type=int, default=0, help="untimed rounds first")
    parser.add_argument("--prepare", default="")
    parser.add_argument("--export-json", required=True)
    parser.add_argument("-n", nargs=2, action="append", metavar=("NAME", "CMD"), required=True)
    args = parser.parse_args()

    for _ in range(args.warmup):
        for _, command in args.n:
            subprocess.run(command, shell=True, check=True)
    times = {name: [] for name, _ in args.n}
    user = {name: [] for name, _ in args.n}
    system = {name: [] for name, _ in args.n}
    shell_wall, shell_cpu = [], []
    for _ in range(args.runs):
        wall, cpu = timed("")
        shell_wall.append(wall)
        shell_cpu.append(cpu[0] + cpu[1])
        for name, command in args.n:
            if args.prepare:
                subprocess.run(args.prepare, shell=True, check=True)
            wall, cpu = timed(command)
            times[name].append(wall)
            user[name].append(cpu[0])
            system[name].append(cpu[1])
    shell = statistics.median(shell_wall)
    shell_processor = statistics.median(shell_cpu)
    for name, _ in args.n:
        times[name] = [max(t - shell, 0.0) for t in times[name]]
        # The shell's processor time comes off user time, where most of it is.
        user[name] = [max(u - shell_processor, 0.0) for u in user[name]]
    print(f"  (the shell's start, {shell * 1000:.1f} ms, is taken off every time)")
    results = []
    for name, _ in args.n:
        t = times[name]
        cpu = [u + s for u, s in zip(user[name], system[name])]
        results.append({"command": name, "times": t, "median": statistics.median(t),
                        "min": min(t), "max": max(t), "mean": statistics.mean(t),
                        "user": statistics.mean(user[name]), "system": statistics.mean(system[name]),
                        "cpu_times": cpu})
        print(f"  {name:<10} median {statistics.median(t) * 1000:9.1f} ms over {len(t)} runs")
    with open(args.export_json, "w") as f:
        json.dump({"results": results}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
