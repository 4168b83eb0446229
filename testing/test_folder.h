// A test's own temporary folder.
#ifndef TESTING_TEST_FOLDER_H_
#define TESTING_TEST_FOLDER_H_

#include <string>
#include <vector>

#include <gtest/gtest.h>

// A fresh empty folder under the folder `under`, or when it is empty the
// temporary folder ($TMPDIR, else /tmp). Adds a test failure and gives
// "/tmp" when none can be made.
std::string MakeTempDir(const std::string& under = "");

// Removes `path`, read-only parts included: a folder with everything in it,
// or any other entry as itself (a link, never what it points to). A name
// that reaches nothing is left so. Adds a test failure when anything stays.
void RemoveFolder(const std::string& path);

// The names in the folder `path`, "." and ".." left out, sorted; none when
// it cannot be read.
std::vector<std::string> FolderNames(const std::string& path);

// A fixture whose tests run in a fresh temporary folder of their own, the
// current folder while the test runs (so that names stay short), removed
// afterwards.
class InTempFolder : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string folder_;  // the test's folder
  std::string home_;    // the current folder before the test
};

#endif  // TESTING_TEST_FOLDER_H_
