// The scale climber's per-scale scores: for every scale of the table its
// best score and best streak, with the last game's scale and score, stored
// in the profile beside the local high scores (the high-score store loads
// and saves it). The score the game records is the sum over the scales.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/minigames/climber/ScaleClimberConfig.h"
#include "game/minigames/climber/ScaleClimberElement.h"
#include "game/minigames/framework/MinigameScoreTable.h"
#include "tov/Strings/utf8string.h"

class ITQMinigameServices;

class ScaleClimberScaleScores : public ITQMinigameScoreDecorator {
public:
    static constexpr size_t kMaxScales = 32;

    struct Entry {
        tov::utf8string name;
        uint32_t bestScore = 0;
        int32_t bestStreak = 0;
    };

    // The totals a finished game records.
    struct Totals {
        int32_t score = 0;
        int32_t level = 0;  // scales with a score
        int32_t bestCombo = 0;
    };

    explicit ScaleClimberScaleScores(ITQMinigameServices& services) : m_services(services) {}

    // The table's scales; past 32 only the first 32 have an entry (logged).
    void SetScales(const std::vector<ScaleClimberScale>* scales);
    size_t ScaleCount() const;

    void Reset();
    // "Strumfair.LocalHighScores.Specific.<typeName>".
    static tov::utf8string StoreKey(const char* typeName);
    void Load(const char* typeName) override { LoadStored(typeName); }
    void Save(const char* typeName) override;
    // False (the table reset) for a missing array, one of the wrong length
    // or an element that is not an object.
    bool LoadStored(const char* typeName);

    // The end of a game on scale `selected`: the scale's bests, then the
    // totals over every scale.
    Totals UpdateScaleBests(int32_t selected, const tov::utf8string& name, uint32_t score,
                            int32_t bestCombo);
    // The sum of the bests of every scale but `selected`.
    int64_t OtherBests(int32_t selected) const;

    uint32_t playedScales = 0;
    tov::utf8string lastPlayedName;
    uint32_t lastPlayedScore = 0;
    std::array<Entry, kMaxScales> entries{};

private:
    ITQMinigameServices& m_services;
    const std::vector<ScaleClimberScale>* m_scales = nullptr;
};
