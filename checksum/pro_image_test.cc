/*
 * Checks how a .PRO text is read into memory and written back, through globals such as TextImage,
 * ByteCounter, ImageSum and ImageOk. ReadPro writes IN.PRO, empties the image and runs ReadImage;
 * Replace then writes that image out again, so a ReadPro has to come before it. BeginConsole and
 * EndConsole bracket the calls whose messages are compared: they point StandardOutput at a file
 * and put it back afterwards. The tables run in loops over one folder and one set of globals, so a
 * case also shows that nothing of the case before it is left over.
 */
#include "checksum/pro_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "testing/file_content.h"
#include "testing/program_run.h"
#include "testing/quentavo_expected.h"
#include "textio/dos/textio.h"

namespace {

// Names without contents, so that a test can compare the whole folder with one set and notice a
// leftover IN.PRC. The console file would be listed too, which is why EndConsole deletes it first.
std::set<std::string> FolderEntries() {
  std::set<std::string> names;
  for (const auto& [name, file] : ReadFiles(".")) names.insert(name);
  return names;
}

constexpr char kConsoleFile[] = "CONSOLE.TXT";

// Each test works in a fresh folder of its own, with the layer's standard
// output bound to a file there so that messages and dots can be compared.
class ProImageTest : public InTempFolder {
 protected:
  // Must be followed by EndConsole before it is called again: there is one slot for the saved
  // handle, and a second call would put the bound file in it.
  void BeginConsole() {
    saved_output_ = StandardOutput;
    // Written directly, as a console is: a file made by CreateWrite would
    // be the run's incomplete file, and the temporary file of ReplaceFile
    // could not be noted beside it.
    StandardOutput = TextHandle{};
    // O_TRUNC starts each binding with an empty file, so EndConsole returns the text of one call.
    StandardOutput.host_file = open(kConsoleFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(StandardOutput.host_file, 0);
    StandardOutput.mode = TextMode::kWriting;
  }

  std::string EndConsole() {
    // Closing comes before the file is read back, because text may wait in the handle's buffer
    // until then.
    EXPECT_EQ(0, CloseText(StandardOutput));
    StandardOutput = saved_output_;
    std::string console = FileContent(kConsoleFile).value_or("");
    unlink(kConsoleFile);
    return console;
  }

  // Reads `content` as IN.PRO; returns what was written to the console.
  std::string ReadPro(const std::string& content) {
    WriteFiles(".", {{"IN.PRO", content}});
    EXPECT_EQ(0, OpenExclusive(input_, MakeString(kFileNameCapacity, "IN.PRO")));
    BeginConsole();
    // RunDosCommandLine also clears before it reads. Here it keeps the characters of a longer
    // earlier case out of a shorter later one.
    ClearImage();
    ReadImage(input_);
    std::string console = EndConsole();
    // The handle is closed but kept in the fixture: Replace hands it to ReplaceFile after the
    // close, the order RunDosCommandLine uses too.
    EXPECT_EQ(0, CloseText(input_));
    return console;
  }

  // What ReplaceFile gave and what it wrote to the console.
  struct Replaced {
    bool replaced = false;
    std::string console = {};
  };

  // Replaces IN.PRO, read before with ReadPro, using check `value`.
  Replaced Replace(int value) {
    BeginConsole();
    // Held in a variable so that ReplaceFile has done its writing to the console before EndConsole
    // unbinds and deletes it.
    const bool replaced =
        ReplaceFile(MakeString(kFileNameCapacity, "IN.PRO"), value, input_, output_);
    return {.replaced = replaced, .console = EndConsole()};
  }

  // The explicit length matters: places of TextImage beyond ImageLength are no part of the text.
  // The length may pass 26000, as the row with a line end after 13000 pairs expects 26001
  // characters.
  std::string Image() const {
    return std::string(reinterpret_cast<const char*>(TextImage),
                       static_cast<size_t>(ImageLength));
  }

  TextHandle saved_output_;
  TextHandle input_;
  TextHandle output_;
};

// ---------------------------------------------------------------------------
// Reading

struct ReadCase {
  const char* label = "";
  std::string file = {};
  std::string console = {};  // messages and dots written while reading
  std::string image = {};    // TextImage up to ImageLength
  int kilobytes = 0;
  // What is left after the whole kilobytes: 1100 bytes give kilobytes 1 and bytes 76.
  int bytes = 0;
  // Modulo 256, with value + 1 for each byte but just 1 for the check byte, whatever it holds. FF,
  // 7F, 29 times 00, the check byte C3 and 10 give 256 + 128 + 29 + 1 + 17 = 431, kept as 175.
  int sum = 0;               // ImageSum
  // 0 stands both for a check byte of 00 and for a file without one; check_at tells the two apart.
  int stored = 0;            // StoredCheck
  // Index in TextImage of the check byte's high digit, line ends counted: 31 pairs before it give
  // 62, and a CR after the first 16 pairs moves it to 63. It is kNoCheckDigits when fewer than 32
  // bytes were read.
  int check_at = 0;          // CheckDigitsAt
  // False after a character that is no digit or one beyond 26000; a missing check byte leaves it
  // true.
  bool ok = false;           // ImageOk
};

// Fills the limit exactly, so the first character a row appends goes past it. As bytes it is 12 *
// 1024 + 712, hence the twelve dots in those rows.
const std::string k13000Pairs = Repeat("00", 13000);  // 26000 characters

// Messages stand in the order of reading: the check line once byte 31 is read, a dot at each full
// 1024 bytes, an error where its character is met. A pair with an error is finished before reading
// stops, so 0G followed by 40 pairs stores two characters and counts one byte. The refused digit
// counts as 0: x5 is taken as 05 and adds 6.
const ReadCase kReadCases[] = {
    {.label = "32 bytes all 00 but the check byte: the check value is E0 (sum 32)",
     .file = Repeat("00", 31) + "5A\r\n",
     .console = CheckLine("5A") + kTakeZero,
     .image = Repeat("00", 31) + "5A\r",
     .kilobytes = 0, .bytes = 32, .sum = 32, .stored = 0x5A, .check_at = 62, .ok = true},
    {.label = "a stored check byte of 00 writes no Take zero line",
     .file = Repeat("00", 32) + "\r\n",
     .console = CheckLine("00"),
     .image = Repeat("00", 32) + "\r",
     .kilobytes = 0, .bytes = 32, .sum = 32, .stored = 0x00, .check_at = 62, .ok = true},
    {.label = "each byte adds its value plus one",
     .file = "FF7F" + Repeat("00", 29) + "C3" + "10\r\n",
     .console = CheckLine("C3") + kTakeZero,
     .image = "FF7F" + Repeat("00", 29) + "C310\r",
     .kilobytes = 0, .bytes = 33, .sum = (0x100 + 0x80 + 29 + 1 + 0x11) % 256, .stored = 0xC3,
     .check_at = 62, .ok = true},
    {.label = "check byte on the second line is found by its byte number",
     .file = Repeat("01", 16) + "\r\n" + Repeat("01", 15) + "7F\r\n",
     .console = CheckLine("7F") + kTakeZero,
     .image = Repeat("01", 16) + "\r" + Repeat("01", 15) + "7F\r",
     .kilobytes = 0, .bytes = 32, .sum = 63, .stored = 0x7F, .check_at = 33 + 30, .ok = true},
    {.label = "fewer than 32 bytes: no check byte, stored value 0",
     .file = "FF01\r\n",
     .console = "",
     .image = "FF01\r",
     .kilobytes = 0, .bytes = 2, .sum = 2, .stored = 0, .check_at = kNoCheckDigits, .ok = true},
    {.label = "empty file",
     .file = "",
     .console = "",
     .image = "",
     .kilobytes = 0, .bytes = 0, .sum = 0, .stored = 0, .check_at = kNoCheckDigits, .ok = true},
    {.label = "empty lines each store one CR",
     .file = "\r\n\r\n0102\r\n\r\n",
     .console = "",
     .image = "\r\r0102\r\r",
     .kilobytes = 0, .bytes = 2, .sum = 5, .stored = 0, .check_at = kNoCheckDigits, .ok = true},
    {.label = "a CR alone ends a line; the last line may lack its end",
     .file = "01\r02",
     .console = "",
     .image = "01\r02",
     .kilobytes = 0, .bytes = 2, .sum = 5, .stored = 0, .check_at = kNoCheckDigits, .ok = true},
    {.label = "Ctrl-Z ends the text; nothing after it is read",
     .file = "0102\r\n\x1A" "0304\r\n",
     .console = "",
     .image = "0102\r",
     .kilobytes = 0, .bytes = 2, .sum = 5, .stored = 0, .check_at = kNoCheckDigits, .ok = true},
    {.label = "lower-case digits are refused; reading stops after the pair",
     .file = "0a01\r\n",
     .console = NoHex('a'),
     .image = "0a",
     .kilobytes = 0, .bytes = 1, .sum = 1, .stored = 0, .check_at = kNoCheckDigits, .ok = false},
    {.label = "an error in the high digit still reads the low one",
     .file = "x5FF\r\n",
     .console = NoHex('x'),
     .image = "x5",
     .kilobytes = 0, .bytes = 1, .sum = 6, .stored = 0, .check_at = kNoCheckDigits, .ok = false},
    {.label = "the refused character is shown with its top bit cleared",
     .file = "\xE1" "0\r\n",
     .console = NoHex('a'),
     .image = "\xE1" "0",
     .kilobytes = 0, .bytes = 1, .sum = 1, .stored = 0, .check_at = kNoCheckDigits, .ok = false},
    {.label = "odd digit count: the CR is read as the second digit",
     .file = "ABC\r\n01\r\n",
     .console = NoHex('\r'),
     .image = "ABC\r",
     .kilobytes = 0, .bytes = 2, .sum = (0xAB + 1 + 0xC0 + 1) % 256, .stored = 0,
     .check_at = kNoCheckDigits, .ok = false},
    {.label = "LF-only line ends: the LF is no digit",
     .file = "01\n02\n",
     .console = NoHex('\n'),
     .image = "01\n0",
     .kilobytes = 0, .bytes = 2, .sum = 3, .stored = 0, .check_at = kNoCheckDigits, .ok = false},
    {.label = "a blank is no digit",
     .file = "01 02\r\n",
     .console = NoHex(' '),
     .image = "01 0",
     .kilobytes = 0, .bytes = 2, .sum = 3, .stored = 0, .check_at = kNoCheckDigits, .ok = false},
    {.label = "Ctrl-Z inside a pair is read as its digit",
     .file = "010\x1A" "03\r\n",
     .console = NoHex('\x1A'),
     .image = "010\x1A",
     .kilobytes = 0, .bytes = 2, .sum = 3, .stored = 0, .check_at = kNoCheckDigits, .ok = false},
    {.label = "the physical end inside a pair reads as Ctrl-Z",
     .file = "010",
     .console = NoHex('\x1A'),
     .image = "010\x1A",
     .kilobytes = 0, .bytes = 2, .sum = 3, .stored = 0, .check_at = kNoCheckDigits, .ok = false},
    {.label = "reading stops after the pair in error, before the check byte",
     .file = "0G" + Repeat("00", 40) + "\r\n",
     .console = NoHex('G'),
     .image = "0G",
     .kilobytes = 0, .bytes = 1, .sum = 1, .stored = 0, .check_at = kNoCheckDigits, .ok = false},
    {.label = "an error in the check byte's own pair is reported before it",
     .file = Repeat("00", 31) + "Z1\r\n",
     .console = NoHex('Z') + CheckLine("01") + kTakeZero,
     .image = Repeat("00", 31) + "Z1",
     .kilobytes = 0, .bytes = 32, .sum = 32, .stored = 0x01, .check_at = 62, .ok = false},
    {.label = "1100 bytes: one dot; byte 31 of the second kilobyte is no check byte",
     .file = Repeat("01", 1100) + "\r\n",
     .console = CheckLine("01") + kTakeZero + ".",
     .image = Repeat("01", 1100) + "\r",
     .kilobytes = 1, .bytes = 76, .sum = (1100 * 2 - 1) % 256, .stored = 0x01, .check_at = 62,
     .ok = true},
    {.label = "26000 characters fit",
     .file = k13000Pairs,
     .console = CheckLine("00") + Repeat(".", 12),
     .image = k13000Pairs,
     .kilobytes = 12, .bytes = 712, .sum = 13000 % 256, .stored = 0, .check_at = 62, .ok = true},
    {.label = "the 26001st character, a line end, is too long",
     .file = k13000Pairs + "\r\n",
     .console = CheckLine("00") + Repeat(".", 12) + kTooLong,
     .image = k13000Pairs + "\r",
     .kilobytes = 12, .bytes = 712, .sum = 13000 % 256, .stored = 0, .check_at = 62, .ok = false},
    {.label = "each character beyond 26000 repeats the message; the pair is finished",
     .file = k13000Pairs + "0102\r\n",
     .console = CheckLine("00") + Repeat(".", 12) + kTooLong + kTooLong,
     .image = k13000Pairs + "01",
     .kilobytes = 12, .bytes = 713, .sum = (13000 + 2) % 256, .stored = 0, .check_at = 62,
     .ok = false},
    {.label = "too long and no hex for one character: too long first",
     .file = k13000Pairs + "x1\r\n",
     .console = CheckLine("00") + Repeat(".", 12) + kTooLong + NoHex('x') + kTooLong,
     .image = k13000Pairs + "x1",
     .kilobytes = 12, .bytes = 713, .sum = (13000 + 2) % 256, .stored = 0, .check_at = 62,
     .ok = false},
};

TEST_F(ProImageTest, ReadImageDecodesSumsAndReports) {
  // One fixture serves the whole table, so a row such as the empty file also checks that the
  // counts and the stored value start again from 0.
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.label);
    std::string console = ReadPro(c.file);
    EXPECT_EQ(Printable(c.console), Printable(console));
    EXPECT_EQ(Printable(c.image), Printable(Image()));
    EXPECT_EQ(c.kilobytes, ByteCounter.kilobytes);
    EXPECT_EQ(c.bytes, ByteCounter.bytes);
    EXPECT_EQ(c.sum, ImageSum);
    EXPECT_EQ(c.stored, StoredCheck);
    EXPECT_EQ(c.check_at, CheckDigitsAt);
    EXPECT_EQ(c.ok, ImageOk);
  }
}

