// Both the comparison and the prefix read a line as its key: a stream of
// weights (root_weights.h), none, one or more per character. A character
// the order keeps from the DOS program weighs kKeptWeights at its
// CollationMap value (a sharp s twice); a letter, mark or decimal digit its
// root weights, taken from the runs of root_weights.h, a Hangul syllable
// those of its jamo, and a contraction of root (in UTF-8) the weights it
// lists; any other character kOtherWeight plus its code point.
//
// The order key is a byte string in which each weight and each digit run
// is written so that plain byte order is the order of lines: a weight as
// its bytes (its first, then the kPayloadBytes after it); with `numbers` a
// digit run as the byte of "0" (it stands among the other characters where
// the digits do), the count of its digits without leading zeros (below 255
// in one byte, else FF and eight bytes), then the bytes of those digits.
#include "sorter/order/line_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "sorter/order/character_tables.h"
#include "sorter/order/collation.h"
#include "sorter/order/letters_digits.h"
#include "sorter/order/numeric_forms.h"
#include "sorter/order/order_tables.h"
#include "sorter/order/quote_characters.h"
#include "sorter/order/root_weights.h"
#include "textio/bytes/utf8.h"
#include "textio/host/code_page_437.h"

using namespace order_tables;

namespace {

// What ends a digit run that ends the key: no character's weight, so that
// such a run sorts before the same run followed by any character (a NUL
// too).
constexpr uint32_t kEndWeight = UINT32_MAX;

// The weights of the digits 0 to 9, one after the other.
uint32_t digit_zero_weight;
uint32_t digit_nine_weight;

bool IsDigitWeight(uint32_t w) { return w >= digit_zero_weight && w <= digit_nine_weight; }

// The weight the second S of a sharp s gives.
uint32_t second_s_weight;

Entry UnicodeEntry(char32_t c) {
  if (c - kHangulFirst <= kHangulLast - kHangulFirst) return kListed | kHangul;
  if (c >= 0x10000) return SearchedEntry(c);
  const Entry e = kUnicodeBlocks[size_t{kBlockOf[c >> 8]} * 256 + (c & 0xFF)];
  return e != 0 ? e : OtherEntry(c);
}

// The flags that leave a character out of the key.
constexpr Entry SkipFlags(bool ignore_quotes) { return kMark | (ignore_quotes ? kQuote : 0); }

// The contractions that begin with `c`, longest first: the first of them
// that the text from `next` on goes on with, its length (in characters)
// in `*length`; nullptr when none does.
const RootContraction* MatchContraction(char32_t c, const unsigned char* next,
                                        const unsigned char* end, const unsigned char** past) {
  const RootContraction* all_end = kRootContractions + kRootContractionCount;
  const RootContraction* at = std::lower_bound(
      kRootContractions, all_end, c,
      [](const RootContraction& x, char32_t first) { return x.text[0] < first; });
  if (at == all_end || at->text[0] != c || next >= end) return nullptr;
  const unsigned char* p = next;
  const char32_t second = DecodeUtf8(&p);
  const unsigned char* after_second = p;
  const char32_t third = p < end ? DecodeUtf8(&p) : 0;
  const RootContraction* two = nullptr;
  for (; at != all_end && at->text[0] == c; ++at) {
    if (at->text[1] != second) continue;
    if (at->text[2] == 0) {
      two = at;
    } else if (third != 0 && at->text[2] == third) {
      *past = p;
      return at;
    }
  }
  if (two != nullptr) *past = after_second;
  return two;
}

// The key of a line, a weight at a time: UTF-8, or one byte a character.
template <bool kUtf8>
struct Keys {
  const unsigned char* at;
  const unsigned char* end;
  const Entry* bytes;  // entries of the bytes (UTF-8: of ASCII)
  Entry skip;          // SkipFlags
  const unsigned char* after = nullptr;  // past the character at `at`
  Entry entry = 0;                       // of the character at `at`
  // The weights still due of the character before `at`: `due` up to
  // `due_end`, in the tables or in `own` (a sharp s, a Hangul syllable).
  // (So a Keys is not copied once read.)
  const uint32_t* due = nullptr;
  const uint32_t* due_end = nullptr;
  uint32_t own[2] = {};

