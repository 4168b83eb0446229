// DOS file names as the programs handle them, the same on every host: how
// long one may be, which bytes it may hold, and the case fold by which an
// existing entry matches a name.
#ifndef TEXTIO_DOS_NAME_H_
#define TEXTIO_DOS_NAME_H_

#include <string_view>

#include "textio/dos_error.h"

// The longest file name a handle keeps.
constexpr int kMaxHandleName = 79;

// "a" to "z" become "A" to "Z"; every other byte is returned unchanged.
inline unsigned char UpperAscii(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// True when `a` and `b` differ at most in the case of the letters a to z.
inline bool SameApartFromCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(static_cast<unsigned char>(a[i])) !=
        UpperAscii(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// 0 for a name a host may be asked about; 2 for an empty name, 3 for one
// longer than kMaxHandleName characters or holding a NUL byte.
inline DosError CheckDosName(std::string_view name) {
  if (name.empty()) return kFileNotFound;
  if (name.size() > static_cast<size_t>(kMaxHandleName)) return kPathNotFound;
  if (name.find('\0') != std::string_view::npos) return kPathNotFound;
  return kNoError;
}

#endif  // TEXTIO_DOS_NAME_H_
