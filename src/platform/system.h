// The platform layer's start and stop, its log, and the places and settings
// the operating system tells a program about.
#pragma once

#include <string>

namespace quern {

// False when the platform layer cannot start.
bool startPlatform();
void stopPlatform();

// One line of the platform log (standard error on Linux), with no level tag.
void logLine(const std::string& text);

// The executable's directory, ending in a separator; "" when unknown.
std::string executableDirectory();
// The per-user preference directory of organisation/application, created when
// missing and ending in a separator; "" when there is none.
std::string preferenceDirectory(const char* organisation, const char* application);
// Creates a directory; one that exists already is fine.
bool createDirectory(const std::string& path);
// An environment variable's value; "" when unset. The platform layer keeps
// its own copy of the environment, which child processes and its look-ups
// (the preference directory) use; these read and change that copy.
std::string environmentValue(const char* name);
bool hasEnvironmentValue(const char* name);
void setEnvironmentValue(const char* name, const std::string& value);
void unsetEnvironmentValue(const char* name);

}  // namespace quern
