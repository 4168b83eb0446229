#include "sorter/unix/sort_options.h"

#include <getopt.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sorter/order/key_definition.h"
#include "sorter/order/locale_order.h"
#include "sorter/unix/meraldix_help.h"
#include "textio/bytes/unix_program.h"
#include "textio/bytes/scratch_files.h"
#include "textio/bytes/shown_name.h"
#include "textio/bytes/utf8.h"
#include "textio/bytes/whole_file.h"
#include "textio/bytes/error_reason.h"
#include "textio/bytes/byte_file.h"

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

// A share of memory, "N%" with N from 1 to 100, into `percent`. False for
// anything else.
bool ParsePercent(std::string_view word, unsigned* percent) {
  if (word.size() < 2 || word.size() > 4 || word.back() != '%') return false;
  unsigned value = 0;
  for (const char c : word.substr(0, word.size() - 1)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 100) return false;
  *percent = value;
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
// on the command line, or one byte of an 8-bit code page taken as it is;
// "\0" is the NUL byte.
void SettleSeparator(SortOptions* options) {
  const std::string& word = options->separator;
  if (word.empty()) return;
  if (word == "\\0") {
    options->order.field_separator = std::string(1, '\0');
    return;
  }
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

// Refuses the options of `key` (a -k key's, or the global ones) when they
// do not go together, naming their letters as sort does.
void RefuseDisagreement(const KeyDefinition& key) {
  if (!KeyOptionsAgree(key))
    RefuseCommandLine(kProgram, "options '-" + KeyOptionLetters(key) + "' are incompatible");
}

// The ordering kind a word of --sort names, or false.
bool SortWord(std::string_view word, SortOptions* options) {
  static constexpr struct {
    std::string_view word;
    KeyKind kind;
  } kWords[] = {{"general-numeric", KeyKind::kGeneralNumber},
                {"human-numeric", KeyKind::kHumanNumber},
                {"month", KeyKind::kMonth},
                {"random", KeyKind::kRandom},
                {"version", KeyKind::kVersion}};
  if (word == "numeric") {
    options->order.numbers = true;
    return true;
  }
  for (const auto& w : kWords) {
    if (w.word == word) {
      GiveKind(&options->global, w.kind);
      return true;
    }
  }
  return false;
}

// The key of -R's hash: the first bytes of --random-source, else the
// host's randomness.
void SettleRandomKey(SortOptions* options) {
  uint64_t* key = options->order.random_key;
  if (options->random_source.empty()) {
    std::random_device device;
    for (int i = 0; i < 2; ++i)
      key[i] = (static_cast<uint64_t>(device()) << 32) | static_cast<uint64_t>(device());
    return;
  }
  std::string bytes;
  std::string reason;
  if (!ReadWholeFile(options->random_source, 2 * sizeof(uint64_t), &bytes, &reason))
    RefuseCommandLine(kProgram, "--random-source " + ShownName(options->random_source) + ": " + reason);
  if (bytes.size() < 2 * sizeof(uint64_t))
    RefuseCommandLine(kProgram, "--random-source " + ShownName(options->random_source) +
                                    ": end of file before 16 bytes");
  std::memcpy(key, bytes.data(), 2 * sizeof(uint64_t));
}

// Gives each key without options of its own the global -i, -n, -r, -d, -b
// and kind; with no key and a global -b, -d or kind, the whole line is the
// one key.
void SettleKeys(SortOptions* options) {
  LineOrder& order = options->order;
  KeyDefinition& global = options->global;
  global.ignore_quotes = order.ignore_quotes;
  global.numbers = order.numbers;
  RefuseDisagreement(global);
  for (const KeyDefinition& key : order.keys) RefuseDisagreement(key);
  const bool blanks = options->ignore_leading_blanks;
  if (order.keys.empty() && (blanks || !IsCharacterKey(global))) order.keys.push_back(KeyDefinition{});
  bool random = false;
  for (KeyDefinition& key : order.keys) {
    if (!key.own_options) {
      key.ignore_quotes = order.ignore_quotes;
      key.numbers = order.numbers;
      key.reverse = order.reverse;
      key.dictionary = global.dictionary;
      key.ignore_case = global.ignore_case;
      key.kind = global.kind;
      key.kinds_given = global.kinds_given;
      if (blanks && !key.start_blanks && !key.end_blanks) key.start_blanks = key.end_blanks = true;
    }
    random = random || key.kind == KeyKind::kRandom;
  }
  if (random) SettleRandomKey(options);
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

// The names of the inputs in `list`, each ended by a NUL (the last
// perhaps not), read from --files0-from `source`.
std::vector<std::string> NamesFrom(const std::string& source, std::string_view list) {
  std::vector<std::string> names;
  size_t number = 0;
  while (!list.empty()) {
    const size_t end = list.find('\0');
    const std::string_view name = list.substr(0, end);
    ++number;
    if (name.empty())
      RefuseCommandLine(kProgram, ShownName(source) + ":" + std::to_string(number) +
                                      ": invalid zero-length file name");
    if (source == kStandardInputName && name == kStandardInputName)
      RefuseCommandLine(kProgram, "when reading file names from standard input, no file name of '-' allowed");
    names.emplace_back(name);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
  }
  if (names.empty()) RefuseCommandLine(kProgram, "no input from '" + ShownName(source) + "'");
  return names;
}

// The whole of standard input, or false with `reason` saying why.
bool ReadStandardInput(std::string* bytes, std::string* reason) {
  ByteFile file;
  bool folder = false;
  if (const DosError err = OpenStandardInput(file, kStandardInputName, &folder); err != 0) {
    *reason = folder ? "is a folder" : ErrorReason(err);
    return false;
  }
  unsigned char block[1 << 16];
  for (;;) {
    size_t got = 0;
    if (const DosError err = ReadBytes(file, block, sizeof block, &got); err != 0) {
      *reason = ErrorReason(err);
      return false;
    }
    if (got == 0) return true;
    bytes->append(reinterpret_cast<const char*>(block), got);
  }
}

// The inputs --files0-from names, where no FILE is given besides.
void SettleFilesFrom(const std::string& source, int argc, char** argv, SortOptions* options) {
  if (optind < argc)
    RefuseCommandLine(kProgram, "extra operand '" + ShownName(argv[optind]) +
                                    "': file operands cannot be combined with --files0-from");
  std::string list;
  std::string reason;
  const bool read = source == kStandardInputName
                        ? ReadStandardInput(&list, &reason)
                        : ReadWholeFile(source, SIZE_MAX, &list, &reason);
  if (!read) RefuseCommandLine(kProgram, "cannot read file names from '" + ShownName(source) + "': " + reason);
  options->inputs = NamesFrom(source, list);
}

}  // namespace

void ReadSortOptions(int argc, char** argv, SortOptions* options) {
  opterr = 0;
  char check_letter = 0;  // 'c' or 'C' as given
  const auto check_as = [&check_letter, options](char letter) {
    if (check_letter != 0 && check_letter != letter)
      RefuseCommandLine(kProgram, "options '-cC' are incompatible");
    check_letter = letter;
    options->check = true;
    options->check_quiet = letter == 'C';
  };
  std::string files_from;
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
        KeyDefinition key;
        std::string why;
        if (!ParseKeyDefinition(optarg, &key, &why))
          RefuseCommandLine(kProgram,
                            why + ": invalid field specification '" + ShownName(optarg) + "'");
        options->order.keys.push_back(key);
        break;
      }
      case 'c':
        if (optarg == nullptr || std::string_view(optarg) == "diagnose-first") {
          check_as('c');
        } else if (std::string_view(optarg) == "quiet" || std::string_view(optarg) == "silent") {
          check_as('C');
        } else {
          RefuseCommandLine(kProgram, "invalid argument '" + ShownName(optarg) +
                                          "' for '--check' (quiet, silent or diagnose-first)");
        }
        break;
      case 'C': check_as('C'); break;
      case 'b': options->ignore_leading_blanks = true; break;
      case 'd': options->global.dictionary = true; break;
      case 'f': options->global.ignore_case = true; break;
      case 'g': GiveKind(&options->global, KeyKind::kGeneralNumber); break;
      case 'h': GiveKind(&options->global, KeyKind::kHumanNumber); break;
      case 'M': GiveKind(&options->global, KeyKind::kMonth); break;
      case 'V': GiveKind(&options->global, KeyKind::kVersion); break;
      case 'R': GiveKind(&options->global, KeyKind::kRandom); break;
      case kSortOption:
        if (!SortWord(optarg, options))
          RefuseCommandLine(kProgram, "invalid argument '" + ShownName(optarg) +
                                          "' for '--sort' (general-numeric, human-numeric, month, "
                                          "numeric, random or version)");
        break;
      case kRandomSourceOption:
        if (!options->random_source.empty() && options->random_source != optarg)
          RefuseCommandLine(kProgram, "multiple random sources specified");
        options->random_source = optarg;
        if (options->random_source.empty()) RefuseCommandLine(kProgram, "an empty --random-source name");
        break;
      case kDebugOption: options->debug = true; break;
      case kFiles0FromOption:
        files_from = optarg;
        if (files_from.empty()) RefuseCommandLine(kProgram, "an empty --files0-from name");
        break;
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
        options->buffer_percent = 0;
        if (ParsePercent(optarg, &options->buffer_percent)) {
          options->buffer_size = 0;
        } else if (!ParseSize(optarg, &options->buffer_size))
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
  if (!files_from.empty()) {
    SettleFilesFrom(files_from, argc, argv, options);
  } else {
    for (int i = optind; i < argc; ++i) options->inputs.emplace_back(argv[i]);
  }
  if (options->inputs.empty()) options->inputs.emplace_back(kStandardInputName);
  if (options->temporary_folder.empty()) options->temporary_folder = DefaultScratchFolder();
}
