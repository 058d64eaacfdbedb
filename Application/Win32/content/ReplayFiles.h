// The replay files in the temporary folder's "Replays\": the list the
// scripts show and the housekeeping that keeps only the newest replays. A
// replay is a main file whose path contains ".rep0" and two companions named
// by replacing every ".rep0" with ".rew" and with ".rep1"; a ".rew" without
// its main file is an orphan. Only names and times are used here: nothing in
// the program writes or reads a replay's contents.
//
// Main thread only.
#pragma once

#include <string>

#include <cstdint>

#include "tov/Strings/utf8string.h"

class TQReplay;

// The temporary folder followed by "Replays\".
tov::utf8string TQGetReplayFolder();

// The full paths of all main files below the folder (sub-folders too),
// joined with "|"; empty when there are none or the folder is missing.
tov::utf8string TQListReplayPaths(const tov::utf8string& folder);
tov::utf8string TQListReplayPaths();
// For each main file, in the same order, "AddReplay(<file name>,<full
// path>)", joined with "|".
tov::utf8string TQListReplayCommands(const tov::utf8string& folder);
tov::utf8string TQListReplayCommands();
// Deletes all but the `keepCount` newest replays (by last-write time; a file
// whose time cannot be read counts as the oldest), each with its companions,
// then every orphan ".rew". Files that cannot be deleted stay.
void TQPruneReplays(int32_t keepCount, const tov::utf8string& folder);
// Writes the replay as a main file "<its name>_<date-time>.rep0" in the
// folder (made when missing), whole or not at all; answers its path
// (Windows form), empty when it could not be written, with the file and the
// reason in `failure` when one is given.
tov::utf8string TQWriteReplayFile(const TQReplay& replay, const tov::utf8string& folder,
                                  std::string* failure = nullptr);
// In the replay folder; nothing before the temporary folder is known. The
// session runs it with 5 when it starts and when it shuts down.
void TQPruneReplays(int32_t keepCount);
