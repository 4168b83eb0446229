#!/usr/bin/env python3
"""Writes sorter/order/character_tables.cc: how each Unicode character counts in
the sorter's order, and the 8-bit code pages besides 437, from the Unicode
Character Database as Debian's unicode-data package carries it and from
Python's codecs.

    python3 sorter/make_character_tables.py [UCD_FOLDER] > sorter/order/character_tables.cc

UCD_FOLDER defaults to /usr/share/unicode (UnicodeData.txt, PropList.txt,
ReadMe.txt). The rules, for each character code page 437 lacks:
- a combining mark (general category Mn) counts for nothing;
- a letter (general category L*) counts as the first character of its full
  canonical decomposition where code page 437 has that character;
- else a Latin letter named LATIN SMALL|CAPITAL LETTER|LIGATURE X, X one
  letter or two (optionally DOTLESS before it, optionally WITH ... after
  it), counts as the first letter of X; SHARP S counts as the sharp s;
- else a letter counts after all of code page 437 as the upper case of the
  first character of its decomposition (itself when it has none);
- any other character counts after all of code page 437 as itself.
Characters of code page 437 are left to the program (they count as in the
DOS program). Quotation marks (the Quotation_Mark property) are listed
apart.
"""
import codecs
import re
import sys

UCD = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"


def read_unicode_data():
    """code point -> (name, category, decomposition, upper)."""
    data = {}
    first = None
    with open(f"{UCD}/UnicodeData.txt", encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            cp = int(fields[0], 16)
            name, category = fields[1], fields[2]
            if name.endswith(", First>"):
                first = cp
                continue
            if name.endswith(", Last>"):
                # A range (CJK ideographs, Hangul syllables...): no
                # decomposition listed, no case.
                for c in range(first, cp + 1):
                    data[c] = ("", category, "", None)
                continue
            upper = int(fields[12], 16) if fields[12] else None
            data[cp] = (name, category, fields[5], upper)
    return data


def read_quotation_marks():
    marks = []
    with open(f"{UCD}/PropList.txt", encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            codes, prop = [x.strip() for x in line.split(";")]
            if prop != "Quotation_Mark":
                continue
            if ".." in codes:
                lo, hi = codes.split("..")
                marks.extend(range(int(lo, 16), int(hi, 16) + 1))
            else:
                marks.append(int(codes, 16))
    return sorted(marks)


def unicode_version():
    with open(f"{UCD}/ReadMe.txt", encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"Version (\d+\.\d+\.\d+)", text) or re.search(
        r"UCD/(\d+\.\d+\.\d+)", text)
    if m:
        return m.group(1)
    return "unknown"


def code_page(name):
    """The code point of each byte, -1 where the code page has none."""
    table = []
    for b in range(256):
        try:
            table.append(ord(bytes([b]).decode(name)))
        except UnicodeDecodeError:
            table.append(-1)
    return table


DATA = read_unicode_data()
CP437 = set(code_page("cp437"))


def first_of_decomposition(cp):
    """The first character of the full canonical decomposition of cp."""
    while True:
        decomposition = DATA.get(cp, ("", "", "", None))[2]
        if not decomposition or decomposition.startswith("<"):
            return cp
        cp = int(decomposition.split()[0], 16)


LATIN = re.compile(
    r"^LATIN (?:SMALL|CAPITAL) (?:LETTER|LIGATURE) (?:DOTLESS )?([A-Z]{1,2})(?: WITH .*)?$")

# Kinds of a run, as sorter/order/character_tables.h names them.
AS_CODE_PAGE_437 = "kAsCodePage437"
AFTER_CODE_PAGE_437 = "kAfterCodePage437"
COMBINING_MARK = "kCombiningMark"


def rule(cp):
    """(kind, target) for cp, None for a character that counts as itself
    after code page 437 (or that code page 437 has)."""
    if cp in CP437:
        return None
    name, category, _, _ = DATA.get(cp, ("", "Cn", "", None))
    if category == "Mn":
        return (COMBINING_MARK, 0)
    if not category.startswith("L"):
        return None
    base = first_of_decomposition(cp)
    if base in CP437:
        # An ASCII letter in upper case: the key folds case (fewer runs).
        return (AS_CODE_PAGE_437, ord(chr(base).upper()) if base < 0x80 else base)
    if name.endswith(" LETTER SHARP S") and name.startswith("LATIN "):
        return (AS_CODE_PAGE_437, 0xDF)
    m = LATIN.match(name)
    if m:
        return (AS_CODE_PAGE_437, ord(m.group(1)[0]))
    upper = DATA.get(base, ("", "", "", None))[3]
    target = upper if upper is not None else base
    if target == cp:
        return None
    return (AFTER_CODE_PAGE_437, target)


def runs():
    """Runs of consecutive code points of one kind: the same character of
    code page 437, the same distance to their target, or marks."""
    out = []
    for cp in range(0x110000):
        r = rule(cp)
        if r is None:
            continue
        kind, target = r
        key = target - cp if kind == AFTER_CODE_PAGE_437 else target
        if out and out[-1][1] == cp - 1 and out[-1][2] == kind and out[-1][3] == key:
            out[-1][1] = cp
        else:
            out.append([cp, cp, kind, key])
    return out


def main():
    version = unicode_version()
    w = sys.stdout.write
    w("// Generated by sorter/make_character_tables.py from the Unicode Character\n")
    w(f"// Database {version} (Debian's unicode-data) and Python's codecs: do not edit.\n")
    w('#include "sorter/order/character_tables.h"\n\n')
    w(f'const char kUnicodeVersion[] = "{version}";\n\n')
    table = runs()
    w("const CharacterRun kCharacterRuns[] = {\n")
    for first, last, kind, key in table:
        w(f"    {{0x{first:X}, 0x{last:X}, {kind}, {key}}},\n")
    w("};\n")
    w("const size_t kCharacterRunCount = sizeof kCharacterRuns / sizeof kCharacterRuns[0];\n\n")
    marks = read_quotation_marks()
    w("const char32_t kQuotationMarks[] = {\n")
    for i in range(0, len(marks), 8):
        w("    " + " ".join(f"0x{c:X}," for c in marks[i:i + 8]) + "\n")
    w("};\n")
    w("const size_t kQuotationMarkCount = sizeof kQuotationMarks / sizeof kQuotationMarks[0];\n")
    for cname, codec in (("kCodePage850", "cp850"), ("kCodePage1252", "cp1252"),
                         ("kLatin1", "latin_1")):
        w(f"\nconst int32_t {cname}[256] = {{\n")
        t = code_page(codec)
        for i in range(0, 256, 8):
            w("    " + " ".join(f"{c}," if c < 0 else f"0x{c:X}," for c in t[i:i + 8]) + "\n")
        w("};\n")


main()
