#!/usr/bin/env python3
"""The rows of meraldix's speed at every size and shape, against `sort -f`.

    speed_rows.py [--runs-scale F] [--seed S] [--rows a,b,...] MERALDIX PEAK_MEMORY

Called by speed_bench.sh. Each row runs `meraldix -e utf-8 [options] IN.TXT`
and `sort -f [options] IN.TXT` in turn (A B A B ...), each started directly
with posix_spawn (no shell), LC_ALL=C, standard input from /dev/null and
standard output to a file opened before the clock starts, after one untimed
run of each, and reports the minimum, median and maximum of the per-pair
ratios against the row's goal. The rows:

  words-4, words-5, words-6, words-7  10^4 to 10^7 lines of dictionary words
                                      (unix_lines.py), goals 0.5, 0.2, 0.2
                                      and 0.12; at 10^5 the largest pair
                                      within twice the median; at 10^7 also
                                      against `cat IN.TXT` (goal 3.5) and the
                                      peak memory (input + 16 B a line + 13 MiB)
  three    10^7 lines of 3 distinct values, goal 0.3
  empty    10^7 empty lines, goal 0.3
  column   10^7 lines of a word and one of 5 values, `-k 2`, goal 0.3

Every meraldix output is checked once with `meraldix -c` (with the row's
options).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pair_runs  # noqa: E402
import unix_lines  # noqa: E402

MIB = 1 << 20
ROWS = ["words-4", "words-5", "words-6", "words-7", "three", "empty", "column"]
# Runs of each program per row, before --runs-scale.
RUNS = {"words-4": 41, "words-5": 21, "words-6": 11, "words-7": 5, "three": 5, "empty": 5,
        "column": 5}


def ratios(a, b):
    return [x / y for x, y in zip(a, b)]


def checked(meraldix, options, name, env):
    status = subprocess.run([meraldix, "-c", "-e", "utf-8"] + options + [name], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return "in order" if status == 0 else "NOT IN ORDER"


def row(label, first, second, runs, env, goal, spread=None):
    """`first` against `second` (argv lists) in pairs: the median times and
    the minimum, median and maximum of the ratios against `goal`."""
    a, b = pair_runs.time_row([(first, "A.TXT", []), (second, "B.TXT", [])], runs, env)
    r = ratios(a, b)
    median = statistics.median(r)
    met = median <= goal and (spread is None or max(r) <= spread * median)
    print("%-30s %5d %9.1f %9.1f  %5.2f %5.2f %5.2f  %5.2f%s  %s" % (
        label, runs, statistics.median(a) / 1e6, statistics.median(b) / 1e6, min(r), median,
        max(r), goal, " max<=%gx" % spread if spread else "", "met" if met else "MISSED"))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs-scale", type=float, default=1.0)
    parser.add_argument("--seed", default="1")
    parser.add_argument("--rows", default=",".join(ROWS))
    parser.add_argument("meraldix")
    parser.add_argument("peak_memory")
    args = parser.parse_args()
    meraldix = os.path.abspath(args.meraldix)
    peak_memory = os.path.abspath(args.peak_memory)
    sort = shutil.which("sort")
    cat = shutil.which("cat")
    env = dict(os.environ, LC_ALL="C")
    rng = unix_lines.random.Random(args.seed)
    vocabulary = unix_lines.words()
    print("meraldix: %s" % meraldix)
    print("%d cores, load average %s; wall clock; ratio = meraldix/sort per pair" % (
        os.cpu_count(), " ".join("%.2f" % x for x in os.getloadavg())))
    print()
    print("%-30s %5s %9s %9s  %5s %5s %5s  %s" % ("row", "runs", "merx_ms", "sort_ms", "min",
                                                 "med", "max", "goal"))
    work = tempfile.mkdtemp()
    os.chdir(work)
    try:
        for name in args.rows.split(","):
            runs = max(1, int(RUNS[name] * args.runs_scale))
            options = []
            if name.startswith("words-"):
                count = 10 ** int(name[len("words-"):])
                lines = unix_lines.make_lines(count, rng, vocabulary)
                goal = {4: 0.5, 5: 0.2, 6: 0.2, 7: 0.12}[int(name[len("words-"):])]
            elif name == "three":
                count = 10 ** 7
                values = ["apple", "Banana", "cherry"]
                lines = [rng.choice(values) for _ in range(count)]
                goal = 0.3
            elif name == "empty":
                count = 10 ** 7
                lines = [""] * count
                goal = 0.3
            elif name == "column":
                count = 10 ** 7
                values = ["red", "green", "blue", "black", "white"]
                lines = [rng.choice(vocabulary) + " " + rng.choice(values) for _ in range(count)]
                options = ["-k", "2"]
                goal = 0.3
            else:
                sys.exit("no row %s" % name)
            unix_lines.write_lines("IN.TXT", lines)
            del lines
            merx = [meraldix, "-e", "utf-8"] + options + ["IN.TXT"]
            row("%s: %d lines / sort -f" % (name, count), merx, [sort, "-f"] + options + ["IN.TXT"],
                runs, env, goal, 2 if count == 10 ** 5 else None)
            if count == 10 ** 7 and name == "words-7":
                row("%s: %d lines / cat" % (name, count), merx, [cat, "IN.TXT"], runs, env, 3.5)
                size = os.path.getsize("IN.TXT")
                peak = pair_runs.peak_kb(peak_memory, merx, "A.TXT", env, [])
                goal_kb = (size + 16 * count + 13 * MIB) // 1024
                print("%-30s peak %d KB; goal (input %d KB + 16 B a line + 13 MiB) %d KB: %s" % (
                    "%s: memory" % name, peak, size // 1024, goal_kb,
                    "met" if peak <= goal_kb else "MISSED"))
            print("%-30s %s" % ("%s: output" % name, checked(meraldix, options, "A.TXT", env)))
            sys.stdout.flush()
    finally:
        os.chdir("/")
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
