#include "sorter/engine/lines_on_threads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "sorter/order/line_order.h"
#include "testing/test_folder.h"

namespace {

bool ValidUtf8(std::string_view text, const void*) {
  return IsValidText(text, TextEncoding::kUtf8);
}

// What reading `text` in blocks of the sizes `blocks` gives (the last size
// repeated): each line's place, the first line end, the line numbers, and
// the first invalid line.
struct Taken {
  std::vector<std::pair<uint32_t, uint32_t>> lines;
  LineEnd first_end = LineEnd::kNone;
  long long line_number = 0;
  long long invalid_line = kNoInvalidLine;
  bool had_bom = false;
  size_t on_threads = 0;  // lines TakeLinesOnThreads took

  bool operator==(const Taken& other) const {
    return std::tie(lines, first_end, line_number, invalid_line, had_bom) ==
           std::tie(other.lines, other.first_end, other.line_number, other.invalid_line,
                    other.had_bom);
  }
};

// Reads `text` as the sort reads an input into its chunk, a block at a
// time, each block's lines taken on `threads` threads from `least` bytes
// on (0 threads: by TakeLines alone).
Taken Read(const std::string& text, const std::vector<size_t>& blocks, int threads,
           size_t least, LineMode mode = LineMode::kText) {
  LineChunk chunk;
  ByteFile file;
  LineInput input;
  StartInput(input, file, {.mode = mode, .skip_bom = true, .text = {.valid = ValidUtf8}}, 0);
  Taken taken;
  size_t at = 0;
  for (size_t b = 0;; ++b) {
    const size_t block = std::min(blocks[std::min(b, blocks.size() - 1)], text.size() - at);
    AddResult why = AddResult::kAdded;
    unsigned char* room = RoomForText(chunk, block + 1, &why);
    if (block > 0) std::memcpy(room, text.data() + at, block);
    TakeText(chunk, block);
    at += block;
    input.ended = block == 0;
    if (threads > 0) taken.on_threads += TakeLinesOnThreads(chunk, input, threads, least);
    const TakeResult result = TakeLines(input, chunk.text, chunk.text_size, [&](size_t o, size_t l) {
      return AddLineAt(chunk, o, l) == AddResult::kAdded;
    });
    EXPECT_NE(TakeResult::kRefused, result);
    if (result == TakeResult::kInvalid || input.ended) break;
  }
  for (size_t i = 0; i < chunk.count; ++i)
    taken.lines.emplace_back(chunk.lines[i].offset, chunk.lines[i].length);
  taken.first_end = input.split.first_end;
  taken.line_number = input.split.line_number;
  taken.invalid_line = input.invalid_line;
  taken.had_bom = input.split.had_bom;
  return taken;
}

// Random text of the pieces lines are made of: letters, a two-byte
// character, every line end, a Ctrl-Z, NULs, and (`invalid_at` on) a byte
// that is no UTF-8 there.
std::string RandomText(unsigned seed, size_t pieces, size_t invalid_at = SIZE_MAX) {
  const std::vector<std::string> parts = {"a", "word", "\xC3\xA9", "\n", "\r\n", "\r", "\n\n",
                                          "\x1A", std::string(1, '\0'), "\r\r\n"};
  std::mt19937 random(seed);
  std::string text = seed % 2 == 0 ? "\xEF\xBB\xBF" : "";
  for (size_t i = 0; i < pieces; ++i) {
    if (i == invalid_at) text += "\xFF";
    text += parts[random() % parts.size()];
  }
  return text;
}

TEST(LinesOnThreadsTest, TakesTheLinesTakeLinesTakes) {
  // Blocks of every size around the pieces' edges, so that CR LF and CR
  // alone fall at block edges and at the pieces' cuts.
  const std::vector<std::vector<size_t>> block_sets = {{1}, {2}, {3}, {7}, {64}, {1000},
                                                       {65, 1}, {4096}};
  for (unsigned seed = 0; seed < 12; ++seed) {
    const std::string text = RandomText(seed, 3000);
    for (const LineMode mode : {LineMode::kText, LineMode::kNul}) {
      for (const std::vector<size_t>& blocks : block_sets) {
        const Taken expected = Read(text, blocks, 0, 0, mode);
        for (const int threads : {2, 3, 8}) {
          for (const size_t least : {size_t{1}, size_t{100}}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " block " << blocks[0]
                                            << " threads " << threads << " least " << least);
            const Taken taken = Read(text, blocks, threads, least, mode);
            EXPECT_EQ(expected, taken);
            if (blocks[0] == 1000) {  // six blocks: most taken on threads
              EXPECT_GT(taken.on_threads, 0u);
            }
          }
        }
      }
    }
  }
}

