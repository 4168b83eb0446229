/*
 * Supplies callers with one table of ICU function pointers, from a source chosen at compile time:
 * adapters around linked functions, pointers looked up in the system's library on Windows, or
 * none. FindIcuLibrary is the way in; it does the costly part on its first call and keeps the
 * outcome in a static local. Where ICU's data stays outside the program, that first call maps the
 * data library, finds the data by reading the ELF tables directly, and registers it with ICU
 * before handing out the table.
 */
#include "sorter/order/icu_library.h"

#if defined(DOSTEXT_ICU_LINKED)
#include <unicode/ucol.h>
#include <unicode/udata.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>
#endif
#if defined(DOSTEXT_ICU_DATA_FILE)
#include <elf.h>

#include <cstring>

#include "textio/host/host.h"
#elif defined(_WIN32)
#include "textio/host/host.h"
#endif

#if defined(DOSTEXT_ICU_DATA_FILE)
// ICU's code is linked into the program, its data (30 MB) is not: the
// program would take that much more memory at every start, --locale or
// not. The data is the system's, the one symbol of ICU's data library,
// mapped when --locale first asks for it. Until then ICU sees this empty
// table of contents in its place.
#define DOSTEXT_NAME_OF(x) DOSTEXT_NAME_OF_2(x)
// The second macro is needed because # does not expand its argument: going through the first turns
// U_ICUDATA_ENTRY_POINT, itself a macro, into the real symbol name before it is quoted.
#define DOSTEXT_NAME_OF_2(x) #x

// The layout has to match ICU's data header. The fields before count take 2 + 1 + 1 + 20 + 8 = 32
// bytes, the header_size given below, so ICU finds count right after the header and reads zero
// entries.
struct EmptyIcuData {
  uint16_t header_size;
  uint8_t magic1;
  uint8_t magic2;
  UDataInfo info;
  char padding[8];
  uint32_t count;
};
// Carries the symbol name ICU's own code refers to, so the program links without the data library.
extern "C" const EmptyIcuData U_ICUDATA_ENTRY_POINT = {
    32, 0xDA, 0x27,
    {sizeof(UDataInfo), 0, U_IS_BIG_ENDIAN, U_CHARSET_FAMILY, sizeof(UChar), 0,
     {0x54, 0x6F, 0x43, 0x50}, {1, 0, 0, 0}, {0, 0, 0, 0}},
    {}, 0};

#endif

namespace {

#if defined(DOSTEXT_ICU_LINKED)

// The header's numbers are plain constants so that builds without ICU's headers can use them;
// here, where the headers are present, a mismatch stops compilation.
static_assert(kIcuNormalization == UCOL_NORMALIZATION_MODE && kIcuStrength == UCOL_STRENGTH &&
              kIcuNumeric == UCOL_NUMERIC_COLLATION && kIcuPrimary == UCOL_PRIMARY &&
              kIcuTertiary == UCOL_TERTIARY && kIcuOn == UCOL_ON &&
              kIcuValidLocale == ULOC_VALID_LOCALE && kIcuUsingRoot == U_USING_DEFAULT_WARNING &&
              kIcuCombiningClass == UCHAR_CANONICAL_COMBINING_CLASS &&
              kIcuLeadCombiningClass == UCHAR_LEAD_CANONICAL_COMBINING_CLASS);

UCollator* Linked(IcuCollator* c) { return reinterpret_cast<UCollator*>(c); }
const UCollator* Linked(const IcuCollator* c) { return reinterpret_cast<const UCollator*>(c); }

// ICU's functions in the types above.
const IcuLibrary kLinked = {
    .open =
        [](const char* locale, IcuStatus* status) {
          // The status goes in as well as out: ICU functions do nothing when it already holds a
          // failure, so a caller can chain calls and check once. The local copy is there because
          // UErrorCode is an enum, not the int of IcuStatus.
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
    .tailored_set =
        [](const IcuCollator* collator, IcuStatus* status) {
          UErrorCode error = static_cast<UErrorCode>(*status);
          USet* set = ucol_getTailoredSet(Linked(collator), &error);
          *status = error;
          return reinterpret_cast<IcuSet*>(set);
        },
    .set_item_count =
        [](const IcuSet* set) { return uset_getItemCount(reinterpret_cast<const USet*>(set)); },
    .set_item =
        [](const IcuSet* set, int32_t item, int32_t* start, int32_t* end, char16_t* text,
           int32_t room, IcuStatus* status) {
          UErrorCode error = static_cast<UErrorCode>(*status);
          // ICU returns length 0 for a range of characters and sets first and last; for a string
          // it fills text, returns its length and leaves both alone. Starting them at 0 keeps the
          // caller's start and end defined in that case.
          UChar32 first = 0;
          UChar32 last = 0;
          const int32_t length = uset_getItem(reinterpret_cast<const USet*>(set), item, &first,
                                              &last, text, room, &error);
          *start = first;
          *end = last;
          *status = error;
          return length;
        },
    .close_set = [](IcuSet* set) { uset_close(reinterpret_cast<USet*>(set)); },
    .property =
        [](int32_t c, int which) {
          return u_getIntPropertyValue(c, static_cast<UProperty>(which));
        },
};

#if defined(DOSTEXT_ICU_DATA_FILE)

// The bytes of the symbol `name` of the ELF shared library `file`, found
// through its dynamic symbols; nullptr when it has none or is no such
// library.
const unsigned char* ElfSymbol(const unsigned char* file, size_t size, const char* name) {
  Elf64_Ehdr header;
  if (size < sizeof header) return nullptr;
  std::memcpy(&header, file, sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shoff + uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > size)
    return nullptr;
  // Headers are copied out, not read in place, since nothing guarantees that their file offsets
  // are aligned for the struct.
  auto section = [&](size_t i) {
    Elf64_Shdr s;
    std::memcpy(&s, file + header.e_shoff + i * sizeof s, sizeof s);
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= header.e_shnum ||
        symbols.sh_offset + symbols.sh_size > size)
      continue;
    const Elf64_Shdr names = section(symbols.sh_link);
    if (names.sh_offset + names.sh_size > size) return nullptr;
    for (size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, file + symbols.sh_offset + at, sizeof symbol);
      // An undefined symbol is only imported here, and reserved indexes such as SHN_ABS name no
      // section, so neither leads to bytes in the file.
      if (symbol.st_name >= names.sh_size || symbol.st_shndx == SHN_UNDEF ||
          symbol.st_shndx >= header.e_shnum)
        continue;
      const char* symbol_name = reinterpret_cast<const char*>(file + names.sh_offset + symbol.st_name);
      // strnlen returns the whole remaining size when no terminator is found; such a name is
      // skipped before strcmp could run past the string table.
      if (strnlen(symbol_name, names.sh_size - symbol.st_name) == names.sh_size - symbol.st_name ||
          std::strcmp(symbol_name, name) != 0)
        continue;
      const Elf64_Shdr home = section(symbol.st_shndx);
      // Only a PROGBITS section is accepted because a NOBITS one takes up no bytes in the file.
      if (home.sh_type != SHT_PROGBITS || symbol.st_value < home.sh_addr ||
          symbol.st_value - home.sh_addr + symbol.st_size > home.sh_size ||
          home.sh_offset + home.sh_size > size)
        return nullptr;
      // st_value is an address in the loaded library, not a file offset. With sh_addr 0x2000,
      // sh_offset 0x1000 and st_value 0x2040, the bytes start at file offset 0x1040.
      return file + home.sh_offset + (symbol.st_value - home.sh_addr);
    }
  }
  return nullptr;
}

