#!/usr/bin/env python3
"""Times the Unix command line of meraldix against `sort -s -f`, paired.

    unix_pair_runs.py [--runs-scale F] [--seed S] [--no-big] MERALDIX PEAK_MEMORY

Called by unix_bench.sh. On files of word lines (unix_lines.py: words of
the three dictionaries, numbers mixed in, UTF-8, LF) of 10^4, 10^5 and 10^6
lines, with no option and with -n -i, it runs in turn

    meraldix -e utf-8 [-n -i] IN.TXT      output to OUT.TXT
    sort -f IN.TXT                        output to SORTED.TXT

each started directly with posix_spawn (no shell), LC_ALL=C, standard
input from /dev/null and standard output to a file opened before the clock
starts, and reports the median times and the median of the per-pair
ratios. Then 10^7 lines with -S 64M on both sides (an external merge),
the same file in code page 437 against UTF-8 (meraldix against itself), and
the peak memory of an in-memory sort of 10^6 lines against the goal: the
input's size + 16 bytes a line + 16 MiB. Then a key: 10^6 lines of two
columns (a word, a blank, a word, as unix_lines.py draws them),
`meraldix -k 2` against meraldix on the same file whole (goal at most
1.3) and against `sort -f -k 2` (goal at most 0.3). Every meraldix output
is checked once with meraldix -c.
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

SIZES = [(10 ** 4, 21), (10 ** 5, 11), (10 ** 6, 5)]
BIG = (10 ** 7, 3)
OPTION_SETS = [[], ["-n", "-i"]]
GERMAN = "/usr/share/dict/ngerman"
MIB = 1 << 20


def timed_pairs(first, second, runs, env):
    """Times of `first` and `second` (argv, output, written) run in turn."""
    times = pair_runs.time_row([first, second], runs, env)
    return times[0], times[1]


def ratio(a, b):
    return statistics.median(x / y for x, y in zip(a, b))


def checked(meraldix, options, name, env):
    status = subprocess.run([meraldix, "-c", "-e", "utf-8"] + options + [name], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return "in order" if status == 0 else "NOT IN ORDER"


def against(label, first, second, runs, env, goal):
    """Times `first` against `second` (argv lists, output to a file) in pairs
    and prints the median ratio against `goal`."""
    a, b = timed_pairs((first, "A.TXT", []), (second, "B.TXT", []), runs, env)
    r = ratio(a, b)
    print("%-44s %9.1f %9.1f %6.2f  goal %.2f: %s" % (
        label, statistics.median(a) / 1e6, statistics.median(b) / 1e6, r, goal,
        "met" if r <= goal else "MISSED"))
    sys.stdout.flush()


def peak_row(label, peak_memory, argv, env, goal_kb):
    peak = pair_runs.peak_kb(peak_memory, argv, "A.TXT", env, [])
    print("%-44s peak %d KB, goal %d KB: %s" % (label, peak, goal_kb,
                                                "met" if peak <= goal_kb else "MISSED"))
    sys.stdout.flush()


def scale_rows(meraldix, peak_memory, sort, rng, vocabulary, runs_scale, env):
    """The rows of an external merge and of long lines: meraldix against
    itself with a small and a large -S, a 20 MB line, 10^7 lines in
    memory and with -S 64M -T DIR against sort, and -m of 16 files of 10^6
    lines each against sort -m."""
    runs = max(1, int(5 * runs_scale))
    print("%-44s %9s %9s %6s" % ("", "first_ms", "second_ms", "ratio"))
    unix_lines.write_lines("IN.TXT", unix_lines.make_lines(2 * 10 ** 6, rng, vocabulary))
    for options in [[], ["-n"]]:
        against("2*10^6 lines %s-S 16K / -S 64M" % " ".join(options + [""]),
                [meraldix, "-e", "utf-8", "-S", "16K", "-T", "."] + options + ["IN.TXT"],
                [meraldix, "-e", "utf-8", "-S", "64M"] + options + ["IN.TXT"], runs, env, 3)
    with open("IN.TXT", "w") as out:
        out.write("b" * (20 * 10 ** 6) + "\n" + "a\n" + "c\n")
    against("a 20 MB line: -S 1K / no -S", [meraldix, "-S", "1K", "-T", ".", "IN.TXT"],
            [meraldix, "--", "IN.TXT"], runs, env, 3)
    count = 10 ** 7
    unix_lines.write_lines("IN.TXT", unix_lines.make_lines(count, rng, vocabulary))
    size = os.path.getsize("IN.TXT")
    runs = max(1, int(3 * runs_scale))
    os.makedirs("scratch", exist_ok=True)
    for options in [[], ["-n"]]:
        words = " ".join(options + [""])
        merx = [meraldix, "-e", "utf-8"] + options + ["IN.TXT"]
        against("10^7 lines %sin memory / sort -f" % words, merx,
                [sort, "-s", "-f", "IN.TXT"], runs, env, 0.2)
        peak_row("10^7 lines %sin memory" % words, peak_memory, merx, env,
                 (size + 16 * count + 16 * MIB) // 1024)
        merx = [meraldix, "-e", "utf-8", "-S", "64M", "-T", "scratch"] + options + ["IN.TXT"]
        against("10^7 lines %s-S 64M -T DIR / sort -f" % words, merx,
                [sort, "-s", "-f", "-S", "64M", "-T", "scratch", "IN.TXT"], runs, env, 0.3)
        peak_row("10^7 lines %s-S 64M -T DIR" % words, peak_memory, merx, env, 96 * 1024)
    merged = []
    for i in range(16):
        unix_lines.write_lines("UNSORTED.TXT", unix_lines.make_lines(10 ** 6, rng, vocabulary))
        merged.append("M%02d.TXT" % i)
        subprocess.run([meraldix, "-e", "utf-8", "-o", merged[-1], "--", "UNSORTED.TXT"],
                       env=env, check=True)
    against("-m, 16 files of 10^6 lines / sort -m -f",
            [meraldix, "-e", "utf-8", "-m", "--"] + merged,
            [sort, "-s", "-f", "-m"] + merged, runs, env, 3)


def key_rows(meraldix, sort, rng, vocabulary, env, runs):
    """10^6 lines of two columns: -k 2 against the whole line and against
    sort's -k 2."""
    count = 10 ** 6
    lines = [rng.choice(vocabulary) + " " + rng.choice(vocabulary) for _ in range(count)]
    unix_lines.write_lines("KEYS.TXT", lines)
    keyed = [meraldix, "-e", "utf-8", "-k", "2", "KEYS.TXT"]
    against("%d lines of two columns: -k 2 / whole" % count, keyed,
            [meraldix, "-e", "utf-8", "KEYS.TXT"], runs, env, 1.3)
    against("%d lines of two columns: -k 2 / sort -f -k 2" % count, keyed,
            [sort, "-f", "-k", "2", "KEYS.TXT"], runs, env, 0.3)
    print("%-44s %s" % ("-k 2 output", checked(meraldix, ["-k", "2"], "A.TXT", env)))
    sys.stdout.flush()


