// The song directory's records from the songs manifest as the database holds
// it: one arrangement record per entry, keyed by the entry's persistent id,
// with the chart's path, the song event and the display name. The chart is
// read the first time a game uses the record.
//
// Main thread only.
#pragma once

#include <cstddef>

class JSONObject;
class TQSongDirectory;

// Entries whose key is no persistent id, or that are listed already, are
// skipped with a log line. Answers how many records were added.
// `songs` is the database's branch of the songs manifest, with its "Entries".
size_t TQAddSongManifestRecords(TQSongDirectory& directory, const JSONObject& songs);
