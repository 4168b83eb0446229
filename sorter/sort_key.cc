#include "sorter/sort_key.h"

#include <cstdint>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at `*at` into `value` (a number too large for it counts
// as the largest), moving `*at` past them. False when no digit is there.
bool ReadCount(std::string_view spec, size_t* at, size_t* value) {
  size_t i = *at;
  size_t n = 0;
  while (i < spec.size() && IsDigit(spec[i])) {
    const size_t digit = static_cast<size_t>(spec[i] - '0');
    n = n > (SIZE_MAX - digit) / 10 ? SIZE_MAX : n * 10 + digit;
    ++i;
  }
  if (i == *at) return false;
  *at = i;
  *value = n;
  return true;
}

// Reads the option letters at `*at` into `key`, `blanks` taking b. Stops at
// the first other character.
void ReadOptions(std::string_view spec, size_t* at, SortKey* key, bool* blanks) {
  for (; *at < spec.size(); ++*at) {
    switch (spec[*at]) {
      case 'b': *blanks = true; break;
      case 'i': key->ignore_quotes = key->own_options = true; break;
      case 'n': key->numbers = key->own_options = true; break;
      case 'r': key->reverse = key->own_options = true; break;
      default: return;
    }
  }
}

}  // namespace

bool ParseSortKey(std::string_view spec, SortKey* key, std::string* why) {
  SortKey k;
  size_t at = 0;
  if (!ReadCount(spec, &at, &k.start_field)) {
    *why = "invalid number at field start";
    return false;
  }
  if (k.start_field == 0) {
    *why = "field number is zero";
    return false;
  }
  if (at < spec.size() && spec[at] == '.') {
    ++at;
    if (!ReadCount(spec, &at, &k.start_char)) {
      *why = "invalid number after '.'";
      return false;
    }
    if (k.start_char == 0) {
      *why = "character offset is zero";
      return false;
    }
  }
  ReadOptions(spec, &at, &k, &k.start_blanks);
  if (at < spec.size() && spec[at] == ',') {
    ++at;
    if (!ReadCount(spec, &at, &k.end_field)) {
      *why = "invalid number after ','";
      return false;
    }
    if (k.end_field == 0) {
      *why = "field number is zero";
      return false;
    }
    if (at < spec.size() && spec[at] == '.') {
      ++at;
      if (!ReadCount(spec, &at, &k.end_char)) {
        *why = "invalid number after '.'";
        return false;
      }
    }
    ReadOptions(spec, &at, &k, &k.end_blanks);
  }
  if (at != spec.size()) {
    *why = "stray character in field spec";
    return false;
  }
  *key = k;
  return true;
}
