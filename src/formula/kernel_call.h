// The formula functions that run code in a language kernel: R, PY, JULIA
// and their data-frame forms RDF, PYDF, JULIADF.
#pragma once

#include "formula/eval.h"
#include "kernel/protocol.h"

namespace quern {

// Runs the call's code in the sheet's kernel for lang, with its further
// arguments bound to variables, and fills ctx with any array or plot.
// Failures are error values, with the reason in ctx.notes.
Value evalKernelCall(const Node& call, EvalContext& ctx, Lang lang, bool dataFrame);

}  // namespace quern
