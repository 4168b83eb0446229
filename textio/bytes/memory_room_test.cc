#include "textio/bytes/memory_room.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/test_folder.h"

namespace {

TEST(MemoryRoomTest, StatusLines) {
  const std::string_view status = "Name:\tx\nVmPeak:\t  2048 kB\nVmSize:\t    1024 kB\n";
  EXPECT_EQ(uint64_t{1024} << 10, StatusBytes(status, "VmSize"));
  EXPECT_EQ(UINT64_MAX, StatusBytes(status, "VmData"));
  // The start of a longer key is not a match.
  EXPECT_EQ(UINT64_MAX, StatusBytes(status, "Vm"));
}

TEST(MemoryRoomTest, GroupPaths) {
  const std::string_view v2 = "0::/user.slice/run-1.scope\n";
  EXPECT_EQ("/user.slice/run-1.scope", MemoryGroupPath(v2, false));
  EXPECT_EQ("", MemoryGroupPath(v2, true));
  const std::string_view v1 = "5:cpu,cpuacct:/a\n4:memory:/docker/abc\n0::/\n";
  EXPECT_EQ("/docker/abc", MemoryGroupPath(v1, true));
  // The version 2 line names the root group, which gives an empty path just as a missing line
  // does.
  EXPECT_EQ("", MemoryGroupPath(v1, false));
  EXPECT_EQ("", MemoryGroupPath("3:rdma,memory:/\n", true));
  EXPECT_EQ("/m", MemoryGroupPath("3:rdma,memory:/m", true));
}

// A fake tree of groups: the room is the least along the path from the
// process's group up, whichever group sets it, not the outermost's or the
// innermost's alone.
TEST(MemoryRoomTest, TheLeastRoomAlongTheGroupPath) {
  const std::string root = MakeTempDir();
  // Each file with its text; a name ending in "/" a folder.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"outer/", ""}, {"outer/memory.max", "10000000\n"}, {"outer/memory.current", "0\n"},
      {"outer/middle/", ""}, {"outer/middle/memory.max", "100000\n"},
      {"outer/middle/memory.current", "1000\n"},
      {"outer/middle/inner/", ""}, {"outer/middle/inner/memory.max", "max\n"},
      {"outer/middle/inner/memory.current", "500\n"},
      {"memory/", ""}, {"memory/v1/", ""}, {"memory/v1/memory.limit_in_bytes", "9000000\n"},
      {"memory/v1/memory.usage_in_bytes", "8000000\n"},
      {"memory/v1/job/", ""}, {"memory/v1/job/memory.limit_in_bytes", "9223372036854771712\n"},
      {"memory/v1/job/memory.usage_in_bytes", "4000\n"},
  };
  for (const auto& [name, text] : files) {
    const std::string path = root + "/" + name;
    if (name.back() == '/') {
      ASSERT_EQ(0, mkdir(path.c_str(), 0755)) << name;
    } else {
      std::ofstream(path) << text;
    }
  }
  EXPECT_EQ(uint64_t{99000}, GroupMemoryRoom(root, "0::/outer/middle/inner\n"));
  EXPECT_EQ(uint64_t{10000000}, GroupMemoryRoom(root, "0::/outer\n"));
  EXPECT_EQ(UINT64_MAX, GroupMemoryRoom(root, "0::/\n"));
  // Version 1: the parent's room, less than the job's own.
  EXPECT_EQ(uint64_t{1000000}, GroupMemoryRoom(root, "4:memory:/v1/job\n"));
  RemoveFolder(root);
}

}  // namespace
