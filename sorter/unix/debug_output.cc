/*
 * Turns sorted output into annotated output. Bytes written by the sort collect in `pending` until
 * a line end arrives; each whole line then becomes the line itself plus one mark line per
 * comparison, and goes on to the next writer. The marks come from the same key definitions in the
 * `LineOrder`, so the `DebugOutput` needs its writer, order and line end set before the first
 * byte. The notes are built separately, from the options alone.
 */
#include "sorter/unix/debug_output.h"

#include "sorter/order/key_definition.h"
#include "sorter/order/numeric_forms.h"

namespace {

// The characters of `text`: UTF-8 characters, or bytes.
size_t CharacterCount(std::string_view text, bool utf8) {
  if (!utf8) return text.size();
  size_t count = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted: C3 A9 counts as 1.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The part of the key's text `text` the comparison of `key` reads.
std::string_view ComparedPart(std::string_view text, const KeyDefinition& key) {
  // The narrowed part can be empty though the key has text; `Marks` then reports no match.
  switch (key.kind) {
    case KeyKind::kGeneralNumber: return GeneralNumberPart(text);
    case KeyKind::kHumanNumber: return HumanNumberPart(text);
    case KeyKind::kMonth: return MonthPart(text);
    default: return text;
  }
}

// The mark line of `part`, a view into `line`.
std::string Marks(std::string_view line, std::string_view part, bool utf8) {
  // Pointer subtraction, so even an empty `part` must point into `line`, not into a copy. For "ab
  // cd" and part "cd", `before` is 3 and the marks are three blanks and "__".
  const auto before = static_cast<size_t>(part.data() - line.data());
  std::string marks(CharacterCount(line.substr(0, before), utf8), ' ');
  if (part.empty()) return marks + "^ no match for key";
  return marks + std::string(CharacterCount(part, utf8), '_');
}

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8: return "utf-8";
    case TextEncoding::kCodePage437: return "cp437";
    case TextEncoding::kCodePage850: return "cp850";
    case TextEncoding::kCodePage1252: return "cp1252";
    case TextEncoding::kLatin1: return "latin1";
  }
  return "";
}

bool SpansFields(const KeyDefinition& key) {
  // An `end_field` of 0 sets no last field, so it counts as spanning; start 2 with end 2 does not.
  return key.end_field == 0 || key.end_field > key.start_field;
}

}  // namespace

std::string DebugLine(std::string_view line, const LineOrder& order, std::string_view line_end) {
  const bool utf8 = order.encoding == TextEncoding::kUtf8;
  std::string shown(line);
  // Only the copy changes, one byte for one: keys are still cut from `line` with its tabs, and the
  // marks stay aligned.
  for (char& c : shown) {
    if (c == '\t') c = '>';
  }
  shown += line_end;
  if (order.keys.empty()) {
    shown += Marks(line, line, utf8);
    shown += line_end;
  }
  for (const KeyDefinition& key : order.keys) {
    const std::string_view text = KeyText(line, key, order.field_separator, utf8, order.newline_blank);
    shown += Marks(line, ComparedPart(text, key), utf8);
    shown += line_end;
  }
  // With no keys and no `stable`, the whole line is marked twice.
  if (!order.stable) {
    shown += Marks(line, line, utf8);
    shown += line_end;
  }
  return shown;
}

DosError PutDebugBytes(void* to, const unsigned char* bytes, size_t size) {
  auto& out = *static_cast<DebugOutput*>(to);
  out.pending.append(reinterpret_cast<const char*>(bytes), size);
  // Lines are found by the last byte of the line end, which must not be empty. With CR LF,
  // "ab\r\n" has `end` 3 and `line_end` 2, leaving "ab".
  const char last = out.line_end.back();
  size_t at = 0;
  for (;;) {
    const size_t end = out.pending.find(last, at);
    if (end == std::string::npos) break;
    const size_t line_end = end + 1 - out.line_end.size();
    PutBytes(*out.to, DebugLine(std::string_view(out.pending).substr(at, line_end - at), *out.order,
                                out.line_end));
    at = end + 1;
  }
  // An unended tail stays for the next call.
  out.pending.erase(0, at);
  return out.to->error;
}

std::vector<std::string> DebugNotes(const SortOptions& options) {
  const LineOrder& order = options.order;
  std::vector<std::string> notes = {
      std::string("text ordering by meraldix's own collation (letter case and accents never "
                  "count), text in ") +
      EncodingName(order.encoding)};
  bool any_f = options.global.ignore_case;
  for (size_t i = 0; i < order.keys.size(); ++i) {
    const KeyDefinition& key = order.keys[i];
    any_f = any_f || key.ignore_case;
    const std::string number = std::to_string(i + 1);
    const bool reads_number = key.kind == KeyKind::kGeneralNumber ||
                              key.kind == KeyKind::kHumanNumber || key.kind == KeyKind::kMonth;
    if (order.field_separator.empty() && !key.start_blanks && !reads_number)
      notes.push_back("leading blanks are significant in key " + number +
                      "; consider also specifying 'b'");
    // Months count in `reads_number` only to skip the blanks note above.
    if (reads_number && key.kind != KeyKind::kMonth && SpansFields(key))
      notes.push_back("key " + number + " is numeric and spans multiple fields");
  }
  if (any_f) notes.push_back("option '-f' has no effect: letter case never counts");
  return notes;
}
