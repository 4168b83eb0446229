// Time of the line sort alone (no files, no console), on 4999 lines in the
// shapes of bench/sort_bench.sh: random words, a long common prefix in
// reverse order, lines already in order, all lines equal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sorter/dos/sort_key.h"
#include "sorter/dos/line_sort.h"
#include "sorter/reference/sort_reference.h"

namespace {

constexpr int kLines = 4999;
constexpr char kLetters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

enum Shape { kRandom, kPrefix, kSorted, kEqual };

// Draws a length of 3 to 12 first and then the letters, all from the caller's generator, so each
// word depends on the draws made before it.
std::string RandomWord(std::mt19937& rng) {
  std::string word(std::uniform_int_distribution<int>(3, 12)(rng), ' ');
  // The array's size counts its closing NUL, so one is taken off to stay within the 52 letters.
  for (char& c : word) c = kLetters[rng() % (sizeof kLetters - 1)];
  return word;
}

std::string Folded(std::string line) {
  for (char& c : line) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return line;
}

// Seeds its own generator with 1 on every call, so a shape gives the same lines each time and its
// timings can be compared.
std::vector<std::string> MakeLines(Shape shape) {
  std::mt19937 rng(1);
  std::vector<std::string> lines;
  if (shape == kPrefix) {
    std::string prefix;
    for (int k = 0; k < 70; ++k) prefix += kLetters[rng() % (sizeof kLetters - 1)];
    for (int k = kLines; k >= 1; --k) {
      char tail[16];
      // Zero padding makes text order follow number order, so counting k down gives exact reverse
      // order; blank, 8 digits and NUL take 10 of the 16 bytes.
      std::snprintf(tail, sizeof tail, " %08d", k);
      lines.push_back(prefix + tail);
    }
  } else if (shape == kEqual) {
    lines.assign(kLines, "All lines of this file are the same line.");
  } else {
    for (int k = 0; k < kLines; ++k) lines.push_back(RandomWord(rng));
    if (shape == kSorted) {
      // Ordered without regard to case: "apple" comes before "Zoo", where plain byte order would
      // put the capital first.
      std::stable_sort(lines.begin(), lines.end(),
                       [](const std::string& a, const std::string& b) {
                         return Folded(a) < Folded(b);
                       });
    }
  }
  return lines;
}

void BM_SortSlots(benchmark::State& state) {
  BuildCollationMap();
  const std::vector<std::string> lines =
      MakeLines(static_cast<Shape>(state.range(0)));
  const LineSet set(lines);
  const std::vector<StoredLine>& input = set.table;
  std::vector<StoredLine> table(input.size());
  int64_t exchanges = 0;
  for (auto _ : state) {
    // Each round starts again from the unsorted input, not from what the last round left; the copy
    // is part of the measured time.
    std::copy(input.begin(), input.end(), table.begin());
    exchanges = SortSlots(table.data(), kLines, false, false);
    benchmark::DoNotOptimize(table.data());
  }
  state.counters["exchanges"] = static_cast<double>(exchanges);
}

BENCHMARK(BM_SortSlots)
    ->ArgName("shape")
    ->Arg(kRandom)
    ->Arg(kPrefix)
    ->Arg(kSorted)
    ->Arg(kEqual)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
