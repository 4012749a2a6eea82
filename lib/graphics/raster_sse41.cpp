// raster_sse41.cpp - the baseline span loops again for CPUs with SSE4.1,
// whose 32-bit multiply and blend replace several SSE2 instructions each.
#if defined(__x86_64__)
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

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse4.1"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse4.1")
#endif

namespace ferro {
namespace {

#include "graphics/raster_isa_sse.h"
#include "graphics/raster_kernel.h"

}  // namespace

SpanFn VectorSpanSse41(int addressing, int target, int source, int op, bool bright, bool transparent) {
  return PickVectorSpan<SseIsa<true>>(addressing, target, source, op, bright, transparent);
}

AffineRowsFn VectorAffineRowsSse41(int target, int source, int op, bool bright, bool transparent) {
  return PickVectorAffineRows<SseIsa<true>>(target, source, op, bright, transparent);
}

}  // namespace ferro

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
