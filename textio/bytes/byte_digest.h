// A digest of the bytes read from a file, to tell before the file is
// replaced whether it still holds them where the bytes themselves are not
// kept (a sort that spilled them to scratch files). Any change of one or a
// few bytes shows; a change made on purpose to keep the digest could pass,
// which is why the file's size and time stamp are compared as well.
#ifndef TEXTIO_BYTE_DIGEST_H_
#define TEXTIO_BYTE_DIGEST_H_

#include <cstddef>
#include <cstdint>

struct ByteDigest {
  uint64_t state = 0;
  uint64_t size = 0;        // bytes taken so far
  unsigned char tail[8] = {};  // the bytes of the last, incomplete word
};

// Takes `size` more bytes: the digest of a run of bytes is the same
// however it is cut into calls.
void AddToDigest(ByteDigest& digest, const unsigned char* bytes, size_t size);

// True when both took the same bytes (but for the rare case above).
bool SameDigest(const ByteDigest& a, const ByteDigest& b);

#endif  // TEXTIO_BYTE_DIGEST_H_
