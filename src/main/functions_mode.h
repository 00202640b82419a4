// --functions: the built-in functions, one line each, for the command line.
#pragma once

namespace quern {

// Logs every documented built-in function as its call form, padded to 28
// characters, and its description. Needs no platform start. Returns 0.
int runFunctionListing();

}  // namespace quern
