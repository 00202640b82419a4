// The seven drop-down menus: their table, hit tests, drawing and actions.
#include "app/app.h"

namespace quern {

void App::drawMenus() {}

void App::menuTitleRect(int menu, float* x, float* w) {
  *x = 0;
  *w = 0;
}

void App::menuDropRect(int menu, float* x, float* y, float* w, float* h, float* itemHeight) {
  *x = *y = *w = *h = *itemHeight = 0;
}

int App::menuItemAtPoint(float x, float y) { return -1; }

int App::menuTitleAtPoint(float x, float y) { return -1; }

void App::runMenuAction(int action) { note("menus are not available yet"); }

}  // namespace quern
