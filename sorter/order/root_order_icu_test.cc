// The default order against ICU's root collator at primary strength (ICU
// as the program has it for --locale, its data mapped), on words of many
// scripts: lines of letters, blanks and digits (none of
// æ Æ ¢, which keep the DOS program's weights) sort as root has them,
// lines of equal primary keys by code point.
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sorter/order/icu_library.h"
#include "sorter/order/line_order.h"
#include "textio/bytes/utf8.h"

namespace {

// The letters words are made of, by script, each a UTF-8 string of
// characters (NFD sequences and Thai vowels before their consonant among
// them).
const char* const kAlphabets[] = {
    "aAbBcCdeEfghiIjklmnoOpqrsStuvwxyzZ éÉüÜöÖçñßàèäÄ ",
    "łŁøØıİþÞðÐđĐœŒĳﬁﬃſŋŉąęőűěščřžÅåǆǅ",
    "e\xCC\x81" "o\xCC\x88" "u\xCC\x88" "a\xCC\x8A",  // e, o, u and a with combining accents
    "αβγδεζηθικλμνξοπρσςτυφχψωΑΒΓΔΕΩάέήίόύώϊΐ",
    "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВЖЙЯєіїґЄІЇҐђјљњћџЂЈЉЊЋЏ",
    "\xD0\xB8\xCC\x86\xD0\x98\xCC\x86",  // и and И with a combining breve
    "กขคงจฉชซญดตถทนบปผพฟมยรลวศสหอฮะัาำิีึืุูเแโใไ่้๊๋",
    "あいうえおかきくけこがぎアイウエオカキクケコガギｱｲｳｶｷｰー",
    "가각간나다라마바사아자차카타파하힣",
    "\xE1\x84\x80\xE1\x85\xA1\xE1\x84\x82\xE1\x85\xA1\xE1\x86\xA8",  // 가 나 and 낙 in jamo
    "ＡＢＣａｂｃ０１９",
    "0123456789٠١٢٣٤५६७８９",
    "אבגדהوزحطيكلمنابتثجپچژگ中文字日本語",
};

std::vector<std::string> CharactersOf(const char* text) {
  std::vector<std::string> out;
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  const auto* end = at + std::char_traits<char>::length(text);
  while (at < end) {
    const unsigned char* start = at;
    DecodeUtf8(&at);
    out.emplace_back(reinterpret_cast<const char*>(start), static_cast<size_t>(at - start));
  }
  return out;
}

// Words of 1 to 6 characters, most of one alphabet, some mixed.
std::vector<std::string> Words(size_t count) {
  std::vector<std::vector<std::string>> alphabets;
  for (const char* a : kAlphabets) alphabets.push_back(CharactersOf(a));
  std::vector<std::string> words;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % n;
  };
  for (size_t i = 0; i < count; ++i) {
    const size_t home = next(static_cast<uint32_t>(alphabets.size()));
    const size_t length = 1 + next(6);
    std::string word;
    for (size_t k = 0; k < length; ++k) {
      const std::vector<std::string>& from =
          next(8) == 0 ? alphabets[next(static_cast<uint32_t>(alphabets.size()))] : alphabets[home];
      word += from[next(static_cast<uint32_t>(from.size()))];
    }
    words.push_back(word);
  }
  return words;
}

std::u16string Utf16(const std::string& text) {
  std::u16string units(text.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()), &length,
                text.data(), static_cast<int32_t>(text.size()), &status);
  units.resize(static_cast<size_t>(length));
  return units;
}

// ICU's root collator at primary strength, canonical equivalence on, as
// the program has ICU (its --locale's functions, with ICU's data).
class RootCollator {
 public:
  explicit RootCollator(const IcuLibrary* icu) : icu_(icu) {
    IcuStatus status = 0;
    collator_ = icu_->open("", &status);
    EXPECT_LE(status, 0);
    icu_->set_attribute(collator_, kIcuStrength, kIcuPrimary, &status);
    icu_->set_attribute(collator_, kIcuNormalization, kIcuOn, &status);
  }
  ~RootCollator() { icu_->close(collator_); }
  // Negative, 0 or positive, as root at primary strength, then by code point.
  int Compare(const std::string& a, const std::string& b) const {
    const std::u16string ua = Utf16(a);
    const std::u16string ub = Utf16(b);
    const int r = icu_->compare(collator_, ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                static_cast<int32_t>(ub.size()));
    if (r != 0) return r < 0 ? -1 : 1;
    return a.compare(b);
  }

