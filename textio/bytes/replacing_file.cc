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
  if (kind == HostTargetKind::kOther) return HostOpenWrite(f.target, &f.file);
  f.target_exists = kind == HostTargetKind::kDiskFile;
  f.target_identity = target_identity;
  return StartBesideFile(f.target, f.target_exists, &f.file, &f.identity, &f.path);
}

// FinishReplacing, the target held as `held` when given.
DosError Finish(ReplacingFile& f, HeldOriginal* held) {
  const int file = f.file;
  f.file = -1;
  if (f.path.empty()) return HostClose(file);
  return PutBesideInPlace(file, f.path, f.identity, f.target, f.target_exists,
                          f.target_identity, held);
}

}  // namespace

DosError StartReplacing(ReplacingFile& f, std::string_view name) {
  if (name.empty()) return kFileNotFound;
  std::string target;
  HostTargetKind kind = HostTargetKind::kAbsent;
  FileIdentity target_identity;
  if (DosError err = HostLookUpTarget(name, &target, &kind, &target_identity)) return err;
  return StartBeside(f, std::move(target), kind, target_identity);
}

DosError CheckReplacing(std::string_view name) {
  if (name.empty()) return kFileNotFound;
  std::string target;
  HostTargetKind kind = HostTargetKind::kAbsent;
  FileIdentity identity;
  if (DosError err = HostLookUpTarget(name, &target, &kind, &identity)) return err;
  return kind == HostTargetKind::kDiskFile ? HostMayReplace(target) : kNoError;
}

DosError WriteReplacing(ReplacingFile& f, std::string_view bytes) {
  while (!bytes.empty()) {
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
        return WriteReplacing(*static_cast<ReplacingFile*>(to),
                              std::string_view(reinterpret_cast<const char*>(bytes), size));
      },
      &f, block);
}

DosError FinishReplacing(ReplacingFile& f) { return Finish(f, nullptr); }

void AbandonReplacing(ReplacingFile& f) {
  if (f.file >= 0) HostClose(f.file);
  f.file = -1;
  if (!f.path.empty()) RemoveIncompleteFile();
}

DosError ReplaceHeldFile(std::string_view name, std::string_view expected,
                         std::string_view bytes) {
  if (name.empty()) return kFileNotFound;
  int file = -1;
  HeldOriginal held;
  std::string found;
  if (DosError err = HostOpenExclusive(name, std::string::npos, &file, &held.lock_file,
                                       &held.identity, &held.stamp, &found))
    return err;
  std::string now;
  DosError err = ReadRest(file, &now);
  HostClose(file);
  if (err == kNoError && now != expected) err = kSharingViolation;
  held.bytes = expected;
  ReplacingFile f;
  if (err == kNoError) err = StartBeside(f, found, HostTargetKind::kDiskFile, held.identity);
  if (err == kNoError) err = WriteReplacing(f, bytes);
  if (err == kNoError) {
    err = Finish(f, &held);
  } else {
    AbandonReplacing(f);
  }
  if (held.lock_file >= 0) HostClose(held.lock_file);
  return err;
}
