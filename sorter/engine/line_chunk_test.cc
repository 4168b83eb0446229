#include "sorter/engine/line_chunk.h"

#include "sorter/engine/sorted_output.h"
#include "sorter/order/key_definition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Sorted(const std::vector<std::string>& lines, const LineOrder& order,
                                int threads) {
  LineChunk chunk;
  for (const std::string& line : lines) {
    EXPECT_EQ(AddResult::kAdded, AddLine(chunk, line));
  }
  SortChunk(chunk, order, threads);
  std::vector<std::string> sorted;
  for (size_t i = 0; i < chunk.count; ++i) sorted.emplace_back(ChunkText(chunk, i));
  return sorted;
}

// Lines of few distinct keys and many spellings of each: the order of the
// spellings of one key shows whether the sort is stable.
std::vector<std::string> ManyEqualKeys(size_t count) {
  std::mt19937 random(11);
  const std::vector<std::string> spellings = {"apfel", "Apfel", "APFEL", "\x84pfel", "\x8Epfel",
                                              "Stra\xE1" "e", "strasse", "STRASSE", "x10",
                                              "x010", "x9", ""};
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; ++i) {
    lines.push_back(spellings[random() % spellings.size()] + std::to_string(random() % 50));
  }
  return lines;
}

TEST(LineChunkTest, StableOnOneThreadAndOnSeveral) {
  PrepareLineOrder();
  const std::vector<std::string> lines = ManyEqualKeys(200000);
  for (const LineOrder& order : {LineOrder{}, LineOrder{.numbers = true}}) {
    std::vector<std::string> expected = lines;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const std::string& a, const std::string& b) {
                       return CompareLines(a, b, order) < 0;
                     });
    EXPECT_EQ(expected, Sorted(lines, order, 1));
    EXPECT_EQ(expected, Sorted(lines, order, 2));
    EXPECT_EQ(expected, Sorted(lines, order, 3));
  }
}

// The lines as the sort writes them from the planned parts, on `threads`
// threads, ranges of equal prefixes split from `least_range` records on;
// with `unique` the first of each key, across the parts' starts. The
// number of parts in `*parts`.
std::vector<std::string> Planned(const std::vector<std::string>& lines, const LineOrder& order,
                                 int threads, bool unique, size_t least_range,
                                 size_t* parts = nullptr) {
  // Each line followed by its line end in the text, as the sort reads
  // them: empty lines too have places of their own.
  LineChunk chunk;
  for (const std::string& line : lines) {
    EXPECT_EQ(AddResult::kAdded, AddLine(chunk, line));
    AddResult why = AddResult::kAdded;
    *RoomForText(chunk, 1, &why) = '\n';
    TakeText(chunk, 1);
  }
  std::vector<ChunkPart> planned = PlanChunkParts(chunk, order, threads, 64, least_range);
  if (parts != nullptr) *parts = planned.size();
  std::vector<std::string> sorted;
  for (ChunkPart& part : planned) {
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

// The lines sorted by CompareLines, lines it finds equal in input order;
// with `unique` the first of each key.
std::vector<std::string> Expected(std::vector<std::string> lines, const LineOrder& order,
                                  bool unique) {
  std::stable_sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
    return CompareLines(a, b, order) < 0;
  });
  if (unique) {
    lines.erase(std::unique(lines.begin(), lines.end(),
                            [&](const std::string& a, const std::string& b) {
                              return CompareLineKeys(a, b, order) == 0;
                            }),
                lines.end());
  }
  return lines;
}

