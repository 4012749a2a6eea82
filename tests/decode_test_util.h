// decode_test_util.h - helpers of the decoder tests: files, an owning image,
// and pictures from the reference command-line decoders.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/byte_span.h"
#include "graphics/decode.h"
#include "graphics/image_write.h"

namespace ferro::test {

// Reads the whole file in 64 KiB chunks, appending each to the result. A file that cannot be
// opened and an empty file both give an empty vector, so callers cannot tell them apart.
inline std::vector<uint8_t> ReadFileBytes(const std::string &path) {
  std::vector<uint8_t> bytes;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
  }
  return bytes;
}

// A decoded picture that frees itself.
struct Image {
  // The decoder writes into this, and the destructor frees its GraphData buffer.
  GraphImage image{};
  int result = -1;
  Image() = default;
  // Copying is deleted because two copies would free the same GraphData twice.
  Image(const Image &) = delete;
  Image &operator=(const Image &) = delete;
  ~Image() { FERRO_FREE(image.GraphData); }
  uint32_t Argb(int x, int y) const { return ImagePixelArgb(image, x, y); }
  const ColorData &Format() const { return image.ColorData; }
};

using Reader = int (*)(ByteSpan, GraphImage *);

// Points a ByteSpan at the vector's own storage and stores the reader's return value in
// out->result. Passing a different reader swaps out the default DecodeImage.
inline void DecodeBytes(const std::vector<uint8_t> &bytes, Image *out, Reader reader = DecodeImage) {
  out->result = reader(ByteSpan{bytes.data(), bytes.size()}, &out->image);
}

// A picture as 8-bit RGBA samples.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
  // The index is row-major, y * width + x, with no bounds check.
  uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// Parses one PBM, PGM or PPM (binary) picture; samples are scaled to 8 bits
// (16-bit samples keep their high byte). false when the text is not one.
inline bool ParsePnm(const std::string &text, Picture *pic) {
  size_t pos = 0;
  auto skip_space = [&] {
    while (pos < text.size()) {
      if (text[pos] == '#') {
        while (pos < text.size() && text[pos] != '\n') ++pos;
      } else if (isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
  };
  auto number = [&] {
    skip_space();
    long v = 0;
    while (pos < text.size() && isdigit(static_cast<unsigned char>(text[pos]))) v = v * 10 + (text[pos++] - '0');
    return v;
  };
  // Only the binary kinds P4, P5 and P6 are accepted.
  if (text.size() < 3 || text[0] != 'P') return false;
  const char kind = text[1];
  if (kind != '4' && kind != '5' && kind != '6') return false;
  pos = 2;
  pic->width = static_cast<int>(number());
  pic->height = static_cast<int>(number());
  // P4 has no maxval field, so its maxval is taken as 1.
  const long maxval = kind == '4' ? 1 : number();
  // Exactly one byte is skipped rather than calling skip_space, because sample bytes may look like
  // white space or '#'.
  ++pos;  // the single white space before the samples
  const int channels = kind == '6' ? 3 : 1;
  // A maxval above 255 means two bytes per sample, read big-endian at the sample read below.
  const int sample_bytes = maxval > 255 ? 2 : 1;
  pic->argb.assign(static_cast<size_t>(pic->width) * pic->height, 0);
  const auto *data = reinterpret_cast<const uint8_t *>(text.data());
  // The scaling works like this: with maxval 15, a value of 7 becomes 7*255/15 = 119; with maxval
  // 65535, 0xABCD becomes 0xAB; with maxval 255, values pass unchanged.
  auto scale = [&](long v) -> uint32_t { return maxval == 65535 ? v >> 8 : maxval == 255 ? v : v * 255 / maxval; };
  for (int y = 0; y < pic->height; ++y) {
    for (int x = 0; x < pic->width; ++x) {
      uint32_t rgb[3];
      if (kind == '4') {
        // P4 rows are padded to whole bytes, so a width of 10 gives 2 bytes per row. Bit 7 of each
        // byte is the leftmost pixel.
        const size_t row = (static_cast<size_t>(pic->width) + 7) / 8;
        const size_t at = pos + y * row + x / 8;
        if (at >= text.size()) return false;
        rgb[0] = rgb[1] = rgb[2] = (data[at] >> (7 - x % 8) & 1) ? 0 : 255;  // 1 is black
      } else {
        for (int c = 0; c < channels; ++c) {
          // As an example, for 8-bit P6 at x=1, y=0, c=2 the offset is pos + (1*3+2)*1 = pos+5.
          const size_t at = pos + ((static_cast<size_t>(y) * pic->width + x) * channels + c) * sample_bytes;
          // On truncated data this returns false, leaving pic partly filled.
          if (at + sample_bytes > text.size()) return false;
          const long v = sample_bytes == 2 ? data[at] << 8 | data[at + 1] : data[at];
          rgb[c] = scale(v);
        }
        if (channels == 1) rgb[1] = rgb[2] = rgb[0];
      }
      pic->argb[static_cast<size_t>(y) * pic->width + x] = 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
    }
  }
  return true;
}

// Output of a command (stdout only); empty when it fails.
inline std::string RunCommand(const std::string &command) {
  std::string out;
  if (FILE *p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
    // A nonzero exit status clears the output, even output that was already read.
    if (pclose(p) != 0) out.clear();
  }
  return out;
}

inline bool HaveCommand(const char *name) {
  // This asks the shell's `command -v` with name inserted unquoted, and is true when the exit
  // status is 0.
  return system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string TestData(const std::string &relative) { return std::string(FERRO_TESTDATA) + "/" + relative; }

// Lets tests skip when the test-data directory is absent.
inline bool TestDataPresent() { return std::filesystem::is_directory(FERRO_TESTDATA); }

}  // namespace ferro::test
