// Differential fuzz target for the order of the Unix command line against
// the DOS program's.
//
// Input: one byte of options (bit 0 ignore quotes, bit 1 numbers, bits 2
// to 5 the lines per chunk of the merge, bit 6 many scripts, bit 7 keys),
// then lines separated by LF.
//
// Without bit 6: each line cut to the longest line the DOS program keeps,
// each byte one of the characters the Unix order keeps from the DOS
// program (ASCII, the 35 letters of its collation table, « and »; any
// other stands for one of those);
// with numbers, a line with a digit run above 2^31 - 1 in its key is left
// out (the DOS program wraps it). These lines are all the DOS program
// accepts. The DOS order comes from the plain exchange sort on keys built
// by MakeSortKey and compared by KeyGreater. Against it, with -s (equal
// keys in input order):
// - the chunk sort of the Unix command line, on the code page 437 lines;
// - the same on the lines written in UTF-8 (the same characters, so the
//   order must be the same);
// - runs of a few lines each, written to scratch files and merged;
// - the chunk's planned parts, lines of equal prefixes split among them
//   (and with -u, the first line of each key kept across their starts);
// - the prefixes, which must never contradict the order.
//
// With bit 6: each byte of a line stands for a character of many scripts
// (Latin letters with and without accents, combining marks, Greek,
// Cyrillic, CJK, quotation marks, digits...), the lines in UTF-8, of any
// length. The order without -s (equal keys by code point) comes from a
// plain reference written from the rules: each line's key built whole, a
// character at a time, from the code page 437 collation for the characters
// the order keeps from the DOS program and the root weights for the
// others, compared as a list, digit runs by their value. Against it the
// chunk sort, the merged runs and the prefixes.
//
// With bit 7 (and not 6): an option set drawn from the bytes after the
// first: a byte of -r (bit 0), -s (bit 1), the separator (bits 2 and 3:
// none, a colon, a space or a middle dot), UTF-8 or code page 437 (bit 4)
// and the number of keys (bits 5 and 6), lines that end at NUL, with
// newlines for blanks and no NUL (bit 7), then three bytes for each key:
// its start (field, character, b), its end (field or the line's end,
// character or the field's end, b) and its options (i, n, r, and in bits 3
// to 5 text, d or one of g h M V R; a key without them takes the global
// ones). Each byte of a line then stands
// for a character that makes fields (blanks, tabs, colons, the middle
// dot) or tells keys apart (letters of both cases, digits, quotes, a NUL,
// accented letters, in UTF-8 a combining mark and characters beyond code
// page 437). The order comes from the plain reference of
// sort_reference.h (ReferenceCompareLines), each key's text from
// ReferenceKeyText. Against it KeyText, CompareLines, the chunk sort, the
// prefixes and the merged runs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sorter/order/character_tables.h"
#include "sorter/order/collation.h"
#include "sorter/order/root_weights.h"
#include "sorter/dos/sort_key.h"
#include "sorter/engine/line_chunk.h"
#include "sorter/order/line_order.h"
#include "sorter/engine/run_merge.h"
#include "sorter/order/key_definition.h"
#include "sorter/engine/sorted_output.h"
#include "sorter/reference/sort_reference.h"
#include "textio/bytes/byte_file.h"
#include "textio/host/code_page_437.h"
#include "textio/bytes/scratch_files.h"
#include "textio/bytes/utf8.h"

namespace {

// Enough lines for many merges while keeping the exchange sort quick.
constexpr size_t kMaxLines = 300;
constexpr int64_t kLargestDosNumber = 2147483647;

std::string scratch_folder;

bool Prepare() {
  MakeScratchFolder();
  const std::string name = ScratchName("x");
  scratch_folder = name.substr(0, name.size() - 2);
  PrepareLineOrder();
  return true;
}

// True when no digit run of the DOS key of `line` is above 2^31 - 1.
bool NumbersFit(const std::string& line, bool ignore_quotes) {
  const std::string stored = StoredBytes(line);
  const CountedString key = MakeSortKey(AsStoredLine(stored), ignore_quotes);
  int64_t value = -1;
  for (int i = 0; i <= key.length; ++i) {
    const unsigned char c = i < key.length ? key.chars[i] : 0;
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > kLargestDosNumber) return false;
    } else {
      value = -1;
    }
  }
  return true;
}

std::string Shown(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "|";
  return text;
}

