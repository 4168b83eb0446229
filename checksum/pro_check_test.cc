/*
 * Holds CheckProBytes, FixedProBytes and the check-value rule to written-out answers, and then
 * holds CheckProBytes to what ReadImage finds in the same bytes. One table of labelled texts feeds
 * both the verdict test and the comparison with ReadImage, so a case added there runs through
 * both. Offsets, pair counts, the cut at kDecidingBytes and the corrected bytes have cases of
 * their own. The earlier tests only call functions on strings, while the last works in a temporary
 * folder and through the global image state and StandardOutput, which its fixture prepares anew
 * for each text.
 */
#include "checksum/pro_check.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checksum/pro_image.h"
#include "testing/program_run.h"
#include "textio/dos/textio.h"

namespace {

// 32 bytes, all 00 but the check byte: the check value is E0.
const std::string kZeros = Repeat("00", 31);
// 26000 characters of digits on one line.
const std::string k13000Pairs = Repeat("00", 13000);
// 400 lines of 32 pairs: 26000 characters, each line end counted as one.
const std::string k400Lines = Repeat(Repeat("00", 32) + "\n", 400);

// One text and what checking it must give. The defaults describe a valid file with zero check
// values, so a case names only the fields that differ; an invalid case thereby also demands that
// stored and computed are 0, even when the fault comes after the check byte.
struct CheckCase {
  std::string label;
  std::string bytes;
  ProVerdict verdict = ProVerdict::kOk;
  int stored = 0;
  int computed = 0;
  ProFault fault = ProFault::kNone;
  long line = 0;
  long column = 0;
};

const std::vector<CheckCase> kCheckCases = {
    {.label = "right, CR LF", .bytes = kZeros + "E0\r\n", .stored = 0xE0, .computed = 0xE0},
    {.label = "right, LF", .bytes = kZeros + "E0\n", .stored = 0xE0, .computed = 0xE0},
    {.label = "right, no line end at all", .bytes = kZeros + "E0", .stored = 0xE0,
     .computed = 0xE0},
    {.label = "wrong, CR LF", .bytes = kZeros + "5A\r\n", .verdict = ProVerdict::kWrong,
     .stored = 0x5A, .computed = 0xE0},
    {.label = "wrong, LF", .bytes = kZeros + "5A\n", .verdict = ProVerdict::kWrong,
     .stored = 0x5A, .computed = 0xE0},
    {.label = "each byte adds its value plus one",
     .bytes = "FF7F" + Repeat("00", 29) + "C3" + "10\n", .verdict = ProVerdict::kWrong,
     .stored = 0xC3, .computed = 256 - (0x100 + 0x80 + 29 + 1 + 0x11) % 256},
    {.label = "the check byte on the second line, lone CRs and mixed line ends",
     .bytes = Repeat("01", 16) + "\r" + Repeat("01", 15) + "7F\n\r\n01\r\n",
     .verdict = ProVerdict::kWrong, .stored = 0x7F, .computed = 256 - 65},
    {.label = "a Ctrl-Z ends the text: nothing after it counts",
     .bytes = kZeros + "E0\r\n\x1A" "junk\n", .stored = 0xE0, .computed = 0xE0},
    {.label = "26000 characters fit", .bytes = k13000Pairs, .verdict = ProVerdict::kWrong,
     .stored = 0, .computed = 256 - 13000 % 256},
    {.label = "26000 characters in lines fit, line ends counted as one",
     .bytes = k400Lines, .stored = 0, .computed = (256 - 12800 % 256) % 256},
    {.label = "fewer than 32 bytes", .bytes = "0102\n", .verdict = ProVerdict::kNoCheckByte,
     .computed = 0xFB},
    {.label = "an empty file", .bytes = "", .verdict = ProVerdict::kNoCheckByte},
    {.label = "empty lines only", .bytes = "\n\r\n\r", .verdict = ProVerdict::kNoCheckByte},
    {.label = "a Ctrl-Z before the check byte",
     .bytes = "0102\x1A" + kZeros + "E0\n", .verdict = ProVerdict::kNoCheckByte,
     .computed = 0xFB},
    {.label = "lower-case digit", .bytes = "0a", .verdict = ProVerdict::kInvalid,
     .fault = ProFault::kLowerCaseDigit, .line = 1, .column = 2},
    {.label = "lower-case digit on the third LF line", .bytes = "00\n00\n0b\n",
     .verdict = ProVerdict::kInvalid, .fault = ProFault::kLowerCaseDigit, .line = 3,
     .column = 2},
    {.label = "lower-case digit on the third CR LF line", .bytes = "00\r\n00\r\nf0\r\n",
     .verdict = ProVerdict::kInvalid, .fault = ProFault::kLowerCaseDigit, .line = 3,
     .column = 1},
    {.label = "lone CRs and empty lines count as lines", .bytes = "00\r\r\n\n00\r0g",
     .verdict = ProVerdict::kInvalid, .fault = ProFault::kOtherCharacter, .line = 5,
     .column = 2},
    {.label = "odd digit before the line end", .bytes = "ABC\r\n01\r\n",
     .verdict = ProVerdict::kInvalid, .fault = ProFault::kOddDigit, .line = 1, .column = 3},
    {.label = "odd digit at the physical end", .bytes = "0102030",
     .verdict = ProVerdict::kInvalid, .fault = ProFault::kOddDigit, .line = 1, .column = 7},
    {.label = "odd digit before a Ctrl-Z", .bytes = "01\n1\x1A" "2",
     .verdict = ProVerdict::kInvalid, .fault = ProFault::kOddDigit, .line = 2, .column = 1},
    {.label = "a blank", .bytes = "01 02\n", .verdict = ProVerdict::kInvalid,
     .fault = ProFault::kOtherCharacter, .line = 1, .column = 3},
    {.label = "a letter beyond F", .bytes = "0G\n", .verdict = ProVerdict::kInvalid,
     .fault = ProFault::kOtherCharacter, .line = 1, .column = 2},
    {.label = "a byte above 127 (a with an accent in code page 437)", .bytes = "\x85" "0",
     .verdict = ProVerdict::kInvalid, .fault = ProFault::kOtherCharacter, .line = 1,
     .column = 1},
    {.label = "a NUL byte", .bytes = std::string("01\0" "2", 4), .verdict = ProVerdict::kInvalid,
     .fault = ProFault::kOtherCharacter, .line = 1, .column = 3},
    {.label = "an error in the check byte's own pair", .bytes = kZeros + "Z1\n",
     .verdict = ProVerdict::kInvalid, .fault = ProFault::kOtherCharacter, .line = 1,
     .column = 63},
    {.label = "an error after the check byte", .bytes = kZeros + "E0\r\n00x0\r\n",
     .verdict = ProVerdict::kInvalid, .fault = ProFault::kOtherCharacter, .line = 2,
     .column = 3},
    {.label = "too long: the 26001st character is a line end", .bytes = k13000Pairs + "\n",
     .verdict = ProVerdict::kInvalid, .fault = ProFault::kTooLong, .line = 1,
     .column = 26001},
    {.label = "too long: the 26001st character begins a pair",
     .bytes = k13000Pairs + "0102", .verdict = ProVerdict::kInvalid,
     .fault = ProFault::kTooLong, .line = 1, .column = 26001},
    {.label = "too long comes before a bad character in the same place",
     .bytes = k13000Pairs + "x1", .verdict = ProVerdict::kInvalid,
     .fault = ProFault::kTooLong, .line = 1, .column = 26001},
    {.label = "too long on line 401 of 32 pairs", .bytes = k400Lines + "0",
     .verdict = ProVerdict::kInvalid, .fault = ProFault::kTooLong, .line = 401,
     .column = 1},
    {.label = "too long: the 26001st character is a pair's second digit",
     .bytes = "\n" + Repeat("00", 12999) + "01", .verdict = ProVerdict::kInvalid,
     .fault = ProFault::kTooLong, .line = 2, .column = 26000},
};

// What CheckProBytes must find for `c`.
ProCheck Expected(const CheckCase& c, const ProCheck& found) {
  ProCheck want = found;  // bytes and check_at are held by other tests
  want.verdict = c.verdict;
  want.stored = c.stored;
  want.computed = c.computed;
  want.fault = c.fault;
  want.line = c.line;
  want.column = c.column;
  return want;
}

// Compares field by field rather than as whole structs, so that a failure shows which field is off
// under the case's label.
TEST(ProCheck, FindsTheVerdictOrTheFirstFault) {
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.label);
    const ProCheck found = CheckProBytes(c.bytes);
    const ProCheck want = Expected(c, found);
    EXPECT_EQ(want.verdict, found.verdict);
    EXPECT_EQ(want.stored, found.stored);
    EXPECT_EQ(want.computed, found.computed);
    EXPECT_EQ(want.fault, found.fault);
    EXPECT_EQ(want.line, found.line);
    EXPECT_EQ(want.column, found.column);
    // An offset is given exactly when there is a usable check byte: short texts and invalid ones
    // both report kNoCheckOffset, even if the fault comes after byte 31.
    EXPECT_EQ(found.verdict == ProVerdict::kOk || found.verdict == ProVerdict::kWrong,
              found.check_at != kNoCheckOffset);
  }
}

