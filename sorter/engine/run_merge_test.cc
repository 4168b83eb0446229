#include "sorter/engine/run_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sorter/engine/sorted_output.h"
#include "testing/test_folder.h"

namespace {

using Lines = std::vector<std::string>;

DosError AppendTo(void* to, const unsigned char* bytes, size_t size) {
  static_cast<std::string*>(to)->append(reinterpret_cast<const char*>(bytes), size);
  return kNoError;
}

// Lines of few keys, each in several spellings: their order among equal
// keys shows whether the merge is stable.
Lines Spelled(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  const Lines spellings = {"apfel", "Apfel", "APFEL", "x10", "x010", "birne", "BIRNE", ""};
  Lines lines;
  for (size_t i = 0; i < count; ++i)
    lines.push_back(spellings[random() % spellings.size()] + std::to_string(random() % 20));
  return lines;
}

// Each of `cases` with each of `threads`.
template <typename Case>
std::vector<std::pair<Case, int>> Combined(const std::vector<Case>& cases,
                                           const std::vector<int>& threads) {
  std::vector<std::pair<Case, int>> combined;
  for (const Case& c : cases) {
    for (int t : threads) combined.push_back({c, t});
  }
  return combined;
}

struct MergeCase {
  const char* label;
  size_t fan_in;
  size_t runs;           // written before the last chunk
  size_t lines_per_run;
  size_t read_block;
  // The bytes written to scratch over the bytes of the runs at most: the
  // times a line is written, on average; a full pass writes every line
  // once, a last pass those of the runs it merges.
  double writes;
};

// Lines sorted `lines_per_run` at a time into runs, then merged with the
// last chunk: the whole comes out as a stable sort, and no line is written
// to scratch more often than the passes of a merge `fan_in` at a time take
// (a merge that rewrote what it merged before would write a line about
// once for every `fan_in` runs), and the last pass merges no more runs
// than it takes to leave `fan_in` - 1.
TEST(RunMergeTest, StableAndEachLineWrittenLogTimes) {
  PrepareLineOrder();
  const LineOrder order;
  const std::vector<MergeCase> cases = {
      {"few runs: merged with the chunk at once", 8, 5, 100, 64, 1},
      {"fan-in 2, 64 runs: six full passes", 2, 64, 50, 64, 1 + 6},
      // 100 runs, 34, 12, 4, then 3 of them merged into 1: 2 left.
      {"fan-in 3, 100 runs: three passes and a part of one", 3, 100, 40, 16, 4.81},
      // 300 runs, 19, then 5 of them merged into 1: 15 left.
      {"fan-in 16, 300 runs: a pass and a part of one", 16, 300, 20, 4096, 2.27},
      // 20 runs, 5, then 3 of them merged into 1: 3 left.
      {"a read block of one byte: lines grow its room", 4, 20, 30, 1, 2.6},
  };
  const std::string folder = MakeTempDir();
  // With three threads the merge (too little memory for ranges) reads the
  // runs ahead on two of them.
  for (const auto& [c, threads] : Combined(cases, {1, 3})) {
    SCOPED_TRACE(std::string(c.label) + ", " + std::to_string(threads) + " threads");
    const Lines lines = Spelled((c.runs + 1) * c.lines_per_run, static_cast<unsigned>(c.runs));
    SortedRuns runs;
    runs.folder = folder;
    runs.fan_in = c.fan_in;
    runs.read_block = c.read_block;
    runs.threads = threads;
    LineChunk chunk;
    uint64_t run_bytes = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(AddResult::kAdded, AddLine(chunk, lines[i]));
      if (i + 1 < lines.size() && chunk.count == c.lines_per_run) {
        SortChunk(chunk, order, 1);
        ASSERT_EQ(0, WriteRun(runs, chunk, order));
        run_bytes += ChunkBytes(chunk) - chunk.count * sizeof(ChunkLine) + chunk.count;
        ClearChunk(chunk);
      }
    }
    ASSERT_EQ(c.runs, runs.runs.size());
    SortChunk(chunk, order, 1);
    std::string merged;
    ByteWriter out;
    StartWritingTo(out, AppendTo, &merged);
    SortedOutput sorted{.writer = &out, .line_end = "\n"};
    ASSERT_EQ(0, MergeRuns(runs, chunk, order, sorted));
    Lines expected = lines;
    std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
      return CompareLines(a, b, order) < 0;
    });
    std::string expected_text;
    for (const std::string& line : expected) expected_text += line + "\n";
    EXPECT_EQ(expected_text, merged);
    // The share of a part pass is counted in runs; runs differ a little in
    // bytes.
    EXPECT_LE(static_cast<double>(runs.bytes_written),
              static_cast<double>(run_bytes) * c.writes * 1.02);
    EXPECT_TRUE(runs.runs.empty());
    EXPECT_EQ(-1, runs.files[0].host_file);
  }
  RemoveFolder(folder);
}

