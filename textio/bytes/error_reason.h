// What an error number means, in words, for the messages of the Unix
// command lines ("quentavo: FILE: file not found").
#ifndef TEXTIO_ERROR_REASON_H_
#define TEXTIO_ERROR_REASON_H_

#include <string>

// A short lower-case text for error number `error` (a DosError):
// "file not found", "access denied", "read fault"; "error N" for a number
// without a name.
std::string ErrorReason(int error);

#endif  // TEXTIO_ERROR_REASON_H_
