// The operations that change an event's set list and what is derived from
// it (the presentation flags, the title, the double encore), and the
// selection counters and ordering keys event generation sorts its songs and
// venues by: the largest key first.
//
// Random terms are tov::Rand() / 32767; keys are single precision. Main
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "data/json/JSONKey.h"
#include "game/career/events/TQEventRecords.h"

namespace eventids {
constexpr uint32_t kEventSelectionCount = 0x17A1B3FD;        // UInt32, song statistics
constexpr uint32_t kEncoreSelectionScore = 0x30DF4EED;       // UInt32, song statistics
constexpr uint32_t kDoubleEncoreSelectionScore = 0x713DE755;  // UInt32, song statistics
constexpr uint32_t kVenueKey = 0x0C1D21C4;                   // String, event
constexpr uint32_t kNormalMode = 0x8B81A624;                 // Boolean
constexpr uint32_t kEncoreMode = 0x15FBF9D5;                 // Boolean
constexpr uint32_t kAcousticMode = 0x2FE4AF3B;               // Boolean, event song
constexpr uint32_t kHasDoubleEncore = 0xACEC3411;            // Boolean, event
constexpr uint32_t kDENSongParameter = 0xFDD4EAFF;           // UInt16, event
constexpr uint32_t kDENSongSource = 0x0C5E39D0;              // String, event
}  // namespace eventids

namespace TQEvents {

// Every entry of the new list that the current list holds (byte for byte)
// leaves both, one occurrence per match: the current list keeps the songs
// to drop, the new list the songs to add.
void SplitSetListChange(std::vector<tov::utf8string>& current,
                        std::vector<tov::utf8string>& added);
// One event song per text in the open event, in order, with its points
// (1234 when they cannot be computed) and its selection counted.
void AddSetListSongs(ITQPlayNextWorld& world, const std::vector<tov::utf8string>& texts,
                     int32_t player, uint32_t eventId);
void UpdatePresentationFlags(tun::Entity* event);
// "<n> songs at <venue>", "MASTERED " before "songs" in master mode.
void UpdateEventTitle(ITQPlayNextWorld& world, tun::Entity* event);
void ClearDoubleEncore(ITQPlayNextWorld& world, tun::Entity* event);

// Each song's untried and unqualified items are cleaned up and retired, its
// selection count rises by 3 (so it ranks lower in later set lists), and it
// leaves the open event's set list. Answers true.
bool RemoveEventSongs(ITQPlayNextWorld& world, const std::vector<tov::utf8string>& texts,
                      int32_t player, uint32_t eventId);
// A non-empty set list whose every song the player played unplugged puts
// the open event in master mode, each song at 150000 points; leaving master
// mode gives the songs their computed points again (0 when they cannot be).
void UpdateEventMasterMode(ITQPlayNextWorld& world, int32_t player, uint32_t eventId);
// One event item of the player's class is the master one (the oldest picked
// when none is); answers whether there is one.
bool EnsureMasterPlayNextEvent(ITQPlayNextWorld& world, int32_t player);
// The event's own active item becomes the master one; without it, as
// EnsureMasterPlayNextEvent.
bool RefreshMasterPlayNextEvent(ITQPlayNextWorld& world, int32_t player, uint32_t eventId);

// ---- Selection counters of the player's song statistics.
void CreditSongSelection(ITQPlayNextWorld& world, tun::Entity* eventSong, int32_t player);
void CreditEncoreSelection(ITQPlayNextWorld& world, tun::Entity* event, int32_t player);
void CreditDoubleEncoreSelection(ITQPlayNextWorld& world, tun::Entity* event, int32_t player);

// ---- Ordering keys.
// Songs new to the player first (by "EventFirstTimeSortOrder"), then the
// least selected, the easier and those of the higher player level; songs
// without a difficulty last.
float GetSongSortKey(ITQPlayNextWorld& world, const tov::ID128& song, int32_t player);
// The attribute names the song key reads, interned once for a whole list of
// candidates rather than once a song (each interning takes the key table's
// lock).
struct TQSongSortKeyNames {
    JSONKeyPtr songDifficulty = JSONKey::Intern("SongDifficulty");
    JSONKeyPtr firstTimeOrder = JSONKey::Intern("EventFirstTimeSortOrder");
    JSONKeyPtr relativeDifficulty = JSONKey::Intern("RelativeDifficulty");
};
float GetSongSortKey(ITQPlayNextWorld& world, const tov::ID128& song, int32_t player,
                     const TQSongSortKeyNames& names);
// The fewest event appearances first, then the most song appearances;
// venues without a record last.
float GetVenueSortKey(ITQPlayNextWorld& world, const char* venueKey, int32_t player);

}  // namespace TQEvents
