/*
 * Puts new text under a name by way of a file beside it, or writes straight to a device, pipe or
 * held descriptor; an empty `path` marks the direct case in later steps. A run starts with
 * StartReplacing, calls WriteReplacing as often as needed and closes with one finishing call or
 * AbandonReplacing, ReplacingFile carrying the state between them. Both finishing forms end in
 * Finish. FinishReplacingUnchanged and ReplaceHeldFile first compare the target with what was read
 * of it, then pass a HeldOriginal along for the host's last check.
 */
#include "textio/bytes/replacing_file.h"

#include <algorithm>
#include <string>

#include "textio/host/beside_file.h"
#include "textio/host/host.h"

namespace {

// The most one host write takes.
constexpr size_t kWriteStep = 1 << 20;

// Reads what remains of the open file `file` into `bytes`.
DosError ReadRest(int file, std::string* bytes) {
  unsigned char chunk[1 << 16];
  for (;;) {
    int got = 0;
    if (DosError err = HostRead(file, chunk, sizeof chunk, &got)) return err;
    if (got == 0) return kNoError;
    bytes->append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(got));
  }
}

// StartReplacing of the host path `target`, found already.
DosError StartBeside(ReplacingFile& f, std::string target, HostTargetKind kind,
                     const FileIdentity& target_identity) {
  f = ReplacingFile{};
  f.target = std::move(target);
  // `path` stays empty here, so Finish only closes the file and AbandonReplacing removes nothing.
  if (kind == HostTargetKind::kOther) return HostOpenWrite(f.target, &f.file);
  f.target_exists = kind == HostTargetKind::kDiskFile;
  f.target_identity = target_identity;
  return StartBesideFile(f.target, f.target_exists, &f.file, &f.identity, &f.path);
}

// FinishReplacing, the target held as `held` when given.
DosError Finish(ReplacingFile& f, HeldOriginal* held) {
  const int file = f.file;
  // Cleared before the file is handed on, so that a later AbandonReplacing cannot close the same
  // descriptor a second time.
  f.file = -1;
  if (f.path.empty()) return HostClose(file);
  const DosError err = PutBesideInPlace(file, f.path, f.identity, f.target, f.target_exists,
                                        f.target_identity, held);
  // An error alone does not tell which step failed. If the target name already reaches the new
  // file's identity, the name was taken and only a later step went wrong.
  f.in_place = err != kNoError && HostStillNamed(f.target, f.identity) == kNoError;
  return err;
}

// Reads the first `size` bytes of the open file `file` into `digest`;
// kFileChanged when it is shorter.
DosError DigestStart(int file, uint64_t size, ByteDigest* digest) {
  unsigned char chunk[1 << 16];
  // The digest's own size doubles as the read offset. For a size of 100000 the first read asks for
  // 65536 bytes at 0, the second for 34464 at 65536.
  while (digest->size < size) {
    int got = 0;
    const uint64_t left = size - digest->size;
    if (DosError err = HostReadAt(file, static_cast<int64_t>(digest->size), chunk,
                                  static_cast<int>(std::min<uint64_t>(left, sizeof chunk)),
                                  &got))
      return err;
    if (got == 0) return kFileChanged;
    AddToDigest(*digest, chunk, static_cast<size_t>(got));
  }
  return kNoError;
}

// What FinishReplacingUnchanged does before its last step, with the
// target open as `file`.
DosError CheckUnchanged(int file, const ReadOriginal& original, HeldOriginal* held) {
  FileStamp stamp;
  if (DosError err = HostStampOf(file, &held->identity, &stamp)) return err;
  // Identity and stamp come first because they are cheap: a file already seen to differ is not
  // read again.
  if (!SameIdentity(held->identity, original.identity) || !SameStamp(stamp, original.stamp))
    return kFileChanged;
  held->stamp = stamp;
  ByteDigest now;
  // Only as many bytes as were digested are read back; a file that has grown since is caught by
  // the size in the stamp.
  if (DosError err = DigestStart(file, original.digest.size, &now)) return err;
  return SameDigest(now, original.digest) ? kNoError : kFileChanged;
}

}  // namespace

DosError StartReplacing(ReplacingFile& f, std::string_view name, bool* folder) {
  if (name.empty()) return kFileNotFound;
  f = ReplacingFile{};
  const DosError held = HostOpenHeldFile(name, &f.file);
  // kFileNotFound means here that the name is no held descriptor, and the search goes on as for a
  // path. Success and every other error are final, and `path` is left empty for direct writing.
  if (held != kFileNotFound) {
    f.target = std::string(name);
    return held;
  }
  std::string target;
  HostTargetKind kind = HostTargetKind::kAbsent;
  FileIdentity target_identity;
  if (DosError err = HostLookUpTarget(name, &target, &kind, &target_identity)) {
    int file = -1;
    int64_t size = 0;
    bool is_folder = false;
    // This open serves only to learn whether the refused name is a folder. Its own result is
    // dropped, and the caller gets the error of the lookup.
    if (err == kAccessDenied && folder != nullptr &&
        HostOpenAsGiven(name, &file, &size, &is_folder) == kNoError)
      HostClose(file);
    if (folder != nullptr) *folder = is_folder;
    return err;
  }
  return StartBeside(f, std::move(target), kind, target_identity);
}

