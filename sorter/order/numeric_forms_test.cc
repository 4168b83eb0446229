/*
 * Checks each comparison against hand-written lists in ascending order: ExpectOrder sets every
 * text against every text, itself included and both ways round, so antisymmetry and ties are
 * covered along with the order. The test of the byte forms has no list of its own; it takes the
 * comparisons as the truth and asks that the bytes give the same sign.
 */
#include "sorter/order/numeric_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Each list in order: every text before the next, or equal where a group
// holds several.
void ExpectOrder(int (*compare)(std::string_view, std::string_view),
                 const std::vector<std::vector<std::string>>& groups) {
  for (size_t i = 0; i < groups.size(); ++i) {
    for (size_t j = 0; j < groups.size(); ++j) {
      for (const std::string& a : groups[i]) {
        for (const std::string& b : groups[j]) {
          // The sign of i - j, computed without unsigned subtraction: groups 0 and 2 give 0 - 1 =
          // -1, a group with itself gives 0.
          const int expected = (i > j) - (i < j);
          const int got = compare(a, b);
          EXPECT_EQ((got > 0) - (got < 0), expected) << "'" << a << "' against '" << b << "'";
        }
      }
    }
  }
}

TEST(NumericForms, GeneralNumbers) {
  ExpectOrder(CompareGeneralNumbers,
              {{"", "abc", "+", "e5"}, {"nan", "-NAN", "nan(1)"}, {"-inf", "-Infinity"},
               {"-1e10"}, {"-2.5"}, {"-0", "0", " 0.0e7", "0x0"}, {"1e-3"}, {"1", "1e", "1.0x"},
               {"\t+2.5"}, {"0x10", "16"}, {"1e3", "1000"}, {"inf", "+INF"}});
}

// The bytes of -g and -M sort as their comparisons do.
TEST(NumericForms, BytesOfGeneralNumbersAndMonths) {
  // The order of this list carries no meaning. Month names serve as texts without a number, and
  // numbers as texts without a month, so both forms meet many ties.
  const std::vector<std::string> texts = {
      "", "x", "nan", "-inf", "-1e300", "-3", "-2.5", "-2", "-1e-300", "-0", "0", "1e-300",
      "0.1", "0.75", "1", "1.0", "2", "2.5", "3", "1e10", "0x1p63", "1e4000", "inf",
      "jan", "Feb", " mar", "dec", "ja"};
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      using Compare = int (*)(std::string_view, std::string_view);
      using BytesOf = size_t (*)(std::string_view, unsigned char*);
      const std::pair<Compare, BytesOf> forms[] = {{CompareGeneralNumbers, GeneralNumberBytes},
                                                   {CompareMonths, MonthBytes}};
      for (const auto& [compare, bytes_of] : forms) {
        unsigned char x[kMostFormBytes];
        unsigned char y[kMostFormBytes];
        // The call fills x before the constructor copies from it, since the other argument is only
        // the pointer. The explicit length keeps zero bytes.
        const std::string bytes_a(reinterpret_cast<const char*>(x), bytes_of(a, x));
        const std::string bytes_b(reinterpret_cast<const char*>(y), bytes_of(b, y));
        const int by_bytes = (bytes_a > bytes_b) - (bytes_a < bytes_b);
        const int by_compare = compare(a, b);
        EXPECT_EQ(by_bytes, (by_compare > 0) - (by_compare < 0)) << "'" << a << "' against '" << b << "'";
      }
    }
  }
}

// The unit outranks the value, so 1024 comes before 1K and 2K before 0.5M. In "1e3" the e is a
// unit, not an exponent, and "+1K" has no number because only '-' is a sign here.
TEST(NumericForms, HumanNumbers) {
  ExpectOrder(CompareHumanNumbers,
              {{"-1M"}, {"-2K", "-2k"}, {"-1K"}, {"-5"}, {"-0.5"},
               {"", "abc", "0", "-0", "0K", "+1K", "-", "."}, {".5"}, {"1", "01", "1.0", "1Q"},
               {"10"}, {"1024"}, {"1K", "1k5", "1KiB"}, {" 1.5K"}, {"2K"}, {"0.5M"}, {"1g"},
               {"1e3", "1E"}, {"1Y"}});
}

TEST(NumericForms, Months) {
  ExpectOrder(CompareMonths, {{"", "ja", "xyz", "J AN"}, {"jan", " JANUARY", "\tJan."},
                              {"feb"}, {"Mar"}, {"apr"}, {"may"}, {"jun"}, {"jul"}, {"aug"},
                              {"sep"}, {"oct"}, {"nov"}, {"DEC"}});
}

// The last pair needs the suffix set aside: without ".txt", "hello-8" is a prefix of "hello-8.2"
// and sorts first.
TEST(NumericForms, Versions) {
  ExpectOrder(CompareVersions,
              {{""}, {"."}, {".."}, {".d3"}, {".d20"}, {"~"}, {"1.0~rc1"}, {"1.0"}, {"1.0a"},
               {"1.0-1"}, {"1.9"}, {"1.10"}, {"a1", "A01"}, {"a2"}, {"a13"}, {"a120"},
               {"hello-8.txt"}, {"hello-8.2.txt"}});
}

}  // namespace
