// The manual pages and doc/unix.md list each program's options as its one
// table has them (textio/bytes/command_options.h): every option of the
// table, with the name of its value, and no other.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "checksum/quentavo_help.h"
#include "sorter/unix/meraldix_help.h"
#include "testing/file_content.h"

namespace {

using Words = std::set<std::string>;

// The words the table gives: "-x", "--name" and, with a value,
// "--name=VALUE".
Words TableWords(std::span<const CommandOption> table) {
  Words words;
  for (const CommandOption& o : table) {
    if (HasLetter(o)) words.insert(std::string("-") + static_cast<char>(o.key));
    if (o.long_name.empty()) continue;
    words.insert("--" + std::string(o.long_name));
    if (!o.value.empty())
      words.insert("--" + std::string(o.long_name) + "=" + std::string(ValueName(o)));
  }
  return words;
}

// The option words of `text`: "-x", "--name" and "--name=VALUE" where a
// value follows the "=".
Words OptionWords(const std::string& text) {
  static const std::regex kOption(
      R"((^|[^\w-])(--[a-z][a-z0-9-]*[a-z0-9]|-[A-Za-z])\[?(=([A-Z]+))?(?![\w-]))");
  Words words;
  for (std::sregex_iterator it(text.begin(), text.end(), kOption), end; it != end; ++it) {
    words.insert((*it)[2]);
    if ((*it)[4].matched) words.insert(std::string((*it)[2]) + "=" + std::string((*it)[4]));
  }
  return words;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The tags of the OPTIONS section of a manual page (the line after each
// .TP), the roff escapes of a minus and of fonts, quotes and the space
// after "=" taken out.
std::string ManualOptionTags(const std::string& page) {
  std::string tags;
  bool in_options = false;
  bool tag_next = false;
  for (const std::string& line : Lines(page)) {
    if (line.starts_with(".SH")) in_options = line == ".SH OPTIONS";
    if (!in_options) continue;
    if (tag_next) {
      std::string tag = std::regex_replace(line, std::regex(R"(\\-)"), "-");
      tag = std::regex_replace(tag, std::regex(R"(\\f[BIRP]|")"), "");
      tag = std::regex_replace(tag, std::regex("= +"), "=");
      tags += tag.substr(tag.find(' ') + 1) + "\n";
    }
    tag_next = line.starts_with(".TP");
  }
  return tags;
}

// The first cells of doc/unix.md's option tables (rows beginning "| `-"),
// one string for each table, in the order of the file.
std::vector<std::string> ReadmeOptionTables(const std::string& readme) {
  std::vector<std::string> tables;
  bool in_table = false;
  for (const std::string& line : Lines(readme)) {
    const bool row = line.starts_with("| `-");
    if (row && !in_table) tables.emplace_back();
    if (row) tables.back() += line.substr(1, line.find('|', 1) - 1) + "\n";
    in_table = row;
  }
  return tables;
}

std::string Source(const std::string& path) {
  const std::optional<std::string> text = FileContent(std::string(SOURCE_DIR) + "/" + path);
  EXPECT_TRUE(text.has_value()) << path;
  return text.value_or("");
}

TEST(OptionsDocumentedTest, ManualPagesAndReadmeListTheTableAndNoMore) {
  const std::vector<std::string> readme_tables = ReadmeOptionTables(Source("doc/unix.md"));
  ASSERT_EQ(readme_tables.size(), 2u) << "the option tables of meraldix and quentavo";
  const struct {
    std::string manual;
    std::span<const CommandOption> table;
    const std::string& readme_table;
  } programs[] = {
      {"man/meraldix.1", kMeraldixOptions, readme_tables[0]},
      {"man/quentavo.1", kQuentavoOptions, readme_tables[1]},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.manual);
    const Words expected = TableWords(p.table);
    EXPECT_EQ(OptionWords(ManualOptionTags(Source(p.manual))), expected);
    EXPECT_EQ(OptionWords(p.readme_table), expected);
  }
}

// The reading above finds what it is meant to, and misses a wrong word.
TEST(OptionsDocumentedTest, OptionWordsOfManualTagsAndReadmeRows) {
  const std::string page =
      ".SH DESCRIPTION\n.TP\n.BR \\-x \", \" \\-\\-not\\-here\n"
      ".SH OPTIONS\nText -q.\n.TP\n.BR \\-e \", \" \\-\\-encoding= \\fINAME\\fR\n.TP\n"
      ".B \\-\\-help\n.SH EXIT\n";
  EXPECT_EQ(OptionWords(ManualOptionTags(page)),
            (Words{"-e", "--encoding", "--encoding=NAME", "--help"}));
  const std::vector<std::string> tables = ReadmeOptionTables(
      "| `-a`, `--all` | x |\n| `--out=FILE` | y |\n\n| `-b` | `-c` in the help |\n");
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(OptionWords(tables[0]), (Words{"-a", "--all", "--out", "--out=FILE"}));
  EXPECT_EQ(OptionWords(tables[1]), (Words{"-b"}));
}

}  // namespace
