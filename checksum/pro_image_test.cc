#include "checksum/pro_image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "testing/program_run.h"
#include "testing/quentavo_expected.h"
#include "testing/whole_file.h"
#include "textio/textio.h"

namespace {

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
  void BeginConsole() {
    saved_output_ = StandardOutput;
    StandardOutput = TextHandle{};
    ASSERT_EQ(0, CreateWrite(StandardOutput, MakeString(kMaxHandleName, kConsoleFile)));
  }

  std::string EndConsole() {
    EXPECT_EQ(0, CloseText(StandardOutput));
    StandardOutput = saved_output_;
    std::string console = ReadWholeFile(kConsoleFile).value_or("");
    unlink(kConsoleFile);
    return console;
  }

  // Reads `content` as IN.PRO; returns what was written to the console.
  std::string ReadPro(const std::string& content) {
    WriteFiles(".", {{"IN.PRO", content}});
    EXPECT_EQ(0, OpenExclusive(input_, MakeString(kFileNameCapacity, "IN.PRO")));
    BeginConsole();
    ClearImage();
    ReadImage(input_);
    std::string console = EndConsole();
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
    const bool replaced = ReplaceFile(MakeString(kFileNameCapacity, "IN.PRO"), value, input_, output_);
    return {.replaced = replaced, .console = EndConsole()};
  }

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
  const char* label;
  std::string file;
  std::string console;  // messages and dots written while reading
  std::string image;    // TextImage up to ImageLength
  int kilobytes;
  int bytes;
  int sum;              // ImageSum
  int stored;           // StoredCheck
  int check_at;         // CheckDigitsAt
  bool ok;              // ImageOk
};

const std::string k13000Pairs = Repeat("00", 13000);  // 26000 characters

