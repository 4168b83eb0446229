#include "sorter/order/icu_library.h"

#if defined(DOSTEXT_ICU_LINKED)
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#elif defined(_WIN32)
#include "textio/host/host.h"
#endif

namespace {

#if defined(DOSTEXT_ICU_LINKED)

static_assert(kIcuNormalization == UCOL_NORMALIZATION_MODE && kIcuStrength == UCOL_STRENGTH &&
              kIcuNumeric == UCOL_NUMERIC_COLLATION && kIcuPrimary == UCOL_PRIMARY &&
              kIcuTertiary == UCOL_TERTIARY && kIcuOn == UCOL_ON &&
              kIcuValidLocale == ULOC_VALID_LOCALE && kIcuUsingRoot == U_USING_DEFAULT_WARNING);

UCollator* Linked(IcuCollator* c) { return reinterpret_cast<UCollator*>(c); }
const UCollator* Linked(const IcuCollator* c) { return reinterpret_cast<const UCollator*>(c); }

// ICU's functions in the types above.
const IcuLibrary kLinked = {
    .open =
        [](const char* locale, IcuStatus* status) {
          UErrorCode error = static_cast<UErrorCode>(*status);
          UCollator* collator = ucol_open(locale, &error);
          *status = error;
          return reinterpret_cast<IcuCollator*>(collator);
        },
    .close = [](IcuCollator* collator) { ucol_close(Linked(collator)); },
    .set_attribute =
        [](IcuCollator* collator, int attribute, int value, IcuStatus* status) {
          UErrorCode error = static_cast<UErrorCode>(*status);
          ucol_setAttribute(Linked(collator), static_cast<UColAttribute>(attribute),
                            static_cast<UColAttributeValue>(value), &error);
          *status = error;
        },
    .locale_by_type =
        [](const IcuCollator* collator, int type, IcuStatus* status) {
          UErrorCode error = static_cast<UErrorCode>(*status);
          const char* name =
              ucol_getLocaleByType(Linked(collator), static_cast<ULocDataLocaleType>(type), &error);
          *status = error;
          return name;
        },
    .sort_key =
        [](const IcuCollator* collator, const char16_t* text, int32_t length, uint8_t* key,
           int32_t room) { return ucol_getSortKey(Linked(collator), text, length, key, room); },
    .compare =
        [](const IcuCollator* collator, const char16_t* a, int32_t a_length, const char16_t* b,
           int32_t b_length) {
          return static_cast<int>(ucol_strcoll(Linked(collator), a, a_length, b, b_length));
        },
};

#elif defined(_WIN32)

// A function of the loaded library as the type of `slot`; false when the
// library has none of that name.
template <typename Function>
bool Take(void* library, const char* name, Function* slot) {
  void* found = HostLibraryFunction(library, name);
  *slot = reinterpret_cast<Function>(found);
  return found != nullptr;
}

// The system's ICU, loaded once: nullptr where it is missing or lacks a
// function.
const IcuLibrary* LoadSystemIcu() {
  static IcuLibrary loaded;
  void* library = HostLoadSystemLibrary("icu.dll");
  if (library == nullptr) return nullptr;
  const bool complete = Take(library, "ucol_open", &loaded.open) &&
                        Take(library, "ucol_close", &loaded.close) &&
                        Take(library, "ucol_setAttribute", &loaded.set_attribute) &&
                        Take(library, "ucol_getLocaleByType", &loaded.locale_by_type) &&
                        Take(library, "ucol_getSortKey", &loaded.sort_key) &&
                        Take(library, "ucol_strcoll", &loaded.compare);
  return complete ? &loaded : nullptr;
}

#endif

}  // namespace

const IcuLibrary* FindIcuLibrary(std::string* why) {
#if defined(DOSTEXT_ICU_LINKED)
  (void)why;
  return &kLinked;
#elif defined(_WIN32)
  static const IcuLibrary* const loaded = LoadSystemIcu();
  if (loaded == nullptr)
    *why = "needs the system's ICU (icu.dll, Windows 10 version 1903 or later), which is missing";
  return loaded;
#else
  *why = "is not in this build (built without ICU)";
  return nullptr;
#endif
}