// Lines of few keys: the lines of one key prefix are split among the
// threads, sorted in pieces and merged (or taken in turn where the pieces
// follow each other), and the output is that of one thread: ties by text,
// with -s in input order, with -u the first line of each key even where it
// and its equals fall in different parts.
TEST(LineChunkTest, EqualKeysSplitAmongThreads) {
  PrepareLineOrder();
  std::mt19937 random(5);
  const std::vector<std::string> values = {"apple", "Apple", "APPLE", "banana", "cherry"};
  const std::vector<std::string> colours = {"red", "green", "blue", "black", "white"};
  std::vector<std::string> three, column, spellings, texts;
  for (size_t i = 0; i < 60000; ++i) {
    three.push_back(values[2 + random() % 3]);
    spellings.push_back(values[random() % 3] + (random() % 2 ? "" : " "));
    column.push_back(std::to_string(random() % 1000) + " " + colours[random() % 5]);
    // Texts alike far into them (in rounds of eight bytes), one the
    // beginning of another, letters beyond ASCII, NUL bytes.
    const std::vector<std::string> words = {"", "a", "A", "\xC3\xA9", "\xC3\x89", "alike alike ",
                                            "alike alike alike alike alike ", std::string(1, '\0'),
                                            "b", "\xE2\x82\xAC"};
    std::string text;
    for (size_t k = random() % 5; k > 0; --k) text += words[random() % words.size()];
    texts.push_back(text + " " + colours[random() % 3]);
  }
  LineOrder by_field_2{.keys = {KeyDefinition{.start_field = 2}}};
  // In UTF-8 lines of one key go by rounds of their text's bytes.
  LineOrder utf8_field_2{.encoding = TextEncoding::kUtf8,
                         .keys = {KeyDefinition{.start_field = 2}}};
  LineOrder utf8_field_2_reversed = utf8_field_2;
  utf8_field_2_reversed.reverse = true;
  utf8_field_2_reversed.keys[0].reverse = true;
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    LineOrder order;
  };
  const std::vector<Case> cases = {
      {"three values", three, {}},
      {"spellings of one value", spellings, {}},
      {"spellings, stable", spellings, {.stable = true}},
      {"spellings, reversed", spellings, {.reverse = true}},
      {"empty lines", std::vector<std::string>(50000, ""), {}},
      {"a column of five values", column, by_field_2},
      {"a column of five values, stable", column, [&] {
         LineOrder stable = by_field_2;
         stable.stable = true;
         return stable;
       }()},
      {"three values in UTF-8", three, {.encoding = TextEncoding::kUtf8}},
      // Lines of one prefix, one text a piece: pieces of different texts.
      {"longer forms of one value in blocks, the last first", [] {
         std::vector<std::string> blocks;
         for (const char* text : {"samesamey", "samesamex", "samesame"})
           blocks.insert(blocks.end(), 20000, text);
         return blocks;
       }(), {}},
      {"a value and its longer form mixed", [&] {
         std::vector<std::string> mixed;
         for (size_t i = 0; i < 50000; ++i) mixed.push_back(random() % 2 ? "samesame" : "samesamex");
         return mixed;
       }(), {}},
      {"empty lines, reversed", std::vector<std::string>(50000, ""), {.reverse = true}},
      // Every sampled record of one prefix, a few others between them.
      {"one value and a few others not sampled", [] {
         std::vector<std::string> lines(60000, "same");
         lines[1] = "zebra";
         lines[2] = "apple";
         lines[59998] = "";
         return lines;
       }(), {}},
      {"UTF-8 texts of three keys", texts, utf8_field_2},
      // One prefix, keys that differ past it, each piece of one text: the
      // texts in the other order than the keys.
      {"keys alike past their first eight bytes, in blocks", [] {
         std::vector<std::string> blocks(30000, "a samesamey");
         blocks.insert(blocks.end(), 30000, "b samesamex");
         return blocks;
       }(), utf8_field_2},
      {"UTF-8 texts of three keys, reversed", texts, utf8_field_2_reversed},
      {"UTF-8 texts of three keys, -r on the whole order only", texts, [&] {
         LineOrder reversed = utf8_field_2;
         reversed.reverse = true;
         return reversed;
       }()},
      {"UTF-8 texts of three keys, stable", texts, [&] {
         LineOrder stable = utf8_field_2;
         stable.stable = true;
         return stable;
       }()},
  };
  for (const Case& c : cases) {
    for (const bool unique : {false, true}) {
      LineOrder order = c.order;
      if (unique) order.stable = true;
      const std::vector<std::string> expected = Expected(c.lines, order, unique);
      for (const int threads : {1, 2, 5, 8}) {
        size_t parts = 0;
        EXPECT_EQ(expected, Planned(c.lines, order, threads, unique, kLinesWorthAThread, &parts))
            << c.name << (unique ? " -u" : "") << " on " << threads << " threads";
        if (threads > 1) {
          EXPECT_GT(parts, 1u) << c.name;
        }
      }
    }
  }
}

// A range of one key prefix is split from `least_range` records on: one
// part below, several from there, the same lines out.
TEST(LineChunkTest, EqualKeysSplitFromTheThreshold) {
  PrepareLineOrder();
  std::vector<std::string> lines;
  for (size_t i = 0; i < 1000; ++i) lines.push_back(i % 3 ? "same" : "Same");
  for (const bool unique : {false, true}) {
    LineOrder order{.stable = unique};
    const std::vector<std::string> expected = Expected(lines, order, unique);
    size_t parts = 0;
    EXPECT_EQ(expected, Planned(lines, order, 4, unique, 1001, &parts));
    EXPECT_EQ(1u, parts);
    EXPECT_EQ(expected, Planned(lines, order, 4, unique, 1000, &parts));
    EXPECT_GT(parts, 1u);
  }
}

