// DOS file names as the programs handle them, the same on every host: how
// long one may be and which bytes it may hold. The case fold by which an
// existing entry matches a name is the host's (host/name_case.h).
#ifndef TEXTIO_DOS_NAME_H_
#define TEXTIO_DOS_NAME_H_

#include <string_view>

#include "textio/host/dos_error.h"
#include "textio/host/name_case.h"

// The longest file name a handle keeps.
constexpr int kMaxHandleName = 79;

// 0 for a name a host may be asked about; 2 for an empty name, 3 for one
// longer than kMaxHandleName characters or holding a NUL byte.
inline DosError CheckDosName(std::string_view name) {
  if (name.empty()) return kFileNotFound;
  if (name.size() > static_cast<size_t>(kMaxHandleName)) return kPathNotFound;
  if (name.find('\0') != std::string_view::npos) return kPathNotFound;
  return kNoError;
}

#endif  // TEXTIO_DOS_NAME_H_
