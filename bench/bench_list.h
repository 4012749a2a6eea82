// bench_list.h - the benchmarks' comma-separated option values
// (--levels=avx2,sse2, --threads=1,2).
#pragma once

#include <string>
#include <vector>

// Splits at each comma and drops empty items, so "a,,b," gives {"a", "b"} and an empty text gives
// an empty list.
inline std::vector<std::string> SplitList(const std::string &text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Using <= lets a text ending in a comma run once more with an empty item, which is skipped.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}
