// The error numbers of the programs, in DOS numbering: what a failed file or
// console operation gives back, what "Runtime error NNN" shows and the exit
// status of a run ended by one. Both the text-file layer and the host layers
// speak them; 0 is success.
#ifndef TEXTIO_DOS_ERROR_H_
#define TEXTIO_DOS_ERROR_H_

enum DosError : int {
  kNotDosText = -3,         // see below
  kNoUnnamedFile = -2,      // see below
  kCreateRefused = -1,
  kNoError = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kNotSameDevice = 17,
  kSharingViolation = 32,
  kFileExists = 80,         // a file that must be new already exists
  kDiskWriteError = 101,
  kFileStillOpen = 102,     // a handle used in the wrong state
  kFileNotOpen = 103,
  kNotOpenForInput = 104,
  kNotOpenForOutput = 105,
  kWriteProtected = 150,
  kDriveNotReady = 152,
  kWriteFault = 160,
  kReadFault = 161,
  kGeneralFailure = 162,
  kOutOfStorage = 203,      // the line-storage pool is exhausted
  kBreakStatus = 255,       // the exit status of a run the user broke
};

// kCreateRefused is what creating a file apart from another gives back when
// the name reaches that other file, or when that cannot be ruled out.
// kNoUnnamedFile is what making a file without a name gives back where the
// host or its file system cannot. kNotDosText is what creating a DOS text
// file gives back when the name reaches a file that holds no DOS text. No
// host error gives any of them, and none is an error number for a run's
// abort.

#endif  // TEXTIO_DOS_ERROR_H_
