// A file read or written as a whole, for the tests and the fuzz targets.
#ifndef TESTING_FILE_CONTENT_H_
#define TESTING_FILE_CONTENT_H_

#include <optional>
#include <string>
#include <string_view>

// Every byte of the file `path` (a link is followed); std::nullopt when it
// cannot be opened or read.
std::optional<std::string> FileContent(const std::string& path);

// Makes `bytes` the whole content of the file `path`: creates it (with
// permission bits 0644 less the umask) or empties it, then writes. False
// when a step fails; the file may then hold part of `bytes`.
[[nodiscard]] bool WriteFileContent(const std::string& path, std::string_view bytes);

#endif  // TESTING_FILE_CONTENT_H_