// The records are split around a middle key on several threads from two
// stripes of `least_range` records on: one stripe below, two from there,
// three above, the same lines out, with -u the first of each key.
TEST(LineChunkTest, SplitOnThreadsFromTheThreshold) {
  PrepareLineOrder();
  std::mt19937 random(17);
  for (const size_t count : {1999, 2000, 3000}) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
      lines.push_back(random() % 2 ? "Same" : "word " + std::to_string(random() % 700));
    }
    for (const bool unique : {false, true}) {
      LineOrder order{.stable = unique};
      EXPECT_EQ(Expected(lines, order, unique), Planned(lines, order, 4, unique, 1000))
          << count << " lines" << (unique ? ", -u" : "");
    }
  }
}

// Small chunks split from 4 records on among 3 threads, most lines of one
// text, a few of the same key in another spelling, and others: with -s and -u
// the pieces of one text, merged with the others, keep the order by place
// (the first of a key is the first in input order).
TEST(LineChunkTest, PiecesOfOneTextMergedInInputOrder) {
  PrepareLineOrder();
  std::mt19937 random(23);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<std::string> lines(8 + random() % 40, "apple");
    for (std::string& line : lines) {
      // Lines of other keys, which the split moves about.
      const unsigned draw = random() % 12;
      if (draw < 2) line = draw == 0 ? "Apple" : "APPLE";
      if (draw >= 2 && draw < 5) line = draw == 2 ? "fig" : "zebra";
    }
    for (const bool unique : {false, true}) {
      const LineOrder order{.stable = true};
      ASSERT_EQ(Expected(lines, order, unique), Planned(lines, order, 3, unique, 4))
          << "trial " << trial << (unique ? ", -u" : "");
    }
  }
}

// A chunk is worth several threads from the threshold's bytes held on,
// its text and records counted; the order is the same on either side.
TEST(LineChunkTest, ThreadsFromTheThreshold) {
  PrepareLineOrder();
  LineChunk chunk;
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i) {
    lines.push_back(std::to_string(i * 7919 % 20000));
    AddLine(chunk, lines.back());
  }
  const size_t bytes = ChunkBytes(chunk);
  EXPECT_FALSE(WorthThreads(chunk, bytes + 1));
  EXPECT_TRUE(WorthThreads(chunk, bytes));
  EXPECT_FALSE(WorthThreads(chunk));
  const std::vector<std::string> expected = Expected(lines, {}, false);
  EXPECT_EQ(expected, Planned(lines, {}, 1, false, kLinesWorthAThread));
  EXPECT_EQ(expected, Planned(lines, {}, 4, false, kLinesWorthAThread));
}

// The sort by prefixes changes its way with the size of a range: by
// insertion, by quicksort, distributed by a key byte through a copy or in
// place (over the bytes present, passing over a byte all share, down to
// the last byte of the prefix). Sizes on both sides of each change, in shapes that take each
// way, sort as the comparison does.
TEST(LineChunkTest, PrefixSortOnEitherSideOfItsSizes) {
  PrepareLineOrder();
  std::mt19937 random(7);
  const auto letters = [&](size_t length) {
    std::string word;
    for (size_t i = 0; i < length; ++i) word += static_cast<char>('a' + random() % 26);
    return word;
  };
  struct Shape {
    const char* name;
    std::function<std::string(size_t)> line;  // the line of index i
  };
  const std::vector<Shape> shapes = {
      {"words", [&](size_t) { return letters(1 + random() % 12); }},
      {"one first letter", [&](size_t) { return "q" + letters(random() % 9); }},
      {"seven bytes shared, the eighth apart",
       [&](size_t) { return "prefix_" + std::string(1, static_cast<char>('!' + random() % 90)); }},
      {"descending", [&](size_t i) { return std::to_string(1000000 - i); }},
      {"one line", [&](size_t) { return std::string("same"); }},
      {"few values, accented", [&](size_t) {
         static const char* const values[] = {"\x84pfel", "apfel", "Apfel", "b", "\x8E", ""};
         return std::string(values[random() % 6]);
       }},
  };
  for (const Shape& shape : shapes) {
    for (const size_t count : {2, 31, 32, 33, 34, 63, 64, 65, 66, 200, 511, 512, 513, 3000}) {
      std::vector<std::string> lines;
      for (size_t i = 0; i < count; ++i) lines.push_back(shape.line(i));
      EXPECT_EQ(Expected(lines, {}, false), Sorted(lines, {}, 1)) << shape.name << ", " << count;
    }
  }
}