// Offsets count raw bytes, so a CR LF takes two places here although it is one character towards
// the capacity. With 16 pairs on the first line the check byte stands at 32 + 2 + 30 = 64, after a
// lone LF at 63. Pairs read before a fault are still counted.
TEST(ProCheck, FindsTheCheckByteAndCountsThePairs) {
  const struct {
    std::string label;
    std::string bytes;
    size_t check_at;
    long pairs;
  } cases[] = {
      {.label = "first line", .bytes = kZeros + "5A0102\r\n", .check_at = 62, .pairs = 34},
      {.label = "second line after a CR LF",
       .bytes = Repeat("01", 16) + "\r\n" + Repeat("01", 16) + "\r\n",
       .check_at = 32 + 2 + 30, .pairs = 32},
      {.label = "second line after an LF", .bytes = Repeat("01", 16) + "\n" + Repeat("01", 16),
       .check_at = 32 + 1 + 30, .pairs = 32},
      {.label = "after empty lines", .bytes = "\r\n\n\r" + kZeros + "E0", .check_at = 4 + 62,
       .pairs = 32},
      {.label = "none, and the pairs before a fault", .bytes = "0102x0",
       .check_at = kNoCheckOffset, .pairs = 2},
      {.label = "13000 pairs, the fast road", .bytes = k13000Pairs, .check_at = 62,
       .pairs = 13000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ProCheck found = CheckProBytes(c.bytes);
    EXPECT_EQ(c.check_at, found.check_at);
    EXPECT_EQ(c.pairs, found.bytes);
  }
}

// kDecidingBytes comes to 2 * 26001 + 2 = 52004. Lines of bare CR LF use the most bytes per
// character, two, so their 26001st character ends at byte 52002, still inside the part that is
// kept.
TEST(ProCheck, BytesBeyondTheDecidingOnesChangeNothing) {
  const std::string cases[] = {
      // The longest road to the 26001st character: lines as short as can be.
      Repeat("\r\n", 30000),
      Repeat("\r", 60000),
      Repeat("00\r\n", 20000),
      Repeat("0123456789ABCDEF", 10000),
      k400Lines + "\x1A" + Repeat("x", 100000),
  };
  for (const std::string& bytes : cases) {
    // Without this a text too short to be cut would be compared with itself and prove nothing.
    ASSERT_GT(bytes.size(), kDecidingBytes);
    // Compares the whole ProCheck, so the verdict, the fault's position and the pair count must
    // all survive the cut.
    EXPECT_EQ(CheckProBytes(bytes), CheckProBytes(bytes.substr(0, kDecidingBytes)))
        << Printable(bytes.substr(0, 40));
  }
}

// In the first case the added 01 brings the sum from 32 to 34, so the new digits are 256 - 34 =
// DE; the 01 after a Ctrl-Z would not count, which is why that case keeps E0.
TEST(ProCheck, FixedBytesChangeOnlyTheCheckDigits) {
  const struct {
    std::string label;
    std::string bytes;
    std::string fixed;
  } cases[] = {
      {.label = "CR LF stays CR LF", .bytes = kZeros + "5A\r\n01\r\n",
       .fixed = kZeros + "DE\r\n01\r\n"},
      {.label = "LF stays LF", .bytes = kZeros + "5A\n01\n", .fixed = kZeros + "DE\n01\n"},
      {.label = "mixed line ends and no final one",
       .bytes = Repeat("01", 16) + "\r" + Repeat("01", 15) + "7F\n\r\n01",
       .fixed = Repeat("01", 16) + "\r" + Repeat("01", 15) + "BF\n\r\n01"},
      {.label = "a Ctrl-Z and what follows it stay", .bytes = kZeros + "5A\n\x1A" "junk\r",
       .fixed = kZeros + "E0\n\x1A" "junk\r"},
      {.label = "a right file stays as it is", .bytes = kZeros + "E0\n", .fixed = kZeros + "E0\n"},
      {.label = "no check byte: unchanged", .bytes = "0102\n", .fixed = "0102\n"},
      {.label = "invalid: unchanged", .bytes = kZeros + "5A\n0g\n", .fixed = kZeros + "5A\n0g\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ProCheck check = CheckProBytes(c.bytes);
    const std::string fixed = FixedProBytes(c.bytes, check);
    EXPECT_EQ(Printable(c.fixed), Printable(fixed));
    // Checks the result a second time. The check byte counts as 0 in the sum, so rewriting its
    // digits cannot change the computed value, and one correction is enough to turn kWrong into
    // kOk.
    const ProCheck again = CheckProBytes(fixed);
    if (check.verdict == ProVerdict::kWrong) {
      EXPECT_EQ(ProVerdict::kOk, again.verdict);
      EXPECT_EQ(check.computed, again.stored);
    } else {
      // Right, short and invalid texts must come back with the same findings in every field.
      EXPECT_EQ(check, again);
    }
  }
}

TEST(ProCheck, TheRuleMakesTheSumAMultipleOf256) {
  // With the check value in its place the sum of (value + 1) over every
  // byte is a multiple of 256, whatever the other bytes sum to.
  for (int sum = 0; sum < 256; ++sum) {
    // A sum of 0 calls for 0, not 256, which would not fit in a byte.
    const int check = CheckValue(static_cast<uint8_t>(sum));
    EXPECT_EQ(0, (sum + check) % 256) << sum;
  }
  EXPECT_EQ(2, AddToCheckSum(0, 1));
  // 0 + 255 + 1 is 256 and wraps to 0: an FF byte leaves the running sum as it was.
  EXPECT_EQ(0, AddToCheckSum(0, 255));
  EXPECT_EQ(0xE0, CheckValue(32));
}

// ---------------------------------------------------------------------------
// Held against the DOS program's reading

// `bytes` with every LF that does not follow a CR made CR LF: the same
// lines as the DOS program reads them.
std::string DosLineEnds(const std::string& bytes) {
  std::string dos;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Looks back in the input, not in the output, so a CR added here is never taken for one that
    // was there: "\n\n" becomes two CR LF pairs, while an existing CR LF stays as it is.
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) dos += '\r';
    dos += bytes[i];
  }
  return dos;
}

