#include "sorter/order/key_definition.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/host/byte_words.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A line read by KeyText: its end, its separator, how it counts
// characters and whether a newline is a blank.
struct Fields {
  const char* end;
  std::string_view separator;
  bool utf8;
  bool newline_blank;

  bool IsBlank(char c) const { return c == ' ' || c == '\t' || (newline_blank && c == '\n'); }
  const char* PastBlanks(const char* at) const {
    while (at < end && IsBlank(*at)) ++at;
    return at;
  }
  // The first blank from `at` on, or the line's end: eight bytes at a time
  // where that many are left.
  const char* ToBlank(const char* at) const {
    if constexpr (std::endian::native == std::endian::little) {
      for (; end - at >= 8; at += 8) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        const uint64_t found = BytesEqual(word, ' ') | BytesEqual(word, '\t') |
                               (newline_blank ? BytesEqual(word, '\n') : 0);
        if (found != 0)
          return at + std::countr_zero(found) / 8;
      }
    }
    while (at < end && !IsBlank(*at)) ++at;
    return at;
  }
  // Where the field that begins at `at` ends: before the separator that
  // ends it, or past its blanks and the non-blanks after them.
  const char* FieldEnd(const char* at) const {
    if (separator.empty()) return ToBlank(PastBlanks(at));
    const std::string_view rest(at, static_cast<size_t>(end - at));
    const size_t found =
        separator.size() == 1 ? rest.find(separator[0]) : rest.find(separator);
    return found == std::string_view::npos ? end : at + found;
  }
  // The start of the field `count` fields after the one that begins at
  // `at` (the line's end when there are fewer).
  const char* FieldsOn(const char* at, size_t count) const {
    if (!separator.empty()) return SeparatedFieldsOn(at, count);
    for (; count > 0 && at < end; --count) at = ToBlank(PastBlanks(at));
    return count > 0 ? end : at;
  }
  const char* SeparatedFieldsOn(const char* at, size_t count) const;
  // `count` characters on from `at`, at most to the line's end.
  const char* CharactersOn(const char* at, size_t count) const {
    if (!utf8) return at + std::min(count, static_cast<size_t>(end - at));
    for (; count > 0 && at < end; --count) {
      ++at;
      while (at < end && (static_cast<unsigned char>(*at) & 0xC0) == 0x80) ++at;
    }
    return at;
  }
};

const char* Fields::SeparatedFieldsOn(const char* at, size_t count) const {
  for (; count > 0 && at < end; --count) {
    at = FieldEnd(at);
    if (at < end) at += separator.size();
  }
  return count > 0 ? end : at;
}

// Where the key that starts in `field` (its POS1 field, at `line` of
// `fields`) ends.
const char* KeyEnd(const Fields& fields, const char* line, const char* field,
                   const KeyDefinition& key) {
  // The end's field counted on from the start's when it comes after it.
  const char* stop = key.end_field >= key.start_field
                         ? fields.FieldsOn(field, key.end_field - key.start_field)
                         : fields.FieldsOn(line, key.end_field - 1);
  if (key.end_char == 0) return fields.FieldEnd(stop);
  if (key.end_blanks) stop = fields.PastBlanks(stop);
  return fields.CharactersOn(stop, key.end_char);
}

