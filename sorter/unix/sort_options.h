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
  bool unique = false;           // -u: of equal keys only the first
  bool zero_terminated = false;  // -z: lines end at NUL
  bool merge = false;            // -m: the inputs are sorted already
  std::string separator;         // -t as given
  std::string output;  // empty: standard output
  bool had_output = false;  // -o was given
  uint64_t buffer_size = 0;  // 0: the default
  int threads = 0;           // 0: the default
  std::string temporary_folder;
  bool locale_given = false;  // --locale was given
  std::string locale;         // its value as given
  std::vector<std::string> inputs;
};

// Reads the command line into `options` and settles them: each key without
// options of its own takes the global ones, the separator in the text's
// encoding, no input standing for standard input, the language of
// --locale opened into the order. A run that ends here
// (--help, --version, a refused option or combination) ends in it, with
// status 2 and a message on standard error for a refusal.
void ReadSortOptions(int argc, char** argv, SortOptions* options);

#endif  // SORTER_UNIX_SORT_OPTIONS_H_
