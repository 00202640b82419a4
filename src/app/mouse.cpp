// What a mouse click does: the start-up mark and help page give way, the
// menu bar opens menus, an open menu runs an item, header edges resize,
// headers select whole columns and rows, and the grid moves the cursor.
#include <algorithm>

#include "app/app.h"
#include "app/menu_table.h"

namespace quern {

namespace {

// The columns (or rows) an edge acts on: the whole selection's span when the
// edge's own index lies inside a selection of more than one cell.
void edgeSpan(const App& a, bool cols, int32_t index, int32_t* first, int32_t* last) {
  bool multi = a.cursor.row != a.anchor.row || a.cursor.col != a.anchor.col;
  int32_t lo = cols ? std::min(a.cursor.col, a.anchor.col) : std::min(a.cursor.row, a.anchor.row);
  int32_t hi = cols ? std::max(a.cursor.col, a.anchor.col) : std::max(a.cursor.row, a.anchor.row);
  if (multi && index >= lo && index <= hi) {
    *first = lo;
    *last = hi;
  } else {
    *first = *last = index;
  }
}

void onEdge(App& a, bool cols, int32_t index, float pos, int clicks) {
  if (a.mode == kModeEdit) a.commitEdit(0, 0);
  int32_t first, last;
  edgeSpan(a, cols, index, &first, &last);
  if (clicks > 1) {
    a.beginStep();
    for (int32_t i = first; i <= last; ++i) {
      if (cols)
        a.autofitColumn(i);
      else
        a.putSize(false, i, a.config.row_height);
    }
    a.endStep();
    a.sheet.reflowPlots();
    a.note(cols ? "autofit" : "row height reset");
    return;
  }
  a.beginStep();
  a.drag = cols ? kDragColumns : kDragRows;
  a.dragStart = pos;
  a.dragStartSize = cols ? a.sheet.colWidth(index) : a.sheet.rowHeight(index);
  a.dragFirst = first;
  a.dragLast = last;
}

// The view stays where it is: the header was clicked where it is seen.
void selectColumn(App& a, int32_t col) {
  int32_t lastRow = 0;
  const auto& columns = a.sheet.store().columns();
  if (size_t(col) < columns.size()) {
    const CellStore::Column& column = columns[size_t(col)];
    for (size_t i = column.size(); i-- > 0;)
      if (column.slots[i].hasInput()) {
        lastRow = column.row(i);
        break;
      }
  }
  for (const auto& [key, spill] : a.sheet.spills) {
    int32_t c0 = std::min(spill.area.from.col, spill.area.to.col), c1 = std::max(spill.area.from.col, spill.area.to.col);
    if (col >= c0 && col <= c1) lastRow = std::max({lastRow, spill.area.from.row, spill.area.to.row});
  }
  a.anchor = Ref{0, col};
  a.cursor = Ref{lastRow, col};
}

void selectRow(App& a, int32_t row) {
  int32_t lastCol = 0;
  const auto& columns = a.sheet.store().columns();
  for (size_t c = columns.size(); c-- > 0;) {
    const CellStore::Slot* slot = a.sheet.store().find(row, int32_t(c));
    if (slot && slot->hasInput()) {
      lastCol = int32_t(c);
      break;
    }
  }
  for (const auto& [key, spill] : a.sheet.spills) {
    int32_t r0 = std::min(spill.area.from.row, spill.area.to.row), r1 = std::max(spill.area.from.row, spill.area.to.row);
    if (row >= r0 && row <= r1) lastCol = std::max({lastCol, spill.area.from.col, spill.area.to.col});
  }
  a.anchor = Ref{row, 0};
  a.cursor = Ref{row, lastCol};
}

}  // namespace

void App::onMouseDown(const Event& event) {
  float x = event.x * mouseScale, y = event.y * mouseScale;
  if (splashEnd != 0) {
    splashEnd = 0;
    return;
  }
  if (helpVisible) {
    helpVisible = false;
    helpFunctions = false;
    return;
  }
  if (menuBarHeight > 0 && y >= 0 && y < menuBarHeight) {
    int title = menuTitleAtPoint(x, y);
    if (title >= 0) {
      openMenu = openMenu == title ? -1 : title;
      hoverItem = -1;
      return;
    }
    if (openMenu < 0) return;  // with a menu open, the bar beside the titles closes it below
  }
  if (openMenu >= 0) {
    int item = menuItemAtPoint(x, y);
    int menu = openMenu;
    openMenu = -1;
    hoverItem = -1;
    if (item >= 0) runMenuAction(menuAt(menu).items[item].action);
    return;
  }
  float bandTop = gridTop() - headerHeight;
  if (y < bandTop || y >= gridBottom()) return;
  int32_t edge = colEdgeAt(x, y);
  if (edge >= 0) {
    onEdge(*this, true, edge, x, event.clicks);
    return;
  }
  edge = rowEdgeAt(x, y);
  if (edge >= 0) {
    onEdge(*this, false, edge, y, event.clicks);
    return;
  }
  if (y < gridTop()) {
    if (x >= rowHeaderWidth) selectColumn(*this, colAtScreenX(x));
    return;
  }
  if (x < rowHeaderWidth) {
    selectRow(*this, rowAtScreenY(y));
    return;
  }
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
