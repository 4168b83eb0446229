// The options of MERALDIX's Unix command line, and the help of both of its
// command lines, as --help and /? show it.
#ifndef SORTER_UNIX_MERALDIX_HELP_H_
#define SORTER_UNIX_MERALDIX_HELP_H_

#include <string>
#include <string_view>

#include "textio/bytes/command_options.h"

// The options without a short letter besides --help and --version.
constexpr int kParallelOption = kVersionOption + 1;
// Each number stands in a row of kMeraldixOptions where the other rows have their short letter, so
// it must differ from every letter used there and from the other numbers of this list. Counting up
// from kVersionOption keeps them apart from one another and lets them move together if that value
// changes.
constexpr int kLocaleOption = kVersionOption + 2;
// The words that --sort takes name orders that also have a letter of their own: --sort month is
// -M, --sort version is -V. An order added to one should be added to the other, and to the help
// text of this row, which lists each word with its letter.
constexpr int kSortOption = kVersionOption + 3;
// This option only feeds -R, so its row stands right after -R's in the table. The help follows the
// order of the rows and not these numbers: this row comes before --sort's, though its number is
// the higher one.
constexpr int kRandomSourceOption = kVersionOption + 4;
// In the run this option acts in two places: the notes on the order in force go to standard error
// before any input is opened, and PutResult sends the result through a second writer that adds the
// marks. That second writer must be flushed before the one below it, or its last lines would be
// lost.
constexpr int kDebugOption = kVersionOption + 5;
// The highest number in use: a further option without a letter takes kVersionOption + 7, and needs
// a row in kMeraldixOptions to appear in the help.
constexpr int kFiles0FromOption = kVersionOption + 6;

// The options of the Unix command line, in the help's order. The manual
// page and doc/unix.md list these, and no other (a test holds them to it).
inline constexpr CommandOption kMeraldixOptions[] = {
    {'i', "ignore-quotes", "",
     "leave the quote characters \" ' ` \xC2\xAB \xC2\xBB and all\n"
     "other quotation marks out of the comparison\n"
     "(sort's -i: non-printing characters)"},
    {'n', "numbers", "",
     "compare every run of digits by its value\n"
     "(sort's -n: the leading number; see -g)"},
    {'g', "general-numeric-sort", "",
     "compare the leading numbers: sign, decimals,\n"
     "exponent, inf, nan; lines without one first"},
    {'h', "human-numeric-sort", "",
     "compare numbers with a unit: 2K, 1M, 3G"},
    {'M', "month-sort", "",
     "compare English month names: JAN < ... < DEC"},
    {'V', "version-sort", "",
     "compare as versions: 1.9 < 1.10, 1.0~rc1 < 1.0"},
    {'R', "random-sort", "",
     "equal keys together, in random order"},
    {kRandomSourceOption, "random-source", "FILE",
     "take -R's randomness from FILE's first bytes"},
    {kSortOption, "sort", "WORD",
     "general-numeric (-g), human-numeric (-h),\n"
     "month (-M), numeric (-n), random (-R) or\n"
     "version (-V)"},
    {'d', "dictionary-order", "",
     "only blanks, letters and digits count"},
    {'b', "ignore-leading-blanks", "",
     "leave the blanks at the start of each key out"},
    {'f', "ignore-case", "",
     "accepted; letter case never counts anyway"},
    {'r', "reverse", "", "reverse the whole order, equal keys included"},
    {'s', "stable", "", "keep lines of equal keys in input order"},
    {'u', "unique", "",
     "of lines of equal keys write only the first;\n"
     "with -c, equal keys are out of order"},
    {'k', "key", "KEYDEF",
     "compare the key KEYDEF, POS1[,POS2], each POS\n"
     "F[.C][OPTS]: field F, character C (from 1),\n"
     "OPTS among b (leading blanks left out), d, f,\n"
     "g, h, i, M, n, R, r, V; no POS2 runs to the\n"
     "end of the line; may be given again for the\n"
     "next key"},
    {'t', "field-separator", "SEP",
     "fields end at the character SEP ('\\0': NUL;\n"
     "by default a field begins at its blanks)"},
    {'z', "zero-terminated", "",
     "lines end at a NUL byte, not at a line end,\n"
     "and an LF is a blank (between fields, to -d);\n"
     "each line written is ended by a NUL"},
    {'m', "merge", "",
     "merge the FILEs, each already sorted, without\n"
     "sorting them"},
    {'c', "check", "[WHEN]",
     "write nothing; status 1 and the first line\n"
     "out of order when the input is not sorted;\n"
     "WHEN quiet or silent: as -C, diagnose-first:\n"
     "as -c"},
    {'C', "", "", "as -c, the line out of order not told"},
    {kFiles0FromOption, "files0-from", "FILE",
     "sort the files FILE names, each name ended\n"
     "by a NUL (FILE - : standard input)"},
    {kDebugOption, "debug", "",
     "underline the key of each line written, and\n"
     "tell the order in force on standard error"},
    {kLocaleOption, "locale", "LANG",
     "sort in the dictionary order of the language\n"
     "LANG (sv, sv_SE.UTF-8, de@collation=phonebook):\n"
     "its own letters where it puts them, equal\n"
     "keys by its accents and case; an empty LANG\n"
     "(--locale=) takes LC_ALL, LC_COLLATE or LANG"},
    {'e', "encoding", "NAME",
     "utf-8 (the default), cp437, cp850, cp1252 or\n"
     "latin1"},
    {'o', "output", "FILE",
     "write to FILE, which may be an input: it takes\n"
     "the sorted lines whole, or keeps what it had"},
    {'S', "buffer-size", "SIZE",
     "sort at most SIZE bytes in memory, the rest in\n"
     "temporary files (suffix K, M or G; a number\n"
     "alone counts K; N% of the memory the run may\n"
     "have; at least 1M); by default half\n"
     "the memory; at most a third of the room the\n"
     "process's memory limits leave"},
    {kParallelOption, "parallel", "N",
     "sort on up to N threads (default: a core\n"
     "each, up to 8; at most 64; fewer where the\n"
     "memory limits leave too little room)"},
    {'T', "temporary-directory", "DIR",
     "put temporary files in DIR (default: $TMPDIR,\n"
     "else /tmp; on Windows the user's temporary\n"
     "folder)"},
    kHelpEntry,
    kVersionEntry,
};

