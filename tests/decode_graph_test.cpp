// Decoded pictures through the public calls: a graph loaded with its
// companion alpha picture, drawn on the screen and saved with
// SaveDrawScreenPng.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "decode_test_util.h"
#include "fifo_util.h"
#include "ferro.h"
#include "graphics/decode_util.h"
#include "graphics/graph_color.h"
#include "graphics/memimg.h"
#include "platform/headless.h"

namespace ferro::test {
namespace {

// Writes a width x height PNG whose pixel i is colours[i] (0xRRGGBB).
void WritePng(const char *path, int width, int height, const std::vector<uint32_t> &colours) {
  GraphImage image{};
  ColorDataArgb32(&image.ColorData);
  std::vector<uint32_t> px(colours);
  for (uint32_t &p : px) p |= 0xFF000000u;
  image.Width = width;
  image.Height = height;
  image.Pitch = width * 4;
  image.GraphData = px.data();
  ASSERT_EQ(SaveImagePng(path, image, false), 0);
}

TEST(DecodeGraph, CompanionAlphaAndScreenshot) {
  headless::Reset();
  ChangeWindowMode(1);
  ASSERT_EQ(InitLibrary(), 0);
  ASSERT_EQ(SetDrawTarget(FERRO_SCREEN_BACK), 0);

  // x.png: a red row over a green row; x_a.png: the left half opaque, the
  // right half clear. y.png has no companion and stays opaque.
  const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF;
  WritePng("x.png", 4, 2, {red, red, red, red, green, green, green, green});
  WritePng("x_a.png", 4, 2, {white, white, 0, 0, white, white, 0, 0});
  WritePng("y.png", 4, 2, {red, red, red, red, green, green, green, green});
  const int x = LoadGraphFile("x.png", 1), y = LoadGraphFile("y.png", 1);
  ASSERT_NE(x, -1);
  ASSERT_NE(y, -1);

  ASSERT_EQ(DrawRectangle(0, 0, 640, 480, MakeColor(0, 0, 255), 1), 0);
  ASSERT_EQ(DrawGraphAt(10, 20, x, 1), 0);
  ASSERT_EQ(DrawGraphAt(10, 40, y, 1), 0);
  ASSERT_EQ(SaveDrawScreenPng("shot.png"), 0);

  Image shot;
  DecodeBytes(ReadFileBytes("shot.png"), &shot);
  ASSERT_EQ(shot.result, 0);
  EXPECT_EQ(shot.image.Width, 640);
  EXPECT_EQ(shot.image.Height, 480);
  EXPECT_EQ(shot.Format().ColorBitDepth, 24);
  auto rgb = [&](int px, int py) { return shot.Argb(px, py) & 0xFFFFFF; };
  EXPECT_EQ(rgb(0, 0), blue);
  EXPECT_EQ(rgb(10, 20), red);
  EXPECT_EQ(rgb(11, 21), green);
  EXPECT_EQ(rgb(12, 20), blue);  // clear in x_a.png
  EXPECT_EQ(rgb(13, 21), blue);
  EXPECT_EQ(rgb(13, 40), red);  // no companion: opaque
  EXPECT_EQ(rgb(13, 41), green);

  EXPECT_EQ(SaveDrawScreenPng("no/such/folder/shot.png"), -1);
  EXPECT_EQ(SaveDrawScreenPng(nullptr), -1);
  ReleaseGraph(x, 0);
  ReleaseGraph(y, 0);
  EXPECT_EQ(EndLibrary(), 0);
}

TEST(DecodeGraph, FifoInPlaceOfPictureOrCompanionIsNeverWaitedOn) {
  headless::Reset();
  ChangeWindowMode(1);
  ASSERT_EQ(InitLibrary(), 0);
  std::remove("f.png");
  std::remove("f_a.png");
  std::remove("g.png");
  WritePng("f.png", 2, 1, {0xFF0000, 0x00FF00});
  ASSERT_TRUE(MakeFifo("f_a.png"));
  ASSERT_TRUE(MakeFifo("g.png"));
  int f = -1, g = 0;
  EXPECT_TRUE(ReturnsWithoutBlocking("f_a.png", [&] { f = LoadGraphFile("f.png", 1); }));
  EXPECT_TRUE(ReturnsWithoutBlocking("g.png", [&] { g = LoadGraphFile("g.png", 1); }));
  EXPECT_NE(f, -1);  // without a companion
  EXPECT_EQ(g, -1);
  std::remove("f_a.png");
  std::remove("g.png");
  EXPECT_EQ(EndLibrary(), 0);
}

// A graph's pixel (x, y) as ARGB, read from its software image.
uint32_t GraphArgb(int handle, int x, int y) {
  GraphView view;
  if (!GraphViewOf(handle, &view)) return 0xDEADBEEF;
  const int bytes = MemImgPixelBytes(view.image);
  const uint32_t raw = ReadPixel(MemImgRow(view.image, view.y + y) + (view.x + x) * bytes, bytes);
  int r, g, b, a;
  UnpackColor(*view.image->format, raw, &r, &g, &b, &a);
  if (!view.alpha) a = 255;
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r << 16 | g << 8 | b);
}

// Channels narrower than 8 bits are widened so that full stays full: an
// opaque A1R5G5B5 pixel is opaque (not half transparent) and 5-bit white is
// white, on either screen depth.
TEST(DecodeGraph, NarrowChannelsWidenToFull) {
  const std::string dds = TestData("dds-image-rs/DX9_B5G5R5A1_UNORM.dds");
  if (!TestDataPresent() || !std::filesystem::exists(dds)) GTEST_SKIP() << "no test data";
  Image ref;
  DecodeBytes(ReadFileBytes(TestData("dds-image-rs/ref/DX9_B5G5R5A1_UNORM.dds.png")), &ref);
  ASSERT_EQ(ref.result, 0);
  // A 16-bit TGA with one alpha bit: opaque white, then clear white.
  std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 16, 0x21, 0xFF, 0xFF, 0xFF, 0x7F};
  FILE *f = fopen("white.tga", "wb");
  ASSERT_NE(f, nullptr);
  fwrite(tga.data(), 1, tga.size(), f);
  fclose(f);
  for (int depth : {32, 16}) {
    SCOPED_TRACE(depth);
    headless::Reset();
    SetScreenMode(640, 480, depth, -1);
    ChangeWindowMode(1);
    ASSERT_EQ(InitLibrary(), 0);
    const int white = LoadGraphFile("white.tga", 0);
    EXPECT_EQ(GraphArgb(white, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GraphArgb(white, 1, 0) >> 24, 0u);
    const int g = LoadGraphFile(dds.c_str(), 0);
    ASSERT_NE(g, -1);
    int mismatches = 0;
    for (int y = 0; y < ref.image.Height; y++)
      for (int x = 0; x < ref.image.Width; x++) {
        const uint32_t ours = GraphArgb(g, x, y), want = ref.Argb(x, y);
        bool same = (ours >> 24) == (want >> 24);
        for (int shift = 0; shift < 24 && (want >> 24); shift += 8)
          same = same && std::abs(int(ours >> shift & 0xFF) - int(want >> shift & 0xFF)) <= 4;
        if (!same && mismatches++ == 0) ADD_FAILURE() << x << "," << y << ": " << std::hex << ours << " vs " << want;
      }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(EndLibrary(), 0);
  }
}

// An 8-bit picture whose layout is channel masks (a one-channel DDS) is
// not a palette picture: its graph shows the channel, not the empty
// palette's black.
TEST(DecodeGraph, EightBitChannelPicturesAreNotPalettes) {
  const std::string dds = TestData("dds-image-rs/DX9_R8_UNORM.dds");
  if (!TestDataPresent() || !std::filesystem::exists(dds)) GTEST_SKIP() << "no test data";
  Image decoded;
  DecodeBytes(ReadFileBytes(dds), &decoded, DecodeDds);
  ASSERT_EQ(decoded.result, 0);
  ASSERT_EQ(decoded.Format().ColorBitDepth, 8);
  headless::Reset();
  SetScreenMode(640, 480, 32, -1);
  ChangeWindowMode(1);
  ASSERT_EQ(InitLibrary(), 0);
  const int g = LoadGraphFile(dds.c_str(), 0);
  ASSERT_NE(g, -1);
  int mismatches = 0, red = 0;
  for (int y = 0; y < decoded.image.Height; y++)
    for (int x = 0; x < decoded.image.Width; x++) {
      const uint32_t ours = GraphArgb(g, x, y) & 0xFFFFFF, want = decoded.Argb(x, y) & 0xFFFFFF;
      red += (want >> 16) != 0;
      if (ours != want && mismatches++ == 0) ADD_FAILURE() << x << "," << y << ": " << std::hex << ours << " vs " << want;
    }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(red, 0);
  EXPECT_EQ(EndLibrary(), 0);
}

std::string ReadText(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Entries(const std::filesystem::path &folder) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes of at most `bytes` bytes a file while it lives; larger ones fail
// as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_;
};

// Both writers put a file in place only once it is whole: a failed write
// keeps the file it was to replace and leaves nothing beside it; a FIFO (or
// any other non-file) at the path is refused at once and left alone; a
// symbolic link has its file replaced.
TEST(DecodeGraph, SavesReplaceAFileOnlyWhenWhole) {
  namespace fs = std::filesystem;
  headless::Reset();
  ChangeWindowMode(1);
  ASSERT_EQ(InitLibrary(), 0);
  ASSERT_EQ(SetDrawTarget(FERRO_SCREEN_BACK), 0);
  ASSERT_EQ(DrawRectangle(10, 10, 300, 200, MakeColor(200, 40, 90), 1), 0);
  signal(SIGPIPE, SIG_IGN);

  std::vector<uint32_t> px(64 * 64, 0xFF336699u);
  GraphImage bgra{};
  ColorDataArgb32(&bgra.ColorData);
  bgra.Width = bgra.Height = 64;
  bgra.Pitch = 64 * 4;
  bgra.GraphData = px.data();
  struct Writer {
    const char *name;
    std::function<int(const char *)> save;
    const char *magic;
  } writers[] = {
      {"SaveDrawScreenPng", [](const char *path) { return SaveDrawScreenPng(path); }, "\x89PNG"},
      {"SaveImageBgra", [&](const char *path) { return SaveImageBgra(path, bgra); }, "BGRA"},
  };
  const fs::path folder = "saves";
  for (const Writer &w : writers) {
    SCOPED_TRACE(w.name);
    fs::remove_all(folder);
    fs::create_directory(folder);
    const std::string shot = (folder / "shot").string();
    std::ofstream(shot) << "old shot";

    {  // the disk fills up half way
      FileSizeLimit limit(200);
      EXPECT_EQ(w.save(shot.c_str()), -1);
    }
    EXPECT_EQ(ReadText(shot), "old shot");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"shot"});

    EXPECT_EQ(w.save(shot.c_str()), 0);
    EXPECT_EQ(ReadText(shot).substr(0, 4), w.magic);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"shot"});

    const fs::path pipe = folder / "pipe";
    ASSERT_TRUE(MakeFifo(pipe));
    int result = 0;
    EXPECT_TRUE(ReturnsWithoutBlocking(pipe, [&] { result = w.save(pipe.c_str()); }));
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
    fs::create_directory(folder / "dir");
    EXPECT_EQ(w.save((folder / "dir").c_str()), -1);
    EXPECT_TRUE(fs::is_directory(folder / "dir"));

    fs::create_symlink("shot", folder / "link");
    std::ofstream(shot) << "old shot";
    EXPECT_EQ(w.save((folder / "link").c_str()), 0);
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(ReadText(shot).substr(0, 4), w.magic);
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"dir", "link", "pipe", "shot"}));
  }
  fs::remove_all(folder);
  EXPECT_EQ(EndLibrary(), 0);
}

}  // namespace
}  // namespace ferro::test
