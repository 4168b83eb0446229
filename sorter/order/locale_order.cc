#include "sorter/order/locale_order.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "sorter/order/icu_library.h"
#include "textio/bytes/utf8.h"

namespace {

// Characters below this code point (the Latin, Greek and Cyrillic letters)
// may have their primary sort key bytes in the table of simple characters.
constexpr char16_t kTableCharacters = 0x500;

// What stands in a key for a NUL between stretches: ICU's merge separator,
// below every byte of its keys' weights, above the end of a key.
constexpr char kStretchSeparator = '\x02';

}  // namespace

// A key made by ICU costs 100 to 200 ns a line; most lines are made of
// simple characters, whose key bytes are the same wherever they stand: a
// line of them has for its key its characters' bytes one after the other,
// read from a table. A character is simple when it is no mark (no
// reordering by normalization, no mark joined to the letter before), is
// part of no contraction of characters that are no marks (Czech ch, the
// l· of the root order), and when two of it make the bytes of one twice
// (ICU writes the first byte of each weight of some groups once for a run
// of them; in an order of numbers two digits make one number).
struct LocaleOrder {
  const IcuLibrary* icu;
  // By strength (primary, tertiary), then without and with numbers.
  IcuCollator* collators[2][2];
  // Of the primary collators, without and with numbers: for each character
  // below kTableCharacters 0 until it is first met, then its key bytes
  // (at most 7) followed by their count + 1, or by kNotSimple, as the 8
  // bytes of the number in memory.
  mutable std::atomic<uint64_t> table[2][kTableCharacters];
  // The characters below kTableCharacters in a contraction of characters
  // that are no marks, found when a table is first used.
  mutable std::once_flag contractions_found;
  mutable std::vector<bool> in_contraction;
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
  auto* order = new LocaleOrder{icu, {}, {}, {}, {}};
  for (int strength = 0; strength < 2; ++strength) {
    for (int numbers = 0; numbers < 2; ++numbers) {
      if (!OpenCollator(*icu, name, strength == 0 ? kIcuPrimary : kIcuTertiary, numbers != 0,
                        &order->collators[strength][numbers])) {
        *why = no_order;
        return nullptr;
      }
    }
  }
  // A NUL stands for itself in the keys: the separator of the stretches.
  const unsigned char nul[8] = {static_cast<unsigned char>(kStretchSeparator), 0, 0, 0, 0, 0, 0, 2};
  uint64_t nul_entry = 0;
  std::memcpy(&nul_entry, nul, sizeof nul_entry);
  for (auto& table : order->table) table[0].store(nul_entry, std::memory_order_relaxed);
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

// The last byte of a table entry of a character that is not simple.
constexpr unsigned char kNotSimple = 0xFF;

// A mark, or a character that begins with one: normalization may reorder
// or join it with the character before.
bool HasMark(const IcuLibrary& icu, char16_t c) {
  return icu.property(c, kIcuCombiningClass) != 0 || icu.property(c, kIcuLeadCombiningClass) != 0;
}

// Finds the characters of `order`'s contractions that a line of simple
// characters could hold: those of the contractions its language adds
// (ICU's tailored set) and the root order's l· (a middle dot, or the Greek
// ano teleia that stands for it), whose every character is below
// kTableCharacters and no mark.
void FindContractions(const LocaleOrder& order) {
  const IcuLibrary& icu = *order.icu;
  order.in_contraction.assign(kTableCharacters, false);
  order.in_contraction[0x00B7] = true;
  order.in_contraction[0x0387] = true;
  IcuStatus status = 0;
  IcuSet* tailored = icu.tailored_set(order.collators[0][0], &status);
  if (tailored == nullptr || status > 0) {
    // Without the set no character can be trusted to be simple.
    order.in_contraction.assign(kTableCharacters, true);
    return;
  }
  const int32_t items = icu.set_item_count(tailored);
  char16_t text[64];
  for (int32_t i = 0; i < items; ++i) {
    IcuStatus item_status = 0;
    int32_t start = 0;
    int32_t end = 0;
    const int32_t length = icu.set_item(tailored, i, &start, &end, text, 64, &item_status);
    if (item_status > 0) {
      // A contraction that cannot be read (too long): trust none.
      order.in_contraction.assign(kTableCharacters, true);
      break;
    }
    if (length < 2) continue;
    const bool markless = std::all_of(text, text + length, [&](char16_t c) {
      return c < kTableCharacters && !HasMark(icu, c);
    });
    if (!markless) continue;
    for (int32_t k = 0; k < length; ++k) order.in_contraction[text[k]] = true;
  }
  icu.close_set(tailored);
}

// The ICU key of `text` at the primary collator, without the closing zero,
// into `key` (of `room` bytes); its length, or -1 when it is longer.
int32_t IcuKey(const LocaleOrder& order, const IcuCollator* collator, const char16_t* text,
               int32_t length, unsigned char* key, int32_t room) {
  const int32_t made =
      order.icu->sort_key(collator, text, length, reinterpret_cast<uint8_t*>(key), room);
  return made > room || made < 1 ? -1 : made - 1;
}

// The table entry of character `c` (not 0, below kTableCharacters) for the
// primary collator without or with `numbers`, found now and kept.
uint64_t LearnCharacter(const LocaleOrder& order, char16_t c, bool numbers) {
  std::call_once(order.contractions_found, [&] { FindContractions(order); });
  const IcuLibrary& icu = *order.icu;
  const IcuCollator* collator = CollatorOf(order, LocaleStrength::kPrimary, numbers);
  unsigned char entry[8] = {};
  entry[7] = kNotSimple;
  if (!order.in_contraction[c] && !HasMark(icu, c)) {
    const char16_t twice[2] = {c, c};
    unsigned char once_key[16];
    unsigned char twice_key[16];
    const int32_t once = IcuKey(order, collator, twice, 1, once_key, sizeof once_key);
    const int32_t both = IcuKey(order, collator, twice, 2, twice_key, sizeof twice_key);
    if (once >= 0 && once <= 7 && both == 2 * once &&
        std::memcmp(once_key, twice_key, static_cast<size_t>(once)) == 0 &&
        std::memcmp(once_key, twice_key + once, static_cast<size_t>(once)) == 0) {
      std::memcpy(entry, once_key, static_cast<size_t>(once));
      entry[7] = static_cast<unsigned char>(once + 1);
    }
  }
  uint64_t value = 0;
  std::memcpy(&value, entry, sizeof value);
  order.table[numbers][c].store(value, std::memory_order_relaxed);
  return value;
}

// The last byte of an entry of the table, `value`: the count of its key
// bytes + 1, or kNotSimple.
inline unsigned char EntryEnd(uint64_t value) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<unsigned char>(value >> 56);
  return static_cast<unsigned char>(value);
}