// The column the help of each option begins at.
constexpr size_t kMeraldixHelpColumn = 27;

// Letters beyond ASCII are written as the escaped bytes of their UTF-8 form. A hex escape takes in
// every hex digit that follows it, so a literal is closed and reopened where the next letter is
// one of a to f: in "\xC3\xB3" "d" the d would otherwise be read as part of the escape. Before a p
// or a space no such break is needed. The blank line at the end sets the option lines apart.
inline constexpr std::string_view kMeraldixHelpHead =
    "Usage: meraldix [OPTION]... [--] FILE...\n"
    "  or:  meraldix [OPTION]... -- < FILE\n"
    "Sorts the lines of the FILEs together onto standard output. Any argument\n"
    "beginning with \"-\" chooses this command line: with no option, give --\n"
    "before the FILEs. A FILE of - is standard input.\n"
    "\n"
    "The options are sort's, but for two letters: -i leaves out quotes (sort:\n"
    "non-printing characters), -n compares every run of digits by its value\n"
    "(sort: the leading number only; for signed and decimal numbers use -g).\n"
    "\n"
    "One fixed order, the same on every machine: letter case does not count,\n"
    "accents and other marks count for nothing (Apfel, \xC3\x84pfel; cote, c\xC3\xB4t\xC3\xA9; Lodz,\n"
    "\xC5\x81\xC3\xB3" "d\xC5\xBA; Strasse, Stra\xC3\x9F" "e). ASCII and the letters of code page 437 sort as\n"
    "in the DOS program (\xC3\x9F as SS, \xC3\xA6 as A); every other letter and digit where\n"
    "the Unicode root collation puts it (\xC5\x93 as oe, \xC4\xB1 after i, \xC3\xBE after z, then\n"
    "Greek, Cyrillic and the other scripts); any other character (symbols,\n"
    "punctuation beyond ASCII, emoji) after all letters, by its code point.\n"
    "Equal keys are ordered by their text.\n"
    "For a language's own order give --locale: --locale sv puts \xC3\xA5 \xC3\xA4 \xC3\xB6 after z,\n"
    "--locale pl \xC5\x82 after l, --locale es \xC3\xB1 after n.\n"
    "\n";

// Several statements here repeat what the run does and must change with it. The line end is chosen
// by FormOf: a first line ended by CR alone gives CR LF on every line written, and a first input
// without any line end gives LF. The exit statuses are the values of Status: kDone 0, kDisorder 1,
// kTrouble 2. The first example may name one file twice because a sort reads every input before it
// replaces the -o file.
inline constexpr std::string_view kMeraldixHelpTail =
    "\n"
    "Examples:\n"
    "  meraldix -u -o words.txt words.txt   one line of each word, in place\n"
    "  meraldix -k 2 -- names.txt           names by the second word\n"
    "  meraldix -t ';' -k 3,3nr -- list.csv\n"
    "                                       by the third column's number, the\n"
    "                                       largest first\n"
    "  find . -print0 | meraldix -z         file names ended by NUL\n"
    "  meraldix -m a.txt b.txt              two sorted lists as one\n"
    "  du -h | meraldix -h                  by size: 900K before 2M\n"
    "  meraldix -V -- versions.txt          1.9, 1.10, 2.0~rc1, 2.0\n"
    "  meraldix -t , -k 3g -- prices.csv    by a signed, decimal third column\n"
    "\n"
    "A line ends at LF, CR LF or CR. A byte order mark before the first line\n"
    "is kept for the output; a Ctrl-Z as an input's last byte is left out\n"
    "(with -z it is a character).\n"
    "The sorted lines end with CR LF when the first line of the first input\n"
    "ends with CR LF or CR, else with LF. Exit status: 0 done, 1 out of\n"
    "order (--check), 2 trouble.\n"
    "\n"
    "The DOS command line, when no argument begins with \"-\":\n"
    "  meraldix input_file output_file [/I] [/N]\n"
    "  meraldix /?              show this help\n"
    "A DOS name that begins with \"-\" is given as ./-NAME.\n";

// The help: the words above the options, their lines, the words below.
inline std::string MeraldixHelp() {
  // The head and the tail are turned into std::string first, because before C++26 a string has no
  // + that takes a string_view. No line breaks are added between the three pieces: the head ends
  // with a blank line and the tail begins with one, so a change to either edge shows in the
  // spacing around the options. RunHelp shows this same text, so both command lines give one help.
  return std::string(kMeraldixHelpHead) + OptionLines(kMeraldixOptions, kMeraldixHelpColumn) +
         std::string(kMeraldixHelpTail);
}

#endif  // SORTER_UNIX_MERALDIX_HELP_H_