 private:
  const IcuLibrary* icu_;
  IcuCollator* collator_ = nullptr;
};


// `words` sorted by root and by the default order: the same lines, and
// the prefixes of root's order never going down.
void ExpectRootOrder(const IcuLibrary* icu, const std::vector<std::string>& words) {
  PrepareLineOrder();
  LineOrder order;
  order.encoding = TextEncoding::kUtf8;
  const RootCollator root(icu);
  std::vector<std::string> by_root = words;
  std::sort(by_root.begin(), by_root.end(),
            [&](const std::string& a, const std::string& b) { return root.Compare(a, b) < 0; });
  std::vector<std::string> ours = words;
  std::sort(ours.begin(), ours.end(), [&](const std::string& a, const std::string& b) {
    return CompareLines(a, b, order) < 0;
  });
  size_t shown = 0;
  for (size_t i = 0; i < ours.size() && shown < 10; ++i) {
    if (ours[i] != by_root[i]) {
      ADD_FAILURE() << "at " << i << ": " << ours[i] << " where root has " << by_root[i];
      ++shown;
    }
  }
  // Each neighbour pair both ways, and the prefixes never against the order.
  for (size_t i = 1; i < by_root.size(); ++i) {
    EXPECT_LE(OrderPrefix(by_root[i - 1], order), OrderPrefix(by_root[i], order))
        << by_root[i - 1] << " | " << by_root[i];
  }
}

TEST(RootOrderIcu, WordsOfManyScriptsSortAsRootAtPrimaryStrength) {
  std::string why;
  const IcuLibrary* icu = FindIcuLibrary(&why);
  if (icu == nullptr) GTEST_SKIP() << "ICU " << why;
  ExpectRootOrder(icu, Words(4000));
}

// True when every character of UTF-8 `word` is a letter and none is one
// of the three that keep the DOS program's weights (æ Æ ¢).
bool OnlyRootLetters(const std::string& word) {
  const auto* at = reinterpret_cast<const unsigned char*>(word.data());
  const auto* end = at + word.size();
  while (at < end) {
    const char32_t c = DecodeUtf8(&at);
    if (c == 0xE6 || c == 0xC6 || c == 0xA2 || !u_isalpha(static_cast<UChar32>(c))) return false;
  }
  return !word.empty();
}

// `word` in NFD.
std::string Decomposed(const std::string& word) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  std::u16string units(word.size(), u'\0');
  int32_t length = 0;
  u_strFromUTF8(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()), &length,
                word.data(), static_cast<int32_t>(word.size()), &status);
  std::u16string out(4 * static_cast<size_t>(length) + 4, u'\0');
  const int32_t out_length =
      unorm2_normalize(nfd, reinterpret_cast<const UChar*>(units.data()), length,
                       reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &status);
  std::string utf8(4 * static_cast<size_t>(out_length) + 4, '\0');
  int32_t utf8_length = 0;
  u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &utf8_length,
              reinterpret_cast<const UChar*>(out.data()), out_length, &status);
  EXPECT_TRUE(U_SUCCESS(status));
  utf8.resize(static_cast<size_t>(utf8_length));
  return utf8;
}

// The word lists Debian ships (wpolish, wngerman, wfrench, wukrainian,
// wbulgarian) where installed: words of letters, every other one in NFD.
TEST(RootOrderIcu, WordListsSortAsRootAtPrimaryStrength) {
  std::string why;
  const IcuLibrary* icu = FindIcuLibrary(&why);
  if (icu == nullptr) GTEST_SKIP() << "ICU " << why;
  const char* const kLists[] = {"/usr/share/dict/polish", "/usr/share/dict/ngerman",
                                "/usr/share/dict/french", "/usr/share/dict/ukrainian",
                                "/usr/share/dict/bulgarian"};
  int found = 0;
  for (const char* path : kLists) {
    std::ifstream in(path);
    if (!in) continue;
    ++found;
    SCOPED_TRACE(path);
    std::vector<std::string> words;
    std::string word;
    while (words.size() < 30000 && std::getline(in, word)) {
      if (!IsValidUtf8(word) || !OnlyRootLetters(word)) continue;
      words.push_back(words.size() % 2 == 0 ? word : Decomposed(word));
    }
    ExpectRootOrder(icu, words);
  }
  if (found == 0) GTEST_SKIP() << "no word list of /usr/share/dict installed (wpolish...)";
}

}  // namespace