// Lines of `count` numbers drawn from `keys` (few keys: long stretches of
// equal keys, over many runs), some of them longer than a run keeps as a
// sample.
Lines Numbered(size_t count, unsigned keys, size_t long_every, unsigned seed) {
  std::mt19937 random(seed);
  Lines lines;
  for (size_t i = 0; i < count; ++i) {
    std::string line = "key " + std::to_string(random() % keys);
    if (long_every != 0 && i % long_every == 0) line += std::string(300 + i % 50, 'z');
    lines.push_back(line + (random() % 2 ? " A" : " a"));
  }
  return lines;
}

// Lines of three keys, each in two spellings (one key with -s, -u): many
// equal lines, which the merge in ranges splits by their place.
Lines ThreeKeys(size_t count, unsigned seed, bool column) {
  std::mt19937 random(seed);
  const Lines spellings = {"pear", "PEAR", "apple", "Apple", "fig", "FIG"};
  Lines lines;
  for (size_t i = 0; i < count; ++i) {
    const std::string& word = spellings[random() % spellings.size()];
    lines.push_back(column ? std::to_string(random() % 10) + " " + word : word);
  }
  return lines;
}

// Merges in ranges of keys on threads come out as the stable sort, as one
// thread's merge does: equal keys over range bounds, long lines that no
// sample keeps, every line long, a run of one key; many equal lines split
// among ranges by their place, with -u the first of each key kept across
// such a split.
TEST(RunMergeTest, RangesOnThreadsMergeAsOneThread) {
  PrepareLineOrder();
  struct Case {
    const char* label;
    Lines lines;
    LineOrder order;
    bool unique = false;  // of equal keys the first alone (the order stable)
    char line_end = '\n';
  };
  const std::vector<Case> cases = {
      {"many keys", Numbered(150000, 100000, 0, 1), {}},
      {"few keys, in input order", Numbered(150000, 40, 0, 2), {.stable = true}},
      {"a long line every 7", Numbered(100000, 5000, 7, 3), {}},
      {"every line long", Numbered(8000, 1000, 1, 4), {}},
      {"one key", Lines(250000, "same line"), {}},
      {"three keys, ties by text", ThreeKeys(600000, 5, false), {}},
      {"three keys, reversed", ThreeKeys(600000, 6, false), {.reverse = true}},
      {"three keys in input order", ThreeKeys(600000, 7, false), {.stable = true}},
      {"three keys, the first of each", ThreeKeys(600000, 8, false), {.stable = true}, true},
      {"a column of three keys, -k 2, the first of each", ThreeKeys(400000, 9, true),
       {.stable = true, .keys = {KeyDefinition{.start_field = 2}}}, true},
      {"a column of three keys, -k 2, ties by text", ThreeKeys(400000, 10, true),
       {.keys = {KeyDefinition{.start_field = 2}}}},
      {"the first of each key, a long line every 7", Numbered(100000, 5000, 7, 3),
       {.stable = true}, true},
      {"the first of each key, NUL-ended", Numbered(300000, 100000, 0, 1), {.stable = true},
       true, '\0'},
  };
  const std::string folder = MakeTempDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Lines expected = c.lines;
    std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
      return CompareLines(a, b, c.order) < 0;
    });
    if (c.unique) {
      expected.erase(std::unique(expected.begin(), expected.end(),
                                 [&](const auto& a, const auto& b) {
                                   return CompareLineKeys(a, b, c.order) == 0;
                                 }),
                     expected.end());
    }
    std::string expected_text;
    for (const std::string& line : expected) expected_text += line + c.line_end;
    // With a fan-in of 3, passes before the last merge, in ranges too.
    for (const auto& [threads, fan_in] : {std::pair{1, 16}, {4, 16}, {4, 3}}) {
      SortedRuns runs;
      runs.folder = folder;
      runs.fan_in = static_cast<size_t>(fan_in);
      runs.read_block = 1 << 20;  // memory for 4 threads with a fan-in of 3
      runs.threads = threads;
      runs.line_end = c.line_end;
      LineChunk chunk;
      for (size_t i = 0; i < c.lines.size(); ++i) {
        ASSERT_EQ(AddResult::kAdded, AddLine(chunk, c.lines[i]));
        if (i + 1 < c.lines.size() && chunk.count == c.lines.size() / 6) {
          ASSERT_EQ(0, WriteRun(runs, chunk, c.order));
          ClearChunk(chunk);
        }
      }
      ASSERT_GE(runs.runs.size(), 5u);
      SortChunk(chunk, c.order, threads);
      std::string merged;
      ByteWriter out;
      StartWritingTo(out, AppendTo, &merged);
      SortedOutput sorted{.writer = &out, .line_end = std::string_view(&c.line_end, 1),
                          .order = &c.order, .unique = c.unique};
      ASSERT_EQ(0, MergeRuns(runs, chunk, c.order, sorted));
      EXPECT_TRUE(expected_text == merged) << threads << " threads, fan-in " << fan_in;
    }
  }
  RemoveFolder(folder);
}

