// The options of a Unix command line as one table: each option's long
// name, short letter, value and help, from which getopt_long's arrays and
// the help's option lines are both built (and against which the manual
// page and README are checked), so that each option is described once.
#ifndef TEXTIO_COMMAND_OPTIONS_H_
#define TEXTIO_COMMAND_OPTIONS_H_

#include <getopt.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CommandOption {
  // What getopt_long returns for the option: its short letter, or for an
  // option with a long name only a number from kLongOnly on.
  int key;
  std::string_view long_name;  // without the "--"; "" for a short letter alone
  // The value's name in the help ("" when none); in brackets ("[WHEN]")
  // when the value may be left out (given as --name=VALUE only).
  std::string_view value;
  std::string_view help;       // its help, lines ended by '\n' and not indented
};

// The first key of an option without a short letter; the keys of the two
// every program has.
constexpr int kLongOnly = 0x100;
constexpr int kHelpOption = kLongOnly;
constexpr int kVersionOption = kLongOnly + 1;

// The rows of the two options every program has, the same in each table.
inline constexpr CommandOption kHelpEntry = {kHelpOption, "help", "", "show this help and end"};
inline constexpr CommandOption kVersionEntry = {kVersionOption, "version", "",
                                                "show the version and end"};

// True when `o` has a short letter.
constexpr bool HasLetter(const CommandOption& o) { return o.key < kLongOnly; }

// True when the value of `o` may be left out.
constexpr bool HasOptionalValue(const CommandOption& o) {
  return o.value.size() > 2 && o.value.front() == '[';
}

// The name of the value of `o` without its brackets.
constexpr std::string_view ValueName(const CommandOption& o) {
  return HasOptionalValue(o) ? o.value.substr(1, o.value.size() - 2) : o.value;
}

// getopt_long's short options of `table`: ":" first (a missing value told
// apart from an unknown option), then each letter, ":" after one that takes
// a value that may not be left out (a letter never takes an optional
// one).
std::string ShortOptions(std::span<const CommandOption> table);

// getopt_long's long options of `table`, ended by the zero entry. The names
// point into the table's strings, which must be ended by a zero byte
// (string literals are).
std::vector<option> LongOptions(std::span<const CommandOption> table);

// The help's option lines of `table`: "  -x, --name=VALUE" (or
// "--name[=VALUE]", or "-x" alone), the help from
// column `column` on (on the next line when the option reaches that far),
// each further line of the help indented to that column.
std::string OptionLines(std::span<const CommandOption> table, size_t column);

// The long name of the option of `key` ("" when none has it).
std::string_view LongNameOf(std::span<const CommandOption> table, int key);

#endif  // TEXTIO_COMMAND_OPTIONS_H_
