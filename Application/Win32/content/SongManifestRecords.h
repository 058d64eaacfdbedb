// The song directory's records from the songs manifest as the database holds
// it: one arrangement record per entry, keyed by the entry's persistent id,
// with the chart's path, the song event, the tone and input event the
// arrangement names, and the display name. The chart is read the first time
// a game uses the record.
//
// Main thread only.
#pragma once

#include <cstddef>

#include "tov/Strings/utf8string.h"

class JSONObject;
class TQSongDirectory;

// Entries whose key is no persistent id, or that are listed already, are
// skipped with a log line. Answers how many records were added.
// `songs` is the database's branch of the songs manifest, with its "Entries".
size_t TQAddSongManifestRecords(TQSongDirectory& directory, const JSONObject& songs);

// The "SongKey" of the entry keyed by `persistentId`: the name of the song's
// sound bank and events. False when the entry or its key is missing.
bool TQFindSongKey(const JSONObject& songs, const char* persistentId, tov::utf8string& key);
