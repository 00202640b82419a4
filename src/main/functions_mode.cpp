/*
 * Prints each documented built-in as its call form and its description, one logged line per
 * function.
 */
#include "main/functions_mode.h"


#include <string>

#include "formula/eval.h"
#include "platform/system.h"

namespace quern {

namespace {

constexpr size_t kCallWidth = 28;  // the calls line up in a column

}  // namespace

ExitCode runFunctionListing() {
  int count = 0;
  const BuiltinDoc* docs = builtinDocs(&count);
  for (int i = 0; i < count; ++i) {
    std::string call = std::string(docs[i].name) + "(" + docs[i].args + ")";
    // A call shorter than the column is padded with spaces, so a 10-character call gets 18. A
    // longer call is left whole, which pushes its description to the right.
    if (call.size() < kCallWidth) call.append(kCallWidth - call.size(), ' ');
    logLine(call + " " + docs[i].description);
  }
  return ExitCode::Ok;
}

}  // namespace quern
