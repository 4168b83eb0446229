// How MERALDIX is called, as the last line of its banner says.
#ifndef SORTER_DOS_MERALDIX_USAGE_H_
#define SORTER_DOS_MERALDIX_USAGE_H_

#include <string_view>

// The two file names and the options, in their order.
inline constexpr std::string_view kMeraldixUsage =
    "MERALDIX input_file output_file [/I] [/N]";

#endif  // SORTER_DOS_MERALDIX_USAGE_H_
