#include "sorter/engine/line_chunk.h"

#include <gtest/gtest.h>

#include <algorithm>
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
