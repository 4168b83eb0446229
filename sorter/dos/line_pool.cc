/*
 * Hands out line storage by moving one offset through a single block, so successive allocations
 * lie side by side.
 */
#include "sorter/dos/line_pool.h"

#include "textio/dos/run_end.h"
#include "textio/dos/work_memory.h"

namespace {

unsigned char* line_pool = nullptr;  // taken from work memory when first needed
int32_t pool_used = 0;

}  // namespace

int32_t FreeMemory() { return kLinePoolSize - pool_used; }

unsigned char* Allocate(int32_t count) {
  // A negative count would move pool_used back over storage already handed out.
  if (count < 0 || count > FreeMemory()) IoAbort(kOutOfStorage);
  if (line_pool == nullptr) line_pool = WorkMemory(kLinePoolSize);
  unsigned char* storage = line_pool + pool_used;
  pool_used += count;
  return storage;
}
