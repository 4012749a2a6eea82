// decode_bench - how fast the decoder chain reads a 1024 x 1024 PNG and a
// 640 x 480 JPEG, beside pngtopnm and djpeg on the same files.
//
// The pictures are made here (a smooth gradient with some noise, so the
// compressors have realistic work): the PNG with our writer, the JPEG with
// libjpeg at quality 90. Our figures are the whole chain (BMP and JPEG
// readers refuse the PNG first) from a memory block, from the file on disk
// and from a stored member of an archive, both through the file layer; the
// tools' figure is a whole process decoding the file to PNM into /dev/null,
// so it includes process start-up, which is measured separately with
// /bin/true.
//
// Usage: decode_bench [runs]   (default 20; prints the median of the runs)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/memory.h"
#include "core/file.h"
#include "core/file_pack.h"
#include "graphics/decode.h"
#include "graphics/decode_util.h"
#include "graphics/image_write.h"

namespace {

using Clock = std::chrono::steady_clock;

// 0xAARRGGBB test picture.
std::vector<uint32_t> MakePicture(int width, int height) {
  std::vector<uint32_t> px(static_cast<size_t>(width) * height);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      const int r = std::clamp(x * 255 / width + noise, 0, 255);
      const int g = std::clamp(y * 255 / height + noise, 0, 255);
      const int b = std::clamp((x + y) * 255 / (width + height) - noise, 0, 255);
      px[static_cast<size_t>(y) * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return px;
}

std::vector<uint8_t> ReadAll(const std::string &path) {
  std::vector<uint8_t> out;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    fclose(f);
  }
  return out;
}

bool WritePng(const std::string &path, int width, int height) {
  std::vector<uint32_t> px = MakePicture(width, height);
  ferro::GraphImage image{};
  ferro::ColorDataArgb32(&image.ColorData);
  image.Width = width;
  image.Height = height;
  image.Pitch = width * 4;
  image.GraphData = px.data();
  return ferro::SaveImagePng(path.c_str(), image, false) == 0;
}

bool WriteJpeg(const std::string &path, int width, int height) {
  std::vector<uint32_t> px = MakePicture(width, height);
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  while (c.next_scanline < c.image_height) {
    const uint32_t *src = px.data() + static_cast<size_t>(c.next_scanline) * width;
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<uint8_t>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return fclose(f) == 0;
}

template <class F>
double MedianMs(int runs, F &&f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    if (!f()) return -1;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

bool DecodeOnce(int (*decode)(ferro::GraphImage *)) {
  ferro::GraphImage image;
  if (decode(&image) != 0) return false;
  FERRO_FREE(image.GraphData);
  return true;
}

// The three ways in: a caller's memory block, a path on disk, and the same
// bytes as a stored member of an archive (the file layer finds it).
struct OursMs {
  double memory, file, archive;
};

const std::vector<uint8_t> *g_bytes;
const char *g_path;
const char *g_member;

OursMs MeasureOurs(const std::vector<uint8_t> &bytes, const std::string &path, const std::string &member, int runs) {
  g_bytes = &bytes;
  g_path = path.c_str();
  g_member = member.c_str();
  OursMs ms;
  ms.memory = MedianMs(runs, [] {
    return DecodeOnce([](ferro::GraphImage *image) { return ferro::DecodeImageMemory(g_bytes->data(), g_bytes->size(), image); });
  });
  ms.file = MedianMs(runs, [] { return DecodeOnce([](ferro::GraphImage *image) { return ferro::DecodeImagePath(g_path, image); }); });
  ms.archive = MedianMs(runs, [] {
    return DecodeOnce([](ferro::GraphImage *image) { return ferro::DecodeImagePath(g_member, image); });
  });
  return ms;
}

// An archive holding the pictures uncompressed, so that reading a member
// reads the archive file.
bool WriteArchive(const std::string &path, const std::vector<std::pair<std::string, std::vector<uint8_t>>> &members) {
  ferro::fra::PackNode root;
  root.folder = true;
  for (const auto &[name, data] : members) {
    ferro::fra::PackNode node;
    node.name = name;
    node.data = data;
    root.children.push_back(node);
  }
  ferro::fra::PackOptions options;
  options.compress = false;
  const std::vector<uint8_t> image = ferro::fra::BuildArchive(root, options);
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = fwrite(image.data(), 1, image.size(), f) == image.size();
  return fclose(f) == 0 && written && !image.empty();
}

// Runs a command directly (no shell) with its output going to /dev/null.
bool RunQuietly(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return !failed && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double CommandMs(const std::vector<std::string> &args, int runs) {
  return MedianMs(runs, [&] { return RunQuietly(args); });
}

}  // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
  char dir_template[] = "/tmp/decode_bench.XXXXXX";
  const char *dir = mkdtemp(dir_template);
  if (!dir) return 1;
  const std::string png = std::string(dir) + "/picture_1024.png";
  const std::string jpeg = std::string(dir) + "/picture_640x480.jpg";
  if (!WritePng(png, 1024, 1024) || !WriteJpeg(jpeg, 640, 480)) {
    fprintf(stderr, "cannot write the test pictures in %s\n", dir);
    return 1;
  }
  const std::vector<uint8_t> png_bytes = ReadAll(png), jpeg_bytes = ReadAll(jpeg);
  const std::string packed = std::string(dir) + "/packed";
  if (!WriteArchive(packed + ".FRA", {{"picture.png", png_bytes}, {"picture.jpg", jpeg_bytes}})) {
    fprintf(stderr, "cannot write the test archive in %s\n", dir);
    return 1;
  }
  ferro::FileSystemStart();
  printf("decode_bench: median of %d runs, milliseconds\n", runs);
  printf("%-22s %8s %8s %8s %10s\n", "file", "memory", "file", "archive", "reference");
  const double start = CommandMs({"/bin/true"}, runs);
  const OursMs png_ms = MeasureOurs(png_bytes, png, packed + "/picture.png", runs);
  printf("%-22s %8.2f %8.2f %8.2f %10.2f  pngtopnm (%zu bytes)\n", "PNG 1024 x 1024 RGB", png_ms.memory, png_ms.file,
         png_ms.archive, CommandMs({"pngtopnm", png}, runs), png_bytes.size());
  const OursMs jpeg_ms = MeasureOurs(jpeg_bytes, jpeg, packed + "/picture.jpg", runs);
  printf("%-22s %8.2f %8.2f %8.2f %10.2f  djpeg -pnm (%zu bytes)\n", "JPEG 640 x 480 q90", jpeg_ms.memory, jpeg_ms.file,
         jpeg_ms.archive, CommandMs({"djpeg", "-pnm", jpeg}, runs), jpeg_bytes.size());
  printf("%-22s %8s %8s %8s %10.2f  process start-up (/bin/true), included above\n", "", "", "", "", start);
  ferro::FileSystemEnd();
  remove((packed + ".FRA").c_str());
  remove(png.c_str());
  remove(jpeg.c_str());
  remove(dir);
  return 0;
}
