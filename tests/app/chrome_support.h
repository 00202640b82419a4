// Pointer helpers for the chrome tests: clicks in output pixels, the centres
// of menu titles and items, and colour counts that allow for anti-aliasing.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/app_harness.h"
#include "app/menu_table.h"
#include "app/palette.h"

namespace quern::testing {

class ChromeHarness : public AppHarness {
 protected:
  // Positions are output pixels; events carry window coordinates.
  void click(float x, float y, int clicks = 1, bool shift = false) {
    float s = app().mouseScale > 0 ? app().mouseScale : 1;
    pushMouseDown(x / s, y / s, 1, clicks, shift);
    pushMouseUp(x / s, y / s, 1);
    pass();
  }
  void down(float x, float y, int clicks = 1) {
    float s = app().mouseScale > 0 ? app().mouseScale : 1;
    pushMouseDown(x / s, y / s, 1, clicks);
    pass();
  }
  void move(float x, float y) {
    float s = app().mouseScale > 0 ? app().mouseScale : 1;
    pushMouseMotion(x / s, y / s);
    pass();
  }
  void up(float x, float y) {
    float s = app().mouseScale > 0 ? app().mouseScale : 1;
    pushMouseUp(x / s, y / s);
    pass();
  }

  void titleCentre(int menu, float* x, float* y) {
    float tx, tw;
    app().menuTitleRect(menu, &tx, &tw);
    *x = tx + tw / 2;
    *y = app().menuBarHeight / 2;
  }

  int itemIndex(int menu, const std::string& label) {
    const Menu& m = menuAt(menu);
    for (int i = 0; i < m.count; ++i)
      if (!m.items[i].separator() && label == m.items[i].label) return i;
    ADD_FAILURE() << "no item " << label;
    return -1;
  }

  // The centre of an item's band (separators included) in the drop.
  void itemCentre(int menu, int index, float* x, float* y) {
    float dx, dy, dw, dh, ih;
    app().menuDropRect(menu, &dx, &dy, &dw, &dh, &ih);
    const Menu& m = menuAt(menu);
    float top = dy + std::round(6 * app().scale);
    for (int i = 0; i < index; ++i) top += m.items[i].separator() ? std::round(0.45f * ih) : ih;
    float band = m.items[index].separator() ? std::round(0.45f * ih) : ih;
    *x = dx + dw / 2;
    *y = top + band / 2;
  }

  void openMenu(int menu) {
    float x, y;
    titleCentre(menu, &x, &y);
    click(x, y);
  }

  void chooseItem(int menu, const std::string& label) {
    openMenu(menu);
    float x, y;
    itemCentre(menu, itemIndex(menu, label), &x, &y);
    click(x, y);
  }

  // Pixels of a rectangle within tol of a colour in every channel.
  int countNear(int x, int y, int w, int h, Color c, int tol = 3) const {
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) {
        Color p = pixel(i, j);
        if (std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol) ++n;
      }
    return n;
  }
};

// c over under at alpha a (0..255), as the renderer blends.
inline Color blend(Color under, Color c, int a) {
  auto mix = [&](int u, int v) { return uint8_t(u + (v - u) * a / 255); };
  return Color{mix(under.r, c.r), mix(under.g, c.g), mix(under.b, c.b), 255};
}

}  // namespace quern::testing
