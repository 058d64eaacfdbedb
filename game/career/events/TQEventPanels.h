// What the menus show of a career event: the song panels (one per song in
// the popup of a song, a column of them after play with the event's
// totals), the song popup and the post-play record, and the event's info
// panel with its title, length, points and one line per set-list song.
//
// The records are pure data (texts localised, numbers, flags, the sound
// events and the UI commands the movies post). The show operations send
// them to "HUD" and keep the latest of each in the transient root, where
// the menus read it again. Main thread only.
#pragma once

#include <cstdint>

#include "data/json/JSONObject.h"
#include "game/career/events/TQEventSetList.h"

namespace eventids {
constexpr uint32_t kEncoreUnlocked = 0x5279CA3B;        // Boolean, event
constexpr uint32_t kDoubleEncoreUnlocked = 0x4DB0AE4B;  // Boolean, event
}  // namespace eventids

namespace TQEvents {

// ---- Song panels and the post-play record.
// Role 0 set list, 1 encore, 2 double encore; kind 7 when no encore kind.
JSONObjectPtr BuildEventSongPanel(ITQPlayNextWorld& world, tun::Entity& eventSong, int32_t role,
                                  uint32_t kind, bool showProgress);
// The "Type" layout code of a panel's flags.
int32_t PanelTypeOfFlags(uint32_t flags);
// 100 x clamp(x, 0, 1), cut: x is earned / required when points were
// earned, else required / target; 0 when the quotient has no value.
int32_t ProgressPercent(uint32_t earned, uint32_t required, int32_t target);
// The record of an event, open or closed; its songs walked by index.
JSONObjectPtr BuildPostPlayRecord(ITQPlayNextWorld& world, int32_t player, uint32_t eventId);
// Null for the zero id or a song the event does not hold.
JSONObjectPtr BuildSongPopupById(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                                 const tov::ID128& song);
// Index -1 leaves a place out; the second song shows no progress.
JSONObjectPtr BuildSongPopupByIndex(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                                    int32_t first, bool showFirstProgress, int32_t second);

// ---- The info panel.
// "m:ss" pieces of a length in seconds (whole minutes, the seconds left
// over cut); a length that is no positive number is 0.
void SplitEventLength(double seconds, int32_t& minutes, int32_t& remainder);
// Null when the event is not open.
JSONObjectPtr MakeEventInfoPanel(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                                 const char* selectedAssetId);
// The panel, also kept as "BuildEventInfoPanel" of the transient root.
JSONObjectPtr BuildEventInfoPanel(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                                  const char* selectedAssetId);

// ---- Popups to "HUD" (each record also kept in the transient root under
// the message's name, replacing the one before).
void ShowSongPopup(ITQPlayNextWorld& world, const tov::ID128& song, uint32_t eventId,
                   int32_t player);
void ShowEventSongPopup(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                        int32_t songIndex, bool showProgress, int32_t secondIndex);
void ShowPostPlay(ITQPlayNextWorld& world, int32_t player, uint32_t eventId);
void HideSongPopup(ITQPlayNextWorld& world);
void HidePostPlay(ITQPlayNextWorld& world);

}  // namespace TQEvents
