// The floor of the sort benchmark: copies one file to another and does
// nothing else, a buffer at a time with read and write, linked statically
// like the programs. It is a measuring stick, not part of the programs, so
// it calls the host directly.
//
//   copy_file FROM TO
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kBufferSize = 4096;
unsigned char buffer[kBufferSize];

bool WriteAll(int file, const unsigned char* bytes, ssize_t count) {
  while (count > 0) {
    ssize_t written = write(file, bytes, static_cast<size_t>(count));
    if (written <= 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int from = open(argv[1], O_RDONLY);
  if (from < 0) return 1;
  int to = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (to < 0) return 1;
  for (;;) {
    ssize_t got = read(from, buffer, kBufferSize);
    if (got < 0) return 1;
    if (got == 0) break;
    if (!WriteAll(to, buffer, got)) return 1;
  }
  return close(to) == 0 && close(from) == 0 ? 0 : 1;
}