// Looks past ImageLength at the whole array: ABCD and a CR were stored, and resetting the length
// alone would leave them there.
TEST_F(ProImageTest, ClearImageEmptiesTheImage) {
  ReadPro("ABCD\r\n");
  ClearImage();
  EXPECT_EQ(0, ImageLength);
  for (unsigned char c : TextImage) ASSERT_EQ(0, c);
}

// 0x1AB has more than eight bits and gives AB, while 0x0F keeps its leading 0, so each value gives
// two digits.
TEST_F(ProImageTest, WriteHexByteUsesTheLowEightBits) {
  const struct {
    int value = 0;
    const char* digits = "";
  } cases[] = {
      {.value = 0x00, .digits = "00"},
      {.value = 0x0F, .digits = "0F"},
      {.value = 0xE0, .digits = "E0"},
      {.value = 0x1AB, .digits = "AB"},
  };
  for (const auto& c : cases) {
    BeginConsole();
    WriteHexByte(c.value);
    EXPECT_EQ(c.digits, EndConsole()) << c.value;
  }
}

// ---------------------------------------------------------------------------
// Rewriting

struct ReplaceCase {
  const char* label = "";
  std::string file = {};
  // Need not be the right check value, as ReplaceFile writes what it is given. The first row
  // passes DE although its bytes sum to 37, for which the computed value would be 256 - 37 = 219,
  // that is DB.
  int value = 0;
  std::string after = {};    // IN.PRO after ReplaceFile
  std::string console = {};  // written while rewriting
};

