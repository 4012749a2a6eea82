// raster.h - the software renderer: the routines that turn a draw into rows
// of target pixels (spans) and the family of span loops that blend them.
//
// Every routine clips against the clip rectangle (already inside the
// target) before it touches a pixel, and every source position it reads is
// proven inside the source rectangle, whatever coordinates it is given.
#pragma once

#include <cstdint>

#include "graphics/blend.h"

namespace ferro {

// A rectangle of target pixels: rows `pitch` bytes apart, `kind` a
// TargetKind.
struct RasterTarget {
  uint8_t *pixels = nullptr;
  int pitch = 0;
  int width = 0, height = 0;
  int kind = kTarget32;
  // 32-bit targets: the top byte is padding no one reads (the image has no
  // alpha channel). A draw may then leave a pixel whose colour it would not
  // change as it is, where blending would clear its top byte.
  bool padding_top = false;
};

// Clip rectangle in target pixels, right and bottom exclusive.
struct ClipRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// A rectangle of source pixels.
struct RasterSource {
  const uint8_t *pixels = nullptr;  // top-left pixel of the rectangle
  int pitch = 0;
  int width = 0, height = 0;
  int kind = kSrcXrgb;              // SourceKind
  uint32_t key = 0;                 // colour key in the source's raw layout
  const uint32_t *palette = nullptr;
  // The pixels stay as they are until ForgetSourceCovers is called: what
  // the renderer learns about them may be kept between draws.
  bool stable = false;
};

// The blend state one draw uses.
struct RasterBlend {
  int mode = 0;       // 0 none, 1 alpha, 2 add, 3 subtract, 4 multiply
  int param = 0;      // 0..255
  uint32_t brightness = 0x00FFFFFF;  // 0x00RRGGBB
  bool transparent = false;
};

// Draw routines; each returns the number of spans it blended (tests and
// benchmarks look at it; 0 means nothing was touched).
int BlitPlain(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, int x, int y,
              const RasterBlend &blend);
int BlitStretched(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, int x1, int y1, int x2,
                  int y2, const RasterBlend &blend);
// The graph scaled by `scale` and turned by `angle` (radians, clockwise on
// screen) about the centre; `turn` mirrors it left-right first.
int BlitRotated(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, double cx, double cy,
                double scale, double angle, bool turn, const RasterBlend &blend);
// Maps the source onto the parallelogram whose corners, in 18-bit fixed
// point, receive the source's top-left, top-right, bottom-right and
// bottom-left corners (the fourth is implied by the other three).
int BlitQuad(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, const int64_t corners[4][2],
             const RasterBlend &blend);
// Fills x1 <= x < x2, y1 <= y < y2 with a colour in the target's layout.
int FillRect(const RasterTarget &dst, const ClipRect &clip, int x1, int y1, int x2, int y2, uint32_t colour,
             const RasterBlend &blend);
// The one-pixel outline of the same rectangle; every pixel drawn once.
int OutlineRect(const RasterTarget &dst, const ClipRect &clip, int x1, int y1, int x2, int y2, uint32_t colour,
                const RasterBlend &blend);

//--- The span loops (shared with the vector kernels and the tests) ---------------

enum SpanAddressing : int {
  kAddrLinear = 0,   // source pixels follow each other (mirrored: step -1)
  kAddrColumns = 1,  // a table gives each target pixel's source column
  kAddrAffine = 2,   // 14.18 fixed-point source position stepped per pixel
  kAddrCount = 3
};

struct Span {
  uint8_t *dst = nullptr;
  int count = 0;
  const uint8_t *src = nullptr;     // linear/columns: the source row (linear: first pixel);
                                    // affine: the source rectangle's top-left pixel
  int src_step = 1;                 // linear: +1 or -1 pixels
  int src_pitch = 0;                // affine
  const int32_t *columns = nullptr; // columns
  uint32_t u = 0, v = 0;            // affine: position of the first pixel
  uint32_t du = 0, dv = 0;          // affine: step per pixel, modulo 2^32
};

// Runs `n` spans of one draw: they may differ in dst, count, src, u and v;
// src_step, src_pitch, columns, du and dv are the same in all of them.
using SpanFn = void (*)(const Span *spans, int n, const PixelSetup &setup);

// Vector levels, in order: each may use everything below it. The base
// level is the one every CPU of the architecture has (SSE2 on x86-64, NEON
// on aarch64).
enum RasterLevel : int { kLevelScalar = 0, kLevelBase = 1, kLevelAvx2 = 2, kLevelAvx512 = 3, kLevelMax = 3 };
// "scalar", "sse2" or "neon", "avx2", "avx512".
const char *RasterLevelName(int level);
// The level a name gives, -1 for an unknown name or one of another
// architecture.
int RasterLevelFromName(const char *name);

// The selected loop for a combination; `level` caps the vector code used
// (a RasterLevel, -1 the best the CPU has).
SpanFn SelectSpan(int addressing, int target, int source, int op, bool bright, bool transparent, int level = -1);
SpanFn ScalarSpan(int addressing, int target, int source, int op, bool bright, bool transparent);

// The vector level in use: the best the CPU supports, lowered by
// SetRasterVectorLevel (tests compare levels; benchmarks measure them).
int RasterVectorLevel();
// The best level of the CPU, lowered by FERRO_SIMD ("scalar", "sse2"...);
// the variable is read once.
int RasterCpuVectorLevel();
void SetRasterVectorLevel(int level);
// The FERRO_SIMD value that named no level of this architecture (it was
// ignored), or nullptr.
const char *RasterLevelSettingRefused();

// Target pixels handed to span loops so far (benchmarks report it): those
// of the calling thread and those other threads merged.
uint64_t RasterSpanPixels();
// Adds the calling thread's count to the merged total (draw threads, after
// each piece of work).
void MergeRasterSpanPixels();

// Rotated and mapped draws of large stable sources under the transparent
// flag cut each row to the part of the source that can change the target:
// pixels with alpha, less white ones too faint to move a colour (on by
// default; tests compare it with the uncut draw).
void SetRasterCoverCut(bool on);
// Whatever changes the pixels of an image that is drawn from as a stable
// source calls this before the next draw.
void ForgetSourceCovers();

}  // namespace ferro