// The lines in the order of the chunk sort.
std::vector<std::string> ChunkSorted(const std::vector<std::string>& lines,
                                     const LineOrder& order) {
  LineChunk chunk;
  for (const std::string& line : lines) {
    if (AddLine(chunk, line) != AddResult::kAdded)
      Fail("AddLine failed");
  }
  SortChunk(chunk, order, 1);
  std::vector<std::string> sorted;
  for (size_t i = 0; i < chunk.count; ++i) sorted.emplace_back(ChunkText(chunk, i));
  return sorted;
}

// The lines in the order of the chunk's planned parts on 3 threads, with
// ranges of equal prefixes split from 4 records on (their pieces sorted
// and merged), each part written as the sort writes it; with `unique`, of
// each run of equal keys only the first, across the parts' starts.
std::vector<std::string> PlannedSorted(const std::vector<std::string>& lines,
                                       const LineOrder& order, bool unique) {
  LineChunk chunk;
  for (const std::string& line : lines) {
    if (AddLine(chunk, line) != AddResult::kAdded) Fail("AddLine failed");
  }
  std::vector<ChunkPart> parts = PlanChunkParts(chunk, order, 3, 8, 4);
  std::vector<std::string> sorted;
  for (ChunkPart& part : parts) {
    ByteWriter unused;
    TakePlannedPart(chunk, order, part,
                    SortedOutput{.line_end = "\n", .order = &order, .unique = unique}, unused,
                    [&](size_t i) {
                      sorted.emplace_back(ChunkText(chunk, i));
                      return true;
                    });
  }
  return sorted;
}

// The lines in the order of runs of `per_run` lines merged on `threads`
// threads (with more than one, too little memory for ranges of keys: the
// runs are read ahead).
std::vector<std::string> MergeSorted(const std::vector<std::string>& lines,
                                     const LineOrder& order, size_t per_run, int threads) {
  // Lines that hold newlines end at NUL, as with -z.
  const char line_end = order.newline_blank ? '\0' : '\n';
  SortedRuns runs;
  runs.folder = scratch_folder;
  runs.line_end = line_end;
  runs.read_block = 64;  // lines across blocks
  runs.threads = threads;
  LineChunk chunk;
  for (const std::string& line : lines) {
    if (chunk.count == per_run) {
      if (WriteRun(runs, chunk, order) != 0) Fail("WriteRun failed");
      ClearChunk(chunk);
    }
    AddLine(chunk, line);
  }
  SortChunk(chunk, order, 1);
  ByteFile out;
  if (CreateScratchFile(out, scratch_folder) != 0) Fail("no scratch file for the output");
  ByteWriter writer;
  StartWriting(writer, out, 100);
  SortedOutput output{.writer = &writer, .line_end = std::string_view(&line_end, 1)};
  if (MergeRuns(runs, chunk, order, output) != 0) Fail("MergeRuns failed");
  if (RewindScratchFile(out) != 0) Fail("cannot rewind the output");
  std::string merged;
  unsigned char buffer[4096];
  for (size_t got = 1; got > 0;) {
    if (ReadBytes(out, buffer, sizeof buffer, &got) != 0) Fail("cannot read the output");
    merged.append(reinterpret_cast<const char*>(buffer), got);
  }
  CloseScratchFile(out);
  std::vector<std::string> sorted;
  for (size_t start = 0; start < merged.size();) {
    const size_t end = merged.find(line_end, start);
    sorted.push_back(merged.substr(start, end - start));
    start = end + 1;
  }
  return sorted;
}

// The characters a byte stands for in lines of many scripts.
constexpr char32_t kScripts[] = {
    'a', 'B', 'e', 'o', 's', 'S', 'z', 'I', '0', '1', '9', ' ', '"', '\'', '`', 0xAB, 0xBB,
    0xE9, 0xC4, 0xE4, 0xDF, 0x1E9E, 0xC1, 0x141, 0x142, 0x153, 0x131, 0x130, 0x1C4, 0x1C6,
    0xF0, 0xD0, 0xFE, 0x111, 0x301, 0x308, 0x323, 0x3B1, 0x391, 0x3AC, 0x3B3, 0x401, 0x451,
    0x435, 0x44F, 0x6771, 0xAC00, 0x201C, 0x201D, 0x201E, 0x2039, 0x300C, 0x1F600, 0x2500,
    0x20AC, 0xFF21, 0x1EC7, 0x2126, 0x212B, 0xFB00, 0x5D0, 0x660, 0xE40, 0xE01, 0xE2D,
    0x438, 0x306, 0x1100, 0x1161, 0x11A8, 0x3C2, 0x454, 0x967, 0xFF11, 0x3042, 0x30A2};

