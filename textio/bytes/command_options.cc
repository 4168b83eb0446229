/*
 * Builds getopt_long's two option lists and the help's option lines by walking one table in order,
 * so parsing and help agree on which options take a value. Both lists carry the row's key, which
 * LongNameOf turns back into a long name.
 */
#include "textio/bytes/command_options.h"

std::string ShortOptions(std::span<const CommandOption> table) {
  std::string letters = ":";
  for (const CommandOption& o : table) {
    if (!HasLetter(o)) continue;
    letters += static_cast<char>(o.key);
    if (!o.value.empty() && !HasOptionalValue(o)) letters += ':';
  }
  return letters;
}

std::vector<option> LongOptions(std::span<const CommandOption> table) {
  std::vector<option> options;
  for (const CommandOption& o : table) {
    if (o.long_name.empty()) continue;
    const int argument = o.value.empty()        ? no_argument
                         : HasOptionalValue(o) ? optional_argument
                                               : required_argument;
    // With a null flag, getopt_long returns the key itself instead of storing it.
    options.push_back({o.long_name.data(), argument, nullptr, o.key});
  }
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

std::string OptionLines(std::span<const CommandOption> table, size_t column) {
  std::string lines;
  for (const CommandOption& o : table) {
    // Built by appending alone: "literal" + string trips a false warning
    // of some compilers.
    std::string head = "  ";
    if (HasLetter(o)) {
      head += '-';
      head += static_cast<char>(o.key);
      if (!o.long_name.empty()) head += ", ";
    } else {
      // As wide as "-x, ", so long names line up with or without a letter.
      head += "    ";
    }
    if (!o.long_name.empty()) {
      head += "--";
      head += o.long_name;
    }
    if (HasOptionalValue(o)) {
      head += "[=";
      head += ValueName(o);
      head += ']';
    } else if (!o.value.empty()) {
      head += '=';
      head += o.value;
    }
    lines += head;
    // At column 20, "  -o, --output=FILE" has 19 characters and gets one space; one character more
    // would move the help to the next line.
    if (head.size() < column) {
      lines.append(column - head.size(), ' ');
    } else {
      lines += '\n';
      lines.append(column, ' ');
    }
    std::string_view help = o.help;
    for (bool first = true; !help.empty(); first = false) {
      const size_t end = help.find('\n');
      if (!first) lines.append(column, ' ');
      lines += help.substr(0, end);
      lines += '\n';
      // The last line has no '\n' to find: npos + 1 would wrap to 0 and repeat the same text
      // forever.
      help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
    }
  }
  return lines;
}

std::string_view LongNameOf(std::span<const CommandOption> table, int key) {
  for (const CommandOption& o : table) {
    if (o.key == key) return o.long_name;
  }
  return {};
}
