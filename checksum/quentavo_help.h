// The options of QUENTAVO's Unix command line, and the help of both of its
// command lines, as --help and /? show it.
#ifndef CHECKSUM_QUENTAVO_HELP_H_
#define CHECKSUM_QUENTAVO_HELP_H_

#include <string>
#include <string_view>

#include "textio/bytes/command_options.h"

// The options of the Unix command line, in the help's order. The manual
// page and doc/unix.md list these, and no other (a test holds them to it).
inline constexpr CommandOption kQuentavoOptions[] = {
    {'c', "check", "", "check each FILE (the default)"},
    {'f', "fix", "",
     "as --check, and write the computed check byte into each\n"
     "wrong FILE (FILE: fixed: XX -> YY)"},
    {'q', "quiet", "", "leave out the lines of the files that are ok"},
    kHelpEntry,
    kVersionEntry,
};

// The column the help of each option begins at.
constexpr size_t kQuentavoHelpColumn = 18;

inline constexpr std::string_view kQuentavoHelpHead =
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
    "\n";

inline constexpr std::string_view kQuentavoHelpTail =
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

// The help: the words above the options, their lines, the words below.
inline std::string QuentavoHelp() {
  return std::string(kQuentavoHelpHead) + OptionLines(kQuentavoOptions, kQuentavoHelpColumn) +
         std::string(kQuentavoHelpTail);
}

#endif  // CHECKSUM_QUENTAVO_HELP_H_
