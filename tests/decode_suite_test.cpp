// Decoders against picture files nobody here wrote (../shared/testdata):
// every file a reference decoder (pngtopnm, djpeg, the suites' own
// reference pictures) accepts must come out with the same pixels; the
// damaged ones must be refused or decoded without harm (the sanitizer
// build catches the harm).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "decode_test_util.h"

namespace ferro::test {
namespace {

namespace fs = std::filesystem;

// A reference picture through the Debian tools: pngtopnm (with its alpha
// plane) for PNG, djpeg for JPEG.
bool LoadReference(const std::string &path, Picture *pic, bool *has_alpha) {
  *has_alpha = false;
  const bool jpeg = path.size() > 4 && path.substr(path.size() - 4) == ".jpg";
  const std::string quoted = "'" + path + "'";
  if (!ParsePnm(RunCommand(jpeg ? "djpeg -pnm " + quoted : "pngtopnm " + quoted), pic)) return false;
  if (jpeg) return true;
  Picture alpha;
  if (ParsePnm(RunCommand("pngtopnm -alpha " + quoted), &alpha) && alpha.width == pic->width &&
      alpha.height == pic->height) {
    for (size_t i = 0; i < pic->argb.size(); ++i) {
      const uint32_t a = alpha.argb[i] & 0xFF;
      if (a != 255) *has_alpha = true;
      pic->argb[i] = (pic->argb[i] & 0xFFFFFF) | a << 24;
    }
  }
  return true;
}

// Channel-by-channel comparison with a tolerance (for channels narrower
// than 8 bits, which decoders widen in slightly different ways). Alpha is
// compared when asked; where the reference is fully transparent only the
// alpha counts.
std::string Compare(const Image &ours, const Picture &ref, int tolerance, bool alpha) {
  if (ours.image.Width != ref.width || ours.image.Height != ref.height) {
    return "size " + std::to_string(ours.image.Width) + "x" + std::to_string(ours.image.Height) + " vs " +
           std::to_string(ref.width) + "x" + std::to_string(ref.height);
  }
  for (int y = 0; y < ref.height; ++y) {
    for (int x = 0; x < ref.width; ++x) {
      const uint32_t a = ours.Argb(x, y), b = ref.At(x, y);
      const int first = alpha ? 0 : 1;
      const bool clear = (b >> 24) == 0;
      for (int c = first; c < (clear ? (alpha ? 1 : 0) : 4); ++c) {
        const int shift = 24 - 8 * c;
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > tolerance) {
          char text[96];
          snprintf(text, sizeof text, "pixel (%d,%d): %08X vs reference %08X", x, y, a, b);
          return text;
        }
      }
    }
  }
  return "";
}

std::vector<std::string> FilesIn(const std::string &folder, const std::string &extension) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(folder)) {
    if (e.path().extension() == extension) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

#define REQUIRE_SUITE(tool)                                                                  \
  do {                                                                                       \
    if (!TestDataPresent()) GTEST_SKIP() << "no test data at " FERRO_TESTDATA;               \
    if (!HaveCommand(tool)) GTEST_SKIP() << tool " is not installed";                        \
  } while (0)

TEST(DecodeSuite, PngSuiteMatchesPngtopnm) {
  REQUIRE_SUITE("pngtopnm");
  const std::string dir = TestData("pngsuite");
  int compared = 0;
  for (const std::string &name : FilesIn(dir, ".png")) {
    SCOPED_TRACE(name);
    Image ours;
    DecodeBytes(ReadFileBytes(dir + "/" + name), &ours, DecodePng);
    Picture ref;
    bool ref_alpha;
    if (!LoadReference(dir + "/" + name, &ref, &ref_alpha)) {
      EXPECT_NE(ours.result, 0) << "the reference refuses this file";
      continue;
    }
    ASSERT_EQ(ours.result, 0);
    // Grey pictures keep no alpha (grey with alpha becomes a 16-bit layout
    // without it); everything else with transparency becomes 32-bit ARGB.
    const bool alpha = ours.Format().AlphaWidth != 0;
    if (ref_alpha && name[4] != '0' && name[4] != '4') {
      EXPECT_TRUE(alpha);
    }
    // pngtopnm leaves the transparent colour of RGB files opaque, so alpha
    // is compared where it reports some. The "cs" files carry sBIT chunks,
    // which pngtopnm applies and we (like most decoders) do not.
    const int tolerance = name.compare(0, 2, "cs") == 0 ? 8 : 0;
    EXPECT_EQ(Compare(ours, ref, tolerance, alpha && ref_alpha), "");
    ++compared;
  }
  EXPECT_GT(compared, 150);
}

TEST(DecodeSuite, JpegMatchesDjpeg) {
  REQUIRE_SUITE("djpeg");
  const std::string dir = TestData("jpeg-libjpeg-turbo");
  int compared = 0;
  for (const std::string &name : FilesIn(dir, ".jpg")) {
    SCOPED_TRACE(name);
    Image ours;
    DecodeBytes(ReadFileBytes(dir + "/" + name), &ours);
    Picture ref;
    bool ref_alpha;
    if (!LoadReference(dir + "/" + name, &ref, &ref_alpha)) {
      EXPECT_NE(ours.result, 0) << "the reference refuses this file";
      continue;
    }
    ASSERT_EQ(ours.result, 0);
    EXPECT_EQ(ours.Format().ColorBitDepth, 24);
    EXPECT_EQ(ours.image.Pitch, ours.image.Width * 3);
    EXPECT_EQ(Compare(ours, ref, 0, false), "");
    ++compared;
  }
  EXPECT_EQ(compared, 3);  // monkey12.jpg has 12-bit samples and is refused
}

struct RefCase {
  const char *file;       // under testdata/
  const char *reference;  // under testdata/
  int tolerance;
  bool alpha;
};

void CheckAgainstReferences(const RefCase *cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const RefCase &c = cases[i];
    SCOPED_TRACE(c.file);
    Image ours;
    DecodeBytes(ReadFileBytes(TestData(c.file)), &ours);
    ASSERT_EQ(ours.result, 0);
    Picture ref;
    bool ref_alpha;
    ASSERT_TRUE(LoadReference(TestData(c.reference), &ref, &ref_alpha)) << c.reference;
    EXPECT_EQ(Compare(ours, ref, c.tolerance, c.alpha), "");
  }
}

