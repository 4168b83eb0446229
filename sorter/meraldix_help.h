// MERALDIX's help: both command lines, for --help and for /?.
#ifndef SORTER_MERALDIX_HELP_H_
#define SORTER_MERALDIX_HELP_H_

#include <string>
#include <string_view>

// The help text, every line ended by `line_end`.
std::string MeraldixHelp(std::string_view line_end);

// The version line, ended by `line_end`.
std::string MeraldixVersion(std::string_view line_end);

#endif  // SORTER_MERALDIX_HELP_H_
