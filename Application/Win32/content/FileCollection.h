// Lists the files below a folder: the replays, benchmark recordings, blocks
// and downloadable packs are found this way. Main thread or any thread; it
// touches nothing shared.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Strings/utf8string.h"

// Appends the full path (Windows form) of every file below the folder, its
// sub-folders included, whose path contains the filter (every file when the
// filter is null); answers the number added. Links are never followed, so
// the walk stays inside the folder and ends. Paths may be of any length.
uint32_t CollectFiles(const tov::utf8string& folder, std::vector<tov::utf8string>& files,
                      const char* filter);
// The same into an emptied list.
uint32_t CollectFilesFresh(const tov::utf8string& folder, const char* filter,
                           std::vector<tov::utf8string>& files);