  Entry EntryAt(const unsigned char** p) const {
    if constexpr (kUtf8) {
      const unsigned char lead = **p;
      if (lead < 0x80) return bytes[*(*p)++];
      if (lead < 0xE0) {
        const unsigned code = ((lead & 0x1Fu) << 6) | ((*p)[1] & 0x3Fu);
        *p += 2;
        return kTwoByteEntries[code];
      }
      return UnicodeEntry(DecodeUtf8(p));
    } else {
      return bytes[*(*p)++];
    }
  }
  // Passes over characters left out of the key.
  void SkipIgnored() {
    while (at < end) {
      after = at;
      entry = EntryAt(&after);
      if ((entry & skip) == 0) return;
      at = after;
    }
  }
  bool AtEnd() const { return due == due_end && at == end; }
  uint32_t Next() {
    if (due != due_end) [[unlikely]]
      return *due++;
    const Entry e = entry;
    at = after;
    uint32_t w = static_cast<uint32_t>(e & kWeightMask);
    if ((e & kSeveral) != 0) [[unlikely]]
      w = Several(e);
    SkipIgnored();
    return w;
  }
  // The first weight of a character of entry `e`, which does more than
  // weigh one weight, leaving the others due and `at` past it all.
  uint32_t Several(Entry e) {
    const auto w = static_cast<uint32_t>(e & kWeightMask);
    if ((e & kTwice) != 0) {
      own[0] = second_s_weight;
      due = own;
      due_end = own + 1;
      return w;
    }
    if constexpr (kUtf8) {
      if ((e & kHangul) != 0) return Hangul();
      if ((e & kStarts) != 0) {
        const unsigned char* start = at;
        while (IsUtf8Continuation(*--start)) {
        }
        const char32_t c = DecodeUtf8(&start);
        const unsigned char* past = nullptr;
        if (const RootContraction* match = MatchContraction(c, at, end, &past)) {
          at = past;
          due = match->weights + 1;
          due_end = match->weights + match->count;
          return match->weights[0];
        }
      }
    }
    if ((e & kExpands) != 0) {
      due = kRootExpansions + (w & 0xFFFFFF);
      due_end = due + (w >> 24);
      return *due++;
    }
    return w;
  }
  // The first weight of the Hangul syllable before `at`, its jamo; the
  // others left due.
  uint32_t Hangul() {
    const unsigned char* start = at;
    while (IsUtf8Continuation(*--start)) {
    }
    const char32_t s = DecodeUtf8(&start) - kHangulFirst;
    const uint32_t first = Single(UnicodeEntry(0x1100 + s / (21 * 28)));
    own[0] = Single(UnicodeEntry(0x1161 + (s / 28) % 21));
    due = own;
    due_end = own + 1;
    if (s % 28 != 0) {
      own[1] = Single(UnicodeEntry(0x11A7 + s % 28));
      ++due_end;
    }
    return first;
  }
  // The one weight of a jamo's entry.
  static uint32_t Single(Entry e) { return static_cast<uint32_t>(e & kWeightMask); }
};

template <typename Keys>
uint32_t NextOrEnd(Keys& keys) {
  return keys.AtEnd() ? kEndWeight : keys.Next();
}

// Compares the digit runs that begin with `a` and `b` by value, leaving in
// them the weights that ended the runs (kEndWeight at the end of a key).
template <typename Keys>
int CompareNumbers(Keys& keys_a, uint32_t& a, Keys& keys_b, uint32_t& b) {
  while (a == digit_zero_weight) a = NextOrEnd(keys_a);
  while (b == digit_zero_weight) b = NextOrEnd(keys_b);
  int first_difference = 0;
  while (IsDigitWeight(a) && IsDigitWeight(b)) {
    if (first_difference == 0 && a != b) first_difference = a < b ? -1 : 1;
    a = NextOrEnd(keys_a);
    b = NextOrEnd(keys_b);
  }
  if (IsDigitWeight(a)) return 1;  // more digits: the larger number
  if (IsDigitWeight(b)) return -1;
  return first_difference;
}

template <typename Keys>
int CompareKeys(Keys&& a, Keys&& b, bool numbers) {
  a.SkipIgnored();
  b.SkipIgnored();
  for (;;) {
    const bool end_a = a.AtEnd();
    const bool end_b = b.AtEnd();
    if (end_a || end_b) return end_a == end_b ? 0 : (end_a ? -1 : 1);
    uint32_t wa = a.Next();
    uint32_t wb = b.Next();
    if (numbers && IsDigitWeight(wa) && IsDigitWeight(wb)) {
      if (const int by_value = CompareNumbers(a, wa, b, wb)) return by_value;
      if (wa != wb && (wa == kEndWeight || wb == kEndWeight)) return wa == kEndWeight ? -1 : 1;
    }
    if (wa != wb) return wa < wb ? -1 : 1;
  }
}

// The number of leading bytes `a` and `b` share.
size_t SharedLength(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        return i + static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
      }
      break;
    }
  }
  while (i < common && a[i] == b[i]) ++i;
  return i;
}

