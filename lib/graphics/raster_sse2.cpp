// raster_sse2.cpp - the vector span loops of the x86-64 baseline: SSE2,
// which every x86-64 CPU has (4 pixels a step).
#if defined(__x86_64__)
// The SSE4.1 declarations too: the shared description names them in code
// this file never instantiates.
#include <smmintrin.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "graphics/raster.h"
#include "graphics/raster_vector.h"

namespace ferro {
namespace {

#include "graphics/raster_isa_sse.h"
#include "graphics/raster_kernel.h"

}  // namespace

SpanFn VectorSpanSse2(int addressing, int target, int source, int op, bool bright, bool transparent) {
  return PickVectorSpan<SseIsa<false>>(addressing, target, source, op, bright, transparent);
}

AffineRowsFn VectorAffineRowsSse2(int target, int source, int op, bool bright, bool transparent) {
  return PickVectorAffineRows<SseIsa<false>>(target, source, op, bright, transparent);
}

}  // namespace ferro
#endif
