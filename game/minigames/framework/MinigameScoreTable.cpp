// The high-score tables and their store.
#include "game/minigames/framework/MinigameScoreTable.h"

#include <cstdio>
#include <vector>

#include "game/minigames/common/MinigameNumbers.h"
#include "game/minigames/framework/MinigameServices.h"
#include "tov/Log/Log.h"

// Keeps a ten-row score table in ascending order and moves it to and from the profile data through
// the services port. Rows are stored by position, so the order Save writes is the order Load gives
// back. Column names tie the two together: Load looks values up by the default table's names and
// Save writes under the table's own, so both must agree for a value to survive.
void TQMinigameScoreTable::ResetRows() {
    for (int32_t row = 0; row < kRows; ++row) {
        char name[32];
        std::snprintf(name, sizeof name, "InvalidPlayer%d", row + 1);
        names[size_t(row)] = name;
        for (auto& column : columns) column[size_t(row)] = 0;
    }
}

// Relies on ascending rows. With lowest scores 10, 20, 30 and a new 25, row 0 first becomes 25,
// then 20 moves down to row 0 and 25 into row 1; 30 stops it, leaving 20, 25, 30 and the answer 1.
int32_t TQMinigameScoreTable::Insert(int32_t score, int32_t level, int32_t streak,
                                     const tov::utf8string& name) {
    int32_t landed = -1;
    for (int32_t i = 0; i < kRows; ++i) {
        // A tie is skipped too, so a new score lands below older equal ones.
        if (Score(i) >= score) continue;
        // Row i moves down into row i - 1 (the old row 0 leaves) and the new
        // row takes its place; the next row below the score moves it on.
        if (i > 0) {
            names[size_t(i - 1)] = names[size_t(i)];
            for (auto& column : columns) column[size_t(i - 1)] = column[size_t(i)];
        }
        names[size_t(i)] = name;
        columns[0][size_t(i)] = score;
        // The parameters arrive as level, then streak, but the columns hold streak before level.
        columns[1][size_t(i)] = streak;
        columns[2][size_t(i)] = level;
        columns[3][size_t(i)] = 0;
        landed = i;
    }
    return landed;
}

tov::utf8string TQMinigameHighScoreStore::StoreKey(const char* typeName) {
    return tov::utf8string("Strumfair.LocalHighScores.") + (typeName != nullptr ? typeName : "");
}

tov::utf8string TQMinigameHighScoreStore::PreviewCacheKey(const char* scoreKey) {
    return tov::utf8string("Online.Leaderboard.PreviewCache.Games.") +
           (scoreKey != nullptr ? scoreKey : "") + ".Entries";
}

tov::utf8string TQMinigameHighScoreStore::CurrentPlayerName() {
    tov::utf8string name;
    if (!m_services.GetPlayerName(name)) name = "Nobody";
    return name;
}

void TQMinigameHighScoreStore::Load(const char* typeName, const TQMinigameScoreTable& defaults,
                                    TQMinigameScoreTable& destination,
                                    ITQMinigameScoreDecorator* decorator) {
    if (decorator != nullptr) decorator->Load(typeName);
    // Set before the first early return, so a failed read still leaves a usable table.
    destination = defaults;
    // Rows are read into a copy, so a bad row halfway through cannot leave the destination half
    // stored and half default.
    TQMinigameScoreTable scratch = defaults;
    const tov::utf8string key = StoreKey(typeName);
    std::vector<MinigameDataRow> rows;
    if (!m_services.ReadDataRows(key.c_str(), "PlayerName", rows)) return;
    if (rows.size() != size_t(TQMinigameScoreTable::kRows)) {
        TOV_LOG(tov::kLogErr2, "%s: %u rows stored, the default table stays", key.c_str(),
                unsigned(rows.size()));
        return;
    }
    const tov::utf8string player = CurrentPlayerName();
    for (size_t i = 0; i < rows.size(); ++i) {
        const MinigameDataRow& row = rows[i];
        // A local player's row may lack a name because Save leaves it unnamed.
        if (!row.isObject || (!row.isLocalPlayer && !row.hasName)) {
            TOV_LOG(tov::kLogErr2, "%s: row %u is not whole, the default table stays",
                    key.c_str(), unsigned(i));
            return;
        }
        // Taking the name afresh lets the player's rows follow a renamed profile.
        scratch.names[i] = row.isLocalPlayer ? player : row.name;
        for (int32_t c = 0; c < TQMinigameScoreTable::kColumns; ++c) {
            const tov::utf8string& column = defaults.columnNames[size_t(c)];
            if (column.empty()) continue;
            auto found = row.strings.find(column.c_str());
            // A missing value is no error: the cell keeps the default copied into scratch.
            if (found != row.strings.end())
                scratch.columns[size_t(c)][i] = minigames::ReadDecimalInt(found->second.c_str());
        }
    }
    destination = scratch;
}

void TQMinigameHighScoreStore::Save(const char* typeName, const TQMinigameScoreTable& table,
                                    ITQMinigameScoreDecorator* decorator) {
    if (decorator != nullptr) decorator->Save(typeName);
    // Without a profile no row is the local player's: a row of "Nobody"
    // keeps its name instead of coming back as the next player's.
    tov::utf8string player;
    const bool hasProfile = m_services.GetPlayerName(player);
    std::vector<MinigameDataRow> rows(static_cast<size_t>(TQMinigameScoreTable::kRows));
    for (size_t i = 0; i < rows.size(); ++i) {
        MinigameDataRow& row = rows[i];
        // Every row with the player's name is marked, not just the newest.
        row.isLocalPlayer = hasProfile && table.names[i] == player;
        row.hasName = !row.isLocalPlayer;
        row.name = table.names[i];
        for (int32_t c = 0; c < TQMinigameScoreTable::kColumns; ++c) {
            const tov::utf8string& column = table.columnNames[size_t(c)];
            if (column.empty()) continue;
            // The longest value, -2147483648, needs 12 bytes with its terminator.
            char value[16];
            std::snprintf(value, sizeof value, "%d", table.columns[size_t(c)][i]);
            row.strings[column.c_str()] = value;
        }
    }
    m_services.WriteDataRows(StoreKey(typeName).c_str(), rows);
}

// When the read fails, the values are already 0 while the old names remain.
void TQMinigameHighScoreStore::LoadPreviewCache(const char* scoreKey,
                                                TQMinigameScoreTable& destination) {
    for (auto& column : destination.columns) column.fill(0);
    std::vector<MinigameDataRow> rows;
    if (!m_services.ReadDataRows(PreviewCacheKey(scoreKey).c_str(), "Gamertag", rows)) return;
    for (size_t i = 0; i < rows.size() && i < size_t(TQMinigameScoreTable::kRows); ++i) {
        const MinigameDataRow& row = rows[i];
        if (!row.isObject) continue;
        // The cache lists the best first, the table last: entry 0 goes to row 9, entry 2 to row 7.
        // A skipped entry leaves its row at 0 without shifting the others.
        const size_t target = size_t(TQMinigameScoreTable::kRows - 1) - i;
        auto value = [&](const char* name) {
            auto found = row.integers.find(name);
            return found != row.integers.end() ? found->second : 0;
        };
        destination.names[target] = row.hasName ? row.name : tov::utf8string();
        destination.columns[0][target] = value("Score");
        destination.columns[1][target] = value("Streak");
        destination.columns[2][target] = value("Level");
    }
}
