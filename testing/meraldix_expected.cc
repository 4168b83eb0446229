/*
 * Builds the text a sort run is expected to print, with CR LF line ends, from the lines the run
 * should store. The reading, sorting and writing parts are joined in the order they appear on
 * screen, and all take the same `stored`, so dots and counts agree. The banner is not part of
 * these joins.
 */
#include "testing/meraldix_expected.h"

#include "sorter/dos/line_pool.h"

#include "sorter/dos/meraldix_usage.h"

// Dos() ends every element with CR LF, the usage text included.
std::string Banner() {
  return Dos({
      "MERALDIX   1.0   27-IV-1993",
      "Sorts *.TXT files (respecting accent and umlaut letters, \xE1 -> SS).",
      "Option: /I = ignore \" ' ` \xAE \xAF",
      "        /N = sort numbers (e.g.: 10 is after 2)",
      "Max. char. per line: 255",
      "Max. source lines:   5000",
      "Max. sort length:    80",
      "Memory available:    " + std::to_string(kLinePoolSize),
      std::string(kMeraldixUsage),
  });
}

// Whole hundreds only: 99 lines give no dot, 250 give two.
std::string Dots(size_t lines) { return std::string(lines / 100, '.'); }

std::string ReadingReport(const std::string& in_name,
                          const std::vector<std::string>& stored,
                          const std::string& reports) {
  // `reports` goes in unchanged before the dots, so it must bring its own line ends.
  return "Reading from " + in_name + " " + reports + Dots(stored.size()) + "\r\n";
}

// Each line takes its length plus one byte from the pool: "pear", "Apple" and "fig" use 5 + 6 + 4
// = 15.
std::string SortingReport(const std::vector<std::string>& stored, size_t plus) {
  int used = 0;
  for (const std::string& line : stored) used += static_cast<int>(line.size()) + 1;
  return "Source lines:     " + std::to_string(stored.size()) + "\r\n" +
         "Memory available: " + std::to_string(kLinePoolSize - used) + "\r\n" +
         "Sorting \r\n" + std::string(plus, '+') + "\r\nEnd sorting\r\n";
}

std::string WritingReport(const std::string& out_name,
                          const std::vector<std::string>& stored) {
  return "Writing to " + out_name + " " + Dots(stored.size()) + "\r\n";
}

std::string ReadAndSortReport(const std::string& in_name,
                              const std::vector<std::string>& stored, size_t plus,
                              const std::string& reports) {
  return ReadingReport(in_name, stored, reports) + SortingReport(stored, plus);
}

std::string SortReport(const std::string& in_name, const std::string& out_name,
                       const std::vector<std::string>& stored, size_t plus,
                       const std::string& reports) {
  return ReadAndSortReport(in_name, stored, plus, reports) +
         WritingReport(out_name, stored);
}
