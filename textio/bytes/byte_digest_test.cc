/*
 * Checks that a digest depends on the bytes and not on how they are cut into calls, and that
 * changed, added or removed bytes show.
 */
#include "textio/bytes/byte_digest.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// `piece` must be above zero or the loop would not advance; 10 bytes by 3 go in as 3, 3, 3 and 1.
ByteDigest DigestOf(const std::string& bytes, size_t piece) {
  ByteDigest digest;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t n = bytes.size() - at < piece ? bytes.size() - at : piece;
    AddToDigest(digest, reinterpret_cast<const unsigned char*>(bytes.data()) + at, n);
  }
  return digest;
}

TEST(ByteDigest, TheSameHoweverCutAndAnyChangeShows) {
  const std::string text = "the quick brown fox\r\njumps over the lazy dog\r\n\x1A tail";
  const ByteDigest whole = DigestOf(text, text.size());
  for (size_t piece : {1, 3, 7, 8, 9, 64}) EXPECT_TRUE(SameDigest(whole, DigestOf(text, piece)));
  for (size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    changed[at] ^= 0x01;
    EXPECT_FALSE(SameDigest(whole, DigestOf(changed, 5))) << "byte " << at;
  }
  EXPECT_FALSE(SameDigest(whole, DigestOf(text + "x", 5))) << "an append";
  EXPECT_FALSE(SameDigest(whole, DigestOf(text.substr(1), 5))) << "a cut";
  // The explicit length keeps the zero byte, which only the size tells apart from an unused tail
  // byte.
  EXPECT_FALSE(SameDigest(DigestOf("ab", 1), DigestOf(std::string("ab\0", 3), 1))) << "a zero byte appended";
}

}  // namespace
