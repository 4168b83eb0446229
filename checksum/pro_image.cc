#include "checksum/pro_image.h"

#include <cstring>

unsigned char TextImage[kImageCapacity + 2];
int ImageLength = 0;
bool ImageOk = true;
const char HexDigits[17] = "0123456789ABCDEF";
ByteCount ByteCounter;
uint8_t ImageSum = 0;
int StoredCheck = 0;
int CheckDigitsAt = kNoCheckDigits;

namespace {

// The temporary file's name differs from the .PRO name in its last
// character: FOO.PRO is written as FOO.PRC first.
constexpr unsigned char kTemporaryMark = 'C';

// Stores one character in the image; past the capacity the image no longer
// counts as whole.
void StoreInImage(unsigned char c) {
  TextImage[ImageLength] = c;
  ++ImageLength;
  if (ImageLength > kImageCapacity) {
    ImageOk = false;
    SayLine("*** .PRO too long.");
  }
}

void ReportCheckByte(int value) {
  Say("Actual checksum at position ");
  SayNumber(CheckIndex);
  Say(" in .PRO: 16'");
  WriteHexByte(value);
  SayLine(".");
  if (value != 0) {
    SayLine("Take zero for check value.");
  }
}

bool IsCheckByteNext() {
  return ByteCounter.bytes == CheckIndex && ByteCounter.kilobytes == 0;
}

void WriteCheckDigits(int value) {
  if (CheckDigitsAt == kNoCheckDigits) return;
  TextImage[CheckDigitsAt] = HexDigits[(value / 16) % 16];
  TextImage[CheckDigitsAt + 1] = HexDigits[value % 16];
}

void ReportCreateFailure(const CountedString& temporary) {
  Say("Error to create ");
  Say(temporary);
  SayLine(".");
}

// Writes the image as text: a CR becomes CR LF, every other character goes
// out as it is, and each completed pair is counted.
void WriteImage(TextHandle& out) {
  bool second_digit = false;
  for (int i = 0; i < ImageLength; ++i) {
    if (TextImage[i] == kCR) {
      WriteLine(out);
      second_digit = false;
    } else {
      WriteText(out, static_cast<char>(TextImage[i]));
      if (second_digit) CountByte();
      second_digit = !second_digit;
    }
  }
}

// Makes the temporary file durable and closes it; the error number of the
// first step that fails, 0 when both succeed. The file is closed either way.
int FinishTemporary(TextHandle& out) {
  int commit_error = CommitText(out);
  int close_error = CloseText(out);
  return commit_error != 0 ? commit_error : close_error;
}

}  // namespace

void ClearImage() {
  std::memset(TextImage, 0, sizeof TextImage);
  ImageLength = 0;
}

int ReadHexDigit(TextHandle& in) {
  unsigned char c = ReadChar(in);
  StoreInImage(c);
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  Say("*** no hex: ");
  Say(static_cast<char>(c & 0x7F));
  SayLine(".");
  ImageOk = false;
  return 0;
}

void CountByte() {
  ++ByteCounter.bytes;
  if (ByteCounter.bytes == kBytesPerDot) {
    ++ByteCounter.kilobytes;
    ByteCounter.bytes = 0;
    Say(".");
  }
}

void WriteHexByte(int value) {
  Say(HexDigits[(value >> 4) & 0x0F]);
  Say(HexDigits[value & 0x0F]);
}

void ReadImage(TextHandle& in) {
  ByteCounter = ByteCount{};
  ImageSum = 0;
  StoredCheck = 0;
  CheckDigitsAt = kNoCheckDigits;
  ImageOk = true;
  while (!AtTextEnd(in) && ImageOk) {
    if (AtLineEnd(in)) {
      SkipLine(in);
      StoreInImage(kCR);
      continue;
    }
    int position = ImageLength;
    int high = ReadHexDigit(in);  // both digits are read, even after an error
    int low = ReadHexDigit(in);
    int value = 16 * high + low;
    if (IsCheckByteNext()) {
      ReportCheckByte(value);
      StoredCheck = value;
      CheckDigitsAt = position;
      value = 0;
    }
    ImageSum = AddToCheckSum(ImageSum, value);
    CountByte();
  }
}

bool ReplaceFile(const CountedString& name, int value, TextHandle& in,
                 TextHandle& out) {
  WriteCheckDigits(value);
  ByteCounter = ByteCount{};

  CountedString temporary = name;
  temporary.chars[temporary.length - 1] = kTemporaryMark;
  if (CreateTemporary(out, temporary, in) != 0) {
    ReportCreateFailure(temporary);
    return false;
  }

  WriteImage(out);
  if (FinishTemporary(out) != 0) {
    SayLine("Error closing output.");
    return false;
  }

  ReplaceClosed(in, out);
  return true;
}
