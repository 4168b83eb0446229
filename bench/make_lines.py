#!/usr/bin/env python3
"""Writes a seeded test file of DOS text lines (CR LF) for the sort benchmark.

    make_lines.py SHAPE COUNT SEED FILE

Shapes:
  random   random words of 3 to 12 letters, both cases
  prefix   a common prefix of 70 characters and a distinct tail, in reverse
           order
  sorted   random words, already in order
  equal    the same line every time

Only the letters a to z and A to Z, digits and blanks appear, so the order of
the sorter (case folded, byte order) is the order of `LC_ALL=C sort -f`.
"""
import random
import sys

LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"


def random_words(rng, count):
    return ["".join(rng.choice(LETTERS) for _ in range(rng.randint(3, 12)))
            for _ in range(count)]


def folded(line):
    return line.upper()


def make_lines(shape, count, rng):
    if shape == "random":
        return random_words(rng, count)
    if shape == "prefix":
        prefix = "".join(rng.choice(LETTERS) for _ in range(70))
        return [prefix + " %08d" % k for k in range(count, 0, -1)]
    if shape == "sorted":
        return sorted(random_words(rng, count), key=folded)
    if shape == "equal":
        return ["All lines of this file are the same line."] * count
    raise SystemExit("unknown shape: " + shape)


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    shape, count, seed, path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    rng = random.Random(seed)
    lines = make_lines(shape, count, rng)
    with open(path, "wb") as out:
        out.write(b"".join(line.encode("ascii") + b"\r\n" for line in lines))


if __name__ == "__main__":
    main()