// How a key is compared: the encoding of its text, and the options that
// act on its characters.
struct KeyMode {
  TextEncoding encoding;
  bool ignore_quotes;
  bool numbers;
  const LocaleOrder* locale = nullptr;
};

bool IsUtf8(KeyMode mode) { return mode.encoding == TextEncoding::kUtf8; }

const Entry* BytesOf(KeyMode mode) {
  return kByteEntries[static_cast<int>(mode.encoding)];
}

template <bool kUtf8>
Keys<kUtf8> KeysOf(std::string_view line, size_t start, KeyMode mode) {
  const auto* text = reinterpret_cast<const unsigned char*>(line.data());
  return Keys<kUtf8>{text + start, text + line.size(), BytesOf(mode),
                     SkipFlags(mode.ignore_quotes)};
}

// Where the comparison of two lines that share their first `shared` bytes
// may start, `line` being either of them: at a character's start, before
// any contraction that may reach that place (one of the two characters
// before it may begin one), and before any digit run (with the characters
// left out of the key inside it) that reaches that place, since a run
// compares as a whole. The keys before it are the same.
size_t SafeStart(std::string_view line, size_t shared, KeyMode mode) {
  const auto* text = reinterpret_cast<const unsigned char*>(line.data());
  size_t k = shared;
  const bool utf8 = IsUtf8(mode);
  if (utf8) {
    while (k > 0 && k < line.size() && IsUtf8Continuation(text[k])) --k;
    size_t look = k;
    for (int seen = 0; look > 0 && seen < 2;) {
      --look;
      while (look > 0 && IsUtf8Continuation(text[look])) --look;
      const unsigned char* at = text + look;
      if (text[look] >= 0x80 && (UnicodeEntry(DecodeUtf8(&at)) & kStarts) != 0) {
        k = look;  // and two more before it
        seen = 0;
      } else {
        ++seen;
      }
    }
  }
  if (!mode.numbers) return k;
  const Keys<true> utf8_keys = KeysOf<true>(line, 0, mode);
  const Keys<false> byte_keys = KeysOf<false>(line, 0, mode);
  while (k > 0) {
    size_t previous = k - 1;
    if (utf8) {
      while (previous > 0 && IsUtf8Continuation(text[previous])) --previous;
    }
    const unsigned char* at = text + previous;
    const Entry entry = utf8 ? utf8_keys.EntryAt(&at) : byte_keys.EntryAt(&at);
    const bool digit = (entry & kSeveral) == 0 && IsDigitWeight(entry & kWeightMask);
    if (!digit && (entry & utf8_keys.skip) == 0) break;
    k = previous;
  }
  return k;
}

// The bytes of the order key from byte `from` on, as they are written.
struct KeyWindow {
  size_t from;
  size_t written = 0;  // key bytes written so far, those before `from` included
  unsigned char bytes[8] = {};

  bool Full() const { return written >= from + 8; }
  void Put(unsigned char b) {
    if (written >= from && written < from + 8) bytes[written - from] = b;
    ++written;
  }
  void PutWeight(uint32_t w) {
    Put(static_cast<unsigned char>(w >> 24));
    for (int i = 0, n = kPayloadBytes[w >> 24]; i < n; ++i)
      Put(static_cast<unsigned char>(w >> (16 - 8 * i)));
  }
  void PutDigitCount(uint64_t count) {
    if (count < 0xFF) {
      Put(static_cast<unsigned char>(count));
      return;
    }
    Put(0xFF);
    for (int shift = 56; shift >= 0; shift -= 8) Put(static_cast<unsigned char>(count >> shift));
  }
  uint64_t Number() const {
    uint64_t n = 0;
    for (int i = 0; i < 8; ++i) n = (n << 8) | bytes[i];
    return n;
  }
};

