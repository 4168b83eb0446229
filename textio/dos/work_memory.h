// Work memory: room for a DOS run's tables (line storage, the line table,
// the sort's scratch, the input buffer), carved from one block of table
// memory. A run that fills a few hundred KB of tables then takes one page
// fault for them instead of one for every 4 KB.
#ifndef TEXTIO_WORK_MEMORY_H_
#define TEXTIO_WORK_MEMORY_H_

#include <cstddef>

// The most work memory a process takes, all tables together.
constexpr size_t kWorkMemorySize = size_t{2} << 20;

// `size` bytes of zero-filled work memory, aligned to 16 and held until the
// process ends; the block is mapped at the first call. Aborts the run with
// 203 when the block has not `size` bytes left, or with the host's error
// number when it cannot be mapped.
unsigned char* WorkMemory(size_t size);

#endif  // TEXTIO_WORK_MEMORY_H_
