#include "textio/work_memory.h"

#include <cstdint>

#include "textio/host.h"
#include "textio/run_end.h"

namespace {

constexpr size_t kWorkAlignment = 16;

unsigned char* block = nullptr;
size_t block_used = 0;

// `size` rounded up to whole large pages; 0 when that does not fit.
size_t LargePages(size_t size) {
  const size_t rounded = (size + kHostLargePageSize - 1) & ~(kHostLargePageSize - 1);
  return rounded < size ? 0 : rounded;
}

// Maps `size` bytes (whole large pages) and one large page's worth more,
// so that a large page boundary lies where they start, and advises large
// pages for them; 0 or the host's error number.
DosError MapLargePages(size_t size, TableMemory* memory) {
  unsigned char* mapped = nullptr;
  if (size == 0 || size + kHostLargePageSize < size) return kNotEnoughMemory;
  if (DosError err = HostMapMemory(size + kHostLargePageSize, &mapped)) return err;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHostLargePageSize - 1) & ~(kHostLargePageSize - 1);
  memory->mapped = mapped;
  memory->mapped_size = size + kHostLargePageSize;
  memory->data = mapped + (aligned - start);
  memory->size = size;
  HostAdviseLargePages(memory->data, size);
  return kNoError;
}

void MapBlock() {
  TableMemory memory;
  if (DosError err = MapLargePages(kWorkMemorySize, &memory)) IoAbort(err);
  block = memory.data;
}

}  // namespace

unsigned char* WorkMemory(size_t size) {
  if (block == nullptr) MapBlock();
  const size_t rounded = (size + kWorkAlignment - 1) & ~(kWorkAlignment - 1);
  if (rounded < size || rounded > kWorkMemorySize - block_used) IoAbort(kOutOfStorage);
  unsigned char* memory = block + block_used;
  block_used += rounded;
  return memory;
}

bool MapTableMemory(size_t size, TableMemory* memory) {
  return MapLargePages(LargePages(size), memory) == kNoError;
}

void UnmapTableMemory(TableMemory* memory) {
  if (memory->mapped != nullptr) HostUnmapMemory(memory->mapped, memory->mapped_size);
  *memory = TableMemory{};
}
