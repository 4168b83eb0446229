#include "textio/bytes/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "testing/test_folder.h"
#include "textio/bytes/byte_digest.h"
#include "textio/bytes/line_input.h"
#include "textio/bytes/line_splitter.h"
#include "textio/bytes/utf8.h"

namespace {

struct Lines {
  std::vector<std::string> lines;
  LineEnd first_end = LineEnd::kNone;
  long long invalid_line = 0;  // the line found not valid text, 0: none
};

// The lines of a file holding `bytes`, read in blocks of `block` bytes;
// each line's number and the line before it are checked on the way.
Lines Read(const std::string& bytes, size_t block, const LineRules& rules) {
  const std::string dir = MakeTempDir();
  const std::string name = dir + "/in";
  std::ofstream(name, std::ios::binary) << bytes;
  Lines result;
  ByteFile file;
  bool folder = false;
  EXPECT_EQ(0, OpenByteInput(file, name, &folder));
  ByteDigest digest;
  LineReader reader;
  StartLines(reader, file, rules, block, &digest);
  for (;;) {
    std::string_view line;
    const LineRead read = NextLine(reader, &line);
    EXPECT_NE(LineRead::kFailed, read);
    if (read == LineRead::kInvalid) {
      result.invalid_line = InvalidLineNumber(reader);
      // Asked again, the reader stays where it stopped.
      EXPECT_EQ(LineRead::kInvalid, NextLine(reader, &line));
      break;
    }
    if (read != LineRead::kLine) break;
    EXPECT_EQ(HasPreviousLine(reader), !result.lines.empty());
    if (HasPreviousLine(reader) && !result.lines.empty()) {
      EXPECT_EQ(result.lines.back(), PreviousLine(reader));
    }
    result.lines.emplace_back(line);
    EXPECT_EQ(static_cast<long long>(result.lines.size()), LineNumber(reader));
  }
  if (result.invalid_line == 0) {
    // Every byte read, and the last line kept after the end.
    ByteDigest whole;
    AddToDigest(whole, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EXPECT_TRUE(SameDigest(whole, digest));
    EXPECT_EQ(HasLastLine(reader), !result.lines.empty());
    if (!result.lines.empty()) {
      EXPECT_EQ(result.lines.back(), LastLine(reader));
    }
  }
  result.first_end = FirstLineEnd(reader);
  CloseByteFile(file);
  RemoveFolder(dir);
  return result;
}

// The lines TakeLines hands on from `bytes` added `block` bytes at a time
// after `lead_in` bytes of the caller's own, the bytes before the line not
// yet ended moved away after each block, as the sort does with its chunk;
// with `refuse`, each line is refused once before it is taken, as where the
// sort's records run out.
Lines Take(const std::string& bytes, size_t block, size_t lead_in, const LineRules& rules,
           bool refuse) {
  const std::string dir = MakeTempDir();
  const std::string name = dir + "/in";
  std::ofstream(name, std::ios::binary) << bytes;
  ByteFile file;
  bool folder = false;
  EXPECT_EQ(0, OpenByteInput(file, name, &folder));
  std::string held(lead_in, 'x');
  LineInput input;
  StartInput(input, file, rules, held.size());
  Lines result;
  std::set<long long> refused;
  auto found = [&](size_t offset, size_t length) {
    if (refuse && refused.insert(input.split.line_number).second) return false;
    result.lines.push_back(held.substr(offset, length));
    EXPECT_EQ(static_cast<long long>(result.lines.size()), input.split.line_number);
    return true;
  };
  for (;;) {
    std::string room(block, '\0');
    size_t got = 0;
    EXPECT_EQ(0, ReadInputBlock(input, reinterpret_cast<unsigned char*>(room.data()), block, &got));
    held.append(room, 0, got);
    TakeResult taken = TakeResult::kRefused;
    while (taken == TakeResult::kRefused)
      taken = TakeLines(input, reinterpret_cast<const unsigned char*>(held.data()), held.size(),
                        found);
    if (taken == TakeResult::kInvalid) {
      result.invalid_line = input.invalid_line;
      break;
    }
    if (input.ended) break;
    // Move the line not yet ended down to the start.
    const size_t from = input.split.line_start;
    held.erase(0, from);
    ShiftInput(input, from);
  }
  result.first_end = input.split.first_end;
  CloseByteFile(file);
  RemoveFolder(dir);
  return result;
}

struct Case {
  std::string label;
  std::string bytes;
  std::vector<std::string> lines;
  LineEnd first_end;
  long long invalid_line = 0;
};

// The lines of case `c` handed on in blocks of `block` bytes: all of them;
// where a line is not valid text, those before the block that holds it,
// all before it in blocks of one byte.
void ExpectLines(const Case& c, size_t block, const std::vector<std::string>& lines) {
  if (c.invalid_line == 0 || block == 1) {
    EXPECT_EQ(c.lines, lines);
    return;
  }
  ASSERT_LE(lines.size(), c.lines.size());
  EXPECT_TRUE(std::equal(lines.begin(), lines.end(), c.lines.begin()));
}

// Both the reader and TakeLines, in blocks of every size.
void CheckCases(const std::vector<Case>& cases, const LineRules& rules) {
  for (const Case& c : cases) {
    for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, kLineReaderBlock}) {
      SCOPED_TRACE(c.label + ", blocks of " + std::to_string(block));
      const Lines read = Read(c.bytes, block, rules);
      ExpectLines(c, block, read.lines);
      EXPECT_EQ(c.invalid_line, read.invalid_line);
      if (c.invalid_line == 0) {
        EXPECT_EQ(c.first_end, read.first_end);
      }
      for (size_t lead_in : {size_t{0}, size_t{5}}) {
        for (bool refuse : {false, true}) {
          SCOPED_TRACE("taken after " + std::to_string(lead_in) + " bytes" +
                       (refuse ? ", each line refused once" : ""));
          const Lines taken = Take(c.bytes, block, lead_in, rules, refuse);
          ExpectLines(c, block, taken.lines);
          EXPECT_EQ(c.invalid_line, taken.invalid_line);
          if (c.invalid_line == 0) {
            EXPECT_EQ(c.first_end, taken.first_end);
          }
        }
      }
    }
  }
}

