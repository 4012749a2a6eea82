// minigame.cpp - catch the star: arrow keys move, Z grabs (with a beep)
// when you touch the star, Esc quits. `--frames N` stops after N frames.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>  // and POSIX mkstemps
#include <cstring>
#include <vector>

#include "ferro.h"

constexpr int kEscape = 0x01, kZ = 0x2C;
constexpr int kDown = 0x1, kLeft = 0x2, kRight = 0x4, kUp = 0x8;  // GetPadButtons bits

// Writes a 0.15 s falling beep as a 16-bit mono WAVE file and loads it.
int MakeBeep() {
  const int rate = 22050, n = rate * 15 / 100;
  std::vector<int16_t> pcm(n);
  for (int i = 0; i < n; i++) pcm[i] = int16_t(9000 * std::sin(i * (0.18 - i * 4e-6)) * (n - i) / n);
  uint32_t data = n * 2, riff = 36 + data, fmt = 16, byte_rate = rate * 2;
  uint16_t pcm_tag = 1, channels = 1, align = 2, bits = 16;
  char path[] = "/tmp/minigame-beep-XXXXXX.wav";
  int fd = mkstemps(path, 4);
  FILE *f = fd == -1 ? nullptr : fdopen(fd, "wb");
  if (!f) return -1;
  std::fwrite("RIFF", 1, 4, f), std::fwrite(&riff, 4, 1, f), std::fwrite("WAVEfmt ", 1, 8, f);
  std::fwrite(&fmt, 4, 1, f), std::fwrite(&pcm_tag, 2, 1, f), std::fwrite(&channels, 2, 1, f);
  std::fwrite(&rate, 4, 1, f), std::fwrite(&byte_rate, 4, 1, f), std::fwrite(&align, 2, 1, f);
  std::fwrite(&bits, 2, 1, f), std::fwrite("data", 1, 4, f), std::fwrite(&data, 4, 1, f);
  std::fwrite(pcm.data(), 2, n, f), std::fclose(f);
  int sound = LoadSoundFile(path, 3, -1);  // decoded whole: the file can go now
  std::remove(path);
  return sound;
}

// The player: a 32 x 32 blue block with two eyes, drawn once into a graph.
int MakePlayer() {
  int graph = CreateDrawableGraph(32, 32, 1);
  SetDrawTarget(graph);
  DrawRectangle(0, 0, 32, 32, MakeColor(60, 160, 255), 1);
  DrawRectangle(8, 8, 13, 16, MakeColor(255, 255, 255), 1);
  DrawRectangle(19, 8, 24, 16, MakeColor(255, 255, 255), 1);
  SetDrawTarget(FERRO_SCREEN_BACK);
  return graph;
}

int main(int argc, char **argv) {
  int limit = argc > 2 && !std::strcmp(argv[1], "--frames") ? std::atoi(argv[2]) : -1;
  ChangeWindowMode(1);
  SetWindowTitle("Ferro minigame");
  SetLogOutputFlag(0);
  if (InitLibrary() != 0) return 1;
  int player = MakePlayer(), beep = MakeBeep();
  int x = 300, y = 220, star_x = 100, star_y = 100, score = 0;
  char keys[256], z_before = 0;
  for (int frame = 0; (limit < 0 || frame < limit) && ProcessMessage() == 0; frame++) {
    GetAllKeyStates(keys);
    if (keys[kEscape]) break;
    int pad = GetPadButtons(0x1000);
    x += ((pad & kRight) ? 4 : 0) - ((pad & kLeft) ? 4 : 0);
    y += ((pad & kDown) ? 4 : 0) - ((pad & kUp) ? 4 : 0);
    x = x < 0 ? 0 : x > 608 ? 608 : x, y = y < 0 ? 0 : y > 448 ? 448 : y;
    bool touching = std::abs(x - star_x) < 32 && std::abs(y - star_y) < 32;
    bool grab = keys[kZ] && !z_before;  // a new press, not a held key
    z_before = keys[kZ];
    if (grab && touching) {
      score++, star_x = RandomUpTo(600), star_y = RandomUpTo(440);
      PlaySoundHandle(beep, 1, 1);
    }
    EraseDrawScreen();
    DrawRectangle(star_x, star_y, star_x + 24, star_y + 24, MakeColor(255, 220, 0), 1);
    if (touching) DrawRectangle(x - 3, y - 3, x + 35, y + 35, MakeColor(255, 255, 255), 0);
    DrawGraphAt(x, y, player, 0);
    DrawTextFormat(8, 8, MakeColor(255, 255, 255), "score %d   arrows move, Z grabs, Esc quits", score);
    FlipScreen();
    WaitMilliseconds(16);
  }
  EndLibrary();
  return player == -1 || beep == -1 ? 2 : 0;
}