// The image holds a line end as one CR and nothing from Ctrl-Z on. A rewrite therefore gives CR LF
// for each CR and cannot bring back what followed Ctrl-Z. A last line read without its end is
// written without one.
const ReplaceCase kReplaceCases[] = {
    {.label = "the check digits on the first line are replaced",
     .file = Repeat("00", 31) + "5A" + "0102\r\n",
     .value = 0xDE,
     .after = Repeat("00", 31) + "DE" + "0102\r\n",
     .console = ""},
    {.label = "check byte on the second line: exactly its two digits change",
     .file = Repeat("01", 16) + "\r\n" + Repeat("01", 15) + "7F" + "02\r\n",
     .value = 0xC1,
     .after = Repeat("01", 16) + "\r\n" + Repeat("01", 15) + "C1" + "02\r\n",
     .console = ""},
    {.label = "CR LF at every line end, nothing from Ctrl-Z on, no end added",
     .file = Repeat("00", 16) + "\r" + Repeat("00", 15) + "5A\r\n\r\n0102\x1A" + "JUNK\r\n",
     .value = 0xDB,
     .after = Repeat("00", 16) + "\r\n" + Repeat("00", 15) + "DB\r\n\r\n0102",
     .console = ""},
    {.label = "without a check byte only the line ends are renewed",
     .file = "01\r02\r\n\r\n03",
     .value = 0x77,
     .after = "01\r\n02\r\n\r\n03",
     .console = ""},
    {.label = "2048 bytes: two dots while writing",
     .file = HexLines(64, 32, "00"),
     .value = 0x00,
     .after = HexLines(64, 32, "00"),
     .console = ".."},
};

