#include "sorter/unix/sort_options.h"

#include <getopt.h>

#include <string>
#include <string_view>
#include <vector>

#include "sorter/order/key_definition.h"
#include "sorter/order/locale_order.h"
#include "sorter/unix/meraldix_help.h"
#include "textio/bytes/plain_run.h"
#include "textio/bytes/scratch_files.h"
#include "textio/bytes/shown_name.h"
#include "textio/bytes/utf8.h"

namespace {

constexpr std::string_view kVersion = "meraldix (dostext) " DOSTEXT_VERSION "\n";

// getopt_long's arrays, from the one table of the options.
const std::string kShortOptions = ShortOptions(kMeraldixOptions);
const std::vector<option> kLongOptions = LongOptions(kMeraldixOptions);

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

bool ParseEncoding(std::string_view word, TextEncoding* encoding) {
  if (SameWord(word, "cp437")) {
    *encoding = TextEncoding::kCodePage437;
  } else if (SameWord(word, "utf-8") || SameWord(word, "utf8")) {
    *encoding = TextEncoding::kUtf8;
  } else if (SameWord(word, "cp850")) {
    *encoding = TextEncoding::kCodePage850;
  } else if (SameWord(word, "cp1252")) {
    *encoding = TextEncoding::kCodePage1252;
  } else if (SameWord(word, "latin1") || SameWord(word, "latin-1") ||
             SameWord(word, "iso-8859-1")) {
    *encoding = TextEncoding::kLatin1;
  } else {
    return false;
  }
  return true;
}

// A size: digits and one of the suffixes b, K, M, G (either case); digits
// alone count K. False for anything else, 0, or a size beyond 64 bits.
bool ParseSize(std::string_view word, uint64_t* size) {
  size_t i = 0;
  uint64_t value = 0;
  while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
    const uint64_t digit = static_cast<uint64_t>(word[i] - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
    ++i;
  }
  if (i == 0 || i + 1 < word.size()) return false;
  int shift = 10;
  if (i < word.size()) {
    switch (word[i]) {
      case 'b': case 'B': shift = 0; break;
      case 'k': case 'K': shift = 10; break;
      case 'm': case 'M': shift = 20; break;
      case 'g': case 'G': shift = 30; break;
      default: return false;
    }
  }
  if (value == 0 || value > (UINT64_MAX >> shift)) return false;
  *size = value << shift;
  return true;
}

// A number of threads: digits, from 1 to kMostThreads. False for anything
// else.
bool ParseThreads(std::string_view word, int* threads) {
  int value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > kMostThreads) return false;
  }
  if (word.empty() || value == 0) return false;
  *threads = value;
  return true;
}

// The option getopt_long just refused, as it was typed: the long option's
// word (without a value) when it was one, else "-" and the letter.
// `word_index` is optind before the call: a refused letter that is not the
// last of its word leaves optind there, every other refusal moves it on.
std::string OptionWord(char** argv, int word_index, int letter) {
  if (optind != word_index) {
    const std::string_view word = argv[optind - 1];
    if (word.substr(0, 2) == "--") return std::string(word.substr(0, word.find('=')));
  }
  return std::string("-") + static_cast<char>(letter);
}

// The code point of `word` when it is one UTF-8 character, else -1.
long OneCharacter(const std::string& word) {
  if (word.empty() || !IsValidUtf8(word)) return -1;
  const auto* at = reinterpret_cast<const unsigned char*>(word.data());
  const char32_t c = DecodeUtf8(&at);
  const bool one = at == reinterpret_cast<const unsigned char*>(word.data()) + word.size();
  return one ? static_cast<long>(c) : -1;
}

// The field separator of -t in the text's encoding: one character, UTF-8
// on the command line, or one byte of an 8-bit code page taken as it is.
void SettleSeparator(SortOptions* options) {
  const std::string& word = options->separator;
  if (word.empty()) return;
  const TextEncoding encoding = options->order.encoding;
  const long c = OneCharacter(word);
  if (c < 0 && (word.size() != 1 || encoding == TextEncoding::kUtf8))
    RefuseCommandLine(kProgram, "the field separator must be one character: '" + ShownName(word) + "'");
  if (c < 0x80) {
    options->order.field_separator = word;
    return;
  }
  if (!EncodeCharacter(static_cast<char32_t>(c), encoding, &options->order.field_separator))
    RefuseCommandLine(kProgram,
                      "the field separator '" + ShownName(word) + "' is not in the text's code page");
}

// Gives each key without options of its own the global -i, -n and -r.
void SettleKeys(SortOptions* options) {
  LineOrder& order = options->order;
  for (SortKey& key : order.keys) {
    if (key.own_options) continue;
    key.ignore_quotes = order.ignore_quotes;
    key.numbers = order.numbers;
    key.reverse = order.reverse;
  }
  // The first of equal keys is the first in input order.
  if (options->unique) order.stable = true;
}

