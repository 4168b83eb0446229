// Runs of both programs, both command lines, on volumes that hold less
// than a Unix file system: a FAT image mounted through FUSE (no hard
// links, no owners, no permission bits but read-only, no extended
// attributes; fchmod answers ENOSYS) and an NTFS image mounted through
// FUSE. Each image is made and mounted for the test (root only, with
// /dev/fuse and the Debian packages dosfstools, fusefat, ntfs-3g), and
// the test is skipped with the reason elsewhere.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/meraldix_expected.h"
#include "testing/program_run.h"
#include "testing/quentavo_expected.h"

namespace {

// How an image of a volume is made and mounted.
struct Volume {
  std::string label;
  std::vector<std::string> make;   // the image's path is added last
  std::string package;             // the Debian package of both tools
  std::string mount_tool;          // run as: tool [options] image folder
  std::vector<std::string> options;
  // Names differing only in case reach the same file: a DOS name typed in
  // any case finds the file, which takes the name as the DOS program spells
  // it (in capitals) when it is replaced.
  bool case_blind = false;
  // Files keep extended attributes of the "user." namespace.
  bool holds_attributes = false;
};

const Volume kFat = {"FAT", {"mkfs.fat"}, "dosfstools and fusefat", "fusefat", {"-o", "rw+"},
                     true};
const Volume kNtfs = {"NTFS", {"mkntfs", "--fast", "--force", "--quiet"}, "ntfs-3g", "ntfs-3g",
                      {}, false, true};

// Size of each image, in KiB.
constexpr int kImageKiB = 16384;

// A volume made and mounted for one test, unmounted and removed after it.
class OnVolume : public ::testing::Test {
 protected:
  // Mounts `volume`; false (with the reason in `why_`) when it cannot be.
  bool Mount(const Volume& volume) {
    if (geteuid() != 0) return Refused("only root may mount a volume image");
    if (access("/dev/fuse", R_OK | W_OK) != 0) return Refused("no /dev/fuse here");
    dir_ = MakeTempDir();
    const std::string image = dir_ + "/volume.img";
    mounted_at_ = dir_ + "/mounted";
    if (mkdir(mounted_at_.c_str(), 0755) != 0) return Refused("cannot make the mount folder");
    if (RunTool({"truncate", "--size=" + std::to_string(kImageKiB) + "K", image}, dir_) != 0)
      return Refused("cannot make the image file");
    std::vector<std::string> make = volume.make;
    make.push_back(image);
    std::string shown;  // what the tools print, left unshown
    const int made = RunTool(make, dir_, &shown);
    if (made == 127) return Refused(make[0] + " is not installed (" + volume.package + ")");
    if (made != 0) return Refused(make[0] + " failed");
    std::vector<std::string> mount = {volume.mount_tool};
    mount.insert(mount.end(), volume.options.begin(), volume.options.end());
    mount.push_back(image);
    mount.push_back(mounted_at_);
    const int status = RunTool(mount, dir_, &shown);
    if (status == 127)
      return Refused(volume.mount_tool + " is not installed (" + volume.package + ")");
    if (status != 0) return Refused("the FUSE mount is refused here");
    mounted_ = true;
    return true;
  }

  void TearDown() override {
    if (mounted_ && umount2(mounted_at_.c_str(), 0) != 0) {
      ADD_FAILURE() << "cannot unmount " << mounted_at_ << ": " << std::strerror(errno);
      umount2(mounted_at_.c_str(), MNT_DETACH);
    }
    if (!dir_.empty()) RemoveFolder(dir_);
  }

  bool Refused(const std::string& why) {
    why_ = why;
    return false;
  }

