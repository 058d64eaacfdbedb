// fv_particlegen's older particle files: the older fountain at 20.3.0.9 in
// both byte orders and at 20.3.0.10, the older mesh system and a system at
// the top of a file; and their checks against what the conversion must
// make of them. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace particlegen {

// How many older files there are.
size_t LegacyFileCount();
// Writes the older files into the folder; false with the reason.
bool WriteLegacyFiles(const std::string& folder, std::string* error);
// Whether the folder has the older files (the first of them).
bool HasLegacyFiles(const std::string& folder);
// Checks each older file; prints one line per failed check, adds to the
// counts and answers the number that differ.
uint32_t CheckLegacyFiles(const std::string& folder, uint32_t* files, uint32_t* checks);

}  // namespace particlegen
