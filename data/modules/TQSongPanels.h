// The info panels beside the song and technique menus' selection and the
// markers they and the game's overlays show: new JSON objects with texts
// already localised and numbers shown grouped in thousands.
//
// A percentage is the value over its reference times 100 in single
// precision, floored; a reference of 0 (a target score of 0 in the
// content) gives 0, and a negative value counts as 0. A missing song,
// attributes object or member never aborts a panel: texts stay empty,
// counts and scores 0, targets take their defaults, marker lists empty.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "data/json/JSONArray.h"
#include "data/json/JSONObject.h"
#include "tov/Math/ID128.h"

class DatabaseService;

// floor(value / reference * 100); 0 for a reference of 0.
uint32_t TQPanelPercent(int64_t value, int64_t reference);

// "Type" 0: names, tuning, plucking style, play count, the event and
// progress markers and the score bar of the player's best score.
JSONObjectPtr TQBuildSongInfoPanel(DatabaseService& database, const char* songKey, int32_t player,
                                   std::optional<int32_t> eventIndex = std::nullopt);
// "Type" 1: the technique's song, its medal markers and the score bar
// against the plain target.
JSONObjectPtr TQBuildTechniqueInfoPanel(DatabaseService& database, const JSONObject* technique,
                                        int32_t player);
// "Title" and the techniques ({"UIName", "Rank"}) of a song, or of the whole
// catalog for the empty key, that fit the player's guitar class.
JSONObjectPtr TQBuildTechniqueListPanel(DatabaseService& database, const char* songKey,
                                        int32_t player);

// Each appends at most one marker (the medals three or none).
void TQAddEventQualifyMarker(DatabaseService& database, const tov::ID128& song, int32_t player,
                             std::optional<int32_t> eventIndex, bool unplugged, JSONArray& markers);
void TQAddToneUnlockMarker(const tov::ID128& song, DatabaseService& database, int32_t player,
                           bool unplugged, JSONArray& markers);
void TQAddMedalMarkers(DatabaseService& database, const tov::ID128& song, JSONArray& markers);
// The three medal markers of the scores as they come from a lesson record:
// a score that is no finite number or is negative counts as 0, one above
// the 32-bit range as its top.
void TQAddMedalMarkersOfScores(double gold, double silver, double bronze, JSONArray& markers);
