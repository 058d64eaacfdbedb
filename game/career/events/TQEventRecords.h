// The career's event records: a profile's events save ("EventsSave") holds
// its events under their decimal EventId; an event holds its set-list songs
// under their asset id texts and, perhaps, an encore and a double encore.
// "Open" means IsClosed reads false; an unreadable IsClosed is not open.
// Plain pointers: the entity manager owns the records. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/career/playnext/TQPlayNextItems.h"

namespace eventids {
constexpr uint32_t kEventsSaveModel = 0x801A3EAE;
constexpr uint32_t kEventModel = 0x10B296FB;
constexpr uint32_t kEventSongModel = 0x4545A49B;
constexpr uint32_t kEventsSave = 0x2950DD03;  // EntityRef, profile
constexpr uint32_t kEvents = 0xA3707DF6;       // assoc EntityRef
constexpr uint32_t kNextEventId = 0xB61CD0B4;  // UInt32
constexpr uint32_t kLastSetListSize = 0xFA4D4A76;
constexpr uint32_t kIsClosed = 0x430FAE2B;
constexpr uint32_t kSongs = 0x48B34F66;    // assoc EntityRef
constexpr uint32_t kENCSong = 0x9351A388;  // EntityRef
constexpr uint32_t kDENSong = 0xC0D4304E;  // EntityRef
constexpr uint32_t kENCSongKind = 0x55FFBA3C;  // UInt16
constexpr uint32_t kENCSongFlag = 0xF581BE71;
constexpr uint32_t kDENSongKind = 0x83724702;  // UInt16
constexpr uint32_t kDENSongFlag = 0x81E222B9;
constexpr uint32_t kDataAssetIdStr = 0x9FD0B55D;
}  // namespace eventids

namespace TQEvents {

tun::Entity* GetEventsSave(ITQPlayNextWorld& world, int32_t player);
tun::Entity* GetOrCreateEventsSave(ITQPlayNextWorld& world, int32_t player);
bool CanCreateEvents(ITQPlayNextWorld& world, int32_t player);
uint32_t AllocateEventId(ITQPlayNextWorld& world, int32_t player);
tun::Entity* FindEvent(ITQPlayNextWorld& world, int32_t player, uint32_t eventId);
tun::Entity* FindOpenEvent(ITQPlayNextWorld& world, int32_t player, uint32_t eventId);

enum SongSearch : uint32_t { kSetList = 1, kEncore = 2, kDoubleEncore = 4 };
tun::Entity* FindEventSong(ITQPlayNextWorld& world, const char* assetIdText, tun::Entity* event,
                           uint32_t search);

// Role 0 set list, 1 encore, 2 double encore, 3 none; kind 7 unless an encore.
struct TQEventSongSlot {
    tun::Entity* song = nullptr;
    int32_t role = 3;
    uint32_t kind = 7;
    bool flag = false;
};
bool GetEventSongByAssetId(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                           const tov::ID128& song, TQEventSongSlot& out);
// Set-list songs in key order are 0 ... n-1, then the encore, then the
// double encore.
bool GetEventSongByIndex(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                         int32_t index, TQEventSongSlot& out);
bool GetEventSongAssetIds(ITQPlayNextWorld& world, std::vector<tov::utf8string>& out,
                          int32_t player, uint32_t eventId);
// The "SongKey" of every set-list song in key order, then of the encore,
// then of the double encore; songs without attributes or key add nothing.
void AppendEventSongKeys(ITQPlayNextWorld& world, tun::Entity* event,
                         std::vector<tov::utf8string>& out);
// AppendEventSongKeys for every open event of the class.
void CollectOpenEventSongKeys(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                              std::vector<tov::utf8string>& out);
// The song's key is a song unlock key the player has still locked; false
// when the id, the attributes or the key are missing.
bool IsEventSongLocked(ITQPlayNextWorld& world, tun::Entity* eventSong, int32_t player);
// False for an empty or unreadable asset id, or a non-zero id whose song
// has no attributes or does not ship.
bool IsEventSongAvailable(ITQPlayNextWorld& world, tun::Entity* eventSong);
void CollectOpenEventAssetIds(ITQPlayNextWorld& world, int32_t player,
                              std::vector<tov::utf8string>& out);
// Open events of the player's current guitar class.
int32_t CountOpenEvents(ITQPlayNextWorld& world, int32_t player);
void SetLastSetListSize(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                        uint32_t count);
uint32_t GetLastSetListSize(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass);

}  // namespace TQEvents
