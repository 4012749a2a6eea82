// draw_tables.h - lookup tables of the software renderer.
#pragma once

#include <cstdint>

namespace ferro {

struct DrawTables {
  int product[256][256];    // product[p][c] = c * p / 255
  int sproduct[256][511];   // sproduct[p][d + 255] = d * p / 255 (toward zero)
  uint8_t blend6[64][64][64];  // blend6[o][m][i] = (o * m + (63 - o) * i) / 63
};

// The tables, built on first use (or by BuildDrawTables at display start).
const DrawTables &Tables();
void BuildDrawTables();

}  // namespace ferro