// Opens the language order --locale names (an empty name: the
// environment's), refusing a name that has none.
void SettleLocale(SortOptions* options) {
  if (!options->locale_given) return;
  std::string name = options->locale;
  if (name.empty()) name = LocaleFromEnvironment();
  if (name.empty())
    RefuseCommandLine(kProgram, "--locale= takes the language from LC_ALL, LC_COLLATE or LANG, and none is set");
  std::string why;
  options->order.locale = OpenLocaleOrder(name, &why);
  if (options->order.locale == nullptr) RefuseCommandLine(kProgram, ShownName(why));
}

}  // namespace

void ReadSortOptions(int argc, char** argv, SortOptions* options) {
  opterr = 0;
  for (;;) {
    const int word_index = optind;
    const int c = getopt_long(argc, argv, kShortOptions.c_str(), kLongOptions.data(), nullptr);
    if (c == -1) break;
    switch (c) {
      case 'i': options->order.ignore_quotes = true; break;
      case 'n': options->order.numbers = true; break;
      case 's': options->order.stable = true; break;
      case 'r': options->order.reverse = true; break;
      case 'u': options->unique = true; break;
      case 'z': options->zero_terminated = true; break;
      case 'm': options->merge = true; break;
      case 't':
        if (!options->separator.empty() && options->separator != optarg)
          RefuseCommandLine(kProgram, "incompatible field separators");
        options->separator = optarg;
        if (options->separator.empty()) RefuseCommandLine(kProgram, "empty field separator");
        break;
      case 'k': {
        SortKey key;
        std::string why;
        if (!ParseSortKey(optarg, &key, &why))
          RefuseCommandLine(kProgram,
                            why + ": invalid field specification '" + ShownName(optarg) + "'");
        options->order.keys.push_back(key);
        break;
      }
      case 'c': options->check = true; break;
      case 'o':
        // One output: the same name again changes nothing.
        if (options->had_output && options->output != optarg)
          RefuseCommandLine(kProgram, "multiple output files: '" + ShownName(options->output) +
                                          "' and '" + ShownName(optarg) + "'");
        options->output = optarg;
        options->had_output = true;
        break;
      case 'e':
        if (!ParseEncoding(optarg, &options->order.encoding))
          RefuseCommandLine(kProgram,
                            "unknown encoding '" + ShownName(optarg) + "' (utf-8, cp437, cp850, cp1252 or latin1)");
        options->encoding_given = true;
        break;
      case 'S':
        if (!ParseSize(optarg, &options->buffer_size))
          RefuseCommandLine(kProgram, "invalid buffer size '" + ShownName(optarg) + "'");
        break;
      case 'T': options->temporary_folder = optarg; break;
      case kParallelOption:
        if (!ParseThreads(optarg, &options->threads))
          RefuseCommandLine(kProgram, "invalid number of threads '" + ShownName(optarg) + "'");
        break;
      case kLocaleOption:
        options->locale_given = true;
        options->locale = optarg;
        break;
      case kHelpOption: ShowAndEnd(MeraldixHelp());
      case kVersionOption: ShowAndEnd(kVersion);
      case ':': {
        // Some hosts' getopt_long give ':' for a value given to a long
        // option that takes none, too: a value was typed, so none is missing.
        const std::string word = OptionWord(argv, word_index, optopt);
        const bool value_typed = optind != word_index && word.starts_with("--") &&
                                 std::string_view(argv[optind - 1]).find('=') != std::string_view::npos;
        RefuseCommandLine(kProgram, "option '" + ShownName(word) +
                                        (value_typed ? "' takes no value" : "' needs a value"));
      }
      default: {
        const std::string word = OptionWord(argv, word_index, optopt);
        // A long option known but given a value it does not take.
        if (optopt != 0 && word.substr(0, 2) == "--")
          RefuseCommandLine(kProgram, "option '" + ShownName(word) + "' takes no value");
        RefuseCommandLine(kProgram, "unknown option '" + ShownName(word) + "'");
      }
    }
  }
  SettleSeparator(options);
  SettleKeys(options);
  // Lines that end at NUL may hold newlines: blanks between fields.
  options->order.newline_blank = options->zero_terminated;
  SettleLocale(options);
  if (options->check && options->had_output)
    RefuseCommandLine(kProgram, "options -c and -o cannot go together: -c writes nothing");
  if (options->had_output && options->output.empty())
    RefuseCommandLine(kProgram, "an empty output file name");
  for (int i = optind; i < argc; ++i) options->inputs.emplace_back(argv[i]);
  if (options->inputs.empty()) options->inputs.emplace_back(kStandardInputName);
  if (options->temporary_folder.empty()) options->temporary_folder = DefaultScratchFolder();
}
