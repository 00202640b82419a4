// The headless run's set-up: the configuration from the per-user preference
// directory, and the sheet's settings taken from it.
#pragma once

#include <string>

namespace quern {

struct Config;
class Kernels;
class Sheet;

// The per-user preference directory ("velmarsh", "quern-sheets"), ending in
// a separator and created if need be; "" when the platform has none.
std::string prefDirectory();

// Loads "quern-sheets.cfg" from the preference directory into *config; the
// defaults stand when there is no directory or no file. Never writes.
void loadUserConfig(Config* config);

// Attaches the kernel registry (not owned) to the sheet and copies the
// configuration's decimals, column width and row height into it.
void applySheetSettings(const Config& config, Kernels* kernels, Sheet* sheet);

}  // namespace quern