// The DOS program's image of a file, read with its standard output bound
// to a file of its own.
class AgainstTheDosReading : public InTempFolder {
 protected:
  // Leaves its findings in the globals of pro_image, which the test reads right after the call;
  // the next call overwrites them.
  void ReadTheDosWay(const std::string& bytes) {
    WriteFiles(".", {{"IN.PRO", bytes}});
    TextHandle saved = StandardOutput;
    // ReadImage reports the check byte, progress dots and errors on StandardOutput, so a fresh
    // handle stands in for it until the saved one is put back.
    StandardOutput = TextHandle{};
    // The last case's console, which need not be DOS text, is not replaced.
    std::remove("CONSOLE.TXT");
    ASSERT_EQ(0, CreateWrite(StandardOutput, MakeString(kMaxHandleName, "CONSOLE.TXT")));
    TextHandle in;
    ASSERT_EQ(0, OpenRead(in, MakeString(kMaxHandleName, "IN.PRO")));
    // ReadImage resets the counters and the sum but not ImageLength. Without this call each text
    // would be stored behind the last one and would soon run past the capacity.
    ClearImage();
    ReadImage(in);
    EXPECT_EQ(0, CloseText(in));
    EXPECT_EQ(0, CloseText(StandardOutput));
    StandardOutput = saved;
  }
};

