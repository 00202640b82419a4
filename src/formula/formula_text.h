// Writing a compiled formula back as text in either dialect, with only the
// parentheses precedence needs. Used by Formula::toText, the Excel dialect
// translation and, through it, the workbook import and export.
#pragma once

#include <string>

#include "formula/formula.h"

namespace quern {

// Binding strength of a node as written: comparisons 1, "&" 2, "+" "-" 3,
// "*" "/" 4, unary minus 5, "^" 6, "%" 7, everything else 8.
int precOf(const Node& node);

// Writes one tree in one dialect. Between dialects it maps function names
// and rewrites the statistics defined differently; exact turns false when
// something is written that the target dialect cannot compute the same way.
struct Emitter {
  Dialect dialect = Dialect::Native;
  bool exact = true;
  // Off, calls keep their names (upper-cased) and arguments: for writing a
  // tree back in the dialect it was read in, where a translation rule such
  // as swapping SLOPE's arguments would change its value.
  bool translating = true;

  // The node, in parentheses when it binds less tightly than minPrec.
  std::string emit(const Node& node, int minPrec);
  // The node without outer parentheses.
  std::string emitBare(const Node& node);
  // A call's arguments, each at precedence 1, joined by ",".
  std::string args(const Node& call);
  // precOf of what is written for the node: a call that translates into an
  // expression binds as that expression's operator does.
  int precWritten(const Node& node) const;
};

}  // namespace quern
