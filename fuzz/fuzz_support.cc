/*
 * Cuts a fuzz input up from the front, names files in one scratch folder per process and aborts on
 * a failed check. MakeScratchFolder has to run before ScratchName, since both ScratchName and the
 * removal at exit read the folder name it stores. Views taken from an input point into the
 * caller's bytes and copy nothing.
 */
#include "fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "textio/dos/dos_name.h"

namespace {

std::string scratch_folder;

void RemoveScratchFolder() {
  if (scratch_folder.empty()) return;
  std::string command = "rm -rf '" + scratch_folder + "'";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "could not remove %s\n", scratch_folder.c_str());
  }
}

}  // namespace

uint8_t TakeByte(FuzzInput& in) {
  if (in.size == 0) return 0;
  uint8_t b = in.data[0];
  ++in.data;
  --in.size;
  return b;
}

std::string_view TakeBytes(FuzzInput& in, size_t count) {
  // Keeps the subtraction below from wrapping: asking for 8 with 3 left gives 3.
  if (count > in.size) count = in.size;
  std::string_view bytes(reinterpret_cast<const char*>(in.data), count);
  in.data += count;
  in.size -= count;
  return bytes;
}

std::string_view TakeRest(FuzzInput& in) { return TakeBytes(in, in.size); }

void MakeScratchFolder() {
  struct stat st;
  const char* tmp = std::getenv("TMPDIR");
  std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) &&
                             access("/dev/shm", W_OK) == 0
                         ? "/dev/shm"
                         : (tmp && *tmp ? tmp : "/tmp");
  std::string pattern = base + "/dostext-fuzz-XXXXXX";
  // mkdtemp writes the final name over the X's in place, so pattern then names the folder.
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a scratch folder", pattern);
  scratch_folder = pattern;
  std::atexit(RemoveScratchFolder);
}

std::string ScratchName(const char* leaf) {
  std::string name = scratch_folder + "/" + leaf;
  if (name.size() > static_cast<size_t>(kMaxHandleName)) Fail("scratch name too long", name);
  return name;
}

bool FileExists(const std::string& name) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(name.c_str(), &st) == 0;
}

void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s", what);
  if (!detail.empty()) {
    std::fprintf(stderr, ": ");
    for (unsigned char c : detail) {
      // The backslash is escaped too, so a shown \x0A can only mean a line feed byte.
      if (c >= 0x20 && c < 0x7F && c != '\\') {
        std::fputc(c, stderr);
      } else {
        std::fprintf(stderr, "\\x%02X", c);
      }
    }
  }
  std::fprintf(stderr, "\n");
  std::abort();
}

void Check(bool condition, const char* what, std::string_view detail) {
  if (!condition) Fail(what, detail);
}
