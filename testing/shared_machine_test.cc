// Runs on a machine shared with other users: files of another user in a
// folder both may write, and a file system stacked over another. A second
// user is made for each test (root only, with useradd) and removed after
// it; the programs run as that user through setpriv. Without root these
// tests are skipped with a message.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/quentavo_expected.h"
#include "testing/meraldix_expected.h"
#include "testing/program_run.h"
#include "textio/dos/textio.h"

namespace {

// useradd and userdel wait for no lock on the user database: another test
// making its user at the same moment makes them fail, so they are tried
// again a few times.
constexpr int kUserDatabaseTries = 20;
constexpr auto kUserDatabasePause = std::chrono::milliseconds(250);

bool TriedUntilDone(const std::vector<std::string>& command) {
  for (int attempt = 0; attempt < kUserDatabaseTries; ++attempt) {
    if (RunTool(command, "/") == 0) return true;
    std::this_thread::sleep_for(kUserDatabasePause);
  }
  return false;
}

// A test with a second user of its own, with a group of its own, removed
// afterwards.
class WithAnotherUser : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!MayRunAsAnotherUser(&why)) GTEST_SKIP() << why;
    other_ = "dostext" + std::to_string(getpid());
    made_ = TriedUntilDone({"useradd", "--no-create-home", "--user-group", "--shell",
                            "/usr/sbin/nologin", other_});
    if (!made_) GTEST_SKIP() << "useradd could not make a user (Debian package passwd)";
    if (!ProgramsReachable())
      GTEST_SKIP() << "another user cannot reach the programs or the temporary folder "
                      "where they are (a folder on the way is closed to others)";
  }

  // True when the second user can start both programs in a folder of the
  // temporary folder, as the runs do.
  bool ProgramsReachable() {
    const std::string dir = MakeTempDir();
    chmod(dir.c_str(), 0755);
    bool reachable = true;
    for (const char* program : {MERALDIX_PATH, QUENTAVO_PATH}) {
      reachable = reachable && RunTool({"setpriv", "--reuid=" + other_, "--regid=" + other_,
                                        "--clear-groups", "--", program},
                                       dir) == 0;
    }
    RemoveFolder(dir);
    return reachable;
  }

  void TearDown() override {
    if (made_ && !TriedUntilDone({"userdel", other_}))
      ADD_FAILURE() << "cannot remove the user " << other_;
  }

  std::string other_;  // the second user's name, also its group's
  bool made_ = false;
};

// A .PRO that its runner may not write, or whose owner or group the runner
// could not give a new file, is never replaced: 5, as for a read-only
// file, the complete temporary (the runner's) left beside it.
TEST_F(WithAnotherUser, QuentavoRewritesOnlyWhatItsRunnerMayWriteAndKeepsTheOwner) {
  const FileState shared = {"shared/", "", 0777};
  const FileState left_beside = {.name = "shared/FOO.PRC", .content = kFixed, .mode = 0600,
                                 .owner = other_};
  // shared/FOO.PRO holding `content`, with `mode` and `owner`.
  auto pro = [](const std::string& content, unsigned mode, const std::string& owner) {
    return FileState{.name = "shared/FOO.PRO", .content = content, .mode = mode, .owner = owner};
  };
  CheckRuns(QUENTAVO_PATH, {
      {.label = "root's .PRO the runner may only read, in a folder it may write: 5",
       .args = {"shared/FOO"},
       .input = "y\n",
       .before = {shared, pro(kWrong, 0644, "root")},
       .output = kWrongReport + Abort("005"),
       .after = {shared, pro(kWrong, 0644, "root"), left_beside},
       .status = 5,
       .user = other_},
      {.label = "root's .PRO everyone may write: the runner cannot keep root its owner, 5",
       .args = {"shared/FOO"},
       .input = "y\n",
       .before = {shared, pro(kWrong, 0666, "root")},
       .output = kWrongReport + Abort("005"),
       .after = {shared, pro(kWrong, 0666, "root"), left_beside},
       .status = 5,
       .user = other_},
      {.label = "the runner's own .PRO in a group it is not in: that group cannot be kept, 5",
       .args = {"shared/FOO"},
       .input = "y\n",
       .before = {shared, pro(kWrong, 0664, other_ + ":root")},
       .output = kWrongReport + Abort("005"),
       .after = {shared, pro(kWrong, 0664, other_ + ":root"), left_beside},
       .status = 5,
       .user = other_},
      {.label = "the runner's own .PRO: rewritten, owner, group and bits kept",
       .args = {"shared/FOO"},
       .input = "y\n",
       .before = {shared, pro(kWrong, 0640, other_)},
       .output = kWrongReport + "\r\n",
       .after = {shared, pro(kFixed, 0640, other_)},
       .user = other_},
      {.label = "the runner's own .PRO in root's folder it may not write: no temporary "
                "can be made, nothing changes",
       .args = {"closed/FOO"},
       .input = "y\n",
       .before = {{"closed/", "", 0755},
                  {.name = "closed/FOO.PRO", .content = kWrong, .mode = 0644, .owner = other_}},
       .output = kWrongReport + "Error to create closed/FOO.PRC.\r\n\r\n",
       .after = {{"closed/", "", 0755},
                 {.name = "closed/FOO.PRO", .content = kWrong, .mode = 0644, .owner = other_}},
       .status = kJobNotDone,
       .user = other_},
      {.label = "root rewrites another user's .PRO: it stays that user's",
       .args = {"shared/FOO"},
       .input = "y\n",
       .before = {shared, pro(kWrong, 0640, other_)},
       .output = kWrongReport + "\r\n",
       .after = {shared, pro(kFixed, 0640, other_)}},
  });
}

