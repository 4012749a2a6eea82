// mix_bench_load.h - the sounds both mixing benchmarks play: 16 effects of
// 0.3-1 s (every third 22050 Hz mono) and 20 s of music as a 128 kbit/s MP3.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kEffects = 16;

void Put16(std::vector<uint8_t> &b, int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t> &b, uint32_t v) {
  Put16(b, static_cast<int>(v & 0xFFFF));
  Put16(b, static_cast<int>(v >> 16));
}

// A decaying tone with some noise, as a 16-bit WAVE file.
bool WriteEffect(const std::string &path, int rate, int channels, double seconds, double pitch) {
  const int frames = static_cast<int>(rate * seconds);
  std::vector<uint8_t> pcm;
  uint32_t noise = 12345;
  for (int i = 0; i < frames; i++) {
    const double t = static_cast<double>(i) / rate;
    noise = noise * 1664525u + 1013904223u;
    const double v = std::exp(-3.0 * t) * (0.5 * std::sin(6.2831853 * pitch * t) + 0.1 * ((noise >> 16) / 32768.0 - 1.0));
    for (int c = 0; c < channels; c++) Put16(pcm, static_cast<int>(v * 20000));
  }
  std::vector<uint8_t> file;
  file.insert(file.end(), {'R', 'I', 'F', 'F'});
  Put32(file, static_cast<uint32_t>(36 + pcm.size()));
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(file, 16);
  Put16(file, 1);
  Put16(file, channels);
  Put32(file, static_cast<uint32_t>(rate));
  Put32(file, static_cast<uint32_t>(rate * channels * 2));
  Put16(file, channels * 2);
  Put16(file, 16);
  file.insert(file.end(), {'d', 'a', 't', 'a'});
  Put32(file, static_cast<uint32_t>(pcm.size()));
  file.insert(file.end(), pcm.begin(), pcm.end());
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(file.data(), 1, file.size(), f);
  return std::fclose(f) == 0;
}

struct Load {
  std::vector<std::string> effects;
  std::string music;
};

bool MakeLoad(const std::string &dir, Load *load) {
  for (int i = 0; i < kEffects; i++) {
    const bool small = i % 3 == 0;  // every third: 22050 Hz mono
    const double seconds = 0.3 + 0.7 * i / (kEffects - 1);
    const std::string path = dir + "/effect" + std::to_string(i) + ".wav";
    if (!WriteEffect(path, small ? 22050 : 44100, small ? 1 : 2, seconds, 220.0 + 40 * i)) return false;
    load->effects.push_back(path);
  }
  // Twenty seconds of music, encoded by lame at a constant 128 kbit/s.
  const std::string wav = dir + "/music.wav";
  load->music = dir + "/music.mp3";
  if (!WriteEffect(wav, 44100, 2, 20.0, 330.0)) return false;
  const std::string command = "lame --quiet -b 128 --cbr " + wav + " " + load->music;
  return std::system(command.c_str()) == 0;
}

}  // namespace
