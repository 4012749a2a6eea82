// raster_vector.h - vector span loops, each in its own file compiled for its
// instruction set; nullptr where a combination has no vector loop.
#pragma once

#include "graphics/raster.h"

namespace ferro {

SpanFn VectorSpanAvx2(int addressing, int target, int source, int op, bool bright, bool transparent);
SpanFn VectorSpanAvx512(int addressing, int target, int source, int op, bool bright, bool transparent);

}  // namespace ferro
