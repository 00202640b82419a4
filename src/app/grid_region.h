// GridRegion: one pane of the grid (corner, left, top or main) as drawn.
#pragma once

#include <cstdint>

namespace quern {

struct GridRegion {
  float x = 0, y = 0, w = 0, h = 0;  // the pane's rectangle on screen
  int32_t firstCol = 0, lastCol = 0;  // columns that may appear; drawing stops at the edge
  int32_t firstRow = 0, lastRow = 0;
};

}  // namespace quern
