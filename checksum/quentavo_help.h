// The help of both of QUENTAVO's command lines, as --help and /? show it.
#ifndef CHECKSUM_QUENTAVO_HELP_H_
#define CHECKSUM_QUENTAVO_HELP_H_

#include <string_view>

inline constexpr std::string_view kQuentavoHelp =
    "Usage: quentavo OPTION... FILE...\n"
    "  or:  quentavo [OPTION]... -- FILE...\n"
    "An option, or -- before the FILEs, chooses this command line.\n"
    "Check the check byte of each .PRO FILE: byte 31 of its hexadecimal digit\n"
    "pairs, which makes the sum of (byte + 1) over the file a multiple of 256.\n"
    "One line for each FILE:\n"
    "  FILE: ok XX\n"
    "  FILE: wrong: stored XX, computed YY\n"
    "  FILE: invalid: line L, column C: WHAT\n"
    "  FILE: no check byte              (fewer than 32 bytes)\n"
    "\n"
    "  -c, --check     check each FILE (the default)\n"
    "  -f, --fix       as --check, and write the computed check byte into each\n"
    "                  wrong FILE (FILE: fixed: XX -> YY)\n"
    "  -q, --quiet     leave out the lines of the files that are ok\n"
    "      --help      show this help and end\n"
    "      --version   show the version and end\n"
    "\n"
    "Names are taken as given. A line ends at LF, CR LF or CR; a Ctrl-Z ends\n"
    "the text. Exit status: 0 when every FILE is right, 1 when one is wrong,\n"
    "invalid or without a check byte, 2 when one could not be read or\n"
    "rewritten. Standard input is never read.\n"
    "\n"
    "The DOS command line, when no argument begins with \"-\":\n"
    "  quentavo [NAME]...  check NAME.PRO (all words form one name, whose\n"
    "                      extension becomes .PRO) and ask before writing\n"
    "  quentavo /?         show this help\n"
    "A DOS name that begins with \"-\" is given as ./-NAME.\n";

#endif  // CHECKSUM_QUENTAVO_HELP_H_
