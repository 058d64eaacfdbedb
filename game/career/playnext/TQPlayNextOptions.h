// The three Play Next options the menus show: candidates gathered from the
// saved items of player 0 (the master event's qualified event, its untried
// and unqualified songs, one practice item per kind of the event's songs,
// arcade and technique unlocks), ordered by priority (the newer item first
// on a tie), at most one of each unique kind while others remain, three
// taken. Each option is a copy of its item with the command the menu posts
// ("CommandOnSelected"), its tile ("UITile") and its info panel ("UIInfo");
// the copies replace the profile's "CurrentPlayNextOptions". The items
// themselves are never changed here.
//
// Saved items are outside input: a member of the wrong type reads as
// missing. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/career/playnext/TQPlayNextItems.h"
#include "game/career/playnext/TQPlayNextQueries.h"

namespace TQPlayNext {

// Rebuilds "CurrentPlayNextOptions" of player 0's profile; nothing for any
// other player or without a profile.
void BuildCurrentOptions(ITQPlayNextWorld& world, int32_t player);

// ---- The steps, for tests and benches.
void LoadSaveContext(ITQPlayNextWorld& world, TQPlayNextContext& context);
TQPlayNextCandidate& AddCandidate(const JSONObjectPtr& item,
                                  std::vector<TQPlayNextCandidate>& candidates);
// kind "Unlock" or "Technique" / "Strumfair"; false for anything else.
bool IsTechniqueCompatible(const TQPlayNextContext& context, const char* kind,
                           const JSONObject& item);
bool IsStrumfairCompatible(const TQPlayNextContext& context, const char* kind,
                           const JSONObject& item);
void GatherCandidates(const TQPlayNextContext& context,
                      std::vector<TQPlayNextCandidate>& candidates);
// Sorted, duplicates passed over while others remain, at most three.
std::vector<TQPlayNextCandidate> ChooseOptions(std::vector<TQPlayNextCandidate> candidates);
void DecorateOptions(ITQPlayNextWorld& world, std::vector<TQPlayNextCandidate>& chosen,
                     const TQPlayNextContext& context);

// ---- The decorations of one option (its copy).
void BuildCommandOnSelected(TQPlayNextCandidate& candidate);
void BuildUITile(ITQPlayNextWorld& world, const TQPlayNextContext& context,
                 TQPlayNextCandidate& candidate);
void BuildUIInfo(ITQPlayNextWorld& world, const TQPlayNextContext& context,
                 TQPlayNextCandidate& candidate);
JSONObjectPtr BuildSectionInfo(ITQPlayNextWorld& world, int32_t player, const char* songText,
                               uint32_t sectionIndex);
JSONObjectPtr BuildTechniqueInfo(const JSONObject* technique);
JSONObjectPtr BuildStrumfairInfo(const JSONObject* game);
// Chord id -1 selects the templates by name.
JSONObjectPtr BuildChordInfo(ITQPlayNextWorld& world, const char* songText, int32_t chordId,
                             const char* chordName);

// The options' commands, for the log: "<command>, <command>, <command>"
// or "none".
tov::utf8string DescribeCurrentOptions(const JSONObject* profile);

}  // namespace TQPlayNext
