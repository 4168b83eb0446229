/*
 * Escapes names byte by byte; the line's mark and the escaped name rest on the same test for
 * control characters, so they agree.
 */
#include "textio/bytes/shown_name.h"

namespace {

// Takes an unsigned byte: as a negative char, 0x80 and above would count as below 0x20.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

bool NeedsEscapes(std::string_view name) {
  for (const char c : name) {
    if (c == '\\' || IsControl(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

std::string ShownName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      shown += "\\\\";
    } else if (c == '\n') {
      // Must come before the IsControl branch, which would turn LF into \x0A.
      shown += "\\n";
    } else if (IsControl(byte)) {
      shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string_view ResultLineStart(std::string_view name) {
  return NeedsEscapes(name) ? "\\" : "";
}
