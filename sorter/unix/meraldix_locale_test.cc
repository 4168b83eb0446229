// meraldix --locale end to end: the languages' own orders on small
// fixtures written out, every option against the order ICU's collators
// give (computed here with ICU), the names refused and the environment's
// language for an empty --locale=.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/program_run.h"

#if defined(DOSTEXT_TEST_ICU)
#include <unicode/ucol.h>
#endif

namespace {

using Lines = std::vector<std::string>;

std::string Unix(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Why a row is left out under wine: the Windows program finds no ICU there.
const std::string kNoIcuUnderWine = "wine has no icu.dll: --locale says ICU is missing";

const std::string kTryHelp = "Try 'meraldix --help' for more information.\n";

#if defined(DOSTEXT_TEST_ICU)

// `lines` reversed, the second half first: in no sorted order.
Lines Shuffled(Lines lines) {
  std::reverse(lines.begin(), lines.end());
  std::rotate(lines.begin(), lines.begin() + lines.size() / 2, lines.end());
  return lines;
}

// Each language's own letters in the places it gives them, ties by its
// accents and case: the expected order written out.
TEST(MeraldixLocale, LanguagesSortTheirOwnLetters) {
  struct Language {
    const char* locale;
    Lines sorted;
  };
  const Language languages[] = {
      // å ä ö after z.
      {"sv", {"abc", "zebra", "\xC3\xA5ka", "\xC3\x85ka", "\xC3\xA4rm", "\xC3\xB6l"}},
      // æ ø å after z.
      {"da", {"abe", "zulu", "\xC3\xA6" "ble", "\xC3\xB8l", "\xC3\xA5l"}},
      {"nb_NO.UTF-8", {"and", "zoo", "\xC3\xA6rlig", "\xC3\xB8nske", "\xC3\xA5r"}},
      // ñ after n.
      {"es", {"nube", "nzz", "\xC3\xB1" "and\xC3\xBA", "oca"}},
      // ą after a, ł after l, ź and ż after z.
      {"pl", {"lud", "\xC5\x82" "ania", "maz", "m\xC4\x85ka", "zorza", "\xC5\xBA" "d\xC5\xBA" "b\xC5\x82o",
              "\xC5\xBC" "aba"}},
      // ç after c, ı before i.
      {"tr", {"cam", "\xC3\xA7" "ay", "da\xC4\x9F", "hayat", "\xC4\xB1l\xC4\xB1k", "inek", "jeton"}},
      // č after c, ch after h.
      {"cs-CZ", {"cesta", "\xC4\x8D" "aj", "hrad", "chata", "ivan"}},
      // ă and â letters of their own between a and b, the tones in their
      // order: a, à, ả, ã, á, ạ.
      {"vi", {"ma", "m\xC3\xA0", "m\xE1\xBA\xA3", "m\xC3\xA3", "m\xC3\xA1", "m\xE1\xBA\xA1",
              "m\xC4\x83", "m\xC4\x83n", "m\xC3\xA2", "m\xC3\xA2n", "mb", "n"}},
      // ü as ue.
      {"de@collation=phonebook", {"Mueller", "M\xC3\xBCller", "Muller", "Mulz"}},
      // the same with ü as u.
      {"de_DE", {"Mueller", "Muller", "M\xC3\xBCller", "Mulz"}},
  };
  std::vector<ProgramRun> runs;
  for (const Language& l : languages) {
    runs.push_back({.label = std::string("--locale ") + l.locale,
                    .args = {"--locale", l.locale}, .input = Unix(Shuffled(l.sorted)),
                    .output = Unix(l.sorted), .windows_differs = kNoIcuUnderWine, .error = ""});
  }
  CheckRuns(MERALDIX_PATH, runs);
}

// The order of ICU's collators for one language: primary strength decides
// (digit runs by value with `numbers`), then tertiary on whole lines, then
// code point; with `stable` lines of equal primary keys stay in input
// order, with `unique` the first of them alone is kept.
struct Reference {
  UCollator* primary[2];
  UCollator* tertiary[2];

  explicit Reference(const char* locale) {
    for (int n = 0; n < 2; ++n) {
      primary[n] = Open(locale, UCOL_PRIMARY, n != 0);
      tertiary[n] = Open(locale, UCOL_TERTIARY, n != 0);
    }
  }
  ~Reference() {
    for (int n = 0; n < 2; ++n) {
      ucol_close(primary[n]);
      ucol_close(tertiary[n]);
    }
  }
  static UCollator* Open(const char* locale, UColAttributeValue strength, bool numbers) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(locale, &status);
    ucol_setAttribute(c, UCOL_STRENGTH, strength, &status);
    ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    if (numbers) ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << locale;
    return c;
  }
  static int Compare(const UCollator* c, const std::string& a, const std::string& b) {
    UErrorCode status = U_ZERO_ERROR;
    return ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                            static_cast<int32_t>(b.size()), &status);
  }
};

