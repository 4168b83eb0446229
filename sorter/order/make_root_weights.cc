// Writes sorter/order/root_weights.cc to standard output: the weights of
// the default order, taken from the root collation of the ICU library it
// is linked with (the primary weights of the Unicode Collation Algorithm's
// root order as CLDR has it). What the tables mean is root_weights.h.
//
//   make_root_weights > sorter/order/root_weights.cc
//
// The weights:
// - the characters the order keeps from the DOS program (ASCII, the 35
//   letters of code page 437 its collation table names, « and ») are not
//   listed: the program gives them the key byte of their collation value;
// - a letter (general category L), a mark (M) or a decimal digit (Nd) is
//   written as root's primary weights, each mapped onto the key bytes: a
//   primary that an ASCII letter or digit has as that character's byte,
//   any other as a lead byte for the gap it lies in (below the digits,
//   after a digit or a letter, after z) and its rank in that gap;
// - a character whose collation elements all have primary weight 0 counts
//   for nothing;
// - any other character (symbols, punctuation, spaces beyond ASCII,
//   unassigned code points) is left out of the tables: the program writes
//   it after all letters by its code point.
// Root's contractions whose weights differ from those of their characters
// one by one are listed, so that text in any normalization form and the
// Thai and Lao vowels written before their consonant sort as root has them.
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/ulocdata.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

UCollator* root = nullptr;

void Check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "make_root_weights: %s: %s\n", what, u_errorName(status));
    std::exit(1);
  }
}

std::u16string Utf16(const std::u32string& text) {
  std::u16string out;
  for (const char32_t c : text) {
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// The non-zero primary weights of `text` in root, 32 bits each.
std::vector<uint32_t> Primaries(const std::u32string& text) {
  const std::u16string units = Utf16(text);
  UErrorCode status = U_ZERO_ERROR;
  UCollationElements* elements =
      ucol_openElements(root, reinterpret_cast<const UChar*>(units.data()),
                        static_cast<int32_t>(units.size()), &status);
  Check(status, "ucol_openElements");
  std::vector<uint32_t> out;
  bool last_primary = false;  // the element before had a primary
  for (;;) {
    const int32_t order = ucol_next(elements, &status);
    Check(status, "ucol_next");
    if (order == UCOL_NULLORDER) break;
    const auto bits = static_cast<uint32_t>(order);
    const uint32_t primary = bits >> 16;
    if ((bits & 0xC0) == 0xC0) {  // a continuation: the low half of a long weight
      if (last_primary) out.back() |= primary;
      continue;
    }
    last_primary = primary != 0;
    if (last_primary) out.push_back(primary << 16);
  }
  ucol_closeElements(elements);
  return out;
}

// The characters the DOS program's order is kept for, beyond ASCII: the 35
// letters of code page 437 in its collation table, and the guillemets.
constexpr char32_t kKeptLetters[] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF,
    0xEE, 0xEC, 0xC4, 0xC5, 0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9,
    0xFF, 0xD6, 0xDC, 0xA2, 0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xDF, 0xAB, 0xBB};

bool IsKept(char32_t c) {
  return c < 0x80 || std::find(std::begin(kKeptLetters), std::end(kKeptLetters), c) !=
                         std::end(kKeptLetters);
}

bool IsRootOrdered(char32_t c) {
  const int32_t mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0;
}

// A gap between the primaries of the ASCII letters and digits: its lead
// bytes, the primaries in it by rank, and the bytes of a rank.
struct Gap {
  std::set<uint32_t> primaries;
  std::map<uint32_t, uint32_t> rank;
  int first_lead = 0;
  int leads = 0;
  int width = 0;  // bytes after the lead
};

// The anchors: '0'..'9', 'A'..'Z' with their primaries, in order.
std::vector<uint32_t> anchor_primary;
std::vector<unsigned char> anchor_value;  // the collation value ('0', 'A'...)
std::vector<Gap> gaps;  // gaps[0] below '0', gaps[i + 1] after anchor i

int GapOf(uint32_t p, bool* is_anchor, size_t* anchor) {
  const auto at = std::upper_bound(anchor_primary.begin(), anchor_primary.end(), p);
  const size_t below = static_cast<size_t>(at - anchor_primary.begin());  // anchors <= p
  if (below > 0 && anchor_primary[below - 1] == p) {
    *is_anchor = true;
    *anchor = below - 1;
    return -1;
  }
  *is_anchor = false;
  return static_cast<int>(below);
}

// The key byte of each collation value kept, and the payload bytes of each
// lead byte.
uint32_t kept_weight[256];
int payload_bytes[256];
int other_lead = 0;

uint32_t WeightOf(uint32_t p) {
  bool is_anchor = false;
  size_t anchor = 0;
  const int gap = GapOf(p, &is_anchor, &anchor);
  if (is_anchor) return kept_weight[anchor_value[anchor]];
  const Gap& g = gaps[static_cast<size_t>(gap)];
  const uint32_t rank = g.rank.at(p);
  const uint32_t per_lead = 1u << (8 * g.width);
  const uint32_t lead = static_cast<uint32_t>(g.first_lead) + rank / per_lead;
  return (lead << 24) | ((rank % per_lead) << (8 * (3 - g.width)));
}

void Lay(int* next, int value) {
  kept_weight[value] = static_cast<uint32_t>(*next) << 24;
  ++*next;
}

void LayGap(int* next, Gap& gap) {
  const size_t count = gap.primaries.size();
  if (count == 0) return;
  uint32_t r = 0;
  for (const uint32_t p : gap.primaries) gap.rank[p] = r++;
  gap.width = count <= 256 ? 1 : 2;
  gap.leads = gap.width == 1 ? 1 : static_cast<int>((count + 65535) / 65536);
  gap.first_lead = *next;
  for (int i = 0; i < gap.leads; ++i) payload_bytes[*next + i] = gap.width;
  *next += gap.leads;
}

struct Run {
  char32_t first;
  char32_t last;
  int kind;
  uint32_t value;
};

const char* KindName(int kind) {
  static const char* const kNames[] = {"kRootIgnorable", "kRootSame", "kRootAscending",
                                       "kRootExpansion"};
  return kNames[kind];
}

}  // namespace

