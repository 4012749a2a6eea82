// raster_vector.h - vector span loops, each in its own file compiled for its
// instruction set; nullptr where a combination has no vector loop. Only the
// loops of the architecture being built exist.
#pragma once

#include "graphics/raster.h"
#include "graphics/raster_walk.h"

namespace ferro {

#if defined(__x86_64__)
SpanFn VectorSpanSse2(int addressing, int target, int source, int op, bool bright, bool transparent);
SpanFn VectorSpanSse41(int addressing, int target, int source, int op, bool bright, bool transparent);
SpanFn VectorSpanAvx2(int addressing, int target, int source, int op, bool bright, bool transparent);
SpanFn VectorSpanAvx512(int addressing, int target, int source, int op, bool bright, bool transparent);
// The same levels' loops over an uncut affine draw's rows.
AffineRowsFn VectorAffineRowsSse2(int target, int source, int op, bool bright, bool transparent);
AffineRowsFn VectorAffineRowsSse41(int target, int source, int op, bool bright, bool transparent);
AffineRowsFn VectorAffineRowsAvx2(int target, int source, int op, bool bright, bool transparent);
AffineRowsFn VectorAffineRowsAvx512(int target, int source, int op, bool bright, bool transparent);
// AVX-512's walk of a cut draw's rows, eight at a time.
CutRowsFn VectorCutRowsAvx512();
// Whether the base level may use its SSE4.1 build where the CPU has it (on
// by default; tests draw with the SSE2 build too).
void SetRasterBaseSse41(bool allowed);
// Whether the CPU has SSE4.1, which the base level's SSE4.1 build needs.
bool RasterCpuHasSse41();
#elif defined(__aarch64__)
SpanFn VectorSpanNeon(int addressing, int target, int source, int op, bool bright, bool transparent);
AffineRowsFn VectorAffineRowsNeon(int target, int source, int op, bool bright, bool transparent);
#endif

}  // namespace ferro
