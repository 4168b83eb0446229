// An output made in parts on threads at once and written in the order of
// the parts: each part is made into a writer of its own, whose full blocks
// wait in a queue of the part's; the calling thread writes the blocks of
// the first part not yet written as they come, then the next part's. The
// part being written waits once its queue holds a few blocks; the parts
// after it wait while their blocks take the memory given, so memory stays
// within it whatever the parts' sizes, and parts that fit in it are made
// at once.
#ifndef SORTER_ENGINE_ORDERED_PARTS_H_
#define SORTER_ENGINE_ORDERED_PARTS_H_

#include <cstddef>
#include <functional>

#include "textio/bytes/byte_file.h"

// Makes a part: puts its bytes through `writer` (flushing it is done by the
// caller). Returns 0 or an error number; a put that fails because the work
// stopped elsewhere may end it early, with any error.
using MakePart = std::function<int(size_t part, ByteWriter& writer)>;

// The least memory PutPartsInOrder takes on `threads` threads with blocks
// of `block` bytes: each thread's writer, the queue of the part being
// written and the block being written. Parts after it are then made one
// block ahead at most.
size_t LeastPartsMemory(int threads, size_t block);

// Makes parts 0 to `count` - 1 by `make`, on up to `threads` threads
// besides the calling one (on none with fewer than 2, or where no thread
// can be had: then the calling thread makes each part straight into
// `out`), through writers of blocks of `block` bytes, the blocks taking
// `memory` bytes at most (or LeastPartsMemory when that is more), and puts
// their bytes through `out` in the order of the parts. Returns 0, or the
// error of a part that failed on its own (the parts from it on are not
// written whole); a write to `out` that fails stops the work with its
// error in `out.error` alone. What a part throws (memory that runs out) is
// thrown here once every thread has ended.
int PutPartsInOrder(size_t count, int threads, size_t block, size_t memory, ByteWriter& out,
                    const MakePart& make);

#endif  // SORTER_ENGINE_ORDERED_PARTS_H_
