#include "textio/scratch_files.h"

#include <csignal>
#include <string>

#include "textio/host.h"

namespace {

// The name of a scratch file between its making and its removal, for the
// signal handler, which may only read fixed storage.
constexpr size_t kMaxPendingName = 4096;
char pending_name[kMaxPendingName];
volatile sig_atomic_t name_pending = 0;

unsigned long next_name = 0;

// Names already taken by another run are passed over, up to this many.
constexpr int kNameTries = 1000;

extern "C" void RemovePendingAndEnd(int signal) {
  if (name_pending) HostRemoveName(pending_name);
  HostEndBySignal(signal);
}

// Makes a scratch file under a name of its own in `folder` and removes the
// name at once.
int CreateNamedThenRemove(std::string_view folder, int* host_file) {
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string name = std::string(folder) + "/scratch-" +
                       std::to_string(HostProcessNumber()) + "-" +
                       std::to_string(next_name++) + ".tmp";
    if (name.size() >= kMaxPendingName) return kPathNotFound;
    name.copy(pending_name, name.size());
    pending_name[name.size()] = '\0';
    // The name carries this process's number: one taken already is left
    // from an earlier process of that number, and the next is tried.
    name_pending = 1;
    int err = HostCreateNew(pending_name, host_file);
    if (err == 0) {
      err = HostRemoveName(pending_name);
      name_pending = 0;
      if (err != 0) HostClose(*host_file);
      return err;
    }
    name_pending = 0;
    if (err != kAccessDenied) return err;
  }
  return kAccessDenied;
}

}  // namespace

std::string DefaultScratchFolder() { return HostTemporaryFolder(); }

void GuardScratchFilesAgainstSignals() { HostOnEndSignals(RemovePendingAndEnd); }

int CreateScratchFile(ByteFile& file, std::string_view folder) {
  int host_file = -1;
  int err = HostCreateUnnamed(folder, &host_file);
  if (err == kHostNoUnnamedFiles) err = CreateNamedThenRemove(folder, &host_file);
  if (err != 0) return err;
  file.host_file = host_file;
  file.name = std::string(folder) + " (scratch)";
  file.standard = false;
  return 0;
}

int RewindScratchFile(ByteFile& file) { return HostRewind(file.host_file); }

int CloseScratchFile(ByteFile& file) { return CloseByteFile(file); }
