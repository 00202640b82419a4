// The --to-excel and --from-excel modes: translate one formula between the
// own dialect and Excel's and log it.
#pragma once

#include "main/exit_code.h"

#include "main/options.h"

namespace quern {

// Translates the --to-excel formula, or else the --from-excel one, and logs
// the result. Returns the exit code: 0; 11 when the formula does not parse;
// 12 when the translation is not exact.
ExitCode runTranslation(const Options& options);

}  // namespace quern