int main() {
  UErrorCode status = U_ZERO_ERROR;
  root = ucol_open("", &status);
  Check(status, "ucol_open");

  // Every character's primaries, the characters the tables list.
  std::map<char32_t, std::vector<uint32_t>> listed;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (IsKept(c)) continue;
    std::vector<uint32_t> p = Primaries(std::u32string(1, c));
    if (p.empty()) {
      listed[c] = {};
    } else if (IsRootOrdered(c)) {
      listed[c] = std::move(p);
    }
  }
  for (const char32_t c : U"0123456789abcdefghijklmnopqrstuvwxyz") {
    if (c == 0) break;
    const std::vector<uint32_t> p = Primaries(std::u32string(1, c));
    if (p.size() != 1 || (!anchor_primary.empty() && p[0] <= anchor_primary.back())) {
      std::fprintf(stderr, "make_root_weights: root does not order ASCII as expected\n");
      return 1;
    }
    anchor_primary.push_back(p[0]);
    anchor_value.push_back(static_cast<unsigned char>(c >= 'a' ? c - 'a' + 'A' : c));
  }

  // Root's contractions that do not come out as their characters one by one.
  std::map<std::u32string, std::vector<uint32_t>> contractions;
  {
    USet* set = uset_openEmpty();
    ucol_getContractionsAndExpansions(root, set, nullptr, false, &status);
    Check(status, "ucol_getContractionsAndExpansions");
    const int32_t count = uset_getItemCount(set);
    for (int32_t i = 0; i < count; ++i) {
      UChar32 start = 0;
      UChar32 end = 0;
      UChar buffer[64];
      const int32_t length = uset_getItem(set, i, &start, &end, buffer, 64, &status);
      Check(status, "uset_getItem");
      if (length == 0) continue;  // a range of single characters
      std::u32string text;
      for (int32_t k = 0; k < length;) {
        UChar32 c = 0;
        U16_NEXT(buffer, k, length, c);
        text.push_back(static_cast<char32_t>(c));
      }
      if (text.size() < 2 || IsKept(text[0])) continue;
      std::vector<uint32_t> whole = Primaries(text);
      std::vector<uint32_t> one_by_one;
      bool plain = true;  // every character one the tables list by root
      for (const char32_t c : text) {
        if (IsKept(c) || listed.count(c) == 0) plain = false;
        const std::vector<uint32_t> p = Primaries(std::u32string(1, c));
        one_by_one.insert(one_by_one.end(), p.begin(), p.end());
      }
      if (whole != one_by_one && plain && text.size() <= 3) contractions[text] = whole;
    }
    uset_close(set);
  }

  // The gaps and the layout of the key bytes.
  gaps.resize(anchor_primary.size() + 1);
  auto note = [](uint32_t p) {
    bool is_anchor = false;
    size_t anchor = 0;
    const int gap = GapOf(p, &is_anchor, &anchor);
    if (!is_anchor) gaps[static_cast<size_t>(gap)].primaries.insert(p);
  };
  for (const auto& [c, p] : listed) {
    for (const uint32_t w : p) note(w);
  }
  for (const auto& [text, p] : contractions) {
    for (const uint32_t w : p) note(w);
  }
  for (size_t i = 1; i < 10; ++i) {
    if (!gaps[i].primaries.empty()) {
      std::fprintf(stderr, "make_root_weights: root has weights between its digits\n");
      return 1;
    }
  }
  int next = 0;
  for (int v = 0; v < '0'; ++v) Lay(&next, v);
  LayGap(&next, gaps[0]);
  for (size_t i = 0; i < anchor_primary.size(); ++i) {
    Lay(&next, anchor_value[i]);
    LayGap(&next, gaps[i + 1]);
    if (anchor_value[i] == '9') {
      for (int v = ':'; v < 'A'; ++v) Lay(&next, v);
    }
  }
  for (int v = '['; v < 'a'; ++v) Lay(&next, v);
  for (int v = '{'; v < 0x80; ++v) Lay(&next, v);
  Lay(&next, 0xAE);  // « and », as code page 437 has them
  Lay(&next, 0xAF);
  other_lead = next++;
  payload_bytes[other_lead] = 3;
  if (next > 256) {
    std::fprintf(stderr, "make_root_weights: %d lead bytes do not fit\n", next);
    return 1;
  }

  // The runs of the listed characters.
  std::vector<Run> runs;
  std::vector<uint32_t> expansions;
  const char32_t kLongestRun = 512;
  const char32_t kHangulFirst = 0xAC00;
  const char32_t kHangulLast = 0xD7A3;
  for (const auto& [c, p] : listed) {
    if (c >= kHangulFirst && c <= kHangulLast) continue;  // by their jamo
    Run run{c, c, 0, 0};
    if (p.empty()) {
      run.kind = 0;
    } else if (p.size() == 1) {
      run.kind = 1;
      run.value = WeightOf(p[0]);
    } else {
      run.kind = 3;
      run.value = static_cast<uint32_t>(expansions.size()) | (static_cast<uint32_t>(p.size()) << 24);
      for (const uint32_t w : p) expansions.push_back(WeightOf(w));
    }
    if (!runs.empty() && runs.back().last + 1 == c) {
      Run& last = runs.back();
      const uint32_t lead = last.value >> 24;
      const uint32_t unit = 1u << (8 * (3 - payload_bytes[lead]));
      const uint32_t expected = last.value + (c - last.first) * unit;
      if (c - last.first >= kLongestRun) {
        runs.push_back(run);
        continue;
      }
      if (run.kind == last.kind && (run.kind == 0 || (run.kind == 1 && run.value == last.value))) {
        last.last = c;
        continue;
      }
      if (run.kind == 1 && (last.kind == 2 || (last.kind == 1 && last.first == last.last)) &&
          run.value == expected && (expected >> 24) == lead) {
        last.kind = 2;
        last.last = c;
        continue;
      }
    }
    runs.push_back(run);
  }

  UVersionInfo cldr;
  ulocdata_getCLDRVersion(cldr, &status);
  Check(status, "ulocdata_getCLDRVersion");
  std::printf("// Generated by sorter/order/make_root_weights from the root collation of\n");
  std::printf("// ICU %s (CLDR %d.%d, Unicode %s): do not edit.\n", U_ICU_VERSION, cldr[0], cldr[1],
    U_UNICODE_VERSION);
  std::printf("#include \"sorter/order/root_weights.h\"\n\n");
  std::printf("const char kRootCollationVersion[] = \"ICU %s, CLDR %d.%d, Unicode %s\";\n\n",
    U_ICU_VERSION, cldr[0], cldr[1], U_UNICODE_VERSION);
  std::printf("const uint32_t kKeptWeights[256] = {\n");
  for (int i = 0; i < 256; i += 8) {
    std::printf("   ");
    for (int k = i; k < i + 8; ++k) std::printf(" 0x%X,", kept_weight[k]);
    std::printf("\n");
  }
  std::printf("};\n\n");
  std::printf("const uint8_t kPayloadBytes[256] = {\n");
  for (int i = 0; i < 256; i += 16) {
    std::printf("   ");
    for (int k = i; k < i + 16; ++k) std::printf(" %d,", payload_bytes[k]);
    std::printf("\n");
  }
  std::printf("};\n\n");
  std::printf("const uint32_t kOtherWeight = 0x%X;\n\n", static_cast<uint32_t>(other_lead) << 24);
  std::printf("const RootRun kRootRuns[] = {\n");
  for (const Run& r : runs) {
    std::printf("    {0x%X, %s, %u, 0x%X},\n", static_cast<unsigned>(r.first), KindName(r.kind),
      static_cast<unsigned>(r.last - r.first), r.value);
  }
  std::printf("};\n");
  std::printf("const size_t kRootRunCount = sizeof kRootRuns / sizeof kRootRuns[0];\n\n");
  std::printf("const uint32_t kRootExpansions[] = {\n");
  for (size_t i = 0; i < expansions.size(); i += 6) {
    std::printf("   ");
    for (size_t k = i; k < std::min(i + 6, expansions.size()); ++k) std::printf(" 0x%X,", expansions[k]);
    std::printf("\n");
  }
  std::printf("};\n\n");
  std::printf("const RootContraction kRootContractions[] = {\n");
  for (const auto& [text, p] : contractions) {
    if (p.size() > 4) {
      std::fprintf(stderr, "make_root_weights: a contraction of %zu weights\n", p.size());
      return 1;
    }
    std::printf("    {{");
    for (size_t k = 0; k < 3; ++k) std::printf("%s0x%X", k ? ", " : "", k < text.size() ? static_cast<unsigned>(text[k]) : 0u);
    std::printf("}, %zu, {", p.size());
    for (size_t k = 0; k < 4; ++k) std::printf("%s0x%X", k ? ", " : "", k < p.size() ? WeightOf(p[k]) : 0u);
    std::printf("}},\n");
  }
  std::printf("};\n");
  std::printf("const size_t kRootContractionCount = sizeof kRootContractions / sizeof kRootContractions[0];\n");
  ucol_close(root);
  return 0;
}
