// The songs module: the song popup of the in-game overlay ("ShowSongPopup"
// and "HideSongPopup" to the "HUD" message handlers) and the script table
// "songs" of "json" with its one developer function "BinarizeAllSongs",
// which prepares every arrangement under the guitar class it needs and
// leaves player 0 on "Standard" afterwards (whatever the class was before).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "data/json/JSONObject.h"
#include "tov/Math/ID128.h"

struct lua_State;
class DatabaseService;

namespace TQSongs {

// "SongID", "Header", "SubHeader", "Type" (2 with the arrangement label, 0
// without), the label members for a "Lead", "Rhythm", "Combo" or "Bass"
// arrangement when not `songOnly`, the audio events and the two commands.
JSONObjectPtr BuildSongPopupRecord(DatabaseService& database, bool songOnly,
                                   const tov::ID128& arrangement);
// {"Yposition": 150, "Songs": [record]}; no record for the all-zero id.
JSONObjectPtr BuildSongPopupList(DatabaseService& database, bool songOnly,
                                 const tov::ID128& arrangement);
// Sends the list and stores a copy under "Transient.ShowSongPopup" when
// that member is absent (a stored copy stays).
void ShowSongPopup(DatabaseService& database, bool songOnly, const tov::ID128& arrangement);
void HideSongPopup(DatabaseService& database);
// Works on the scripts' database service (GetDatabaseService); without it
// only the final reset to "Standard" happens.
void BinarizeAllSongs();

// The table "songs" inside the global "json" (nothing without "json").
void RegisterLuaFunctions(lua_State* state);

}  // namespace TQSongs