// The weights of code point `c` by the runs of the root weights.
void AppendRootWeights(char32_t c, std::vector<uint32_t>* key) {
  if (c >= 0xAC00 && c <= 0xD7A3) {  // a Hangul syllable: its jamo
    const char32_t s = c - 0xAC00;
    AppendRootWeights(0x1100 + s / (21 * 28), key);
    AppendRootWeights(0x1161 + (s / 28) % 21, key);
    if (s % 28 != 0) AppendRootWeights(0x11A7 + s % 28, key);
    return;
  }
  const RootRun* after = std::upper_bound(
      kRootRuns, kRootRuns + kRootRunCount, c,
      [](char32_t x, const RootRun& run) { return x < run.first; });
  if (after != kRootRuns) {
    const RootRun& run = after[-1];
    if (c <= char32_t{run.first} + run.more) {
      switch (run.kind) {
        case kRootIgnorable: return;
        case kRootSame: key->push_back(run.value); return;
        case kRootAscending:
          key->push_back(run.value +
                         (c - run.first) * (1u << (8 * (3 - kPayloadBytes[run.value >> 24]))));
          return;
        default:
          for (uint32_t k = 0; k < run.value >> 24; ++k)
            key->push_back(kRootExpansions[(run.value & 0xFFFFFF) + k]);
          return;
      }
    }
  }
  key->push_back(kOtherWeight + c);
}

// The key of a UTF-8 line by the rules, whole: the characters the order
// keeps from the DOS program as it counts them (a sharp s as two S, the
// five quotes left out with -i); root's contractions, longest first; the
// other characters by the root weights, after all letters by code point
// where those have none; with -i every quotation mark left out.
std::vector<uint32_t> ReferenceKey(const std::string& line, bool ignore_quotes) {
  std::vector<uint32_t> key;
  std::vector<char32_t> points;
  const auto* at = reinterpret_cast<const unsigned char*>(line.data());
  const auto* end = at + line.size();
  while (at < end) points.push_back(DecodeUtf8(&at));
  for (size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    unsigned char byte = 0;
    const bool in_437 = c < 0x10000 && UnicodeToCodePage437(static_cast<char16_t>(c), &byte);
    if (in_437 && (byte == 0 || kKeptWeights[CollationMap[byte]] != 0)) {
      if (ignore_quotes && IsQuote(byte)) continue;
      key.push_back(kKeptWeights[CollationMap[byte]]);
      if (byte == kSharpS) key.push_back(kKeptWeights[CollationMap[byte]]);
      continue;
    }
    if (ignore_quotes &&
        std::binary_search(kQuotationMarks, kQuotationMarks + kQuotationMarkCount, c))
      continue;
    const RootContraction* match = nullptr;
    for (size_t k = 0; k < kRootContractionCount; ++k) {
      const RootContraction& x = kRootContractions[k];
      const size_t length = x.text[2] != 0 ? 3 : 2;
      if (i + length > points.size() || x.text[0] != c || x.text[1] != points[i + 1] ||
          (length == 3 && x.text[2] != points[i + 2]))
        continue;
      if (match == nullptr || length == 3) match = &x;
    }
    if (match != nullptr) {
      key.insert(key.end(), match->weights, match->weights + match->count);
      i += match->text[2] != 0 ? 2 : 1;
      continue;
    }
    AppendRootWeights(c, &key);
  }
  return key;
}

bool IsDigitKey(uint32_t w) {
  return w >= kKeptWeights[unsigned{'0'}] && w <= kKeptWeights[unsigned{'9'}];
}

