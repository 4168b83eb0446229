#!/usr/bin/env python3
"""meraldix --locale against the system's sort in the same language.

For Swedish, German and Polish: 10^5 and 10^6 lines drawn (seeded, with
repeats) from the language's Debian word list, UTF-8, LF. Each row runs
`meraldix --locale xx_XX.UTF-8 IN.TXT` and `sort IN.TXT` with
LC_ALL=xx_XX.UTF-8 in the environment of both, in turn after one untimed
run each, both started directly with posix_spawn, standard output to a
file; `vs_sort` is the median of the per-pair ratios, against the goal of
0.3. `output` says whether `meraldix --locale -c` finds meraldix's output
in order. At 10^6 lines, the peak resident memory of the meraldix run
against the input's size + 16 bytes a line + 16 MiB (the keys are made as
the sort needs them and are not kept).
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pair_runs  # noqa: E402

MIB = 1 << 20
GOAL = 0.3
# The locale, the word list and its encoding (wswedish's is ISO-8859-1).
LANGUAGES = [("sv_SE.UTF-8", "/usr/share/dict/swedish", "latin-1"),
             ("de_DE.UTF-8", "/usr/share/dict/ngerman", "utf-8"),
             ("pl_PL.UTF-8", "/usr/share/dict/polish", "utf-8")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs-scale", type=float, default=1.0)
    parser.add_argument("--seed", default="1")
    parser.add_argument("meraldix")
    parser.add_argument("peak_memory")
    args = parser.parse_args()
    meraldix = os.path.abspath(args.meraldix)
    peak_memory = os.path.abspath(args.peak_memory)
    sort = shutil.which("sort")
    print("meraldix: %s, %d cores" % (meraldix, os.cpu_count()))
    print("%-12s %8s %9s %9s %7s  %-8s %s" % ("locale", "lines", "merx_ms", "sort_ms",
                                             "vs_sort", "goal", "output"))
    os.chdir(tempfile.mkdtemp(prefix="locale_bench."))
    for locale, path, encoding in LANGUAGES:
        with open(path, encoding=encoding) as f:
            words = [line.rstrip("\n") for line in f if line.strip()]
        rng = random.Random("%s %s" % (args.seed, locale))
        env = dict(os.environ, LC_ALL=locale)
        for count, runs in [(10 ** 5, 11), (10 ** 6, 5)]:
            with open("IN.TXT", "w", encoding="utf-8") as out:
                out.write("".join(rng.choice(words) + "\n" for _ in range(count)))
            merx = [meraldix, "--locale", locale, "IN.TXT"]
            times = pair_runs.time_row([(merx, "A.TXT", []), ([sort, "IN.TXT"], "B.TXT", [])],
                                       max(1, int(runs * args.runs_scale)), env)
            ratio = statistics.median(a / b for a, b in zip(times[0], times[1]))
            status = subprocess.run([meraldix, "--locale", locale, "-c", "A.TXT"],
                                    env=env).returncode
            print("%-12s %8d %9.1f %9.1f %7.2f  %-8s %s" % (
                locale, count, statistics.median(times[0]) / 1e6,
                statistics.median(times[1]) / 1e6, ratio,
                "met" if ratio <= GOAL else "MISSED",
                "in order" if status == 0 else "NOT IN ORDER"))
            if count == 10 ** 6:
                size = os.path.getsize("IN.TXT")
                goal_kb = (size + 16 * count + 16 * MIB) // 1024
                peak = pair_runs.peak_kb(peak_memory, merx, "A.TXT", env, [])
                print("%-12s %8d peak %d KB, goal %d KB: %s" % (
                    locale, count, peak, goal_kb, "met" if peak <= goal_kb else "MISSED"))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
