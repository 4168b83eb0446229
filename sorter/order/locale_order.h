// A language's own dictionary order (--locale), by ICU's collation of the
// language: its collators at primary strength (which letters are which,
// the language's own letters in their places) and at tertiary strength
// (accents and case in the language's order), each with digit runs read
// as numbers or not. Text comes as UTF-16, as the collators take it.
#ifndef SORTER_ORDER_LOCALE_ORDER_H_
#define SORTER_ORDER_LOCALE_ORDER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct LocaleOrder;

// The language name of `--locale=` left empty: LC_ALL, else LC_COLLATE,
// else LANG, the first of them set and not empty; "" when none is.
std::string LocaleFromEnvironment();

// Opens the order of language `name`, written as people write it (sv,
// sv_SE, sv_SE.UTF-8, sv-SE) or as ICU writes it (de@collation=phonebook),
// for the rest of the run; safe to use from any thread once opened.
// nullptr with `why`, a sentence naming `name`, when the program has no
// ICU, or ICU has no collation for the name (it would fall back to the root
// order: an unknown language, "C") or cannot open it.
const LocaleOrder* OpenLocaleOrder(const std::string& name, std::string* why);

enum class LocaleStrength { kPrimary, kTertiary };

// Compares `a` and `b` at `strength`, with `numbers` digit runs by their
// value: negative, 0 or positive. A NUL, which the collation leaves out,
// counts here: the texts are compared a stretch between NULs at a time, a
// text that ends first sorting first.
int CompareInLocale(const LocaleOrder& order, std::u16string_view a, std::u16string_view b,
                    LocaleStrength strength, bool numbers);

// The primary sort key of `text` in the first bytes of `room` (grown when
// it is short): bytes whose plain order is the order of CompareInLocale at
// primary strength, with no zero byte (ICU's closing zero left off), a key
// that is the beginning of another first (a NUL of `text` there as one
// byte 02, below every weight's). Returns its length.
size_t LocalePrimaryKey(const LocaleOrder& order, std::u16string_view text, bool numbers,
                        std::string* room);

// LocalePrimaryKey of well-formed UTF-8 `text` without turning it into
// UTF-16, where its characters are the language's simple ones (most
// letters of the Latin, Greek and Cyrillic scripts; no marks, none of a
// contraction): into `room` and `*length`, true. False where a character
// of it is not simple; `room` then holds nothing of use.
bool SimpleLocaleKey(const LocaleOrder& order, std::string_view text, bool numbers,
                     std::string* room, size_t* length);

// Bytes `from` to `from` + 7 of that key as one number, the first byte
// highest, zero bytes where the key has ended, reading `text` only as far
// as they need; `*ends_within` set when the key has no byte beyond them.
// `from` is at most 56. False where a character it reads is not simple.
bool SimpleLocaleKeyBytes(const LocaleOrder& order, std::string_view text, bool numbers,
                          size_t from, uint64_t* bytes, bool* ends_within);

#endif  // SORTER_ORDER_LOCALE_ORDER_H_
