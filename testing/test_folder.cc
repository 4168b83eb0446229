/*
 * Makes and removes temporary folders for tests. RemoveFolder deletes a whole tree through the
 * recursive RemoveEntry, and InTempFolder ties making and removing to one test, switching the
 * working folder in between. A folder that cannot be made or removed adds a test failure.
 */
#include "testing/test_folder.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Removes `path` as RemoveFolder does, a folder made readable and writable
// before what it holds is removed. False when anything stays.
bool RemoveEntry(const std::string& path) {
  // lstat looks at a link itself, so a link to a folder is unlinked, not entered; a missing path
  // counts as removed.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  // A volume without permission bits (FAT through FUSE) has nothing to open.
  if ((st.st_mode & S_IRWXU) != S_IRWXU &&
      chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0)
    return false;
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return false;
  // Names are gathered first, so nothing is deleted while the folder is being read and its handle
  // is closed before the recursion.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(folder);
  bool all = true;
  // The call stands before "&& all", so the remaining entries are still tried after one fails.
  for (const std::string& name : names) all = RemoveEntry(path + "/" + name) && all;
  return all && rmdir(path.c_str()) == 0;
}

}  // namespace

std::string MakeTempDir(const std::string& under) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (!under.empty() ? under : std::string(base && *base ? base : "/tmp")) +
                        "/dostext-test-XXXXXX";
  // mkdtemp fills in the X's in place, so it needs a writable, terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
    return "/tmp";
  }
  return buf.data();
}

void RemoveFolder(const std::string& path) {
  if (!RemoveEntry(path)) ADD_FAILURE() << "cannot remove " << path << ": " << std::strerror(errno);
}

void InTempFolder::SetUp() {
  folder_ = MakeTempDir();
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  home_ = here;
  ASSERT_EQ(0, chdir(folder_.c_str()));
}

void InTempFolder::TearDown() {
  // Goes back first, so the process is not left in a deleted folder.
  ASSERT_EQ(0, chdir(home_.c_str()));
  RemoveFolder(folder_);
}

std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* folder = opendir(path.c_str())) {
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
  }
  std::sort(names.begin(), names.end());
  return names;
}
