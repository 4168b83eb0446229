#!/usr/bin/env python3
"""Writes a seeded file of word lines for the Unix command line's benchmark.

    unix_lines.py COUNT SEED FILE [ENCODING]

Lines are drawn from the dictionaries of the wamerican, wngerman and
wfrench packages (/usr/share/dict): one to three words, a number in about
one line of five (before or after the words, up to 12 digits), LF line
ends. ENCODING is utf-8 (default) or cp437 (characters code page 437 lacks
become "?").
"""
import random
import sys

DICTIONARIES = ["/usr/share/dict/american-english", "/usr/share/dict/ngerman",
                "/usr/share/dict/french"]


def words():
    found = []
    for path in DICTIONARIES:
        with open(path, encoding="utf-8") as f:
            found.extend(line.strip() for line in f if line.strip())
    return found


def make_lines(count, rng, vocabulary):
    lines = []
    for _ in range(count):
        line = " ".join(rng.choice(vocabulary) for _ in range(rng.choice((1, 1, 1, 2, 3))))
        if rng.random() < 0.2:
            number = str(rng.randrange(10 ** rng.randint(1, 12)))
            line = number + " " + line if rng.random() < 0.5 else line + " " + number
        lines.append(line)
    return lines


def write_lines(path, lines, encoding="utf-8"):
    with open(path, "wb") as out:
        for start in range(0, len(lines), 100000):
            block = "\n".join(lines[start:start + 100000]) + "\n"
            out.write(block.encode(encoding, errors="replace"))


def main():
    if len(sys.argv) not in (4, 5):
        raise SystemExit(__doc__)
    count, seed, path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    encoding = sys.argv[4] if len(sys.argv) == 5 else "utf-8"
    write_lines(path, make_lines(count, random.Random(seed), words()), encoding)


if __name__ == "__main__":
    main()
