// File names as the Unix command lines print them, so that no name forges
// a line of output or reaches the terminal as a command: a name is taken
// as given, and any byte can be in it.
#ifndef TEXTIO_SHOWN_NAME_H_
#define TEXTIO_SHOWN_NAME_H_

#include <string>
#include <string_view>

// True when `name` has a backslash or a control character (below 32, or
// 127), which ShownName writes otherwise.
bool NeedsEscapes(std::string_view name);

// `name` with a backslash written "\\", a line end (LF) "\n" and every other
// control character "\xHH" (two upper-case hexadecimal digits); any other
// byte as it is.
std::string ShownName(std::string_view name);

// The start of a result line that names `name`: a line whose name needed
// escapes begins with a backslash, so that a reader can tell it from one
// whose name did not.
std::string_view ResultLineStart(std::string_view name);

#endif  // TEXTIO_SHOWN_NAME_H_
