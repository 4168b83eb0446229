// Time of the .PRO check alone (no files, no console): CheckProBytes on a
// right file of 26,000 characters, the most a .PRO file holds, in lines of
// 32 pairs with CR LF and with LF line ends.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "checksum/pro_check.h"

namespace {

std::string MakeFile(const std::string& line_end) {
  const char* digits = "0123456789ABCDEF";
  std::mt19937 rng(1);
  std::string text;
  int characters = 0;
  for (int pair = 1; characters + 2 <= kImageCapacity; ++pair) {
    const unsigned value = rng() % 256;
    text += digits[value >> 4];
    text += digits[value & 15];
    characters += 2;
    if (pair % 32 == 0 && characters < kImageCapacity) {
      text += line_end;
      ++characters;
    }
  }
  return text;
}

void BM_CheckProBytes(benchmark::State& state) {
  const std::string text = MakeFile(state.range(0) == 0 ? "\r\n" : "\n");
  for (auto _ : state) benchmark::DoNotOptimize(CheckProBytes(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CheckProBytes)->ArgName("lf")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
