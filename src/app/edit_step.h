// The undo model: one EditStep per user action, holding every cell input,
// size and attribute it changed, so undo and redo replay it as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recalc/sheet_edits.h"
#include "sheet/number_format.h"
#include "sheet/ref.h"

namespace quern {

struct Change {  // one cell input replaced
  Ref ref;
  std::string before;
  std::string after;
};

struct SizeChange {  // one column width or row height
  bool isCol = true;
  int32_t index = 0;
  float before = 0;     // own or default size before
  bool hadOwn = false;  // the column or row had its own size before
  float after = 0;
};

struct AttrChange {  // one cell's attributes
  Ref ref;
  bool existed = false;
  int32_t decimalsBefore = -1;
  bool boldBefore = false;
  float rotateBefore = 0;
  NumberFormat formatBefore = NumberFormat::General;
  int32_t decimalsAfter = -1;
  bool boldAfter = false;
  float rotateAfter = 0;
  NumberFormat formatAfter = NumberFormat::General;
};

// Moved between the stacks, never copied.
struct EditStep {
  EditStep() = default;
  EditStep(EditStep&&) = default;
  EditStep& operator=(EditStep&&) = default;
  EditStep(const EditStep&) = delete;
  EditStep& operator=(const EditStep&) = delete;

  std::vector<Change> changes;  // in the order written
  std::vector<SizeChange> sizes;
  std::vector<AttrChange> attrs;
  // Rows or columns inserted or deleted (count 0: none): undo moves the
  // cells back and restores what the record kept, redo does it again.
  SheetShift shift;
  ShiftRecord shiftRecord;
  Ref cursorBefore;
  Ref cursorAfter;
};

}  // namespace quern
