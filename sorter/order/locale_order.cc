#include "sorter/order/locale_order.h"

#include <algorithm>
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

// The collators leave a NUL out, where it is a character of the line like
// any other: a text is taken a stretch between NULs at a time, and of two
// texts alike up to the end of one, that one sorts first ("1" before "1"
// NUL, as in the default order).
int CompareInLocale(const LocaleOrder& order, std::u16string_view a, std::u16string_view b,
                    LocaleStrength strength, bool numbers) {
  const IcuCollator* collator = CollatorOf(order, strength, numbers);
  for (;;) {
    const size_t end_a = std::min(a.find(u'\0'), a.size());
    const size_t end_b = std::min(b.find(u'\0'), b.size());
    if (const int by_stretch = order.icu->compare(collator, a.data(), static_cast<int32_t>(end_a),
                                                  b.data(), static_cast<int32_t>(end_b)))
      return by_stretch;
    const bool more_a = end_a < a.size();
    const bool more_b = end_b < b.size();
    if (!more_a || !more_b) return static_cast<int>(more_a) - static_cast<int>(more_b);
    a.remove_prefix(end_a + 1);
    b.remove_prefix(end_b + 1);
  }
}

namespace {

// The primary sort key of `text` at `at` in `room` (grown when it is
// short), without ICU's closing zero. Returns its length.
size_t StretchKey(const LocaleOrder& order, const IcuCollator* collator,
                  std::u16string_view text, size_t at, std::string* room) {
  if (room->size() < at + 64) room->resize(at + 64);
  for (;;) {
    const int32_t length =
        order.icu->sort_key(collator, text.data(), static_cast<int32_t>(text.size()),
                            reinterpret_cast<uint8_t*>(room->data() + at),
                            static_cast<int32_t>(room->size() - at));
    // ICU ends every key with a zero byte.
    if (length <= static_cast<int32_t>(room->size() - at)) return length > 0 ? length - 1 : 0;
    room->resize(at + static_cast<size_t>(length));
  }
}

// What stands in a key for a NUL between stretches: ICU's merge separator,
// below every byte of its keys' weights, above the end of a key.
constexpr char kStretchSeparator = '\x02';

}  // namespace

size_t LocalePrimaryKey(const LocaleOrder& order, std::u16string_view text, bool numbers,
                        std::string* room) {
  const IcuCollator* collator = CollatorOf(order, LocaleStrength::kPrimary, numbers);
  size_t length = 0;
  for (;;) {
    const size_t end = std::min(text.find(u'\0'), text.size());
    length += StretchKey(order, collator, text.substr(0, end), length, room);
    if (end == text.size()) return length;
    if (room->size() < length + 1) room->resize(length + 1);
    (*room)[length++] = kStretchSeparator;
    text.remove_prefix(end + 1);
  }
}
