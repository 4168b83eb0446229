// Memory for a table that grows with its input (the sorts' lines and
// records): whole large pages, which the host backs as such where it can,
// so that a table of megabytes takes a few page faults, not hundreds.
#ifndef TEXTIO_HOST_TABLE_MEMORY_H_
#define TEXTIO_HOST_TABLE_MEMORY_H_

#include <cstddef>

#include "textio/host/dos_error.h"

struct TableMemory {
  unsigned char* data = nullptr;  // aligned to the host's large page
  size_t size = 0;                // at least what was asked for
  unsigned char* mapped = nullptr;
  size_t mapped_size = 0;
};

// Maps at least `size` bytes of zero-filled table memory into `memory`
// (which must hold none). Returns 0, or 8 when the host has not that much
// to give, or the host's error number.
DosError MapTableMemory(size_t size, TableMemory* memory);

// Backs bytes `from` to `to` of the table memory with memory now, without
// changing them (HostPrefaultMemory).
void PrefaultTableMemory(const TableMemory& memory, size_t from, size_t to);

// Gives the table memory back; `memory` then holds none.
void UnmapTableMemory(TableMemory* memory);

#endif  // TEXTIO_HOST_TABLE_MEMORY_H_
