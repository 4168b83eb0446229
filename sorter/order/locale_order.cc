#include "sorter/order/locale_order.h"

#include <cstdint>
#include <cstdlib>

#include "sorter/order/icu_library.h"

struct LocaleOrder {
  const IcuLibrary* icu;
  // By strength (primary, tertiary), then without and with numbers.
  IcuCollator* collators[2][2];
};

namespace {

// Opens a collator of `name` at `strength`, `numbers` on or off, text
// normalized first (NFC and NFD alike). False when it cannot be had.
bool OpenCollator(const IcuLibrary& icu, const std::string& name, int strength, bool numbers,
                  IcuCollator** collator) {
  IcuStatus status = 0;
  *collator = icu.open(name.c_str(), &status);
  if (*collator == nullptr || status > 0) return false;
  icu.set_attribute(*collator, kIcuStrength, strength, &status);
  icu.set_attribute(*collator, kIcuNormalization, kIcuOn, &status);
  if (numbers) icu.set_attribute(*collator, kIcuNumeric, kIcuOn, &status);
  return status <= 0;
}

const IcuCollator* CollatorOf(const LocaleOrder& order, LocaleStrength strength, bool numbers) {
  return order.collators[strength == LocaleStrength::kTertiary][numbers];
}

}  // namespace

std::string LocaleFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

const LocaleOrder* OpenLocaleOrder(const std::string& name, std::string* why) {
  std::string missing;
  const IcuLibrary* icu = FindIcuLibrary(&missing);
  if (icu == nullptr) {
    *why = "the language order '" + name + "' " + missing;
    return nullptr;
  }
  const std::string no_order = "no language order for '" + name + "'";
  // ICU reads sv_SE, sv-SE, sv_SE.UTF-8 and its own ids alike; a name it
  // has no collation for opens the root order, valid for "root" only.
  IcuStatus status = 0;
  IcuCollator* probe = icu->open(name.c_str(), &status);
  if (probe == nullptr || status > 0) {
    *why = no_order;
    return nullptr;
  }
  IcuStatus type_status = 0;
  const char* valid = icu->locale_by_type(probe, kIcuValidLocale, &type_status);
  const bool root = valid == nullptr || type_status > 0 || std::string(valid) == "root" ||
                    *valid == '\0';
  icu->close(probe);
  if (root && status == kIcuUsingRoot) {
    *why = no_order + " (ICU knows no collation of that language)";
    return nullptr;
  }
  auto* order = new LocaleOrder{icu, {}};
  for (int strength = 0; strength < 2; ++strength) {
    for (int numbers = 0; numbers < 2; ++numbers) {
      if (!OpenCollator(*icu, name, strength == 0 ? kIcuPrimary : kIcuTertiary, numbers != 0,
                        &order->collators[strength][numbers])) {
        *why = no_order;
        return nullptr;
      }
    }
  }
  return order;
}

int CompareInLocale(const LocaleOrder& order, std::u16string_view a, std::u16string_view b,
                    LocaleStrength strength, bool numbers) {
  return order.icu->compare(CollatorOf(order, strength, numbers), a.data(),
                            static_cast<int32_t>(a.size()), b.data(),
                            static_cast<int32_t>(b.size()));
}

size_t LocalePrimaryKey(const LocaleOrder& order, std::u16string_view text, bool numbers,
                        std::string* room) {
  const IcuCollator* collator = CollatorOf(order, LocaleStrength::kPrimary, numbers);
  if (room->size() < 64) room->resize(64);
  for (;;) {
    const int32_t length =
        order.icu->sort_key(collator, text.data(), static_cast<int32_t>(text.size()),
                            reinterpret_cast<uint8_t*>(room->data()),
                            static_cast<int32_t>(room->size()));
    // ICU ends every key with a zero byte.
    if (length <= static_cast<int32_t>(room->size())) return length > 0 ? length - 1 : 0;
    room->resize(static_cast<size_t>(length));
  }
}
