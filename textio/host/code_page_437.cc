/*
 * Converts text between code page 437 bytes and Unicode, in UTF-16 and UTF-8. One table holds the
 * upper 128 characters: decoding indexes it, encoding searches it, so the two directions cannot
 * drift apart. The string functions go character by character through the two single-character
 * ones and keep no state between calls.
 */
#include "textio/host/code_page_437.h"

namespace {

constexpr unsigned char kUnmappable = '?';

// The characters of bytes 128 to 255; bytes below 128 are ASCII.
constexpr char16_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

char16_t CodePage437ToUnicode(unsigned char b) {
  return b < 128 ? static_cast<char16_t>(b) : kHighHalf[b - 128];
}

// Leaves `*b` unset when it returns false, so a caller must supply its own substitute. Only exact
// code points match: U+00B5 gives byte 230, while the Greek mu U+03BC is not found.
bool UnicodeToCodePage437(char16_t c, unsigned char* b) {
  if (c < 128) {
    *b = static_cast<unsigned char>(c);
    return true;
  }
  for (int i = 0; i < 128; ++i) {
    if (kHighHalf[i] == c) {
      *b = static_cast<unsigned char>(128 + i);
      return true;
    }
  }
  return false;
}

std::u16string CodePage437ToUtf16(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (char c : bytes) text += CodePage437ToUnicode(static_cast<unsigned char>(c));
  return text;
}

std::string Utf16ToCodePage437(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  // Works on single UTF-16 units, so a character outside the basic plane, stored as a surrogate
  // pair, becomes two question marks.
  for (char16_t c : text) {
    unsigned char b;
    if (!UnicodeToCodePage437(c, &b)) b = kUnmappable;
    bytes += static_cast<char>(b);
  }
  return bytes;
}

std::string CodePage437ToUtf8(std::string_view bytes) {
  std::string out;
  for (char byte : bytes) {
    const char16_t c = CodePage437ToUnicode(static_cast<unsigned char>(byte));
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}
