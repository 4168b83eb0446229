// The help of both of MERALDIX's command lines, as --help and /? show it.
#ifndef SORTER_MERALDIX_HELP_H_
#define SORTER_MERALDIX_HELP_H_

#include <string_view>

// Joins adjacent literals into one constant text at compile time, so every line has to carry its
// own \n, and inline lets several sources include the header and share one object. Nothing ties
// the figures in the text to the code: the 64 and 8 threads, the 1M floor and the third of the
// room repeat kMostThreads, kDefaultThreads, kLeastBuffer and the room / 3 of BufferSize in
// meraldix_unix.cc, so a change there needs one here. A bare size is shifted by 10 bits in
// ParseSize: -S 2048 means 2 MiB, while -S 512 means 512 KiB and is raised to 1 MiB rather than
// refused.
inline constexpr std::string_view kMeraldixHelp =
    "Usage: meraldix [OPTION]... [FILE]...\n"
    "Sorts the lines of the FILEs together onto standard output: letter case\n"
    "and the accents of code page 437 do not count, a sharp s counts as SS.\n"
    "With no FILE, or when FILE is -, reads standard input.\n"
    "\n"
    "  -i, --ignore-quotes      leave the quote characters \" ' ` and the\n"
    "                           guillemets out of the comparison\n"
    "  -n, --numbers            compare runs of digits by their value\n"
    "  -c, --check              write nothing; status 1 and the first line\n"
    "                           out of order when the input is not sorted\n"
    "  -e, --encoding=NAME      cp437 (the default) or utf-8\n"
    "  -o, --output=FILE        write to FILE, which may be an input: it takes\n"
    "                           the sorted lines whole, or keeps what it had\n"
    "  -S, --buffer-size=SIZE   sort at most SIZE bytes in memory, the rest in\n"
    "                           temporary files (suffix K, M or G; a number\n"
    "                           alone counts K; at least 1M); by default half\n"
    "                           the memory; at most a third of the room the\n"
    "                           process's memory limits leave\n"
    "      --parallel=N         sort on N threads (default: a core each, up\n"
    "                           to 8; at most 64)\n"
    "  -T, --temporary-directory=DIR\n"
    "                           put temporary files in DIR (default: $TMPDIR,\n"
    "                           else /tmp; on Windows the user's temporary\n"
    "                           folder)\n"
    "      --help               show this help and end\n"
    "      --version            show the version and end\n"
    "\n"
    "A line ends at LF, CR LF or CR; a Ctrl-Z ends the text. The sorted lines\n"
    "end with CR LF when the first line of the first input ends with CR LF or\n"
    "CR, else with LF. Exit status: 0 done, 1 out of order (--check), 2\n"
    "trouble.\n"
    "\n"
    "The DOS command line, when the first argument does not begin with \"-\":\n"
    "  meraldix input_file output_file [/I] [/N]\n"
    "  meraldix /?              show this help\n"
    "A DOS name that begins with \"-\" is given as ./-NAME.\n";

#endif  // SORTER_MERALDIX_HELP_H_
