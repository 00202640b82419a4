// Directories on the platform's file-system API, for callers above the
// platform layer (the kernel registry's plot directory).
#pragma once

#include <string>

namespace quern {

// Creates dir and its parents; an existing directory is no failure.
bool makeDirectory(const std::string& dir);
// Deletes the files directly in dir whose names match pattern ("*.png");
// returns how many were deleted.
int removeMatchingFiles(const std::string& dir, const std::string& pattern);

}  // namespace quern
