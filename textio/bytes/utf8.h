// UTF-8 text: checking it and taking it apart into code points.
#ifndef TEXTIO_UTF8_H_
#define TEXTIO_UTF8_H_

#include <string>
#include <string_view>

// True when `text` is well-formed UTF-8: no stray or missing continuation
// byte, no overlong form, no surrogate, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The code point that starts at `*at` in well-formed UTF-8, moving `*at`
// past it.
inline char32_t DecodeUtf8(const unsigned char** at) {
  const unsigned char* p = *at;
  const unsigned char lead = p[0];
  if (lead < 0x80) {
    *at = p + 1;
    return lead;
  }
  if (lead < 0xE0) {
    *at = p + 2;
    return (char32_t{lead & 0x1Fu} << 6) | (p[1] & 0x3Fu);
  }
  if (lead < 0xF0) {
    *at = p + 3;
    return (char32_t{lead & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
  }
  *at = p + 4;
  return (char32_t{lead & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) |
         (char32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
}

// Appends the UTF-8 bytes of code point `c` (at most U+10FFFF, no
// surrogate) to `text`.
void AppendUtf8(std::string& text, char32_t c);

// True when `c` continues a character rather than starting one.
inline bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

#endif  // TEXTIO_UTF8_H_
