/*
 * Reads files, a pipe and names that cannot be opened, and checks the bytes or the reason given
 * back. The same output string is filled beforehand, so that leftovers of an earlier read would
 * show.
 */
#include "textio/bytes/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testing/test_folder.h"

namespace {

// The largest size_t, so the limit never cuts the room for a read.
constexpr size_t kNoLimit = static_cast<size_t>(-1);

// A failed ASSERT leaves only this helper; the calling test goes on.
void WriteWhole(const std::string& name, const std::string& bytes) {
  FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

class WholeFile : public InTempFolder {};

TEST_F(WholeFile, ReadsTheBytesUpToTheLimit) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // With a limit of 256 the first room is 256 rather than 257 bytes, and reading stops at the
  // limit without meeting the end of the file.
  const struct {
    std::string label;
    std::string content;
    size_t limit;
    std::string read;
  } cases[] = {
      {.label = "every byte value, whole", .content = all, .limit = kNoLimit, .read = all},
      {.label = "an empty file", .content = "", .limit = kNoLimit, .read = ""},
      {.label = "cut at the limit", .content = all, .limit = 10, .read = all.substr(0, 10)},
      {.label = "a limit of the file's size", .content = all, .limit = 256, .read = all},
      {.label = "a large file", .content = std::string(300000, 'x'), .limit = kNoLimit,
       .read = std::string(300000, 'x')},
  };
  // Shared by all cases: the empty file is read after 256 bytes were held and must leave none.
  std::string bytes = "held from before";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteWhole("F", c.content);
    std::string reason;
    ASSERT_TRUE(ReadWholeFile("F", c.limit, &bytes, &reason)) << reason;
    EXPECT_EQ(c.read, bytes);
  }
}

TEST_F(WholeFile, ReadsWhatHasNoSizeToItsEnd) {
  // A pipe tells no size: the room grows as the bytes come.
  ASSERT_EQ(0, mkfifo("PIPE", 0600));
  // More than the first room of 65536 bytes, which doubles to 131072 and then 262144 before all of
  // it fits.
  const std::string sent(200000, 'p');
  // Opening a pipe waits for the other end, so writer and reader need a thread each.
  std::thread writer([&] { WriteWhole("PIPE", sent); });
  std::string bytes;
  std::string reason;
  EXPECT_TRUE(ReadWholeFile("PIPE", kNoLimit, &bytes, &reason)) << reason;
  // The thread uses `sent` by reference, and destroying a std::thread not yet joined would end the
  // program.
  writer.join();
  EXPECT_EQ(sent.size(), bytes.size());
  EXPECT_EQ(sent, bytes);
}

TEST_F(WholeFile, SaysWhyAFileCannotBeRead) {
  ASSERT_EQ(0, mkdir("DIR", 0755));
  WriteWhole("FILE", "x");
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {.name = "NONE", .reason = "file not found"},
      {.name = "none/F", .reason = "path not found"},
      {.name = "FILE/F", .reason = "path not found"},
      {.name = "DIR", .reason = "is a folder"},
      {.name = "", .reason = "file not found"},
      {.name = std::string(5000, 'n'), .reason = "path not found"},
  };
  for (const auto& c : cases) {
    // Keeps the name of 5000 letters from flooding a failure message.
    SCOPED_TRACE(c.name.substr(0, 20));
    // Old content must be gone after a failure too.
    std::string bytes = "old";
    std::string reason;
    EXPECT_FALSE(ReadWholeFile(c.name, kNoLimit, &bytes, &reason));
    EXPECT_EQ(c.reason, reason);
    EXPECT_EQ("", bytes);
  }
}

}  // namespace