// Lines of 0 to 69 bytes, each ended by `end(k)` in turn: line ends at
// every place of a window of bytes looked at together.
void ManyLines(std::string* bytes, std::vector<std::string>* lines,
               std::string (*end)(size_t k)) {
  for (size_t k = 0; k < 70; ++k) {
    lines->emplace_back(k, static_cast<char>('a' + k % 26));
    *bytes += lines->back() + end(k);
  }
}

TEST(LineReaderTest, LineEndsInAnyBlockSize) {
  const std::string long_line(3000, 'x');
  std::string many_bytes;
  std::vector<std::string> many_lines;
  ManyLines(&many_bytes, &many_lines,
            [](size_t k) { return std::string(k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\n" : "\r"); });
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
  CheckCases(cases, {});
}

// NUL-ended records: LF, CR and Ctrl-Z are characters.
TEST(LineReaderTest, NulEndedRecords) {
  const std::string nul(1, '\0');
  std::string many_bytes;
  std::vector<std::string> many_lines;
  ManyLines(&many_bytes, &many_lines, [](size_t) { return std::string(1, '\0'); });
  CheckCases({
      {"LF and CR inside records", "a\nb" + nul + "c\r\nd\r" + nul, {"a\nb", "c\r\nd\r"},
       LineEnd::kNul},
      {"a last record without a NUL", "a" + nul + "b\n", {"a", "b\n"}, LineEnd::kNul},
      {"no NUL at all: one record", "a\nb\n", {"a\nb\n"}, LineEnd::kNone},
      {"empty records", nul + nul, {"", ""}, LineEnd::kNul},
      {"a Ctrl-Z at the end is a character", "a" + nul + "\x1A", {"a", "\x1A"}, LineEnd::kNul},
      {"records of every length", many_bytes, many_lines, LineEnd::kNul},
  }, {.mode = LineMode::kNul});
  CheckCases({
      {"a byte order mark left out", "\xEF\xBB\xBF" "a" + nul, {"a"}, LineEnd::kNul},
  }, {.mode = LineMode::kNul, .skip_bom = true});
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
  }, {.skip_bom = true});
}

bool Utf8(std::string_view text, const void*) { return IsValidUtf8(text); }

// Lines checked as UTF-8: the lines before the block that holds the first
// invalid one are handed on, none after them.
TEST(LineReaderTest, TheFirstInvalidLineStopsTheInput) {
  const LineRules utf8 = {.skip_bom = true, .text = {.valid = Utf8}};
  const std::string long_line(3000, 'x');
  CheckCases({
      {"valid text: every line", "\xC3\xA4\nb\n", {"\xC3\xA4", "b"}, LineEnd::kLF},
      {"the first line", "\xFF\nb\n", {}, LineEnd::kNone, 1},
      {"a line between", "a\r\nb\xC3\r\nc\xFF\r\nd\r\n", {"a"}, LineEnd::kCRLF, 2},
      {"a last line without an end", "a\nb\n\xC3", {"a", "b"}, LineEnd::kLF, 3},
      {"a character cut by the line end", "a\xC3\n\xA4\n", {}, LineEnd::kNone, 1},
      {"after a long line", long_line + "\n" + long_line + "\xFF\n", {long_line},
       LineEnd::kLF, 2},
      {"a valid mark, then an invalid line", "\xEF\xBB\xBF" "a\n\xFF", {"a"}, LineEnd::kLF, 2},
      {"a Ctrl-Z that ends the text counts for nothing", "a\n\x1A", {"a"}, LineEnd::kLF},
  }, utf8);
  // In records, an LF inside an invalid one does not end it.
  CheckCases({
      {"an invalid record", std::string("a\0b\n\xFF\0c", 7), {"a"}, LineEnd::kNul, 2},
  }, {.mode = LineMode::kNul, .text = {.valid = Utf8}});
}

TEST(LineReaderTest, LastLineStop) {
  const LineStops text = StopsOf(LineMode::kText);
  const LineStops records = StopsOf(LineMode::kNul);
  const std::string lines = "a\nbc\rdef" + std::string(40, 'x');
  struct StopCase {
    std::string bytes;
    LineStops stops;
    size_t after_last;
  };
  const StopCase cases[] = {
      {"", text, 0},
      {"abc", text, 0},
      {"abc\n", text, 4},
      {lines, text, 5},
      {std::string(40, 'x') + "\r" + std::string(40, 'y'), text, 41},
      {std::string("a\0b\n", 4), records, 2},
      {"a\nb", records, 0},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.after_last, FindLastLineStop(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                             c.bytes.size(), c.stops));
  }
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
