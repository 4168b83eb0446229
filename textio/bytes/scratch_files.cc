#include "textio/bytes/scratch_files.h"

#include <string>

#include "textio/host/host.h"

namespace {

unsigned long next_name = 0;

// Names already taken by another run are passed over, up to this many.
constexpr int kNameTries = 1000;

// Makes a scratch file under a name of its own in `folder` and removes the
// name at once, breaks held back in between so that none finds it named.
DosError CreateNamedThenRemove(std::string_view folder, int* host_file) {
  for (int tries = 0; tries < kNameTries; ++tries) {
    // The name carries this process's number: one taken already is left
    // from an earlier process of that number, and the next is tried.
    const std::string name = std::string(folder) + "/scratch-" +
                             std::to_string(HostProcessNumber()) + "-" +
                             std::to_string(next_name++) + ".tmp";
    FileIdentity identity;
    HostHoldBreaks();
    DosError err = HostCreateNew(name, host_file, &identity);
    if (err == kNoError) {
      HostRemoveIfSame(name.c_str(), identity);
      // The name must be gone before the file holds anything.
      if (HostStillNamed(name, identity) == kNoError) {
        HostClose(*host_file);
        HostRemoveIfSame(name.c_str(), identity);
        err = kAccessDenied;
      }
    }
    HostLetBreaksThrough();
    if (err != kFileExists) return err;
  }
  return kAccessDenied;
}

}  // namespace

std::string DefaultScratchFolder() { return HostTemporaryFolder(); }

DosError CreateScratchFile(ByteFile& file, std::string_view folder) {
  int host_file = -1;
  DosError err = HostCreateUnnamed(folder, &host_file);
  if (err == kNoUnnamedFile) err = CreateNamedThenRemove(folder, &host_file);
  if (err != kNoError) return err;
  file.host_file = host_file;
  file.name = std::string(folder) + " (scratch)";
  file.standard = false;
  return kNoError;
}

DosError RewindScratchFile(ByteFile& file) { return HostRewind(file.host_file); }

DosError CloseScratchFile(ByteFile& file) { return CloseByteFile(file); }