struct Options {
  bool numbers = false;
  bool quotes = false;   // -i: " ' and the curly quotes left out
  bool stable = false;
  bool unique = false;
  bool reverse = false;
  int field = 0;         // -t , -k F,F; 0: the whole line
  int then_field = 0;    // a second key, -k G,G, for lines of equal first keys
};

std::string WithoutQuotes(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"' || s[i] == '\'') continue;
    // U+201C and U+201D
    if (s.compare(i, 3, "\xE2\x80\x9C") == 0 || s.compare(i, 3, "\xE2\x80\x9D") == 0) {
      i += 2;
      continue;
    }
    out += s[i];
  }
  return out;
}

std::string FieldOf(const std::string& line, int field) {
  if (field == 0) return line;
  size_t start = 0;
  for (int f = 1; f < field; ++f) {
    const size_t comma = line.find(',', start);
    if (comma == std::string::npos) return "";
    start = comma + 1;
  }
  const size_t end = line.find(',', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

Lines ReferenceSorted(const Reference& r, Lines lines, const Options& o) {
  const auto key = [&](const std::string& line) {
    const std::string k = FieldOf(line, o.field);
    return o.quotes ? WithoutQuotes(k) : k;
  };
  const auto primary = [&](const std::string& a, const std::string& b) {
    return Reference::Compare(r.primary[o.numbers], key(a), key(b));
  };
  std::stable_sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
    int c = primary(a, b);
    if (c == 0 && o.then_field != 0)
      c = Reference::Compare(r.primary[o.numbers], FieldOf(a, o.then_field),
                             FieldOf(b, o.then_field));
    if (c == 0 && !o.stable && !o.unique) {
      c = Reference::Compare(r.tertiary[o.numbers], o.quotes ? WithoutQuotes(a) : a,
                             o.quotes ? WithoutQuotes(b) : b);
      if (c == 0) c = a.compare(b);
    }
    return o.reverse ? c > 0 : c < 0;
  });
  if (o.unique) {
    Lines kept;
    for (const std::string& line : lines) {
      if (kept.empty() || primary(kept.back(), line) != 0) kept.push_back(line);
    }
    lines = kept;
  }
  return lines;
}

// Words in Swedish letters, many differing in case and accents alone, with
// numbers and quotes: `count` lines "word NUMBER" or, with `fields`,
// "NUMBER,word,NUMBER".
Lines SwedishLines(size_t count, bool fields) {
  static const char* const kSyllables[] = {
      "a", "\xC3\xA5", "\xC3\xA4", "\xC3\xB6", "o", "e", "\xC3\xA9", "ka", "Ka", "str\xC3\xB6",
      "m", "V", "w", "\xC3\x85", "\xC3\x84", "\"", "\xE2\x80\x9C", "z", "th", "u", "\xC3\xBC", "y"};
  constexpr size_t kCount = sizeof kSyllables / sizeof kSyllables[0];
  Lines lines;
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (size_t i = 0; i < count; ++i) {
    std::string word;
    const size_t length = 1 + next() % 4;
    for (size_t k = 0; k < length; ++k) word += kSyllables[next() % kCount];
    const std::string number = std::to_string(next() % 120);
    lines.push_back(fields ? number + "," + word + "," + std::to_string(next() % 5)
                           : word + " " + number);
  }
  return lines;
}