template <typename Keys>
uint64_t KeyBytesOf(Keys&& keys, bool numbers, size_t from, bool* ends_within) {
  keys.SkipIgnored();
  KeyWindow window{from};
  bool pending = false;  // `w` holds a weight not yet written
  uint32_t w = 0;
  while (!window.Full()) {
    if (!pending) {
      if (keys.AtEnd()) break;
      w = keys.Next();
    }
    pending = false;
    if (!(numbers && IsDigitWeight(w))) {
      window.PutWeight(w);
      continue;
    }
    // A digit run: its significant digits counted, as many kept as the
    // window can show.
    const size_t keep = from + 8;
    unsigned char digits[kMaxOrderKeyBytes];
    size_t kept = 0;
    uint64_t count = 0;
    for (;;) {
      if (count > 0 || w != digit_zero_weight) {
        if (kept < keep) digits[kept++] = static_cast<unsigned char>(w >> 24);
        ++count;
      }
      if (keys.AtEnd()) break;
      w = keys.Next();
      if (!IsDigitWeight(w)) {
        pending = true;
        break;
      }
    }
    window.Put(static_cast<unsigned char>(digit_zero_weight >> 24));
    window.PutDigitCount(count);
    for (size_t i = 0; i < kept; ++i) window.Put(digits[i]);
  }
  if (ends_within != nullptr) *ends_within = !window.Full() || (!pending && keys.AtEnd() &&
                                                                window.written == from + 8);
  return window.Number();
}

// The common case of SimpleKeyBytes: each of the line's first `from` + 8
// bytes (all of them, when it is shorter) is a simple character of one
// byte. Reads them eight at a time, without a branch for each; false when
// they are not all such.
bool SimpleBytesOnly(const uint16_t* simple, const unsigned char* text, size_t length,
                     size_t from, bool* ends_within, uint64_t* bytes) {
  uint64_t n = 0;
  for (size_t block = 0; block <= from; block += 8) {
    if (block >= length) {
      n = 0;  // the key has ended before the window
      break;
    }
    const unsigned char* at = text + block;
    const size_t take = std::min<size_t>(8, length - block);
    uint16_t any = 0;
    uint64_t packed = 0;
    for (size_t k = 0; k < take; ++k) {
      const uint16_t weight = simple[at[k]];
      any |= weight;
      packed = (packed << 8) | (weight & 0xFF);
    }
    if (any > 0xFF) return false;  // kNotSimple has its high byte set
    n = take == 8 ? packed : packed << (8 * (8 - take));
  }
  *bytes = n;
  if (ends_within != nullptr) *ends_within = length <= from + 8;
  return true;
}

// OrderKeyBytes for a line whose characters up to the end of the window
// are all simple: each writes one key byte. False when one is not.
bool SimpleKeyBytes(std::string_view line, KeyMode mode, size_t from,
                    bool* ends_within, uint64_t* bytes) {
  const uint16_t* simple =
      kSimpleByte[static_cast<int>(mode.encoding)][mode.ignore_quotes][mode.numbers];
  const uint16_t* two_bytes = kSimpleTwoBytes[mode.ignore_quotes][mode.numbers];
  const auto* at = reinterpret_cast<const unsigned char*>(line.data());
  if (from % 8 == 0 && SimpleBytesOnly(simple, at, line.size(), from, ends_within, bytes))
    return true;
  const auto* const end = at + line.size();
  uint64_t n = 0;
  size_t written = 0;
  while (written < from + 8 && at < end) {
    uint16_t weight = simple[*at];
    if (weight <= 0xFF) {
      ++at;
    } else if (weight == kTwoByteLead && end - at >= 2) {
      weight = two_bytes[(*at - kFirstTwoByteLead) * 64 + (at[1] & 0x3F)];
      if (weight > 0xFF) return false;
      at += 2;
    } else {
      return false;
    }
    if (written >= from) n = (n << 8) | weight;
    ++written;
  }
  for (size_t i = std::max(written, from); i < from + 8; ++i) n <<= 8;
  *bytes = n;
  if (ends_within != nullptr) *ends_within = at == end;
  return true;
}

