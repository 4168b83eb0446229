#include "textio/host/table_memory.h"

#include <cstdint>

#include "textio/host/host.h"

namespace {

// `size` rounded up to whole large pages; 0 when that does not fit.
size_t LargePages(size_t size) {
  const size_t rounded = (size + kHostLargePageSize - 1) & ~(kHostLargePageSize - 1);
  return rounded < size ? 0 : rounded;
}

}  // namespace

// Maps the large pages and one large page's worth more, so that a large
// page boundary lies where they start, and advises large pages for them
// when asked.
DosError MapTableMemory(size_t size, TableMemory* memory, TablePages pages) {
  size = LargePages(size);
  unsigned char* mapped = nullptr;
  if (size == 0 || size + kHostLargePageSize < size) return kNotEnoughMemory;
  if (DosError err = HostMapMemory(size + kHostLargePageSize, &mapped)) return err;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHostLargePageSize - 1) & ~(kHostLargePageSize - 1);
  memory->mapped = mapped;
  memory->mapped_size = size + kHostLargePageSize;
  memory->data = mapped + (aligned - start);
  memory->size = size;
  if (pages == TablePages::kLarge) HostAdviseLargePages(memory->data, size);
  return kNoError;
}

void PrefaultTableMemory(const TableMemory& memory, size_t from, size_t to) {
  if (from < to && to <= memory.size) HostPrefaultMemory(memory.data + from, to - from);
}

void UnmapTableMemory(TableMemory* memory) {
  if (memory->mapped != nullptr) HostUnmapMemory(memory->mapped, memory->mapped_size);
  *memory = TableMemory{};
}
