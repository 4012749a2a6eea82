// graph.h - graph handles: the table, the record and the calls the rest of
// the graphics code makes on graphs.
//
// A graph shows a rectangle of a shared software image (SurfaceData): a
// graph made from a picture owns a whole image; graphs derived from it show
// parts of the same image and keep it alive through its reference count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/image.h"
#include "graphics/memimg.h"

namespace ferro {

constexpr int kGraphCapacity = 0x8000;
constexpr int kGraphFileNameBytes = 64;
constexpr int kGraphDirectoryBytes = 256;

// The pixel store that graphs share.
struct SurfaceData {
  MemImg image;
  int refs;
  uint32_t key_rgb;  // the colour key (0x00RRGGBB) in force when it was made
};

struct GraphRecord {
  int handle;
  int *lost_flag;       // set to 1 when the graph is released
  int texture_flag;     // always 0: every graph is a software image
  int AlphaChFlag;
  int DrawValid;
  int system_memory;
  int AlphaTestFlag;
  int ColorBitDepth;
  int palette_flag;     // made from an 8-bit palette picture without alpha
  int load_option;
  char file_name[kGraphFileNameBytes + 1];
  char directory[kGraphDirectoryBytes + 1];
  // Where the graph's top-left lies in its picture file, and equally in its
  // shared image (graphs from pictures start at 0, 0 of their own image).
  int src_x, src_y;
  int width, height;
  int movie;            // -1: none
  int restore_needed;
  SurfaceData *surface;
};

//--- Lifecycle (graphics start-up and shut-down) ----------------------------

// Forgets every graph and resets the table and the settings.
void GraphsStart();
// Releases every graph.
void GraphsEnd();

//--- Calls for the other graphics modules (lock held) -------------------------

GraphRecord *GraphRecordOf(int handle);

// A graph holding `image`, with the alpha channel taken from `alpha_image`
// when given (same size). texture_flag is accepted for the callers' sake;
// every graph is a software image. -1 on failure (logged).
int CreateGraphFromGraphImage(const GraphImage *image, const GraphImage *alpha_image, int texture_flag);
// Cuts an image into cells (row-major, `total` of them at most) written into
// `handles`; mirror starts each row at the right. 0 or -1.
int CreateDivGraphFromGraphImage(const GraphImage *image, const GraphImage *alpha_image, int total, int columns,
                                 int rows, int cell_width, int cell_height, int *handles, int texture_flag,
                                 int mirror);

int CreateDrawableGraphImpl(int width, int height, int plain_flag);
int LoadGraphFileImpl(const char *file_name, int plain_flag);
int LoadDividedGraphFileImpl(const char *file_name, int total, int columns, int rows, int cell_width,
                             int cell_height, int *handles, int plain_flag);
int DeriveGraphImpl(int src_x, int src_y, int width, int height, int source);
int CaptureScreenToGraphImpl(int x1, int y1, int x2, int y2, int handle, int flag);
int ReleaseGraphImpl(int handle, int log_flag);
int SetTransparentColorImpl(int r, int g, int b);

// Size of a graph; -2 and -4 give the screen size. 0 or -1.
int GetGraphSizeImpl(int handle, int *width, int *height);
// The colour key set by SetTransparentColor, as 0x00RRGGBB.
uint32_t TransparentColorRgb();

// The library's own warm-up graph is drawable: while this is on, drawable
// graphs get DrawValid = 1.
void SetDrawValidGraphCreate(bool on);

// Stores a caller's int that becomes 1 when the graph is released (and sets
// it to 0 now). 0 or -1.
int RegisterGraphLostFlag(int handle, int *flag);

// Restore after the display lost its pictures: marks every graph, then runs
// the callback with the number of graphs. nullptr restores the default
// callback, which decodes the files again.
using GraphRestoreCallback = void (*)(int graph_count);
void SetGraphRestoreCallback(GraphRestoreCallback callback);
// The graphs only (marks and callback), without the fonts.
void RestoreGraphs();
// The graphs, then every font.
void RestoreAllGraphs();

// The screen's depth changed: every graph's pixels are moved to the new
// layout, then the graphs are restored, so that pictures from files are
// decoded again rather than kept as converted pixels. 0 or -1.
int GraphsChangeDepth();

// The software image kind graphs use on the current screen.
int GraphImageKind();

//--- Picture files ----------------------------------------------------------------

// Decodes a picture file and its companion alpha picture ("img/a.png" ->
// "img/a_a.png"), when that exists and covers the picture. 0 or -1.
int LoadImageWithAlpha(const char *file_name, GraphImage *image, GraphImage *alpha, bool *has_alpha);
// The process's current folder (empty on failure), and changing it.
bool GetCurrentFolderText(char *buffer, size_t size);
bool SetCurrentFolderText(const char *path);

//--- GraphImage helpers ---------------------------------------------------------

// Allocates a zeroed image of the format (pitch rounded up to 4). 0 or -1.
int GraphImageAlloc(GraphImage *image, const ColorData &format, int width, int height);
void GraphImageRelease(GraphImage *image);
// Mirrors the rows left-right in place.
void GraphImageMirror(GraphImage *image);
// Copies a rectangle of an image into a software image at (dx, dy),
// converting pixels; the alpha image (same size as `image`) supplies alpha.
// Everything is clipped to both images.
void GraphImageToMemImg(const GraphImage *image, const GraphImage *alpha_image, int sx, int sy, int width,
                        int height, MemImg *dest, int dx, int dy);

}  // namespace ferro
