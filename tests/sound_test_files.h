// sound_test_files.h - small helpers for the sound tests: WAVE images built
// in memory, files on disk, running Debian's reference decoders.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/stream.h"

namespace soundtest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes &b, uint32_t v) {
  const size_t n = b.size();
  b.resize(n + 2);
  b[n] = static_cast<uint8_t>(v);
  b[n + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(Bytes &b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutTag(Bytes &b, const char *tag) {
  const size_t n = b.size();
  b.resize(n + 4);
  std::memcpy(&b[n], tag, 4);
}

struct Chunk {
  std::string id;
  Bytes body;
};

// A 16-byte PCM "fmt " chunk body.
inline Bytes FmtBody(int tag, int channels, int rate, int block, int bits) {
  Bytes b;
  Put16(b, static_cast<uint32_t>(tag));
  Put16(b, static_cast<uint32_t>(channels));
  Put32(b, static_cast<uint32_t>(rate));
  Put32(b, static_cast<uint32_t>(rate * block));
  Put16(b, static_cast<uint32_t>(block));
  Put16(b, static_cast<uint32_t>(bits));
  return b;
}

// RIFF WAVE from chunks; odd chunks get their pad byte.
inline Bytes Riff(const std::vector<Chunk> &chunks) {
  Bytes b;
  PutTag(b, "RIFF");
  Put32(b, 0);
  PutTag(b, "WAVE");
  for (const Chunk &c : chunks) {
    PutTag(b, c.id.c_str());
    Put32(b, static_cast<uint32_t>(c.body.size()));
    b.insert(b.end(), c.body.begin(), c.body.end());
    if (c.body.size() & 1) b.push_back(0);
  }
  const uint32_t size = static_cast<uint32_t>(b.size() - 8);
  std::memcpy(&b[4], &size, 4);
  return b;
}

// 16-bit PCM of a few tones, deterministic.
inline Bytes Tone16(int frames, int channels, int seed = 1) {
  Bytes b;
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u;
  for (int i = 0; i < frames; i++) {
    for (int c = 0; c < channels; c++) {
      x = x * 1103515245u + 12345u;
      const int v = static_cast<int>((i * (37 + c * 11)) % 20000) - 10000 + static_cast<int>((x >> 16) % 200);
      Put16(b, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(v))));
    }
  }
  return b;
}

inline Bytes PcmWave(int channels, int rate, int bits, const Bytes &pcm) {
  const int block = channels * bits / 8;
  return Riff({{"fmt ", FmtBody(1, channels, rate, block, bits)}, {"data", pcm}});
}

inline bool WriteFile(const std::string &path, const Bytes &b) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

inline Bytes ReadFile(const std::string &path) {
  Bytes b;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  return b;
}

inline bool RunTool(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline bool HaveTool(const char *name) { return RunTool(std::string("command -v ") + name); }

// Every test gets a folder of its own inside the program's scratch folder
// and works there: CTest runs the tests of one program side by side, and
// each of them writes files and a Log.txt of its own.
inline void EnterTestFolder() {
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string dir = std::string(info->test_suite_name()) + "." + info->name();
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
}

// The library's memory stream over a byte vector (which must outlive it),
// so the decoders can be driven without the file layer.
inline ferro::MemoryStream StreamOver(const Bytes &bytes) { return ferro::MakeMemoryStream(bytes.data(), bytes.size()); }

}  // namespace soundtest
