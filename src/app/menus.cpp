// The seven drop-down menus: where their titles and drops lie, which item is
// under a point, how an open menu is drawn, and running an item's action.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/menu_table.h"
#include "app/palette.h"

namespace quern {

namespace {

// This is the space between menu titles: 16 px at scale 1, rounded to whole pixels.
float gapOf(float scale) { return std::round(16 * scale); }

}  // namespace

void App::menuTitleRect(int menu, float* x, float* w) {
  float gap = gapOf(scale);
  // Titles start after the width of a serif "q" plus 12 and 14 scaled pixels. Each earlier title
  // then adds its own width and one gap.
  float tx = measureString(FaceSlot::Serif, "q") + std::round(12 * scale) + std::round(14 * scale);
  menu = std::clamp(menu, 0, kMenuCount - 1);
  for (int i = 0; i < menu; ++i) tx += measureString(FaceSlot::Mono, menuAt(i).title) + gap;
  // The hit rect reaches 0.35 gap past each side of the text, so neighbouring titles leave 0.3 gap
  // unclaimed between them. With a gap of 16, that is a 4.8 px strip where a click falls on no
  // title.
  float tw = measureString(FaceSlot::Mono, menuAt(menu).title);
  *x = tx - 0.35f * gap;
  *w = tw + 0.7f * gap;
}

void App::menuDropRect(int menu, float* x, float* y, float* w, float* h, float* itemHeight) {
  const Menu& m = menuAt(menu);
  // Each item row is 1.55 mono line heights tall, and a separator takes 0.45 of a row.
  // menuItemAtPoint and drawMenus repeat these same sizes.
  float ih = std::round(1.55f * text.metrics[int(FaceSlot::Mono)].lineHeight);
  float pad = std::round(6 * scale);
  float hintGap = std::round(28 * scale);
  float height = 2 * pad, widest = 0;
  for (int i = 0; i < m.count; ++i) {
    const MenuItem& item = m.items[i];
    if (item.separator()) {
      height += std::round(0.45f * ih);
      continue;
    }
    height += ih;
    float iw = measureString(FaceSlot::Mono, item.label);
    if (item.hint[0] != '\0') iw += measureString(FaceSlot::Mono, item.hint) + hintGap;
    widest = std::max(widest, iw);
  }
  // The drop's width is the widest label-plus-hint, plus a 14 px scaled inset on each side.
  float width = 2 * std::round(14 * scale) + widest;
  float tw = 0;
  // The drop starts at its title's hit rect, shifted left only when it would pass the window edge.
  menuTitleRect(menu, x, &tw);
  // Near the right edge the drop moves left so it ends 4 pixels short of it.
  if (*x + width > float(outputWidth) - 4) *x = std::max(float(outputWidth) - 4 - width, 0.0f);
  *y = menuBarHeight;
  *w = width;
  *h = height;
  *itemHeight = ih;
}

int App::menuItemAtPoint(float px, float py) {
  if (openMenu < 0 || openMenu >= kMenuCount) return -1;
  float x, y, w, h, ih;
  menuDropRect(openMenu, &x, &y, &w, &h, &ih);
  // A point outside the drop hits no item, and onMouseDown then closes the menu with no action.
  if (px < x || px >= x + w || py < y || py >= y + h) return -1;
  const Menu& m = menuAt(openMenu);
  // The bands are walked from the 6 px top pad in the same sizes menuDropRect added up. A point on
  // a separator yields -1, so clicking it only closes the menu.
  float top = y + std::round(6 * scale);
  for (int i = 0; i < m.count; ++i) {
    float band = m.items[i].separator() ? std::round(0.45f * ih) : ih;
    if (py >= top && py < top + band) return m.items[i].separator() ? -1 : i;
    top += band;
  }
  return -1;
}

int App::menuTitleAtPoint(float px, float py) {
  // A hidden bar (zero height) or a point off the bar hits no title.
  if (menuBarHeight <= 0 || py < 0 || py >= menuBarHeight) return -1;
  for (int i = 0; i < kMenuCount; ++i) {
    float x, w;
    menuTitleRect(i, &x, &w);
    if (px >= x && px < x + w) return i;
  }
  return -1;
}

void App::runMenuAction(int action) { runMenuActionOn(*this, action); }

void App::drawMenus() {
  if (openMenu < 0 || openMenu >= kMenuCount || menuBarHeight <= 0) return;
  // Glyphs queued by earlier drawing are flushed first so they go beneath the drop rather than
  // over it.
  flushGlyphs();
  float x, y, w, h, ih;
  menuDropRect(openMenu, &x, &y, &w, &h, &ih);
  fillRect(x, y, w, h, palette::kHeader);
  // The brass top rule is at least 1 px thick, with the same 140/255 alpha as the freeze lines.
  fillRect(x, y, w, std::max(scale, 1.0f), palette::kBrass, 140 / 255.0f);
  fillRect(x, y + h - 1, w, 1, palette::kGridLine);
  fillRect(x, y, 1, h, palette::kGridLine);
  fillRect(x + w - 1, y, 1, h, palette::kGridLine);

  const Menu& m = menuAt(openMenu);
  const FaceMetrics& mono = text.metrics[int(FaceSlot::Mono)];
  float inset = std::round(14 * scale);
  float top = y + std::round(6 * scale);
  for (int i = 0; i < m.count; ++i) {
    const MenuItem& item = m.items[i];
    if (item.separator()) {
      float band = std::round(0.45f * ih);
      // Each separator is a 1 px line centred in its band and inset half the side inset at each
      // end.
      fillRect(x + inset / 2, std::round(top + band / 2), w - inset, 1, palette::kGridLine);
      top += band;
      continue;
    }
    bool hovered = i == hoverItem;
    if (hovered) fillRect(x + 1, top, w - 2, ih, palette::kBlood, 76 / 255.0f);
    // The baseline puts half the x-height below the row's middle, which centres lowercase text
    // vertically.
    float baseline = top + std::round(mono.xHeight / 2 + ih / 2);
    drawString(FaceSlot::Mono, x + inset, baseline, item.label, hovered ? palette::kText : palette::kMuted);
    if (item.hint[0] != '\0') {
      float hw = measureString(FaceSlot::Mono, item.hint);
      // Hints are right-aligned one inset from the drop's right edge, in the dimmer colour.
      drawString(FaceSlot::Mono, x + w - inset - hw, baseline, item.hint, palette::kDim);
    }
    top += ih;
  }
  flushGlyphs();
}

}  // namespace quern
