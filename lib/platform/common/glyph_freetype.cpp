// glyph_freetype.cpp - faces found with fontconfig, glyphs drawn by FreeType.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform_glyph.h"
#include "platform/text.h"

namespace ferro::plat {

// The game names Windows faces. Each is mapped to the installed Japanese
// families closest to it, tried in order; the "E" faces are extra-bold
// Gothics, which no free font ships, so their outlines are emboldened.
namespace {

struct FaceAlias {
  const char *windows_name;  // Shift-JIS, as the game passes it
  const char *families[3];   // fontconfig family names, best first
  int embolden_div;          // outline grows by size / this (0: not at all)
};

const FaceAlias kFaceAliases[] = {
    {"HGPｺﾞｼｯｸE", {"IPAPGothic", "VL PGothic", nullptr}, 12},
    {"HGｺﾞｼｯｸE", {"IPAGothic", "VL Gothic", nullptr}, 12},
    {"ＭＳ ゴシック", {"IPAGothic", "VL Gothic", nullptr}, 0},
    {"ＭＳ Ｐゴシック", {"IPAPGothic", "VL PGothic", nullptr}, 0},
    {"", {"IPAGothic", "VL Gothic", nullptr}, 0},  // the library's default face
};
// When neither the table nor fontconfig finds a face with Japanese in it.
const char *const kFallbackFamilies[] = {"IPAGothic", "VL Gothic", "IPAPGothic", "VL PGothic", "Droid Sans Fallback"};

// Bold below the "E" faces' own weight: what a weight of 600 and up adds.
constexpr int kBoldDiv = 24;

// FreeType and our own fontconfig configuration live until the process
// ends (fontconfig's shared default configuration is never given back).
struct Libraries {
  FT_Library ft = nullptr;
  FcConfig *fc = nullptr;
  bool fc_tried = false;
  ~Libraries() {
    if (ft) FT_Done_FreeType(ft);
    if (fc) FcConfigDestroy(fc);
  }
};
Libraries g_libs;
FT_Library &g_ft = g_libs.ft;

bool FreeTypeReady() {
  if (!g_ft && FT_Init_FreeType(&g_ft) != 0) g_ft = nullptr;
  return g_ft != nullptr;
}

FcConfig *FontConfig() {
  if (!g_libs.fc_tried) {
    g_libs.fc_tried = true;
    g_libs.fc = FcInitLoadConfigAndFonts();
  }
  return g_libs.fc;
}

// The file of an installed family that covers Japanese, or "".
std::string FindFamilyFile(const char *family_utf8, bool need_japanese) {
  FcConfig *config = FontConfig();
  if (!config) return "";
  FcPattern *pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family_utf8));
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8 *>("ja"));
  FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern *match = FcFontMatch(config, pat, &result);
  std::string file;
  if (match) {
    FcChar8 *path = nullptr;
    FcCharSet *charset = nullptr;
    bool japanese = FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch &&
                    FcCharSetHasChar(charset, 0x3042) && FcCharSetHasChar(charset, 0x6F22);
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && (japanese || !need_japanese))
      file = reinterpret_cast<const char *>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return file;
}