TEST(MeraldixLocale, EveryOptionAsIcuOrders) {
  const Reference sv("sv");
  const Lines words = SwedishLines(600, false);
  const Lines fields = SwedishLines(600, true);
  const Lines many = SwedishLines(30000, false);
  // Keys alike in their first 30 bytes and more: the merge reads them on.
  Lines long_keys;
  for (const std::string& word : SwedishLines(3000, false))
    long_keys.push_back("\xC3\x84rtsoppa och pannkakor p\xC3\xA5 torsdag " + word);
  const Lines sorted = ReferenceSorted(sv, words, {});
  Lines half_a(words.begin(), words.begin() + 300);
  Lines half_b(words.begin() + 300, words.end());
  half_a = ReferenceSorted(sv, half_a, {});
  half_b = ReferenceSorted(sv, half_b, {});
  Lines disordered = sorted;
  std::swap(disordered[100], disordered[101]);
  const auto first_out_of_order = [&] {
    // The line -c names: the first whose predecessor sorts after it.
    for (size_t i = 1; i < disordered.size(); ++i) {
      const Lines pair = ReferenceSorted(sv, {disordered[i - 1], disordered[i]}, {});
      if (pair[0] != disordered[i - 1]) return i;
    }
    return size_t{0};
  }();
  ASSERT_GT(first_out_of_order, 0u);
  const std::vector<ProgramRun> runs = {
      {.label = "whole lines", .args = {"--locale", "sv"}, .input = Unix(words),
       .output = Unix(sorted), .error = ""},
      {.label = "-k 2,2 -t ,: the second field compared by the language",
       .args = {"--locale=sv_SE.UTF-8", "-t", ",", "-k", "2,2"}, .input = Unix(fields),
       .output = Unix(ReferenceSorted(sv, fields, {.field = 2})), .error = ""},
      {.label = "-k 2,2 -k 3,3: lines of equal first keys by the second",
       .args = {"--locale", "sv", "-t", ",", "-k", "2,2", "-k", "3,3"}, .input = Unix(fields),
       .output = Unix(ReferenceSorted(sv, fields, {.field = 2, .then_field = 3})), .error = ""},
      {.label = "-n: digit runs by value",
       .args = {"--locale", "sv", "-n"}, .input = Unix(words),
       .output = Unix(ReferenceSorted(sv, words, {.numbers = true})), .error = ""},
      {.label = "-i: quotes left out",
       .args = {"--locale", "sv", "-i"}, .input = Unix(words),
       .output = Unix(ReferenceSorted(sv, words, {.quotes = true})), .error = ""},
      {.label = "-u: one line of equal primary keys, the first",
       .args = {"--locale", "sv", "-u"}, .input = Unix(words),
       .output = Unix(ReferenceSorted(sv, words, {.unique = true})), .error = ""},
      {.label = "-s: equal primary keys in input order",
       .args = {"--locale", "sv", "-s"}, .input = Unix(words),
       .output = Unix(ReferenceSorted(sv, words, {.stable = true})), .error = ""},
      {.label = "-r: the whole order reversed",
       .args = {"--locale", "sv", "-r"}, .input = Unix(words),
       .output = Unix(ReferenceSorted(sv, words, {.reverse = true})), .error = ""},
      {.label = "-S 1K: runs in temporary files and their merge, on threads",
       .args = {"--locale", "sv", "-S", "1K", "-T", "tmp", "--parallel", "4", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(many)}},
       .output = Unix(ReferenceSorted(sv, many, {})),
       .after = {{"tmp/"}, {"in.txt", Unix(many)}}, .error = ""},
      {.label = "-S 1K: keys alike far into them, through runs",
       .args = {"--locale", "sv", "-S", "1K", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(long_keys)}},
       .output = Unix(ReferenceSorted(sv, long_keys, {})),
       .after = {{"tmp/"}, {"in.txt", Unix(long_keys)}}, .error = ""},
      {.label = "-u -S 1K: the first of each key over the runs",
       .args = {"--locale", "sv", "-u", "-S", "1K", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(many)}},
       .output = Unix(ReferenceSorted(sv, many, {.unique = true})),
       .after = {{"tmp/"}, {"in.txt", Unix(many)}}, .error = ""},
      {.label = "-m: two sorted inputs merged",
       .args = {"--locale", "sv", "-m", "a.txt", "b.txt"},
       .before = {{"a.txt", Unix(half_a)}, {"b.txt", Unix(half_b)}}, .output = Unix(sorted),
       .after = {{"a.txt", Unix(half_a)}, {"b.txt", Unix(half_b)}}, .error = ""},
      {.label = "-c: in the language's order", .args = {"--locale", "sv", "-c"},
       .input = Unix(sorted), .error = ""},
      {.label = "-c: out of it", .args = {"--locale", "sv", "-c"},
       .input = Unix(disordered), .status = 1,
       .error = "meraldix: -:" + std::to_string(first_out_of_order + 1) +
                ": disorder: " + disordered[first_out_of_order] + "\n"},
      {.label = "-c on the default order's output: out of the language's",
       .args = {"--locale", "sv", "-c"}, .input = Unix({"\xC3\xA4rm", "zebra"}), .status = 1,
       .error = "meraldix: -:2: disorder: zebra\n"},
      {.label = "-o onto its input", .args = {"--locale", "sv", "-o", "in.txt", "in.txt"},
       .before = {{"in.txt", Unix(words)}}, .after = {{"in.txt", Unix(sorted)}}, .error = ""},
      {.label = "a NUL is a character of the line: -u keeps both, the shorter first",
       .args = {"--locale", "sv", "-u"}, .input = std::string("1\0\n1\nb\0a\nb\0" "b\nba\n", 16),
       .output = std::string("1\n1\0\nb\0a\nb\0" "b\nba\n", 16), .error = ""},
      {.label = "a NUL is a character of the line under -n too",
       .args = {"--locale", "sv", "-n", "-u"}, .input = std::string("1\0\n01\n", 6),
       .output = std::string("01\n1\0\n", 6), .error = ""},
      {.label = "-z: lines ended by NUL",
       .args = {"--locale", "sv", "-z"}, .input = std::string("\xC3\xB6l\0zebra\0", 10),
       .output = std::string("zebra\0\xC3\xB6l\0", 10), .error = ""},
  };
  std::vector<ProgramRun> rows = runs;
  for (ProgramRun& row : rows) row.windows_differs = kNoIcuUnderWine;
  CheckRuns(MERALDIX_PATH, rows);
}

