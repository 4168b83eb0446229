/*
 * Exercises the text-file layer against real files, comparing line contents, error numbers, file
 * modes and identities with what the layer promises. The file tests work by relative names in a
 * fresh current folder, mostly through the small helpers at the top, which write a file, open it
 * and gather its lines. A second handle in the same process stands in for another run where locks
 * are tested. Calls that end the run are made in a child process, so their exit status can be
 * checked and the parent can then look at what is left on disk. Some tests depend on the order of
 * their steps, because a later step reuses the file or the handle an earlier one left.
 */
#include "textio/dos/textio.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/child_output.h"
#include "testing/file_content.h"
#include "testing/test_folder.h"
#include "textio/host/host.h"

namespace {

// Each test runs in a fresh folder of its own, so that names stay short.
using TextioTest = InTempFolder;

// access follows symbolic links, so a link that points to nothing counts as absent.
bool Present(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

// A path to the file open as `h`, which reaches it whether it has a name or
// not.
std::string Opened(const TextHandle& h) { return "/proc/self/fd/" + std::to_string(h.host_file); }

// The capacity of 255 is well above the 79 characters a handle keeps, so a name that is too long
// reaches the layer uncut and the layer itself has to refuse it.
CountedString Name(std::string_view s) { return MakeString(255, s); }

// Uses EXPECT rather than ASSERT because a function that returns a value cannot hold a fatal
// assertion. The console flag is set before the first character is taken through the handle, so
// the LF translation covers the whole text.
TextHandle OpenFile(const std::string& bytes, bool console = false) {
  EXPECT_TRUE(WriteFileContent("in.txt", bytes));
  TextHandle h;
  EXPECT_EQ(OpenRead(h, Name("in.txt")), 0);
  h.console_input = console;
  return h;
}

// The end is asked for before each read because ReadLine gives the empty string both for an empty
// line and at the end of the text; the string alone could not tell the two apart.
std::vector<std::string> ReadAllLines(TextHandle& h, int capacity) {
  std::vector<std::string> lines;
  while (!AtTextEnd(h)) lines.emplace_back(View(ReadLine(h, capacity)));
  return lines;
}

// ---------------------------------------------------------------------------
// Reading by line

struct LineCase {
  // Shown by SCOPED_TRACE when a check of this case fails.
  const char* label = "";
  std::string bytes = {};
  int capacity = kMaxStringLength;  // of each ReadLine
  // What ReadAllLines must give. An empty list means the text is at its end from the start, which
  // differs from a list holding one empty string.
  std::vector<std::string> lines = {};
};

TEST_F(TextioTest, ReadLineFollowsTheLineRules) {
  const std::string x300(300, 'x');
  const std::string x127(127, 'y');
  // With 4095 characters before it, a CR is byte 4096 and fills the buffer exactly, so the LF that
  // belongs to it arrives with the next read.
  const std::string y_full(kTextBufferSize - 1, 'y');
  std::string p_lines;
  std::vector<std::string> p_texts;
  // Fifty lines of 102 bytes make 5100 bytes, more than the 4096 of the buffer. The first buffer
  // therefore holds no Ctrl-Z and the second does, so what was found out about the first must not
  // be carried over to the second.
  for (int k = 0; k < 50; ++k) {
    p_lines += std::string(100, 'p') + "\r\n";
    p_texts.push_back(std::string(100, 'p'));
  }
  // The Ctrl-Z follows the Q directly, so Q is the last line although no CR ends it, and the R and
  // S behind it are not read.
  p_texts.push_back("Q");
  // Literals are broken after \x1A because a following B or C would be read as a further hex
  // digit. The text with a NUL is built with its length of 5, as a plain literal would stop at the
  // NUL.
  const LineCase cases[] = {
      {.label = "CR alone ends a line, last line without end", .bytes = "A\rB",
       .lines = {"A", "B"}},
      {.label = "LF not after CR is a character", .bytes = "A\nB\r\n", .lines = {"A\nB"}},
      {.label = "CR CR LF is two empty lines", .bytes = "\r\r\n", .lines = {"", ""}},
      {.label = "Ctrl-Z ends the text", .bytes = "AB\x1A" "CD\r\nEF\r\n", .lines = {"AB"}},
      {.label = "Ctrl-Z right after a line end", .bytes = "AB\r\n\x1A\r\nX", .lines = {"AB"}},
      {.label = "empty file", .bytes = "", .lines = {}},
      {.label = "long line cut to capacity, rest skipped", .bytes = x300 + "\r\nB",
       .lines = {x300.substr(0, 255), "B"}},
      {.label = "cut at a small capacity", .bytes = "ABCDEF\r\nG", .capacity = 3,
       .lines = {"ABC", "G"}},
      {.label = "empty lines between", .bytes = "A\r\n\r\nB\r\n", .lines = {"A", "", "B"}},
      {.label = "LF-only file is one line", .bytes = "a\nb\nc\n", .lines = {"a\nb\nc\n"}},
      {.label = "CR LF split across the buffer", .bytes = x127 + "\r\nZ", .lines = {x127, "Z"}},
      {.label = "NUL bytes are characters", .bytes = std::string("a\0b\r\n", 5),
       .lines = {std::string("a\0b", 3)}},
      {.label = "Ctrl-Z past the first eight characters of a line",
       .bytes = "ABCDEFGHIJ\x1A" "KL\r\nM", .lines = {"ABCDEFGHIJ"}},
      {.label = "Ctrl-Z in a later buffer only", .bytes = p_lines + "Q\x1A" "R\r\nS",
       .lines = p_texts},
      {.label = "CR last in the buffer, LF first in the next", .bytes = y_full + "\r\nZ",
       .lines = {y_full.substr(0, 255), "Z"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.label);
    TextHandle h = OpenFile(c.bytes);
    EXPECT_EQ(ReadAllLines(h, c.capacity), c.lines);
    // Once the lines are read, the end must be stable: both questions stay true and a further
    // ReadLine gives the empty string instead of failing.
    EXPECT_TRUE(AtTextEnd(h));
    EXPECT_TRUE(AtLineEnd(h));
    EXPECT_EQ(View(ReadLine(h, 255)), "");
    EXPECT_EQ(CloseText(h), 0);
  }
}

// Line reading stops in front of a Ctrl-Z and leaves it there, so AtTextEnd stays true however
// often lines are read or skipped. A caller gets past it with ReadChar.
TEST_F(TextioTest, CtrlZIsNeverConsumedByLineReading) {
  TextHandle h = OpenFile("A\x1A" "B\r\n");
  EXPECT_EQ(View(ReadLine(h, 255)), "A");
  EXPECT_TRUE(AtTextEnd(h));
  // SkipLine finds the Ctrl-Z as the next character and moves nothing; had it taken the mark, the
  // text would seem to go on with B.
  SkipLine(h);
  EXPECT_TRUE(AtTextEnd(h));
  // ReadChar takes the Ctrl-Z byte and the text goes on after it.
  EXPECT_EQ(ReadChar(h), kCtrlZ);
  EXPECT_FALSE(AtTextEnd(h));
  EXPECT_EQ(View(ReadLine(h, 255)), "B");
  EXPECT_EQ(CloseText(h), 0);
}

TEST_F(TextioTest, ReadCharTakesEveryByteAndGivesCtrlZAtTheEnd) {
  TextHandle h = OpenFile("\r\nx");
  EXPECT_FALSE(AtTextEnd(h));
  // AtLineEnd looks at the CR without taking it, so the ReadChar that follows still returns it.
  EXPECT_TRUE(AtLineEnd(h));
  EXPECT_EQ(ReadChar(h), kCR);
  EXPECT_FALSE(AtLineEnd(h));  // an LF is no line end by itself
  EXPECT_EQ(ReadChar(h), kLF);
  EXPECT_EQ(ReadChar(h), 'x');
  EXPECT_TRUE(AtTextEnd(h));
  // Asked three times because the Ctrl-Z given at the physical end is not a byte of the file:
  // nothing is consumed and the answer repeats.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadChar(h), kCtrlZ);
  EXPECT_EQ(CloseText(h), 0);
}

// SkipLine joins an LF to a line end only when it took the CR itself. Here ReadChar took the CR,
// so the LF left behind is an ordinary character at the start of the line to skip.
TEST_F(TextioTest, SkipLineAfterReadCharOfAnEmptyLinePassesTheNextLine) {
  TextHandle h = OpenFile("\r\nsecond\r\nthird\r\n");
  EXPECT_EQ(ReadChar(h), kCR);
  SkipLine(h);  // the LF, then "second" up to and including its CR LF
  EXPECT_EQ(View(ReadLine(h, 255)), "third");
  EXPECT_EQ(CloseText(h), 0);
}

TEST_F(TextioTest, ConsoleInputReadsALoneLfAsCrLf) {
  // The lone LF after "yes" ends a line, while the LF of "no\r\n" belongs to its CR and must not
  // count again. The LF after that is lone once more and gives the empty line.
  TextHandle h = OpenFile("yes\nno\r\n\n" + std::string(200, 'z') + "\n", true);
  EXPECT_EQ(ReadAllLines(h, 255),
            (std::vector<std::string>{"yes", "no", "", std::string(200, 'z')}));
  EXPECT_EQ(CloseText(h), 0);

  // Read by character, the translation itself is visible: the four bytes a, LF, CR, LF come out as
  // five characters, the first LF as CR LF and the CR LF pair unchanged.
  TextHandle chars = OpenFile("a\n\r\n", true);
  std::string seen;
  while (!AtTextEnd(chars)) seen += static_cast<char>(ReadChar(chars));
  EXPECT_EQ(seen, "a\r\n\r\n");
  EXPECT_EQ(CloseText(chars), 0);
}

TEST_F(TextioTest, FilesNamedByTheUserAreNotTranslated) {
  // The same lone LF as on the console, but with the flag off: it comes back as it is, with no CR
  // put in front.
  TextHandle h = OpenFile("a\nb");
  EXPECT_EQ(ReadChar(h), 'a');
  EXPECT_EQ(ReadChar(h), kLF);
  EXPECT_EQ(CloseText(h), 0);
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(TextioTest, WritesTextNumbersAndLineEnds) {
  TextHandle h;
  ASSERT_EQ(CreateWrite(h, Name("out.txt")), 0);
  WriteText(h, "n=");
  // The smallest value is written as a subtraction because 2147483648 does not fit an int and so
  // cannot simply be negated. For the same reason it is the value where turning a negative number
  // positive before taking its digits would overflow.
  const int32_t numbers[] = {0, 7, -1, 409600, 2147483647, -2147483647 - 1};
  for (int32_t n : numbers) {
    WriteNumber(h, n);
    WriteText(h, ' ');
  }
  WriteLine(h);
  // The capacity of 3 cuts off "xyz", and the three bytes above 0x7F must reach the file
  // unchanged.
  WriteText(h, MakeString(3, "\xE1\xAE\xAFxyz"));
  EXPECT_EQ(CloseText(h), 0);
  EXPECT_EQ(FileContent("out.txt"),
            "n=0 7 -1 409600 2147483647 -2147483648 \r\n\xE1\xAE\xAF");
}

TEST_F(TextioTest, DiskFilesAreWrittenOutAFullBufferAtATime) {
  TextHandle h;
  ASSERT_EQ(CreateWrite(h, Name("out.txt")), 0);
  // One byte short of a full buffer, so nothing is written out yet and the file still has size 0.
  WriteText(h, std::string(kTextBufferSize - 1, 'a'));
  EXPECT_EQ(FileContent(Opened(h)).value_or("").size(), 0u);
  // The b is byte 4096 and sends the full buffer to the file; the c starts the next buffer and
  // stays there until the close. The file therefore shows 4096 bytes here and 4097 after
  // CloseText.
  WriteText(h, "bc");
  EXPECT_EQ(FileContent(Opened(h)).value_or("").size(), static_cast<size_t>(kTextBufferSize));
  EXPECT_FALSE(Present("out.txt"));  // the name is given only at the close
  EXPECT_EQ(CloseText(h), 0);
  EXPECT_EQ(FileContent("out.txt"), std::string(kTextBufferSize - 1, 'a') + "bc");
}

TEST_F(TextioTest, CreateWriteReplacesAnExistingFileWholeAtTheClose) {
  ASSERT_TRUE(WriteFileContent("out.txt", "old content"));
  // A mode different from the 0600 the new file has while it is written, so the check after the
  // close shows that the old file's bits were carried over.
  chmod("out.txt", 0640);
  TextHandle h;
  ASSERT_EQ(CreateWrite(h, Name("out.txt")), 0);
  WriteText(h, std::string(3 * kTextBufferSize, 'n'));
  EXPECT_EQ(FileContent("out.txt").value_or(""), "old content");
  // Noted before the close, so that the later check asks about the path used during writing,
  // whatever the close does to the handle.
  const std::string beside = h.path;
  struct stat st;
  ASSERT_EQ(fstat(h.host_file, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // private while it is written
  // Two states are accepted: a file with no name, where the link count is 0 and nothing stands at
  // the path, or a file that has a name there. A mix of the two fails.
  EXPECT_EQ(st.st_nlink == 0, !Present(beside));  // no name at all where it can be
  EXPECT_EQ(CloseText(h), 0);
  EXPECT_EQ(FileContent("out.txt").value_or(""), std::string(3 * kTextBufferSize, 'n'));
  ASSERT_EQ(stat("out.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(Present(beside));
  // Discarded, the text never takes the name and leaves nothing beside.
  ASSERT_EQ(CreateWrite(h, Name("out.txt")), 0);
  // Two full buffers, so text has already reached the file when it is discarded and there is
  // something to remove.
  WriteText(h, std::string(2 * kTextBufferSize, 'x'));
  DiscardText(h);
  EXPECT_EQ(FileContent("out.txt").value_or(""), std::string(3 * kTextBufferSize, 'n'));
  EXPECT_FALSE(Present(h.path));
}

TEST_F(TextioTest, CreateWriteReplacesOnlyADosTextFileAsItWasLookedAt) {
  // The last LF has no CR before it, and that one byte is enough to have the whole file refused.
  ASSERT_TRUE(WriteFileContent("unix.txt", "a\r\nb\n"));
  ASSERT_TRUE(WriteFileContent("Dos.Txt", "a\r\nb\r\n"));
  TextHandle h;
  EXPECT_EQ(CreateWrite(h, Name("UNIX.TXT")), kNotDosText);
  EXPECT_EQ(View(h.name), "unix.txt");  // as the host spells it, for the message
  EXPECT_EQ(h.mode, TextMode::kClosed);
  EXPECT_EQ(FileContent("unix.txt"), "a\r\nb\n");
  // A DOS text file changed after the look keeps what it has.
  ASSERT_EQ(CreateWrite(h, Name("DOS.TXT")), 0);
  WriteText(h, "new");
  // Grows the file from 6 to 9 bytes between CreateWrite and CloseText, so its size no longer
  // matches the one noted and the close must give up its own text.
  ASSERT_TRUE(WriteFileContent("Dos.Txt", "a\r\nb\r\nc\r\n"));
  EXPECT_EQ(CloseText(h), kSharingViolation);
  EXPECT_EQ(FileContent("Dos.Txt"), "a\r\nb\r\nc\r\n");
  EXPECT_FALSE(Present(h.path));
  // The failed close has still closed the handle, so it can be used again. This CreateWrite looks
  // at the file afresh, and with no change in between the close succeeds.
  ASSERT_EQ(CreateWrite(h, Name("DOS.TXT")), 0);
  WriteText(h, "new");
  EXPECT_EQ(CloseText(h), 0);
  EXPECT_EQ(FileContent("Dos.Txt"), "new");
}

TEST_F(TextioTest, CloseReportsAWriteThatDoesNotComplete) {
  // Run by EXPECT_EXIT in a child process, so the size limit, the ignored signal and the _exit do
  // not touch the test program.
  auto close_over_limit = [] {
    // No file may grow past 5 bytes, so a write of 10 stops halfway and the layer has to notice
    // the shortfall.
    struct rlimit limit = {5, 5};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Without this the signal sent for passing the limit would kill the process, and the write
    // could not come back with an error.
    signal(SIGXFSZ, SIG_IGN);
    TextHandle h;
    // Status 1 keeps a failure to create apart from the 101 expected of the close.
    if (CreateWrite(h, Name("out.txt")) != 0) _exit(1);
    // Ten characters fit in the buffer, so nothing is written here; the write, and with it the
    // failure, falls to CloseText, whose error number becomes the exit status.
    WriteText(h, "0123456789");
    _exit(CloseText(h));
  };
  EXPECT_EXIT(close_over_limit(), ::testing::ExitedWithCode(101), "");
  EXPECT_FALSE(Present("out.txt"));  // nothing half written under the name
}

TEST_F(TextioTest, CommitPutsBufferedTextOnDisk) {
  TextHandle h;
  ASSERT_EQ(CreateWrite(h, Name("out.txt")), 0);
  WriteText(h, "abc");
  EXPECT_EQ(CommitText(h), 0);
  // Read through the open descriptor, because before CloseText the name out.txt does not reach
  // this text yet.
  EXPECT_EQ(FileContent(Opened(h)).value_or(""), "abc");
  EXPECT_EQ(CloseText(h), 0);
  EXPECT_EQ(CloseText(h), 103);  // already closed
}

// ---------------------------------------------------------------------------
// Names and file errors

struct OpenCase {
  const char* label = "";
  std::string name = {};
  // Error numbers expected of OpenRead and of CreateWrite for the same name, 0 for success.
  int open_error = 0;
  int create_error = 0;
};

TEST_F(TextioTest, OpenAndCreateGiveDosErrorNumbers) {
  mkdir("sub", 0755);
  mkdir("locked", 0755);
  ASSERT_TRUE(WriteFileContent("ro.txt", "keep"));
  // With no write permission bit at all, CreateWrite must answer 5 even for a user whom the host
  // would let write regardless, such as root.
  chmod("ro.txt", 0444);
  ASSERT_TRUE(WriteFileContent("ok.txt", "x"));
  // One character longer than a handle keeps.
  const std::string long_name = std::string(kMaxHandleName - 3, 'n') + ".TXT";
  // The long name has 76 + 4 = 80 characters, one above the limit of 79. The name with a NUL is
  // given its length of 8, so the part after the NUL is kept; a host call would stop at the NUL
  // and reach ok.txt, which exists, so the layer has to refuse the name first.
  const OpenCase cases[] = {
      {.label = "missing file", .name = "none.txt", .open_error = 2, .create_error = 0},
      {.label = "missing folder", .name = "nodir/none.txt", .open_error = 3, .create_error = 3},
      {.label = "folder", .name = "sub", .open_error = 5, .create_error = 5},
      {.label = "folder by DOS path", .name = ".\\SUB", .open_error = 5, .create_error = 5},
      {.label = "read-only file", .name = "ro.txt", .open_error = 0, .create_error = 5},
      {.label = "name one longer than a handle keeps", .name = long_name, .open_error = 3,
       .create_error = 3},
      {.label = "name with NUL", .name = std::string("ok.txt\0x", 8), .open_error = 3,
       .create_error = 3},
      {.label = "file under a file", .name = "ok.txt/x", .open_error = 3, .create_error = 3},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.label);
    TextHandle h;
    // Opening comes before creating: for the missing file CreateWrite makes it, and an OpenRead
    // after that would find it and not give 2.
    int err = OpenRead(h, Name(c.name));
    EXPECT_EQ(err, c.open_error);
    if (err == 0) { EXPECT_EQ(CloseText(h), 0); }
    err = CreateWrite(h, Name(c.name));
    EXPECT_EQ(err, c.create_error);
    if (err == 0) { EXPECT_EQ(CloseText(h), 0); }
  }
  EXPECT_EQ(FileContent("ro.txt"), "keep");
  // Neither the full name nor its first 79 characters may exist, which shows that the long name
  // was refused and not quietly shortened to one that fits.
  EXPECT_FALSE(Present(long_name));
  EXPECT_FALSE(Present(long_name.substr(0, kMaxHandleName)));
}

TEST_F(TextioTest, NamesMatchApartFromTheCaseOfAToZ) {
  mkdir("sub", 0755);
  ASSERT_TRUE(WriteFileContent("sub/foo.txt", "lower"));
  ASSERT_TRUE(WriteFileContent("Mixed.Txt", "mixed"));
  // In code page 437, 0x84 and 0x8E are the small and the capital form of one letter, which makes
  // them a fair trial of folding beyond a to z.
  ASSERT_TRUE(WriteFileContent("\x84pfel.txt", "umlaut"));
  TextHandle h;
  ASSERT_EQ(OpenRead(h, Name("SUB\\FOO.TXT")), 0);
  // Folder and file are both given in the host's spelling, and the backslash has become "/".
  EXPECT_EQ(View(h.name), "sub/foo.txt");
  EXPECT_EQ(View(ReadLine(h, 255)), "lower");
  EXPECT_EQ(CloseText(h), 0);

  ASSERT_EQ(OpenRead(h, Name("mixed.txt")), 0);
  EXPECT_EQ(View(h.name), "Mixed.Txt");
  EXPECT_EQ(CloseText(h), 0);

  // Accented letters are not folded: 0x8E is another name than 0x84.
  EXPECT_EQ(OpenRead(h, Name("\x8EPFEL.TXT")), 2);

  // Creating an existing name in another case writes the existing file.
  ASSERT_EQ(CreateWrite(h, Name("MIXED.TXT")), 0);
  WriteText(h, "new");
  EXPECT_EQ(CloseText(h), 0);
  EXPECT_EQ(FileContent("Mixed.Txt"), "new");
  EXPECT_FALSE(Present("MIXED.TXT"));

  // A new name is created as given.
  ASSERT_EQ(CreateWrite(h, Name("SUB\\NEW.TXT")), 0);
  // The existing folder takes the host's spelling, while the last part, which matches nothing,
  // stays as typed.
  EXPECT_EQ(View(h.name), "sub/NEW.TXT");
  EXPECT_EQ(CloseText(h), 0);
  EXPECT_TRUE(Present("sub/NEW.TXT"));
}

TEST_F(TextioTest, CreateApartFromAFileNeverEmptiesIt) {
  ASSERT_TRUE(WriteFileContent("in.txt", "keep"));
  ASSERT_TRUE(WriteFileContent("other.txt", "old"));
  // A hard link has a path of its own and is no link to follow, so comparing paths would miss it;
  // the identity of the file is what tells.
  ASSERT_EQ(link("in.txt", "hard.txt"), 0);
  ASSERT_EQ(symlink("in.txt", "soft.txt"), 0);
  TextHandle in;
  ASSERT_EQ(OpenRead(in, Name("in.txt")), 0);
  TextHandle out;
  for (const char* same : {"in.txt", "./in.txt", "IN.TXT", ".\\In.Txt", "hard.txt", "soft.txt"})
    EXPECT_EQ(CreateWrite(out, Name(same), &in), kCreateRefused) << same;
  EXPECT_EQ(FileContent("in.txt"), "keep");
  EXPECT_EQ(out.mode, TextMode::kClosed);
  // Any other file is created or emptied as without the comparison.
  ASSERT_EQ(CreateWrite(out, Name("OTHER.TXT"), &in), 0);
  // Closed with nothing written, the new text is empty, and it still replaces "old".
  EXPECT_EQ(CloseText(out), 0);
  EXPECT_EQ(FileContent("other.txt"), "");
  ASSERT_EQ(CreateWrite(out, Name("new.txt"), &in), 0);
  EXPECT_EQ(CloseText(out), 0);
  EXPECT_TRUE(Present("new.txt"));
  // A file whose identity is not known cannot be told apart from any.
  TextHandle never_opened;
  EXPECT_EQ(CreateWrite(out, Name("other.txt"), &never_opened), kCreateRefused);
  EXPECT_EQ(CloseText(in), 0);
}

// ---------------------------------------------------------------------------
// Replacing a file in one step

TEST_F(TextioTest, OpenExclusiveHoldsItsLockToTheEndOfTheRun) {
  ASSERT_TRUE(WriteFileContent("a.pro", "x"));
  // A second name of the same file: the lock must hold for the file itself, not for the name it
  // was opened under.
  ASSERT_EQ(link("a.pro", "hard.pro"), 0);
  TextHandle first;
  ASSERT_EQ(OpenExclusive(first, Name("a.pro")), 0);
  for (const char* name : {"a.pro", "A.PRO", "hard.pro"}) {
    // The lock also keeps out another open in the same process, so a fresh handle can play the
    // part of another run.
    TextHandle second;
    EXPECT_EQ(OpenExclusive(second, Name(name)), 32) << name;
  }
  TextHandle reader;  // reading alone is not kept out
  ASSERT_EQ(OpenRead(reader, Name("a.pro")), 0);
  EXPECT_EQ(CloseText(reader), 0);
  EXPECT_EQ(CloseText(first), 0);
  // CloseText closes the file but leaves the lock in place, so a new handle is still turned away.
  TextHandle after_close;
  EXPECT_EQ(OpenExclusive(after_close, Name("a.pro")), 32);
  // Opening again through the same handle gives its own lock up first.
  EXPECT_EQ(OpenExclusive(first, Name("a.pro")), 0);
  EXPECT_EQ(CloseText(first), 0);
}

TEST_F(TextioTest, OpenExclusiveOpensTheFileALinkPointsTo) {
  mkdir("data", 0755);
  mkdir("sub", 0755);
  ASSERT_TRUE(WriteFileContent("data/real.pro", "real"));
  ASSERT_EQ(symlink("data/real.pro", "a.pro"), 0);
  // A relative link counts from its own folder, so from sub this becomes sub/../data/real.pro. The
  // next link, sub/c.pro, leads here first, which makes a chain of two.
  ASSERT_EQ(symlink("../data/real.pro", "sub/b.pro"), 0);
  ASSERT_EQ(symlink("b.pro", "sub/c.pro"), 0);
  // The handle keeps the absolute path, so the temporary folder's own path may have at most 65
  // characters: "/data/real.pro" adds 14, and 79 is the limit.
  ASSERT_EQ(symlink((folder_ + "/data/real.pro").c_str(), "abs.pro"), 0);
  ASSERT_EQ(symlink("loop2", "loop1"), 0);
  ASSERT_EQ(symlink("loop1", "loop2"), 0);
  ASSERT_EQ(symlink("none.pro", "dangling.pro"), 0);
  // The target has 5 + 79 = 84 characters. The link's own name is short, so the error 3 comes from
  // the length of the path it leads to.
  ASSERT_EQ(symlink(("data/" + std::string(kMaxHandleName, 'x')).c_str(), "long.pro"), 0);
  const struct {
    const char* name = "";
    std::string found = {};
    int error = 0;
  } cases[] = {
      {.name = "a.pro", .found = "data/real.pro", .error = 0},
      {.name = "SUB\\C.PRO", .found = "sub/../data/real.pro", .error = 0},
      {.name = "abs.pro", .found = folder_ + "/data/real.pro", .error = 0},
      {.name = "loop1", .found = "", .error = 3},
      {.name = "dangling.pro", .found = "", .error = 2},
      {.name = "long.pro", .found = "", .error = 3},
  };
  TextHandle h;  // one handle, which gives its lock up at each opening
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(OpenExclusive(h, Name(c.name)), c.error);
    if (c.error != 0) continue;
    EXPECT_EQ(View(h.name), c.found);
    // Reading the content shows that the file itself was opened, not just that the path was worked
    // out correctly.
    EXPECT_EQ(View(ReadLine(h, 255)), "real");
    EXPECT_EQ(CloseText(h), 0);
  }
}

TEST_F(TextioTest, CreateTemporaryNeverWritesThroughAnotherName) {
  ASSERT_TRUE(WriteFileContent("a.pro", "original"));
  ASSERT_TRUE(WriteFileContent("other.txt", "other"));
  TextHandle in;
  ASSERT_EQ(OpenExclusive(in, Name("a.pro")), 0);
  const struct {
    const char* label = "";
    // Puts an entry called a.prc in the folder. The lambdas capture nothing, so they convert to a
    // plain function pointer.
    void (*prepare)() = nullptr;
  } cases[] = {
      {.label = "a symbolic link to another file",
       .prepare = [] { symlink("other.txt", "a.prc"); }},
      {.label = "a symbolic link to the original", .prepare = [] { symlink("a.pro", "a.prc"); }},
      {.label = "a symbolic link to nothing", .prepare = [] { symlink("made.txt", "a.prc"); }},
      {.label = "a second name of another file", .prepare = [] { link("other.txt", "a.prc"); }},
      {.label = "a second name of the original", .prepare = [] { link("a.pro", "a.prc"); }},
      {.label = "a folder", .prepare = [] { mkdir("a.prc", 0755); }},
      {.label = "a named pipe nobody reads", .prepare = [] { mkfifo("a.prc", 0644); }},
      {.label = "a read-only file",
       .prepare = [] { ASSERT_TRUE(WriteFileContent("a.prc", "ro")); chmod("a.prc", 0444); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.prepare();
    struct stat before;
    // lstat looks at the entry itself; stat would follow a symbolic link, and would fail on the
    // one that points to nothing.
    ASSERT_EQ(lstat("a.prc", &before), 0);
    TextHandle out;
    // The upper-case name must be matched to the a.prc just made. For the pipe, an open for
    // writing that waits for a reader would hang the test here.
    EXPECT_EQ(CreateTemporary(out, Name("A.PRC"), in), 5);
    struct stat after;
    ASSERT_EQ(lstat("a.prc", &after), 0);
    // The same inode number and size show that the entry was neither exchanged nor emptied, and
    // the checks after these show the same for the files it may lead to.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_size, after.st_size);
    EXPECT_EQ(FileContent("a.pro"), "original");
    EXPECT_EQ(FileContent("other.txt"), "other");
    // Opening the link to nothing with permission to create would have made its target.
    EXPECT_FALSE(Present("made.txt"));
    // Clears the entry whatever its kind, since the next case could not make its own a.prc while
    // one is there.
    RemoveFolder("a.prc");
  }
  // An ordinary file of its own is emptied and used; a new one is private.
  ASSERT_TRUE(WriteFileContent("a.prc", "old junk"));
  TextHandle out;
  ASSERT_EQ(CreateTemporary(out, Name("A.PRC"), in), 0);
  EXPECT_EQ(View(out.name), "a.prc");
  // Emptied as soon as it is accepted, before any text is written.
  EXPECT_EQ(FileContent("a.prc"), "");
  EXPECT_EQ(CloseText(out), 0);
  EXPECT_FALSE(Present("a.prc"));  // closed before it was complete
  // There is no folder sub in this test: just the last part of the name is used, so the call must
  // succeed. The earlier a.prc is gone by now, and the new file keeps the spelling given.
  ASSERT_EQ(CreateTemporary(out, Name("sub\\A.PRC"), in), 0);
  EXPECT_EQ(View(out.name), "A.PRC");  // beside the original, whatever the folder
  struct stat st;
  ASSERT_EQ(stat("A.PRC", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(CloseText(out), 0);
}

TEST_F(TextioTest, CreateTemporaryMakesItBesideTheFileALinkPointsTo) {
  mkdir("data", 0755);
  ASSERT_TRUE(WriteFileContent("data/real.pro", "real"));
  ASSERT_EQ(symlink("data/real.pro", "a.pro"), 0);
  TextHandle in;
  ASSERT_EQ(OpenExclusive(in, Name("A.PRO")), 0);
  TextHandle out;
  ASSERT_EQ(CreateTemporary(out, Name("A.PRC"), in), 0);
  // The folder is taken from the file the link led to, not from the folder of the link. That keeps
  // the new file in the same folder as the one it is to replace.
  EXPECT_EQ(View(out.name), "data/A.PRC");
  EXPECT_EQ(CloseText(out), 0);
}

TEST_F(TextioTest, ATemporaryIsHeldByOneRunAndBelongsToItsUser) {
  ASSERT_TRUE(WriteFileContent("a.pro", "original"));
  TextHandle in;
  ASSERT_EQ(OpenExclusive(in, Name("a.pro")), 0);
  TextHandle first;
  ASSERT_EQ(CreateTemporary(first, Name("A.PRC"), in), 0);
  WriteText(first, "first");
  ASSERT_EQ(CommitText(first), 0);
  // Another run (another open of the same name) cannot have it, in any
  // spelling, while the first holds it; it changes nothing.
  TextHandle second;
  EXPECT_EQ(CreateTemporary(second, Name("a.prc"), in), 5);
  EXPECT_EQ(FileContent("A.PRC").value_or(""), "first");
  EXPECT_EQ(CloseText(first), 0);
  EXPECT_EQ(FileContent("A.PRC").value_or(""), "first");  // complete: it stays
  if (geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
  // Gives the lock up by closing its descriptor, so that the refusal below comes from the file's
  // owner and not from the lock.
  ASSERT_EQ(HostClose(first.lock_file), 0);
  // Marks the lock as gone; the old number may soon belong to another open file and must not be
  // closed through this handle.
  first.lock_file = -1;
  ASSERT_EQ(chown("A.PRC", 65534, 65534), 0);
  // Everyone may write the file now, so its permission bits cannot be the cause of the refusal.
  ASSERT_EQ(chmod("A.PRC", 0666), 0);
  EXPECT_EQ(CreateTemporary(second, Name("A.PRC"), in), 5);
  EXPECT_EQ(FileContent("A.PRC").value_or(""), "first");
}

TEST_F(TextioTest, AnIncompleteFileIsRemovedWhenTheRunEnds) {
  ASSERT_TRUE(WriteFileContent("out.txt", "old"));
  ASSERT_TRUE(WriteFileContent("a.pro", "original"));
  // Runs in a child process and ends it through IoAbort with the file half written, once for each
  // of the two ways a file is made beside another.
  auto abort_while_writing = [](bool temporary) {
    char program[] = "prog";
    char* argv[] = {program, nullptr};
    StartRun(1, argv);
    TextHandle in;
    TextHandle out;
    if (temporary) {
      if (OpenExclusive(in, Name("a.pro")) != 0) _exit(1);
      if (CreateTemporary(out, Name("a.prc"), in) != 0) _exit(1);
    } else if (CreateWrite(out, Name("out.txt")) != 0) {
      _exit(1);
    }
    // Three full buffers, so part of the text is already on disk when the run ends and there is an
    // incomplete file to clean up.
    WriteText(out, std::string(3 * kTextBufferSize, 'x'));
    IoAbort(kDiskWriteError);
  };
  EXPECT_EXIT(abort_while_writing(false), ::testing::ExitedWithCode(101), "");
  EXPECT_EXIT(abort_while_writing(true), ::testing::ExitedWithCode(101), "");
  EXPECT_EQ(FileContent("out.txt").value_or(""), "old");
  EXPECT_EQ(FileContent("a.pro").value_or(""), "original");
  // The whole folder is listed because the child chose the name of its file beside out.txt, and
  // the parent does not know it.
  DIR* folder = opendir(".");
  ASSERT_NE(folder, nullptr);
  std::vector<std::string> names;
  while (dirent* e = readdir(folder)) names.emplace_back(e->d_name);
  closedir(folder);
  // readdir gives the entries in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.pro", "out.txt"}));
}

// Opens and reads a.pro exclusively and writes "new" to its temporary file
// a.prc.
void PrepareReplacement(TextHandle& in, TextHandle& out) {
  ASSERT_EQ(OpenExclusive(in, Name("a.pro")), 0);
  // Reading to the end matters: ReplaceClosed compares the bytes read through this handle with the
  // file, so an edit in a part never read could pass unnoticed.
  ReadAllLines(in, 255);
  ASSERT_EQ(CloseText(in), 0);
  ASSERT_EQ(CreateTemporary(out, Name("a.prc"), in), 0);
  WriteText(out, "new");
  // The commit must come before the close, which removes a temporary file that has not been
  // committed. A failed ASSERT leaves just this helper, and the calling test goes on.
  ASSERT_EQ(CommitText(out), 0);
  ASSERT_EQ(CloseText(out), 0);
}

TEST_F(TextioTest, ReplaceClosedPutsTheNewFileInPlaceWithThePermissions) {
  ASSERT_TRUE(WriteFileContent("a.pro", "old"));
  chmod("a.pro", 0640);
  TextHandle in;
  TextHandle out;
  PrepareReplacement(in, out);
  ReplaceClosed(in, out);
  EXPECT_EQ(FileContent("a.pro"), "new");
  EXPECT_FALSE(Present("a.prc"));
  // After the step the handle of the new file carries the name the file now has.
  EXPECT_EQ(View(out.name), "a.pro");
  struct stat st;
  ASSERT_EQ(stat("a.pro", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The value of extended attribute `name` of `path`, "" when it has none.
std::string Attribute(const char* path, const char* name) {
  // A value longer than 256 bytes makes getxattr fail, and the result is then "" as for a missing
  // attribute.
  char value[256];
  ssize_t n = getxattr(path, name, value, sizeof value);
  return n < 0 ? "" : std::string(value, static_cast<size_t>(n));
}

// Gives user `uid` read and write access to `path` through an access list,
// as `setfacl -m u:UID:rw` does: the list is the attribute
// system.posix_acl_access in the kernel's form, a version (2) and entries
// of tag, permissions and id, little-endian, in the order of their tags;
// the owner, group and others keep the permissions of the file's mode and
// the mask allows what the group and the user are allowed. Returns what
// setxattr returns.
int GiveUserAccess(const char* path, uint32_t uid) {
  struct stat st;
  if (stat(path, &st) != 0) return -1;
  std::string acl;
  // Appends the low `bytes` bytes of the value, lowest first: append(2, 4) gives 02 00 00 00.
  const auto append = [&acl](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl.push_back(static_cast<char>(value >> (8 * i)));
  };
  // One entry takes 2 + 2 + 4 = 8 bytes, so the version and the five entries make a list of 44
  // bytes.
  const auto entry = [&append](uint16_t tag, uint16_t permissions, uint32_t id) {
    append(tag, 2);
    append(permissions, 2);
    append(id, 4);
  };
  // The id of the entries that name no particular user or group.
  constexpr uint32_t kNoId = 0xFFFFFFFF;
  constexpr uint16_t kReadWrite = 6;
  // The middle three permission bits: mode 0640 gives 4, read alone. Joined with the user's 6 the
  // mask becomes 6, and the host then shows the mode as 0660.
  const uint16_t group = (st.st_mode >> 3) & 7;
  append(2, 4);                                          // the version
  entry(0x01, (st.st_mode >> 6) & 7, kNoId);             // the owner
  entry(0x02, kReadWrite, uid);                          // the user
  entry(0x04, group, kNoId);                             // the group
  entry(0x10, static_cast<uint16_t>(group | kReadWrite), kNoId);  // the mask
  entry(0x20, st.st_mode & 7, kNoId);                    // the others
  return setxattr(path, "system.posix_acl_access", acl.data(), acl.size(), 0);
}

TEST_F(TextioTest, AReplacedFileKeepsItsAttributesAndAccessList) {
  // Both ways of replacing a file have to carry over the same things, so each runs the same
  // checks.
  for (bool replace_closed : {true, false}) {
    SCOPED_TRACE(replace_closed ? "ReplaceClosed" : "CreateWrite");
    ASSERT_TRUE(WriteFileContent("a.pro", "old"));
    chmod("a.pro", 0640);
    if (setxattr("a.pro", "user.origin", "kept", 4, 0) != 0)
      GTEST_SKIP() << "this file system keeps no extended attributes";
    // An access list for a user: it travels as system.posix_acl_access.
    if (GiveUserAccess("a.pro", 65534) != 0 && errno == EOPNOTSUPP)
      GTEST_SKIP() << "this file system keeps no access lists";
    // Read back from the host and not taken from the helper, so the comparison is between two
    // values in the form the host returns them.
    const std::string acl = Attribute("a.pro", "system.posix_acl_access");
    ASSERT_NE(acl, "");
    struct stat listed;
    ASSERT_EQ(stat("a.pro", &listed), 0);
    ASSERT_EQ(listed.st_mode & 07777, 0660u) << "the mask is the group's bits";
    // Taken after the list is set, as setting it changed the mode from 0640 to 0660.
    struct stat before;
    ASSERT_EQ(stat("a.pro", &before), 0);
    TextHandle in;
    TextHandle out;
    if (replace_closed) {
      PrepareReplacement(in, out);
      ReplaceClosed(in, out);
    } else {
      ASSERT_EQ(CreateWrite(out, Name("a.pro")), 0);
      WriteText(out, "new");
      ASSERT_EQ(CloseText(out), 0);
    }
    EXPECT_EQ(FileContent("a.pro").value_or(""), "new");
    struct stat after;
    ASSERT_EQ(stat("a.pro", &after), 0);
    // A different inode shows a new file in the old one's place. The two exist side by side until
    // the step, so they cannot share a number, and the attributes must have been copied.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(Attribute("a.pro", "user.origin"), "kept");
    EXPECT_EQ(Attribute("a.pro", "system.posix_acl_access"), acl);
    // The second round has to begin with a file that has neither the attribute nor the list, or
    // leftovers of the first could pass for copied ones.
    unlink("a.pro");
  }
}

TEST_F(TextioTest, ReplaceClosedEndsTheRunWhenTheOriginalIsNotAsOpened) {
  const struct {
    const char* label = "";
    // Runs after the temporary file is complete and before ReplaceClosed, when both handles are
    // already closed.
    void (*meanwhile)() = nullptr;
    int error = 0;
    const char* pro = nullptr;  // a.pro afterwards; nullptr when gone
  } cases[] = {
      {.label = "edited", .meanwhile = [] { ASSERT_TRUE(WriteFileContent("a.pro", "edited")); },
       .error = 32, .pro = "edited"},
      {.label = "replaced",
       .meanwhile = [] { ASSERT_TRUE(WriteFileContent("b", "other")); rename("b", "a.pro"); },
       .error = 32, .pro = "other"},
      {.label = "deleted", .meanwhile = [] { unlink("a.pro"); }, .error = 32, .pro = nullptr},
      {.label = "the temporary file swapped",
       .meanwhile = [] { ASSERT_TRUE(WriteFileContent("b", "new")); rename("b", "a.prc"); },
       .error = 32, .pro = "old"},
      {.label = "read-only", .meanwhile = [] { chmod("a.pro", 0444); }, .error = 5, .pro = "old"},
      {.label = "edited to the same size, its time put back",
       .meanwhile =
           [] {
             // The times are noted before the edit and set again after it, access time first as
             // utimensat expects. As "odd" is as long as "old", neither size nor modification time
             // betrays the edit; the bytes recorded while reading do.
             struct stat st;
             stat("a.pro", &st);
             ASSERT_TRUE(WriteFileContent("a.pro", "odd"));
             struct timespec times[2] = {st.st_atim, st.st_mtim};
             utimensat(AT_FDCWD, "a.pro", times, 0);
           },
       .error = 32, .pro = "odd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(WriteFileContent("a.pro", "old"));
    TextHandle in;
    TextHandle out;
    PrepareReplacement(in, out);
    c.meanwhile();
    // The abort happens in a child process, so the parent lives on to see what both names reach
    // afterwards.
    EXPECT_EXIT(ReplaceClosed(in, out), ::testing::ExitedWithCode(c.error), "");
    EXPECT_EQ(Present("a.pro"), c.pro != nullptr);
    if (c.pro != nullptr) { EXPECT_EQ(FileContent("a.pro"), c.pro); }
    // The new text must survive a refused replacement, also where the temporary file was swapped
    // for another with the same content.
    EXPECT_EQ(FileContent("a.prc"), "new");
    // The next round needs a new file. The lock taken in this round lasts to the end of the run
    // and stays with the old file, and a read-only a.pro could not be written again by an ordinary
    // user.
    RemoveFolder("a.pro");
    RemoveFolder("a.prc");
  }
}

TEST_F(TextioTest, AFailedWriteEndsTheRunWith101) {
  TextHandle h;
  // A device that refuses what is written to it as if the disk were full. Being a device it is
  // opened directly, with no file made beside it.
  ASSERT_EQ(CreateWrite(h, Name("/dev/full")), 0);
  // Output to a character device goes out at the end of each write, so a single character is
  // enough to meet the failure.
  EXPECT_EXIT(WriteText(h, "x"), ::testing::ExitedWithCode(101), "");
  // The failed write took place in the child; the parent's handle has nothing buffered, and its
  // close succeeds.
  ASSERT_EQ(CloseText(h), 0);
}

// ---------------------------------------------------------------------------
// Counted strings

TEST(CountedStringTest, ValuesAreCutToTheCapacity) {
  CountedString a = MakeString(255, std::string(200, 'a'));
  // Of the 200 characters to append, 55 fit: 200 + 55 = 255. The rest is dropped without an error.
  AppendString(a, MakeString(255, std::string(200, 'b')));
  EXPECT_EQ(a.length, 255);
  EXPECT_EQ(View(a), std::string(200, 'a') + std::string(55, 'b'));

  CountedString name = MakeString(kFileNameCapacity, std::string(90, 'n'));
  EXPECT_EQ(name.length, kFileNameCapacity);
  // The string is already full at 80, so neither the ending nor the single character changes it.
  AppendString(name, ".PRO");
  EXPECT_EQ(name.length, kFileNameCapacity);
  AppendChar(name, 'x');
  EXPECT_EQ(name.length, kFileNameCapacity);

  CountedString s = MakeString(10, "A B.XYZ");
  // Positions count from 0, so deleting starts at the dot, and a count of 100 that runs past the
  // end just takes what is there.
  DeleteChars(s, 3, 100);
  EXPECT_EQ(View(s), "A B");
  DeleteChars(s, 0, 1);
  EXPECT_EQ(View(s), " B");
  CutString(s, 1);
  EXPECT_EQ(View(s), " ");
  // Cutting to more than the present length leaves the string alone; it does not pad it.
  CutString(s, 5);
  EXPECT_EQ(View(s), " ");

  // Capacity plays no part in equality. Length and characters do, with capitals and small letters
  // kept apart.
  EXPECT_TRUE(EqualStrings(MakeString(kFileNameCapacity, "abc"), MakeString(255, "abc")));
  EXPECT_FALSE(EqualStrings(MakeString(kFileNameCapacity, "abc"), MakeString(255, "abC")));
  EXPECT_FALSE(EqualStrings(MakeString(kFileNameCapacity, "ab"), MakeString(255, "abc")));
}

TEST(CountedStringTest, UpperAsciiFoldsOnlyAToZ) {
  for (int c = 0; c < 256; ++c) {
    // Small and capital ASCII letters are 32 apart. The other values, those from 0x80 up included,
    // have to come back unchanged.
    unsigned char expected = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32)
                                                  : static_cast<unsigned char>(c);
    EXPECT_EQ(UpperAscii(static_cast<unsigned char>(c)), expected) << c;
  }
  CountedString s = MakeString(20, "in\x84.txt");
  UpperString(s);
  EXPECT_EQ(View(s), "IN\x84.TXT");
}

// ---------------------------------------------------------------------------
// The command line

struct TailCase {
  // The arguments after the program's name, which the test adds itself.
  std::vector<std::string> argv = {};
  std::vector<std::string> words = {};
};

// Blanks, tabs and quotation marks inside an argument neither split nor trim it. Empty arguments
// are left out and the numbering closes up, so "", "a", "", "b", "" gives word 1 as a and word 2
// as b.
TEST(CommandLineTest, EachArgumentIsOneWord) {
  const std::string long_word(300, 'w');
  const TailCase cases[] = {
      {.argv = {"  a\tb  "}, .words = {"  a\tb  "}},
      {.argv = {"in.txt", "out.txt", "/I"}, .words = {"in.txt", "out.txt", "/I"}},
      {.argv = {"notes b.txt", "C"}, .words = {"notes b.txt", "C"}},
      {.argv = {"\"quoted words\""}, .words = {"\"quoted words\""}},
      {.argv = {"x\x01y\x7Fz\xE1"}, .words = {"x\x01y\x7Fz\xE1"}},
      {.argv = {}, .words = {}},
      {.argv = {"", "a", "", "b", ""}, .words = {"a", "b"}},
      {.argv = {" "}, .words = {" "}},
      {.argv = {long_word}, .words = {long_word.substr(0, 255)}},
  };
  for (const TailCase& c : cases) {
    std::vector<char*> argv;
    std::string program = "prog";
    argv.push_back(program.data());
    // A copy that can be written to, as argv holds pointers to char. It must not change after the
    // pointers are taken, or they would dangle.
    std::vector<std::string> args = c.argv;
    for (std::string& a : args) argv.push_back(a.data());
    // Ends the list as the argv of main does; the count passed to StartRun includes the program's
    // name but not this pointer.
    argv.push_back(nullptr);
    StartRun(static_cast<int>(args.size() + 1), argv.data());
    ASSERT_EQ(ArgCount(), static_cast<int>(c.words.size()));
    for (size_t i = 0; i < c.words.size(); ++i)
      EXPECT_EQ(View(ArgWord(static_cast<int>(i + 1))), c.words[i]);
    // Words are numbered from 1, and a number just past either end gives the empty string.
    EXPECT_EQ(View(ArgWord(static_cast<int>(c.words.size() + 1))), "");
    EXPECT_EQ(View(ArgWord(0)), "");
  }
}

// ---------------------------------------------------------------------------
// The end of a run

TEST(IoAbortTest, WritesTheAbortLineAfterBufferedOutput) {
  const ChildOutput child = RunInChild([] {
    char program[] = "prog";
    char* argv[] = {program, nullptr};
    StartRun(1, argv);
    // No line end follows, so the dots may still be in the buffer when the run is aborted. They
    // must come out first, and the message continues on the same line.
    WriteText(StandardOutput, "...");
    IoAbort(5);
  });
  EXPECT_EQ(child.output, "...Runtime error 005 at 0000:0000.\r\n");
  // The error number is also the exit status; in the message it is filled up to three digits.
  EXPECT_EQ(child.status, 5);
}

}  // namespace