const ReadCase kReadCases[] = {
    {"32 bytes all 00 but the check byte: the check value is E0 (sum 32)",
     Repeat("00", 31) + "5A\r\n", CheckLine("5A") + kTakeZero,
     Repeat("00", 31) + "5A\r", 0, 32, 32, 0x5A, 62, true},
    {"a stored check byte of 00 writes no Take zero line",
     Repeat("00", 32) + "\r\n", CheckLine("00"), Repeat("00", 32) + "\r", 0,
     32, 32, 0x00, 62, true},
    {"each byte adds its value plus one",
     "FF7F" + Repeat("00", 29) + "C3" + "10\r\n", CheckLine("C3") + kTakeZero,
     "FF7F" + Repeat("00", 29) + "C310\r", 0, 33,
     (0x100 + 0x80 + 29 + 1 + 0x11) % 256, 0xC3, 62, true},
    {"check byte on the second line is found by its byte number",
     Repeat("01", 16) + "\r\n" + Repeat("01", 15) + "7F\r\n",
     CheckLine("7F") + kTakeZero,
     Repeat("01", 16) + "\r" + Repeat("01", 15) + "7F\r", 0, 32, 63, 0x7F,
     33 + 30, true},
    {"fewer than 32 bytes: no check byte, stored value 0", "FF01\r\n", "",
     "FF01\r", 0, 2, 2, 0, kNoCheckDigits, true},
    {"empty file", "", "", "", 0, 0, 0, 0, kNoCheckDigits, true},
    {"empty lines each store one CR", "\r\n\r\n0102\r\n\r\n", "",
     "\r\r0102\r\r", 0, 2, 5, 0, kNoCheckDigits, true},
    {"a CR alone ends a line; the last line may lack its end", "01\r02", "",
     "01\r02", 0, 2, 5, 0, kNoCheckDigits, true},
    {"Ctrl-Z ends the text; nothing after it is read",
     "0102\r\n\x1A" "0304\r\n", "", "0102\r", 0, 2, 5, 0, kNoCheckDigits, true},
    {"lower-case digits are refused; reading stops after the pair",
     "0a01\r\n", NoHex('a'), "0a", 0, 1, 1, 0, kNoCheckDigits, false},
    {"an error in the high digit still reads the low one", "x5FF\r\n",
     NoHex('x'), "x5", 0, 1, 6, 0, kNoCheckDigits, false},
    {"the refused character is shown with its top bit cleared",
     "\xE1" "0\r\n", NoHex('a'), "\xE1" "0", 0, 1, 1, 0,
     kNoCheckDigits, false},
    {"odd digit count: the CR is read as the second digit",
     "ABC\r\n01\r\n", NoHex('\r'), "ABC\r", 0, 2,
     (0xAB + 1 + 0xC0 + 1) % 256, 0, kNoCheckDigits, false},
    {"LF-only line ends: the LF is no digit", "01\n02\n",
     NoHex('\n'), "01\n0", 0, 2, 3, 0, kNoCheckDigits, false},
    {"a blank is no digit", "01 02\r\n", NoHex(' '), "01 0", 0, 2, 3,
     0, kNoCheckDigits, false},
    {"Ctrl-Z inside a pair is read as its digit", "010\x1A" "03\r\n",
     NoHex('\x1A'), "010\x1A", 0, 2, 3, 0, kNoCheckDigits, false},
    {"the physical end inside a pair reads as Ctrl-Z", "010",
     NoHex('\x1A'), "010\x1A", 0, 2, 3, 0, kNoCheckDigits, false},
    {"reading stops after the pair in error, before the check byte",
     "0G" + Repeat("00", 40) + "\r\n", NoHex('G'), "0G", 0, 1, 1, 0,
     kNoCheckDigits, false},
    {"an error in the check byte's own pair is reported before it",
     Repeat("00", 31) + "Z1\r\n", NoHex('Z') + CheckLine("01") + kTakeZero,
     Repeat("00", 31) + "Z1", 0, 32, 32, 0x01, 62, false},
    {"1100 bytes: one dot; byte 31 of the second kilobyte is no check byte",
     Repeat("01", 1100) + "\r\n", CheckLine("01") + kTakeZero + ".",
     Repeat("01", 1100) + "\r", 1, 76, (1100 * 2 - 1) % 256, 0x01, 62, true},
    {"26000 characters fit", k13000Pairs,
     CheckLine("00") + Repeat(".", 12), k13000Pairs, 12, 712, 13000 % 256, 0,
     62, true},
    {"the 26001st character, a line end, is too long", k13000Pairs + "\r\n",
     CheckLine("00") + Repeat(".", 12) + kTooLong, k13000Pairs + "\r", 12, 712,
     13000 % 256, 0, 62, false},
    {"each character beyond 26000 repeats the message; the pair is finished",
     k13000Pairs + "0102\r\n",
     CheckLine("00") + Repeat(".", 12) + kTooLong + kTooLong,
     k13000Pairs + "01", 12, 713, (13000 + 2) % 256, 0, 62, false},
    {"too long and no hex for one character: too long first",
     k13000Pairs + "x1\r\n",
     CheckLine("00") + Repeat(".", 12) + kTooLong + NoHex('x') +
         kTooLong,
     k13000Pairs + "x1", 12, 713, (13000 + 2) % 256, 0, 62, false},
};

