#!/usr/bin/env python3
"""Times whole runs of `quentavo -c` against `cksum` on the same .PRO files, paired.

    pro_runs.py [--runs N] [--single-runs N] [--files N] [--seed S] QUENTAVO

Called by pro_bench.sh, which names the program. In a temporary folder it
writes FILES .PRO files (default 10,000), seeded: each holds 1 to 26,000
characters (a line end counted as one) of upper-case digit pairs in lines of
32 pairs, with LF line ends in half of them and CR LF in the others, and its
check byte right in half of them. Then, N times in turn,

    quentavo -c F00000.PRO ... F09999.PRO    output to QUENTAVO.TXT
    cksum F00000.PRO ... F09999.PRO          output to CKSUM.TXT

and, SINGLE_RUNS times in turn, the same two on one file of 26,000
characters (the most a .PRO file holds). Each run is started directly with
posix_spawn (no shell, no `env`), with LC_ALL=C in its environment, standard
input from /dev/null and standard output to a file opened before the clock
starts; the clock runs from the spawn to the end of wait4. One run of each
comes first, untimed, so that the files are in the page cache.

For each row it prints the median time of each program and the median of
the per-pair ratios quentavo/cksum (pairs come from the same turn, so both
sides met the same machine), against the goal. It also checks that
quentavo wrote one line for each file saying what the file was made to be
("ok", "wrong", or "no check byte" for the few of fewer than 32 bytes).
"""
import argparse
import os
import random
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pair_runs import spawn_timed  # noqa: E402

CAPACITY = 26000
PAIRS_PER_LINE = 32
CHECK_INDEX = 31
DIGITS = "0123456789ABCDEF"
GOAL_MANY = 1.5
GOAL_ONE = 1.2


def check_value(values):
    """The check value of the byte values of a .PRO file (check byte as 0)."""
    total = sum(v + 1 for i, v in enumerate(values) if i != CHECK_INDEX)
    total += 1
    return (256 - total % 256) % 256


def pro_text(characters, line_end, right, rng):
    """A valid .PRO text of `characters` characters, a line end counted as
    one, and what quentavo says of it: "ok", "wrong" or "no check byte"."""
    values = []
    layout = []  # "p" for a pair, "e" for a line end
    left = characters
    while left > 0:
        if left >= 2:
            values.append(rng.randrange(256))
            layout.append("p")
            left -= 2
            if len(values) % PAIRS_PER_LINE == 0 and left > 0:
                layout.append("e")
                left -= 1
        else:
            layout.append("e")
            left -= 1
    if len(values) > CHECK_INDEX:
        check = check_value(values)
        values[CHECK_INDEX] = check if right else (check + 1) % 256
    out = []
    pairs = iter(values)
    for item in layout:
        if item == "p":
            v = next(pairs)
            out.append(DIGITS[v >> 4] + DIGITS[v & 15])
        else:
            out.append(line_end)
    if len(values) <= CHECK_INDEX:
        verdict = "no check byte"
    else:
        verdict = "ok" if right else "wrong"
    return "".join(out).encode("ascii"), verdict


def time_pair(quentavo, cksum, names, runs, env):
    """The times of `runs` paired runs of quentavo and cksum on `names`."""
    programs = [([quentavo, "-c"] + names, "QUENTAVO.TXT", (0, 1)),
                ([cksum] + names, "CKSUM.TXT", (0,))]
    for argv, out, _ in programs:  # untimed: fills the page cache
        spawn_timed(argv, out, env)
    times = [[], []]
    for _ in range(runs):
        for k, (argv, out, good) in enumerate(programs):
            elapsed, status = spawn_timed(argv, out, env)
            if status not in good:
                raise SystemExit("%s ended with status %d" % (argv[0], status))
            times[k].append(elapsed)
    return times


def verdicts_match(verdicts, names):
    """True when QUENTAVO.TXT says of each file what it was made to be."""
    with open("QUENTAVO.TXT") as f:
        lines = f.read().splitlines()
    if len(lines) != len(names):
        return False
    return all(line.startswith("%s: %s" % (name, verdicts[name]))
               for name, line in zip(names, lines))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--single-runs", type=int, default=201)
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--seed", default="1")
    parser.add_argument("quentavo")
    args = parser.parse_args()
    quentavo = os.path.abspath(args.quentavo)
    cksum = shutil.which("cksum")
    env = dict(os.environ, LC_ALL="C")
    rng = random.Random(args.seed)

    work = tempfile.mkdtemp()
    os.chdir(work)
    try:
        names = []
        verdicts = {}
        total = 0
        for i in range(args.files):
            name = "F%05d.PRO" % i
            text, verdicts[name] = pro_text(rng.randint(1, CAPACITY),
                                            "\n" if i % 2 else "\r\n", i % 4 < 2, rng)
            with open(name, "wb") as out:
                out.write(text)
            names.append(name)
            total += len(text)
        one, verdicts["ONE.PRO"] = pro_text(CAPACITY, "\r\n", True, rng)
        with open("ONE.PRO", "wb") as out:
            out.write(one)

        print("quentavo: %s" % quentavo)
        print("cksum: %s" % cksum)
        print("%d files of 1 to %d characters (%.1f MB), seed %s; wall clock, median"
              % (args.files, CAPACITY, total / 1e6, args.seed))
        print()
        print("%-22s %5s %10s %10s %9s %6s  %s" % (
            "row", "runs", "quen_ms", "cksum_ms", "vs_cksum", "goal", "verdicts"))
        rows = [("%d files" % args.files, names, args.runs, GOAL_MANY),
                ("one file of %d" % CAPACITY, ["ONE.PRO"], args.single_runs, GOAL_ONE)]
        for label, row_names, runs, goal in rows:
            q, c = time_pair(quentavo, cksum, row_names, runs, env)
            ratio = statistics.median(a / b for a, b in zip(q, c))
            said = "as made" if verdicts_match(verdicts, row_names) else "DIFFER"
            print("%-22s %5d %10.2f %10.2f %9.2f %6.1f  %s" % (
                label, runs, statistics.median(q) / 1e6, statistics.median(c) / 1e6,
                ratio, goal, said))
            sys.stdout.flush()
    finally:
        os.chdir("/")
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
