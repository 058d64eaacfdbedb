// The leaderboard page cache in "Online"."Cache"."Leaderboards", the merging
// of the player's own row into friends and world pages, the preview cache
// the menus show beside songs and games, and the publishing of a page into
// "Online.Leaderboard.CurrentLeaderboardData". A reply is a page task's data
// object: the request members and the page at "Leaderboards.<LeaderboardID>".
// Main thread only; the page completions call store, preview, publish in
// this order, so the last two see the merged page.
#pragma once

#include <cstdint>

#include "data/json/JSONObject.h"
#include "tov/Strings/utf8string.h"

class TQOnlineService;

// Seconds a cached page stays fresh.
constexpr double kLeaderboardCacheSeconds = 300.0;
// Rows a request shows: a cached page must hold this window.
constexpr int32_t kLeaderboardWindowRows = 15;

// A new reply from a fresh cached page that holds the rows asked for, or null.
JSONPtr<JSONObject> TQFindCachedLeaderboard(TQOnlineService& service, const char* filter,
                                            const char* type, const char* id, int32_t firstRow);
// Merges the player's own row into a friends or world page that starts at
// row 1 (a later page cannot say where the row belongs), then caches a copy.
void TQStoreLeaderboardInCache(TQOnlineService& service, JSONObject* reply);
void TQUpdateLeaderboardPreviewCache(TQOnlineService& service, JSONObject* reply);
void TQPublishCurrentLeaderboardData(TQOnlineService& service, JSONObject* reply);
// a before b: a's integer "Score" greater (a missing score counts 0).
bool TQCompareLeaderboardEntriesByScore(const JSONObject* a, const JSONObject* b);
// The song's "SongName" for a song board, the id for a game board, else
// "unknow".
tov::utf8string TQGetLeaderboardDisplayName(TQOnlineService& service, const char* type,
                                            const char* id);
