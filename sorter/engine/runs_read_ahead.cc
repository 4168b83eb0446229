#include "sorter/engine/runs_read_ahead.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace {

// The reading threads are woken once this share of the runs has a half
// to fill (or the merge waits).
constexpr size_t kWakeShare = 8;

// A half is never smaller than this.
constexpr uint64_t kLeastHalf = uint64_t{2} << 10;

}  // namespace

struct RunsReadAhead::Half {
  std::unique_ptr<unsigned char[]> bytes;
  size_t size = 0;  // of `bytes`
  size_t fill = 0;
  size_t tail = 0;  // where the line not ended in it starts
  std::vector<AheadLine> lines;
  bool filled = false;  // under the lock: its lines are there to take
  DosError error = kNoError;
  std::exception_ptr thrown;
  bool last = false;  // the part has no line after these
};

struct RunsReadAhead::Run {
  AheadPart part;
  int64_t next = 0;  // the offset of the next byte to read
  Half halves[2];
  // The reading side, under the lock: the half filled next, a thread
  // filling it, a half filled before it (whose unended line it takes on),
  // the part's last lines filled.
  int to_fill = 0;
  bool busy = false;
  bool filled_before = false;
  bool read_whole = false;
  // The merge's side: the half its lines come from (-1 before the first),
  // the next of them.
  int current = -1;
  size_t taken = 0;
};

size_t GrownRoom(size_t full, int64_t left) {
  return static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(4 * full),
                                               static_cast<int64_t>(full) + left));
}

RunsReadAhead::RunsReadAhead(const std::vector<AheadPart>& parts, char line_end, size_t block,
                             const LineOrder& order, int threads)
    : order_(order), line_end_(line_end) {
  // The blocks share the room of a block a part in proportion to the
  // parts' sizes, so that each part's half lasts the merge about as long.
  uint64_t bytes = 0;
  for (const AheadPart& part : parts) bytes += static_cast<uint64_t>(part.to - part.from);
  const uint64_t room = static_cast<uint64_t>(block) * parts.size();
  for (const AheadPart& part : parts) {
    runs_.push_back(std::make_unique<Run>());
    Run& run = *runs_.back();
    run.part = part;
    run.next = part.from;
    const uint64_t share =
        bytes == 0 ? block : room * static_cast<uint64_t>(part.to - part.from) / bytes;
    const size_t half = static_cast<size_t>(std::max<uint64_t>(share / 2, kLeastHalf));
    for (Half& h : run.halves) {
      h.bytes.reset(new unsigned char[half]);
      h.size = half;
    }
  }
  // Both halves of every run, in the order the merge takes them.
  for (int half = 0; half < 2; ++half) {
    for (size_t i = 0; i < runs_.size(); ++i) to_fill_.push_back(i);
  }
  wake_at_ = std::max<size_t>(1, runs_.size() / kWakeShare);
  readers_.reserve(static_cast<size_t>(std::max(threads, 1)));
  try {
    for (int i = 0; i < std::max(threads, 1); ++i) {
      readers_.push_back(std::make_unique<WorkerJob>([this] { Read(); }));
      if (!readers_.back()->Start()) {
        readers_.pop_back();
        break;  // the threads there are read
      }
    }
  } catch (...) {
    StopReading();
    throw;
  }
  if (readers_.empty())
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "no thread to read ahead");
}

RunsReadAhead::~RunsReadAhead() { StopReading(); }

void RunsReadAhead::StopReading() {
  {
    const std::lock_guard<std::mutex> held(lock_);
    stop_ = true;
  }
  for_reading_.notify_all();
  for (const std::unique_ptr<WorkerJob>& reader : readers_) reader->Wait();
}