// Maps the system's ICU data and gives it to ICU; false when it is not
// there or ICU does not take it.
bool TakeSystemIcuData() {
  const unsigned char* file = nullptr;
  size_t size = 0;
  if (HostMapFileForReading(DOSTEXT_ICU_DATA_FILE, &file, &size) != kNoError) return false;
  const unsigned char* data = ElfSymbol(file, size, DOSTEXT_NAME_OF(U_ICUDATA_ENTRY_POINT));
  if (data == nullptr) return false;
  UErrorCode error = U_ZERO_ERROR;
  // ICU keeps this pointer without copying the data, so the mapping must stay in place as long as
  // ICU is used. The call must also come before any collator is opened, or ICU would look in the
  // empty table.
  udata_setCommonData(data, &error);
  return U_SUCCESS(error);
}

#endif

#elif defined(_WIN32)

// A function of the loaded library as the type of `slot`; false when the
// library has none of that name.
template <typename Function>
bool Take(void* library, const char* name, Function* slot) {
  // No adapters stand between on this path: callers jump straight into the library, so each slot's
  // type in IcuLibrary must match the C function's parameters and result exactly.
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
  // The chain stops at the first missing name and leaves later slots null, which is why a partly
  // filled table is never returned.
  const bool complete = Take(library, "ucol_open", &loaded.open) &&
                        Take(library, "ucol_close", &loaded.close) &&
                        Take(library, "ucol_setAttribute", &loaded.set_attribute) &&
                        Take(library, "ucol_getLocaleByType", &loaded.locale_by_type) &&
                        Take(library, "ucol_getSortKey", &loaded.sort_key) &&
                        Take(library, "ucol_strcoll", &loaded.compare) &&
                        Take(library, "ucol_getTailoredSet", &loaded.tailored_set) &&
                        Take(library, "uset_getItemCount", &loaded.set_item_count) &&
                        Take(library, "uset_getItem", &loaded.set_item) &&
                        Take(library, "uset_close", &loaded.close_set) &&
                        Take(library, "u_getIntPropertyValue", &loaded.property);
  return complete ? &loaded : nullptr;
}

#endif

}  // namespace

const IcuLibrary* FindIcuLibrary(std::string* why) {
#if defined(DOSTEXT_ICU_DATA_FILE)
  // The static's initialiser runs once even when threads race to it, and a failure is remembered
  // too: the data is not looked for again, but each later call still sets the message.
  static const bool has_data = TakeSystemIcuData();
  if (!has_data) *why = "needs ICU's data, " DOSTEXT_ICU_DATA_FILE ", which is missing";
  return has_data ? &kLinked : nullptr;
#elif defined(DOSTEXT_ICU_LINKED)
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