// Two keys compared as lists; with numbers, two digit runs met at once by
// their value, then the characters that ended them (a key that ended
// there first).
int ReferenceCompareKeys(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                         bool numbers) {
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    if (i == a.size() || j == b.size()) return (i < a.size()) - (j < b.size());
    uint32_t wa = a[i];
    uint32_t wb = b[j];
    if (numbers && IsDigitKey(wa) && IsDigitKey(wb)) {
      size_t end_a = i;
      size_t end_b = j;
      while (end_a < a.size() && IsDigitKey(a[end_a])) ++end_a;
      while (end_b < b.size() && IsDigitKey(b[end_b])) ++end_b;
      while (i < end_a && a[i] == kKeptWeights[unsigned{'0'}]) ++i;
      while (j < end_b && b[j] == kKeptWeights[unsigned{'0'}]) ++j;
      if (end_a - i != end_b - j) return end_a - i < end_b - j ? -1 : 1;
      for (; i < end_a; ++i, ++j) {
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
      }
      j = end_b;
      continue;
    }
    if (wa != wb) return wa < wb ? -1 : 1;
    i += i < a.size() ? 1 : 0;
    j += j < b.size() ? 1 : 0;
  }
}

// The lines sorted by the reference: by key, equal keys by their bytes
// (the order of code points), identical lines in input order.
std::vector<std::string> ReferenceSorted(std::vector<std::string> lines, const LineOrder& order) {
  std::stable_sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
    const int by_key = ReferenceCompareKeys(ReferenceKey(a, order.ignore_quotes),
                                            ReferenceKey(b, order.ignore_quotes), order.numbers);
    if (by_key != 0) return by_key < 0;
    return a < b;
  });
  return lines;
}

// The chunk's sort and the merge of runs of `per_run` lines give
// `expected`, and the prefixes of the sorted lines never go down; `what`
// names the lines in a failure.
void CheckSorts(const std::vector<std::string>& lines, const std::vector<std::string>& expected,
                const LineOrder& order, size_t per_run, const std::string& what) {
  const std::vector<std::string> chunk = ChunkSorted(lines, order);
  if (chunk != expected)
    Fail((what + ": chunk order").c_str(), Shown(chunk) + " wanted " + Shown(expected));
  for (size_t i = 1; i < chunk.size(); ++i) {
    if (OrderPrefix(chunk[i - 1], order) > OrderPrefix(chunk[i], order))
      Fail((what + ": prefixes against the order").c_str(), chunk[i - 1] + "|" + chunk[i]);
  }
  for (const int threads : {1, 3}) {
    const std::vector<std::string> merged = MergeSorted(lines, order, per_run, threads);
    if (merged != expected)
      Fail((what + ": merged order").c_str(), Shown(merged) + " wanted " + Shown(expected));
  }
  const std::vector<std::string> planned = PlannedSorted(lines, order, false);
  if (planned != expected)
    Fail((what + ": planned parts' order").c_str(), Shown(planned) + " wanted " + Shown(expected));
  // With -u (equal keys in input order), the first line of each key.
  LineOrder unique_order = order;
  unique_order.stable = true;
  std::vector<std::string> firsts = lines;
  std::stable_sort(firsts.begin(), firsts.end(), [&](const std::string& a, const std::string& b) {
    return CompareLines(a, b, unique_order) < 0;
  });
  firsts.erase(std::unique(firsts.begin(), firsts.end(),
                           [&](const std::string& a, const std::string& b) {
                             return CompareLineKeys(a, b, unique_order) == 0;
                           }),
               firsts.end());
  const std::vector<std::string> unique = PlannedSorted(lines, unique_order, true);
  if (unique != firsts)
    Fail((what + ": planned parts with -u").c_str(), Shown(unique) + " wanted " + Shown(firsts));
}

// Byte `b` when the Unix order keeps it from the DOS program (ASCII, the
// 35 letters of the collation table, the guillemets), else one of those.
char KeptByte(unsigned char b) {
  static const std::string kept = [] {
    std::string bytes;
    for (int k = 0; k < 256; ++k) {
      if (k == 0 || kKeptWeights[CollationMap[k]] != 0) bytes.push_back(static_cast<char>(k));
    }
    return bytes;
  }();
  return kept.find(static_cast<char>(b)) != std::string::npos ? static_cast<char>(b)
                                                               : kept[b % kept.size()];
}