TEST_F(ProImageTest, ReadImageDecodesSumsAndReports) {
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

TEST_F(ProImageTest, ClearImageEmptiesTheImage) {
  ReadPro("ABCD\r\n");
  ClearImage();
  EXPECT_EQ(0, ImageLength);
  for (unsigned char c : TextImage) ASSERT_EQ(0, c);
}

TEST_F(ProImageTest, WriteHexByteUsesTheLowEightBits) {
  const struct {
    int value;
    const char* digits;
  } cases[] = {{0x00, "00"}, {0x0F, "0F"}, {0xE0, "E0"}, {0x1AB, "AB"}};
  for (const auto& c : cases) {
    BeginConsole();
    WriteHexByte(c.value);
    EXPECT_EQ(c.digits, EndConsole()) << c.value;
  }
}

// ---------------------------------------------------------------------------
// Rewriting

struct ReplaceCase {
  const char* label;
  std::string file;
  int value;
  std::string after;    // IN.PRO after ReplaceFile
  std::string console;  // written while rewriting
};

const ReplaceCase kReplaceCases[] = {
    {"the check digits on the first line are replaced",
     Repeat("00", 31) + "5A" + "0102\r\n", 0xDE,
     Repeat("00", 31) + "DE" + "0102\r\n", ""},
    {"check byte on the second line: exactly its two digits change",
     Repeat("01", 16) + "\r\n" + Repeat("01", 15) + "7F" + "02\r\n", 0xC1,
     Repeat("01", 16) + "\r\n" + Repeat("01", 15) + "C1" + "02\r\n", ""},
    {"CR LF at every line end, nothing from Ctrl-Z on, no end added",
     Repeat("00", 16) + "\r" + Repeat("00", 15) + "5A\r\n\r\n0102\x1A" +
         "JUNK\r\n",
     0xDB,
     Repeat("00", 16) + "\r\n" + Repeat("00", 15) + "DB\r\n\r\n0102", ""},
    {"without a check byte only the line ends are renewed",
     "01\r02\r\n\r\n03", 0x77, "01\r\n02\r\n\r\n03", ""},
    {"2048 bytes: two dots while writing", HexLines(64, 32, "00"), 0x00,
     HexLines(64, 32, "00"), ".."},
};

TEST_F(ProImageTest, ReplaceFileWritesTheImageUnderTheSameName) {
  for (const ReplaceCase& c : kReplaceCases) {
    SCOPED_TRACE(c.label);
    ReadPro(c.file);
    ASSERT_TRUE(ImageOk);
    const Replaced r = Replace(c.value);
    EXPECT_TRUE(r.replaced);
    EXPECT_EQ(Printable(c.console), Printable(r.console));
    EXPECT_EQ(Printable(c.after), Printable(ReadWholeFile("IN.PRO").value_or("")));
    EXPECT_EQ(std::set<std::string>{"IN.PRO"}, FolderEntries());
  }
}

TEST_F(ProImageTest, ReplaceFileResetsTheByteCounterForWriting) {
  ReadPro(HexLines(2, 32, "00") + HexLines(1, 5, "00"));
  EXPECT_EQ(69, ByteCounter.bytes);
  EXPECT_TRUE(Replace(0).replaced);
  EXPECT_EQ(0, ByteCounter.kilobytes);
  EXPECT_EQ(69, ByteCounter.bytes);
}

TEST_F(ProImageTest, ReplaceFileLeavesTheFileAloneWhenTheCopyCannotBeMade) {
  const std::string file = Repeat("00", 31) + "5A\r\n";
  const struct {
    const char* label;
    void (*prepare)();
  } cases[] = {
      {"read-only temporary file",
       [] {
         WriteFiles(".", {{"IN.PRC", "OLD", 0444}});
       }},
      {"a folder under the temporary name", [] { mkdir("IN.PRC", 0755); }},
      {"the temporary name is a hard link to the file",
       [] { ASSERT_EQ(0, link("IN.PRO", "IN.PRC")); }},
      {"the temporary name is a symbolic link to the file",
       [] { ASSERT_EQ(0, symlink("IN.PRO", "IN.PRC")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ReadPro(file);
    c.prepare();
    const Replaced r = Replace(0xE0);
    EXPECT_FALSE(r.replaced);
    EXPECT_EQ("Error to create IN.PRC.\r\n", r.console);
    EXPECT_EQ(Printable(file), Printable(ReadWholeFile("IN.PRO").value_or("")));
    RemoveFolder("IN.PRC");
  }
}

}  // namespace
