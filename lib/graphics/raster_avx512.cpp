// raster_avx512.cpp - AVX-512 span loops (placeholder).
#include "graphics/raster_vector.h"
namespace ferro {
SpanFn VectorSpanAvx512(int, int, int, int, bool, bool) { return nullptr; }
}  // namespace ferro
