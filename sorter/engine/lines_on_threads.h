// The lines of an input's text held in a chunk, found and recorded on
// several threads: the text is cut after line ends into pieces, each
// piece's lines are counted and checked as text on a thread of its own,
// then recorded at once, each piece's records after those of the pieces
// before it. The records, the line numbers and the trouble found are those
// of TakeLines (line_input.h), which takes what is left.
#ifndef SORTER_ENGINE_LINES_ON_THREADS_H_
#define SORTER_ENGINE_LINES_ON_THREADS_H_

#include <cstddef>
#include <cstdint>

#include "sorter/engine/line_chunk.h"
#include "textio/bytes/line_input.h"

// Below this many bytes of whole lines to take, a second thread costs more
// than it saves; pieces are cut no finer than half of it.
constexpr size_t kBytesWorthSplitThreads = size_t{256} << 10;

// Adds to `chunk` the records of the lines of the chunk's text that
// `input` (reading into the chunk's text) has not taken yet, up to the
// last line end held, on up to `threads` threads, and moves the input on
// past them, where they are `least_bytes` or more (for the tests: fewer)
// and every piece is valid text. Leaves the chunk and the input as they
// were where it does not take them (fewer, a piece not valid text, the
// input just started or a CR LF maybe split, no memory for the records):
// then TakeLines takes them one by one, tells the first invalid line and
// refuses where memory runs out. Returns the lines added.
size_t TakeLinesOnThreads(LineChunk& chunk, LineInput& input, int threads,
                          size_t least_bytes = kBytesWorthSplitThreads);

// Below this many bytes of a file of known size, reading it on threads
// costs more than it saves.
constexpr size_t kBytesWorthReadThreads = size_t{4} << 20;

// A file is read on threads in pieces of this (whole large pages, each
// faulted and cleared on the thread that reads into it, none shared by two
// pieces), each thread taking the next piece not taken when it is done
// with one: a thread that starts late (a new thread waits for the address
// space, which the others' faults hold) takes fewer.
constexpr size_t kReadPiece = size_t{2} << 20;

// Reads the `size` bytes of `input`'s file from byte `offset` on into the
// chunk's text room right after its text (the room must be there), in
// pieces on up to `threads` threads at once, each piece by reads at its
// own offset, and counts as the chunk's text the bytes in order up to the
// first piece whose read failed or came short (the file shrank as it was
// read): from the end of those, the input reads on in order by offset
// (ReadInputFrom), and a read there tells what went wrong, or finds where
// the file now ends (or that it grew). Returns the bytes counted. The bytes
// go into no digest. Pieces of `piece` bytes (for the tests: smaller),
// cut where a multiple of it stands in the text.
size_t ReadOnThreads(LineChunk& chunk, LineInput& input, int64_t offset, size_t size,
                     int threads, size_t piece = kReadPiece);

#endif  // SORTER_ENGINE_LINES_ON_THREADS_H_