// Every file of the suite's "good" folder, and the "questionable" ones that
// are valid bitmaps, against the suite's own reference pictures. Channels
// wider or narrower than 8 bits may differ by one (the references round,
// we widen by repeating the top bits). Left out:
// rgb24prof2 (its colour profile changes the colours), rgba16-5551 (the
// reference marks its transparent colour with a tRNS chunk that pngtopnm
// ignores), and x/ba-bm (an OS/2 bitmap array, not a "BM" file).
TEST(DecodeSuite, BmpSuiteMatchesItsReferences) {
  REQUIRE_SUITE("pngtopnm");
  static const RefCase kCases[] = {
      {"bmpsuite/g/pal1.bmp", "bmpsuite/html/pal1.png", 0, false},
      {"bmpsuite/g/pal1wb.bmp", "bmpsuite/html/pal1.png", 0, false},
      {"bmpsuite/g/pal1bg.bmp", "bmpsuite/html/pal1bg.png", 0, false},
      {"bmpsuite/g/pal4.bmp", "bmpsuite/html/pal4.png", 0, false},
      {"bmpsuite/g/pal4gs.bmp", "bmpsuite/html/pal4gs.png", 0, false},
      {"bmpsuite/g/pal4rle.bmp", "bmpsuite/html/pal4.png", 0, false},
      {"bmpsuite/g/pal8.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/g/pal8-0.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/g/pal8gs.bmp", "bmpsuite/html/pal8gs.png", 0, false},
      {"bmpsuite/g/pal8rle.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/g/pal8w126.bmp", "bmpsuite/html/pal8w126.png", 0, false},
      {"bmpsuite/g/pal8w125.bmp", "bmpsuite/html/pal8w125.png", 0, false},
      {"bmpsuite/g/pal8w124.bmp", "bmpsuite/html/pal8w124.png", 0, false},
      {"bmpsuite/g/pal8topdown.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/g/pal8nonsquare.bmp", "bmpsuite/html/pal8nonsquare-e.png", 0, false},
      {"bmpsuite/g/pal8os2.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/g/pal8v4.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/g/pal8v5.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/g/rgb16.bmp", "bmpsuite/html/rgb16.png", 1, false},
      {"bmpsuite/g/rgb16bfdef.bmp", "bmpsuite/html/rgb16.png", 1, false},
      {"bmpsuite/g/rgb16-565.bmp", "bmpsuite/html/rgb16-565.png", 1, false},
      {"bmpsuite/g/rgb16-565pal.bmp", "bmpsuite/html/rgb16-565.png", 1, false},
      {"bmpsuite/g/rgb24.bmp", "bmpsuite/html/rgb24.png", 0, false},
      {"bmpsuite/g/rgb24pal.bmp", "bmpsuite/html/rgb24.png", 0, false},
      {"bmpsuite/g/rgb32.bmp", "bmpsuite/html/rgb24.png", 0, false},
      {"bmpsuite/g/rgb32bfdef.bmp", "bmpsuite/html/rgb24.png", 0, false},
      {"bmpsuite/g/rgb32bf.bmp", "bmpsuite/html/rgb24.png", 0, false},
      {"bmpsuite/q/pal1p1.bmp", "bmpsuite/html/pal1p1.png", 0, false},
      {"bmpsuite/q/pal2.bmp", "bmpsuite/html/pal2.png", 0, false},
      {"bmpsuite/q/pal2color.bmp", "bmpsuite/html/pal2color.png", 0, false},
      {"bmpsuite/q/pal4rletrns.bmp", "bmpsuite/html/pal4rletrns-0.png", 0, false},
      {"bmpsuite/q/pal4rlecut.bmp", "bmpsuite/html/pal4rlecut-0.png", 0, false},
      {"bmpsuite/q/pal8rletrns.bmp", "bmpsuite/html/pal8rletrns-0.png", 0, false},
      {"bmpsuite/q/pal8rlecut.bmp", "bmpsuite/html/pal8rlecut-0.png", 0, false},
      {"bmpsuite/q/pal8offs.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/q/pal8oversizepal.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/q/pal8os2-sz.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/q/pal8os2-hs.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/q/pal8os2sp.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/q/pal8os2v2.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/q/pal8os2v2-16.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/q/pal8os2v2-sz.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/q/pal8os2v2-40sz.bmp", "bmpsuite/html/pal8.png", 0, false},
      {"bmpsuite/q/rgb16faketrns.bmp", "bmpsuite/html/rgb16.png", 1, false},
      {"bmpsuite/q/rgb16-231.bmp", "bmpsuite/html/rgb16-231.png", 0, false},
      {"bmpsuite/q/rgb16-3103.bmp", "bmpsuite/html/rgb16-3103.png", 1, false},
      {"bmpsuite/q/rgba16-4444.bmp", "bmpsuite/html/rgba16-4444.png", 0, false},
      {"bmpsuite/q/rgba16-1924.bmp", "bmpsuite/html/rgba16-1924.png", 0, false},
      {"bmpsuite/q/rgb24largepal.bmp", "bmpsuite/html/rgb24.png", 0, false},
      {"bmpsuite/q/rgb24prof.bmp", "bmpsuite/html/rgb24.png", 0, false},
      {"bmpsuite/q/rgb24lprof.bmp", "bmpsuite/html/rgb24.png", 0, false},
      {"bmpsuite/q/rgb32h52.bmp", "bmpsuite/html/rgb24.png", 0, false},
      {"bmpsuite/q/rgb32-xbgr.bmp", "bmpsuite/html/rgb24.png", 0, false},
      {"bmpsuite/q/rgb32fakealpha.bmp", "bmpsuite/html/rgb24.png", 0, false},
      {"bmpsuite/q/rgb32-111110.bmp", "bmpsuite/html/rgb24.png", 1, false},
      {"bmpsuite/q/rgb32-7187.bmp", "bmpsuite/html/rgb32-7187.png", 1, false},
      {"bmpsuite/q/rgba32-1.bmp", "bmpsuite/html/rgba32.png", 0, false},
      {"bmpsuite/q/rgba32-2.bmp", "bmpsuite/html/rgba32.png", 0, false},
      {"bmpsuite/q/rgba32-1010102.bmp", "bmpsuite/html/rgba32-1010102.png", 0, false},
      {"bmpsuite/q/rgba32-81284.bmp", "bmpsuite/html/rgba32-81284.png", 1, false},
      {"bmpsuite/q/rgba32-61754.bmp", "bmpsuite/html/rgba32-61754.png", 1, false},
      {"bmpsuite/q/rgba32abf.bmp", "bmpsuite/html/rgba32.png", 0, false},
      {"bmpsuite/q/rgba32h56.bmp", "bmpsuite/html/rgba32.png", 0, false},
  };
  CheckAgainstReferences(kCases, std::size(kCases));
}

