#include "sorter/engine/runs_read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "textio/bytes/scratch_files.h"
#include "testing/test_folder.h"

namespace {

using Lines = std::vector<std::string>;

// `count` lines of `length` bytes or so, numbered from `first`.
Lines Numbered(size_t count, size_t length, size_t first = 0) {
  Lines lines;
  for (size_t i = 0; i < count; ++i) {
    std::string line = "line " + std::to_string(first + i);
    line.resize(std::max(line.size(), length + i % 7), 'x');
    lines.push_back(line);
  }
  return lines;
}

// The parts written one after the other to a scratch file, each line ended
// by `line_end`.
std::vector<AheadPart> WriteParts(ByteFile& file, const std::vector<Lines>& parts,
                                  char line_end) {
  std::vector<AheadPart> placed;
  int64_t at = 0;
  for (const Lines& part : parts) {
    std::string bytes;
    for (const std::string& line : part) bytes += line + line_end;
    EXPECT_EQ(kNoError, WriteBytes(file, reinterpret_cast<const unsigned char*>(bytes.data()),
                                   bytes.size()));
    placed.push_back({&file, at, at + static_cast<int64_t>(bytes.size())});
    at += static_cast<int64_t>(bytes.size());
  }
  return placed;
}

// Every part's lines come back whole, in order and keyed, whatever the
// order the parts are taken from, the size of the blocks and the threads:
// parts of very unequal sizes, lines longer than a block, empty parts and
// empty lines, NUL-ended lines.
TEST(RunsReadAheadTest, EveryPartsLinesInOrderAndKeyed) {
  PrepareLineOrder();
  const LineOrder order;
  struct Case {
    const char* label;
    std::vector<Lines> parts;
    size_t block;
    int threads;
    char line_end = '\n';
  };
  const std::vector<Case> cases = {
      {"parts of unequal sizes", {Numbered(3, 10), Numbered(5000, 20, 3), Numbered(700, 5)},
       8192, 2},
      {"one thread", {Numbered(3000, 20), Numbered(3000, 20, 5)}, 8192, 1},
      {"lines longer than a block grow it",
       {Numbered(40, 9000), Numbered(3, 70000, 40), Numbered(500, 3)}, 64, 2},
      {"an empty part, and a part of empty lines", {{}, Lines(3000, ""), Numbered(10, 4)},
       4096, 2},
      {"many parts of few lines", std::vector<Lines>(200, Numbered(30, 12)), 4096, 2},
      {"NUL-ended lines holding line feeds",
       {Lines(2000, "a\nb"), Numbered(2000, 30)}, 8192, 2, '\0'},
  };
  const std::string folder = MakeTempDir();
  std::mt19937 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ByteFile file;
    ASSERT_EQ(kNoError, CreateScratchFile(file, folder));
    const std::vector<AheadPart> parts = WriteParts(file, c.parts, c.line_end);
    RunsReadAhead ahead(parts, c.line_end, c.block, order, c.threads);
    std::vector<size_t> taken(parts.size(), 0);
    std::vector<bool> ended(parts.size(), false);
    for (size_t left = parts.size(); left > 0;) {
      const size_t part = random() % parts.size();
      if (ended[part]) continue;
      const AheadLine* line = nullptr;
      ASSERT_EQ(0, ahead.Next(part, &line));
      if (line == nullptr) {
        EXPECT_EQ(c.parts[part].size(), taken[part]) << "part " << part;
        ended[part] = true;
        --left;
        continue;
      }
      ASSERT_LT(taken[part], c.parts[part].size()) << "part " << part;
      const std::string& expected = c.parts[part][taken[part]++];
      ASSERT_EQ(expected, line->text);
      uint64_t words[2];
      unsigned ended_in = 0;
      FirstKeyWords(expected, order, words, &ended_in);
      EXPECT_EQ(words[0], line->words[0]);
      EXPECT_EQ(words[1], line->words[1]);
      EXPECT_EQ(ended_in, line->ended_in);
    }
    // The end stays the end.
    const AheadLine* line = nullptr;
    ASSERT_EQ(0, ahead.Next(0, &line));
    EXPECT_EQ(nullptr, line);
    CloseScratchFile(file);
  }
  RemoveFolder(folder);
}

// A part that the file does not hold whole: its lines that are there come
// first, then a read fault; the other parts are not troubled.
TEST(RunsReadAheadTest, APartCutShortIsAReadFault) {
  PrepareLineOrder();
  const LineOrder order;
  const std::string folder = MakeTempDir();
  ByteFile file;
  ASSERT_EQ(kNoError, CreateScratchFile(file, folder));
  std::vector<AheadPart> parts = WriteParts(file, {Numbered(100, 10), Numbered(100, 10)}, '\n');
  parts[1].to += 1000;  // beyond the end of the file
  parts.push_back({&file, parts[0].from, parts[0].to});
  RunsReadAhead ahead(parts, '\n', 4096, order, 2);
  for (size_t part : {size_t{1}, size_t{0}, size_t{2}}) {
    SCOPED_TRACE(part);
    size_t lines = 0;
    const AheadLine* line = nullptr;
    int err = 0;
    while ((err = ahead.Next(part, &line)) == 0 && line != nullptr) ++lines;
    EXPECT_EQ(100u, lines);
    EXPECT_EQ(part == 1 ? kReadFault : 0, err);
  }
  CloseScratchFile(file);
  RemoveFolder(folder);
}

}  // namespace
