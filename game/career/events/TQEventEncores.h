// An event's encore and double encore: a few candidate lists each propose
// at most one song of their own kind, one proposal is drawn, and the kind
// decides how the song is played (an unplugged encore is played in master
// mode). A set-list change draws them again when they clash with it.
//
// Random terms are tov::Rand() / 32767, choices tov::Rand() modulo the
// count. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/career/events/TQEventRecords.h"

namespace eventids {
constexpr uint32_t kENCSongSource = 0x379C5556;  // String, event
}  // namespace eventids

namespace TQEvents {

enum EncoreKind : int32_t {
    kFavoriteSong = 0,
    kNewSong = 1,
    kUnpluggedSong = 3,
    kNonRepresentativeSong = 4,
    kRandomSong = 6,
    kNoEncoreKind = 7,
};

struct TQEncoreCandidate {
    int32_t Kind = kNoEncoreKind;
    tov::utf8string Label;
    tov::utf8string DataAssetIdStr;
    tov::ID128 SongId;
    JSONObjectPtr Attributes;
    float Weight = 0.0f;
};

// Each builder weighs the songs it takes (a fresh random fraction each),
// and appends the heaviest, or nothing.
void AddFavoriteSongCandidate(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                              tun::Entity* event, std::vector<TQEncoreCandidate>& out);
void AddNewSongCandidate(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                         std::vector<TQEncoreCandidate>& out);
void AddUnpluggedSongCandidate(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                               tun::Entity* event, std::vector<TQEncoreCandidate>& out);
void AddNonRepresentativeCandidate(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                                   std::vector<TQEncoreCandidate>& out);
void AddRandomSongCandidate(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                            tun::Entity* event, std::vector<TQEncoreCandidate>& out);

// No candidate, or a set list whose points cannot be read, leaves the
// event without an encore.
void ChooseEncoreSong(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                      tun::Entity* event);
// Unless forced, about one draw in ten makes no double encore.
void ChooseDoubleEncoreSong(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                            tun::Entity* event, bool force);
// After the open event's set list became the new one: an encore that the
// list names, or whose song key a song of the list shares, is drawn again
// and credited; otherwise its points are worked out again.
void RevalidateEncore(ITQPlayNextWorld& world, const std::vector<tov::utf8string>& setList,
                      int32_t player, uint32_t eventId);
// As the encore, forced; an event without its encore loses the double.
void RevalidateDoubleEncore(ITQPlayNextWorld& world, const std::vector<tov::utf8string>& setList,
                            int32_t player, uint32_t eventId);

}  // namespace TQEvents
