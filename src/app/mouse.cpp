// What a mouse click does: menus, header edges, and the grid.
#include "app/app.h"

namespace quern {

void App::onMouseDown(const Event& event) {
  float x = event.x * mouseScale, y = event.y * mouseScale;
  if (event.button != 1) return;
  if (x <= rowHeaderWidth || y <= gridTop() || y >= gridBottom()) return;
  Ref at{rowAtScreenY(y), colAtScreenX(x)};
  if (mode == kModeEdit) {
    if (at.row == editRef.row && at.col == editRef.col) return;
    commitEdit(0, 0);
  }
  moveTo(at, event.shift);
  drag = kDragSelect;
  if (event.clicks > 1) beginEdit(false);
}

}  // namespace quern
