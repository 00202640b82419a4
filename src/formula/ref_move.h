// Moving a formula's references: when a formula is copied elsewhere (fill,
// paste, sort) and when rows or columns are inserted or deleted under it.
// The text is rewritten reference by reference, so everything else in it
// stays exactly as typed; a reference that no longer names a cell becomes
// "#REF!".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/ref.h"

namespace quern {

// One cell reference in a formula's body (the text after its "="), as the
// parser reads it: rangeStart marks the first corner of "A1:B2", whose
// other corner is the next entry.
struct RefToken {
  size_t pos = 0, length = 0;
  Ref ref;
  bool rangeStart = false;
};

// The references of a formula body, in reading order. False when the body
// does not tokenize. Used by the movers below and the workbook import.
bool refTokens(const std::string& body, std::vector<RefToken>* out);

// A formula read once and written again at any distance from where it
// stands: fill and paste place one formula in many cells.
class MovableFormula {
 public:
  // Input that is not a formula, or does not tokenize, moves unchanged.
  explicit MovableFormula(std::string input);
  // The input copied dRows down and dCols right: relative parts move, "$"
  // parts stay, and a reference (or range) pushed off the sheet becomes
  // "#REF!".
  std::string at(int64_t dRows, int64_t dCols) const;
  bool movable() const { return !refs_.empty(); }

 private:
  std::string input_;
  std::vector<RefToken> refs_;  // positions in input_ (after its "=")
};

std::string moveFormula(const std::string& input, int64_t dRows, int64_t dCols);

// The formula with its references following their cells through the
// change, as the common spreadsheets do it: references after it shift,
// ranges across it grow or shrink, references to deleted cells (and ranges
// wholly deleted) become "#REF!". A range reaching the sheet's last row or
// column keeps reaching it. True, with *out, when the text changes.
bool shiftFormula(std::string_view input, const SheetShift& shift, std::string* out);

}  // namespace quern
