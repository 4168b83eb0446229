// Names and other words of the user (a separator, a line) as the Unix
// command lines quote them in messages and result lines, so that none
// forges a line of output or reaches the terminal as a command: a name is
// taken as given, and any byte can be in it.
#ifndef TEXTIO_SHOWN_NAME_H_
#define TEXTIO_SHOWN_NAME_H_

#include <string>
#include <string_view>

// True when ShownName writes `name` otherwise than it is.
bool NeedsEscapes(std::string_view name);

// `name` with a backslash written "\\", a line end (LF) "\n", and each
// byte of every other control character "\xHH" (two upper-case
// hexadecimal digits): C0 (below 32) and DEL, and where the host's names
// are UTF-8 (HostNamesAreUtf8) the C1 controls U+0080 to U+009F and every
// byte that is not part of well-formed UTF-8. Any other character as it is
// (on a host of code page 437 names, every byte from 128 on).
std::string ShownName(std::string_view name);

// The start of a result line that names `name`: a line whose name needed
// escapes begins with a backslash, so that a reader can tell it from one
// whose name did not.
std::string_view ResultLineStart(std::string_view name);

#endif  // TEXTIO_SHOWN_NAME_H_