// A temporary name that holds another user's file, in a folder everyone
// may write (with the sticky bit, as /tmp): that file is never written
// into, whoever runs.
TEST_F(WithAnotherUser, QuentavoNeverUsesAnotherUsersTemporary) {
  const FileState sticky = {"shared/", "", 01777};
  const std::string theirs = "their own text\r\n";
  CheckRuns(QUENTAVO_PATH, {
      {.label = "root's run, the other user's FOO.PRC that everyone may write",
       .args = {"shared/FOO"},
       .input = "y\n",
       .before = {sticky, {.name = "shared/FOO.PRO", .content = kWrong, .owner = "root"},
                  {.name = "shared/FOO.PRC", .content = theirs, .mode = 0666,
                   .owner = other_}},
       .output = kWrongReport + "Error to create shared/FOO.PRC.\r\n\r\n",
       .after = {sticky, {.name = "shared/FOO.PRO", .content = kWrong, .owner = "root"},
                 {.name = "shared/FOO.PRC", .content = theirs, .mode = 0666,
                  .owner = other_}},
       .status = kJobNotDone},
      {.label = "the other user's run, root's FOO.PRC that everyone may write",
       .args = {"shared/FOO"},
       .input = "y\n",
       .before = {sticky, {.name = "shared/FOO.PRO", .content = kWrong, .mode = 0644,
                           .owner = other_},
                  {.name = "shared/FOO.PRC", .content = theirs, .mode = 0666,
                   .owner = "root"}},
       .output = kWrongReport + "Error to create shared/FOO.PRC.\r\n\r\n",
       .after = {sticky, {.name = "shared/FOO.PRO", .content = kWrong, .mode = 0644,
                          .owner = other_},
                 {.name = "shared/FOO.PRC", .content = theirs, .mode = 0666,
                  .owner = "root"}},
       .status = kJobNotDone,
       .user = other_},
  });
}

// MERALDIX's output follows the same rules as QUENTAVO's rewrite.
TEST_F(WithAnotherUser, MeraldixWritesOnlyWhatItsRunnerMayWriteAndKeepsTheOwner) {
  const FileState shared = {"shared/", "", 0777};
  const FileState in = {.name = "in.txt", .content = Dos(kFruit), .mode = 0644};
  const std::string old = "old text\r\n";
  const std::string refused =
      Banner() + "Error to create SHARED/OUT.TXT\r\nOutput filename: ";
  CheckRuns(MERALDIX_PATH, {
      {.label = "root's output the runner may only read: refused, kept, no temporary",
       .args = {"in.txt", "shared/out.txt"},
       .before = {in, shared,
                  {.name = "shared/OUT.TXT", .content = old, .mode = 0644, .owner = "root"}},
       .output = refused,
       .after = {in, shared,
                 {.name = "shared/OUT.TXT", .content = old, .mode = 0644, .owner = "root"}},
       .status = kJobNotDone,
       .user = other_},
      {.label = "root's output everyone may write: its owner cannot be kept, refused",
       .args = {"in.txt", "shared/out.txt"},
       .before = {in, shared,
                  {.name = "shared/OUT.TXT", .content = old, .mode = 0666, .owner = "root"}},
       .output = refused,
       .after = {in, shared,
                 {.name = "shared/OUT.TXT", .content = old, .mode = 0666, .owner = "root"}},
       .status = kJobNotDone,
       .user = other_},
      {.label = "the runner's own output in root's folder it may not write: refused",
       .args = {"in.txt", "closed/out.txt"},
       .before = {in, {"closed/", "", 0755},
                  {.name = "closed/OUT.TXT", .content = old, .mode = 0644, .owner = other_}},
       .output = Banner() + "Error to create CLOSED/OUT.TXT\r\nOutput filename: ",
       .after = {in, {"closed/", "", 0755},
                 {.name = "closed/OUT.TXT", .content = old, .mode = 0644, .owner = other_}},
       .status = kJobNotDone,
       .user = other_},
      {.label = "a new output is the runner's",
       .args = {"in.txt", "shared/out.txt"},
       .before = {in, shared},
       .output = Banner() + SortReport("IN.TXT", "SHARED/OUT.TXT", kFruitSorted),
       .after = {in, shared,
                 {.name = "shared/OUT.TXT", .content = Dos(kFruitSorted), .owner = other_}},
       .user = other_},
      {.label = "root sorts into another user's output: it stays that user's",
       .args = {"in.txt", "shared/out.txt"},
       .before = {in, shared,
                  {.name = "shared/OUT.TXT", .content = old, .mode = 0640, .owner = other_}},
       .output = Banner() + SortReport("IN.TXT", "SHARED/OUT.TXT", kFruitSorted),
       .after = {in, shared,
                 {.name = "shared/OUT.TXT", .content = Dos(kFruitSorted), .mode = 0640,
                  .owner = other_}}},
  });
}

