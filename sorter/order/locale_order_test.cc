// The primary keys of the language orders against ICU's own sort keys of
// the same collation: on words of the letters a language counts as simple
// (whose keys come from the table) mixed with marks, decomposed letters,
// contractions (Czech ch, Hungarian cs, the l· of the root order), digit
// runs, punctuation, other scripts and NUL (ICU's keys then), in one word.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sorter/order/icu_library.h"
#include "sorter/order/locale_order.h"
#include "textio/bytes/utf8.h"

namespace {

std::u16string Utf16(const std::string& text) {
  std::u16string units;
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = at + text.size();
  while (at < end) {
    const char32_t c = DecodeUtf8(&at);
    if (c < 0x10000) {
      units += static_cast<char16_t>(c);
    } else {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return units;
}

// ICU's primary sort key of `text` for `locale`, without its closing zero,
// the stretches between NULs joined by the byte 02.
class IcuKeys {
 public:
  IcuKeys(const IcuLibrary* icu, const char* locale, bool numbers) : icu_(icu) {
    IcuStatus status = 0;
    collator_ = icu_->open(locale, &status);
    icu_->set_attribute(collator_, kIcuStrength, kIcuPrimary, &status);
    icu_->set_attribute(collator_, kIcuNormalization, kIcuOn, &status);
    if (numbers) icu_->set_attribute(collator_, kIcuNumeric, kIcuOn, &status);
    EXPECT_LE(status, 0) << locale;
  }
  ~IcuKeys() { icu_->close(collator_); }
  IcuKeys(const IcuKeys&) = delete;
  IcuKeys& operator=(const IcuKeys&) = delete;

  std::string Key(const std::u16string& text) const {
    std::string key;
    size_t start = 0;
    for (;;) {
      const size_t end = std::min(text.find(u'\0', start), text.size());
      uint8_t bytes[1024];
      const int32_t length = icu_->sort_key(collator_, text.data() + start,
                                            static_cast<int32_t>(end - start), bytes, 1024);
      key.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length - 1));
      if (end == text.size()) return key;
      key += '\x02';
      start = end + 1;
    }
  }

 private:
  const IcuLibrary* icu_;
  IcuCollator* collator_ = nullptr;
};

std::vector<std::string> CharactersOf(const std::string& text) {
  std::vector<std::string> out;
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = at + text.size();
  while (at < end) {
    const unsigned char* start = at;
    DecodeUtf8(&at);
    out.emplace_back(reinterpret_cast<const char*>(start), static_cast<size_t>(at - start));
  }
  return out;
}

// The orders opened, each open for the rest of the run, kept where the
// leak check finds them.
constexpr size_t kMostOpened = 64;
const LocaleOrder* opened[kMostOpened];
size_t opened_count = 0;

TEST(LocaleOrderTest, KeysAreIcuSortKeys) {
  std::string why;
  const IcuLibrary* icu = FindIcuLibrary(&why);
  if (icu == nullptr) GTEST_SKIP() << "ICU " << why;
  // Letters of many languages, most often met; the rest now and then.
  const std::vector<std::string> letters = CharactersOf(
      "aAbBcCdDeEfghHiIjklLmnNoOpqrsStuUvwxyzZ "
      "äÄöÖüÜßåÅæÆøØéÉèçñąćęłŁńóśźżčďěňřšťůžőűıİğşăâêôơưœĳþðđ"
      "αβγδεζηθικλμνξοπρσςτυφχψωΑΩάέήίόύώϊΐ"
      "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВЖЙЯєіїґЄІЇҐђјљњћџ");
  const std::vector<std::string> others = CharactersOf(
      "\xCC\x81\xCC\x88\xCC\x8A\xCC\x86\xCC\xA3"  // combining acute, diaeresis, ring, breve, dot below
      "\xC2\xB7\xCE\x87"                          // middle dot, Greek ano teleia
      "0123456789-.,'\"!?/\xC2\xAD\xC2\xA7\xC2\xA4"  // digits, punctuation, soft hyphen, § ¤
      "\xEF\xAC\x81\xC5\xBF\xC7\x86"              // ﬁ, long s, dž
      "가あア中\xF0\x9F\x98\x80");                // Hangul, kana, Han, an emoji
  const std::string contractions[] = {"ch", "Ch", "cs", "dz", "dzs", "ll", "l\xC2\xB7", "L\xC2\xB7",
                                      "aa", "ij", "ly", "ny", "sz", "zs", "gy", "nj", "lj", "dž"};
  const char* const locales[] = {"de", "sv", "pl", "cs", "sk", "hu", "ca", "da", "nb", "es",
                                 "tr", "vi", "lt", "ru", "uk", "sr", "el", "fi", "hr", "ja",
                                 "de@collation=phonebook", "es@collation=traditional"};
  uint32_t seed = 2027;
  const auto next = [&seed](size_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (const char* locale : locales) {
    std::string why_not;
    const LocaleOrder* order = OpenLocaleOrder(locale, &why_not);
    opened[opened_count++ % kMostOpened] = order;
    ASSERT_NE(order, nullptr) << locale << ": " << why_not;
    for (const bool numbers : {false, true}) {
      const IcuKeys icu_keys(icu, locale, numbers);
      size_t simple = 0;
      std::string room;
      for (int w = 0; w < 20000; ++w) {
        std::string word;
        const size_t length = 1 + next(9);
        for (size_t k = 0; k < length; ++k) {
          const size_t kind = next(16);
          if (kind == 0) {
            word += others[next(others.size())];
          } else if (kind == 1) {
            word += contractions[next(sizeof contractions / sizeof contractions[0])];
          } else if (kind == 2 && w % 10 == 0) {
            word += '\0';
          } else {
            word += letters[next(letters.size())];
          }
        }
        const std::u16string units = Utf16(word);
        const std::string expected = icu_keys.Key(units);
        const size_t made = LocalePrimaryKey(*order, units, numbers, &room);
        ASSERT_EQ(room.substr(0, made), expected)
            << locale << " numbers " << numbers << ": " << word;
        size_t simple_length = 0;
        if (SimpleLocaleKey(*order, word, numbers, &room, &simple_length)) {
          ++simple;
          ASSERT_EQ(room.substr(0, simple_length), expected) << locale << ": " << word;
        }
        // Eight bytes of it as one number, read as far as they need.
        for (const size_t from : {size_t{0}, size_t{8}, size_t{16}}) {
          uint64_t bytes = 0;
          bool ended = false;
          if (!SimpleLocaleKeyBytes(*order, word, numbers, from, &bytes, &ended)) continue;
          uint64_t want = 0;
          for (size_t b = from; b < from + 8; ++b)
            want = want << 8 |
                   (b < expected.size() ? static_cast<unsigned char>(expected[b]) : 0u);
          ASSERT_EQ(bytes, want) << locale << " from " << from << ": " << word;
          ASSERT_EQ(ended, expected.size() <= from + 8)
              << locale << " from " << from << ": " << word;
        }
      }
      // Both roads were taken.
      EXPECT_GT(simple, 1000u) << locale;
      EXPECT_LT(simple, 19000u) << locale;
    }
  }
}

}  // namespace