TEST_F(ProImageTest, ReplaceFileWritesTheImageUnderTheSameName) {
  for (const ReplaceCase& c : kReplaceCases) {
    SCOPED_TRACE(c.label);
    ReadPro(c.file);
    // RunDosCommandLine tests the same flag before it calls ReplaceFile, so a case with a reading
    // error has no place in this table.
    ASSERT_TRUE(ImageOk);
    const Replaced r = Replace(c.value);
    EXPECT_TRUE(r.replaced);
    EXPECT_EQ(Printable(c.console), Printable(r.console));
    EXPECT_EQ(Printable(c.after), Printable(FileContent("IN.PRO").value_or("")));
    // The copy has taken the name IN.PRO, so IN.PRC must be gone.
    EXPECT_EQ(std::set<std::string>{"IN.PRO"}, FolderEntries());
  }
}

// Two lines of 32 bytes and one of 5 make 69. Writing counts again from 0; going on from the count
// of the reading would end at 138.
TEST_F(ProImageTest, ReplaceFileResetsTheByteCounterForWriting) {
  ReadPro(HexLines(2, 32, "00") + HexLines(1, 5, "00"));
  EXPECT_EQ(69, ByteCounter.bytes);
  EXPECT_TRUE(Replace(0).replaced);
  EXPECT_EQ(0, ByteCounter.kilobytes);
  EXPECT_EQ(69, ByteCounter.bytes);
}

