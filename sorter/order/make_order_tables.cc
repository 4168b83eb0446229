// Writes sorter/order/order_tables.cc to standard output: the tables of
// characters of order_tables.h, built from the weights of root_weights.h,
// the quotation marks and code pages of character_tables.h and the code
// page 437 collation map. What the tables mean is order_tables.h.
//
//   make_order_tables > sorter/order/order_tables.cc
//
// An entry of the Basic Multilingual Plane is, in this order of precedence:
// a character the order keeps from the DOS program, as its code page 437
// byte counts (CodePage437Entry); else its run's, marked kStarts when a
// contraction of root begins with it and kQuote when it is a quotation
// mark.
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sorter/order/collation.h"
#include "sorter/order/order_tables.h"
#include "sorter/order/quote_characters.h"
#include "textio/host/code_page_437.h"

using namespace order_tables;

namespace {

std::array<uint16_t, kPlaneBlocks> block_of;
std::vector<Entry> blocks;
Entry byte_entries[kEncodings][256];
char32_t code_points[kEncodings][256];
bool has_invalid[kEncodings];
Entry two_byte_entries[kTwoByteCharacters];
uint16_t simple_byte[kEncodings][2][2][256];
uint16_t simple_two_bytes[2][2][kTwoByteSimples];

uint32_t digit_zero_weight;
uint32_t digit_nine_weight;

bool IsDigitWeight(uint32_t w) { return w >= digit_zero_weight && w <= digit_nine_weight; }

// The entry of `c` as far as the tables are built.
Entry UnicodeEntry(char32_t c) {
  if (c - kHangulFirst <= kHangulLast - kHangulFirst) return kListed | kHangul;
  if (c >= 0x10000) return SearchedEntry(c);
  const Entry e = blocks[size_t{block_of[c >> 8]} * 256 + (c & 0xFF)];
  return e != 0 ? e : OtherEntry(c);
}

Entry& UnicodeSlot(char32_t c) {
  uint16_t& block = block_of[c >> 8];
  if (block == 0) {
    block = static_cast<uint16_t>(blocks.size() / 256);
    blocks.resize(blocks.size() + 256, 0);
  }
  return blocks[size_t{block} * 256 + (c & 0xFF)];
}

// True when the order keeps code page 437 byte `b` from the DOS program.
bool IsKeptByte(unsigned char b) { return b == 0 || kKeptWeights[CollationMap[b]] != 0; }

// The entry of code page 437 byte `b`: as the DOS program counts it when
// the order keeps it, else as its Unicode character.
Entry CodePage437Entry(unsigned char b) {
  if (!IsKeptByte(b)) return UnicodeEntry(CodePage437ToUnicode(b)) | (IsQuote(b) ? kQuote : 0);
  return kListed | kKeptWeights[CollationMap[b]] | (b == kSharpS ? kTwice : 0) |
         (IsQuote(b) ? kQuote : 0);
}

// The flags that leave a character out of the key.
constexpr Entry SkipFlags(bool ignore_quotes) { return kMark | (ignore_quotes ? kQuote : 0); }

void BuildUnicodeTable() {
  block_of.fill(0);
  blocks.assign(256, 0);  // block 0: none listed
  for (size_t i = 0; i < kRootRunCount && kRootRuns[i].first < 0x10000; ++i) {
    const RootRun& run = kRootRuns[i];
    for (char32_t c = run.first; c <= char32_t{run.first} + run.more; ++c)
      UnicodeSlot(c) = RunEntry(run, c);
  }
  for (size_t i = 0; i < kRootContractionCount; ++i) {
    const char32_t c = kRootContractions[i].text[0];
    if (c < 0x10000) UnicodeSlot(c) = UnicodeEntry(c) | kStarts;
  }
  for (size_t i = 0; i < kQuotationMarkCount; ++i) {
    const char32_t c = kQuotationMarks[i];
    UnicodeSlot(c) = UnicodeEntry(c) | kListed | kQuote;
  }
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    if (IsKeptByte(byte)) UnicodeSlot(CodePage437ToUnicode(byte)) = CodePage437Entry(byte);
  }
  // (The DOS program's five quotes, the grave accent among them, which
  // Unicode does not count as a quotation mark, are code page 437's: their
  // entries say so.)
}

void BuildByteTables() {
  for (int e = 0; e < kEncodings; ++e) {
    has_invalid[e] = false;
    const auto encoding = static_cast<TextEncoding>(e);
    const int32_t* table = CodePageTable(encoding);
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      if (table == nullptr) {
        byte_entries[e][b] = CodePage437Entry(byte);
        code_points[e][b] = encoding == TextEncoding::kUtf8 ? static_cast<char32_t>(b)
                                                             : CodePage437ToUnicode(byte);
      } else if (table[b] < 0) {
        byte_entries[e][b] = kListed | kInvalid;
        has_invalid[e] = true;
        code_points[e][b] = static_cast<char32_t>(b);
      } else {
        byte_entries[e][b] = UnicodeEntry(static_cast<char32_t>(table[b])) | kListed;
        code_points[e][b] = static_cast<char32_t>(table[b]);
      }
    }
  }
}

