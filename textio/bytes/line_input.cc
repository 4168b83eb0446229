#include "textio/bytes/line_input.h"

namespace {

// The number of the first line that is not valid text among those the
// input's splitter finds from where it stands in `text` up to `end` (with
// the last one without a line end once the file has ended), or
// kNoInvalidLine: found one line at a time, on a copy of the splitter.
long long FirstInvalidLine(const LineInput& input, const unsigned char* text, size_t end) {
  LineSplitter split = input.split;
  const TextRule& rule = input.rules.text;
  long long invalid = kNoInvalidLine;
  SplitLines(split, text, end, input.ended, [&](size_t offset, size_t length) {
    if (rule.valid(std::string_view(reinterpret_cast<const char*>(text) + offset, length),
                   rule.context))
      return true;
    invalid = split.line_number;
    return false;
  });
  return invalid;
}

size_t ShiftedDown(size_t offset, size_t from) { return offset > from ? offset - from : 0; }

}  // namespace

void StartInput(LineInput& input, ByteFile& file, const LineRules& rules, size_t start,
                ByteDigest* digest) {
  input = LineInput{};
  input.file = &file;
  input.rules = rules;
  input.digest = digest;
  input.checked = input.looked = start;
  StartSplitting(input.split, start, rules.mode, rules.skip_bom);
}

DosError ReadInputBlock(LineInput& input, unsigned char* room, size_t size, size_t* got) {
  *got = 0;
  if (input.read_at >= 0) {
    if (DosError err = ReadBytesAt(*input.file, input.read_at, room, size, got)) return err;
    input.read_at += static_cast<int64_t>(*got);
  } else if (DosError err = ReadBytes(*input.file, room, size, got)) {
    return err;
  }
  if (input.digest != nullptr) AddToDigest(*input.digest, room, *got);
  input.ended = *got == 0;
  return kNoError;
}

void ReadInputFrom(LineInput& input, int64_t offset) { input.read_at = offset; }

void CheckNewLines(LineInput& input, const unsigned char* text, size_t size) {
  // An input stops at its first invalid line: nothing after it is wanted.
  if (input.invalid_line != kNoInvalidLine) return;
  size_t end = size;
  if (!input.ended) {
    // The lines up to the last line stop held.
    const size_t from = input.looked > input.checked ? input.looked : input.checked;
    end = from + FindLastLineStop(text + from, size - from, StopsOf(input.rules.mode));
    input.looked = size;
    if (end == from) return;
  }
  if (end <= input.checked) return;
  const TextRule& rule = input.rules.text;
  // Between two lines stands a line end, valid in every text: the stretch
  // is valid when each of its lines is; one that is not is gone through a
  // line at a time.
  if (rule.valid != nullptr &&
      !rule.valid(std::string_view(reinterpret_cast<const char*>(text) + input.checked,
                                   end - input.checked),
                  rule.context)) {
    input.invalid_line = FirstInvalidLine(input, text, end);
  }
  input.checked = end;
}

void ShiftInput(LineInput& input, size_t from) {
  ShiftLines(input.split, from);
  // A byte order mark left out may stand before the first line: what the
  // two offsets say of the bytes before `from` no longer matters.
  input.checked = ShiftedDown(input.checked, from);
  input.looked = ShiftedDown(input.looked, from);
}
