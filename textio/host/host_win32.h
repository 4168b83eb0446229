// What the two parts of the Windows host share: the table of open
// files, the error map and the names in UTF-16. Only the Windows host
// includes it.
#ifndef TEXTIO_HOST_WIN32_H_
#define TEXTIO_HOST_WIN32_H_

#include <windows.h>

#include <string>
#include <string_view>

#include "textio/host/dos_error.h"

// Open host files by number; 0 and 1 are standard input and output.
constexpr int kMaxHostFiles = 32;
extern HANDLE host_files[kMaxHostFiles];

// Files stay shared for reading, writing, deleting and renaming, as a file
// open on a POSIX system does.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The error number of a Win32 error, and of the calling thread's last one.
DosError ErrorNumber(DWORD host_error);
DosError LastError();

// A code page 437 name in UTF-16, and back (a character code page 437
// lacks becoming "?").
std::wstring Wide(std::string_view bytes);
std::string Narrow(std::wstring_view wide);

#endif  // TEXTIO_HOST_WIN32_H_
