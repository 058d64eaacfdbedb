// Starting a practice from a play-next item, the practice modes' report of
// the run back to that item, and the riff games' game-start command.
//
// The set-ups fill a practice record that the game applies (its range, its
// name and the phrase or section with their levels); every chart index is
// checked against the chart's lists first. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/career/playnext/TQPlayNextItems.h"
#include "game/play/SongData.h"

class JSONObject;

struct TQRiffPractice {
    bool wholeSong = false;  // a song item: the game plays the whole song
    float start = 0.0f;      // seconds
    float end = 0.0f;
    tov::utf8string name;
    // A phrase item.
    bool isPhrase = false;
    int32_t phrase = -1;
    int32_t level = 0;
    int32_t position = 0;  // the phrase iteration after the practised one
    int32_t maxLevel = 0;
    // A section item.
    bool isSection = false;
    int32_t first = -1;
    int32_t last = -1;
    std::vector<int32_t> storedLevels;
    std::vector<int32_t> maxLevels;
};

namespace TQPlayNext {

// `phraseLevels`: the leveller's difficulty state, one level per phrase
// (null for the other games). False when the item cannot be used; the
// item's SuccessfulPerformance is reset first whenever it exists.
bool SetupRiffFromItem(ITQPlayNextWorld& world, RiffKind kind, const TQSongData& chart,
                       tun::EntityID itemId, const std::vector<int32_t>* phraseLevels,
                       TQRiffPractice& out);
bool SetupChordTeacherFromItem(ITQPlayNextWorld& world, tun::EntityID itemId, int32_t& chordId,
                               tov::utf8string& chordName);

// The index of the section holding the start phrase iteration of the
// transient "GameStartCommand"; indexes that are not whole numbers in
// [0, 2^31) or that name no iteration in a section give false.
bool GetGameStartPhraseIteration(const TQSongData& chart, const JSONObject* command,
                                 int32_t& section);

// The results of a played item (entity id 0: not from play next).
enum class PracticeMode { Techniques, ChordTeacher, Leveller, Accelerator, FreeSpeed };
struct TQPlayedItem {
    PracticeMode mode = PracticeMode::Techniques;
    tun::EntityID item = 0;
    tun::Entity* profile = nullptr;  // the game's player's profile entity
    tov::ID128 song;
    bool levelledUp = false;         // the leveller
    bool fullSpeedCompleted = false;  // the accelerator's completion test
    float finalSpeed = 0.0f;          // free speed, percent
};
void ReportPlayedItem(ITQPlayNextWorld& world, const TQPlayedItem& played);
void CleanItemByIds(ITQPlayNextWorld& world, tun::Entity* profile, tun::EntityID item);
// The career scripts' clean-up of an item by the ids of its profile and of
// the item: nothing for a null item id or when either entity is missing.
void CleanDependencies(ITQPlayNextWorld& world, tun::EntityID profile, tun::EntityID item);
void AddPracticeSongForPlayedSong(ITQPlayNextWorld& world, tun::Entity* profile,
                                  const tov::ID128& song);

}  // namespace TQPlayNext