TEST(DecodeSuite, TgaMatchesItsReferences) {
  REQUIRE_SUITE("pngtopnm");
  const std::string dir = TestData("tga-testsuite");
  int compared = 0;
  for (const std::string &name : FilesIn(dir, ".tga")) {
    SCOPED_TRACE(name);
    Image ours;
    DecodeBytes(ReadFileBytes(dir + "/" + name), &ours, DecodeTga);
    const std::string ref_path = dir + "/ref/" + name + ".png";
    // Grey pictures (types 3 and 11) and 15-bit colour maps are refused.
    if (name == "cbw8.tga" || name == "ubw8.tga" || name == "b5-cmap.tga") {
      EXPECT_NE(ours.result, 0);
      continue;
    }
    if (!fs::exists(ref_path)) continue;
    ASSERT_EQ(ours.result, 0);
    Picture ref;
    bool ref_alpha;
    ASSERT_TRUE(LoadReference(ref_path, &ref, &ref_alpha));
    EXPECT_EQ(Compare(ours, ref, ours.Format().ColorBitDepth == 16 ? 4 : 0, ref_alpha), "");
    ++compared;
  }
  EXPECT_GT(compared, 10);
}

// Pillow's own writer output: grey files are refused (grey is no layout
// this reader makes), every colour one must match its reference picture,
// top-down ones included (Pillow stores their height as the y origin).
TEST(DecodeSuite, PillowTgaLayouts) {
  REQUIRE_SUITE("pngtopnm");
  const std::string dir = TestData("pillow/tga/common");
  int compared = 0;
  for (const std::string &name : FilesIn(dir, ".tga")) {
    SCOPED_TRACE(name);
    Image ours;
    DecodeBytes(ReadFileBytes(dir + "/" + name), &ours, DecodeTga);
    const std::string ref_path = dir + "/" + name.substr(0, name.find('_')) + "_" +
                                 name.substr(name.find('_') + 1, name.find('_', name.find('_') + 1) - name.find('_') - 1) +
                                 ".png";
    if (ours.result != 0) continue;
    Picture ref;
    bool ref_alpha;
    if (!LoadReference(ref_path, &ref, &ref_alpha)) continue;
    EXPECT_EQ(Compare(ours, ref, 0, ours.Format().AlphaWidth != 0 && ref_alpha), "") << ref_path;
    ++compared;
  }
  EXPECT_EQ(compared, 12);
}