// Reads the digits at `*at` into `value` (a number too large for it counts
// as the largest), moving `*at` past them. False when no digit is there.
bool ReadCount(std::string_view keydef, size_t* at, size_t* value) {
  size_t i = *at;
  size_t n = 0;
  while (i < keydef.size() && IsDigit(keydef[i])) {
    const size_t digit = static_cast<size_t>(keydef[i] - '0');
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
void ReadOptions(std::string_view keydef, size_t* at, KeyDefinition* key, bool* blanks) {
  for (; *at < keydef.size(); ++*at) {
    switch (keydef[*at]) {
      case 'b': *blanks = true; break;
      case 'i': key->ignore_quotes = key->own_options = true; break;
      case 'n': key->numbers = key->own_options = true; break;
      case 'r': key->reverse = key->own_options = true; break;
      case 'd': key->dictionary = key->own_options = true; break;
      case 'f': key->ignore_case = key->own_options = true; break;
      case 'g': GiveKind(key, KeyKind::kGeneralNumber); key->own_options = true; break;
      case 'h': GiveKind(key, KeyKind::kHumanNumber); key->own_options = true; break;
      case 'M': GiveKind(key, KeyKind::kMonth); key->own_options = true; break;
      case 'V': GiveKind(key, KeyKind::kVersion); key->own_options = true; break;
      case 'R': GiveKind(key, KeyKind::kRandom); key->own_options = true; break;
      default: return;
    }
  }
}

// Reads a POS, F[.C][OPTS], at `*at`: the field into `field`, the
// character (where given) into `character`, b into `blanks`, the other
// letters into `key`. `what_first` names the place of the field's number in
// the message; a character 0 is allowed with `zero_character`. Returns
// nullptr, or what is wrong.
const char* ReadPosition(std::string_view keydef, size_t* at, const char* what_first,
                         bool zero_character, size_t* field, size_t* character, bool* blanks,
                         KeyDefinition* key) {
  if (!ReadCount(keydef, at, field)) return what_first;
  if (*field == 0) return "field number is zero";
  if (*at < keydef.size() && keydef[*at] == '.') {
    ++*at;
    if (!ReadCount(keydef, at, character)) return "invalid number after '.'";
    if (*character == 0 && !zero_character) return "character offset is zero";
  }
  ReadOptions(keydef, at, key, blanks);
  return nullptr;
}

}  // namespace

void GiveKind(KeyDefinition* key, KeyKind kind) {
  key->kind = kind;
  key->kinds_given |= 1u << static_cast<unsigned>(kind);
}

std::string KeyOptionLetters(const KeyDefinition& key) {
  const auto given = [&key](KeyKind kind) {
    return (key.kinds_given & (1u << static_cast<unsigned>(kind))) != 0;
  };
  std::string letters;
  if (key.dictionary) letters += 'd';
  if (key.ignore_case) letters += 'f';
  if (given(KeyKind::kGeneralNumber)) letters += 'g';
  if (given(KeyKind::kHumanNumber)) letters += 'h';
  if (key.ignore_quotes) letters += 'i';
  if (given(KeyKind::kMonth)) letters += 'M';
  if (key.numbers) letters += 'n';
  if (given(KeyKind::kRandom)) letters += 'R';
  if (given(KeyKind::kVersion)) letters += 'V';
  return letters;
}

bool KeyOptionsAgree(const KeyDefinition& key) {
  constexpr unsigned kNumeric = (1u << static_cast<unsigned>(KeyKind::kGeneralNumber)) |
                                (1u << static_cast<unsigned>(KeyKind::kHumanNumber)) |
                                (1u << static_cast<unsigned>(KeyKind::kMonth));
  const int kinds = std::popcount(key.kinds_given);
  if (kinds > 1) return false;
  if ((key.kinds_given & kNumeric) != 0 && (key.dictionary || key.ignore_quotes)) return false;
  return !key.numbers || (!key.dictionary && kinds == 0);
}

bool ParseKeyDefinition(std::string_view keydef, KeyDefinition* key, std::string* why) {
  KeyDefinition k;
  size_t at = 0;
  const char* wrong = ReadPosition(keydef, &at, "invalid number at field start", false,
                                   &k.start_field, &k.start_char, &k.start_blanks, &k);
  if (wrong == nullptr && at < keydef.size() && keydef[at] == ',') {
    ++at;
    wrong = ReadPosition(keydef, &at, "invalid number after ','", true, &k.end_field,
                         &k.end_char, &k.end_blanks, &k);
  }
  if (wrong == nullptr && at != keydef.size()) wrong = "stray character in the field";
  if (wrong != nullptr) {
    *why = wrong;
    return false;
  }
  *key = k;
  return true;
}

std::string_view KeyText(std::string_view line, const KeyDefinition& key, std::string_view separator,
                         bool utf8, bool newline_blank) {
  const Fields fields{line.data() + line.size(), separator, utf8, newline_blank};
  const char* const field = fields.FieldsOn(line.data(), key.start_field - 1);
  const char* start = key.start_blanks ? fields.PastBlanks(field) : field;
  if (key.start_char > 1) start = fields.CharactersOn(start, key.start_char - 1);
  if (key.end_field == 0) return std::string_view(start, static_cast<size_t>(fields.end - start));
  const char* const stop = KeyEnd(fields, line.data(), field, key);
  if (stop <= start) return std::string_view(start, 0);
  return std::string_view(start, static_cast<size_t>(stop - start));
}
