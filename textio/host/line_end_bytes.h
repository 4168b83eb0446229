// The bytes that end a line or a text, the same for the DOS text files and
// today's byte files: a CR, an LF, and the Ctrl-Z that marks a DOS text's
// end.
#ifndef TEXTIO_HOST_LINE_END_BYTES_H_
#define TEXTIO_HOST_LINE_END_BYTES_H_

constexpr unsigned char kCR = 0x0D;
constexpr unsigned char kLF = 0x0A;
constexpr unsigned char kCtrlZ = 0x1A;

#endif  // TEXTIO_HOST_LINE_END_BYTES_H_
