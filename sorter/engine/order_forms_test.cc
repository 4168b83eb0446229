// The one order has three forms: the comparison (CompareLineKeys and
// CompareLines), the order key read eight bytes at a time (OrderKeyBytes,
// whose first window is the prefix the sort orders by first), and the
// table of simple characters OrderKeyBytes tries before its
// character-at-a-time road. Here the key and its fast road are held to the
// comparison on a table of tricky lines and on random ones, in every mode
// and encoding, with keys and reversed, and the chunk's sort (prefixes, then the key's further
// windows, then the comparison) to a sort by CompareLines alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sorter/engine/line_chunk.h"
#include "sorter/order/line_order.h"
#include "sorter/order/key_definition.h"

namespace {

int Sign(int n) { return (n > 0) - (n < 0); }

// Keys and reversal over the modes: the keys' options settled as the
// command line settles them (a key without i, n or r of its own takes the
// mode's), a UTF-8 separator only where the text is UTF-8.
struct Keying {
  bool reverse;
  std::vector<std::string> keys;
  std::string separator;
  bool stable = false;
};
const std::vector<Keying> kKeyings = {
    {false, {}, ""},
    {true, {}, ""},
    {false, {"2"}, ""},
    {false, {"2,2r"}, ":"},
    {false, {"1.3,2.4b"}, ""},
    {true, {"2.2b,3", "1"}, ""},
    {false, {"2.2,3", "1r"}, "\xC2\xB7"},
    {true, {"3.2b"}, " "},
    {false, {"2,2"}, ":", true},
    {true, {"2"}, "", true},
};

std::vector<LineOrder> EveryOrder() {
  std::vector<LineOrder> orders;
  for (const TextEncoding encoding :
       {TextEncoding::kCodePage437, TextEncoding::kUtf8, TextEncoding::kCodePage850,
        TextEncoding::kCodePage1252, TextEncoding::kLatin1}) {
    for (const bool ignore_quotes : {false, true}) {
      for (const bool numbers : {false, true}) {
        for (const Keying& keying : kKeyings) {
          if (keying.separator.size() > 1 && encoding != TextEncoding::kUtf8) continue;
          LineOrder order = {.ignore_quotes = ignore_quotes, .numbers = numbers,
                             .encoding = encoding, .stable = keying.stable, .reverse = keying.reverse,
                             .field_separator = keying.separator};
          for (const std::string& keydef : keying.keys) {
            KeyDefinition key;
            std::string why;
            EXPECT_TRUE(ParseKeyDefinition(keydef, &key, &why)) << keydef;
            if (!key.own_options) {
              key.ignore_quotes = ignore_quotes;
              key.numbers = numbers;
              key.reverse = keying.reverse;
            }
            order.keys.push_back(key);
          }
          orders.push_back(order);
        }
      }
    }
  }
  return orders;
}

// The order's options as the command line writes them.
std::string Described(const LineOrder& order) {
  std::string text = "encoding " + std::to_string(static_cast<int>(order.encoding));
  if (order.ignore_quotes) text += " -i";
  if (order.numbers) text += " -n";
  if (order.reverse) text += " -r";
  if (order.stable) text += " -s";
  if (!order.field_separator.empty()) text += " -t (" + std::to_string(order.field_separator.size()) + " bytes)";
  for (const KeyDefinition& key : order.keys) {
    text += " -k " + std::to_string(key.start_field) + "." + std::to_string(key.start_char) +
            (key.start_blanks ? "b" : "") + "," + std::to_string(key.end_field) + "." +
            std::to_string(key.end_char) + (key.end_blanks ? "b" : "") +
            (key.ignore_quotes ? "i" : "") + (key.numbers ? "n" : "") + (key.reverse ? "r" : "");
  }
  return text;
}

// Lines that put a rule at the edge of a key window: digit runs across the
// eighth byte, quotes and marks there, characters that write two key bytes
// (a sharp s) or none, ties of case and accent, long equal starts.
// Encoded as the encoding's bytes where they are not valid text, they are
// left out for that encoding.
const std::vector<std::string> kTrickyLines = {
    "", "a", "A", "\x84", "\x8E", "a\x84", "apfel", "Apfel", "\x8Epfel",
    "1234567", "12345678", "123456789", "1234567a", "12345679", "0000000012", "000000001",
    "abcdefg1", "abcdefg10", "abcdefg9", "abcdefg09", "abcdefgh1", "abcdefg1a", "abcdefg5", "55555555", "5555555a",
    "x" "99999999999999999999", "x" "100000000000000000000", "7", "07", "007", "7a", "7\x01",
    "\"abcdefg", "abcdefg\"", "abcdefg\"h", "'a'", "`a", "\xAE" "a\xAF", "abcdefg'1", "abc'defgh",
    "Strasse", "Stra\xE1" "e", "abcdef\xE1", "abcdefg\xE1", "abcdefgss", "abcdefgs",
    "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789",
    "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456788",
    "\xFF", "a\xFF", " ", "a b", "a\tb", "\x01", "\x7F",
    // UTF-8: marks, quotes of Unicode, letters beyond code page 437.
    "e\xCC\x81", "\xC3\xA9", "abcdefg\xCC\x81h", "abcdefg\xC3\xA9", "abcdef\xC3\xA9g",
    "\xE2\x80\x9C" "abc\xE2\x80\x9D", "abcdefg\xE2\x80\x9Dh", "1234567\xE2\x80\x9D" "8",
    "1234567\xCC\x81" "8", "\xE1\xBA\x9E", "abcdefg\xE1\xBA\x9E", "\xC5\x93uvre", "\xD0\x81\xD0\xBB",
    "\xD0\xB5\xD0\xBB", "\xE6\x9D\xB1\xE4\xBA\xAC", "abcdefg\xE6\x9D\xB1", "\xF0\x9F\x98\x80",
    "\xC3\x9F\xC3\x9F\xC3\x9F\xC3\x9F", "ssssssss", "\xC2\xAB" "a\xC2\xBB",
    // Fields: keys that are empty, end at the line, run past their field,
    // or share a long start after differing fields.
    ":", "a:", ":a", "a:b", "a:b:c", "b:a", "a b", "a  b", " a b", "a\tb\tc", "a\t\tb",
    "x abcdefgh1", "y abcdefgh2", "z abcdefghijklmnopq", "x abcdefghijklmnop",
    "q:abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz01234567",
    "p:abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz01234568",
    "a\xC2\xB7" "b", "\xC2\xB7" "a\xC2\xB7", "x\xC2\xB7" "12345678\xC2\xB7" "9",
};

// Random lines of up to 40 pieces that make the rules above meet anywhere,
// each piece valid text in `encoding`.
std::vector<std::string> RandomLines(std::mt19937& random, size_t count, TextEncoding encoding) {
  static const std::vector<std::string> pieces = {
      "a", "A", "b", "z", "0", "1", "2", "5", "8", "9", "00", " ", "\"", "'", "`", "\x84", "\x8E", "\xE1",
      "\xAE", "\xFF", "\x9C", "\xE9", "\xC3\xA9", "\xC3\x81", "e\xCC\x81", "\xCC\x88", "\xE2\x80\x9C",
      "\xE1\xBA\x9E", "\xD0\x81", "\xC5\x82", "\xE6\x9D\xB1", "\xC3\x9F", "ss",
      " ", ":", "\t", "\xC2\xB7"};
  std::vector<std::string> valid;
  for (const std::string& piece : pieces) {
    // In a code page, a piece of UTF-8 is bytes of that code page.
    if (IsValidText(piece, encoding)) valid.push_back(piece);
  }
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; ++i) {
    std::string line;
    for (int n = static_cast<int>(random() % 41); n > 0; --n) line += valid[random() % valid.size()];
    lines.push_back(line);
  }
  return lines;
}

