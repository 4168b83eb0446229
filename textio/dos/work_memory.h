// Work memory: room for a run's large tables (line storage, the line table,
// the sort's scratch), carved from one block that the host backs with a
// large page where it can. A run that fills a few hundred KB of tables then
// takes one page fault for them instead of one for every 4 KB.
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

// Memory for a table that grows with its input (the Unix sort's lines and
// records): whole large pages, which the host backs as such where it can,
// so that a table of megabytes takes a few page faults, not hundreds.
struct TableMemory {
  unsigned char* data = nullptr;  // aligned to the host's large page
  size_t size = 0;                // at least what was asked for
  unsigned char* mapped = nullptr;
  size_t mapped_size = 0;
};

// Maps at least `size` bytes of zero-filled table memory into `memory`
// (which must hold none). False when the host has not that much to give.
bool MapTableMemory(size_t size, TableMemory* memory);

// Gives the table memory back; `memory` then holds none.
void UnmapTableMemory(TableMemory* memory);

#endif  // TEXTIO_WORK_MEMORY_H_
