// The seven drop-down menus as data: titles, items with their shortcut
// hints, and the number of the action each item runs.
#pragma once

namespace quern {

class App;

// A separator is an item without a label.
struct MenuItem {
  const char* label;
  const char* hint;  // empty: none shown
  int action;        // 1..kMenuActionCount; 0 for a separator
  bool separator() const { return label == nullptr; }
};

struct Menu {
  const char* title;
  const MenuItem* items;
  int count;
};

constexpr int kMenuCount = 7;
constexpr int kMenuActionCount = 65;

const Menu& menuAt(int menu);  // 0..kMenuCount-1
// Runs action 1..kMenuActionCount; other numbers do nothing.
void runMenuActionOn(App& app, int action);

}  // namespace quern
