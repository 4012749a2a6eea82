// raster_vector.h - vector span loops, each in its own file compiled for its
// instruction set; nullptr where a combination has no vector loop. Only the
// loops of the architecture being built exist.
#pragma once

#include "graphics/raster.h"

namespace ferro {

#if defined(__x86_64__)
SpanFn VectorSpanSse2(int addressing, int target, int source, int op, bool bright, bool transparent);
SpanFn VectorSpanSse41(int addressing, int target, int source, int op, bool bright, bool transparent);
SpanFn VectorSpanAvx2(int addressing, int target, int source, int op, bool bright, bool transparent);
SpanFn VectorSpanAvx512(int addressing, int target, int source, int op, bool bright, bool transparent);
#elif defined(__aarch64__)
SpanFn VectorSpanNeon(int addressing, int target, int source, int op, bool bright, bool transparent);
#endif

}  // namespace ferro
