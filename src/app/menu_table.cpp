// The menus' items and the table of their actions.
#include "app/menu_table.h"

#include <algorithm>
#include <vector>

#include "app/app.h"
#include "app/reference.h"

namespace quern {

namespace {

// A separator has a null label, which makes separator() true, and action 0, which runMenuActionOn
// ignores.
constexpr MenuItem kSep{nullptr, "", 0};

// Each item holds a label, a hint and an index into kActions. The numbers are not in menu order:
// Print to PDF is 8, yet it is listed after Save as at 4.
constexpr MenuItem kFile[] = {
    {"New", "ctrl N", 1},           {"Open...", "ctrl O", 2},     kSep,
    {"Save", "ctrl S", 3},          {"Save as...", "", 4},        kSep,
    {"Print to PDF...", "ctrl P", 8}, kSep,
    {"Open Excel...", "", 9},       {"Save as Excel...", "", 10}, kSep,
    {"Import csv...", "", 5},       {"Export values...", "", 6},  {"Export formulas...", "", 7}, kSep,
    {"Quit", "ctrl Q", 11},
};

// Fill, insert and delete run actions 50 to 55, after Help's 48 and 49, so their numbers break the
// Edit menu's sequence.
constexpr MenuItem kEdit[] = {
    {"Undo", "ctrl Z", 12},  {"Redo", "ctrl Y", 13},        kSep,
    {"Cut", "ctrl X", 14},   {"Copy", "ctrl C", 15},        {"Copy values", "ctrl shift C", 16},
    {"Paste", "ctrl V", 17}, kSep,
    {"Clear", "del", 18},    {"Select all", "ctrl A", 19}, kSep,
    {"Fill down", "ctrl D", 50}, {"Fill right", "ctrl shift D", 51}, kSep,
    {"Insert rows", "", 52},  {"Insert columns", "", 53},
    {"Delete rows", "", 54},  {"Delete columns", "", 55},
};

// The four view switches run actions 22 to 25, which flip the matching config flag through
// applySetting.
constexpr MenuItem kView[] = {
    {"Freeze at cursor", "", 20}, {"Unfreeze", "", 21},      kSep,
    {"Console", "ctrl L", 26},    kSep,
    {"Grid lines", "", 22},       {"Banded rows", "", 23},   {"Formula marks", "", 24}, {"Zen", "", 25}, kSep,
    {"Zoom in", "ctrl +", 27},    {"Zoom out", "ctrl -", 28}, {"Actual size", "ctrl 0", 29},
};

constexpr MenuItem kFormat[] = {
    {"Horizontal", "", 30},       {"Diagonal 45", "", 31},   {"Vertical 90", "", 32}, kSep,
    {"Bold", "", 33},             {"Autofit column", "", 34}, kSep,
    {"Decimals: free", "", 35},   {"Decimals: 0", "", 36},   {"Decimals: 2", "", 37}, {"Decimals: 4", "", 38},
    kSep,
    {"Number: general", "", 59},  {"Scientific", "", 60},    {"Percent", "", 61},     {"Thousands", "", 62},
    {"Date", "", 63},             {"Time", "", 64},          {"Date and time", "", 65},
};

constexpr MenuItem kData[] = {
    {"Recalculate", "ctrl R", 39},
    {"Recalculate, clear memo", "ctrl shift R", 40}, kSep,
    {"Sort ascending", "", 56},  {"Sort descending", "", 57}, kSep,
    {"Describe...", "", 58},
};

constexpr MenuItem kKernels[] = {
    {"R console", "", 41},   {"Python console", "", 42}, {"Julia console", "", 43}, kSep,
    {"Status", "", 47},      kSep,
    {"Restart R", "", 44},   {"Restart Python", "", 45}, {"Restart Julia", "", 46},
};

constexpr MenuItem kHelp[] = {
    {"Keys and commands", "?", 48},
    {"Function list", "", 49},
};

// N is deduced from the array itself, so each Menu's count always matches its item list.
template <int N>
constexpr Menu menu(const char* title, const MenuItem (&items)[N]) {
  return Menu{title, items, N};
}

// The order here gives the menu indices 0 to 6 that openMenu, menuAt and menuTitleRect use.
constexpr Menu kMenus[kMenuCount] = {
    menu("File", kFile), menu("Edit", kEdit),       menu("View", kView), menu("Format", kFormat),
    menu("Data", kData), menu("Kernels", kKernels), menu("Help", kHelp),
};

// Every column between cursor and anchor is autofitted inside one beginStep/endStep pair,
// whichever of the two is further left. For example, cursor column 5 and anchor column 2 autofit
// columns 2 to 5. Plots are reflowed afterwards because column widths moved.
void autofitSelection(App& a) {
  a.beginStep();
  for (int32_t c = std::min(a.cursor.col, a.anchor.col); c <= std::max(a.cursor.col, a.anchor.col); ++c)
    a.autofitColumn(c);
  a.endStep();
  a.sheet.reflowPlots();
  a.note("autofit");
}

// This only sets flags. The page is drawn by render's drawHelp, and onMouseDown clears both flags
// on the next click.
void showHelp(App& a, bool functions) {
  a.helpVisible = true;
  a.helpFunctions = functions;
}

using MenuAction = void (*)(App&);

// Indexed by action number; entry 0 is unused.
const MenuAction kActions[kMenuActionCount + 1] = {
    nullptr,
    [](App& a) { a.exCommand("new"); },  // 1
    [](App& a) { a.exCommand("e"); },
    [](App& a) { a.exCommand("w"); },
    [](App& a) { a.saveDialog(); },
    [](App& a) { a.exCommand("import"); },  // 5
    [](App& a) { a.exportDialog(false); },
    [](App& a) { a.exportDialog(true); },
    [](App& a) { a.pdfDialog(); },
    [](App& a) {
      // The Excel dialog opens only if confirmDiscard returns true.
      if (a.confirmDiscard("Open Excel")) a.openExcelDialog();
    },
    [](App& a) { a.saveExcelDialog(); },  // 10
    [](App& a) { a.exCommand("q"); },
    [](App& a) {
      // undo returns false when there is nothing to undo, and the note then tells the user instead
      // of leaving the click silent.
      if (!a.undo()) a.note("nothing to undo");
    },
    [](App& a) {
      // Like undo, a false return from redo becomes a status note.
      if (!a.redo()) a.note("nothing to redo");
    },
    [](App& a) { a.copyToClipboard(true, false); },
    [](App& a) { a.copyToClipboard(false, false); },  // 15
    [](App& a) { a.copyToClipboard(false, true); },
    [](App& a) { a.pasteFromClipboard(); },
    [](App& a) { a.clearSelection(); },
    [](App& a) { a.selectAll(); },
    [](App& a) { a.exCommand("freeze"); },  // 20
    [](App& a) { a.exCommand("unfreeze"); },
    [](App& a) { a.applySetting(a.config.grid_lines ? "nogrid" : "grid"); },
    [](App& a) { a.applySetting(a.config.banded_rows ? "noband" : "band"); },
    [](App& a) { a.applySetting(a.config.marks ? "nomarks" : "marks"); },
    [](App& a) { a.applySetting(a.config.zen ? "nozen" : "zen"); },  // 25
    [](App& a) { a.exCommand("console"); },
    [](App& a) { a.setZoom(a.zoom * 1.1f); },
    [](App& a) { a.setZoom(a.zoom / 1.1f); },
    [](App& a) { a.setZoom(1); },
    [](App& a) { a.exCommand("rotate 0"); },  // 30
    [](App& a) { a.exCommand("rotate 45"); },
    [](App& a) { a.exCommand("rotate 90"); },
    [](App& a) { a.exCommand("bold"); },
    autofitSelection,
    [](App& a) { a.exCommand("dec"); },  // 35
    [](App& a) { a.exCommand("dec 0"); },
    [](App& a) { a.exCommand("dec 2"); },
    [](App& a) { a.exCommand("dec 4"); },
    [](App& a) { a.recalcNow(false); },
    [](App& a) { a.recalcNow(true); },  // 40
    [](App& a) { a.openConsole(Lang::R); },
    [](App& a) { a.openConsole(Lang::Python); },
    [](App& a) { a.openConsole(Lang::Julia); },
    [](App& a) { a.exCommand("restart r"); },
    [](App& a) { a.exCommand("restart py"); },  // 45
    [](App& a) { a.exCommand("restart julia"); },
    [](App& a) { a.exCommand("kernels"); },
    [](App& a) { showHelp(a, false); },
    [](App& a) { showHelp(a, true); },  // 49
    [](App& a) { a.fillSelection(false); },  // 50
    [](App& a) { a.fillSelection(true); },
    [](App& a) { a.insertCells(false, 0); },
    [](App& a) { a.insertCells(true, 0); },
    [](App& a) { a.deleteCells(false); },
    [](App& a) { a.deleteCells(true); },  // 55
    [](App& a) { a.exCommand("sort"); },
    [](App& a) { a.exCommand("sort desc"); },
    [](App& a) { a.exCommand("describe"); },
    [](App& a) { a.exCommand("fmt general"); },  // 59
    [](App& a) { a.exCommand("fmt sci"); },
    [](App& a) { a.exCommand("fmt pct"); },
    [](App& a) { a.exCommand("fmt thousands"); },
    [](App& a) { a.exCommand("fmt date"); },
    [](App& a) { a.exCommand("fmt time"); },
    [](App& a) { a.exCommand("fmt datetime"); },
};

}  // namespace

// An out-of-range index clamps to the nearest menu. For example, -1 gives File and 9 gives Help,
// so the returned reference always points into kMenus.
const Menu& menuAt(int menu) { return kMenus[std::clamp(menu, 0, kMenuCount - 1)]; }

void runMenuActionOn(App& app, int action) {
  // The range check keeps 0, the null entry that separators carry, and numbers above 65 from being
  // called through kActions.
  if (action >= 1 && action <= kMenuActionCount) kActions[action](app);
}

// Builds one row per menu: the title as name, the comma-joined items as usage, and an empty what.
// For example, the Data row's usage starts with "Recalculate (ctrl R), Recalculate, clear memo
// (ctrl shift R)".
std::vector<ReferenceRow> menuReference() {
  std::vector<ReferenceRow> rows;
  for (const Menu& m : kMenus) {
    std::string items;
    for (int i = 0; i < m.count; ++i) {
      const MenuItem& item = m.items[i];
      // Separators leave no trace in the item list.
      if (item.separator()) continue;
      items += (items.empty() ? "" : ", ") + std::string(item.label);
      // Items with an empty hint get no parentheses. For example, "Save as..." appears bare.
      if (*item.hint) items += " (" + std::string(item.hint) + ")";
    }
    rows.push_back({m.title, items, ""});
  }
  return rows;
}

}  // namespace quern
