// Fuzz target for the .PRO image: the input is the content of a .PRO file.
//
// ReadImage must agree with a plain model of the format kept here (the
// image text, the byte count, the sum, the stored check byte and where its
// digits stand, whether the file is accepted). When the file is accepted it
// is rewritten with ReplaceFile and the new check value; the rewritten file
// must hold exactly the old text up to any Ctrl-Z, with CR LF at every line
// end and the new check digits, no temporary file may be left, and reading
// it back must find it consistent.
//
// CheckProBytes, the check of the bytes held whole, must agree with the
// model wherever the DOS reading sees the same lines (no LF but in CR LF),
// must decide within its first kDecidingBytes bytes, and its fixed bytes
// must check right.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "checksum/pro_check.h"
#include "checksum/pro_image.h"
#include "fuzz/fuzz_support.h"
#include "testing/file_content.h"
#include "textio/dos/textio.h"

namespace {

// The .PRO file and the temporary file beside it, in the scratch folder.
std::string pro_name;
std::string temporary_name;

// What reading a .PRO file gives, worked out plainly from its bytes.
struct ImageModel {
  bool ok = true;
  std::string image;  // every character read, one CR for each line end
  int pairs = 0;
  uint8_t sum = 0;
  int stored = 0;
  int check_at = kNoCheckDigits;
};

int DigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

ImageModel ModelRead(std::string_view text) {
  ImageModel m;
  size_t at = 0;
  auto byte_at = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  auto text_end = [&] { return at >= text.size() || byte_at(at) == kCtrlZ; };
  auto store = [&](uint8_t c) {
    m.image += static_cast<char>(c);
    if (static_cast<int>(m.image.size()) > kImageCapacity) m.ok = false;
  };
  // A digit is taken whatever it is; the physical end gives Ctrl-Z.
  auto digit = [&] {
    uint8_t c = at < text.size() ? byte_at(at++) : kCtrlZ;
    store(c);
    int v = DigitValue(c);
    if (v < 0) m.ok = false;
    return v < 0 ? 0 : v;
  };
  while (!text_end() && m.ok) {
    if (byte_at(at) == kCR) {
      ++at;
      if (at < text.size() && byte_at(at) == kLF) ++at;
      store(kCR);
      continue;
    }
    int position = static_cast<int>(m.image.size());
    int high = digit();
    int low = digit();
    int value = 16 * high + low;
    if (m.pairs == CheckIndex) {
      m.stored = value;
      m.check_at = position;
      value = 0;
    }
    m.sum = AddToCheckSum(m.sum, value);
    ++m.pairs;
  }
  return m;
}

void CheckImage(const ImageModel& m, std::string_view text) {
  Check(ImageOk == m.ok, "ImageOk", text);
  Check(ImageLength == static_cast<int>(m.image.size()), "ImageLength", text);
  Check(std::memcmp(TextImage, m.image.data(), m.image.size()) == 0, "TextImage", text);
  Check(ImageSum == m.sum, "ImageSum", text);
  Check(StoredCheck == m.stored, "StoredCheck", text);
  Check(CheckDigitsAt == m.check_at, "CheckDigitsAt", text);
  Check(ByteCounter.kilobytes == m.pairs / kBytesPerDot &&
            ByteCounter.bytes == m.pairs % kBytesPerDot,
        "ByteCounter", text);
}

// Reads the .PRO file with the production code and checks it against the
// model of `text`, its content.
ImageModel ReadAndCheck(std::string_view text) {
  ImageModel m = ModelRead(text);
  TextHandle in;
  ClearImage();
  Check(OpenRead(in, MakeString(kMaxHandleName, pro_name)) == 0, "OpenRead");
  ReadImage(in);
  Check(CloseText(in) == 0, "CloseText");
  CheckImage(m, text);
  return m;
}

// The rewritten file: the image with `value` as the check digits and CR LF
// for every CR.
std::string Rewritten(const ImageModel& m, int value) {
  std::string image = m.image;
  if (m.check_at != kNoCheckDigits) {
    image[static_cast<size_t>(m.check_at)] = HexDigits[value / 16];
    image[static_cast<size_t>(m.check_at) + 1] = HexDigits[value % 16];
  }
  std::string text;
  for (char c : image) text += static_cast<uint8_t>(c) == kCR ? "\r\n" : std::string(1, c);
  return text;
}

// True when every LF of `text` ends a CR LF, so that the DOS reading and
// the check of the bytes see the same lines.
bool NoLoneLineFeed(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kLF && (i == 0 || text[i - 1] != kCR)) return false;
  }
  return true;
}