TEST(LinesOnThreadsTest, TellsTheFirstInvalidLineInReadingOrder) {
  // A fault in the third block (of 1000 bytes), then one in the first
  // block as well: the first in the text is told, and the lines before it
  // taken as TakeLines takes them.
  for (const size_t at : {size_t{900}, size_t{2500}}) {
    std::string text = RandomText(3, 4000, at);
    text += std::string(200, 'a') + "\xFF\n";  // a later fault, never told
    const Taken expected = Read(text, {1000}, 0, 0);
    ASSERT_NE(kNoInvalidLine, expected.invalid_line);
    for (const int threads : {2, 5}) {
      const Taken taken = Read(text, {1000}, threads, 1);
      EXPECT_EQ(expected, taken) << "fault near byte " << at << ", threads " << threads;
    }
  }
}

TEST(LinesOnThreadsTest, LeavesFewerBytesThanItsThresholdToTakeLines) {
  // A first block of one line (the first line is always the splitter's),
  // then 100 lines of 10 bytes: 1000 bytes whole, taken on threads from
  // 1000 bytes on, not from 1001.
  std::string text = "first\n";
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(1000 + i) + "\n";
  const std::vector<size_t> blocks = {6, 4096};
  const Taken expected = Read(text, blocks, 0, 0);
  EXPECT_EQ(100u, Read(text, blocks, 4, 1000).on_threads);
  const Taken below = Read(text, blocks, 4, 1001);
  EXPECT_EQ(0u, below.on_threads);
  EXPECT_EQ(expected, below);
  // One thread: none.
  EXPECT_EQ(0u, Read(text, blocks, 1, 1).on_threads);
}

// A file of `size` bytes read on threads as if it were `told` bytes long
// (a file that shrank or grew after its size was taken): the bytes in
// order up to the first piece that came short are the chunk's text, and
// the input then reads on from there, finding the rest or the end.
TEST(LinesOnThreadsTest, ReadsAFileInPiecesUpToTheFirstShortOne) {
  constexpr size_t kMiB = size_t{1} << 20;
  std::string bytes(9 * kMiB + 3, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i * 7 % 23);
  const std::string dir = MakeTempDir();
  const std::string name = dir + "/in.txt";
  std::ofstream(name, std::ios::binary) << bytes;
  struct Case {
    size_t size;     // of the file
    size_t told;     // the size read on threads
    size_t counted;  // the text counted
  };
  for (const Case c : {Case{bytes.size(), bytes.size(), bytes.size()},
                       Case{5 * kMiB + 1, bytes.size(), 5 * kMiB + 1},  // shrank mid-piece
                       Case{6 * kMiB, bytes.size(), 6 * kMiB},          // at a piece's edge
                       Case{bytes.size(), 5 * kMiB, 5 * kMiB},          // grew
                       Case{bytes.size(), 1, 1}}) {
    std::ofstream(name, std::ios::binary) << bytes.substr(0, c.size);
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE(testing::Message() << "size " << c.size << " read as " << c.told
                                      << " on " << threads);
      ByteFile file;
      bool folder = false;
      ASSERT_EQ(kNoError, OpenByteInput(file, name, &folder));
      LineChunk chunk;
      ASSERT_TRUE(ReserveChunk(chunk, c.told + 2 * kMiB, 16, ChunkFill::kOnThreads));
      // After a line held already, as a second input is read.
      ASSERT_EQ(AddResult::kAdded, AddLine(chunk, "held"));
      LineInput input;
      StartInput(input, file, {}, chunk.text_size);
      EXPECT_EQ(c.counted, ReadOnThreads(chunk, input, 0, c.told, threads));
      EXPECT_EQ(4 + c.counted, chunk.text_size);
      // In order from there: the rest of the file, then its end.
      for (size_t got = 1; got > 0;) {
        AddResult why = AddResult::kAdded;
        unsigned char* room = RoomForText(chunk, kMiB, &why);
        ASSERT_NE(nullptr, room);
        ASSERT_EQ(kNoError, ReadInputBlock(input, room, kMiB, &got));
        TakeText(chunk, got);
      }
      EXPECT_TRUE(input.ended);
      ASSERT_EQ(4 + c.size, chunk.text_size);
      EXPECT_TRUE(std::string(reinterpret_cast<const char*>(chunk.text) + 4, c.size) ==
                  bytes.substr(0, c.size));
      CloseByteFile(file);
    }
  }
  RemoveFolder(dir);
}

}  // namespace