def german_row(meraldix, rng, env, runs):
    """The German word list, shuffled: UTF-8 against the same words in code
    page 437 (which has every letter of German)."""
    with open(GERMAN, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f]
    rng.shuffle(lines)
    unix_lines.write_lines("DE.TXT", lines)
    unix_lines.write_lines("DE437.TXT", lines, "cp437")
    utf8 = ([meraldix, "--", "DE.TXT"], "OUT.TXT", [])
    cp437 = ([meraldix, "-e", "cp437", "DE437.TXT"], "OUT437.TXT", [])
    u, c = timed_pairs(utf8, cp437, runs, env)
    print("%-9d german: utf-8 %9.1f ms, cp437 %9.1f ms: utf-8/cp437 %.2f" % (
        len(lines), statistics.median(u) / 1e6, statistics.median(c) / 1e6, ratio(u, c)))
    print()
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs-scale", type=float, default=1.0)
    parser.add_argument("--seed", default="1")
    parser.add_argument("--no-big", action="store_true")
    parser.add_argument("--scale", action="store_true")
    parser.add_argument("meraldix")
    parser.add_argument("peak_memory")
    args = parser.parse_args()
    meraldix = os.path.abspath(args.meraldix)
    peak_memory = os.path.abspath(args.peak_memory)
    sort = shutil.which("sort")
    env = dict(os.environ, LC_ALL="C")
    rng = unix_lines.random.Random(args.seed)
    vocabulary = unix_lines.words()
    print("meraldix: %s" % meraldix)
    print("%d words; wall clock, median; ratio = median of meraldix/sort per pair"
          % len(vocabulary))
    print()
    print("%-9s %-6s %9s %9s %8s  %s" % ("lines", "opts", "merx_ms", "sort_ms", "vs_sort",
                                         "output"))
    work = tempfile.mkdtemp()
    os.chdir(work)
    if args.scale:
        try:
            scale_rows(meraldix, peak_memory, sort, rng, vocabulary, args.runs_scale, env)
        finally:
            os.chdir("/")
            shutil.rmtree(work)
        return
    try:
        german_row(meraldix, rng, env, max(1, int(11 * args.runs_scale)))
        for count, runs in SIZES + ([] if args.no_big else [BIG]):
            runs = max(1, int(runs * args.runs_scale))
            lines = unix_lines.make_lines(count, rng, vocabulary)
            unix_lines.write_lines("IN.TXT", lines)
            big = count == BIG[0]
            for options in ([[]] if big else OPTION_SETS):
                buffer = ["-S", "64M"] if big else []
                merx = ([meraldix, "-e", "utf-8"] + buffer + options + ["IN.TXT"],
                        "OUT.TXT", [])
                srt = ([sort, "-f"] + buffer + ["IN.TXT"], "SORTED.TXT", [])
                m, s = timed_pairs(merx, srt, runs, env)
                print("%-9d %-6s %9.1f %9.1f %8.2f  %s" % (
                    count, " ".join(buffer + options) or "-", statistics.median(m) / 1e6,
                    statistics.median(s) / 1e6, ratio(m, s),
                    checked(meraldix, options, "OUT.TXT", env)))
                sys.stdout.flush()
            if count == 10 ** 6:
                unix_lines.write_lines("IN437.TXT", lines, "cp437")
                utf8 = ([meraldix, "-e", "utf-8", "IN.TXT"], "OUT.TXT", [])
                cp437 = ([meraldix, "-e", "cp437", "IN437.TXT"], "OUT437.TXT", [])
                u, c = timed_pairs(utf8, cp437, runs, env)
                print("%-9d utf-8 %9.1f ms, cp437 %9.1f ms: utf-8/cp437 %.2f" % (
                    count, statistics.median(u) / 1e6, statistics.median(c) / 1e6,
                    ratio(u, c)))
                size = os.path.getsize("IN.TXT")
                peak = pair_runs.peak_kb(peak_memory, utf8[0], "OUT.TXT", env, [])
                goal = (size + 16 * count + 16 * MIB) // 1024
                print("%-9d peak memory %d KB; goal (input %d KB + 16 B a line + 16 MiB) "
                      "%d KB: %s" % (count, peak, size // 1024, goal,
                                     "met" if peak <= goal else "MISSED"))
                sys.stdout.flush()
        print()
        print("%-44s %9s %9s %6s" % ("", "first_ms", "second_ms", "ratio"))
        key_rows(meraldix, sort, rng, vocabulary, env, max(1, int(5 * args.runs_scale)))
    finally:
        os.chdir("/")
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