// The key of `line` as its eight windows, and how many of them tell
// something (the windows up to the one in which the key ends).
struct Key {
  uint64_t windows[kMaxOrderKeyBytes / 8] = {};
  size_t told = 0;
};

Key KeyOf(const std::string& line, const LineOrder& order) {
  Key key;
  for (size_t w = 0; w < kMaxOrderKeyBytes / 8; ++w) {
    bool fast_ends = false;
    bool slow_ends = false;
    key.windows[w] = OrderKeyBytes(line, order, w * 8, &fast_ends);
    EXPECT_EQ(key.windows[w], OrderKeyBytesCharacterwise(line, order, w * 8, &slow_ends))
        << "window " << w;
    // The table road may not see that only characters left out follow
    // (the key then read on in vain), but never sees an end that is not.
    EXPECT_TRUE(!fast_ends || slow_ends) << "window " << w;
    key.told = w + 1;
    if (slow_ends) break;
  }
  return key;
}

// The order two keys give: -1, 1, or 0 when they tell nothing.
int KeyOrder(const Key& a, const Key& b) {
  for (size_t w = 0; w < std::min(a.told, b.told); ++w) {
    if (a.windows[w] != b.windows[w]) return a.windows[w] < b.windows[w] ? -1 : 1;
  }
  return 0;
}

