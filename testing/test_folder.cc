#include "testing/test_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") +
                        "/dostext-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
    return "/tmp";
  }
  return buf.data();
}

void RemoveFolder(const std::string& dir) {
  // Read-only files and folders must be made writable again to clean up.
  std::string cleanup = "chmod -R u+rwx '" + dir + "' && rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
}

void InTempFolder::SetUp() {
  folder_ = MakeTempDir();
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  home_ = here;
  ASSERT_EQ(0, chdir(folder_.c_str()));
}

void InTempFolder::TearDown() {
  ASSERT_EQ(0, chdir(home_.c_str()));
  RemoveFolder(folder_);
}
