// Reading a file whole, by its name as given: for the Unix command lines,
// which take names literally (no case matching, no DOS name rules, no
// length limit but the host's) and hold a file's bytes at once.
#ifndef TEXTIO_WHOLE_FILE_H_
#define TEXTIO_WHOLE_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

// Reads the file `name` from its start into `bytes` (replacing what it
// held, its room kept for the next file): the whole file, or its first
// `limit` bytes when it is longer. Returns true when the file was read;
// otherwise false, with `bytes` empty and `reason` saying why in a few
// lower-case words: "is a folder", or ErrorReason of the error number
// ("file not found", "access denied", "read fault").
bool ReadWholeFile(std::string_view name, size_t limit, std::string* bytes,
                   std::string* reason);

#endif  // TEXTIO_WHOLE_FILE_H_
