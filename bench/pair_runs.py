#!/usr/bin/env python3
"""Times whole runs of meraldix, `sort -s -f` and a static file copy, paired.

    pair_runs.py [--runs N] [--seed S] [--no-memory] MERALDIX COPY_FILE PEAK_MEMORY

Called by sort_bench.sh, which names the programs. For every shape of
make_lines.py and every option set (none, /I, /N, /I /N) it writes the
4999-line file IN.TXT in a temporary folder and runs, N times in turn,

    meraldix IN.TXT OUT.TXT [options]   console to CONSOLE.TXT
    sort -s -f IN.TXT                   output to SORTED.TXT
    copy_file IN.TXT COPY.TXT

each started directly with posix_spawn (no shell, no `env`), with LC_ALL=C
in its environment, standard input from /dev/null and standard output to a
file opened before the clock starts. The files a run writes are removed
before it, so every program creates its files anew (a file emptied by its
writer is sent to disk when it is closed, a cost only the programs that
open their own output would pay). The clock runs from the spawn to the
end of wait4. One run of each program comes first, untimed, so the file is
in the page cache. The peak memory of meraldix comes from one more run,
started by the small program PEAK_MEMORY (a run spawned from Python would
be charged Python's pages).

For each row it prints the median time of each program, the median of the
per-pair ratios meraldix/sort and meraldix/copy (pairs come from the same
turn, so both sides met the same machine), meraldix's peak memory and
whether its output equals sort's (the files hold letters, digits and
blanks only, and the digit runs of one file have one width, so both orders
agree with and without the options).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_lines  # noqa: E402

LINES = 4999
SHAPES = ["random", "prefix", "sorted", "equal"]
OPTION_SETS = [[], ["/I"], ["/N"], ["/I", "/N"]]
BIG_FILE_BYTES = 200 * 1024 * 1024


def remove(names):
    for name in names:
        try:
            os.unlink(name)
        except FileNotFoundError:
            pass


def spawn_timed(argv, out_name, env):
    """Wall-clock nanoseconds of one run started directly, its standard input
    the null device and its standard output `out_name`, and its exit status."""
    stdin = os.open(os.devnull, os.O_RDONLY)
    stdout = os.open(out_name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    actions = [(os.POSIX_SPAWN_DUP2, stdin, 0), (os.POSIX_SPAWN_DUP2, stdout, 1)]
    try:
        start = time.perf_counter_ns()
        pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
        _, status, _ = os.wait4(pid, 0)
        elapsed = time.perf_counter_ns() - start
    finally:
        os.close(stdin)
        os.close(stdout)
    return elapsed, os.waitstatus_to_exitcode(status)


def run(argv, out_name, env, written=()):
    """Wall-clock nanoseconds of one run that writes its standard output to
    `out_name` and creates the files `written`."""
    remove(written)
    if out_name != os.devnull:
        remove([out_name])
    elapsed, status = spawn_timed(argv, out_name, env)
    if status != 0:
        raise SystemExit("%s ended with status %d" % (argv[0], status))
    return elapsed


def peak_kb(peak_memory, argv, console, env, written, status=0):
    """Peak resident kilobytes of one run, which must end with `status`."""
    remove(written)
    run = subprocess.run([peak_memory, console] + argv, env=env,
                         stdout=subprocess.PIPE, text=True)
    if run.returncode != status:
        sys.exit("%s ended with %d, not %d" % (" ".join(argv), run.returncode, status))
    return int(run.stdout)


def same_file(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def write_shape(shape, seed):
    lines = make_lines.make_lines(shape, LINES, make_lines.random.Random(seed))
    with open("IN.TXT", "wb") as out:
        out.write(b"".join(line.encode("ascii") + b"\r\n" for line in lines))


def time_row(programs, runs, env):
    """Per program: the times of its runs."""
    for program in programs:  # untimed: fills the page cache
        run(*program[:2], env, program[2])
    times = [[] for _ in programs]
    for _ in range(runs):
        for k, (argv, out_name, written) in enumerate(programs):
            times[k].append(run(argv, out_name, env, written))
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=31)
    parser.add_argument("--seed", default="1")
    parser.add_argument("--no-memory", action="store_true")
    parser.add_argument("meraldix")
    parser.add_argument("copy_file")
    parser.add_argument("peak_memory")
    args = parser.parse_args()
    peak_memory = os.path.abspath(args.peak_memory)
    meraldix = os.path.abspath(args.meraldix)
    copy_file = os.path.abspath(args.copy_file)
    sort = shutil.which("sort")
    env = dict(os.environ, LC_ALL="C")

    print("meraldix: %s" % meraldix)
    print("%d lines per file, seed %s, %d runs of each program per row, "
          "wall clock, median" % (LINES, args.seed, args.runs))
    print()
    print("%-7s %-6s %8s %8s %8s %8s %8s %8s  %s" % (
        "shape", "opts", "merx_ms", "sort_ms", "copy_ms", "vs_sort",
        "vs_copy", "peak_KB", "output"))
    work = tempfile.mkdtemp()
    os.chdir(work)
    worst_sort = worst_copy = 0.0
    try:
        for shape in SHAPES:
            write_shape(shape, args.seed)
            for options in OPTION_SETS:
                programs = [
                    ([meraldix, "IN.TXT", "OUT.TXT"] + options, "CONSOLE.TXT",
                     ["OUT.TXT"]),
                    ([sort, "-s", "-f", "IN.TXT"], "SORTED.TXT", []),
                    ([copy_file, "IN.TXT", "COPY.TXT"], os.devnull, ["COPY.TXT"]),
                ]
                m, s, c = time_row(programs, args.runs, env)
                peak = peak_kb(peak_memory, programs[0][0], programs[0][1], env,
                               ["OUT.TXT"])
                vs_sort = statistics.median(a / b for a, b in zip(m, s))
                vs_copy = statistics.median(a / b for a, b in zip(m, c))
                worst_sort = max(worst_sort, vs_sort)
                worst_copy = max(worst_copy, vs_copy)
                same = "same as sort" if same_file("OUT.TXT", "SORTED.TXT") else "DIFFERS"
                print("%-7s %-6s %8.2f %8.2f %8.2f %8.2f %8.2f %8d  %s" % (
                    shape, "".join(options) or "-", statistics.median(m) / 1e6,
                    statistics.median(s) / 1e6, statistics.median(c) / 1e6,
                    vs_sort, vs_copy, peak, same))
                sys.stdout.flush()
        print()
        print("largest ratio: %.2f of sort, %.2f of copy" % (worst_sort, worst_copy))
        if not args.no_memory:
            # 200 MiB of one letter and no line end: one line, read to 255
            # characters and the rest passed over; the line is cut, so the
            # run ends with 1.
            with open("IN.TXT", "wb") as out:
                chunk = b"x" * (1 << 20)
                for _ in range(BIG_FILE_BYTES // len(chunk)):
                    out.write(chunk)
            peak = peak_kb(peak_memory, [meraldix, "IN.TXT", "OUT.TXT"], "CONSOLE.TXT",
                           env, ["OUT.TXT"], status=1)
            print("peak memory of meraldix on 200 MiB without a line end: %d KB" % peak)
    finally:
        os.chdir("/")
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
