#include "textio/host/table_memory.h"

#include <cstdint>

#include "textio/host/host.h"

namespace {

// Small pages are mapped in pieces of this (a multiple of every host's
// page and of Windows' granularity).
constexpr size_t kSmallPiece = size_t{64} << 10;

// `size` rounded up to whole pieces of `piece` bytes (a power of 2); 0
// when that does not fit.
size_t WholePieces(size_t size, size_t piece) {
  const size_t rounded = (size + piece - 1) & ~(piece - 1);
  return rounded < size ? 0 : rounded;
}

}  // namespace

// Maps the large pages and one large page's worth more, so that a large
// page boundary lies where they start, and advises large pages for them
// when asked; small pages only as many as asked for.
DosError MapTableMemory(size_t size, TableMemory* memory, TablePages pages) {
  unsigned char* mapped = nullptr;
  if (pages == TablePages::kSmall) {
    size = WholePieces(size, kSmallPiece);
    if (size == 0) return kNotEnoughMemory;
    if (DosError err = HostMapMemory(size, &mapped)) return err;
    *memory = {.data = mapped, .size = size, .mapped = mapped, .mapped_size = size};
    return kNoError;
  }
  size = WholePieces(size, kHostLargePageSize);
  if (size == 0 || size + kHostLargePageSize < size) return kNotEnoughMemory;
  if (DosError err = HostMapMemory(size + kHostLargePageSize, &mapped)) return err;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHostLargePageSize - 1) & ~(kHostLargePageSize - 1);
  memory->mapped = mapped;
  memory->mapped_size = size + kHostLargePageSize;
  memory->data = mapped + (aligned - start);
  memory->size = size;
  memory->large = true;
  if (pages == TablePages::kLarge) HostAdviseLargePages(memory->data, size);
  return kNoError;
}

DosError GrowTableMemory(TableMemory* memory, size_t size) {
  if (memory->large || memory->mapped == nullptr || size <= memory->size) return kNotEnoughMemory;
  size = WholePieces(size, kSmallPiece);
  if (size == 0) return kNotEnoughMemory;
  unsigned char* mapped = memory->mapped;
  if (DosError err = HostGrowMapping(&mapped, memory->mapped_size, size)) return err;
  *memory = {.data = mapped, .size = size, .mapped = mapped, .mapped_size = size};
  return kNoError;
}

void PrefaultTableMemory(const TableMemory& memory, size_t from, size_t to) {
  if (from < to && to <= memory.size) HostPrefaultMemory(memory.data + from, to - from);
}

void UnmapTableMemory(TableMemory* memory) {
  if (memory->mapped != nullptr) HostUnmapMemory(memory->mapped, memory->mapped_size);
  *memory = TableMemory{};
}
