// The players' options: the object "Options" of each local profile (entry 0
// or 1 of the persistent "Profiles"), saved with the profile. Readers take a
// name as a dotted path below the record; writers store it as one member.
// Defaults are content: the static "Options" object holds every option with
// its default, and its array "PlayerTemplates" what differs per player.
//
// Main thread only. Every operation finds the database through the script
// table's service (GetDatabaseService); without it, a profile or a record,
// getters answer false, the type -1 and setters do nothing.
#pragma once

#include <cstdint>

#include "data/json/JSONObject.h"
#include "tov/Strings/utf8string.h"

class DatabaseService;
struct lua_State;

namespace TQOptions {

// The record with a reference, or null.
JSONObjectPtr GetOptionsRecord(int32_t player);

void SetPlayerOption(int32_t player, const char* name, const char* text);
void SetPlayerOption(int32_t player, const char* name, const tov::utf8string& text);
void SetPlayerOption(int32_t player, const char* name, float value);
void SetPlayerOption(int32_t player, const char* name, int32_t value);
void SetPlayerOption(int32_t player, const char* name, bool value);

// False, `out` untouched, for a missing record or member or another type.
bool GetPlayerOption(int32_t player, const char* name, tov::utf8string& out);
bool GetPlayerOption(int32_t player, const char* name, float& out);
// Truncated toward zero.
bool GetPlayerOption(int32_t player, const char* name, int32_t& out);
bool GetPlayerOption(int32_t player, const char* name, bool& out);

// The member's JSON type code (kJSONType...), -1 when missing.
int32_t GetPlayerOptionType(int32_t player, const char* name);

// Adds each default (with the player's template over it) the record lacks;
// present members are never changed.
void ApplyOptionDefaults(int32_t player);
// Every default (with the template) over the record; options the defaults do
// not name stay.
void ResetPlayerOptions(int32_t player);

// Each profile gets an empty "Options" (kept when there is one) and
// "Options" joins the persisted profile members once.
void RegisterOptionsSection(DatabaseService& database);

// Stores "GuitarClass", lets the career look at the player again and
// refreshes the profile binding.
void SelectGuitarClass(const char* className, int32_t player);

// The table "options" inside the global "json" (which must exist).
void OpenScriptModule(lua_State* state);

}  // namespace TQOptions

// The guitar of the entry of "Guitars.Entries" whose "Key" is `guitarKey`:
// when the entry has a "HeadstockPegStyle", the player's options
// "GuitarKey" (the key) and "GuitarTypeMP" ("6-IN-LINE" for "Inline",
// "3+3" for any other style). Nothing for an unknown key or an entry
// without a style.
void TQSelectPlayerGuitar(const char* guitarKey, int32_t player);
// The bass of that entry likewise: "GuitarBassKey" and "BassStyle"
// ("4-IN-LINE" for "Inline", "2+2" for any other style).
void TQSelectPlayerBass(const char* bassKey, int32_t player);
