#include "textio/work_memory.h"

#include <cstdint>

#include "textio/host.h"
#include "textio/run_end.h"

namespace {

constexpr size_t kWorkAlignment = 16;

unsigned char* block = nullptr;
size_t block_used = 0;

// Maps the block: one large page's worth more than it needs, so that a
// large page boundary lies where the block starts.
void MapBlock() {
  unsigned char* mapped = nullptr;
  if (DosError err = HostMapMemory(kWorkMemorySize + kHostLargePageSize, &mapped)) IoAbort(err);
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHostLargePageSize - 1) & ~(kHostLargePageSize - 1);
  block = mapped + (aligned - start);
  HostAdviseLargePages(block, kWorkMemorySize);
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
