// Evaluation of formulas: the context one evaluation runs in, the argument
// conversions the built-in functions share, evalExpression for free-standing
// expressions, and the documentation table of the built-in functions.
#pragma once

#include <limits>
#include <span>
#include <string>
#include <vector>

#include "formula/formula.h"
#include "sheet/sheet.h"

namespace quern {

// One evaluation's inputs and side results. The caller creates it;
// Formula::eval resets the array and plot fields but keeps notes and
// kernelCalls. Recalculation makes one per formula cell.
struct EvalContext {
  const Sheet* sheet = nullptr;  // none: every reference is "#REF!"
  Ref cell{-1, -1, false, false};  // the cell evaluated; (-1, -1) for none
  // A formula shared by cells that differ only in where they stand is
  // compiled at one of them; its relative references move by this much.
  int32_t rowShift = 0, colShift = 0;
  int spillRows = 0, spillCols = 0;  // size of the array result; 0 for none
  std::vector<Value> spill;          // the array, row-major
  std::vector<std::string> spillNames;
  const Node* spillFrom = nullptr;  // the call that made the array or plot
  std::string plotPath;
  int plotWidth = 0, plotHeight = 0;
  std::vector<std::string> notes;  // messages for the user, in order
  int kernelCalls = 0;             // kernel calls started; at most 8 allowed
  // Kernel requests whose answers have not come (background kernels): the
  // result is then the pending mark, whatever the expression made of it.
  std::vector<uint64_t> awaited;
  bool notRun = false;  // a kernel call was not run: the result is the not-run mark
  // Comparisons and references read as the common spreadsheets read them:
  // text compared ignoring case, a blank as 0 or "", and the aggregates
  // skipping text and booleans in referenced cells. Only for checking that
  // a formula carried between them means the same (excelAgrees).
  bool excelRules = false;
  // The moment NOW and TODAY read, when fixed (a serial date-time), so that
  // two evaluations of one formula see the same clock; NaN: the clock's.
  double now = std::numeric_limits<double>::quiet_NaN();
};

// The local moment as a serial date-time; NaN when the clock cannot be read.
double nowSerial();

// A reference of the formula as it stands at ctx's cell.
Ref placedRef(const Ref& ref, const EvalContext& ctx);
Range placedRange(const Range& range, const EvalContext& ctx);

// The formula cells whose value the common spreadsheets' rules
// (excelRules) would change on this sheet's data, in column order: there a
// formula carried between them would not mean the same. Kernel calls are
// left out (they are never carried live), and formulas that can only
// differ where text or booleans are referenced are not evaluated again
// when the columns they reference hold neither.
std::vector<Ref> excelDisagreements(const Sheet& sheet);

// One flattened argument value.
struct Item {
  Value value;
  bool fromRange = false;  // a cell of a range argument, not an expression's value
};

// Evaluates a free-standing expression (a leading "=" is optional) with a
// fresh context that belongs to no cell. A parse failure gives "#SYNTAX!"
// and the parse message; otherwise the last note, if any, goes to *message.
// Only the scalar of an array result is returned.
Value evalExpression(const std::string& text, const Sheet* sheet, std::string* message);

// One row of the documentation of the built-in functions.
struct BuiltinDoc {
  const char* name;
  const char* args;  // argument hint; empty for PI and NA
  const char* description;
};

// The documented functions in help order; *count receives how many.
const BuiltinDoc* builtinDocs(int* count);

// The pieces the built-in functions and the kernel calls are made of.
Value evalNode(const Node& node, EvalContext& ctx);
Value evalCall(const Node& call, EvalContext& ctx);
void flattenArg(const Node& arg, EvalContext& ctx, std::vector<Item>* items);
std::vector<Item> flatten(std::span<const NodePtr> args, EvalContext& ctx);
// The numbers of the arguments in order; false with the first error item,
// or "#VALUE!" for a direct argument that is not a number, in *error.
bool numbersOf(std::span<const NodePtr> args, EvalContext& ctx, std::vector<double>* out, Value* error);
// The paired numbers of two one-column ranges (in a sheet without spills)
// read straight from the store, as flattening both and pairing them place
// by place would give them. *applies is false when either is not such a
// range (nothing is read then); false with *error for the first error.
bool pairedColumns(const Node& a, const Node& b, EvalContext& ctx, std::vector<double>* xs,
                   std::vector<double>* ys, Value* error, bool* applies);
// One argument as a number; false with its error or "#VALUE!" in *error.
bool numberArg(const Node& arg, EvalContext& ctx, double* out, Value* error);
// The operators on values already computed, as the evaluator applies them
// (an operand's error passes through, left first): for the functions that
// apply an expression to every cell of a range.
Value binaryOperation(const std::string& op, const Value& left, const Value& right, const EvalContext& ctx);
// Unary minus (kind Unary) or "%" (kind Percent).
Value unaryOperation(NodeKind kind, const Value& operand);
// A range argument as read from the sheet, every cell it names; any other
// as a 1 by 1 block. False with "#VALUE!" in *error for a range of more than
// kMaxMatrixCells cells.
constexpr size_t kMaxMatrixCells = size_t(1) << 22;
bool matrixOfArg(const Node& arg, EvalContext& ctx, Block* block, Value* error);

}  // namespace quern
