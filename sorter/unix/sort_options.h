// The options of meraldix's Unix command line: read from the command line
// by one table (meraldix_help.h), then settled against each other.
#ifndef SORTER_UNIX_SORT_OPTIONS_H_
#define SORTER_UNIX_SORT_OPTIONS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sorter/order/line_order.h"

constexpr std::string_view kProgram = "meraldix";
// The name standing for standard input among the inputs.
constexpr std::string_view kStandardInputName = "-";
// The sort's threads at most by default, and at most at all.
constexpr unsigned kDefaultThreads = 8;
constexpr int kMostThreads = 64;

struct SortOptions {
  LineOrder order = {.encoding = TextEncoding::kUtf8};
  bool encoding_given = false;  // -e was given
  bool check = false;
  bool check_quiet = false;      // -C, --check=quiet: the line out of order not told
  // The global -d, -f, -b and kind (-g -h -M -V -R), which a key without
  // options of its own takes (-i, -n and -r are the order's own).
  KeyDefinition global = {};
  bool ignore_leading_blanks = false;  // -b
  bool debug = false;
  std::string random_source;  // --random-source: empty for the host's randomness
  bool unique = false;           // -u: of equal keys only the first
  bool zero_terminated = false;  // -z: lines end at NUL
  bool merge = false;            // -m: the inputs are sorted already
  std::string separator;         // -t as given
  std::string output;  // empty: standard output
  bool had_output = false;  // -o was given
  uint64_t buffer_size = 0;  // 0: the default
  unsigned buffer_percent = 0;  // -S N%: of the memory the run may have; 0: none
  int threads = 0;           // 0: the default
  std::string temporary_folder;
  bool locale_given = false;  // --locale was given
  std::string locale;         // its value as given
  std::vector<std::string> inputs;
};

// Reads the command line into `options` and settles them: each key without
// options of its own takes the global ones (with a global -b, -d or kind
// and no key, the whole line is one key), the separator in the text's
// encoding, the inputs from the command line or --files0-from, no input
// standing for standard input, the key of -R's hash, the language of
// --locale opened into the order. A run that ends here (--help,
// --version, a refused option or combination, a --files0-from or
// --random-source that cannot be read) ends in it, with status 2 and a
// message on standard error for a refusal.
void ReadSortOptions(int argc, char** argv, SortOptions* options);

#endif  // SORTER_UNIX_SORT_OPTIONS_H_
