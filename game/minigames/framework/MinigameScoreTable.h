// The minigames' high-score tables and their store in the profile data.
//
// A table holds ten named rows in ascending order of score (row 9 the
// best) and four columns: 0 the score, 1 a streak, 2 the level, 3 spare.
// Each column is stored under its column name; an empty name is not
// stored. The store reads and writes a table under
// "Strumfair.LocalHighScores.<type name>" through the port's data rows, and
// reads the online service's preview cache. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "tov/Strings/utf8string.h"

class ITQMinigameServices;

struct TQMinigameScoreTable {
    static constexpr int32_t kRows = 10;
    static constexpr int32_t kColumns = 4;

    std::array<tov::utf8string, kRows> names;
    std::array<tov::utf8string, kColumns> columnNames;
    std::array<std::array<int32_t, kRows>, kColumns> columns{};

    int32_t Score(int32_t row) const { return columns[0][size_t(row)]; }
    // Every row named "InvalidPlayer<n>" (n = row + 1), every value 0.
    void ResetRows();
    // Inserts a row for the score below the first row whose score is not
    // below it; the lowest row leaves the table. Answers the row the score
    // landed in, or -1 when every row's score is at least the score.
    int32_t Insert(int32_t score, int32_t level, int32_t streak, const tov::utf8string& name);
};

// What a game stores beside its table (the scale climber's per-scale
// scores); the store calls it first in Load and in Save.
class ITQMinigameScoreDecorator {
public:
    virtual ~ITQMinigameScoreDecorator() = default;
    virtual void Load(const char* typeName) = 0;
    virtual void Save(const char* typeName) = 0;
};

class TQMinigameHighScoreStore {
public:
    explicit TQMinigameHighScoreStore(ITQMinigameServices& services) : m_services(services) {}

    // The destination becomes the default table, or the stored table when
    // all ten stored rows read whole (a missing column takes the default
    // table's cell). A row marked as the local player's takes the current
    // player's name.
    void Load(const char* typeName, const TQMinigameScoreTable& defaults,
              TQMinigameScoreTable& destination, ITQMinigameScoreDecorator* decorator);
    void Save(const char* typeName, const TQMinigameScoreTable& table,
              ITQMinigameScoreDecorator* decorator);
    // Values to 0 (names stay), then the cached online rows, the best first
    // into row 9.
    void LoadPreviewCache(const char* scoreKey, TQMinigameScoreTable& destination);

    // "Nobody" without a profile.
    tov::utf8string CurrentPlayerName();
    static tov::utf8string StoreKey(const char* typeName);
    static tov::utf8string PreviewCacheKey(const char* scoreKey);

private:
    ITQMinigameServices& m_services;
};