// Most lines' keys are made from a table of the language's simple letters,
// the others' by ICU: lines of both kinds alike far into them (letters
// and the same letters decomposed, contractions, digits, other scripts)
// in one input, large enough to be sorted on threads, in the order ICU's
// collators give, with -u and -r too.
TEST(MeraldixLocale, LinesOfEveryKindMeetInOneOrder) {
  static const char* const kPieces[] = {
      "a", "A", "ch", "c", "h", "l", "L", "\xC3\xA4", "a\xCC\x88", "\xC3\xA5", "a\xCC\x8A",
      "o", "\xC3\xB6", "s", "\xC3\x9F", "z", "\xC5\xBC", "\xC5\x82", "\xC4\x8D", "l\xC2\xB7",
      "\xD0\xB8", "\xD0\xB9", "\xD0\xB8\xCC\x86", "7", "10", "-", " ", "\xE4\xB8\xAD", "e",
      "\xC3\xA9", "n", "\xC3\xB1"};
  constexpr size_t kCount = sizeof kPieces / sizeof kPieces[0];
  uint32_t seed = 99;
  const auto next = [&seed](size_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  // Lines of a few shared beginnings, so that many agree in their first
  // eight key bytes and more.
  const std::string beginnings[] = {"", "schl\xC3\xB6", "Stra\xC3\x9F" "en", "chata ch"};
  Lines lines;
  for (size_t i = 0; i < 60000; ++i) {
    std::string line = beginnings[next(4)];
    const size_t length = 1 + next(6);
    for (size_t k = 0; k < length; ++k) line += kPieces[next(kCount)];
    lines.push_back(line);
  }
  std::vector<ProgramRun> runs;
  for (const char* locale : {"de", "sv", "cs", "pl", "ru"}) {
    const Reference reference(locale);
    runs.push_back({.label = std::string("--locale ") + locale, .args = {"--locale", locale},
                    .input = Unix(lines), .output = Unix(ReferenceSorted(reference, lines, {})),
                    .windows_differs = kNoIcuUnderWine, .error = ""});
  }
  const Reference cs("cs");
  runs.push_back({.label = "--locale cs -u", .args = {"--locale", "cs", "-u"},
                  .input = Unix(lines),
                  .output = Unix(ReferenceSorted(cs, lines, {.unique = true})),
                  .windows_differs = kNoIcuUnderWine, .error = ""});
  runs.push_back({.label = "--locale cs -r", .args = {"--locale", "cs", "-r"},
                  .input = Unix(lines),
                  .output = Unix(ReferenceSorted(cs, lines, {.reverse = true})),
                  .windows_differs = kNoIcuUnderWine, .error = ""});
  CheckRuns(MERALDIX_PATH, runs);
}

#endif  // DOSTEXT_TEST_ICU

TEST(MeraldixLocale, NamesWithoutAnOrderAreRefused) {
#if !defined(DOSTEXT_TEST_ICU)
  GTEST_SKIP() << "built without ICU";
#endif
  const auto refused = [](const std::string& name) {
    return "meraldix: no language order for '" + name +
           "' (ICU knows no collation of that language)\n" + kTryHelp;
  };
  // Run through env, the environment's language Swedish: a name refused
  // is not taken from it. Nothing is written, -o's file not made.
  std::vector<ProgramRun> runs;
  for (const std::string name : {"xx", "zz_ZZ.UTF-8", "C", "C.UTF-8", "POSIX"}) {
    runs.push_back({.label = "--locale " + name,
                    .args = {"LC_ALL=sv_SE.UTF-8", MERALDIX_PATH, "--locale", name, "-o",
                             "out.txt"},
                    .input = "b\na\n", .status = 2, .windows_differs = kNoIcuUnderWine,
                    .error = refused(name)});
  }
  runs.push_back({.label = "--locale= and no language in the environment",
                  .args = {"-u", "LC_ALL", "-u", "LC_COLLATE", "-u", "LANG", MERALDIX_PATH,
                           "--locale="},
                  .input = "b\na\n", .status = 2, .windows_differs = kNoIcuUnderWine,
                  .error = "meraldix: --locale= takes the language from LC_ALL, LC_COLLATE "
                           "or LANG, and none is set\n" + kTryHelp});
  runs.push_back({.label = "--locale= and an environment's name without an order",
                  .args = {"LC_ALL=C.UTF-8", MERALDIX_PATH, "--locale="},
                  .input = "b\na\n", .status = 2, .windows_differs = kNoIcuUnderWine,
                  .error = refused("C.UTF-8")});
  CheckRuns("/usr/bin/env", runs);
}

// The environment's language counts for --locale= alone: LC_ALL, then
// LC_COLLATE, then LANG; without --locale it changes nothing.
TEST(MeraldixLocale, AnEmptyLocaleTakesTheEnvironments) {
#if !defined(DOSTEXT_TEST_ICU)
  GTEST_SKIP() << "built without ICU";
#endif
  const std::string in = Unix({"\xC3\xA4rm", "zebra", "arm"});
  const std::string swedish = Unix({"arm", "zebra", "\xC3\xA4rm"});
  const std::string default_order = Unix({"arm", "\xC3\xA4rm", "zebra"});
  const std::vector<ProgramRun> runs = {
      {.label = "LC_ALL first",
       .args = {"LC_ALL=sv_SE.UTF-8", "LC_COLLATE=de_DE.UTF-8", "LANG=de_DE.UTF-8",
                MERALDIX_PATH, "--locale="},
       .input = in, .output = swedish, .error = ""},
      {.label = "then LC_COLLATE",
       .args = {"-u", "LC_ALL", "LC_COLLATE=sv_SE", "LANG=de_DE.UTF-8", MERALDIX_PATH,
                "--locale="},
       .input = in, .output = swedish, .error = ""},
      {.label = "then LANG",
       .args = {"-u", "LC_ALL", "-u", "LC_COLLATE", "LANG=sv", MERALDIX_PATH, "--locale", ""},
       .input = in, .output = swedish, .error = ""},
      {.label = "an empty LC_ALL counts as none",
       .args = {"LC_ALL=", "LC_COLLATE=sv_SE.UTF-8", MERALDIX_PATH, "--locale="},
       .input = in, .output = swedish, .error = ""},
      {.label = "without --locale the environment changes nothing",
       .args = {"LC_ALL=sv_SE.UTF-8", MERALDIX_PATH, "--"}, .input = in,
       .output = default_order, .error = ""},
  };
  std::vector<ProgramRun> rows = runs;
  for (ProgramRun& row : rows) row.windows_differs = kNoIcuUnderWine;
  CheckRuns("/usr/bin/env", rows);
}

// The static program maps ICU's data from the system's ICU package: where
// it cannot be opened (the package not installed), --locale says so.
TEST(MeraldixLocale, WithoutIcusDataLocaleSaysSo) {
#if !defined(DOSTEXT_TEST_ICU_DATA_FILE)
  GTEST_SKIP() << "this build links ICU's data";
#else
  CheckRuns(MERALDIX_PATH, {
      {.label = "every file missing", .args = {"--locale", "sv"}, .input = "b\na\n",
       .status = 2,
       .error = "meraldix: the language order 'sv' needs ICU's data, " DOSTEXT_TEST_ICU_DATA_FILE
                ", which is missing\n" + kTryHelp,
       .strace = {"-e", "inject=openat:error=ENOENT:when=1+"}},
  });
#endif
}

// Under wine the Windows program finds no icu.dll: --locale says so.
TEST(MeraldixLocale, WithoutTheSystemsIcuLocaleSaysSo) {
  if (!UnderWine()) GTEST_SKIP() << "the system's ICU is missing under wine only";
  CheckRuns(MERALDIX_PATH, {
      {.label = "--locale sv", .args = {"--locale", "sv"}, .input = "b\na\n", .status = 2,
       .error = "meraldix: the language order 'sv' needs the system's ICU (icu.dll, Windows 10 "
                "version 1903 or later), which is missing\n" + kTryHelp},
  });
}

}  // namespace
