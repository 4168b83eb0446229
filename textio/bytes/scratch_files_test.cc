/*
 * Takes scratch files through their whole life: made, written, rewound, read and closed, with the
 * folder listed while they are open and again at the end.
 */
#include "textio/bytes/scratch_files.h"


#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_folder.h"

namespace {

TEST(ScratchFilesTest, WrittenAndReadBackWithoutANameInTheFolder) {
  const std::string dir = MakeTempDir();
  ByteFile first;
  ByteFile second;
  ASSERT_EQ(0, CreateScratchFile(first, dir));
  ASSERT_EQ(0, CreateScratchFile(second, dir));
  // Both files are still open here, so an empty listing shows that closing is not what removes the
  // names.
  EXPECT_EQ(std::vector<std::string>{}, FolderNames(dir));
  const std::string text = "some lines\nof a run\n";
  ASSERT_EQ(0, WriteBytes(first, reinterpret_cast<const unsigned char*>(text.data()),
                          text.size()));
  // Writing left the position behind the last byte, where a read would find nothing.
  ASSERT_EQ(0, RewindScratchFile(first));
  unsigned char buffer[64];
  size_t got = 0;
  ASSERT_EQ(0, ReadBytes(first, buffer, sizeof buffer, &got));
  EXPECT_EQ(text, std::string(reinterpret_cast<char*>(buffer), got));
  ASSERT_EQ(0, ReadBytes(second, buffer, sizeof buffer, &got));
  EXPECT_EQ(0u, got);
  EXPECT_EQ(0, CloseScratchFile(first));
  EXPECT_EQ(0, CloseScratchFile(second));
  EXPECT_EQ(std::vector<std::string>{}, FolderNames(dir));
  RemoveFolder(dir);
}

TEST(ScratchFilesTest, AMissingFolderIsTold) {
  const std::string dir = MakeTempDir();
  ByteFile file;
  EXPECT_EQ(kPathNotFound, CreateScratchFile(file, dir + "/none"));
  // A failed call leaves the host file number unset.
  EXPECT_EQ(-1, file.host_file);
  RemoveFolder(dir);
}

}  // namespace