DosError RunsReadAhead::Next(size_t part, const AheadLine** line) {
  Run& run = *runs_[part];
  if (run.current >= 0) {
    Half& h = run.halves[run.current];
    if (run.taken < h.lines.size()) {
      *line = &h.lines[run.taken++];
      return kNoError;
    }
    if (h.last) {
      *line = nullptr;
      return h.error;
    }
    bool wake = false;
    {
      const std::lock_guard<std::mutex> held(lock_);
      h.filled = false;
      if (!run.read_whole) to_fill_.push_back(part);
      // The reading thread woken for a few halves at once: the other half
      // of each run still holds lines.
      wake = readers_waiting_ > 0 && to_fill_.size() >= wake_at_;
    }
    if (wake) for_reading_.notify_all();
    run.current = 1 - run.current;
  } else {
    run.current = 0;
  }
  Half& h = run.halves[run.current];
  {
    std::unique_lock<std::mutex> held(lock_);
    while (!h.filled) {
      if (readers_waiting_ > 0) for_reading_.notify_all();
      merge_waits_ = true;
      for_lines_.wait(held);
    }
    merge_waits_ = false;
  }
  if (h.thrown) std::rethrow_exception(h.thrown);
  run.taken = 0;
  if (h.lines.empty()) {
    *line = nullptr;
    return h.error;
  }
  *line = &h.lines[run.taken++];
  return kNoError;
}

void RunsReadAhead::Read() {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    if (stop_) return;
    // The first run whose half is not being filled already (the two
    // halves of a run are filled one after the other).
    const auto next = std::find_if(to_fill_.begin(), to_fill_.end(),
                                   [&](size_t i) { return !runs_[i]->busy; });
    if (next == to_fill_.end()) {
      ++readers_waiting_;
      for_reading_.wait(held);
      --readers_waiting_;
      continue;
    }
    Run& run = *runs_[*next];
    to_fill_.erase(next);
    Half& h = run.halves[run.to_fill];
    run.busy = true;
    held.unlock();
    Fill(run);
    held.lock();
    h.filled = true;
    run.busy = false;
    run.filled_before = true;
    run.to_fill = 1 - run.to_fill;
    run.read_whole = h.last;
    if (merge_waits_) for_lines_.notify_one();
  }
}

// Fills the run's half `to_fill`: the line the half before it left unended
// first, then what one read gives (more where no line has ended yet: a
// line longer than the half grows it), cut into lines and keyed.
void RunsReadAhead::Fill(Run& run) {
  Half& h = run.halves[run.to_fill];
  const Half* before = run.filled_before ? &run.halves[1 - run.to_fill] : nullptr;
  h.lines.clear();
  h.fill = h.tail = 0;
  try {
    const size_t carried = before != nullptr ? before->fill - before->tail : 0;
    if (carried > h.size) {
      h.bytes.reset(new unsigned char[carried]);
      h.size = carried;
    }
    if (carried > 0) std::memcpy(h.bytes.get(), before->bytes.get() + before->tail, carried);
    h.fill = carried;
    size_t scanned = carried;
    for (;;) {
      const int64_t left = run.part.to - run.next;
      if (h.fill == h.size && left > 0) {
        const size_t grown = GrownRoom(h.size, left);
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[grown]);
        std::memcpy(bytes.get(), h.bytes.get(), h.fill);
        h.bytes = std::move(bytes);
        h.size = grown;
      }
      const size_t room =
          static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(h.size - h.fill), left));
      if (room > 0) {
        size_t got = 0;
        if (DosError err =
                ReadBytesAt(*run.part.file, run.next, h.bytes.get() + h.fill, room, &got)) {
          h.error = err;
          h.last = true;
          return;
        }
        if (got == 0) {
          h.error = kReadFault;  // the part was cut short
          h.last = true;
          return;
        }
        h.fill += got;
        run.next += static_cast<int64_t>(got);
      }
      const char* const text = reinterpret_cast<const char*>(h.bytes.get());
      for (;;) {
        const void* end = std::memchr(text + scanned, line_end_, h.fill - scanned);
        if (end == nullptr) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(end) - text);
        AheadLine line;
        line.text = std::string_view(text + h.tail, at - h.tail);
        FirstKeyWords(line.text, order_, line.words, &line.ended_in);
        h.lines.push_back(line);
        h.tail = scanned = at + 1;
      }
      scanned = h.fill;
      if (!h.lines.empty() || run.next >= run.part.to) break;
    }
    h.last = run.next >= run.part.to;
    // Every line of a part ends with its line end.
    if (h.last && h.tail != h.fill) h.error = kReadFault;
  } catch (...) {
    h.thrown = std::current_exception();
    h.last = true;
  }
}
