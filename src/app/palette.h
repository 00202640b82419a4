// The window's colours, one role each.
#pragma once

#include "sheet/color.h"

namespace quern::palette {

constexpr Color kBackground{12, 11, 14, 255};  // window, console pane, cell being edited
constexpr Color kHeader{19, 18, 24, 255};      // header bands, corner box, unreadable-plot box
constexpr Color kBand{16, 14, 19, 255};        // odd rows when banded
constexpr Color kGridLine{33, 31, 38, 255};    // grid lines, rules, plot frame, header separators
constexpr Color kText{207, 198, 182, 255};     // editor, formula bar, help, console output
constexpr Color kBrass{176, 141, 87, 255};     // selected header labels, formula marks, freeze lines
constexpr Color kEmber{192, 90, 68, 255};      // caret, cursor while editing, kernel-formula marks
constexpr Color kBlood{157, 52, 54, 255};      // cursor, errors, overflow marks, selection
constexpr Color kMuted{140, 132, 120, 255};    // spilled values, secondary text
constexpr Color kDim{90, 84, 73, 255};         // header labels, hints

}  // namespace quern::palette
