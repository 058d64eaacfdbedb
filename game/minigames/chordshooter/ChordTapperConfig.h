// The chord shooter's one configuration file: the game's timers and scores,
// the chords a player may be asked with their alternative frets, the 25
// levels with the chords each may ask and how often, the screen points at
// which escaping zombies jump, and how a hit zombie reacts by the player's
// rating. The same file serves guitar and bass. The record is shared by the
// game, the chord picker, the zombies and the background; it also holds the
// name of the chord asked now and how often each chord has been played.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "tov/Strings/utf8string.h"

class ITQMinigameServices;

// One string of a chord: the fret asked on it (-1 not played, 0 open).
struct ChordTapper_Note {
    int32_t string = 0;
    int32_t fret = 0;
    bool operator==(const ChordTapper_Note&) const = default;
};

struct ChordTapper_Chord {
    tov::utf8string name;
    // One entry a string, 0..5, in string order.
    std::vector<ChordTapper_Note> notes;
    // The further frets a string's attribute lists besides the one in notes.
    std::vector<ChordTapper_Note> alternatives;
    int32_t values[4] = {0, 0, 0, 0};
    // How often the game has moved on from this chord.
    int32_t useCount = 0;
    tov::utf8string voidText;
};
using ChordTapper_ChordRef = std::shared_ptr<ChordTapper_Chord>;

struct ChordTapper_WeightedChord {
    tov::utf8string name;
    // After reading: the running share up to and including this entry.
    float weight = 0.0f;
};

struct ChordTapper_Level {
    int32_t level = 0;
    float spawnTime = 0.0f;
    float moveTime = 0.0f;
    float hintTime = 0.0f;
    int32_t damage = 0;
    int32_t levelUpBonus = 0;
    int32_t notesRequired = 0;
    int32_t waveRequired = 0;
    float burnTime = 0.0f;
    float fakeBurnTime = 0.0f;
    std::vector<int32_t> availableFrets;
    std::vector<tov::utf8string> chordNames;
    std::vector<ChordTapper_WeightedChord> weightedChords;
};

struct ChordTapper_HitPoint {
    int32_t id = 0;
    float weight = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;
};

// How a hit zombie reacts, and the ratings that choose among them.
enum ChordTapperReaction : int32_t { kReactionExplode = 0, kReactionFallBack = 1, kReactionFallForward = 2 };
enum ChordTapperRating : int32_t { kRatingExcellent = 0, kRatingGood = 1, kRatingOk = 2 };
using ChordTapperReactionMap = std::map<int32_t, float>;

class ChordTapper_Config {
public:
    // What the reader keeps at most; the rest of a longer list is ignored.
    static constexpr size_t kMaxChords = 256;
    static constexpr size_t kMaxLevels = 25;
    static constexpr size_t kMaxHitPoints = 64;
    // The name that stands before the first chord is picked.
    static constexpr const char* kNoChord = "NOTACHORD";

    explicit ChordTapper_Config(tov::utf8string path);

    // Reads the file at the record's path through the port's file system.
    // True only when every required element was found and there is at least
    // one level; what was read before a failure stays.
    bool Read(ITQMinigameServices& services);

    const tov::utf8string& Path() const { return path_; }

    // The level record of a game level counted from 1: min(n, 25), and the
    // last record where the list is shorter. Null with no levels at all.
    const ChordTapper_Level* Level(int32_t level) const;
    float SpawnTime(int32_t level) const;
    float MoveTime(int32_t level) const;
    float HintTime(int32_t level) const;
    int32_t Damage(int32_t level) const;
    int32_t WaveRequired(int32_t level) const;
    float FakeBurnTime(int32_t level) const;

    // The walk time of a wave whose chord was played `useCount` times: from
    // the level's move time down to the lowest walking time as the count
    // nears the combo for speed adjustment (a combo of 0 keeps move time).
    float WalkTime(int32_t level, int32_t useCount) const;

    void ResetChordCounts();

    // The file's values; the fields are the game's to read.
    float gameTime = 0.0f;
    int32_t playerHP = 6;
    int32_t scoreMultiplier = 1;
    float succeedTime = 0.0f;
    float failureTime = 0.0f;
    float waitingTime = 0.0f;
    int32_t baseScore = 10;
    int32_t maxComboForSpeedAdjustment = 100;
    float lowestZombieWalkingTime = 0.5f;
    int32_t sustainSucceedFrameCount = 10;
    int32_t sustainFailFrameCount = 3;
    float chordsWaitingTime = 0.0f;
    float zombieStateMaxDelay = 0.0f;
    float chordNameCenterShowDelay = 0.1f;
    float chordNameCenterFlyDelay = 0.1f;
    float chordNameBoxShowDelay = 0.1f;
    float moundRiseDelay = 0.0f;
    float zombieClimbOutDelay = 0.0f;
    float zombieEscapeDistancePercentage = 0.1f;
    float hardCoreTimeForEachChord = 0.0f;
    float hardCoreLevelUpCount = 0.0f;
    float hitAndDieProbabilityHigh = 0.5f;
    float hitAndDieProbabilityMedium = 0.3f;
    float hitAndDieProbabilityLow = 0.2f;
    float dangerFlashingTime = 0.0f;
    std::vector<ChordTapper_ChordRef> chords;
    std::vector<ChordTapper_Level> levels;
    std::vector<ChordTapper_HitPoint> hitPoints;
    std::map<int32_t, ChordTapperReactionMap> playerRatings;
    tov::utf8string currentChordName{kNoChord};

private:
    tov::utf8string path_;
};
using ChordTapper_ConfigRef = std::shared_ptr<ChordTapper_Config>;

// "Data\TQAssets\TQ_ZazoDoror\ChordTapper\ChordTapper_Config.xml".
tov::utf8string ChordTapperConfigPath();
