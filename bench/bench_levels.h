// bench_levels.h - the vector levels the benchmarks measure. On x86-64 the
// base level is measured twice: `sse2`, its SSE2 build, which is all some
// x86-64 CPUs have, and `sse4.1`, the build the renderer picks where the
// CPU has SSE4.1. The other names are the renderer's own.
#pragma once

#include <string>
#include <vector>

#include "bench_list.h"
#include "graphics/raster.h"
#include "graphics/raster_vector.h"

struct BenchLevel {
  int level = ferro::kLevelScalar;
  bool sse41 = true;  // the base level may take its SSE4.1 build
  std::string name;
};

// The level a name gives (false for a name no level of this architecture
// has); *runs tells whether this CPU has it.
inline bool BenchLevelNamed(const std::string &name, BenchLevel *out, bool *runs) {
#if defined(__x86_64__)
  if (name == "sse4.1") {
    *out = BenchLevel{ferro::kLevelBase, true, name};
    *runs = ferro::RasterCpuHasSse41() && ferro::RasterCpuVectorLevel() >= ferro::kLevelBase;
    return true;
  }
#endif
  const int level = ferro::RasterLevelFromName(name.c_str());
  if (level < 0) return false;
  *out = BenchLevel{level, level != ferro::kLevelBase, name};
  *runs = level <= ferro::RasterCpuVectorLevel();
  return true;
}

// The levels of a comma-separated list that this CPU has, or, for an empty
// list, every level it has from `lowest` up. False on an unknown name.
inline bool BenchLevels(const std::string &list, int lowest, std::vector<BenchLevel> *out) {
  std::vector<std::string> names = SplitList(list);
  if (list.empty()) {
    for (int level = lowest; level <= ferro::RasterCpuVectorLevel(); level++) {
      names.push_back(ferro::RasterLevelName(level));
#if defined(__x86_64__)
      if (level == ferro::kLevelBase) names.push_back("sse4.1");
#endif
    }
  }
  for (const std::string &name : names) {
    BenchLevel level;
    bool runs = false;
    if (!BenchLevelNamed(name, &level, &runs)) return false;
    if (runs) out->push_back(level);
  }
  return true;
}

inline void UseBenchLevel(const BenchLevel &level) {
  ferro::SetRasterVectorLevel(level.level);
#if defined(__x86_64__)
  ferro::SetRasterBaseSse41(level.sse41);
#endif
}

inline void UseBestLevel() { UseBenchLevel(BenchLevel{ferro::kLevelMax, true, ""}); }
