/*
 * Checks each name's escaped form together with the start of its result line.
 */
#include "textio/bytes/shown_name.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ShownName, EscapesWhatCouldForgeALine) {
  struct Case {
    std::string name, shown, start;
  };
  // Printed raw, the third name would end a line that reads like a good result. The lone \x82 is
  // no valid UTF-8 and still passes unchanged.
  const Case cases[] = {
      {"GOOD.PRO", "GOOD.PRO", ""},
      {"caf\xC3\xA9 \x82.PRO", "caf\xC3\xA9 \x82.PRO", ""},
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
