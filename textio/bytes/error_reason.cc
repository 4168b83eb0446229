/*
 * Maps error numbers to short texts without a line end or capital, ready to follow a file name in
 * a message.
 */
#include "textio/bytes/error_reason.h"

#include "textio/bytes/replacing_file.h"
#include "textio/host/dos_error.h"

std::string ErrorReason(int error) {
  switch (error) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kInvalidHandle: return "invalid handle";
    case kNotEnoughMemory: return "not enough memory";
    case kNotSameDevice: return "not the same device";
    case kSharingViolation: return "in use by another program";
    case kDiskWriteError: return "disk full";
    case kWriteProtected: return "write-protected";
    case kDriveNotReady: return "drive not ready";
    case kWriteFault: return "write fault";
    case kReadFault: return "read fault";
    case kGeneralFailure: return "general failure";
    case kFileChanged: return "changed while it was read";
    // The parameter is a plain int, so numbers without a case arrive here too and stay
    // identifiable: 999 gives "error 999".
    default: return "error " + std::to_string(error);
  }
}
