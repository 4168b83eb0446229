/*
 * Turns a name into text that stays on one line and holds no control characters, copying the rest
 * unchanged. ShownName makes the one pass over the bytes, and the other two functions derive their
 * answers from its result, so the rules stand in one place.
 */
#include "textio/bytes/shown_name.h"

#include "textio/bytes/utf8.h"
#include "textio/host/host.h"

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The length of the well-formed UTF-8 character at the start of `text`;
// 0 when its first byte begins none.
size_t Utf8CharacterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // A stray continuation byte such as 82 gets length 2 here and is then refused by IsValidUtf8.
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length > text.size() || !IsValidUtf8(text.substr(0, length))) return 0;
  return length;
}

void AppendEscaped(std::string& shown, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
}

}  // namespace

// Comparing sizes is enough, since every escape is longer than what it replaces.
bool NeedsEscapes(std::string_view name) { return ShownName(name).size() != name.size(); }

std::string ShownName(std::string_view name) {
  const bool utf8 = HostNamesAreUtf8();
  std::string shown;
  shown.reserve(name.size());
  while (!name.empty()) {
    const auto byte = static_cast<unsigned char>(name[0]);
    // Doubled so that a name holding the four characters \x1B cannot pass for an escaped byte.
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (IsControl(byte)) {
      AppendEscaped(shown, byte);
    } else if (byte >= 0x80 && utf8) {
      const size_t length = Utf8CharacterLength(name);
      // A C1 control is C2 80 to C2 9F.
      const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(name[1]) < 0xA0;
      if (length == 0 || c1) {
        for (size_t i = 0; i < (c1 ? 2 : 1); ++i)
          AppendEscaped(shown, static_cast<unsigned char>(name[i]));
        // After an invalid byte only that one is dropped, so the next may still begin a character.
        name.remove_prefix(c1 ? 2 : 1);
        continue;
      }
      shown += name.substr(0, length);
      name.remove_prefix(length);
      continue;
    } else {
      shown += name[0];
    }
    name.remove_prefix(1);
  }
  return shown;
}

std::string_view ResultLineStart(std::string_view name) {
  return NeedsEscapes(name) ? "\\" : "";
}
