// How a workbook's formula becomes a cell's input: translated into the own
// dialect, with what decides whether it may be computed here. Cells whose
// formulas differ only in where they stand (a column of =A1*2+B1,
// =A2*2+B2, ...) share one translation.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sheet/ref.h"
#include "xlsx/workbook_names.h"

namespace quern {

// True when the input is a formula that calls a language kernel.
bool callsKernel(std::string_view input);

struct ImportedFormula {
  std::string input;     // the own-dialect formula, "=" first
  bool inexact = false;  // it reads, but has no exact own form
  bool kernel = false;   // it calls a language kernel
  Unread unread = Unread::None;  // it names another worksheet or a name that is no cells here
  std::string unreadWhat;        // that worksheet or name
};

// A cell reference in a formula's text (after its "="), and where it stands.
struct RefInText {
  size_t pos = 0, length = 0;
  Ref ref;
};

class FormulaShapes {
 public:
  // excelText: the formula as the workbook holds it, without its "=".
  ImportedFormula translate(const std::string& excelText, const Ref& cell);

  const WorkbookNames* book = nullptr;  // the sheet read and the defined names; none: neither known

 private:
  ImportedFormula translatePlain(const std::string& excelText, const Ref& cell);

  struct Shape {
    ImportedFormula first;
    Ref origin;
    std::vector<RefInText> refs;  // the references of first.input
    bool movable = false;     // its references are exactly the workbook's
  };
  std::unordered_map<std::string, Shape> shapes_;
};

}  // namespace quern
