// Memory for a table that grows with its input (the sorts' lines and
// records): whole large pages, which the host may back as such, so that a
// table of a few megabytes used at once takes a few page faults, not
// hundreds.
#ifndef TEXTIO_HOST_TABLE_MEMORY_H_
#define TEXTIO_HOST_TABLE_MEMORY_H_

#include <cstddef>

#include "textio/host/dos_error.h"

struct TableMemory {
  unsigned char* data = nullptr;  // aligned to the host's large page (large pages)
  size_t size = 0;                // at least what was asked for
  unsigned char* mapped = nullptr;
  size_t mapped_size = 0;
  bool large = false;  // mapped for large pages
};

// How a table's pages are backed: large pages for a table of a few
// megabytes (the DOS work block, a chunk of lines of a small input); small
// pages for a table of hundreds of megabytes filled as its input comes,
// where clearing a large page at its first touch, and the kernel's finding
// one (compacting memory another program has just freed), cost more than
// the faults they save, and for a table far smaller than a large page.
enum class TablePages { kLarge, kSmall };

// Maps at least `size` bytes of zero-filled table memory into `memory`
// (which must hold none), its pages as `pages` says. Returns 0, or 8 when
// the host has not that much to give, or the host's error number.
DosError MapTableMemory(size_t size, TableMemory* memory, TablePages pages = TablePages::kLarge);

// Grows table memory of small pages to at least `size` bytes (more than it
// has), keeping what it holds without copying it where the host can move
// its pages (HostGrowMapping). Returns 0, or 8 where it cannot (large
// pages, whose start must stay aligned; a host that cannot; no address
// space), `memory` unchanged then: the caller maps new memory and copies.
DosError GrowTableMemory(TableMemory* memory, size_t size);

// Backs bytes `from` to `to` of the table memory with memory now, without
// changing them (HostPrefaultMemory).
void PrefaultTableMemory(const TableMemory& memory, size_t from, size_t to);

// Gives the table memory back; `memory` then holds none.
void UnmapTableMemory(TableMemory* memory);

#endif  // TEXTIO_HOST_TABLE_MEMORY_H_