// Fontconfig substitutes freely; an alias entry wants that exact family.
std::string FindExactFamilyFile(const char *family) {
  FcConfig *config = FontConfig();
  if (!config) return "";
  FcPattern *pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
  FcObjectSet *os = FcObjectSetBuild(FC_FILE, FC_STYLE, nullptr);
  FcFontSet *set = FcFontList(config, pat, os);
  std::string file;
  if (set) {
    for (int i = 0; i < set->nfont && file.empty(); i++) {
      FcChar8 *path = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char *>(path);
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return file;
}

}  // namespace

struct GlyphFace {
  FT_Face face = nullptr;
  std::string file;
  int size = 0;
  bool italic = false;
  FT_Pos embolden = 0;  // 26.6 pixels
  GlyphFaceMetrics metrics{};
  std::vector<uint8_t> bits;
};

namespace {
bool LoadOutline(GlyphFace *g, uint32_t code_point, bool antialias);
}  // namespace

// Brackets, descenders and emboldened kana reach past the nominal height;
// the cell must hold the tallest of them.
static int TallestSample(GlyphFace *g) {
  static const uint32_t kSamples[] = {'(', 'j', 'g', '|', 0x305A /* zu */, 0x300C /* bracket */, 0x6F22, 0x9F98};
  int tallest = g->size;
  for (uint32_t cp : kSamples) {
    if (!LoadOutline(g, cp, true)) continue;
    FT_BBox box;
    FT_Outline_Get_CBox(&g->face->glyph->outline, &box);
    const int h = static_cast<int>(((box.yMax + 63) >> 6) - (box.yMin >> 6));
    if (h > tallest && h < 2 * g->size + 8) tallest = h;
  }
  return tallest;
}

GlyphFace *OpenGlyphFace(const char *face_name, int pixel_size, int weight, bool italic) {
  if (!face_name) face_name = "";
  if (pixel_size < 1 || pixel_size > 1024 || !FreeTypeReady()) return nullptr;

  std::string file;
  int embolden_div = weight >= 600 ? kBoldDiv : 0;
  for (const FaceAlias &alias : kFaceAliases) {
    if (strcmp(alias.windows_name, face_name) != 0) continue;
    for (const char *family : alias.families) {
      if (family && file.empty()) file = FindExactFamilyFile(family);
    }
    if (alias.embolden_div) embolden_div = alias.embolden_div;
    break;
  }
  if (file.empty() && face_name[0]) file = FindFamilyFile(Cp932ToUtf8(face_name).c_str(), true);
  for (const char *family : kFallbackFamilies) {
    if (file.empty()) file = FindExactFamilyFile(family);
  }
  if (file.empty()) file = FindFamilyFile("sans-serif", false);
  if (file.empty()) return nullptr;

  FT_Face face = nullptr;
  if (FT_New_Face(g_ft, file.c_str(), 0, &face) != 0) return nullptr;
  FT_Size_RequestRec req{};
  req.type = FT_SIZE_REQUEST_TYPE_CELL;  // ascent + descent = the size
  req.height = static_cast<FT_Long>(pixel_size) << 6;
  if (!FT_IS_SCALABLE(face) || FT_Request_Size(face, &req) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }

  GlyphFace *g = new GlyphFace;
  g->face = face;
  g->file = file;
  g->size = pixel_size;
  g->italic = italic;
  g->embolden = embolden_div ? (static_cast<FT_Pos>(pixel_size) << 6) / embolden_div : 0;
  const FT_Size_Metrics &m = face->size->metrics;
  g->metrics.height = pixel_size;
  g->metrics.ascent = static_cast<int>((m.ascender + 32) >> 6);
  if (g->metrics.ascent > pixel_size) g->metrics.ascent = pixel_size;
  int max_advance = static_cast<int>((m.max_advance + g->embolden + 63) >> 6);
  // Some faces declare absurd maxima; a cell never needs more than this.
  if (max_advance > 2 * pixel_size) max_advance = 2 * pixel_size;
  if (max_advance < 1) max_advance = pixel_size;
  g->metrics.max_advance = max_advance + (italic ? pixel_size / 4 : 0);
  g->metrics.height = TallestSample(g);
  return g;
}

void CloseGlyphFace(GlyphFace *face) {
  if (!face) return;
  FT_Done_Face(face->face);
  delete face;
}

GlyphFaceMetrics GlyphFaceMetricsOf(const GlyphFace *face) { return face ? face->metrics : GlyphFaceMetrics{}; }
const char *GlyphFaceFile(const GlyphFace *face) { return face ? face->file.c_str() : ""; }

namespace {

bool LoadOutline(GlyphFace *g, uint32_t code_point, bool antialias) {
  const FT_UInt index = FT_Get_Char_Index(g->face, code_point);
  const FT_Int32 flags = FT_LOAD_NO_BITMAP | (antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  if (FT_Load_Glyph(g->face, index, flags) != 0) return false;
  FT_GlyphSlot slot = g->face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  if (g->embolden) FT_Outline_Embolden(&slot->outline, g->embolden);
  if (g->italic) {
    FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
    FT_Outline_Transform(&slot->outline, &shear);
  }
  return true;
}

int AdvanceOf(const GlyphFace *g) {
  return static_cast<int>((g->face->glyph->advance.x + g->embolden + 32) >> 6);
}

}  // namespace

int GlyphAdvance(GlyphFace *face, uint32_t code_point, bool antialias) {
  if (!face || !LoadOutline(face, code_point, antialias)) return -1;
  return AdvanceOf(face);
}

bool RenderGlyph(GlyphFace *face, uint32_t code_point, bool antialias, GlyphBitmap *out) {
  *out = GlyphBitmap{};
  if (!face || !LoadOutline(face, code_point, antialias)) return false;
  FT_GlyphSlot slot = face->face->glyph;
  out->advance = AdvanceOf(face);
  if (FT_Render_Glyph(slot, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return false;
  const FT_Bitmap &bm = slot->bitmap;
  const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
  out->origin_x = slot->bitmap_left;
  out->origin_y = slot->bitmap_top;
  if (w <= 0 || h <= 0 || !bm.buffer) return true;
  face->bits.assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; y++) {
    const uint8_t *src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    uint8_t *dst = face->bits.data() + static_cast<size_t>(y) * w;
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (int x = 0; x < w; x++) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
    } else {
      for (int x = 0; x < w; x++) dst[x] = static_cast<uint8_t>((src[x] * 64 + 127) / 255);
    }
  }
  out->width = w;
  out->height = h;
  out->bits = face->bits.data();
  return true;
}

}  // namespace ferro::plat