// The Unix command line refuses an output in a folder its runner may not
// add a file to before it reads any input: the input named here is
// missing, and that is never found out.
TEST_F(WithAnotherUser, MeraldixRefusesAClosedOutputFolderBeforeReading) {
  const FileState closed = {"closed/", "", 0755};
  CheckRuns(MERALDIX_PATH, {
      {.label = "a new output in root's folder: access denied, nothing made",
       .args = {"-o", "closed/out.txt", "nope.txt"},
       .before = {closed},
       .after = {closed},
       .status = 2,
       .user = other_,
       .error = "meraldix: closed: access denied (no new file can be made in this folder for "
                "closed/out.txt)\n"},
      {.label = "the runner's own output in root's folder: access denied, kept",
       .args = {"-o", "closed/out.txt", "nope.txt"},
       .before = {closed, {.name = "closed/out.txt", .content = "old\n", .mode = 0644,
                           .owner = other_}},
       .after = {closed, {.name = "closed/out.txt", .content = "old\n", .mode = 0644,
                          .owner = other_}},
       .status = 2,
       .user = other_,
       .error = "meraldix: closed: access denied (no new file can be made in this folder for "
                "closed/out.txt)\n"},
      {.label = "root's folder that everyone may write: the output made",
       .args = {"-o", "open/out.txt", "-"},
       .input = "pear\nfig\n",
       .before = {{"open/", "", 0777}},
       .after = {{"open/", "", 0777},
                 {.name = "open/out.txt", .content = "fig\npear\n", .owner = other_}},
       .user = other_,
       .error = ""},
  });
}

