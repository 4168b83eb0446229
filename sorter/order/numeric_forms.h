// The orders of a key that read its text as one value rather than as
// characters: a number as the C library reads it (-g), a number with a
// unit of magnitude (-h), a month's name (-M), a version (-V). Each takes
// the text of two keys, any bytes, and returns negative when the first
// sorts before the second, 0 when they count as equal, positive after.
// Only ASCII means anything to them: other bytes count as characters of
// no number, name or digit.
#ifndef SORTER_ORDER_NUMERIC_FORMS_H_
#define SORTER_ORDER_NUMERIC_FORMS_H_

#include <cstddef>
#include <string_view>

// The leading number of each text as strtold reads it in the C locale
// (blanks before it, a sign, decimals, an exponent, hexadecimal, inf,
// nan): texts without a number first, all equal; then NaNs, all equal;
// then the numbers by value, -0 equal to 0, infinities at the ends.
int CompareGeneralNumbers(std::string_view a, std::string_view b);

// The leading number of each text (blanks, an optional '-', digits, an
// optional '.' and decimals), followed by a unit among K M G T P E Z Y
// (case never counts): negative numbers first, then zero (and texts without a number),
// then positive ones; of the same sign, by the unit, then by value
// (reversed for negative numbers).
int CompareHumanNumbers(std::string_view a, std::string_view b);

// The month the text's first three characters after blanks name (JAN to
// DEC, case ignored): 1 to 12, 0 for none.
int MonthOf(std::string_view text);

// By MonthOf: texts that name no month first, then January to December.
int CompareMonths(std::string_view a, std::string_view b);

// As versions: the empty text, ".", "..", texts beginning with "." and
// then all others in turn; each split into runs of digits and runs of
// other characters, compared in turn, digit runs by value and the others a
// character at a time, letters before other characters and "~" before
// everything, even the run's end. A file suffix ("(\.[A-Za-z~][A-Za-z0-9~]*)*"
// at the end, not the whole text) is left out of the first comparison
// and decides only between texts equal without it.
int CompareVersions(std::string_view a, std::string_view b);

// Bytes of a key whose plain byte order follows CompareGeneralNumbers
// (GeneralNumberBytes) or CompareMonths (MonthBytes): keys of equal bytes
// compare equal, and of two keys of different bytes the one of the
// smaller sorts first. Writes at most kMostFormBytes into `bytes` and
// returns how many.
constexpr size_t kMostFormBytes = 16;
size_t GeneralNumberBytes(std::string_view text, unsigned char bytes[kMostFormBytes]);
size_t MonthBytes(std::string_view text, unsigned char bytes[kMostFormBytes]);

// The part of `text` each of the readings above takes (the number with
// its sign and unit, the month's three letters), a view into `text`;
// empty, after the blanks, when there is no number or name.
std::string_view GeneralNumberPart(std::string_view text);
std::string_view HumanNumberPart(std::string_view text);
std::string_view MonthPart(std::string_view text);

#endif  // SORTER_ORDER_NUMERIC_FORMS_H_
