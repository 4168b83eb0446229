#include "sorter/order/numeric_forms.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
unsigned char Upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
int Sign(long n) { return (n > 0) - (n < 0); }

size_t PastBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// A key read as -g reads it: its class (0 no number, 1 NaN, 2 a number)
// and value.
struct GeneralNumber {
  int rank;
  long double value;
  size_t length = 0;  // of the text strtold took, blanks before it included
};

GeneralNumber ReadGeneralNumber(std::string_view text) {
  // strtold wants the text ended by NUL; a key is a view into its line.
  char small[64];
  std::string large;
  const char* start = small;
  if (text.size() < sizeof small) {
    text.copy(small, text.size());
    small[text.size()] = '\0';
  } else {
    large.assign(text);
    start = large.c_str();
  }
  char* end = nullptr;
  const long double value = std::strtold(start, &end);
  const auto length = static_cast<size_t>(end - start);
  if (end == start) return {0, 0, 0};
  if (std::isnan(value)) return {1, 0, length};
  return {2, value, length};
}

// A key read as -h reads it: sign (0 for a zero or no number), the unit's
// place (0 none, 1 k ...) and the digits without leading zeros, those after
// the point without trailing zeros.
struct HumanNumber {
  int sign = 0;
  int unit = 0;
  size_t start = 0;   // where the number begins, after the blanks
  size_t end = 0;     // past it and its unit
  std::string_view whole = {};
  std::string_view fraction = {};
};

int UnitOf(unsigned char c) {
  static constexpr std::string_view kUnits = "KMGTPEZY";
  const size_t at = kUnits.find(static_cast<char>(Upper(c)));
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

HumanNumber ReadHumanNumber(std::string_view text) {
  HumanNumber n;
  size_t i = PastBlanks(text);
  n.start = n.end = i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  while (i < text.size() && text[i] == '0') ++i;
  size_t start = i;
  while (i < text.size() && IsDigit(static_cast<unsigned char>(text[i]))) ++i;
  n.whole = text.substr(start, i - start);
  bool any_digit = i > start || (start > 0 && text[start - 1] == '0');
  if (i < text.size() && text[i] == '.') {
    start = ++i;
    while (i < text.size() && IsDigit(static_cast<unsigned char>(text[i]))) ++i;
    any_digit = any_digit || i > start;
    size_t last = i;
    while (last > start && text[last - 1] == '0') --last;
    n.fraction = text.substr(start, last - start);
  }
  if (!any_digit) return HumanNumber{.start = n.start, .end = n.start};
  n.end = i;
  if (i < text.size()) n.unit = UnitOf(static_cast<unsigned char>(text[i]));
  if (n.unit != 0) ++n.end;
  if (n.whole.empty() && n.fraction.empty()) {
    n.unit = 0;  // a zero, whatever its unit
    return n;
  }
  n.sign = negative ? -1 : 1;
  return n;
}

// Compares two digit strings without leading zeros (whole) or without
// trailing zeros (fraction) by value.
int CompareWholes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return Sign(a.compare(b));
}

// The weight of a character in the non-digit runs of a version.
int VersionWeight(std::string_view text, size_t i) {
  if (i >= text.size()) return 0;
  const auto c = Upper(static_cast<unsigned char>(text[i]));
  if (IsDigit(c)) return 0;
  if (IsAsciiLetter(c)) return c;
  if (c == '~') return -1;
  return c + 256;
}

int CompareVersionParts(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  const auto digit_at = [](std::string_view s, size_t k) {
    return k < s.size() && IsDigit(static_cast<unsigned char>(s[k]));
  };
  while (i < a.size() || j < b.size()) {
    while ((i < a.size() && !digit_at(a, i)) || (j < b.size() && !digit_at(b, j))) {
      const int wa = VersionWeight(a, i);
      const int wb = VersionWeight(b, j);
      if (wa != wb) return wa < wb ? -1 : 1;
      ++i;
      ++j;
    }
    while (i < a.size() && a[i] == '0') ++i;
    while (j < b.size() && b[j] == '0') ++j;
    int first_difference = 0;
    while (digit_at(a, i) && digit_at(b, j)) {
      if (first_difference == 0 && a[i] != b[j]) first_difference = a[i] < b[j] ? -1 : 1;
      ++i;
      ++j;
    }
    if (digit_at(a, i)) return 1;
    if (digit_at(b, j)) return -1;
    if (first_difference != 0) return first_difference;
  }
  return 0;
}

// The length of `text` without its file suffix: the longest end that is
// made of "." and a letter or "~", then letters, digits and "~", any
// number of times, never the first character.
size_t WithoutSuffix(std::string_view text) {
  size_t prefix = 0;
  size_t i = 0;
  const auto suffix_character = [](unsigned char c) {
    return IsAsciiLetter(c) || IsDigit(c) || c == '~';
  };
  while (i < text.size()) {
    ++i;
    prefix = i;
    while (i + 1 < text.size() && text[i] == '.' &&
           (IsAsciiLetter(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '~')) {
      for (i += 2; i < text.size() && suffix_character(static_cast<unsigned char>(text[i])); ++i) {
      }
    }
  }
  return prefix;
}

// The place of the texts that go before all others in version order: 0
// the empty text, 1 ".", 2 "..", 3 another beginning with ".", 4 the rest.
int VersionRank(std::string_view text) {
  if (text.empty()) return 0;
  if (text[0] != '.') return 4;
  if (text == ".") return 1;
  if (text == "..") return 2;
  return 3;
}

}  // namespace

