// Venues: the catalog "Venues.Entries" of the static content, each player's
// venue progress records (profile "Venues.Entries", saved with the profile)
// with their song and event counters, the small venue queries of the career
// and the unlock code, the song counts of career events ("Venues.
// EventGenerationSongsPerFVPs" and "Venues.EventCustomizeSongsPerFVPs") and
// the script table "venues" of "json".
//
// Catalog elements that are binding values stand for their targets. Keys
// compare byte for byte, the first match in array order wins. Numbers of the
// content that are not finite or do not fit their integer width count as
// missing.
//
// Main thread only. Players are 0 and 1; any other index finds nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "data/json/JSONObject.h"
#include "tov/Strings/utf8string.h"

class DatabaseService;
struct lua_State;

// ---- The catalog and the progress records.
namespace TQVenueCatalog {

JSONObjectPtr GetCatalog(DatabaseService& database);
JSONPtr<JSONArray> GetEntries(DatabaseService& database);
// Null for an empty key or no match.
JSONObjectPtr FindVenue(const char* venueKey, DatabaseService& database);
bool GetVenueKey(const JSONObject* object, tov::utf8string& out);
// Present and not empty.
bool GetVenueName(const JSONObject* venue, tov::utf8string& out);
bool GetLastPlayedVenueKey(const JSONObject* venueSave, tov::utf8string& out);
bool GetEventAppearanceCount(const JSONObject* record, uint32_t& out);
bool GetSongAppearanceCount(const JSONObject* record, uint32_t& out);
// Some "FretvaultPointsRanges" element holds Minimum <= points < Maximum.
bool AdmitsPoints(const JSONObject* venue, uint64_t points);
JSONObjectPtr NewProgressRecord(const char* venueKey);
void CountEventAppearance(JSONObject* record);
void CountEventAssignment(JSONObject* record);
void CountSongAppearance(JSONObject* record);
void CountSongAssignment(JSONObject* record);

}  // namespace TQVenueCatalog

namespace TQVenues {

JSONObjectPtr GetProfileVenues(int32_t player, DatabaseService& database);
JSONPtr<JSONArray> GetProfileVenueEntries(int32_t player, DatabaseService& database);
void AddProfileVenueEntries(JSONObject* venues);
JSONObjectPtr FindProfileVenue(DatabaseService& database, int32_t player, const char* venueKey);
// Null for an empty key or a player without "Venues".
JSONObjectPtr CreateProfileVenue(const char* venueKey, int32_t player, DatabaseService& database);
// The record, when the catalog has the venue and the player a record.
bool FindKnownProfileVenue(const char* venueKey, DatabaseService& database, int32_t player,
                           JSONObjectPtr& out);
JSONObjectPtr GetOrCreateProfileVenue(const char* venueKey, DatabaseService& database,
                                      int32_t player);
// Empty "Venues" data in both profiles; "Venues" joins the saved profile
// sections once.
void InitProfileVenues(DatabaseService& database);

bool FindRehearsingVenueKey(DatabaseService& database, tov::utf8string& out);
bool GetVenueUnlockKey(const char* venueKey, tov::utf8string& out, DatabaseService& database);
bool GetVenueKeyForUnlock(const char* unlockKey, tov::utf8string& out, DatabaseService& database);
bool GetStaticVenueName(const char* venueKey, DatabaseService& database, tov::utf8string& out);
bool GetLastPlayedVenueKey(int32_t player, DatabaseService& database, tov::utf8string& out);
// One more "EventAppearanceCount" in the player's record of a catalog
// venue, the record made when missing; nothing for a venue not in the
// catalog.
void CreditEventAppearance(const char* venueKey, DatabaseService& database, int32_t player);
// Through the session port; nothing without a session.
void DestroyVenueCrowd();

// ---- Event song counts. The points total is the database's for the
// class given (ChooseEventSongCount) or the player's own class
// (GetEventSongRange).
bool ChooseEventSongCount(DatabaseService& database, int32_t player, int32_t guitarClass,
                          std::optional<int32_t> previous, int32_t& out);
bool GetEventSongRange(DatabaseService& database, int32_t player, int32_t& minimum,
                       int32_t& maximum);
// The venue entries open to events, in catalog order: "EventAllowed" true
// and a non-empty "UnlockKey" the player has unlocked. False without the
// catalog's "Entries".
bool GetEventVenues(DatabaseService& database, std::vector<JSONObjectPtr>& out, int32_t player);
// The random choice among song counts (C rand by default; null restores).
using RandomSource = int (*)();
void SetRandomSource(RandomSource source);

// The table "venues" inside the global "json" (which must exist).
void RegisterLuaFunctions(lua_State* state);

}  // namespace TQVenues

namespace TQEventGeneration {

// The song count of a new event: the first "EventGenerationSongsPerFVPs"
// row whose [MinimumFVP, MaximumFVP) holds the player's points of the class
// (no fallback row), one of its "songSet" counts, the last size left out
// of a set of two or more, drawn as tov::Rand() modulo their number. False
// for players other than 0 and 1, without the table, with no row holding
// the points, or an empty or unreadable set.
bool ChooseSetListSize(DatabaseService& database, int32_t player, int32_t guitarClass,
                       const uint32_t* lastSize, uint32_t& count);

}  // namespace TQEventGeneration
