// What MERALDIX prints, for the expected output of its run tables.
#ifndef TESTING_MERALDIX_EXPECTED_H_
#define TESTING_MERALDIX_EXPECTED_H_

#include <cstddef>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "textio/dos/textio.h"

// The banner every run starts with.
std::string Banner();

// The dots shown while `lines` lines are read or written.
std::string Dots(size_t lines);

// "Reading from" with its dots when the run stores `stored`; `reports` is
// what the reading says about long lines.
std::string ReadingReport(const std::string& in_name,
                          const std::vector<std::string>& stored,
                          const std::string& reports = "");

// The counts for `stored`, and the sort's line with `plus` marks.
std::string SortingReport(const std::vector<std::string>& stored, size_t plus = 0);

// "Writing to" with its dots.
std::string WritingReport(const std::string& out_name,
                          const std::vector<std::string>& stored);

// Everything a run prints from "Reading from" to "End sorting".
std::string ReadAndSortReport(const std::string& in_name,
                              const std::vector<std::string>& stored,
                              size_t plus = 0, const std::string& reports = "");

// Everything a run prints from "Reading from" on when it also writes the
// lines out.
std::string SortReport(const std::string& in_name, const std::string& out_name,
                       const std::vector<std::string>& stored, size_t plus = 0,
                       const std::string& reports = "");

// The usual input and its sorted output. Inline, so that they are set up
// before any constant of a test that is built from them.
inline const std::vector<std::string> kFruit = {"pear", "Apple", "fig"};
inline const std::vector<std::string> kFruitSorted = {"Apple", "fig", "pear"};
inline const FileState kFruitIn = {"in.txt", Dos(kFruit)};

#endif  // TESTING_MERALDIX_EXPECTED_H_