// Puts the key bytes of character `c` at `out` + `*at` from the table of
// the primary collator without or with `numbers` (8 bytes written, the
// room there), and moves `*at` past them: false when `c` is not simple.
inline bool PutSimple(const LocaleOrder& order, char32_t c, bool numbers, unsigned char* out,
                      size_t* at) {
  if (c >= kTableCharacters) return false;
  uint64_t value = order.table[numbers][c].load(std::memory_order_relaxed);
  if (value == 0) [[unlikely]]
    value = LearnCharacter(order, static_cast<char16_t>(c), numbers);
  const unsigned char end = EntryEnd(value);
  if (end == kNotSimple) return false;
  std::memcpy(out + *at, &value, sizeof value);
  *at += end - 1u;
  return true;
}

// Characters whose keys are made between two checks of the room.
constexpr size_t kCharactersPerRoom = 64;

// Grows `room` to hold the keys of kCharactersPerRoom more characters
// after `at` (and the 8 bytes each writes); returns its bytes.
unsigned char* RoomForCharacters(std::string* room, size_t at) {
  const size_t needed = at + 8 * kCharactersPerRoom;
  if (room->size() < needed) room->resize(2 * needed);
  return reinterpret_cast<unsigned char*>(room->data());
}

}  // namespace

bool SimpleLocaleKey(const LocaleOrder& order, std::string_view text, bool numbers,
                     std::string* room, size_t* length) {
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = at + text.size();
  size_t put = 0;
  while (at < end) {
    // No more characters than bytes.
    const unsigned char* const stop = at + std::min<size_t>(kCharactersPerRoom, end - at);
    unsigned char* const out = RoomForCharacters(room, put);
    while (at < stop) {
      if (!PutSimple(order, DecodeUtf8(&at), numbers, out, &put)) return false;
    }
  }
  *length = put;
  return true;
}

bool SimpleLocaleKeyBytes(const LocaleOrder& order, std::string_view text, bool numbers,
                          size_t from, uint64_t* bytes, bool* ends_within) {
  // The bytes up to `from` + 9, those of the character after them (at
  // most 7) and the 8 each character writes.
  unsigned char key[64 + 9 + 7 + 8];
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = at + text.size();
  size_t put = 0;
  bool ended = true;
  while (at < end) {
    // The bytes made so far are the key's when the next character is
    // simple too: no mark joins the one before, no contraction has both.
    // A ninth byte tells that the key goes on beyond the eight.
    const size_t made = put;
    if (!PutSimple(order, DecodeUtf8(&at), numbers, key, &put)) return false;
    if (made > from + 8) {
      ended = false;
      break;
    }
  }
  if (put < from + 8) std::memset(key + put, 0, from + 8 - put);
  uint64_t word = 0;
  std::memcpy(&word, key + from, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  *bytes = word;
  *ends_within = ended && put <= from + 8;
  return true;
}

size_t LocalePrimaryKey(const LocaleOrder& order, std::u16string_view text, bool numbers,
                        std::string* room) {
  size_t simple = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % kCharactersPerRoom == 0) RoomForCharacters(room, simple);
    if (!PutSimple(order, text[i], numbers, reinterpret_cast<unsigned char*>(room->data()),
                   &simple))
      break;
    if (i + 1 == text.size()) return simple;
  }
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
