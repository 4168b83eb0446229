/*
 * Looks for either of two stop bytes, from the front, from the back, or as a bit mask of 64 bytes
 * that LineStopFinder walks through. The two searches go in blocks first and leave the remainder
 * to a byte loop, so the answer is the same whichever steps are compiled in.
 */
#include "textio/bytes/line_splitter.h"

#include <bit>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "textio/host/byte_words.h"

namespace {

#ifdef __SSE2__
// The stops among the 16 bytes at `at`: bit k set when byte k is one.
unsigned StopsIn16(const unsigned char* at, LineStops stops) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i hits =
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(stops.first))),
                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(stops.second))));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

bool IsStop(unsigned char c, LineStops stops) { return c == stops.first || c == stops.second; }

}  // namespace

size_t FindLineStop(const unsigned char* from, size_t count, LineStops stops) {
  size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time where the processor has the instructions.
  for (; i + 16 <= count; i += 16) {
    if (const unsigned mask = StopsIn16(from + i, stops))
      return i + static_cast<size_t>(std::countr_zero(mask));
  }
#endif
  // Only in little-endian order is the first byte in memory the lowest of the word, so that
  // trailing zeros over 8 give its index.
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= count; i += 8) {
      uint64_t word;
      std::memcpy(&word, from + i, sizeof word);
      const uint64_t found = BytesEqual(word, stops.first) | BytesEqual(word, stops.second);
      if (found != 0) return i + static_cast<size_t>(std::countr_zero(found)) / 8;
    }
  }
  while (i < count && !IsStop(from[i], stops)) ++i;
  return i;
}

size_t FindLastLineStop(const unsigned char* from, size_t count, LineStops stops) {
#ifdef __SSE2__
  // Sixteen bytes at a time from the end, as a long last line needs.
  for (; count >= 16; count -= 16) {
    // Bit 15 is the byte just before `count`, so leading zeros count the bytes after the last
    // stop: with `count` 20 and a stop at byte 9, bit 5 is set, 10 zeros lead, and 10 is returned.
    if (const unsigned mask = StopsIn16(from + count - 16, stops))
      return count - static_cast<size_t>(std::countl_zero(static_cast<uint16_t>(mask)));
  }
#endif
  while (count > 0 && !IsStop(from[count - 1], stops)) --count;
  return count;
}

uint64_t LineStopMask(const unsigned char* from, LineStops stops) {
  uint64_t mask = 0;
#ifdef __SSE2__
  // Widened before the shift, which goes up to 48. All 64 bytes must be readable.
  for (size_t i = 0; i < kStopWindow; i += 16) mask |= uint64_t{StopsIn16(from + i, stops)} << i;
#else
  for (size_t i = 0; i < kStopWindow; ++i) {
    if (IsStop(from[i], stops)) mask |= uint64_t{1} << i;
  }
#endif
  return mask;
}
