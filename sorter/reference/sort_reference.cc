/*
 * Sorts and compares lines in a plain, slow way, rebuilding every key at each comparison. One path
 * is a shaker sort over a table of stored lines that counts its exchanges. The other compares two
 * lines: it splits them into characters and fields, cuts out each key's text, compares the texts
 * by the key's kind, and falls back to code points when all keys tie. The comparison of the key
 * texts themselves is left to CompareLineKeys and the numeric forms, so only the steps around them
 * are independent of the sorter.
 */
#include "sorter/reference/sort_reference.h"

#include <algorithm>
#include <utility>

#include "sorter/dos/sort_key.h"
#include "sorter/order/character_tables.h"
#include "sorter/order/numeric_forms.h"
#include "textio/bytes/utf8.h"
#include "textio/host/code_page_437.h"

namespace {

bool IsBlankCharacter(const std::string& c, bool newline_blank) {
  return c == " " || c == "\t" || (newline_blank && c == "\n");
}

// The characters of `line`, each as its bytes.
std::vector<std::string> CharactersOf(const std::string& line, bool utf8) {
  std::vector<std::string> characters;
  for (const char byte : line) {
    // Bytes of the form 10xxxxxx join the character before them, so C3 A9 is one character. At the
    // line's start there is none to join, and such a byte stands alone.
    const bool continuation = utf8 && (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
    if (continuation && !characters.empty()) {
      characters.back() += byte;
    } else {
      characters.emplace_back(1, byte);
    }
  }
  return characters;
}

// A field as the places of its first character and of the one after it.
struct Field {
  size_t start;
  size_t end;
};

std::vector<Field> FieldsOf(const std::vector<std::string>& characters,
                            const std::string& separator, bool newline_blank) {
  std::vector<Field> fields;
  const size_t n = characters.size();
  // Each separator ends a field, so empty fields count: "a,,b" gives {0,1}, {2,2}, {3,4}, and an
  // empty line gives one empty field.
  if (!separator.empty()) {
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
      if (characters[i] == separator) {
        fields.push_back({start, i});
        start = i + 1;
      }
    }
    fields.push_back({start, n});
    return fields;
  }
  // Blanks belong to the field they precede: "  a b" gives {0,3} and {3,5}. Trailing blanks form a
  // field of their own, and an empty line has no fields. Every character is blank or not, so each
  // round advances.
  for (size_t i = 0; i < n;) {
    const size_t start = i;
    while (i < n && IsBlankCharacter(characters[i], newline_blank)) ++i;
    while (i < n && !IsBlankCharacter(characters[i], newline_blank)) ++i;
    fields.push_back({start, i});
  }
  return fields;
}

// The code points of `line`'s characters.
std::vector<char32_t> CodePointsOf(const std::string& line, TextEncoding encoding) {
  std::vector<char32_t> points;
  const auto* at = reinterpret_cast<const unsigned char*>(line.data());
  const auto* end = at + line.size();
  while (at < end) {
    switch (encoding) {
      // DecodeUtf8 moves `at` itself; `continue` goes on with the while loop and skips the step of
      // one byte below.
      case TextEncoding::kUtf8: points.push_back(DecodeUtf8(&at)); continue;
      case TextEncoding::kCodePage437: points.push_back(CodePage437ToUnicode(*at)); break;
      case TextEncoding::kCodePage850: points.push_back(static_cast<char32_t>(kCodePage850[*at])); break;
      case TextEncoding::kCodePage1252: points.push_back(static_cast<char32_t>(kCodePage1252[*at])); break;
      case TextEncoding::kLatin1: points.push_back(static_cast<char32_t>(kLatin1[*at])); break;
    }
    ++at;
  }
  return points;
}

int Sign(int n) { return (n > 0) - (n < 0); }

}  // namespace

LineSet::LineSet(const std::vector<std::string>& lines) {
  storage.reserve(lines.size());
  for (const std::string& text : lines) storage.push_back(StoredBytes(text));
  // A second loop, so that entries are made only once `storage` has stopped growing.
  for (const std::string& bytes : storage) table.push_back(AsStoredLine(bytes));
}

std::vector<std::string> TextsOf(const std::vector<StoredLine>& table) {
  std::vector<std::string> texts;
  // Lines are counted from slot 1, as in ReferenceShakerSort; slot 0 is no line.
  for (size_t slot = 1; slot < table.size(); ++slot) {
    texts.emplace_back(LineView(table[slot]));
  }
  return texts;
}

// Sorts slots 1 to line_count by alternate passes down and up, each narrowing the range to the
// place of the last exchange. Keys 3, 1, 2: the down pass gives 1, 3, 2, the up pass 1, 2, 3, and
// 2 is returned. With fewer than two lines no slot is touched.
int64_t ReferenceShakerSort(StoredLine* table, int line_count,
                            bool ignore_quotes, bool sort_numbers) {
  int64_t exchanges = 0;
  auto compare = [&](int j) {
    const CountedString first = MakeSortKey(table[j - 1], ignore_quotes);
    const CountedString second = MakeSortKey(table[j], ignore_quotes);
    // Only a strictly greater key moves, so lines of equal keys keep their order.
    if (!KeyGreater(first, second, sort_numbers)) return false;
    std::swap(table[j - 1], table[j]);
    ++exchanges;
    return true;
  };
  int left = 2;
  int right = line_count;
  // Starting at the right end makes a first pass without exchanges set `left` beyond `right`,
  // which ends the sort.
  int last = line_count;
  do {
    for (int j = right; j >= left; --j) {
      if (compare(j)) last = j;
    }
    left = last + 1;
    for (int j = left; j <= right; ++j) {
      if (compare(j)) last = j;
    }
    right = last - 1;
  } while (left <= right);
  return exchanges;
}

