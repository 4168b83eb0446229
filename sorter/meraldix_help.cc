/*
 * Builds the texts for the help and the version as strings and leaves the writing to the caller.
 * The help is held as a table of lines that carry no line ends; both functions take the line end
 * as an argument and put it in themselves, so one wording serves CR LF and LF alike. They share no
 * changing state and can be called in any order.
 */
#include "sorter/meraldix_help.h"

namespace {

// An empty entry becomes a blank line. A line end written inside an entry would come out beside
// the caller's.
constexpr std::string_view kHelp[] = {
    "Usage: meraldix [OPTION]... [FILE]...",
    "Sorts the lines of the FILEs together onto standard output: letter case",
    "and the accents of code page 437 do not count, a sharp s counts as SS.",
    "With no FILE, or when FILE is -, reads standard input.",
    "",
    "  -i, --ignore-quotes      leave the quote characters \" ' ` and the",
    "                           guillemets out of the comparison",
    "  -n, --numbers            compare runs of digits by their value",
    "  -c, --check              write nothing; status 1 and the first line",
    "                           out of order when the input is not sorted",
    "  -e, --encoding=NAME      cp437 (the default) or utf-8",
    "  -o, --output=FILE        write to FILE (not available yet)",
    "  -S, --buffer-size=SIZE   sort at most SIZE bytes in memory, the rest in",
    "                           temporary files (suffix K, M or G; a number",
    "                           alone counts K)",
    "  -T, --temporary-directory=DIR",
    "                           put temporary files in DIR (default: $TMPDIR,",
    "                           else /tmp; on Windows the user's temporary",
    "                           folder)",
    "      --help               show this help and end",
    "      --version            show the version and end",
    "",
    "A line ends at LF, CR LF or CR; a Ctrl-Z ends the text. The sorted lines",
    "end with CR LF when the first line of the first input ends with CR LF or",
    "CR, else with LF. Exit status: 0 done, 1 out of order (--check), 2",
    "trouble.",
    "",
    "The DOS command line (any other first argument; give a file named with a",
    "leading - as ./-NAME):",
    "  meraldix input_file output_file [/I] [/N]",
    "  meraldix /?              show this help",
};

}  // namespace

// Every line gets `line_end`, the last one too, so two texts can follow each other without a
// separator. With "\r\n" an empty entry comes out as just those two bytes.
std::string MeraldixHelp(std::string_view line_end) {
  std::string text;
  for (std::string_view line : kHelp) {
    text += line;
    text += line_end;
  }
  return text;
}

std::string MeraldixVersion(std::string_view line_end) {
  return std::string("meraldix 1.0") + std::string(line_end);
}
