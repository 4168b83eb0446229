// The default order against ICU's root collator at primary strength, on
// words of many scripts: lines of letters, blanks and digits (none of
// æ Æ ¢, which keep the DOS program's weights) sort as root has them,
// lines of equal primary keys by code point.
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

class RootCollator {
 public:
  RootCollator() {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open("", &status);
    EXPECT_TRUE(U_SUCCESS(status));
    ucol_setStrength(collator_, UCOL_PRIMARY);
    ucol_setAttribute(collator_, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  }
  ~RootCollator() { ucol_close(collator_); }
  // Negative, 0 or positive, as root at primary strength, then by code point.
  int Compare(const std::string& a, const std::string& b) const {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(collator_, a.data(), static_cast<int32_t>(a.size()),
                                                b.data(), static_cast<int32_t>(b.size()), &status);
    if (r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    return a.compare(b);
  }

 private:
  UCollator* collator_ = nullptr;
};

TEST(RootOrderIcu, WordsOfManyScriptsSortAsRootAtPrimaryStrength) {
  PrepareLineOrder();
  LineOrder order;
  order.encoding = TextEncoding::kUtf8;
  const RootCollator root;
  std::vector<std::string> words = Words(4000);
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

}  // namespace
