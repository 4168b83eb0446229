// The .PRO format and its check byte, on a file's bytes held whole: the
// check-value rule, the check of a whole file and the corrected bytes.
// Nothing here reads a file or writes to the console.
//
// A .PRO file is a text of lines of upper-case hexadecimal digit pairs,
// high digit first. Bytes are numbered from 0 in file order, running on
// across line ends; byte CheckIndex is the check byte. A line ends at an LF,
// a CR LF or a CR alone. A Ctrl-Z, or the physical end, ends the text:
// nothing after it counts. The text may hold at most kImageCapacity
// characters, each line end counted as one.
#ifndef CHECKSUM_PRO_CHECK_H_
#define CHECKSUM_PRO_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Characters a .PRO text may hold, each line end counted as one.
constexpr int kImageCapacity = 26000;

// The byte number of the check byte.
constexpr int CheckIndex = 31;

// ---------------------------------------------------------------------------
// The check-value rule

// Adds byte `value` to `sum`, the running sum of a .PRO file: the sum modulo
// 256 of (value + 1) over its bytes, the check byte counted as 0.
constexpr uint8_t AddToCheckSum(uint8_t sum, int value) {
  return static_cast<uint8_t>(sum + value + 1);
}

// The check value of a file whose running sum is `sum`: (256 - sum) modulo
// 256, the value that makes the sum of (value + 1) over all its bytes, the
// check byte included, a multiple of 256.
constexpr int CheckValue(uint8_t sum) { return (256 - sum) % 256; }

// ---------------------------------------------------------------------------
// The check of a whole file

enum class ProVerdict : uint8_t {
  kOk,           // the stored check byte is the computed one
  kWrong,        // it is not
  kInvalid,      // the text breaks the format (see ProFault)
  kNoCheckByte,  // a valid text of fewer than CheckIndex + 1 bytes
};

// The first place where a text breaks the format.
enum class ProFault : uint8_t {
  kNone,
  kLowerCaseDigit,  // a to f where a digit is due
  kOddDigit,        // a digit whose pair is cut by a line end or the text's end
  kOtherCharacter,  // any other character where a digit is due
  kTooLong,         // the character beyond kImageCapacity
};

// "No check byte" for ProCheck::check_at.
constexpr size_t kNoCheckOffset = static_cast<size_t>(-1);

// What checking a .PRO file's bytes found.
struct ProCheck {
  ProVerdict verdict = ProVerdict::kOk;
  int stored = 0;     // the check byte as stored; 0 without one
  int computed = 0;   // the check value the content calls for
  long bytes = 0;     // the digit pairs read, up to the first fault
  size_t check_at = kNoCheckOffset;  // offset of the check byte's high digit
  // With kInvalid: the first fault, and where it stands (from 1; the column
  // counts bytes, a line end standing after its line's last byte).
  ProFault fault = ProFault::kNone;
  long line = 0;
  long column = 0;

  bool operator==(const ProCheck&) const = default;
};

// Bytes after the first kDecidingBytes never change what CheckProBytes
// finds: by then the text has ended or is too long. A reader may stop there.
constexpr size_t kDecidingBytes = 2 * (kImageCapacity + 1) + 2;

// Checks `bytes`, the whole content of a .PRO file. Never fails.
ProCheck CheckProBytes(std::string_view bytes);

// `bytes` with the check byte's two digits set to `check.computed`, where
// `check` is what CheckProBytes(bytes) found: every other byte, line ends
// and anything after a Ctrl-Z included, stays as it is. Bytes without a
// check byte, or invalid ones, are given back unchanged.
std::string FixedProBytes(std::string_view bytes, const ProCheck& check);

#endif  // CHECKSUM_PRO_CHECK_H_
