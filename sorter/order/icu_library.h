// The few functions of ICU's collation that the language orders use,
// wherever the program has them from: ICU linked into it (the POSIX
// build, where ICU was found), or the system's ICU loaded when first
// asked for (on Windows, icu.dll of Windows 10 version 1903 and later).
// The types and numbers are ICU's own C interface.
#ifndef SORTER_ORDER_ICU_LIBRARY_H_
#define SORTER_ORDER_ICU_LIBRARY_H_

#include <cstdint>
#include <string>

struct IcuCollator;     // ICU's UCollator
struct IcuSet;          // ICU's USet
using IcuStatus = int;  // ICU's UErrorCode: 0 done, below 0 a warning, above 0 a failure

// The numbers of ICU's attributes, values, locale types and warnings used.
constexpr int kIcuNormalization = 4;      // UCOL_NORMALIZATION_MODE
constexpr int kIcuStrength = 5;           // UCOL_STRENGTH
constexpr int kIcuNumeric = 7;            // UCOL_NUMERIC_COLLATION
constexpr int kIcuPrimary = 0;            // UCOL_PRIMARY
constexpr int kIcuTertiary = 2;           // UCOL_TERTIARY
constexpr int kIcuOn = 17;                // UCOL_ON
constexpr int kIcuValidLocale = 1;        // ULOC_VALID_LOCALE
constexpr IcuStatus kIcuUsingRoot = -127;  // U_USING_DEFAULT_WARNING
constexpr int kIcuCombiningClass = 0x1002;      // UCHAR_CANONICAL_COMBINING_CLASS
constexpr int kIcuLeadCombiningClass = 0x1010;  // UCHAR_LEAD_CANONICAL_COMBINING_CLASS

struct IcuLibrary {
  // ucol_open, ucol_close, ucol_setAttribute, ucol_getLocaleByType,
  // ucol_getSortKey, ucol_strcoll, ucol_getTailoredSet, uset_getItemCount,
  // uset_getItem, uset_close, u_getIntPropertyValue.
  IcuCollator* (*open)(const char* locale, IcuStatus* status);
  void (*close)(IcuCollator* collator);
  void (*set_attribute)(IcuCollator* collator, int attribute, int value, IcuStatus* status);
  const char* (*locale_by_type)(const IcuCollator* collator, int type, IcuStatus* status);
  int32_t (*sort_key)(const IcuCollator* collator, const char16_t* text, int32_t length,
                      uint8_t* key, int32_t room);
  int (*compare)(const IcuCollator* collator, const char16_t* a, int32_t a_length,
                 const char16_t* b, int32_t b_length);
  IcuSet* (*tailored_set)(const IcuCollator* collator, IcuStatus* status);
  int32_t (*set_item_count)(const IcuSet* set);
  int32_t (*set_item)(const IcuSet* set, int32_t item, int32_t* start, int32_t* end,
                      char16_t* text, int32_t room, IcuStatus* status);
  void (*close_set)(IcuSet* set);
  int32_t (*property)(int32_t c, int which);
};

// ICU's functions, found or loaded the first time (safe from any thread):
// nullptr where the program has none, with `why` saying so as the end of a
// sentence ("is not in this build", "needs the system's ICU (icu.dll, ...)").
const IcuLibrary* FindIcuLibrary(std::string* why);

#endif  // SORTER_ORDER_ICU_LIBRARY_H_