// Every table case is read both ways, with its line ends first made those the DOS reading takes as
// line ends.
TEST_F(AgainstTheDosReading, EveryCaseGivesTheSameVerdictSumAndCheckByte) {
  std::vector<std::string> inputs;
  for (const CheckCase& c : kCheckCases) inputs.push_back(DosLineEnds(c.bytes));
  // 1100 pairs carry ByteCounter past its first kilobyte, to 1 K and 76 bytes. Each FF adds 256,
  // so 40 of them leave only the check byte's 1 in the sum, which calls for FF: a right file. The
  // last text ends before its first character.
  for (const std::string& extra :
       {std::string(Repeat("01", 1100) + "\r\n"), Repeat("FF", 40), std::string("\x1A")})
    inputs.push_back(extra);
  for (const std::string& bytes : inputs) {
    SCOPED_TRACE(Printable(bytes.substr(0, 80)));
    ReadTheDosWay(bytes);
    const ProCheck check = CheckProBytes(bytes);
    ASSERT_EQ(ImageOk, check.verdict != ProVerdict::kInvalid);
    // After an error ReadImage keeps the sum and check byte it had reached, while CheckProBytes
    // gives zeros, so only the verdict can be compared.
    if (!ImageOk) continue;
    EXPECT_EQ(CheckValue(ImageSum), check.computed);
    EXPECT_EQ(StoredCheck, check.stored);
    // Only presence is compared: CheckDigitsAt counts one CR for each line end, check_at the raw
    // bytes, so the two differ after a CR LF.
    EXPECT_EQ(CheckDigitsAt == kNoCheckDigits, check.check_at == kNoCheckOffset);
    EXPECT_EQ(ByteCounter.kilobytes * kBytesPerDot + ByteCounter.bytes, check.bytes);
    // Equal values alone do not make a file right: an empty one has sum 0, check value 0 and
    // StoredCheck 0, yet no check byte.
    EXPECT_EQ(StoredCheck == CheckValue(ImageSum) && CheckDigitsAt != kNoCheckDigits,
              check.verdict == ProVerdict::kOk);
  }
}

}  // namespace