// Lines of many scripts against the reference.
void CheckManyScripts(std::string_view rest, LineOrder order, size_t per_run) {
  order.encoding = TextEncoding::kUtf8;
  order.stable = false;
  std::vector<std::string> lines;
  while (!rest.empty() && lines.size() < kMaxLines) {
    const size_t end = rest.find('\n');
    std::string line;
    for (const char c : rest.substr(0, end))
      AppendUtf8(line, kScripts[static_cast<unsigned char>(c) % std::size(kScripts)]);
    lines.push_back(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  const std::vector<std::string> expected = ReferenceSorted(lines, order);
  CheckSorts(lines, expected, order, per_run, "many scripts");
}

// The characters a byte stands for in lines of fields: the first
// kCodePageFieldCharacters are in code page 437 too.
constexpr char32_t kFieldCharacters[] = {
    'a', 'A', 'b', 'B', '0', '1', '9', ' ', ' ', '\t', ':', '"', 0, 0xB7, 0xE9, 0xDF, 0xC4,
    // for the numbers, months and versions of g, h, M and V
    '-', '.', 'e', 'K', 'M', 'j', 'n', '~', 'x', 'I', 'f', '+', 'G',
    0x301, 0x6771, 0x1F600, 0x201C, 0x3B1, 0x664};
constexpr size_t kCodePageFieldCharacters = 30;

// The option set of the keyed mode, drawn from `in`.
LineOrder DrawKeyedOrder(FuzzInput& in, uint8_t options) {
  LineOrder order;
  order.ignore_quotes = (options & 1) != 0;
  order.numbers = (options & 2) != 0;
  const uint8_t flags = TakeByte(in);
  order.reverse = (flags & 1) != 0;
  order.stable = (flags & 2) != 0;
  order.encoding = (flags & 16) != 0 ? TextEncoding::kUtf8 : TextEncoding::kCodePage437;
  order.newline_blank = (flags & 128) != 0;
  constexpr char32_t kSeparators[] = {0, ':', ' ', 0xB7};
  const char32_t separator = kSeparators[(flags >> 2) & 3];
  if (separator != 0 && !EncodeCharacter(separator, order.encoding, &order.field_separator))
    Fail("no separator in the encoding");
  order.random_key[0] = flags;
  order.random_key[1] = 0x9E3779B97F4A7C15ULL;
  for (int k = (flags >> 5) & 3; k > 0; --k) {
    const uint8_t start = TakeByte(in);
    const uint8_t end = TakeByte(in);
    const uint8_t own = TakeByte(in);
    KeyDefinition key;
    key.start_field = 1 + start % 4;
    key.start_char = 1 + (start >> 2) % 6;
    key.start_blanks = (start & 0x80) != 0;
    key.end_field = end % 5;  // 0: to the end of the line
    key.end_char = (end >> 3) % 6;
    key.end_blanks = (end & 0x80) != 0;
    key.ignore_quotes = (own & 1) != 0;
    key.numbers = (own & 2) != 0;
    key.reverse = (own & 4) != 0;
    // The key's order: text, d, or a kind, as the command line lets them go
    // together (no n with any of them, no i with g, h, M).
    constexpr KeyKind kKinds[] = {KeyKind::kGeneralNumber, KeyKind::kHumanNumber, KeyKind::kMonth,
                                  KeyKind::kVersion, KeyKind::kRandom};
    const unsigned form = (own >> 3) % 8;
    if (form >= 2) {
      key.numbers = false;
      if (form == 7) {
        key.dictionary = true;
      } else {
        GiveKind(&key, kKinds[form - 2]);
        if (form <= 4) key.ignore_quotes = false;
      }
    }
    key.own_options = key.ignore_quotes || key.numbers || key.reverse || form >= 2;
    if (!key.own_options) {
      // As the command line settles a key without options of its own.
      key.ignore_quotes = order.ignore_quotes;
      key.numbers = order.numbers;
      key.reverse = order.reverse;
    }
    if (!KeyOptionsAgree(key)) Fail("a drawn key the command line refuses");
    order.keys.push_back(key);
  }
  return order;
}

// Lines of fields under a drawn option set against the plain reference.
void CheckKeys(FuzzInput& in, uint8_t options, size_t per_run) {
  const LineOrder order = DrawKeyedOrder(in, options);
  const bool utf8 = order.encoding == TextEncoding::kUtf8;
  const size_t characters = utf8 ? std::size(kFieldCharacters) : kCodePageFieldCharacters;
  std::vector<std::string> lines;
  std::string_view rest = TakeRest(in);
  while (!rest.empty() && lines.size() < kMaxLines) {
    const size_t end = rest.find('\n');
    std::string line;
    for (const char c : rest.substr(0, end)) {
      char32_t character = kFieldCharacters[static_cast<unsigned char>(c) % characters];
      // Lines that end at NUL (-z) hold newlines instead, blanks between
      // fields.
      if (order.newline_blank && character == 0) character = '\n';
      std::string bytes(1, static_cast<char>(character));
      if (character >= 0x80 && !EncodeCharacter(character, order.encoding, &bytes))
        Fail("a character of the lines not in the encoding");
      line += bytes;
    }
    lines.push_back(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  for (const std::string& line : lines) {
    for (const KeyDefinition& key : order.keys) {
      if (KeyText(line, key, order.field_separator, utf8, order.newline_blank) !=
          ReferenceKeyText(line, key, order.field_separator, utf8, order.newline_blank))
        Fail("KeyText against the reference", line);
    }
  }
  std::vector<std::string> expected = lines;
  std::stable_sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
    return ReferenceCompareLines(a, b, order) < 0;
  });
  for (size_t i = 0; i < lines.size() && i < 40; ++i) {
    for (size_t j = 0; j < lines.size() && j < 40; ++j) {
      const int ours = CompareLines(lines[i], lines[j], order);
      const int reference = ReferenceCompareLines(lines[i], lines[j], order);
      if ((ours > 0) - (ours < 0) != reference)
        Fail("CompareLines against the reference", lines[i] + "|" + lines[j]);
    }
  }
  CheckSorts(lines, expected, order, per_run, "keyed lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Prepare();
  (void)ready;
  FuzzInput in{data, size};
  const uint8_t options = TakeByte(in);
  LineOrder order;
  order.ignore_quotes = (options & 1) != 0;
  order.numbers = (options & 2) != 0;
  order.stable = true;  // equal keys in input order, as the DOS program leaves them
  const size_t per_run = 1 + ((options >> 2) & 15);
  if ((options & 64) != 0) {
    CheckManyScripts(TakeRest(in), order, per_run);
    return 0;
  }
  if ((options & 128) != 0) {
    CheckKeys(in, options, per_run);
    return 0;
  }

  std::vector<std::string> lines;
  std::string_view rest = TakeRest(in);
  while (!rest.empty() && lines.size() < kMaxLines) {
    const size_t end = rest.find('\n');
    std::string line(rest.substr(0, end).substr(0, kMaxLineLength));
    for (char& c : line) c = KeptByte(static_cast<unsigned char>(c));
    // LF ends a line on both command lines, and a CR or Ctrl-Z would too;
    // with numbers the DOS program takes a NUL for the end of the line.
    if (line.find_first_of("\r\x1a") == std::string::npos &&
        (!order.numbers || line.find('\0') == std::string::npos) &&
        (!order.numbers || NumbersFit(line, order.ignore_quotes)))
      lines.push_back(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }

  LineSet set(lines);
  ReferenceShakerSort(set.table.data(), set.count(), order.ignore_quotes, order.numbers);
  const std::vector<std::string> dos = TextsOf(set.table);

  const std::vector<std::string> chunk = ChunkSorted(lines, order);
  if (chunk != dos) Fail("chunk order", Shown(chunk) + " wanted " + Shown(dos));

  for (size_t i = 1; i < chunk.size(); ++i) {
    const uint64_t before = OrderPrefix(chunk[i - 1], order);
    const uint64_t after = OrderPrefix(chunk[i], order);
    if (before > after) Fail("prefixes against the order", chunk[i - 1] + "|" + chunk[i]);
    if (CompareLines(chunk[i - 1], chunk[i], order) > 0)
      Fail("CompareLines against the order", chunk[i - 1] + "|" + chunk[i]);
  }

  for (const int threads : {1, 3}) {
    const std::vector<std::string> merged = MergeSorted(lines, order, per_run, threads);
    if (merged != dos) Fail("merged order", Shown(merged) + " wanted " + Shown(dos));
  }

  LineOrder utf8 = order;
  utf8.encoding = TextEncoding::kUtf8;
  std::vector<std::string> utf8_lines;
  for (const std::string& line : lines) utf8_lines.push_back(CodePage437ToUtf8(line));
  std::vector<std::string> utf8_dos;
  for (const std::string& line : dos) utf8_dos.push_back(CodePage437ToUtf8(line));
  const std::vector<std::string> utf8_sorted = ChunkSorted(utf8_lines, utf8);
  if (utf8_sorted != utf8_dos) Fail("UTF-8 order", Shown(utf8_sorted) + " wanted " + Shown(utf8_dos));
  return 0;
}
