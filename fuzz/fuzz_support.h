// Helpers shared by the fuzz targets: taking the input apart, a private
// working folder and failing loudly. Files are read and written whole with
// testing/file_content.h.
#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The fuzz input, consumed from the front.
struct FuzzInput {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// The next byte of `in`, consumed; 0 when `in` is used up.
uint8_t TakeByte(FuzzInput& in);

// Up to `count` bytes from the front of `in`, consumed.
std::string_view TakeBytes(FuzzInput& in, size_t count);

// Everything left in `in`, consumed.
std::string_view TakeRest(FuzzInput& in);

// Makes a fresh folder (on a memory file system where there is one, so
// that forcing files to disk costs nothing) that is removed with what it
// holds when the process exits normally. The current folder stays as it is:
// libFuzzer reads its corpus by the names it was given.
void MakeScratchFolder();

// The absolute name of `leaf` in the scratch folder. Fails when it is
// longer than a text-file handle keeps.
std::string ScratchName(const char* leaf);

// True when `name` exists.
bool FileExists(const std::string& name);

// Reports `what` with the bytes `detail` shown readably and ends the
// process with a crash, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what, std::string_view detail = {});

// Fail(what) unless `condition` holds.
void Check(bool condition, const char* what, std::string_view detail = {});

#endif  // FUZZ_FUZZ_SUPPORT_H_
