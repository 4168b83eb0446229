// Fuzz target for the order of the sorter.
//
// Input: one byte of options (bit 0 ignore quotes, bit 1 sort numbers),
// then lines separated by LF, each cut to the longest stored line. The
// table is put in order by the production sort and, separately, by a plain
// transcription of the bidirectional exchange sort kept here, which
// compares neighbours with MakeSortKey and KeyGreater and exchanges them
// one pair at a time. Both must give the same order and the same number of
// exchanges, and ShakerSort must show one "+" for every hundred of them.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sorter/dos/sort_key.h"
#include "sorter/dos/line_sort.h"
#include "sorter/reference/sort_reference.h"
#include "testing/file_content.h"
#include "textio/dos/textio.h"

namespace {

// Enough lines for many passes while keeping an exchange sort quick.
constexpr int kMaxLines = 300;
constexpr int kExchangesPerMark = 100;

// The file standing for the console.
std::string console_name;


// Standard output goes to a file that is emptied before each sort and
// read back after it; it is written out at the end of every write, as for
// the console.
bool Prepare() {
  MakeScratchFolder();
  console_name = ScratchName("CONSOLE.TXT");
  int fd = open(console_name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || dup2(fd, 1) < 0) Fail("cannot take over standard output");
  close(fd);
  StandardOutput.char_device = true;
  BuildCollationMap();
  return true;
}

void EmptyConsole() {
  if (ftruncate(1, 0) != 0 || lseek(1, 0, SEEK_SET) != 0) Fail("cannot empty the console file");
}

std::string Shown(const std::vector<StoredLine>& table) {
  std::string text;
  for (size_t slot = 1; slot < table.size(); ++slot) {
    text.append(LineView(table[slot]));
    text += '|';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Prepare();
  (void)ready;
  FuzzInput in{data, size};
  uint8_t options = TakeByte(in);
  bool ignore_quotes = (options & 1) != 0;
  bool sort_numbers = (options & 2) != 0;

  std::vector<std::string> texts;
  std::string_view rest = TakeRest(in);
  while (!rest.empty() && static_cast<int>(texts.size()) < kMaxLines) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.size() > static_cast<size_t>(kMaxLineLength)) line = line.substr(0, kMaxLineLength);
    texts.emplace_back(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  const LineSet lines(texts);
  const int count = lines.count();
  const std::vector<StoredLine>& table = lines.table;

  std::vector<StoredLine> plain = table;
  int64_t plain_exchanges = ReferenceShakerSort(plain.data(), count, ignore_quotes, sort_numbers);

  std::vector<StoredLine> slots = table;
  int64_t exchanges = SortSlots(slots.data(), count, ignore_quotes, sort_numbers);
  if (slots != plain) Fail("SortSlots order", Shown(slots) + " wanted " + Shown(plain));
  if (exchanges != plain_exchanges) {
    Fail("SortSlots exchange count",
         std::to_string(exchanges) + " wanted " + std::to_string(plain_exchanges));
  }

  std::vector<StoredLine> shaken = table;
  EmptyConsole();
  ShakerSort(shaken.data(), count, ignore_quotes, sort_numbers);
  if (shaken != plain) Fail("ShakerSort order", Shown(shaken) + " wanted " + Shown(plain));
  const std::optional<std::string> console = FileContent(console_name);
  Check(console.has_value(), "cannot read the console file");
  std::string marks(static_cast<size_t>(plain_exchanges / kExchangesPerMark), '+');
  Check(*console == "Sorting \r\n" + marks + "\r\nEnd sorting\r\n", "ShakerSort output", *console);
  return 0;
}
