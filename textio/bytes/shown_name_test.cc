#include "textio/bytes/shown_name.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ShownName, EscapesWhatCouldForgeALine) {
  struct Case {
    std::string name, shown, start;
  };
  const Case cases[] = {
      {"GOOD.PRO", "GOOD.PRO", ""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xE0\xA4\x85.PRO", "caf\xC3\xA9 \xE2\x82\xAC \xE0\xA4\x85.PRO", ""},
      // Invalid UTF-8, byte by byte: a stray continuation, a cut
      // character, an overlong form, a surrogate.
      {"\x82.PRO", "\\x82.PRO", "\\"},
      {"a\xE2\x82", "a\\xE2\\x82", "\\"},
      {"\xC0\xAF", "\\xC0\\xAF", "\\"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80", "\\"},
      // C1 controls (CSI, NEL) as their two bytes; U+00A0 is no control.
      {"\xC2\x9B" "2J\xC2\x85\xC2\xA0", "\\xC2\\x9B" "2J\\xC2\\x85\xC2\xA0", "\\"},
      {"GOOD.PRO: ok 67\nx.PRO", "GOOD.PRO: ok 67\\nx.PRO", "\\"},
      {"a\\b", "a\\\\b", "\\"},
      {"\x1B[2J\r\t\x7F", "\\x1B[2J\\x0D\\x09\\x7F", "\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownName(c.name), c.shown) << c.shown;
    EXPECT_EQ(ResultLineStart(c.name), c.start) << c.shown;
  }
}

}  // namespace
