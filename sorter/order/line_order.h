// The sorter's order over whole lines of any length, for the Unix command
// line: the default order (root_weights.h) on the whole line, and with
// `numbers` a run of decimal digits (of any script) compared by its exact
// value, however many digits it has, leading zeros counting for nothing.
// After two equal numbers the comparison goes on with the characters that
// ended them, as in the DOS program; a run that ends the line sorts before
// the same run followed by any character, a NUL too (a NUL is a character
// of the line like any other: `1` and `1` NUL are different lines).
//
// Text is UTF-8 or one byte a character in code page 437, 850, 1252 or
// ISO-8859-1. ASCII, the 35 letters of code page 437 that the DOS
// program's collation map names, « and » compare as in the DOS program
// (CollationMap: case and those accents folded, a sharp s as SS; with
// `ignore_quotes` the five quote characters left out). Every other letter,
// mark and decimal digit compares as the root order of the Unicode
// Collation Algorithm has it at primary strength (marks mostly counting
// for nothing, expansions, Hangul syllables as their jamo, and in UTF-8
// root's contractions); any other character after all letters by its
// code point. With `ignore_quotes` every quotation mark of Unicode is left
// out as well.
//
// With a language's order (`locale`, --locale) the keys compare by the
// language's collation at primary strength instead (locale_order.h), with
// `numbers` digit runs by their value, with `ignore_quotes` the quote
// characters and quotation marks above left out first; lines of equal keys
// are ordered by the language's order of whole lines at tertiary strength
// (accents and case), then by code point. The order keys are the
// collation's primary sort keys.
//
// In the default order, for every pair of lines of those DOS characters
// the DOS program can sort (at most 80 characters, no digit run above
// 2^31 - 1) the order is the DOS program's, but for a NUL that follows a
// digit run at the end of the line, which the DOS program takes for the
// line's end.
#ifndef SORTER_ORDER_LINE_ORDER_H_
#define SORTER_ORDER_LINE_ORDER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sorter/order/key_definition.h"
#include "sorter/order/locale_order.h"

enum class TextEncoding : unsigned char {
  kCodePage437,
  kUtf8,
  kCodePage850,
  kCodePage1252,
  kLatin1,
};

struct LineOrder {
  bool ignore_quotes = false;
  bool numbers = false;
  TextEncoding encoding = TextEncoding::kCodePage437;
  // Lines of equal keys are left as they are (CompareLines gives 0) rather
  // than ordered by their text.
  bool stable = false;
  // The whole order reversed: the keys (those without options of their
  // own) and the order of equal keys by their text.
  bool reverse = false;
  // The keys compared in turn; none: the whole line is the one key, with
  // `ignore_quotes`, `numbers` and `reverse`. Each key carries its own
  // comparison (the global options resolved into it).
  std::vector<KeyDefinition> keys = {};
  // The bytes of the one character that divides fields; empty: fields
  // begin at blanks.
  std::string field_separator = {};
  // The language's order the keys compare by (OpenLocaleOrder); none: the
  // order above.
  const LocaleOrder* locale = nullptr;
  // A newline is a blank between fields too, and d keeps it as it keeps
  // blanks (lines that end at NUL).
  bool newline_blank = false;
  // The key of the hash that orders keys of kind R.
  uint64_t random_key[2] = {0, 0};
};

// True when `key` is compared by the order's characters alone (no d, no
// kind but text). The order key bytes stand for these and for keys of d
// (the characters it keeps); for a first key of g or M they are those of
// numeric_forms.h (GeneralNumberBytes, MonthBytes), for R the key's hash;
// of a first key of h or V the order key is empty, so that the sort
// compares the lines.
inline bool IsCharacterKey(const KeyDefinition& key) {
  return key.kind == KeyKind::kText && !key.dictionary;
}

// The question -d asks of a character: whether it is a letter or a digit
// in the order (of any script).
bool IsLetterOrDigit(char32_t c);

// Fills CollationMap and the few weights the order takes from it; the
// order's tables of characters are constant data (order_tables.h). Called
// once before any other operation here.
void PrepareLineOrder();

// True when every character of `text` is one of `encoding`: well-formed
// UTF-8, or no byte the code page leaves undefined.
bool IsValidText(std::string_view text, TextEncoding encoding);