std::string ReferenceKeyText(const std::string& line, const KeyDefinition& key,
                             const std::string& separator, bool utf8, bool newline_blank) {
  const std::vector<std::string> characters = CharactersOf(line, utf8);
  const std::vector<Field> fields = FieldsOf(characters, separator, newline_blank);
  const size_t n = characters.size();
  // Fields count from 1, and `field` must not be 0. One past the last field starts at the line's
  // end, which makes the key empty.
  auto start_of = [&](size_t field) { return field <= fields.size() ? fields[field - 1].start : n; };
  auto past_blanks = [&](size_t at) {
    while (at < n && IsBlankCharacter(characters[at], newline_blank)) ++at;
    return at;
  };
  size_t start = start_of(key.start_field);
  if (key.start_blanks) start = past_blanks(start);
  // The offset is capped at the line's end, not the field's, so it may run into later fields. In
  // "ab cd", field 2 starts at the blank: character 2 is "c", or "d" when start_blanks skips the
  // blank first.
  start += std::min(n - start, key.start_char - 1);
  size_t end = n;
  if (key.end_field != 0 && key.end_char == 0) {
    end = key.end_field <= fields.size() ? fields[key.end_field - 1].end : n;
  } else if (key.end_field != 0) {
    end = start_of(key.end_field);
    if (key.end_blanks) end = past_blanks(end);
    // end_char counts from 1 and is included, so adding it whole gives the place after that
    // character.
    end += std::min(n - end, key.end_char);
  }
  std::string text;
  // An end at or before the start leaves the text empty.
  for (size_t i = start; i < end; ++i) text += characters[i];
  return text;
}

// The text of a key of d written plainly: its characters that are
// blanks, letters or digits, in turn.
std::string KeptForDictionary(const std::string& text, TextEncoding encoding, bool newline_blank) {
  const std::vector<std::string> characters = CharactersOf(text, encoding == TextEncoding::kUtf8);
  std::string kept;
  for (const std::string& c : characters) {
    const char32_t point = CodePointsOf(c, encoding).front();
    if (point == ' ' || point == '\t' || (newline_blank && point == '\n') || IsLetterOrDigit(point))
      kept += c;
  }
  return kept;
}

// Compares two keys' texts by `key`'s options, unreversed.
int ReferenceCompareKeys(std::string a, std::string b, const KeyDefinition& key,
                         const LineOrder& order) {
  // This comes before the choice of kind, so number keys are filtered too: "-2.5" is read as 25.
  if (key.dictionary) {
    a = KeptForDictionary(a, order.encoding, order.newline_blank);
    b = KeptForDictionary(b, order.encoding, order.newline_blank);
  }
  switch (key.kind) {
    case KeyKind::kGeneralNumber: return Sign(CompareGeneralNumbers(a, b));
    case KeyKind::kHumanNumber: return Sign(CompareHumanNumbers(a, b));
    case KeyKind::kMonth: return Sign(CompareMonths(a, b));
    case KeyKind::kVersion: return Sign(CompareVersions(a, b));
    case KeyKind::kRandom: {
      // The hash is the order's own: a key of the whole text.
      LineOrder whole = {.encoding = order.encoding};
      whole.keys.push_back({.ignore_quotes = key.ignore_quotes, .kind = KeyKind::kRandom});
      // The hashes depend on this key, so both parts must match those of `order`.
      whole.random_key[0] = order.random_key[0];
      whole.random_key[1] = order.random_key[1];
      return Sign(CompareLineKeys(a, b, whole));
    }
    case KeyKind::kText: break;
  }
  // `mode` has no keys, so the cut text is compared whole; reversal is left to the caller.
  const LineOrder mode = {.ignore_quotes = key.ignore_quotes, .numbers = key.numbers,
                          .encoding = order.encoding};
  return Sign(CompareLineKeys(a, b, mode));
}

int ReferenceCompareLines(const std::string& a, const std::string& b, const LineOrder& order) {
  if (order.keys.empty()) {
    const LineOrder whole = {.ignore_quotes = order.ignore_quotes, .numbers = order.numbers,
                             .encoding = order.encoding};
    const int by_line = Sign(CompareLineKeys(a, b, whole));
    // A tie goes on to the code points below, past the loop, which has no keys to visit.
    if (by_line != 0) return order.reverse ? -by_line : by_line;
  }
  const bool utf8 = order.encoding == TextEncoding::kUtf8;
  for (const KeyDefinition& key : order.keys) {
    const int by_key = ReferenceCompareKeys(
        ReferenceKeyText(a, key, order.field_separator, utf8, order.newline_blank),
        ReferenceKeyText(b, key, order.field_separator, utf8, order.newline_blank), key, order);
    // The first key that differs decides, and only its own reverse flag applies, not the order's.
    if (by_key != 0) return key.reverse ? -by_key : by_key;
  }
  if (order.stable) return 0;
  // Code points can order differently from bytes: in code page 437, 0x81 is U+00FC and 0x83 is
  // U+00E2.
  const std::vector<char32_t> points_a = CodePointsOf(a, order.encoding);
  const std::vector<char32_t> points_b = CodePointsOf(b, order.encoding);
  const int by_text = points_a < points_b ? -1 : points_b < points_a ? 1 : 0;
  // The order's reverse flag turns this last comparison even when the keys have flags of their
  // own.
  return order.reverse ? -by_text : by_text;
}