std::string Shown(const std::string& line) {
  std::string shown;
  for (const unsigned char c : line) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      shown += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    }
  }
  return shown;
}

TEST(OrderFormsTest, KeysAndTheirFastRoadFollowTheComparison) {
  PrepareLineOrder();
  std::mt19937 random(28);
  for (const LineOrder& order : EveryOrder()) {
    std::vector<std::string> lines = kTrickyLines;
    const std::vector<std::string> more = RandomLines(random, 300, order.encoding);
    lines.insert(lines.end(), more.begin(), more.end());
    SCOPED_TRACE(Described(order));
    std::vector<std::string> valid;
    std::vector<Key> keys;
    for (const std::string& line : lines) {
      if (!IsValidText(line, order.encoding)) continue;
      SCOPED_TRACE(Shown(line));
      valid.push_back(line);
      keys.push_back(KeyOf(line, order));
    }
    ASSERT_GT(valid.size(), more.size());
    // The windows tell most pairs of different keys apart.
    int told = 0;
    int different = 0;
    for (size_t i = 0; i < valid.size(); ++i) {
      for (size_t j = 0; j < valid.size(); ++j) {
        const int by_line = Sign(CompareLineKeys(valid[i], valid[j], order));
        different += by_line != 0;
        const int by_key = KeyOrder(keys[i], keys[j]);
        if (by_key == 0) continue;
        ++told;
        ASSERT_EQ(by_key, by_line) << Shown(valid[i]) << " | " << Shown(valid[j]);
      }
    }
    EXPECT_GT(told, different / 2);
    // The chunk sorts by the prefixes and further windows first: the same
    // order as the comparison alone (equal lines in input order), on one
    // thread and on several.
    std::vector<std::string> expected = valid;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const std::string& a, const std::string& b) {
                       return CompareLines(a, b, order) < 0;
                     });
    for (const int threads : {1, 3}) {
      LineChunk chunk;
      for (const std::string& line : valid) ASSERT_EQ(AddResult::kAdded, AddLine(chunk, line));
      SortChunk(chunk, order, threads);
      std::vector<std::string> sorted;
      for (size_t i = 0; i < chunk.count; ++i) sorted.emplace_back(ChunkText(chunk, i));
      EXPECT_EQ(expected, sorted) << threads << " threads";
    }
  }
}

using Words = std::vector<std::string>;

// `words` sorted by CompareLines, from the order given.
Words Sorted(Words words, const LineOrder& order) {
  std::stable_sort(words.begin(), words.end(), [&](const std::string& a, const std::string& b) {
    return CompareLines(a, b, order) < 0;
  });
  return words;
}

// A run's order: the options, the keys as -k has them (their options
// settled: a key reversed by -r written with r) and the separator of -t.
struct KeyedRow {
  std::string label;
  LineOrder order;
  std::vector<std::string> keys;
  std::string separator;
  Words input;
  Words expected;
};