TEST(DecodeSuite, DdsMatchesItsReferences) {
  REQUIRE_SUITE("pngtopnm");
  int compared = 0;
  // image-rs keeps its references in ref/<file>.png, Pillow beside the file
  // as <stem>.png.
  for (const bool pillow : {false, true}) {
    const std::string dir = TestData(pillow ? "pillow/dds" : "dds-image-rs");
    for (const std::string &name : FilesIn(dir, ".dds")) {
      SCOPED_TRACE(name);
      Image ours;
      DecodeBytes(ReadFileBytes(dir + "/" + name), &ours, DecodeDds);
      const std::string ref_path =
          pillow ? dir + "/" + name.substr(0, name.size() - 4) + ".png" : dir + "/ref/" + name + ".png";
      // The R8G8 file's header says luminance and alpha, which is what we
      // read; its reference shows red and green.
      if (ours.result != 0 || !fs::exists(ref_path) || name == "DX9_R8G8_UNORM.dds") {
        printf("  %s: %s\n", name.c_str(), ours.result == 0 ? "not compared" : "refused");
        continue;
      }
      Picture ref;
      bool ref_alpha;
      ASSERT_TRUE(LoadReference(ref_path, &ref, &ref_alpha));
      const bool narrow = ours.Format().RedWidth < 8 || ours.Format().RedWidth > 8;
      EXPECT_EQ(Compare(ours, ref, narrow ? 4 : 0, ours.Format().AlphaWidth != 0 && ref_alpha), "");
      ++compared;
    }
  }
  EXPECT_GE(compared, 17);
}

// Files damaged on purpose, and every other file of the folders, through the
// whole chain: refused or decoded, never harm; a decoded picture is
// complete (its pixels can all be read).
TEST(DecodeSuite, EveryFileIsHarmless) {
  if (!TestDataPresent()) GTEST_SKIP() << "no test data";
  int files = 0;
  for (const auto &e : fs::recursive_directory_iterator(FERRO_TESTDATA)) {
    const std::string ext = e.path().extension().string();
    if (ext != ".png" && ext != ".bmp" && ext != ".jpg" && ext != ".tga" && ext != ".dds") continue;
    SCOPED_TRACE(e.path().string());
    Image ours;
    DecodeBytes(ReadFileBytes(e.path().string()), &ours);
    if (ours.result == 0) {
      ASSERT_GT(ours.image.Width, 0);
      ASSERT_GE(ours.image.Pitch, ours.image.Width * ours.Format().PixelByte);
      uint32_t sum = 0;
      for (int y = 0; y < ours.image.Height; ++y) {
        for (int x = 0; x < ours.image.Width; ++x) sum += ours.Argb(x, y);
      }
      (void)sum;
    }
    ++files;
  }
  EXPECT_GT(files, 300);
}

}  // namespace
}  // namespace ferro::test