DosError CheckReplacing(std::string_view name, bool* folder, std::string* refusing_folder) {
  *folder = false;
  if (name.empty()) return kFileNotFound;
  int held_file = -1;
  const DosError held = HostOpenHeldFile(name, &held_file);
  // Opened only to see whether it can be, so it is closed again before the answer is given.
  if (held == kNoError) HostClose(held_file);
  if (held != kFileNotFound) return held;
  std::string target;
  HostTargetKind kind = HostTargetKind::kAbsent;
  FileIdentity identity;
  if (DosError err = HostLookUpTarget(name, &target, &kind, &identity)) {
    int file = -1;
    int64_t size = 0;
    if (err == kAccessDenied && HostOpenAsGiven(name, &file, &size, folder) == kNoError)
      HostClose(file);
    return err;
  }
  // Nothing is made beside such a target, so neither the file nor its folder is asked about.
  if (kind == HostTargetKind::kOther) return kNoError;
  if (kind == HostTargetKind::kDiskFile) {
    if (DosError err = HostMayReplace(target)) return err;
  }
  // The file beside is made in the target's folder.
  const DosError err = HostMayAddTo(target);
  if (err != kNoError && refusing_folder != nullptr) *refusing_folder = HostFolderOf(target);
  return err;
}

bool ReplacedIdentity(std::string_view name, FileIdentity* identity) {
  std::string target;
  HostTargetKind kind = HostTargetKind::kAbsent;
  // The lookup also succeeds for a name that is absent or reaches a device, so the kind has to be
  // tested too.
  return HostLookUpTarget(name, &target, &kind, identity) == kNoError &&
         kind == HostTargetKind::kDiskFile;
}

bool StartReadOriginal(const ByteFile& file, ReadOriginal* original) {
  *original = ReadOriginal{};
  return file.host_file >= 0 &&
         HostKindOf(file.host_file) == HostFileKind::kDiskFile &&
         HostStampOf(file.host_file, &original->identity, &original->stamp) == kNoError;
}

DosError WriteReplacing(ReplacingFile& f, std::string_view bytes) {
  while (!bytes.empty()) {
    // The step keeps each count within the int that HostWrite takes. A text of 2.5 MiB goes out as
    // 1 MiB, 1 MiB and 0.5 MiB; after an error the earlier steps stay written.
    const size_t n = std::min(bytes.size(), kWriteStep);
    if (DosError err = HostWrite(f.file, reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<int>(n), !f.path.empty()))
      return err;
    bytes.remove_prefix(n);
  }
  return kNoError;
}

void StartWritingReplacing(ByteWriter& writer, ReplacingFile& f, size_t block) {
  StartWritingTo(
      writer,
      [](void* to, const unsigned char* bytes, size_t size) {
        // The lambda captures nothing; `f` reaches it through the untyped pointer, so `f` must
        // stay at its address while the writer is in use.
        return WriteReplacing(*static_cast<ReplacingFile*>(to),
                              std::string_view(reinterpret_cast<const char*>(bytes), size));
      },
      &f, block);
}

DosError FinishReplacing(ReplacingFile& f) { return Finish(f, nullptr); }

DosError FinishReplacingUnchanged(ReplacingFile& f, const ReadOriginal& original) {
  if (f.path.empty()) return Finish(f, nullptr);  // written directly
  // The name may have come to reach another file between the reading of the original and
  // StartReplacing.
  if (!f.target_exists || !SameIdentity(f.target_identity, original.identity)) {
    AbandonReplacing(f);
    return kFileChanged;
  }
  int file = -1;
  int64_t size = 0;
  bool folder = false;
  DosError err = HostOpenAsGiven(f.target, &file, &size, &folder);
  HeldOriginal held;
  // Kept open through Finish and closed only at the end; it is still -1 when the open failed.
  held.lock_file = file;
  if (err == kNoError) err = CheckUnchanged(file, original, &held);
  if (err == kNoError) {
    // The host checks identity, size and time stamp once more right before
    // the step that names the new file; the bytes were compared just now.
    err = Finish(f, &held);
    // With `in_place` set the new text already has the name, so the error is passed on as it is.
    if (err == kSharingViolation && !f.in_place) err = kFileChanged;
  } else {
    AbandonReplacing(f);
  }
  if (held.lock_file >= 0) HostClose(held.lock_file);
  return err;
}

void AbandonReplacing(ReplacingFile& f) {
  if (f.file >= 0) HostClose(f.file);
  f.file = -1;
  // RemoveIncompleteFile takes no name: it removes the file noted for the process, so it is called
  // only when this replacement made one.
  if (!f.path.empty()) RemoveIncompleteFile();
}

DosError ReplaceHeldFile(std::string_view name, std::string_view expected,
                         std::string_view bytes, bool* in_place) {
  if (name.empty()) return kFileNotFound;
  int file = -1;
  HeldOriginal held;
  std::string found;
  if (DosError err = HostOpenExclusive(name, std::string::npos, &file, &held.lock_file,
                                       &held.identity, &held.stamp, &found))
    return err;
  std::string now;
  DosError err = ReadRest(file, &now);
  // Only the reading descriptor is closed; `lock_file` holds the file until the replacement is
  // over.
  HostClose(file);
  if (err == kNoError && now != expected) err = kFileChanged;
  held.bytes = expected;
  ReplacingFile f;
  if (err == kNoError) err = StartBeside(f, found, HostTargetKind::kDiskFile, held.identity);
  if (err == kNoError) err = WriteReplacing(f, bytes);
  if (err == kNoError) {
    err = Finish(f, &held);
    // The file is held against other runs: what the host finds otherwise
    // than it was is a change by another program.
    if (err == kSharingViolation && !f.in_place) err = kFileChanged;
    if (in_place != nullptr) *in_place = f.in_place;
  } else {
    // Harmless when nothing was started yet: `f` then still has file -1 and an empty path.
    AbandonReplacing(f);
  }
  if (held.lock_file >= 0) HostClose(held.lock_file);
  return err;
}
