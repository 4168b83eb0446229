// The .PRO image and its check byte.
//
// A .PRO file is a DOS text file whose lines are runs of upper-case
// hexadecimal digit pairs, high digit first. Bytes are numbered from 0 in
// file order, running on across line ends. Byte number 31 is the check byte:
// the file is consistent when the sum of (value + 1) over all its bytes is a
// multiple of 256. A file of fewer than 32 bytes has no check byte.
//
// ReadImage keeps every character of the file as text in TextImage (one CR
// for each line end) while it decodes the pairs, sums them and finds the
// check byte; ReplaceFile writes a new check value into that text and puts a
// corrected copy in the place of the file. The state below lives for the
// run; messages and progress dots go to standard output.
#ifndef CHECKSUM_PRO_IMAGE_H_
#define CHECKSUM_PRO_IMAGE_H_

#include <cstdint>

#include "checksum/pro_check.h"
#include "textio/dos/textio.h"

// Bytes per progress dot and per kilobyte of the byte counter.
constexpr int kBytesPerDot = 1024;

// "No check byte" for CheckDigitsAt.
constexpr int kNoCheckDigits = -1;

// Every character read, in order, one CR standing for each line end. Two
// places beyond the capacity take the rest of the pair that crossed it.
extern unsigned char TextImage[kImageCapacity + 2];

// Characters stored in TextImage so far.
extern int ImageLength;

// True until a reading error ("*** no hex: ", "*** .PRO too long.") is
// reported.
extern bool ImageOk;

// The digits used for writing a byte in hexadecimal.
extern const char HexDigits[17];

// Bytes read or written so far: 0 to 1023 bytes and whole kilobytes.
struct ByteCount {
  int bytes = 0;
  int kilobytes = 0;
};
extern ByteCount ByteCounter;

// The running sum modulo 256 of (value + 1) over the bytes read, the check
// byte counted as 0.
extern uint8_t ImageSum;

// The check byte as read; 0 when the file has none.
extern int StoredCheck;

// Where the check byte's high digit stands in TextImage, or kNoCheckDigits.
extern int CheckDigitsAt;

// Empties TextImage (every place 0) and sets ImageLength to 0.
void ClearImage();

// Reads one character of `in` with ReadChar and stores it in TextImage
// (reporting "*** .PRO too long." past the capacity). Returns its value as a
// digit 0 to 15; any other character is reported with "*** no hex: ",
// clears ImageOk and gives 0.
int ReadHexDigit(TextHandle& in);

// Advances ByteCounter by one byte, writing "." at each full kilobyte.
void CountByte();

// Writes the low 8 bits of `value` to standard output as two upper-case
// hexadecimal digits, high first.
void WriteHexByte(int value);

// Reads the open .PRO file `in` to its end, or until an error is reported
// (a pair already begun is still finished), filling the image, ByteCounter, ImageSum,
// StoredCheck, CheckDigitsAt and ImageOk. Reports the check byte with
// "Actual checksum at position 31 in .PRO: 16'XX." and, when it is not 0,
// "Take zero for check value.". Aborts the run when reading fails.
void ReadImage(TextHandle& in);

// Writes `value` into the image as the check byte's digits (when the file
// has a check byte) and replaces the .PRO file by the image: the image is
// written with CR LF line ends and progress dots to a temporary file named
// as `name` with its last character changed to "C", in the folder of the
// file `in` was opened on (with OpenExclusive), made durable and closed;
// then it takes the place of that file in one step, with its permission
// bits. `name` is the .PRO file's name as opened; `in` is the closed handle
// it was read through; `out` is the handle for the temporary file.
// Returns true when the file was replaced. Returns false after "Error to
// create NAME." when the temporary file cannot be created or would be
// anything but a file of its own (a link, the .PRO file itself), and after
// "Error closing output." when it cannot be completed; the .PRO file is then
// untouched. A failing write, or a .PRO file that cannot be replaced
// (read-only, or changed by another program since it was opened), aborts
// the run with the .PRO file untouched and the temporary file beside it.
bool ReplaceFile(const CountedString& name, int value, TextHandle& in,
                 TextHandle& out);

#endif  // CHECKSUM_PRO_IMAGE_H_
