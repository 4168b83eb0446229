#include "textio/bytes/line_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/test_folder.h"
#include "textio/bytes/line_splitter.h"

namespace {

struct Lines {
  std::vector<std::string> lines;
  LineEnd first_end = LineEnd::kNone;
};

// The lines of a file holding `bytes`, read in blocks of `block` bytes.
Lines Read(const std::string& bytes, size_t block, bool skip_bom) {
  const std::string dir = MakeTempDir();
  const std::string name = dir + "/in";
  std::ofstream(name, std::ios::binary) << bytes;
  Lines result;
  ByteFile file;
  bool folder = false;
  EXPECT_EQ(0, OpenByteInput(file, name, &folder));
  LineReader reader;
  StartLines(reader, file, block, skip_bom);
  for (;;) {
    std::string_view line;
    bool got = false;
    EXPECT_EQ(0, NextLine(reader, &line, &got));
    if (!got) break;
    result.lines.emplace_back(line);
    EXPECT_EQ(static_cast<long long>(result.lines.size()), LineNumber(reader));
  }
  result.first_end = FirstLineEnd(reader);
  CloseByteFile(file);
  RemoveFolder(dir);
  return result;
}

// The lines LineSplitter finds in `bytes` handed to it `block` bytes at a
// time after `lead_in` bytes of the caller's own, the bytes before the line
// not yet ended moved away after each block, as a caller that spills its
// lines does.
Lines Split(const std::string& bytes, size_t block, size_t lead_in, bool skip_bom) {
  std::string held(lead_in, 'x');
  LineSplitter split;
  StartSplitting(split, held.size(), skip_bom);
  Lines result;
  auto found = [&](size_t offset, size_t length) {
    result.lines.push_back(held.substr(offset, length));
    EXPECT_EQ(static_cast<long long>(result.lines.size()), split.line_number);
  };
  for (size_t at = 0; at < bytes.size(); at += block) {
    held += bytes.substr(at, block);
    SplitLines(split, reinterpret_cast<const unsigned char*>(held.data()), held.size(), found);
    // Move the line not yet ended down to the start.
    const size_t from = split.line_start;
    held.erase(0, from);
    ShiftLines(split, from);
  }
  EndLines(split, held.size(), found);
  result.first_end = split.first_end;
  return result;
}

struct Case {
  std::string label;
  std::string bytes;
  std::vector<std::string> lines;
  LineEnd first_end;
};

// Both the reader and the splitter, in blocks of every size.
void CheckCases(const std::vector<Case>& cases, bool skip_bom) {
  for (const Case& c : cases) {
    for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, kLineReaderBlock}) {
      SCOPED_TRACE(c.label + ", blocks of " + std::to_string(block));
      const Lines read = Read(c.bytes, block, skip_bom);
      EXPECT_EQ(c.lines, read.lines);
      EXPECT_EQ(c.first_end, read.first_end);
      for (size_t lead_in : {size_t{0}, size_t{5}}) {
        const Lines split = Split(c.bytes, block, lead_in, skip_bom);
        EXPECT_EQ(c.lines, split.lines) << "split after " << lead_in << " bytes";
        EXPECT_EQ(c.first_end, split.first_end) << "split after " << lead_in << " bytes";
      }
    }
  }
}

TEST(LineReaderTest, LineEndsInAnyBlockSize) {
  const std::string long_line(3000, 'x');
  // Lines of 0 to 69 bytes, each line end in turn: line ends at every
  // place of a window of bytes looked at together.
  std::string many_bytes;
  std::vector<std::string> many_lines;
  for (size_t k = 0; k < 70; ++k) {
    many_lines.emplace_back(k, static_cast<char>('a' + k % 26));
    many_bytes += many_lines.back() + (k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\n" : "\r");
  }
  const std::vector<Case> cases = {
      {"LF", "a\nb\n", {"a", "b"}, LineEnd::kLF},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}, LineEnd::kCRLF},
      {"lone CR", "a\rb\r", {"a", "b"}, LineEnd::kCR},
      {"mixed", "a\nb\r\nc\rd", {"a", "b", "c", "d"}, LineEnd::kLF},
      {"CR then CR LF: an empty line between", "a\r\r\nb", {"a", "", "b"}, LineEnd::kCR},
      {"LF then CR: an empty line", "a\n\rb", {"a", "", "b"}, LineEnd::kLF},
      {"empty lines", "\n\n", {"", ""}, LineEnd::kLF},
      {"nothing", "", {}, LineEnd::kNone},
      {"a last line without an end", "abc", {"abc"}, LineEnd::kNone},
      {"a Ctrl-Z inside the text is a character", "a\x1A" "b\nc\n", {"a\x1A" "b", "c"},
       LineEnd::kLF},
      {"Ctrl-Z first", "\x1A" "a\n", {"\x1A" "a"}, LineEnd::kLF},
      {"Ctrl-Z alone on a line", "a\r\n\x1A\r\n", {"a", "\x1A"}, LineEnd::kCRLF},
      {"a Ctrl-Z that ends the text is left out", "a\r\nb\x1A", {"a", "b"}, LineEnd::kCRLF},
      {"the same after a line end", "a\n\x1A", {"a"}, LineEnd::kLF},
      {"the same after a lone CR", "a\r\x1A", {"a"}, LineEnd::kCR},
      {"only the last of two", "a\x1A\x1A", {"a\x1A"}, LineEnd::kNone},
      {"a Ctrl-Z alone", "\x1A", {}, LineEnd::kNone},
      {"other control bytes are characters", std::string("a\0\t\x1B\n", 5),
       {std::string("a\0\t\x1B", 4)}, LineEnd::kLF},
      {"a very long line", long_line + "\r\n" + long_line, {long_line, long_line},
       LineEnd::kCRLF},
      {"lines of every length", many_bytes, many_lines, LineEnd::kCRLF},
      {"lines of every length, then a Ctrl-Z", many_bytes + "\x1A", many_lines,
       LineEnd::kCRLF},
  };
  CheckCases(cases, false);
}

// A byte order mark, asked to be left out: only at the start of the text.
TEST(LineReaderTest, ByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  CheckCases({
      {"left out of the first line", bom + "a\nb\n", {"a", "b"}, LineEnd::kLF},
      {"a mark alone: no line", bom, {}, LineEnd::kNone},
      {"a mark then a line end: an empty line", bom + "\r\n", {""}, LineEnd::kCRLF},
      {"a mark without an end", bom + "a", {"a"}, LineEnd::kNone},
      {"the start of a mark only", "\xEF\xBB", {"\xEF\xBB"}, LineEnd::kNone},
      {"not at the start: kept", "a\n" + bom + "b\n", {"a", bom + "b"}, LineEnd::kLF},
      {"only the first of two", bom + bom + "a", {bom + "a"}, LineEnd::kNone},
  }, true);
}

TEST(LineReaderTest, MissingFileAndFolder) {
  const std::string dir = MakeTempDir();
  ByteFile file;
  bool folder = false;
  EXPECT_EQ(kFileNotFound, OpenByteInput(file, dir + "/none", &folder));
  EXPECT_EQ(kPathNotFound, OpenByteInput(file, dir + "/none/in", &folder));
  EXPECT_FALSE(folder);
  EXPECT_EQ(kAccessDenied, OpenByteInput(file, dir, &folder));
  EXPECT_TRUE(folder);
  EXPECT_EQ(-1, file.host_file);
  RemoveFolder(dir);
}

}  // namespace
