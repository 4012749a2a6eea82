// draw_queue.h - draws on the back screen shared out to several threads.
//
// With more than one draw thread, a draw on the back screen records its
// renderer routine instead of running it. The recorded draws run in bands
// of rows: a band runs every draw that reaches it, in the order they were
// recorded, clipped to the band. A routine clipped to a band writes exactly
// the pixels the whole draw writes there, and bands share no pixel, so any
// number of threads gives the pixels of one, whichever thread runs which
// band. Draw threads work while draws are still being recorded.
//
// Whatever reads the back screen, changes or frees pixels a recorded draw
// reads, or changes where draws go, calls DrawQueueFlush (or
// SourcePixelsChanging) first.
#pragma once

#include <cstddef>

#include "graphics/raster.h"

namespace ferro {

// The renderer's routines for a draw on the current target: recorded when
// the target is the back screen and more than one thread draws, run at
// once otherwise. They return what the routines return; a recorded draw
// returns 1.
int QueueBlitPlain(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, int x, int y,
                   const RasterBlend &blend);
int QueueBlitStretched(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, int x1, int y1,
                       int x2, int y2, const RasterBlend &blend);
int QueueBlitRotated(const RasterTarget &dst, const ClipRect &clip, const RasterSource &src, double cx, double cy,
                     double scale, double angle, bool turn, const RasterBlend &blend);
int QueueFillRect(const RasterTarget &dst, const ClipRect &clip, int x1, int y1, int x2, int y2, uint32_t colour,
                  const RasterBlend &blend);
int QueueOutlineRect(const RasterTarget &dst, const ClipRect &clip, int x1, int y1, int x2, int y2, uint32_t colour,
                     const RasterBlend &blend);

// A draw its caller runs itself (text): `run` gets a copy of `data` and
// the clip to draw in, which is a band of `clip` when recorded. Returns
// false when the draw is not recorded: the caller draws at once. Rows
// outside y_lo <= y < y_hi are never drawn.
using CustomDraw = void (*)(const void *data, const RasterTarget &dst, const ClipRect &clip);
bool QueueCustomDraw(const RasterTarget &dst, const ClipRect &clip, int y_lo, int y_hi, CustomDraw run,
                     const void *data, size_t bytes);

// Work on every row of a screen, after the draws recorded before it and
// before those recorded after it (clearing the screen, copying it out to
// be shown): recorded like a draw on `dst`, whatever the draw target, and
// run band by band; `run` gets the band's rows as its clip. False while
// one thread draws: the caller does the work itself.
bool QueueRowWork(const RasterTarget &dst, CustomDraw run, const void *data, size_t bytes);

// Completes every recorded draw; harmless when there is none.
void DrawQueueFlush();
// Pixels a draw may read are about to change or be freed: completes the
// recorded draws, then forgets what the renderer learnt about sources.
void SourcePixelsChanging();

// The thread count: 1..64, or 0 for the default (FERRO_DRAW_THREADS, else
// the processors, at most 8). Taken at once while the screen runs, else at
// its start. 0 or -1.
int SetDrawThreadsImpl(int count);
// Threads drawing now (1 while the screen is not running).
int DrawThreadsRunning();
// The screen's start-up and shut-down: start the draw threads; complete
// the recorded draws and end them.
void DrawThreadsStart();
void DrawThreadsStop();

// Benchmarks and tests that drive the renderer on images of their own:
// the routines above record whatever the current target is (the caller
// flushes before it reads the pixels).
void SetDrawQueueAnyTarget(bool on);
// Tests: recorded draws wait for the next flush instead of being handed
// to the draw threads as they come, so a flush left out always shows.
void SetDrawQueueHoldUntilFlush(bool on);

}  // namespace ferro
