#include "textio/host/beside_file.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <random>

#include "textio/host/host.h"

namespace {

// Tries of a free name for a file beside another before giving up.
constexpr int kBesideTries = 100;

// The noted file's path is kept in a fixed buffer, for signal context.
constexpr size_t kPendingPathCapacity = 4096;
char pending_path[kPendingPathCapacity];
FileIdentity pending_identity;
volatile sig_atomic_t pending = 0;

}  // namespace

std::string_view FolderPart(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

namespace {

// A hidden name of its own beside host path `target`.
std::string HiddenName(const std::string& target, std::random_device& random) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string_view folder = FolderPart(target);
  std::string_view last = std::string_view(target).substr(folder.size());
  std::string path = std::string(folder) + "." + std::string(last) + ".";
  for (int i = 0; i < 6; ++i) path += kLetters[random() % (sizeof kLetters - 1)];
  return path;
}

// Creates a new, empty file beside host path `target`: without a name
// where the folder's file system makes such files (`path` is then the
// hidden name it may take), else under a hidden name of its own; the error
// number of the create when no free name is found.
DosError CreateBeside(const std::string& target, int* file, FileIdentity* identity,
                      std::string* path) {
  std::random_device random;
  DosError err = HostCreateNameless(FolderPart(target), file, identity);
  if (err != kNoUnnamedFile) {
    if (err == kNoError) *path = HiddenName(target, random);
    return err;
  }
  err = kFileExists;
  for (int attempt = 0; attempt < kBesideTries && err == kFileExists; ++attempt) {
    *path = HiddenName(target, random);
    err = HostCreateNew(*path, file, identity);
  }
  return err;
}

}  // namespace

DosError StartBesideFile(const std::string& target, bool target_exists, int* file,
                         FileIdentity* identity, std::string* path) {
  if (target_exists) {
    if (DosError err = HostMayReplace(target)) return err;
  }
  HostHoldBreaks();
  DosError err = CreateBeside(target, file, identity, path);
  const DosError note_err = err == kNoError ? NoteIncompleteFile(*path, *identity) : kNoError;
  HostLetBreaksThrough();
  if (note_err != kNoError) {
    HostClose(*file);
    *file = -1;
    HostRemoveIfSame(path->c_str(), *identity);
    err = note_err;
  }
  if (err != kNoError) path->clear();
  return err;
}

DosError NoteIncompleteFile(const std::string& path, const FileIdentity& identity) {
  if (pending) return kFileStillOpen;
  if (path.size() >= kPendingPathCapacity) return kPathNotFound;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(pending_path, path.c_str(), path.size() + 1);
  pending_identity = identity;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pending = 1;
  return kNoError;
}

bool IncompleteFileNoted() { return pending != 0; }

void ForgetIncompleteFile() { pending = 0; }

void RemoveIncompleteFile() {
  if (!pending) return;
  pending = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  HostRemoveIfSame(pending_path, pending_identity);
}

bool StillHolds(const HeldOriginal& held) {
  unsigned char chunk[4096];
  size_t at = 0;
  while (at < held.bytes.size()) {
    int got = 0;
    if (HostReadAt(held.lock_file, static_cast<int64_t>(at), chunk, sizeof chunk, &got) != 0 ||
        got == 0)
      return false;
    size_t n = std::min(static_cast<size_t>(got), held.bytes.size() - at);
    if (std::memcmp(chunk, held.bytes.data() + at, n) != 0) return false;
    at += n;
  }
  return true;
}

namespace {

// The steps of PutBesideInPlace up to the one that names the file.
DosError PutInPlace(int file, const std::string& path, const FileIdentity& identity,
                    const std::string& target, bool target_exists,
                    const FileIdentity& target_identity, HeldOriginal* held) {
  int no_lock = -1;
  DosError err = target_exists ? HostCarryMetadata(target, file) : HostGiveNewFileMode(file);
  if (err == kNoError) err = HostSyncFile(file);
  if (err == kNoError && (!Known(identity) || (target_exists && !Known(target_identity))))
    err = kSharingViolation;
  if (err == kNoError && target_exists) {
    err = HostStillNamed(target, target_identity);
    if (err == kNoError) err = HostMayReplace(target);
  }
  if (err == kNoError && held != nullptr) {
    err = HostStillUnchanged(target, held->identity, held->stamp);
    if (err == kNoError && !StillHolds(*held)) err = kSharingViolation;
  }
  // A file without a name takes a free target's name in one step, and
  // otherwise its hidden name only now and the target's at once, still
  // open: nothing but the rename stands between the two.
  int* target_lock = held != nullptr ? &held->lock_file : &no_lock;
  bool given = false;
  if (err == kNoError) err = HostGiveName(file, target_exists ? path : target, &given);
  if (err == kNoError && given && target_exists)
    err = HostPutInPlace(path, target, true, target_lock, &no_lock);
  DosError close_err = HostClose(file);
  if (err != kNoError) return err;
  // Once named in place the text is there and on stable storage, which the
  // close cannot undo.
  if (given) return kNoError;
  if (close_err != kNoError) return close_err;
  if (DosError still = HostStillNamed(path, identity)) return still;
  return HostPutInPlace(path, target, target_exists, target_lock, &no_lock);
}

}  // namespace

DosError PutBesideInPlace(int file, const std::string& path, const FileIdentity& identity,
                          const std::string& target, bool target_exists,
                          const FileIdentity& target_identity, HeldOriginal* held) {
  if (DosError err = PutInPlace(file, path, identity, target, target_exists, target_identity,
                                held)) {
    RemoveIncompleteFile();
    return err;
  }
  ForgetIncompleteFile();
  return HostSyncFolder(target);
}
