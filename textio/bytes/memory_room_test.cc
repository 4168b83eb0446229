/*
 * Checks the two text parsers behind MemoryRoom on short fixed texts, without reading the host's
 * own files.
 */
#include "textio/bytes/memory_room.h"

#include <gtest/gtest.h>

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

}  // namespace