  // Both programs, both command lines, on the mounted volume: a new file,
  // a file replaced and a file rewritten in place; nothing else is left.
  void CheckBothPrograms(const Volume& volume) {
    const FileState in = kFruitIn;
    const FileState old_out = {"out.txt", "old text\r\n"};
    const FileState sorted_in = {"in.txt", Dos(kFruitSorted)};
    const std::string sorted = Dos(kFruitSorted);
    std::vector<ProgramRun> meraldix = {
        {.label = "meraldix -o new.txt in.txt: a new file",
         .args = {"-o", "new.txt", "in.txt"},
         .before = {in},
         .after = {in, {"new.txt", sorted}},
         .error = ""},
        {.label = "meraldix -o out.txt in.txt: a file replaced",
         .args = {"-o", "out.txt", "in.txt"},
         .before = {in, old_out},
         .after = {in, {"out.txt", sorted}},
         .error = ""},
        {.label = "meraldix -o in.txt in.txt: sorted in place",
         .args = {"-o", "in.txt", "in.txt"},
         .before = {in},
         .after = {sorted_in},
         .error = ""},
        {.label = "meraldix in.txt out.txt (DOS): a new file",
         .args = {"in.txt", "out.txt"},
         .before = {in},
         .output = Banner() + SortReport("IN.TXT", "OUT.TXT", kFruitSorted),
         .after = {in, {"OUT.TXT", sorted}}},
        {.label = "meraldix in.txt out.txt (DOS): a file replaced",
         .args = {"in.txt", "out.txt"},
         .before = {in, old_out},
         .output = Banner() + SortReport("IN.TXT", "OUT.TXT", kFruitSorted),
         .after = {in, {volume.case_blind ? "OUT.TXT" : "out.txt", sorted}}},
    };
    std::vector<ProgramRun> quentavo = {
        {.label = "quentavo FOO (DOS), answered Y: rewritten in place, no FOO.PRC left",
         .args = {"FOO"},
         .input = "y\n",
         .before = {{"FOO.PRO", kWrong}},
         .output = kWrongReport + "\r\n",
         .after = {{"FOO.PRO", kFixed}}},
        {.label = "quentavo --fix FOO.PRO: rewritten in place",
         .args = {"--fix", "FOO.PRO"},
         .before = {{"FOO.PRO", kWrong}},
         .output = "FOO.PRO: fixed: 5A -> E0\n",
         .after = {{"FOO.PRO", kFixed}},
         .error = ""},
    };
    if (volume.holds_attributes) {
      const std::map<std::string, std::string> xattrs = {{"user.project", "board 7"}};
      meraldix.push_back(
          {.label = "meraldix -o out.txt in.txt: the file's extended attribute kept",
           .args = {"-o", "out.txt", "in.txt"},
           .before = {in, {.name = "out.txt", .content = "old text\r\n", .xattrs = xattrs}},
           .after = {in, {.name = "out.txt", .content = sorted, .xattrs = xattrs}},
           .error = ""});
      quentavo.push_back(
          {.label = "quentavo --fix FOO.PRO: the file's extended attribute kept",
           .args = {"--fix", "FOO.PRO"},
           .before = {{.name = "FOO.PRO", .content = kWrong, .xattrs = xattrs}},
           .output = "FOO.PRO: fixed: 5A -> E0\n",
           .after = {{.name = "FOO.PRO", .content = kFixed, .xattrs = xattrs}},
           .error = ""});
    }
    for (auto* runs : {&meraldix, &quentavo}) {
      for (ProgramRun& run : *runs) run.folder_in = mounted_at_;
    }
    CheckRuns(MERALDIX_PATH, meraldix, 60);
    CheckRuns(QUENTAVO_PATH, quentavo, 60);
  }

  std::string dir_;         // holds the image and the mount folder
  std::string mounted_at_;  // where the volume is mounted
  bool mounted_ = false;
  std::string why_;         // why the volume could not be mounted
};

TEST_F(OnVolume, FatThroughFuse) {
  if (!Mount(kFat)) GTEST_SKIP() << why_;
  CheckBothPrograms(kFat);
}

TEST_F(OnVolume, NtfsThroughFuse) {
  if (!Mount(kNtfs)) GTEST_SKIP() << why_;
  CheckBothPrograms(kNtfs);
}

}  // namespace
