// Families of built-in functions kept in files of their own. Each handler
// computes one family; op says which member (the enums below), and the
// function table in functions.cpp names every member in a row.
#pragma once

#include "formula/eval.h"

namespace quern {

using FamilyHandler = Value (*)(const Node& call, EvalContext& ctx, int op);

// ---- Lookup, conditions and structure (functions_lookup.cpp).

enum LookupOp { kVlookup, kHlookup, kMatch, kXlookup };
Value lookupFn(const Node& call, EvalContext& ctx, int op);
// INDEX(area, row, column): a cell, or a whole row or column (0) spilled.
Value indexFn(const Node& call, EvalContext& ctx, int op);
Value chooseFn(const Node& call, EvalContext& ctx, int op);

enum ConditionOp { kSumIf, kCountIf, kAverageIf, kSumIfs, kCountIfs, kAverageIfs };
Value conditionFn(const Node& call, EvalContext& ctx, int op);
Value subtotalFn(const Node& call, EvalContext& ctx, int op);
Value sumProductFn(const Node& call, EvalContext& ctx, int op);

enum PlaceOp { kRowOf, kColumnOf };
Value placeFn(const Node& call, EvalContext& ctx, int op);

enum InfoOp { kIsNa, kIsErr, kTextOnly, kNumberOnly };
Value infoFn(const Node& call, EvalContext& ctx, int op);
Value ifNaFn(const Node& call, EvalContext& ctx, int op);

// ---- Arithmetic (functions_math.cpp).

enum DirectedOp { kRoundUp, kRoundDown };
Value roundDirectedFn(const Node& call, EvalContext& ctx, int op);
Value mroundFn(const Node& call, EvalContext& ctx, int op);

enum CountingOp { kFact, kCombin, kPermut };
Value countingFn(const Node& call, EvalContext& ctx, int op);

enum DivisorOp { kGcd, kLcm };
Value divisorFn(const Node& call, EvalContext& ctx, int op);

enum Real1Op {
  kSin, kCos, kTan, kAsin, kAcos, kAtan, kSinh, kCosh, kTanh, kRadians, kDegrees, kEven, kOdd
};
Value real1Fn(const Node& call, EvalContext& ctx, int op);
Value atan2Fn(const Node& call, EvalContext& ctx, int op);

enum RandomOp { kRand, kRandBetween };
Value randomFn(const Node& call, EvalContext& ctx, int op);

// ---- Order statistics (functions_rank.cpp).

enum KthOp { kLarge, kSmall };
Value kthFn(const Node& call, EvalContext& ctx, int op);

enum RankOp { kRankEq, kRankAvg };
Value rankFn(const Node& call, EvalContext& ctx, int op);
Value modeFn(const Node& call, EvalContext& ctx, int op);
Value percentRankFn(const Node& call, EvalContext& ctx, int op);

enum ExclusiveOp { kPercentileExc, kQuartileExc };
Value exclusiveQuantileFn(const Node& call, EvalContext& ctx, int op);

}  // namespace quern
