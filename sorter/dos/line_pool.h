// Line storage: a fixed pool from which MERALDIX keeps its lines for the
// whole run; nothing is given back before the run ends. The pool is taken
// from work memory (textio/dos/work_memory.h) at the first Allocate.
#ifndef SORTER_DOS_LINE_POOL_H_
#define SORTER_DOS_LINE_POOL_H_

#include <cstdint>

// The size of the pool, all of it free at the start.
constexpr int32_t kLinePoolSize = 409600;

// Bytes Allocate can still hand out.
int32_t FreeMemory();

// Storage for exactly `count` bytes, held until the run ends. Aborts the
// run with 203 when `count` exceeds FreeMemory().
unsigned char* Allocate(int32_t count);

#endif  // SORTER_DOS_LINE_POOL_H_