TEST(LineChunkTest, EmptyLinesAndAnEmptyChunk) {
  PrepareLineOrder();
  EXPECT_EQ(std::vector<std::string>{}, Sorted({}, {}, 2));
  EXPECT_EQ((std::vector<std::string>{"", "", "a"}), Sorted({"", "a", ""}, {}, 2));
}

// Lines added within the room made beforehand never move; beyond it the
// chunk grows, the lines held keeping their text.
TEST(LineChunkTest, ReservedRoomIsNeverMoved) {
  LineChunk chunk;
  ASSERT_TRUE(ReserveChunk(chunk, 100 * 1000, 1000));
  const unsigned char* text = chunk.text;
  const ChunkLine* lines = chunk.lines;
  std::vector<std::string> added;
  for (int i = 0; i < 1000; ++i) {
    added.push_back(std::string(99, static_cast<char>('a' + i % 26)) + std::to_string(i % 10));
    ASSERT_EQ(AddResult::kAdded, AddLine(chunk, added.back()));
  }
  EXPECT_EQ(text, chunk.text);
  EXPECT_EQ(lines, chunk.lines);
  const std::string long_line(chunk.text_capacity, 'z');
  ASSERT_EQ(AddResult::kAdded, AddLine(chunk, long_line));
  added.push_back(long_line);
  EXPECT_NE(text, chunk.text);
  ASSERT_EQ(added.size(), chunk.count);
  for (size_t i = 0; i < added.size(); ++i) EXPECT_EQ(added[i], ChunkText(chunk, i)) << i;
}

// Backing the room ahead with memory on threads changes nothing held, and
// the room stays to be read into; records added on and on, through a
// growth of their room, keep theirs.
TEST(LineChunkTest, PrefaultedRoomKeepsTheText) {
  LineChunk chunk;
  ASSERT_EQ(AddResult::kAdded, AddLine(chunk, "first line"));
  ASSERT_TRUE(ReserveChunk(chunk, 40 << 20, 300000));
  ASSERT_EQ(AddResult::kAdded, AddLine(chunk, "second line"));
  PrefaultAhead(chunk, 64 << 20, 4);  // beyond the room: up to its end
  EXPECT_EQ("first line", ChunkText(chunk, 0));
  EXPECT_EQ("second line", ChunkText(chunk, 1));
  AddResult why = AddResult::kAdded;
  unsigned char* room = RoomForText(chunk, 30 << 20, &why);
  ASSERT_NE(nullptr, room);
  EXPECT_EQ(0, room[(30 << 20) - 1]);
  for (int i = 0; i < 1000000; ++i)
    ASSERT_EQ(AddResult::kAdded, AddLine(chunk, std::to_string(i)));
  ASSERT_EQ(1000002u, chunk.count);
  for (int i = 0; i < 1000000; i += 999) ASSERT_EQ(std::to_string(i), ChunkText(chunk, i + 2));
}

// The records' room is backed ahead of the lines added, in steps that
// grow with the records held: every record added is backed, and a few
// thousand lines in a room made for many more back only a part of it.
TEST(LineChunkTest, RecordsBackedAheadOfTheLinesInSteps) {
  LineChunk chunk;
  ASSERT_TRUE(ReserveChunk(chunk, 1 << 20, 100000));
  PrefaultAhead(chunk, 1 << 20, 1);
  for (int i = 0; i < 10000; ++i) {
    ASSERT_EQ(AddResult::kAdded, AddLine(chunk, std::to_string(i)));
    ASSERT_GE(chunk.lines_prefaulted, chunk.count) << i;
  }
  EXPECT_LT(chunk.lines_prefaulted, 20000u);
  for (int i = 0; i < 10000; i += 97) EXPECT_EQ(std::to_string(i), ChunkText(chunk, i));
}

TEST(LineChunkTest, ClearKeepsNothingOfTheLines) {
  PrepareLineOrder();
  LineChunk chunk;
  AddLine(chunk, "b");
  ClearChunk(chunk);
  AddLine(chunk, "a");
  EXPECT_EQ(1u, chunk.count);
  EXPECT_EQ(1u + sizeof(ChunkLine), ChunkBytes(chunk));
  EXPECT_EQ("a", ChunkText(chunk, 0));
}

}  // namespace