// A link another user planted in a folder everyone may write that has the
// sticky bit (as /tmp) is not followed to replace a file, as the kernel
// follows no such link where it protects links: whoever runs, both
// programs, both command lines. A link of the runner's own, or of the
// folder's owner, is followed and the file it points to replaced.
TEST_F(WithAnotherUser, PlantedLinksInASharedFolderAreNotFollowed) {
  const FileState sticky = {"shared/", "", 01777};
  const FileState in = {.name = "in.txt", .content = Dos(kFruit), .mode = 0644};
  const FileState victim = {.name = "victim.txt", .content = "the victim's text\r\n",
                            .mode = 0644};
  const FileState sorted_victim = {.name = "victim.txt", .content = Dos(kFruitSorted),
                                   .mode = 0644};
  // shared/`name`, a link to ../`to` of `owner`.
  auto link = [](const std::string& name, const std::string& to, const std::string& owner) {
    return FileState{.name = "shared/" + name, .link_to = "../" + to, .symbolic = true,
                     .owner = owner};
  };
  const FileState planted = link("report.txt", "victim.txt", other_);
  CheckRuns(MERALDIX_PATH, {
      {.label = "-o through another user's link: access denied, the file kept",
       .args = {"-o", "shared/report.txt", "in.txt"},
       .before = {in, sticky, victim, planted},
       .after = {in, sticky, victim, planted},
       .status = 2,
       .error = "meraldix: shared/report.txt: access denied\n"},
      {.label = "DOS output through another user's link: refused, the file kept",
       .args = {"in.txt", "shared/report.txt"},
       .before = {in, sticky, victim, planted},
       .output = Banner() + "Error to create SHARED/REPORT.TXT\r\nOutput filename: ",
       .after = {in, sticky, victim, planted},
       .status = kJobNotDone},
      {.label = "-o through the runner's own link: the file it points to replaced",
       .args = {"-o", "shared/report.txt", "in.txt"},
       .before = {in, sticky, victim, link("report.txt", "victim.txt", "root")},
       .after = {in, sticky, sorted_victim, link("report.txt", "victim.txt", "root")},
       .error = ""},
      {.label = "-o through a link of the folder's owner: followed",
       .args = {"-o", "shared/report.txt", "in.txt"},
       .before = {in, {.name = "shared/", .mode = 01777, .owner = other_}, victim,
                  planted},
       .after = {in, {.name = "shared/", .mode = 01777, .owner = other_}, sorted_victim,
                 planted},
       .error = ""},
      {.label = "a link of another user outside a sticky folder: followed",
       .args = {"-o", "shared/report.txt", "in.txt"},
       .before = {in, {"shared/", "", 0777}, victim, planted},
       .after = {in, {"shared/", "", 0777}, sorted_victim, planted},
       .error = ""},
  });
  const FileState pro = {.name = "FOO.PRO", .content = kWrong, .mode = 0644};
  const FileState planted_pro = link("FOO.PRO", "FOO.PRO", other_);
  CheckRuns(QUENTAVO_PATH, {
      {.label = "--fix through another user's link: access denied, the file kept",
       .args = {"--fix", "shared/FOO.PRO"},
       .before = {sticky, pro, planted_pro},
       .output = "shared/FOO.PRO: wrong: stored 5A, computed E0\n",
       .after = {sticky, pro, planted_pro},
       .status = 2,
       .error = "quentavo: shared/FOO.PRO: access denied\n"},
      {.label = "DOS rewrite through another user's link: refused, the file kept",
       .args = {"shared/FOO"},
       .before = {sticky, pro, planted_pro},
       .output = kBanner + "Error to open shared/FOO.PRO\r\n" + kPrompt + "\r\n",
       .after = {sticky, pro, planted_pro},
       .status = kJobNotDone},
  });
}

// A folder stacked over another by an overlay mount shows the lower
// folder's files under another device and inode, so the programs cannot
// tell that an output there is the input: written whole at the end, the
// output still holds every line.
TEST(StackedFileSystem, MeraldixThroughAnOverlayMountLosesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may mount an overlay";
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string in_shown, out_shown;
    std::vector<FileState> lower, upper;  // after the run
  };
  const Case cases[] = {
      {"meraldix merged/IN.TXT lower/IN.TXT: the lower file sorted",
       {"merged/IN.TXT", "lower/IN.TXT"}, "MERGED/IN.TXT", "LOWER/IN.TXT",
       {{"IN.TXT", Dos(kFruitSorted)}}, {}},
      {"meraldix lower/IN.TXT merged/IN.TXT: sorted into the upper folder",
       {"lower/IN.TXT", "merged/IN.TXT"}, "LOWER/IN.TXT", "MERGED/IN.TXT",
       {{"IN.TXT", Dos(kFruit)}}, {{"IN.TXT", Dos(kFruitSorted)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = MakeTempDir();
    WriteFiles(dir, {{"lower/"}, {"upper/"}, {"work/"}, {"merged/"},
                     {"lower/IN.TXT", Dos(kFruit)}});
    const std::string merged = dir + "/merged";
    const std::string options = "lowerdir=" + dir + "/lower,upperdir=" + dir +
                                "/upper,workdir=" + dir + "/work";
    if (mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0) {
      const std::string why = std::strerror(errno);
      RemoveFolder(dir);
      GTEST_SKIP() << "the overlay mount is refused here: " << why;
    }
    RunResult r = RunProgram(MERALDIX_PATH, c.args, dir, "", InputKind::kDevNull, -1, -1, 60);
    EXPECT_EQ(0, umount2(merged.c_str(), 0)) << std::strerror(errno);
    EXPECT_EQ(Printable(Banner() + SortReport(c.in_shown, c.out_shown, kFruitSorted)),
              Printable(r.output));
    EXPECT_EQ(0, r.status);
    CheckFolder(dir + "/lower", c.lower);
    CheckFolder(dir + "/upper", c.upper);
    CheckFolder(dir + "/merged", {});
    RemoveFolder(dir);
  }
}

}  // namespace
