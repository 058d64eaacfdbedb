// The scale climber's per-scale scores.
#include "game/minigames/climber/ScaleClimberScaleScores.h"

#include <algorithm>
#include <string>

#include "game/minigames/framework/MinigameServices.h"
#include "tov/Log/Log.h"

namespace {

// Keeps the best score and streak of each scale, adds them up into totals and stores them as data
// rows. SetScales comes first, since the scale list fixes how many entries count; LoadStored or
// Reset then fills them, UpdateScaleBests takes in a finished round, and Save writes them out.
// Entries match scales by position, not by name.
constexpr int64_t kScoreCap = 999999999;

// A missing field reads as 0, the same as a scale not yet scored.
int32_t Integer(const MinigameDataRow& row, const char* name) {
    auto found = row.integers.find(name);
    return found != row.integers.end() ? found->second : 0;
}

}  // namespace

// Keeps the pointer, not a copy, so the list has to outlive its use here.
void ScaleClimberScaleScores::SetScales(const std::vector<ScaleClimberScale>* scales) {
    m_scales = scales;
    if (scales != nullptr && scales->size() > kMaxScales) {
        TOV_LOG(tov::kLogErr2, "climber scores: %u scales, the first %u keep scores",
                unsigned(scales->size()), unsigned(kMaxScales));
    }
}

// Gives 0 without a list, which keeps the loops below from reading through a null pointer.
size_t ScaleClimberScaleScores::ScaleCount() const {
    return m_scales != nullptr ? std::min(m_scales->size(), kMaxScales) : 0;
}

void ScaleClimberScaleScores::Reset() {
    lastPlayedName = "";
    playedScales = 0;
    lastPlayedScore = 0;
    for (size_t i = 0; i < ScaleCount(); ++i) {
        entries[i].name = (*m_scales)[i].name;
        entries[i].bestScore = 0;
        entries[i].bestStreak = 0;
    }
}

tov::utf8string ScaleClimberScaleScores::StoreKey(const char* typeName) {
    return tov::utf8string(
        ("Strumfair.LocalHighScores.Specific." + std::string(typeName != nullptr ? typeName : ""))
            .c_str());
}

void ScaleClimberScaleScores::Save(const char* typeName) {
    // Row 0 holds the last round and the played count; scale i goes into row i + 1.
    std::vector<MinigameDataRow> rows(ScaleCount() + 1);
    rows[0].strings["last_played_name"] = lastPlayedName.c_str();
    // The counts are unsigned but the row takes a signed integer, so larger values are clipped:
    // 3000000000 is stored as 2147483647.
    rows[0].integers["played_scale"] = int32_t(std::min<uint32_t>(playedScales, INT32_MAX));
    rows[0].integers["last_played_score"] = int32_t(std::min<uint32_t>(lastPlayedScore, INT32_MAX));
    for (size_t i = 0; i < ScaleCount(); ++i) {
        MinigameDataRow& row = rows[i + 1];
        row.strings["name"] = entries[i].name.c_str();
        row.integers["score"] = int32_t(std::min<uint32_t>(entries[i].bestScore, INT32_MAX));
        row.integers["streak"] = entries[i].bestStreak;
    }
    m_services.WriteDataRows(StoreKey(typeName).c_str(), rows);
}

bool ScaleClimberScaleScores::LoadStored(const char* typeName) {
    std::vector<MinigameDataRow> rows;
    if (!m_services.ReadDataRows(StoreKey(typeName).c_str(), nullptr, rows) ||
        rows.size() != ScaleCount() + 1) {
        Reset();
        return false;
    }
    // The rows are checked before anything is taken from them, so a bad row cannot leave a mix of
    // old and new entries.
    for (const MinigameDataRow& row : rows) {
        if (!row.isObject) {
            Reset();
            return false;
        }
    }
    auto text = [](const MinigameDataRow& row, const char* name) {
        auto found = row.strings.find(name);
        return found != row.strings.end() ? found->second : tov::utf8string();
    };
    // Stored counts are outside input: a negative one reads as none.
    lastPlayedName = text(rows[0], "last_played_name");
    playedScales = uint32_t(std::max(0, Integer(rows[0], "played_scale")));
    lastPlayedScore = uint32_t(std::max(0, Integer(rows[0], "last_played_score")));
    for (size_t i = 0; i < ScaleCount(); ++i) {
        entries[i].name = text(rows[i + 1], "name");
        entries[i].bestScore = uint32_t(std::max(0, Integer(rows[i + 1], "score")));
        entries[i].bestStreak = std::max(0, Integer(rows[i + 1], "streak"));
    }
    return true;
}

ScaleClimberScaleScores::Totals ScaleClimberScaleScores::UpdateScaleBests(
    int32_t selected, const tov::utf8string& name, uint32_t score, int32_t bestCombo) {
    lastPlayedName = name;
    lastPlayedScore = score;
    const bool known = selected >= 0 && size_t(selected) < ScaleCount();
    if (known) {
        Entry& entry = entries[size_t(selected)];
        // A best of 0 means not yet played, so a scale is counted at its first score above 0 and
        // not again.
        if (entry.bestScore == 0 && lastPlayedScore != 0) {
            ++playedScales;
            entry.bestScore = lastPlayedScore;
        }
        entry.bestScore = std::max(entry.bestScore, lastPlayedScore);
        entry.bestStreak = std::max(entry.bestStreak, bestCombo);
    }
    Totals totals;
    totals.bestCombo = bestCombo;
    int64_t sum = 0;
    for (size_t i = 0; i < ScaleCount(); ++i) {
        const Entry& entry = entries[i];
        // The selected scale adds this round's score, not its best. With bests of 500 (selected)
        // and 300 and a round of 200, the sum is 500 and the level 2. A round of 0 adds nothing,
        // but an earlier best still counts toward the level.
        if (int32_t(i) == selected) {
            if (lastPlayedScore != 0) {
                sum += lastPlayedScore;
                ++totals.level;
            } else if (entry.bestScore != 0) {
                ++totals.level;
            }
        } else if (entry.bestScore != 0) {
            sum += entry.bestScore;
            ++totals.level;
            totals.bestCombo = std::max(totals.bestCombo, entry.bestStreak);
        }
        // Capping at each step keeps the sum within the int32_t it is cast to.
        sum = std::min(sum, kScoreCap);
    }
    totals.score = int32_t(sum);
    return totals;
}

// An index that matches no scale, such as -1, gives the sum over all of them. Unlike the totals,
// this sum is not capped.
int64_t ScaleClimberScaleScores::OtherBests(int32_t selected) const {
    int64_t sum = 0;
    for (size_t i = 0; i < ScaleCount(); ++i) {
        if (int32_t(i) != selected) sum += entries[i].bestScore;
    }
    return sum;
}