// The bytes of character `c` in `encoding`: its UTF-8 bytes, or the byte
// of the code page that stands for it. False when the code page has none.
// Needs no PrepareLineOrder (the command line reads -t before).
bool EncodeCharacter(char32_t c, TextEncoding encoding, std::string* bytes);

// Compares the keys of two whole lines: negative when `a` sorts before
// `b`, 0 when their keys are equal, positive when `a` sorts after `b`.
// With no keys the whole line is the key, compared with the order's
// options and reversed with `order.reverse`; else key after key (the text
// KeyText picks out, with the key's own options, reversed with its
// `reverse`), the first that differs deciding. Lines must be valid text
// (IsValidText).
int CompareLineKeys(std::string_view a, std::string_view b, const LineOrder& order);

// The order of lines: by CompareLineKeys, and lines of equal keys, unless
// `order.stable`, by their text compared a character at a time by code
// point (in UTF-8 the order of the bytes), a line that is the beginning of
// the other first, all reversed with `order.reverse`. 0 only for lines of
// equal keys that are the same text, or with `order.stable`.
int CompareLines(std::string_view a, std::string_view b, const LineOrder& order);

// CompareLines for two lines whose keys are equal (CompareLineKeys gives
// 0), without comparing the keys again.
int CompareEqualKeyLines(std::string_view a, std::string_view b, const LineOrder& order);

// The order key of a line: a byte string whose plain byte order follows
// the order of lines, a key that is the beginning of another sorting
// first; of the whole line or, with keys, of the first key's text in that
// key's mode. Two lines whose keys differ, even in zero bytes at the end
// of the shorter one only, sort as their keys. Two keys equal apart from
// zero bytes at the end tell nothing (a character 0 writes a zero byte).
// Keys are read eight bytes at a time: OrderKeyBytes gives bytes `from` to
// `from` + 7 as one number, the first byte highest, zero bytes standing
// where the key has ended; for a reversed key (the first key's `reverse`,
// or with no keys `order.reverse`) that number's complement, so that the
// larger key comes first and the end of a key reads as FF bytes.
// `ends_within`, when given, is set when the key has no byte beyond these
// (left unset, at worst, when only characters left out of the key follow:
// a further read then gives the bytes of an ended key). `from` + 8 is at
// most kMaxOrderKeyBytes. UTF-8 lines must be well-formed.
constexpr size_t kMaxOrderKeyBytes = 64;
uint64_t OrderKeyBytes(std::string_view line, const LineOrder& order, size_t from,
                       bool* ends_within = nullptr);

// OrderKeyBytes by its character-at-a-time road alone, without the table
// of simple characters it tries first: the same bytes, slower. For the test
// that holds the forms of the order to CompareLineKeys.
uint64_t OrderKeyBytesCharacterwise(std::string_view line, const LineOrder& order, size_t from,
                                    bool* ends_within = nullptr);

// The first eight bytes of the order key: when the prefixes of two lines
// differ, the line of the smaller prefix sorts first.
inline uint64_t OrderPrefix(std::string_view line, const LineOrder& order) {
  return OrderKeyBytes(line, order, 0);
}

// The first sixteen bytes of the order key of `line`: OrderKeyBytes from 0
// and from 8 into `words`, and in `ended_in` the first of the two after
// which the key has no byte (2: neither, as far as `ends_within` tells).
void FirstKeyWords(std::string_view line, const LineOrder& order, uint64_t words[2],
                   unsigned* ended_in);

// True when lines of equal whole order keys (LanguageOrderKey, OrderKeyBytes
// to their end) have equal first keys: false for a first key of h, V or
// R, whose order key is empty.
bool OrderKeyIsWhole(const LineOrder& order);

// With a language's order (`order.locale`): the whole order key of `line`
// (of its first key, or with no keys of the whole line) in the first bytes
// of `room`, grown when it is short; returns its length, and in
// `*reversed` whether that key sorts reversed. Lines whose order keys
// differ sort as the keys' plain byte order (a key that is the beginning
// of another first), reversed when `*reversed`; lines of equal order keys
// as CompareLines says. The bytes OrderKeyBytes gives are these.
size_t LanguageOrderKey(std::string_view line, const LineOrder& order, std::string* room,
                        bool* reversed);

#endif  // SORTER_ORDER_LINE_ORDER_H_
