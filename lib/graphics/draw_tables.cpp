// draw_tables.cpp - the renderer's product tables.
#include "graphics/draw_tables.h"

namespace ferro {

namespace {
DrawTables g_tables;
bool g_built = false;
}  // namespace

// Fills the tables once; g_built makes later calls return at once. Example: product[128][255] =
// 255*128/255 = 128.
void BuildDrawTables() {
  if (g_built) return;
  for (int p = 0; p < 256; p++) {
    for (int c = 0; c < 256; c++) g_tables.product[p][c] = c * p / 255;
    // The index is offset by 255 so that d = -255 sits at 0. Division truncates toward zero, so d
    // = -1 with p = 128 gives 0.
    for (int d = -255; d <= 255; d++) g_tables.sproduct[p][d + 255] = d * p / 255;
  }
  for (int o = 0; o < 64; o++)
    for (int m = 0; m < 64; m++)
      for (int i = 0; i < 64; i++)
        g_tables.blend6[o][m][i] = static_cast<uint8_t>((o * m + (63 - o) * i) / 63);
  g_built = true;
}

const DrawTables &Tables() {
  if (!g_built) BuildDrawTables();
  return g_tables;
}

}  // namespace ferro