// Each row sorted by CompareLines, and by the chunk (its windows of the
// first key, then the comparison), on one thread and on several.
TEST(KeyedChunkTest, KeysAndReversal) {
  PrepareLineOrder();
  const LineOrder utf8 = {.encoding = TextEncoding::kUtf8};
  const LineOrder reversed = {.encoding = TextEncoding::kUtf8, .reverse = true};
  const std::string dot = "\xC2\xB7";
  const std::vector<KeyedRow> rows = {
      {"without -t the blanks before a field are in it", utf8, {"2"}, "",
       {"x b", "y a", "z  c"}, {"z  c", "y a", "x b"}},
      {"b leaves them out", utf8, {"2b"}, "", {"x b", "y a", "z  c"}, {"y a", "x b", "z  c"}},
      {"a tab is a blank", utf8, {"2b"}, "", {"x\tb", "y\t\ta", "z c"}, {"y\t\ta", "x\tb", "z c"}},
      {"one field, equal keys by the whole line", utf8, {"2,2"}, ":",
       {"3:b:a", "2:a:z", "1:b:x"}, {"2:a:z", "1:b:x", "3:b:a"}},
      {"to the end of the line", utf8, {"2"}, ":", {"1:b:x", "2:a:z", "3:b:a"},
       {"2:a:z", "3:b:a", "1:b:x"}},
      {"a character place past its field", utf8, {"1.3"}, "", {"ab c", "ab a", "aab"},
       {"ab a", "ab c", "aab"}},
      {"a key past the line is empty, and first", utf8, {"1.5"}, "",
       {"abcdz", "abcda", "abc"}, {"abc", "abcda", "abcdz"}},
      {"a key of its own numbers", utf8, {"2n"}, "", {"a 10", "b 9", "c 100", "d x"},
       {"b 9", "a 10", "c 100", "d x"}},
      {"a key of its own quotes left out", utf8, {"2i"}, ":", {"x:\"b\"", "y:a", "z:c"},
       {"y:a", "x:\"b\"", "z:c"}},
      {"several keys, the second reversed by value", utf8, {"1,1", "2nr"}, "",
       {"a 1", "b 1", "a 2", "a 10"}, {"a 10", "a 2", "a 1", "b 1"}},
      {"the first key decides, the second orders its ties", utf8, {"2,2", "1,1r"}, "",
       {"a x", "b x", "c w"}, {"c w", "b x", "a x"}},
      {"a reversed key leaves equal keys by their text", utf8, {"3r"}, "",
       {"a b", "a b c", "a"}, {"a b c", "a", "a b"}},
      {"-r: the whole order, equal keys too", reversed, {}, "",
       {"b", "Apfel", "a", "apfel", "C"}, {"C", "b", "apfel", "Apfel", "a"}},
      {"-r with a key of its own: equal keys reversed", reversed, {"2n"}, "",
       {"a 1", "A 1", "b 0"}, {"b 0", "a 1", "A 1"}},
      {"-r -s: equal keys in input order", {.encoding = TextEncoding::kUtf8, .stable = true,
                                            .reverse = true},
       {}, "", {"apfel", "Apfel", "b", "APFEL"}, {"b", "apfel", "Apfel", "APFEL"}},
      {"-r -s with keys", {.encoding = TextEncoding::kUtf8, .stable = true, .reverse = true},
       {"2r"}, "", {"c a", "a a", "b b"}, {"b b", "c a", "a a"}},
      // Groups of more than three equal keys go through the chunk's rounds
      // of windows, and a group whose keys ended alike is then compared.
      {"-s: equal keys of a group in input order", {.encoding = TextEncoding::kUtf8, .stable = true},
       {"2"}, "", {"d a", "c A", "b a", "a a", "e b"}, {"d a", "c A", "b a", "a a", "e b"}},
      {"keys that end alike, equal: by their lines", utf8, {"2"}, "",
       {"d a", "c A", "b a", "a a", "e b"}, {"a a", "b a", "c A", "d a", "e b"}},
      {"keys that end alike but for NULs at their end", utf8, {"2"}, "",
       {std::string("x a\0\0", 5), "y a", std::string("z a\0", 4), "w a", std::string("v a\0", 4)},
       {"w a", "y a", std::string("v a\0", 4), std::string("z a\0", 4), std::string("x a\0\0", 5)}},
      {"a UTF-8 separator", utf8, {"2,2"}, dot,
       {"z" + dot + "\xC3\xA9" + dot + "1", "a" + dot + "e" + dot + "2", "m" + dot + "d" + dot + "3"},
       {"m" + dot + "d" + dot + "3", "a" + dot + "e" + dot + "2", "z" + dot + "\xC3\xA9" + dot + "1"}},
      {"UTF-8 characters counted whole", utf8, {"1.2,1.2"}, "",
       {"\xC3\xA9" "b", "ea", "\xC3\xB1" "c"}, {"ea", "\xC3\xA9" "b", "\xC3\xB1" "c"}},
      {"code page 437: a byte a character", {}, {"1.2,1.2"}, "",
       {"\x82" "b", "ea", "\xA4" "c"}, {"ea", "\x82" "b", "\xA4" "c"}},
      {"code page 437: a separator of its own", {}, {"2"}, "\xFA",
       {"x\xFA" "b", "y\xFA" "a", "z\xFA" "\x8E"}, {"y\xFA" "a", "z\xFA" "\x8E", "x\xFA" "b"}},
  };
  for (const KeyedRow& row : rows) {
    SCOPED_TRACE(row.label);
    LineOrder order = row.order;
    order.field_separator = row.separator;
    for (const std::string& keydef : row.keys) {
      KeyDefinition key;
      std::string why;
      ASSERT_TRUE(ParseKeyDefinition(keydef, &key, &why)) << keydef;
      order.keys.push_back(key);
    }
    EXPECT_EQ(row.expected, Sorted(row.input, order));
    for (const int threads : {1, 3}) {
      LineChunk chunk;
      for (const std::string& line : row.input) ASSERT_EQ(AddResult::kAdded, AddLine(chunk, line));
      SortChunk(chunk, order, threads);
      Words sorted;
      for (size_t i = 0; i < chunk.count; ++i) sorted.emplace_back(ChunkText(chunk, i));
      EXPECT_EQ(row.expected, sorted) << threads << " threads";
    }
  }
}

}  // namespace