// The text of a key as the language's collation takes it: UTF-16, with
// `ignore_quotes` the quotes left out. ASCII, most of most texts, a byte
// at a time.
std::u16string_view CollatedText(std::string_view text, KeyMode mode, std::u16string* out) {
  if (out->size() < text.size() + 1) out->resize(text.size() + 1);
  char16_t* put = out->data();
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = at + text.size();
  const int e = static_cast<int>(mode.encoding);
  const bool utf8 = mode.encoding == TextEncoding::kUtf8;
  const Entry* entries = kByteEntries[e];
  while (at < end) {
    if (*at < 0x80 || !utf8) {
      const unsigned char b = *at++;
      if (mode.ignore_quotes && (entries[b] & kQuote) != 0) continue;
      *put++ = static_cast<char16_t>(utf8 ? b : kCodePoints[e][b]);
      continue;
    }
    const char32_t c = DecodeUtf8(&at);
    if (mode.ignore_quotes && (UnicodeEntry(c) & kQuote) != 0) continue;
    if (c < 0x10000) {
      *put++ = static_cast<char16_t>(c);
    } else {
      *put++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      *put++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  // (A character of four bytes takes two code units: never more units
  // than bytes.)
  return std::u16string_view(out->data(), static_cast<size_t>(put - out->data()));
}

// Each thread's room for the texts of two keys in UTF-16, and a sort key.
thread_local std::u16string collated_a;
thread_local std::u16string collated_b;
thread_local std::string locale_key;

int CompareInLanguage(std::string_view a, std::string_view b, KeyMode mode,
                      LocaleStrength strength) {
  return CompareInLocale(*mode.locale, CollatedText(a, mode, &collated_a),
                         CollatedText(b, mode, &collated_b), strength, mode.numbers);
}

// Whether a key's text in `mode` may be read by the table of the
// language's simple characters (SimpleLocaleKey): UTF-8 with nothing left
// out.
bool SimpleLocaleText(KeyMode mode) {
  return mode.encoding == TextEncoding::kUtf8 && !mode.ignore_quotes;
}

// The primary sort key of a key's text in the language's order into
// `room`; returns its length. UTF-8 of the language's simple characters
// straight from their table.
size_t LanguageKey(std::string_view text, KeyMode mode, std::string* room) {
  size_t length = 0;
  if (SimpleLocaleText(mode) && SimpleLocaleKey(*mode.locale, text, mode.numbers, room, &length))
    return length;
  return LocalePrimaryKey(*mode.locale, CollatedText(text, mode, &collated_a), mode.numbers, room);
}

// The key bytes `from` to `from` + 7 of a key's text in the language's
// order: of its primary sort key.
uint64_t LanguageKeyBytes(std::string_view text, KeyMode mode, size_t from, bool* ends_within) {
  uint64_t bytes = 0;
  bool ended = false;
  if (SimpleLocaleText(mode) &&
      SimpleLocaleKeyBytes(*mode.locale, text, mode.numbers, from, &bytes, &ended)) {
    if (ends_within != nullptr) *ends_within = ended;
    return bytes;
  }
  const size_t length = LanguageKey(text, mode, &locale_key);
  uint64_t n = 0;
  for (size_t i = from; i < from + 8; ++i)
    n = (n << 8) | (i < length ? static_cast<unsigned char>(locale_key[i]) : 0);
  if (ends_within != nullptr) *ends_within = length <= from + 8;
  return n;
}

// Compares two keys' texts in `mode`: negative, 0 or positive.
int CompareTexts(std::string_view a, std::string_view b, KeyMode mode) {
  if (mode.locale != nullptr) return CompareInLanguage(a, b, mode, LocaleStrength::kPrimary);
  const size_t shared = SharedLength(a, b);
  const size_t start = SafeStart(a, shared, mode);
  if (IsUtf8(mode)) {
    return CompareKeys(KeysOf<true>(a, start, mode), KeysOf<true>(b, start, mode),
                       mode.numbers);
  }
  return CompareKeys(KeysOf<false>(a, start, mode), KeysOf<false>(b, start, mode),
                     mode.numbers);
}

// The key bytes of a key's text by the character-at-a-time road.
uint64_t CharacterwiseKeyBytes(std::string_view text, KeyMode mode, size_t from,
                               bool* ends_within) {
  if (mode.locale != nullptr) return LanguageKeyBytes(text, mode, from, ends_within);
  if (IsUtf8(mode)) return KeyBytesOf(KeysOf<true>(text, 0, mode), mode.numbers, from, ends_within);
  return KeyBytesOf(KeysOf<false>(text, 0, mode), mode.numbers, from, ends_within);
}

KeyMode WholeLineMode(const LineOrder& order) {
  return {order.encoding, order.ignore_quotes, order.numbers, order.locale};
}

KeyMode ModeOfKey(const KeyDefinition& key, const LineOrder& order) {
  return {order.encoding, key.ignore_quotes, key.numbers, order.locale};
}

std::string_view KeyTextOf(std::string_view line, const KeyDefinition& key, const LineOrder& order) {
  return KeyText(line, key, order.field_separator, order.encoding == TextEncoding::kUtf8,
                 order.newline_blank);
}

// The text of a key of d: its blanks (with `newline_blank`, LF among
// them), letters and digits only.
void KeepLettersAndDigits(std::string_view text, TextEncoding encoding, bool newline_blank,
                          std::string* kept) {
  kept->clear();
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = at + text.size();
  const char32_t* points = kCodePoints[static_cast<int>(encoding)];
  while (at < end) {
    const unsigned char* const start = at;
    char32_t c = 0;
    if (encoding == TextEncoding::kUtf8) {
      c = DecodeUtf8(&at);
    } else {
      c = points[*at++];
    }
    const bool keep = c < 0x80 ? c == ' ' || c == '\t' || (newline_blank && c == '\n') ||
                                     (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
                               : IsLetterOrDigit(c);
    if (keep)
      kept->append(reinterpret_cast<const char*>(start), static_cast<size_t>(at - start));
  }
}

// The key the order keys of a line are of: the whole line, or its first
// key; its mode, and whether it sorts reversed.
struct FirstKey {
  std::string_view text;
  KeyMode mode;
  bool reverse;
  bool characters = true;  // a key of text (with d, of the characters it keeps): else the order key is empty
};

FirstKey FirstKeyOf(std::string_view line, const LineOrder& order) {
  if (order.keys.empty()) [[likely]]
    return {line, WholeLineMode(order), order.reverse};
  const KeyDefinition& key = order.keys.front();
  if (key.kind != KeyKind::kText) return {{}, ModeOfKey(key, order), false, false};
  std::string_view text = KeyTextOf(line, key, order);
  if (key.dictionary) [[unlikely]] {
    // The order key of the characters d keeps, held until the next line's.
    thread_local std::string kept;
    KeepLettersAndDigits(text, order.encoding, order.newline_blank, &kept);
    text = kept;
  }
  return {text, ModeOfKey(key, order), key.reverse};
}

// The weights of a key's text, each as four bytes: equal texts in the
// order give equal bytes, different ones different bytes.
template <typename Keys>
void AppendWeights(Keys&& keys, std::string* bytes) {
  keys.SkipIgnored();
  while (!keys.AtEnd()) {
    const uint32_t w = keys.Next();
    const char four[] = {static_cast<char>(w >> 24), static_cast<char>(w >> 16),
                         static_cast<char>(w >> 8), static_cast<char>(w)};
    bytes->append(four, 4);
  }
}

// A keyed hash of `bytes` (SipHash-2-4).
uint64_t KeyedHash(std::string_view bytes, const uint64_t key[2]) {
  uint64_t v0 = key[0] ^ 0x736f6d6570736575ULL;
  uint64_t v1 = key[1] ^ 0x646f72616e646f6dULL;
  uint64_t v2 = key[0] ^ 0x6c7967656e657261ULL;
  uint64_t v3 = key[1] ^ 0x7465646279746573ULL;
  const auto round = [&] {
    v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
    v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
  };
  const auto take = [&](uint64_t m) {
    v3 ^= m;
    round();
    round();
    v0 ^= m;
  };
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t m = 0;
    for (int k = 7; k >= 0; --k) m = (m << 8) | static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
    take(m);
  }
  uint64_t last = static_cast<uint64_t>(bytes.size()) << 56;
  for (size_t k = 0; i + k < bytes.size(); ++k)
    last |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
  take(last);
  v2 ^= 0xFF;
  for (int r = 0; r < 4; ++r) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// The hash of the order key of `text` (a key of R).
uint64_t RandomHash(std::string_view text, KeyMode mode, const uint64_t key[2]) {
  thread_local std::string bytes;
  bytes.clear();
  if (IsUtf8(mode)) {
    AppendWeights(KeysOf<true>(text, 0, mode), &bytes);
  } else {
    AppendWeights(KeysOf<false>(text, 0, mode), &bytes);
  }
  return KeyedHash(bytes, key);
}

// Compares the texts of a key of R: by the hash of their order keys, then
// by those keys.
int CompareRandomly(std::string_view a, std::string_view b, KeyMode mode, const uint64_t key[2]) {
  thread_local std::string bytes_a;
  thread_local std::string bytes_b;
  bytes_a.clear();
  bytes_b.clear();
  if (IsUtf8(mode)) {
    AppendWeights(KeysOf<true>(a, 0, mode), &bytes_a);
    AppendWeights(KeysOf<true>(b, 0, mode), &bytes_b);
  } else {
    AppendWeights(KeysOf<false>(a, 0, mode), &bytes_a);
    AppendWeights(KeysOf<false>(b, 0, mode), &bytes_b);
  }
  if (bytes_a == bytes_b) return 0;
  const uint64_t x = KeyedHash(bytes_a, key);
  const uint64_t y = KeyedHash(bytes_b, key);
  if (x != y) return x < y ? -1 : 1;
  return bytes_a < bytes_b ? -1 : 1;
}

// Compares the texts of one key (KeyText's) by its options.
int CompareKeyTexts(std::string_view a, std::string_view b, const KeyDefinition& key,
                    const LineOrder& order) {
  const KeyMode mode = ModeOfKey(key, order);
  if (IsCharacterKey(key)) [[likely]]
    return CompareTexts(a, b, mode);
  thread_local std::string kept_a;
  thread_local std::string kept_b;
  if (key.dictionary) {
    KeepLettersAndDigits(a, order.encoding, order.newline_blank, &kept_a);
    KeepLettersAndDigits(b, order.encoding, order.newline_blank, &kept_b);
    a = kept_a;
    b = kept_b;
  }
  switch (key.kind) {
    case KeyKind::kText: return CompareTexts(a, b, mode);
    case KeyKind::kGeneralNumber: return CompareGeneralNumbers(a, b);
    case KeyKind::kHumanNumber: return CompareHumanNumbers(a, b);
    case KeyKind::kMonth: return CompareMonths(a, b);
    case KeyKind::kVersion: return CompareVersions(a, b);
    case KeyKind::kRandom: return CompareRandomly(a, b, mode, order.random_key);
  }
  return 0;
}

// The order key of a line whose first key is no key of characters: the
// bytes of its form (g, M), the hash of a key of R, else empty.
size_t FormBytes(std::string_view line, const LineOrder& order,
                 unsigned char form[kMostFormBytes]) {
  const KeyDefinition& key = order.keys.front();
  if (key.kind == KeyKind::kGeneralNumber) return GeneralNumberBytes(KeyTextOf(line, key, order), form);
  if (key.kind == KeyKind::kMonth) return MonthBytes(KeyTextOf(line, key, order), form);
  if (key.kind == KeyKind::kRandom) {
    const uint64_t hash = RandomHash(KeyTextOf(line, key, order), ModeOfKey(key, order), order.random_key);
    for (int i = 0; i < 8; ++i) form[i] = static_cast<unsigned char>(hash >> (56 - 8 * i));
    return 8;
  }
  return 0;
}

uint64_t FormKeyBytes(std::string_view line, const LineOrder& order, size_t from,
                      bool* ends_within) {
  const KeyDefinition& key = order.keys.front();
  unsigned char form[kMostFormBytes] = {};
  const size_t length = FormBytes(line, order, form);
  if (ends_within != nullptr) *ends_within = length <= from + 8;
  uint64_t bytes = 0;
  for (size_t i = from; i < from + 8; ++i) bytes = (bytes << 8) | (i < length ? form[i] : 0);
  return key.reverse ? ~bytes : bytes;
}

}  // namespace

bool IsLetterOrDigit(char32_t c) { return IsUnicodeLetterOrDigit(c); }

void PrepareLineOrder() {
  BuildCollationMap();
  second_s_weight = kKeptWeights[CollationMap[kSharpS]];
  digit_zero_weight = kKeptWeights[unsigned{'0'}];
  digit_nine_weight = kKeptWeights[unsigned{'9'}];
}

bool IsValidText(std::string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::kUtf8) return IsValidUtf8(text);
  if (!kHasInvalid[static_cast<int>(encoding)]) return true;
  const Entry* entries = kByteEntries[static_cast<int>(encoding)];
  for (const char c : text) {
    if ((entries[static_cast<unsigned char>(c)] & kInvalid) != 0) return false;
  }
  return true;
}

bool EncodeCharacter(char32_t c, TextEncoding encoding, std::string* bytes) {
  if (encoding == TextEncoding::kUtf8) {
    bytes->clear();
    AppendUtf8(*bytes, c);
    return true;
  }
  if (encoding == TextEncoding::kCodePage437) {
    unsigned char byte = 0;
    if (c >= 0x10000 || !UnicodeToCodePage437(static_cast<char16_t>(c), &byte)) return false;
    *bytes = std::string(1, static_cast<char>(byte));
    return true;
  }
  const int32_t* table = CodePageTable(encoding);
  for (int b = 0; b < 256; ++b) {
    if (table[b] == static_cast<int32_t>(c)) {
      *bytes = std::string(1, static_cast<char>(b));
      return true;
    }
  }
  return false;
}

int CompareLineKeys(std::string_view a, std::string_view b, const LineOrder& order) {
  if (order.keys.empty()) {
    const int by_line = CompareTexts(a, b, WholeLineMode(order));
    return order.reverse ? -by_line : by_line;
  }
  for (const KeyDefinition& key : order.keys) {
    const int by_key =
        CompareKeyTexts(KeyTextOf(a, key, order), KeyTextOf(b, key, order), key, order);
    if (by_key != 0) return key.reverse ? -by_key : by_key;
  }
  return 0;
}

int CompareLines(std::string_view a, std::string_view b, const LineOrder& order) {
  if (const int by_key = CompareLineKeys(a, b, order); by_key != 0) return by_key;
  return CompareEqualKeyLines(a, b, order);
}

int CompareEqualKeyLines(std::string_view a, std::string_view b, const LineOrder& order) {
  if (order.stable) return 0;
  const size_t shared = SharedLength(a, b);
  // (Lines of the same text are alike in accents and case too.)
  if (order.locale != nullptr && (shared != a.size() || shared != b.size())) {
    const int by_accents = CompareInLanguage(a, b, WholeLineMode(order), LocaleStrength::kTertiary);
    if (by_accents != 0) return order.reverse ? -by_accents : by_accents;
  }
  int by_text = 0;
  if (shared == a.size() || shared == b.size()) {
    by_text = (a.size() > shared) - (b.size() > shared);
  } else {
    const char32_t* points = kCodePoints[static_cast<int>(order.encoding)];
    by_text = points[static_cast<unsigned char>(a[shared])] <
                      points[static_cast<unsigned char>(b[shared])]
                  ? -1
                  : 1;
  }
  return order.reverse ? -by_text : by_text;
}

uint64_t OrderKeyBytesCharacterwise(std::string_view line, const LineOrder& order, size_t from,
                                    bool* ends_within) {
  const FirstKey first = FirstKeyOf(line, order);
  if (!first.characters) return FormKeyBytes(line, order, from, ends_within);
  const uint64_t bytes = CharacterwiseKeyBytes(first.text, first.mode, from, ends_within);
  return first.reverse ? ~bytes : bytes;
}

uint64_t OrderKeyBytes(std::string_view line, const LineOrder& order, size_t from,
                       bool* ends_within) {
  // The whole line in the order's own characters, most sorts: the simple
  // characters' road first, without the first key's look-up.
  if (order.keys.empty() && order.locale == nullptr) [[likely]] {
    const KeyMode mode = WholeLineMode(order);
    uint64_t bytes = 0;
    if (!SimpleKeyBytes(line, mode, from, ends_within, &bytes))
      bytes = CharacterwiseKeyBytes(line, mode, from, ends_within);
    return order.reverse ? ~bytes : bytes;
  }
  const FirstKey first = FirstKeyOf(line, order);
  if (!first.characters) [[unlikely]]
    return FormKeyBytes(line, order, from, ends_within);
  uint64_t bytes = 0;
  if (first.mode.locale != nullptr) [[unlikely]] {
    bytes = LanguageKeyBytes(first.text, first.mode, from, ends_within);
  } else if (!SimpleKeyBytes(first.text, first.mode, from, ends_within, &bytes))
    bytes = CharacterwiseKeyBytes(first.text, first.mode, from, ends_within);
  return first.reverse ? ~bytes : bytes;
}

bool OrderKeyIsWhole(const LineOrder& order) {
  if (order.keys.empty()) return true;
  const KeyKind kind = order.keys.front().kind;
  return kind == KeyKind::kText || kind == KeyKind::kGeneralNumber || kind == KeyKind::kMonth;
}

void FirstKeyWords(std::string_view line, const LineOrder& order, uint64_t words[2],
                   unsigned* ended_in) {
  bool ended = false;
  words[0] = OrderKeyBytes(line, order, 0, &ended);
  *ended_in = ended ? 0 : 2;
  words[1] = OrderKeyBytes(line, order, 8, &ended);
  if (ended && *ended_in == 2) *ended_in = 1;
}

size_t LanguageOrderKey(std::string_view line, const LineOrder& order, std::string* room,
                        bool* reversed) {
  const FirstKey first = FirstKeyOf(line, order);
  *reversed = first.reverse;
  if (!first.characters) [[unlikely]] {
    unsigned char form[kMostFormBytes];
    const size_t length = FormBytes(line, order, form);
    *reversed = order.keys.front().reverse;
    room->assign(reinterpret_cast<const char*>(form), length);
    return length;
  }
  return LanguageKey(first.text, first.mode, room);
}