int CompareGeneralNumbers(std::string_view a, std::string_view b) {
  const GeneralNumber x = ReadGeneralNumber(a);
  const GeneralNumber y = ReadGeneralNumber(b);
  if (x.rank != y.rank) return x.rank < y.rank ? -1 : 1;
  if (x.rank < 2 || x.value == y.value) return 0;
  return x.value < y.value ? -1 : 1;
}

int CompareHumanNumbers(std::string_view a, std::string_view b) {
  const HumanNumber x = ReadHumanNumber(a);
  const HumanNumber y = ReadHumanNumber(b);
  if (x.sign != y.sign) return x.sign < y.sign ? -1 : 1;
  if (x.sign == 0) return 0;
  int by_size = x.unit != y.unit ? (x.unit < y.unit ? -1 : 1) : CompareWholes(x.whole, y.whole);
  if (by_size == 0) by_size = Sign(x.fraction.compare(y.fraction));
  return x.sign < 0 ? -by_size : by_size;
}

int MonthOf(std::string_view text) {
  static constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const size_t i = PastBlanks(text);
  if (text.size() - i < 3) return 0;
  const char name[] = {static_cast<char>(Upper(static_cast<unsigned char>(text[i]))),
                       static_cast<char>(Upper(static_cast<unsigned char>(text[i + 1]))),
                       static_cast<char>(Upper(static_cast<unsigned char>(text[i + 2])))};
  for (int m = 0; m < 12; ++m) {
    if (kMonths[m] == std::string_view(name, 3)) return m + 1;
  }
  return 0;
}

int CompareMonths(std::string_view a, std::string_view b) {
  const int x = MonthOf(a);
  const int y = MonthOf(b);
  return (x > y) - (x < y);
}

int CompareVersions(std::string_view a, std::string_view b) {
  const int rank_a = VersionRank(a);
  const int rank_b = VersionRank(b);
  if (rank_a != rank_b || rank_a < 3) return (rank_a > rank_b) - (rank_a < rank_b);
  const size_t prefix_a = WithoutSuffix(a);
  const size_t prefix_b = WithoutSuffix(b);
  const int by_prefix = CompareVersionParts(a.substr(0, prefix_a), b.substr(0, prefix_b));
  if (by_prefix != 0 || (prefix_a == a.size() && prefix_b == b.size())) return by_prefix;
  return CompareVersionParts(a, b);
}

std::string_view GeneralNumberPart(std::string_view text) {
  const size_t blanks = PastBlanks(text);
  const GeneralNumber n = ReadGeneralNumber(text);
  if (n.length == 0) return text.substr(blanks, 0);
  // strtold passes over white space of every kind.
  size_t start = 0;
  while (start < n.length && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start, n.length - start);
}

std::string_view HumanNumberPart(std::string_view text) {
  const HumanNumber n = ReadHumanNumber(text);
  return text.substr(n.start, n.end - n.start);
}

std::string_view MonthPart(std::string_view text) {
  const size_t blanks = PastBlanks(text);
  return text.substr(blanks, MonthOf(text) != 0 ? 3 : 0);
}

size_t GeneralNumberBytes(std::string_view text, unsigned char bytes[kMostFormBytes]) {
  // A class (no number, NaN, negative, zero, positive), then for a number
  // its magnitude's binary exponent and mantissa, complemented when it is
  // negative.
  const GeneralNumber n = ReadGeneralNumber(text);
  if (n.rank < 2 || n.value == 0) {
    bytes[0] = n.rank < 2 ? static_cast<unsigned char>(n.rank) : 3;
    return 1;
  }
  const bool negative = n.value < 0;
  const long double magnitude = negative ? -n.value : n.value;
  uint32_t exponent = UINT32_MAX;
  uint64_t mantissa = UINT64_MAX;
  if (!std::isinf(magnitude)) {
    int e = 0;
    const long double m = std::frexp(magnitude, &e);
    exponent = static_cast<uint32_t>(static_cast<int64_t>(e) + 0x80000000LL);
    // m * 2^64 whole, converted in two halves below 2^63: some runtimes
    // convert a long double at or above 2^63 to an unsigned integer wrongly.
    const long double scaled = std::ldexp(m, 64);
    const auto high = static_cast<uint64_t>(scaled / 2);
    mantissa = 2 * high + static_cast<uint64_t>(scaled - 2 * static_cast<long double>(high));
  }
  bytes[0] = negative ? 2 : 4;
  const uint32_t flip32 = negative ? UINT32_MAX : 0;
  const uint64_t flip64 = negative ? UINT64_MAX : 0;
  for (int i = 0; i < 4; ++i)
    bytes[1 + i] = static_cast<unsigned char>((exponent ^ flip32) >> (24 - 8 * i));
  for (int i = 0; i < 8; ++i)
    bytes[5 + i] = static_cast<unsigned char>((mantissa ^ flip64) >> (56 - 8 * i));
  return 13;
}

size_t MonthBytes(std::string_view text, unsigned char bytes[kMostFormBytes]) {
  bytes[0] = static_cast<unsigned char>(MonthOf(text));
  return 1;
}