// The key byte a character of `entry` gives when it is simple in the mode.
uint16_t SimpleWeight(Entry entry, bool ignore_quotes, bool numbers) {
  const auto weight = static_cast<uint32_t>(entry & kWeightMask);
  const bool special = (entry & (kSeveral | kInvalid | SkipFlags(ignore_quotes))) != 0 ||
                       (numbers && IsDigitWeight(weight)) || kPayloadBytes[weight >> 24] != 0;
  return special ? kNotSimple : static_cast<uint16_t>(weight >> 24);
}

void BuildSimpleTables() {
  for (int quotes = 0; quotes < 2; ++quotes) {
    for (int numbers = 0; numbers < 2; ++numbers) {
      for (int e = 0; e < kEncodings; ++e) {
        const bool utf8 = static_cast<TextEncoding>(e) == TextEncoding::kUtf8;
        for (int b = 0; b < 256; ++b) {
          simple_byte[e][quotes][numbers][b] =
              !utf8 || b < 0x80 ? SimpleWeight(byte_entries[e][b], quotes, numbers)
              : b >= kFirstTwoByteLead && b < kEndTwoByteLeads ? kTwoByteLead
                                                               : kNotSimple;
        }
      }
      for (int i = 0; i < kTwoByteSimples; ++i) {
        simple_two_bytes[quotes][numbers][i] =
            SimpleWeight(UnicodeEntry(static_cast<char32_t>(0x80 + i)), quotes, numbers);
      }
    }
  }
}

// Prints `count` numbers of `values`, `per_line` a line, in hexadecimal
// (`wide`: as 64-bit constants).
template <typename T>
void PrintNumbers(const T* values, size_t count, int per_line, bool wide) {
  for (size_t i = 0; i < count; i += static_cast<size_t>(per_line)) {
    std::printf("   ");
    for (size_t k = i; k < count && k < i + static_cast<size_t>(per_line); ++k) {
      if (wide) {
        std::printf(" 0x%llX,", static_cast<unsigned long long>(values[k]));
      } else {
        std::printf(" 0x%X,", static_cast<unsigned>(values[k]));
      }
    }
    std::printf("\n");
  }
}

}  // namespace

int main() {
  BuildCollationMap();
  digit_zero_weight = kKeptWeights[unsigned{'0'}];
  digit_nine_weight = kKeptWeights[unsigned{'9'}];
  BuildUnicodeTable();
  for (char32_t c = 0; c < kTwoByteCharacters; ++c) two_byte_entries[c] = UnicodeEntry(c);
  BuildByteTables();
  BuildSimpleTables();

  std::printf("// Generated by sorter/order/make_order_tables from the root weights of\n");
  std::printf("// %s and the characters of Unicode %s: do not edit.\n", kRootCollationVersion,
              kUnicodeVersion);
  std::printf("#include \"sorter/order/order_tables.h\"\n\n");
  std::printf("namespace order_tables {\n\n");
  std::printf("const uint16_t kBlockOf[kPlaneBlocks] = {\n");
  PrintNumbers(block_of.data(), block_of.size(), 16, false);
  std::printf("};\n\n");
  std::printf("const Entry kUnicodeBlocks[%zu] = {\n", blocks.size());
  PrintNumbers(blocks.data(), blocks.size(), 4, true);
  std::printf("};\n\n");
  std::printf("const Entry kByteEntries[kEncodings][256] = {\n");
  for (const auto& entries : byte_entries) {
    std::printf("  {\n");
    PrintNumbers(entries, 256, 4, true);
    std::printf("  },\n");
  }
  std::printf("};\n\n");
  std::printf("const char32_t kCodePoints[kEncodings][256] = {\n");
  for (const auto& points : code_points) {
    std::printf("  {\n");
    PrintNumbers(points, 256, 8, false);
    std::printf("  },\n");
  }
  std::printf("};\n\n");
  std::printf("const bool kHasInvalid[kEncodings] = {");
  for (const bool invalid : has_invalid) std::printf(" %s,", invalid ? "true" : "false");
  std::printf(" };\n\n");
  std::printf("const Entry kTwoByteEntries[kTwoByteCharacters] = {\n");
  PrintNumbers(two_byte_entries, kTwoByteCharacters, 4, true);
  std::printf("};\n\n");
  std::printf("const uint16_t kSimpleByte[kEncodings][2][2][256] = {\n");
  for (const auto& encoding : simple_byte) {
    std::printf("  {\n");
    for (const auto& quotes : encoding) {
      std::printf("    {\n");
      for (const auto& numbers : quotes) {
        std::printf("      {\n");
        PrintNumbers(numbers, 256, 8, false);
        std::printf("      },\n");
      }
      std::printf("    },\n");
    }
    std::printf("  },\n");
  }
  std::printf("};\n\n");
  std::printf("const uint16_t kSimpleTwoBytes[2][2][kTwoByteSimples] = {\n");
  for (const auto& quotes : simple_two_bytes) {
    std::printf("  {\n");
    for (const auto& numbers : quotes) {
      std::printf("    {\n");
      PrintNumbers(numbers, kTwoByteSimples, 8, false);
      std::printf("    },\n");
    }
    std::printf("  },\n");
  }
  std::printf("};\n\n");
  std::printf("}  // namespace order_tables\n");
  return 0;
}
