/*
 * Hands out work memory by advancing an offset through one block, so pieces lie back to back in
 * call order.
 */
#include "textio/dos/work_memory.h"

#include "textio/dos/run_end.h"
#include "textio/host/table_memory.h"

namespace {

constexpr size_t kWorkAlignment = 16;

unsigned char* block = nullptr;
size_t block_used = 0;

void MapBlock() {
  TableMemory memory;
  if (DosError err = MapTableMemory(kWorkMemorySize, &memory)) IoAbort(err);
  block = memory.data;
}

}  // namespace

unsigned char* WorkMemory(size_t size) {
  if (block == nullptr) MapBlock();
  const size_t rounded = (size + kWorkAlignment - 1) & ~(kWorkAlignment - 1);
  // A size near the top of size_t wraps to a small `rounded`, which the first test catches.
  if (rounded < size || rounded > kWorkMemorySize - block_used) IoAbort(kOutOfStorage);
  unsigned char* memory = block + block_used;
  block_used += rounded;
  return memory;
}
