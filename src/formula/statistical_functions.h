// The distribution, test and model functions of the formula language, with
// the argument conventions and error values of the common spreadsheets.
// The built-in function table names each by one of these codes.
#pragma once

#include "formula/eval.h"

namespace quern {

enum StatisticalFunction {
  kTDist, kTDist2T, kTDistRT, kTInv, kTInv2T, kTDistTails, kChisqDist, kChisqDistRT, kChisqInv, kChisqInvRT,
  kFDist, kFDistRT, kFInv, kFInvRT, kBinomDist, kBinomInv, kPoissonDist, kGammaDist, kGammaInv, kGammaLn,
  kBetaDist, kBetaDistCumulative, kBetaInv, kLognormDist, kLognormDistCumulative, kLognormInv, kExponDist,
  kWeibullDist, kNormDist, kNormInv, kFisher, kFisherInv, kConfidenceNorm, kConfidenceT, kTTest, kZTest,
  kChisqTest, kFTest, kForecast, kSteyx, kLinest
};

Value statisticalCall(StatisticalFunction which, const Node& call, EvalContext& ctx);

}  // namespace quern