// In the two link cases IN.PRC and IN.PRO lead to one file, so opening the temporary name for
// writing would empty the very text to be kept. ReplaceFile has to refuse before it writes.
TEST_F(ProImageTest, ReplaceFileLeavesTheFileAloneWhenTheCopyCannotBeMade) {
  const std::string file = Repeat("00", 31) + "5A\r\n";
  const struct {
    const char* label = "";
    void (*prepare)() = nullptr;
  } cases[] = {
      {.label = "read-only temporary file",
       .prepare = [] { WriteFiles(".", {{"IN.PRC", "OLD", 0444}}); }},
      {.label = "a folder under the temporary name", .prepare = [] { mkdir("IN.PRC", 0755); }},
      {.label = "the temporary name is a hard link to the file",
       .prepare = [] { ASSERT_EQ(0, link("IN.PRO", "IN.PRC")); }},
      {.label = "the temporary name is a symbolic link to the file",
       .prepare = [] { ASSERT_EQ(0, symlink("IN.PRO", "IN.PRC")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ReadPro(file);
    // Comes after ReadPro, since link needs an existing IN.PRO.
    c.prepare();
    const Replaced r = Replace(0xE0);
    EXPECT_FALSE(r.replaced);
    EXPECT_EQ("Error to create IN.PRC.\r\n", r.console);
    EXPECT_EQ(Printable(file), Printable(FileContent("IN.PRO").value_or("")));
    // Takes away the file, folder or link that prepare made, so that the next case starts without
    // a temporary name.
    RemoveFolder("IN.PRC");
  }
}

}  // namespace
