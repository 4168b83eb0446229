/*
 * Lays lines out in strings, sorts a table of pointers to them in place, and copies the texts out
 * in table order; a LineSet must outlive any use of its table's pointers.
 */
#include "sorter/sort_reference.h"

#include <utility>

#include "sorter/collation.h"

LineSet::LineSet(const std::vector<std::string>& lines) {
  storage.reserve(lines.size());
  for (const std::string& text : lines) storage.push_back(StoredBytes(text));
  // Taken only once `storage` is complete, since a string that moves may change the address of its
  // bytes.
  for (const std::string& bytes : storage) table.push_back(AsStoredLine(bytes));
}

std::vector<std::string> TextsOf(const std::vector<StoredLine>& table) {
  std::vector<std::string> texts;
  for (size_t slot = 1; slot < table.size(); ++slot) {
    texts.emplace_back(LineView(table[slot]));
  }
  return texts;
}

int64_t ReferenceShakerSort(StoredLine* table, int line_count,
                            bool ignore_quotes, bool sort_numbers) {
  int64_t exchanges = 0;
  auto compare = [&](int j) {
    const CountedString first = MakeSortKey(table[j - 1], ignore_quotes);
    const CountedString second = MakeSortKey(table[j], ignore_quotes);
    if (!KeyGreater(first, second, sort_numbers)) return false;
    std::swap(table[j - 1], table[j]);
    ++exchanges;
    return true;
  };
  int left = 2;
  int right = line_count;
  int last = line_count;
  do {
    for (int j = right; j >= left; --j) {
      if (compare(j)) last = j;
    }
    // Slots below `last` are settled. Keys 3 1 2: down gives 1 3 2, `last` 2, `left` 3; up gives 1
    // 2 3, `last` 3, `right` 2, done.
    left = last + 1;
    for (int j = left; j <= right; ++j) {
      if (compare(j)) last = j;
    }
    right = last - 1;
  } while (left <= right);
  return exchanges;
}