// Holds CheckProBytes against the model of the DOS reading, against its
// first kDecidingBytes bytes, and holds its fixed bytes right.
void CheckWholeBytes(const ImageModel& m, std::string_view text) {
  const ProCheck check = CheckProBytes(text);
  if (text.size() > kDecidingBytes)
    Check(check == CheckProBytes(text.substr(0, kDecidingBytes)), "deciding bytes", text);
  if (NoLoneLineFeed(text)) {
    Check(m.ok == (check.verdict != ProVerdict::kInvalid), "verdict against ReadImage", text);
    if (m.ok) {
      Check(check.computed == CheckValue(m.sum), "computed against ReadImage", text);
      Check(check.stored == m.stored, "stored against ReadImage", text);
      Check(check.bytes == m.pairs, "pairs against ReadImage", text);
      Check((check.check_at == kNoCheckOffset) == (m.check_at == kNoCheckDigits),
            "check byte against ReadImage", text);
    }
  }
  const std::string fixed = FixedProBytes(text, check);
  const ProCheck again = CheckProBytes(fixed);
  if (check.verdict == ProVerdict::kWrong) {
    Check(again.verdict == ProVerdict::kOk && again.stored == check.computed, "fixed bytes",
          fixed);
    Check(fixed.size() == text.size(), "fixed bytes: length", fixed);
  } else {
    Check(fixed == text, "bytes changed by a fix", fixed);
  }
}

bool Prepare() {
  // Messages and progress dots go to standard output.
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd < 0 || dup2(null_fd, 1) < 0) Fail("cannot silence standard output");
  close(null_fd);
  MakeScratchFolder();
  pro_name = ScratchName("F.PRO");
  temporary_name = ScratchName("F.PRC");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Prepare();
  (void)ready;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(WriteFileContent(pro_name, text), "cannot write the .PRO file", pro_name);

  ImageModel before = ReadAndCheck(text);
  CheckWholeBytes(before, text);
  if (!before.ok) return 0;

  int value = CheckValue(ImageSum);
  // The lock of the last run's handle is given up when it opens again.
  static TextHandle in;
  TextHandle out;
  Check(OpenExclusive(in, MakeString(kMaxHandleName, pro_name)) == 0, "OpenExclusive");
  Check(CloseText(in) == 0, "CloseText");
  Check(ReplaceFile(MakeString(kFileNameCapacity, pro_name), value, in, out), "not replaced", text);

  Check(!FileExists(temporary_name), "temporary file left", text);
  const std::optional<std::string> read_back = FileContent(pro_name);
  Check(read_back.has_value(), ".PRO file lost", text);
  const std::string& after = *read_back;
  Check(after == Rewritten(before, value), "rewritten file", after);
  Check(ByteCounter.kilobytes == before.pairs / kBytesPerDot &&
            ByteCounter.bytes == before.pairs % kBytesPerDot,
        "bytes counted while writing", text);

  ImageModel again = ReadAndCheck(after);
  Check(again.ok, "rewritten file refused", after);
  Check(again.sum == before.sum, "sum changed by the rewrite", after);
  if (again.check_at != kNoCheckDigits) {
    Check(again.stored == value, "check byte not written", after);
    Check(CheckValue(again.sum) == again.stored, "rewritten file inconsistent", after);
  }
  return 0;
}
