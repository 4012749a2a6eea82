// graph.cpp - the graph handle table, creating, deriving, capturing and
// releasing graphs, the colour key and the restore path.
#include "graphics/graph.h"

#include <cstring>
#include <vector>

#include "core/handle.h"
#include "core/library.h"
#include "core/lock.h"
#include "core/log.h"
#include "core/memory.h"
#include "graphics/draw_queue.h"
#include "graphics/font.h"
#include "graphics/graph_color.h"
#include "graphics/raster.h"
#include "graphics/screen.h"
#include "ferro.h"

namespace ferro {
namespace {

// All module-wide graph state; GraphsStart puts every field back to its starting value.
struct GraphState {
  HandleTable<GraphRecord, kGraphCapacity> table{kHandleGraph};
  uint32_t transparent_rgb = 0;
  bool draw_valid_create = false;
  GraphRestoreCallback restore_callback = nullptr;
};
GraphState g_graph;

void DefaultRestoreCallback(int graph_count);

//--- Surfaces -------------------------------------------------------------------

// The colour key in an image's layout. Bits that belong to no channel are
// left out: pixels do not keep them reliably, so keys compare colour bits.
uint32_t KeyFor(const MemImg &image, uint32_t rgb) {
  const ColorData &cd = *image.format;
  // PackColor sets every NoneMask bit, and the mask then clears them again. With the masks of
  // ColorDataXrgb32 and a key of 0xFF00FF, PackColor gives 0xFFFF00FF, and the key kept is
  // 0x00FF00FF.
  return PackColor(cd, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0) & ~cd.NoneMask;
}

SurfaceData *SurfaceCreate(int width, int height, bool alpha) {
  // The block starts zeroed, so image, refs and key_rgb hold zeros until they are set below.
  auto *surface = static_cast<SurfaceData *>(FERRO_ALLOC_ZERO(sizeof(SurfaceData)));
  if (!surface) return nullptr;
  MemImgSetupOptions options;
  options.alpha = alpha;
  // Nothing else points at the block yet, so on failure it is simply freed and the caller sees
  // nullptr.
  if (MemImgSetup(&surface->image, width, height, GraphImageKind(), nullptr, options) != 0) {
    FERRO_FREE(surface);
    return nullptr;
  }
  // A graph keeps the key in force when it was made; later changes of the
  // key are for graphs made after them.
  surface->key_rgb = g_graph.transparent_rgb;
  surface->image.transparent = KeyFor(surface->image, surface->key_rgb);
  // The image is pointed at the surface's own count, which the first graph holding it starts at 1.
  surface->image.shared_refs = &surface->refs;
  surface->refs = 1;
  return surface;
}

void SurfaceRelease(SurfaceData *surface) {
  // A null surface is ignored. Each call drops one reference, and only the call that brings the
  // count to 0 frees the pixels and the block.
  if (!surface || --surface->refs > 0) return;
  MemImgRelease(&surface->image);
  FERRO_FREE(surface);
}

// Every distinct surface of the live graphs.
std::vector<SurfaceData *> LiveSurfaces() {
  // Derived graphs share their source's surface, so duplicates are filtered with a linear search
  // of the list built so far; each surface appears once.
  std::vector<SurfaceData *> out;
  for (int slot = 0; slot < g_graph.table.area_end(); slot++) {
    GraphRecord *g = g_graph.table.AtSlot(slot);
    if (!g || !g->surface) continue;
    bool seen = false;
    for (SurfaceData *s : out) seen = seen || s == g->surface;
    if (!seen) out.push_back(g->surface);
  }
  return out;
}

//--- Handles ----------------------------------------------------------------------

// A fresh record in the table; the process ends when the table is full or
// memory for the record runs out.
GraphRecord *AllocGraph(int width, int height) {
  if (g_graph.table.live() >= kGraphCapacity) FatalError("グラフィックの数が許容量を越えました終了します");
  auto *g = static_cast<GraphRecord *>(FERRO_ALLOC_ZERO(sizeof(GraphRecord)));
  if (!g) FatalError("メモリの確保に失敗しました");
  g->handle = g_graph.table.Add(g);
  g->width = width;
  g->height = height;
  g->movie = -1;
  g->system_memory = 1;
  // The depth is the screen's at creation time; GraphsChangeDepth rewrites it for every record.
  g->ColorBitDepth = GraphicsScreenDepth();
  return g;
}

// Drops a record that never got pixels (a failed creation).
void DiscardGraph(GraphRecord *g) {
  // The handle leaves the table before the record is freed, so lookups cannot reach freed memory.
  g_graph.table.Remove(g->handle);
  FERRO_FREE(g);
}

bool CreateDrawableGraphWanted(int width, int height) {
  // Both sides must lie in 1..kMaxImageDimension, bounds included.
  return width >= 1 && height >= 1 && width <= kMaxImageDimension && height <= kMaxImageDimension;
}

}  // namespace

//--- Lifecycle ----------------------------------------------------------------------

void GraphsStart() {
  // Releasing the graphs of any earlier run first frees their surfaces before the table is
  // emptied.
  GraphsEnd();
  g_graph.table.Clear();
  g_graph.transparent_rgb = 0;
  g_graph.draw_valid_create = false;
  g_graph.restore_callback = nullptr;
}

void GraphsEnd() {
  // Walks the slots from the last to the first, releasing each live handle without logging.
  for (int slot = g_graph.table.area_end() - 1; slot >= 0; slot--) {
    if (g_graph.table.AtSlot(slot)) ReleaseGraphImpl(g_graph.table.HandleAtSlot(slot), 0);
  }
}

GraphRecord *GraphRecordOf(int handle) { return g_graph.table.Get(handle); }

// A 16-bit screen gives 16-bit graphs; every other depth gives 32-bit ones.
int GraphImageKind() { return GraphicsScreenDepth() == 16 ? kMemImg16 : kMemImg32; }

//--- Creation -------------------------------------------------------------------------

int CreateGraphFromGraphImage(const GraphImage *image, const GraphImage *alpha_image, int /*texture_flag*/) {
  if (!image || !image->GraphData || image->Width < 1 || image->Height < 1 ||
      image->Width > kMaxImageDimension || image->Height > kMaxImageDimension)
    return WriteLog("グラフィックの作成に失敗しました\n");
  // The graph has alpha when the picture's layout has alpha bits or a separate alpha picture is
  // supplied.
  const bool alpha = image->ColorData.AlphaWidth != 0 || alpha_image != nullptr;
  GraphRecord *g = AllocGraph(image->Width, image->Height);
  g->AlphaChFlag = alpha;
  g->AlphaTestFlag = 1;
  // Only palette pictures without alpha are flagged; with alpha the flag stays 0.
  g->palette_flag = IsPaletteFormat(image->ColorData) && !alpha;
  g->surface = SurfaceCreate(image->Width, image->Height, alpha);
  if (!g->surface) {
    DiscardGraph(g);
    return WriteLog("グラフィックの作成に失敗しました\n");
  }
  // The whole picture lands at 0, 0 of the new surface, which matches src_x and src_y being 0.
  GraphImageToMemImg(image, alpha_image, 0, 0, image->Width, image->Height, &g->surface->image, 0, 0);
  return g->handle;
}

int CreateDrawableGraphImpl(int width, int height, int /*plain_flag*/) {
  if (!GraphicsStarted() || !CreateDrawableGraphWanted(width, height)) return WriteLog("グラフィックの作成に失敗しました\n");
  GraphRecord *g = AllocGraph(width, height);
  // DrawValid follows SetDrawValidGraphCreate at the moment of creation.
  g->DrawValid = g_graph.draw_valid_create;
  g->AlphaTestFlag = 1;
  g->surface = SurfaceCreate(width, height, false);
  if (!g->surface) {
    DiscardGraph(g);
    return WriteLog("グラフィックの作成に失敗しました\n");
  }
  return g->handle;
}

int DeriveGraphImpl(int src_x, int src_y, int width, int height, int source) {
  GraphRecord *src = GraphRecordOf(source);
  if (!src) return -1;
  // A start exactly on the right or bottom edge would leave no pixel to show.
  if (src_x == src->width || src_y == src->height) return -1;
  // Rectangles that start outside the source or hold no pixel would make a
  // graph that reaches beyond its pixels; they are refused as well.
  if (src_x < 0 || src_y < 0 || src_x > src->width || src_y > src->height) return -1;
  // Sizes are clipped to what remains of the source. Source width 100, src_x 80 and width 50 give
  // a width of 20.
  if (width > src->width - src_x) width = src->width - src_x;
  if (height > src->height - src_y) height = src->height - src_y;
  // Zero or negative sizes asked for by the caller are refused here, after clipping.
  if (width < 1 || height < 1) return -1;

  if (!src->surface) return WriteLog("グラフィックの派生に失敗しました終了します\n");

  GraphRecord *g = AllocGraph(width, height);
  const int handle = g->handle;
  *g = *src;
  g->handle = handle;
  g->lost_flag = nullptr;
  g->restore_needed = 0;
  g->width = width;
  g->height = height;
  // Offsets add up through chains of derivation. Deriving at 10, 5 from a graph at 20, 0 places
  // the new graph at 30, 5 in the shared image.
  g->src_x = src->src_x + src_x;
  g->src_y = src->src_y + src_y;
  // Every record holding the surface owns one reference, and ReleaseGraphImpl drops it.
  g->surface->refs++;
  return handle;
}

int CreateDivGraphFromGraphImage(const GraphImage *image, const GraphImage *alpha_image, int total, int columns,
                                 int rows, int cell_width, int cell_height, int *handles, int texture_flag,
                                 int mirror) {
  if (!handles) return -1;
  // A whole graph is built first and the cells are derived from it. The base handle is released at
  // the end, and its surface lives on through the cells' references.
  const int base = CreateGraphFromGraphImage(image, alpha_image, texture_flag);
  if (base < 0) return -1;
  if (mirror) {
    // Mirror the base's own pixels; the cells then count from the right.
    SourcePixelsChanging();
    MemImg &img = GraphRecordOf(base)->surface->image;
    const int bytes = MemImgPixelBytes(&img);
    uint8_t tmp[4];
    for (int y = 0; y < img.height; y++) {
      uint8_t *row = MemImgRow(&img, y);
      // Swaps pixels from both ends through tmp until the indices meet; the middle pixel of an odd
      // width stays where it is.
      for (int l = 0, r = img.width - 1; l < r; l++, r--) {
        memcpy(tmp, row + l * bytes, bytes);
        memcpy(row + l * bytes, row + r * bytes, bytes);
        memcpy(row + r * bytes, tmp, bytes);
      }
    }
  }

  // Positions are kept wide: absurd counts and sizes must fail the
  // derivation, not wrap around into the picture.
  auto narrow = [](int64_t v) { return v < 0 ? -1 : v > kMaxImageDimension ? kMaxImageDimension + 1 : static_cast<int>(v); };
  int made = 0;
  int64_t top = 0;
  // Cells are made row by row and stop as soon as total is reached, even partway through a row.
  for (int row = 0; made < total && row < rows; row++, top += cell_height) {
    // After mirroring, the picture's left cell lies at the right. With cell_width 32 and 4
    // columns, x runs 96, 64, 32, 0.
    int64_t x = mirror ? int64_t{cell_width} * (columns - 1) : 0;
    for (int col = 0; made < total && col < columns; col++) {
      const int cell = DeriveGraphImpl(narrow(x), narrow(top), cell_width, cell_height, base);
      // On failure every cell made so far and the base are released, leaving no handle behind.
      if (cell < 0) {
        WriteLog("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
        for (int i = 0; i < made; i++) ReleaseGraphImpl(handles[i], 0);
        ReleaseGraphImpl(base, 0);
        return -1;
      }
      handles[made++] = cell;
      x += mirror ? -cell_width : cell_width;
    }
  }
  // Dropping the base handle leaves the surface to the cells. With total 0 no cell holds it, so it
  // is freed, and the call still returns 0.
  ReleaseGraphImpl(base, 0);
  return 0;
}

//--- Capture, release, colour key -----------------------------------------------------

int CaptureScreenToGraphImpl(int x1, int y1, int x2, int y2, int handle, int /*flag*/) {
  GraphRecord *g = GraphRecordOf(handle);
  if (!g || !g->surface) return -1;
  int ox, oy, sw, sh;
  const MemImg *screen = DrawTargetArea(&ox, &oy, &sw, &sh);
  if (!screen) return -1;
  // The rectangle must lie inside the draw target's area of sw by sh, and be non-empty.
  if (x1 < 0 || y1 < 0 || x2 > sw || y2 > sh) return -1;
  if (x1 >= x2 || y1 >= y2) return -1;
  // There is no scaling: the rectangle must be exactly the graph's size.
  if (x2 - x1 != g->width || y2 - y1 != g->height) return -1;
  // Area coordinates become coordinates in the screen image.
  x1 += ox, y1 += oy;

  MemImg &dest = g->surface->image;
  SourcePixelsChanging();
  const int src_bytes = MemImgPixelBytes(screen), dst_bytes = MemImgPixelBytes(&dest);
  // Whole rows are copied raw when both images use the same format, or the same pixel size and
  // kind with no alpha on either. Otherwise each pixel is converted.
  const bool same = screen->format == dest.format ||
                    (src_bytes == dst_bytes && screen->kind == dest.kind && !dest.alpha_flag && !screen->alpha_flag);
  for (int y = 0; y < g->height; y++) {
    const uint8_t *s = MemImgRow(screen, y1 + y) + static_cast<int64_t>(x1) * src_bytes;
    // Rows are written at the graph's own position in the shared surface, so other graphs showing
    // the same pixels see the change.
    uint8_t *d = MemImgRow(&dest, g->src_y + y) + static_cast<int64_t>(g->src_x) * dst_bytes;
    if (same) {
      memcpy(d, s, static_cast<size_t>(g->width) * dst_bytes);
      continue;
    }
    for (int x = 0; x < g->width; x++)
      WritePixel(d + x * dst_bytes, dst_bytes, ConvertPixel(*screen->format, *dest.format, ReadPixel(s + x * src_bytes, src_bytes)));
  }
  return 0;
}

int ReleaseGraphImpl(int handle, int log_flag) {
  // Remove hands back the record; an unknown handle gives -1 with nothing changed.
  GraphRecord *g = g_graph.table.Remove(handle);
  if (!g) return -1;
  SurfaceRelease(g->surface);
  if (log_flag) WriteLogLine("グラフィック %s の削除", g->file_name);
  // The caller's registered flag learns of the release before the record is freed.
  if (g->lost_flag) *g->lost_flag = 1;
  FERRO_FREE(g);
  return 0;
}

int SetTransparentColorImpl(int r, int g, int b) {
  // On an 8-bit screen the key is left as it is, and the call still reports 0.
  if (GraphicsScreenDepth() == 8) return 0;
  // Each component keeps only its low 8 bits. 255, 0, 255 gives 0x00FF00FF, and 256 would count as
  // 0.
  g_graph.transparent_rgb = (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
  return 0;
}

uint32_t TransparentColorRgb() { return g_graph.transparent_rgb; }

void SetDrawValidGraphCreate(bool on) { g_graph.draw_valid_create = on; }

int GetGraphSizeImpl(int handle, int *width, int *height) {
  int w = 0, h = 0;
  // -2 and -4 need no table entry and return the screen size.
  if (handle == -2 || handle == -4) {
    GraphicsScreenSize(&w, &h);
  } else {
    const GraphRecord *g = GraphRecordOf(handle);
    if (!g) return -1;
    w = g->width, h = g->height;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int RegisterGraphLostFlag(int handle, int *flag) {
  GraphRecord *g = GraphRecordOf(handle);
  if (!g) return -1;
  g->lost_flag = flag;
  // Registering clears the flag, so 1 later means this graph was released.
  if (flag) *flag = 0;
  return 0;
}

bool GraphViewOf(int handle, GraphView *view) {
  const GraphRecord *g = g_graph.table.Get(handle);  // every draw comes here: no call for the lookup
  if (!g || !g->surface) return false;
  // The view points into the shared image, and x, y, width and height pick out this graph's
  // rectangle of it.
  view->image = &g->surface->image;
  view->x = g->src_x;
  view->y = g->src_y;
  view->width = g->width;
  view->height = g->height;
  view->alpha = g->AlphaChFlag != 0;
  view->draw_valid = g->DrawValid != 0;
  return true;
}

//--- Depth changes and restore --------------------------------------------------------

int GraphsChangeDepth() {
  const int kind = GraphImageKind();
  int result = 0;
  bool converted = false;
  // Working per surface converts shared pixels once, however many graphs show them.
  for (SurfaceData *s : LiveSurfaces()) {
    MemImg &old = s->image;
    if (old.kind == kind) continue;
    converted = true;
    MemImg fresh{};
    MemImgSetupOptions options;
    options.alpha = old.alpha_flag != 0;
    // If the new image cannot be set up, that surface keeps its old kind and the result becomes
    // -1; the other surfaces are still converted.
    if (MemImgSetup(&fresh, old.width, old.height, kind, nullptr, options) != 0) {
      result = -1;
      continue;
    }
    const int from_bytes = MemImgPixelBytes(&old), to_bytes = MemImgPixelBytes(&fresh);
    for (int y = 0; y < old.height; y++) {
      const uint8_t *src = MemImgRow(&old, y);
      uint8_t *dst = MemImgRow(&fresh, y);
      for (int x = 0; x < old.width; x++)
        WritePixel(dst + x * to_bytes, to_bytes,
                   ConvertPixel(*old.format, *fresh.format, ReadPixel(src + x * from_bytes, from_bytes)));
    }
    MemImgRelease(&old);
    // The fresh image replaces the released one. Its key is rebuilt in the new layout from the
    // surface's own key_rgb, and its count is pointed back at the surface.
    old = fresh;
    old.transparent = KeyFor(old, s->key_rgb);
    old.shared_refs = &s->refs;
  }
  // Every record takes the new depth, including those whose surface failed to convert.
  for (int slot = 0; slot < g_graph.table.area_end(); slot++)
    if (GraphRecord *g = g_graph.table.AtSlot(slot)) g->ColorBitDepth = GraphicsScreenDepth();
  // Converted pixels have lost their low bits (white comes back as
  // F8FCF8) and no longer match a colour key other than black: pictures
  // from files are decoded again at the new depth. The conversion above
  // stays for graphs without a file and for files that cannot be read.
  if (converted) RestoreGraphs();
  return result;
}

void SetGraphRestoreCallback(GraphRestoreCallback callback) { g_graph.restore_callback = callback; }

void RestoreGraphs() {
  // Every live graph is marked; the callback clears the marks of the graphs it restores.
  for (int slot = 0; slot < g_graph.table.area_end(); slot++)
    if (GraphRecord *g = g_graph.table.AtSlot(slot)) g->restore_needed = 1;
  // Without a registered callback, the default one decodes the pictures again.
  GraphRestoreCallback callback = g_graph.restore_callback ? g_graph.restore_callback : DefaultRestoreCallback;
  callback(g_graph.table.live());
}

void RestoreAllGraphs() {
  RestoreGraphs();
  // Fonts are rebuilt only after the graphs have been restored.
  RebuildAllFonts();
}

namespace {

void DefaultRestoreCallback(int /*graph_count*/) {
  WriteLog("グラフィックを復帰します\n");
  // The folder is saved here and set back at the end, because each file is loaded from its own
  // directory.
  char start_dir[kGraphDirectoryBytes + 1] = "";
  GetCurrentFolderText(start_dir, sizeof(start_dir));

  GraphImage image{}, alpha{};
  bool holding = false, has_alpha = false;
  const GraphRecord *previous = nullptr;
  for (int slot = 0; slot < g_graph.table.area_end(); slot++) {
    GraphRecord *g = g_graph.table.AtSlot(slot);
    // Graphs without a file name, such as drawable ones, and unmarked graphs are left as they are.
    if (!g || !g->restore_needed || g->file_name[0] == '\0') continue;
    // Over-long paths are skipped, and those graphs stay marked.
    if (strlen(g->directory) > 128 || strlen(g->file_name) > 64) continue;
    // Neighbouring slots with the same file, directory and load_option reuse the picture already
    // decoded, so cells divided from one file cause one decode.
    const bool same_file = previous && holding && strcmp(previous->file_name, g->file_name) == 0 &&
                           strcmp(previous->directory, g->directory) == 0 &&
                           previous->load_option == g->load_option;
    if (!same_file) {
      if (holding) {
        GraphImageRelease(&image);
        GraphImageRelease(&alpha);
      }
      SetCurrentFolderText(g->directory);
      // After a failed load, holding is false, so the next graph of the same file tries again;
      // this graph stays marked.
      holding = LoadImageWithAlpha(g->file_name, &image, &alpha, &has_alpha) == 0;
      previous = g;
      if (!holding) continue;
    }
    // The graph's rectangle is read from the same position in the picture as in its surface.
    GraphImageToMemImg(&image, has_alpha ? &alpha : nullptr, g->src_x, g->src_y, g->width, g->height,
                       &g->surface->image, g->src_x, g->src_y);
    g->restore_needed = 0;
  }
  if (holding) {
    GraphImageRelease(&image);
    GraphImageRelease(&alpha);
  }
  SetCurrentFolderText(start_dir);
}

}  // namespace

//--- Public operations ------------------------------------------------------------------

}  // namespace ferro

using ferro::Locked;

extern "C" {

// Each exported call runs its Impl while holding the library lock through Locked.
int CreateDrawableGraph(int width, int height, int plain_flag) {
  return Locked([&] { return ferro::CreateDrawableGraphImpl(width, height, plain_flag); });
}
int DeriveGraph(int src_x, int src_y, int width, int height, int source) {
  return Locked([&] { return ferro::DeriveGraphImpl(src_x, src_y, width, height, source); });
}
int CaptureScreenToGraph(int x1, int y1, int x2, int y2, int handle, int flag) {
  return Locked([&] { return ferro::CaptureScreenToGraphImpl(x1, y1, x2, y2, handle, flag); });
}
int ReleaseGraph(int handle, int log_flag) {
  return Locked([&] { return ferro::ReleaseGraphImpl(handle, log_flag); });
}
int SetTransparentColor(int r, int g, int b) {
  return Locked([&] { return ferro::SetTransparentColorImpl(r, g, b); });
}
int GetGraphSize(int handle, int *width, int *height) {
  return Locked([&] { return ferro::GetGraphSizeImpl(handle, width, height); });
}

}  // extern "C"
