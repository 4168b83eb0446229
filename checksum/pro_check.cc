/*
 * Walks the bytes of a .PRO text once, turning each into a class by table lookup, and keeps a
 * running sum, a pair count and a capacity count along the way. Up to and including the check byte
 * each pair takes the careful road; after it, a tight loop takes runs of good pairs and hands
 * anything else back to the careful road, which names the fault. Line and column are worked out
 * only once a fault is found, by a second walk from the start. The correction relies on the offset
 * found by the check, so both must be given the same bytes.
 */
#include "checksum/pro_check.h"

#include <algorithm>
#include <array>

#include "checksum/pro_image.h"
#include "textio/host/line_end_bytes.h"

namespace {

// What a byte is where a digit may stand: its value 0 to 15, or one of
// these classes.
constexpr uint8_t kLineEnd = 0x80;
constexpr uint8_t kTextEnd = 0x81;
constexpr uint8_t kLowerCase = 0x82;
constexpr uint8_t kOther = 0x83;
// Digit values 0 to 15 leave this bit clear, so one test on two classes joined by OR shows whether
// both are digits.
constexpr uint8_t kNotADigit = 0x80;  // the bit all the classes share

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if (c >= '0' && c <= '9') classes[c] = static_cast<uint8_t>(c - '0');
    else if (c >= 'A' && c <= 'F') classes[c] = static_cast<uint8_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') classes[c] = kLowerCase;
    else if (c == kCR || c == kLF) classes[c] = kLineEnd;
    else if (c == kCtrlZ) classes[c] = kTextEnd;
    else classes[c] = kOther;
  }
  return classes;
}

constexpr std::array<uint8_t, 256> kClass = MakeClasses();

bool IsDigit(uint8_t cls) { return (cls & kNotADigit) == 0; }

ProFault FaultOf(uint8_t cls) {
  return cls == kLowerCase ? ProFault::kLowerCaseDigit : ProFault::kOtherCharacter;
}

// The check after a fault at offset `at` of `bytes`: its line and column.
ProCheck Invalid(ProCheck check, ProFault fault, std::string_view bytes, size_t at) {
  check.verdict = ProVerdict::kInvalid;
  check.fault = fault;
  // The check byte may already have been read when a later fault turns up, so its value and offset
  // are taken back; the pair count stays.
  check.stored = 0;
  check.check_at = kNoCheckOffset;
  check.line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < at; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == kLF || (c == kCR && (i + 1 == bytes.size() || bytes[i + 1] != kLF))) {
      ++check.line;
      line_start = i + 1;
    }
  }
  check.column = static_cast<long>(at - line_start) + 1;
  return check;
}

}  // namespace

ProCheck CheckProBytes(std::string_view bytes) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const unsigned char* p = begin;
  ProCheck check;
  long image = 0;  // characters of the text so far, a line end as one
  uint8_t sum = 0;
  auto at = [&](const unsigned char* q) { return static_cast<size_t>(q - begin); };
  for (;;) {
    // Past the check byte, whole pairs that fit in the capacity go fast.
    if (check.bytes > CheckIndex) {
      // Counted in pairs: with 25,999 characters used the room is 0, and the careful road finds
      // what crosses the capacity.
      const long room = std::min<long>((kImageCapacity - image) / 2, (end - p) / 2);
      const unsigned char* start = p;
      const unsigned char* stop = p + 2 * room;
      while (p != stop) {
        const uint8_t high = kClass[p[0]];
        const uint8_t low = kClass[p[1]];
        if (((high | low) & kNotADigit) != 0) break;
        sum = AddToCheckSum(sum, 16 * high + low);
        p += 2;
      }
      check.bytes += (p - start) / 2;
      image += p - start;
    }
    if (p == end) break;
    const uint8_t cls = kClass[*p];
    if (cls == kTextEnd) break;
    // Tested before the class, so character 26,001 is too long even when it is also a bad one; a
    // Ctrl-Z there has already ended the text.
    if (++image > kImageCapacity) return Invalid(check, ProFault::kTooLong, bytes, at(p));
    if (cls == kLineEnd) {
      p += *p == kCR && p + 1 != end && p[1] == kLF ? 2 : 1;
      continue;
    }
    if (!IsDigit(cls)) return Invalid(check, FaultOf(cls), bytes, at(p));
    const uint8_t next = p + 1 == end ? kTextEnd : kClass[p[1]];
    if (next == kLineEnd || next == kTextEnd)
      return Invalid(check, ProFault::kOddDigit, bytes, at(p));
    if (++image > kImageCapacity) return Invalid(check, ProFault::kTooLong, bytes, at(p + 1));
    if (!IsDigit(next)) return Invalid(check, FaultOf(next), bytes, at(p + 1));
    int value = 16 * cls + next;
    // The check byte still adds 1 to the sum, since only its value is replaced by 0.
    if (check.bytes == CheckIndex) {
      check.stored = value;
      check.check_at = at(p);
      value = 0;
    }
    sum = AddToCheckSum(sum, value);
    ++check.bytes;
    p += 2;
  }
  check.computed = CheckValue(sum);
  if (check.check_at == kNoCheckOffset) {
    check.verdict = ProVerdict::kNoCheckByte;
  } else {
    check.verdict = check.stored == check.computed ? ProVerdict::kOk : ProVerdict::kWrong;
  }
  return check;
}

std::string FixedProBytes(std::string_view bytes, const ProCheck& check) {
  std::string fixed(bytes);
  const bool has_check_byte =
      check.verdict == ProVerdict::kOk || check.verdict == ProVerdict::kWrong;
  // The verdict must be tested too: kNoCheckOffset plus 1 wraps to 0, which would pass the size
  // test.
  if (has_check_byte && check.check_at + 1 < fixed.size()) {
    fixed[check.check_at] = HexDigits[check.computed / 16];
    fixed[check.check_at + 1] = HexDigits[check.computed % 16];
  }
  return fixed;
}
