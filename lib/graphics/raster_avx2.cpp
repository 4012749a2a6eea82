// raster_avx2.cpp - AVX2 span loops (placeholder).
#include "graphics/raster_vector.h"
namespace ferro {
SpanFn VectorSpanAvx2(int, int, int, int, bool, bool) { return nullptr; }
}  // namespace ferro