// An input of the caller's: lines handed out one at a time, each in the
// room of the one before (valid until the next call, as promised, and no
// longer), and kReadFault in place of line `fail_at` when set; a line out
// of order stops the merge with kGeneralFailure.
class VectorInput final : public SortedInput {
 public:
  VectorInput(Lines lines, size_t fail_at) : lines_(std::move(lines)), fail_at_(fail_at) {}
  DosError NextLine(std::string_view* line, bool* got) override {
    if (next_ == fail_at_) return kReadFault;
    *got = next_ < lines_.size();
    if (*got) {
      room_.assign(std::string(room_.size(), '~'));
      room_.replace(0, lines_[next_].size(), lines_[next_]);
      *line = std::string_view(room_).substr(0, lines_[next_++].size());
    }
    return kNoError;
  }
  std::string_view LineBefore() const override { return lines_[next_ - 2]; }
  DosError OutOfOrder() override {
    out_of_order_at_ = next_;
    return kGeneralFailure;
  }
  size_t next_ = 0;
  size_t out_of_order_at_ = 0;  // the number of the line out of order

 private:
  Lines lines_;
  size_t fail_at_;
  std::string room_ = std::string(64, '~');
};

// Inputs in order merged a batch at a time into runs, then with the last
// batch: the whole comes out as the stable sort of all their lines (of
// equal keys, the earlier input's first, also across batches and with
// -u), with more runs than the fan-in; an input that fails, or holds a
// line out of order (told by its first sixteen key bytes or by the whole
// line), stops the merge with its error, on its batch's run or in the last
// merge, and a failed batch adds no run.
TEST(RunMergeTest, InputsMergedInBatchesAsOne) {
  PrepareLineOrder();
  const LineOrder stable{.stable = true};
  const std::string folder = MakeTempDir();
  constexpr size_t kInputs = 23;
  std::vector<Lines> lines;
  Lines all;
  for (size_t i = 0; i < kInputs; ++i) {
    Lines input = Spelled(40 + 13 * i, static_cast<unsigned>(i));
    std::stable_sort(input.begin(), input.end(),
                     [&](const auto& a, const auto& b) { return CompareLines(a, b, stable) < 0; });
    all.insert(all.end(), input.begin(), input.end());
    lines.push_back(std::move(input));
  }
  std::stable_sort(all.begin(), all.end(),
                   [&](const auto& a, const auto& b) { return CompareLines(a, b, stable) < 0; });
  struct Case {
    const char* label;
    size_t batch;
    bool unique;
    size_t failing = kInputs;  // the input that fails, at its line 5
    Lines failing_lines = {};  // its lines instead, the 5th out of order
  };
  const Lines shared = {"a", "b", "c", "d shared prefix of more than sixteen bytes 1",
                        "d shared prefix of more than sixteen bytes 0", "e"};
  const std::vector<Case> cases = {
      {"one batch", kInputs, false},
      {"batches of 2: more runs than the fan-in", 2, false},
      {"batches of 5, -u", 5, true},
      {"batches of 5, an input of the second fails", 5, false, 7},
      {"batches of 5, an input of the last fails", 5, false, 21},
      {"batches of 5, an input of the second out of order", 5, false, 8,
       {"apfel", "birne", "birne", "Birne", "apfel", "x"}},
      {"batches of 5, an input of the last out of order past sixteen bytes", 5, false, 22,
       shared},
  };
  for (const auto& [c, threads] : Combined(cases, {1, 3})) {
    SCOPED_TRACE(std::string(c.label) + ", " + std::to_string(threads) + " threads");
    std::vector<std::unique_ptr<VectorInput>> inputs;
    for (size_t i = 0; i < kInputs; ++i)
      inputs.push_back(std::make_unique<VectorInput>(
          i == c.failing && !c.failing_lines.empty() ? c.failing_lines : lines[i],
          i == c.failing && c.failing_lines.empty() ? 5 : SIZE_MAX));
    SortedRuns runs;
    runs.folder = folder;
    runs.fan_in = 3;
    runs.read_block = 64;
    runs.threads = threads;
    std::vector<SortedInput*> batch;
    size_t next = 0;
    DosError err = kNoError;
    for (; err == kNoError && kInputs - next > c.batch; next += c.batch) {
      batch.clear();
      for (size_t i = next; i < next + c.batch; ++i) batch.push_back(inputs[i].get());
      const size_t before = runs.runs.size();
      err = AddMergedRun(runs, batch, stable);
      EXPECT_EQ(err == kNoError ? before + 1 : before, runs.runs.size());
    }
    std::string merged;
    if (err == kNoError) {
      batch.clear();
      for (size_t i = next; i < kInputs; ++i) batch.push_back(inputs[i].get());
      ByteWriter out;
      StartWritingTo(out, AppendTo, &merged);
      SortedOutput sorted{.writer = &out, .line_end = "\n", .order = &stable,
                          .unique = c.unique};
      err = MergeRunsAndInputs(runs, batch, stable, sorted);
      FlushBytes(out);
      EXPECT_TRUE(runs.runs.empty());
      EXPECT_EQ(-1, runs.files[0].host_file);
    }
    if (c.failing < kInputs) {
      EXPECT_EQ(c.failing_lines.empty() ? kReadFault : kGeneralFailure, err);
      EXPECT_EQ(kNoError, runs.error);  // the input's error, not the scratch file's
      EXPECT_EQ(5u, inputs[c.failing]->next_);
      EXPECT_EQ(c.failing_lines.empty() ? 0u : 5u, inputs[c.failing]->out_of_order_at_);
      continue;
    }
    ASSERT_EQ(kNoError, err);
    Lines expected = all;
    if (c.unique) {
      expected.erase(std::unique(expected.begin(), expected.end(),
                                 [&](const auto& a, const auto& b) {
                                   return CompareLineKeys(a, b, stable) == 0;
                                 }),
                     expected.end());
    }
    std::string expected_text;
    for (const std::string& line : expected) expected_text += line + "\n";
    EXPECT_TRUE(expected_text == merged);
    EXPECT_EQ(c.batch < kInputs, runs.bytes_written > 0);
  }
  RemoveFolder(folder);
}

}  // namespace
