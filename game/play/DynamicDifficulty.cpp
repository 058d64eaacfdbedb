// The difficulty controller.
//
// Index:
//   tables        LoadTables, TQReadDifficultyTables, table operations
//   init          Init, RecomputeRepetitionsNeeded
//   update        Update, FinishIteration, RaiseDifficultyEvent
//   profile       LoadProfile, SaveProfile
//   probe         Probe, MarkIteration
#include "game/play/DynamicDifficulty.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/notedetect/NoteMapping.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/GameplayHelpers.h"
#include "game/play/PlayPorts.h"
#include "game/play/SongData.h"
#include "tov/Log/Log.h"

namespace {

// The level an iteration plays at, clamped to the chart's levels.
void SetLevelOfIteration(TQArrangementProgress& progress, int32_t i, int32_t level) {
    const int32_t top = int32_t(progress.chart->levels.size()) - 1;
    if (top < 0) return;
    progress.SetIterationLevel(i, std::clamp(level, 0, top));
}

// Only ever widens the range, so the lowest and highest level survive a later move back toward the
// middle.
void WidenRange(TQPhraseState& phrase, int32_t level) {
    phrase.lowestLevel = std::min(phrase.lowestLevel, level);
    phrase.highestLevel = std::max(phrase.highestLevel, level);
}

// A key of the profile's map: a decimal level number below `count`.
bool LevelOfKey(const std::string& key, int32_t count, int32_t& level) {
    // At most two characters, so no key above "99" gets through. The end check below also turns
    // away keys such as "3a", and `level` stays untouched on false.
    if (key.empty() || key.size() > 2) return false;
    char* end = nullptr;
    const long value = std::strtol(key.c_str(), &end, 10);
    if (end == nullptr || *end != '\0' || value < 0 || value >= count) return false;
    level = int32_t(value);
    return true;
}

}  // namespace

TQDynamicDifficulty::TQDynamicDifficulty(ITQDifficultyPort& port) : m_port(port) {}

// ---- Tables

bool TQReadDifficultyTables(const JSONObject* object, TQDifficultyTables& tables) {
    // Stops at the first missing entry, and the factor is copied only once every other entry was
    // read. A false result can therefore leave `tables` partly filled, and its content should not
    // be used.
    double factor = 0.0;
    if (!TQReadJsonFloatArray(object, "LevelUpRepetitionTable", tables.levelUpRepetitions) ||
        !TQReadJsonFloatArray(object, "LevelDownRepetitionTable", tables.levelDownRepetitions) ||
        !TQReadJsonFloatArray(object, "PersistentLevelUpMinTable", tables.persistentLevelUpMin) ||
        !TQReadJsonFloatArray(object, "PersistentLevelUpMaxTable", tables.persistentLevelUpMax) ||
        !TQReadJsonIntArray(object, "NewPhraseAverageTable", tables.newPhraseAverage) ||
        !TQReadJsonDouble(object, "PersistentLevelUpTable_LDM", factor))
        return false;
    tables.persistentFactor = float(factor);
    return true;
}

bool TQDynamicDifficulty::LoadTables() {
    TQDifficultyTables loaded;
    // Read into a local first, so the member tables change only after a set was found or both
    // names failed.
    if (!m_port.LoadTables(tableName.c_str(), loaded) && !m_port.LoadTables("Default", loaded)) {
        tables = TQDifficultyTables();
        TOV_LOG(tov::kLogErr1,
                "dynamic difficulty off: no table set \"NDD.%s\" nor \"NDD.Default\"",
                tableName.c_str());
        return false;
    }
    tables = std::move(loaded);
    // The level-up table fixes the number of levels, and the counters and needs are sized by it.
    // Both counters restart at zero, and the needs start as a plain copy of the table until
    // LoadProfile lays the player's own values over them.
    levelCount = int32_t(tables.levelUpRepetitions.size());
    upFactor = downFactor = tables.persistentFactor;
    levelUpCounts.assign(size_t(levelCount), 0);
    failCounts.assign(size_t(levelCount), 0);
    repetitionsNeeded.assign(tables.levelUpRepetitions.begin(), tables.levelUpRepetitions.end());
    return HasTables();
}

// A need of exactly 0 marks an empty level. From an empty level this moves to the last one of its
// run, not to the first level with a need: with needs {2, 0, 0, 3}, level 1 gives 2, and levels 0
// and 3 stay as they are. Negative levels and levels past the table come back unchanged.
int32_t TQDynamicDifficulty::SkipEmptyLevels(int32_t level) const {
    if (level < 0 || !usePersistentTable || repetitionsNeeded.empty()) return level;
    const int32_t last = int32_t(repetitionsNeeded.size()) - 1;
    if (level > last || repetitionsNeeded[size_t(level)] != 0.0f) return level;
    while (level < last && repetitionsNeeded[size_t(level + 1)] == 0.0f) ++level;
    return level;
}

// How many good repetitions a level asks for before the next one. The persistent needs are
// fractional and rounded up (2.3 asks for 3), while the fixed table is cut to a whole number. A
// level outside the table, negative ones included since the cast makes them huge, asks for 1, and
// so does an empty level, so a raise always costs at least one repetition.
int32_t TQDynamicDifficulty::GetLevelSpan(int32_t level) const {
    int32_t span = 1;
    if (usePersistentTable && !repetitionsNeeded.empty()) {
        if (size_t(level) < repetitionsNeeded.size())
            span = int32_t(std::ceil(repetitionsNeeded[size_t(level)]));
    } else if (size_t(level) < tables.levelUpRepetitions.size()) {
        span = int32_t(tables.levelUpRepetitions[size_t(level)]);
    }
    return std::max(span, 1);
}

// How many weak repetitions lower a level. Outside the table the result is 0, which makes
// ApplyRepetitions lower the level on the first negative repetition.
int32_t TQDynamicDifficulty::GetRatio(int32_t level) const {
    return size_t(level) < tables.levelDownRepetitions.size()
               ? int32_t(tables.levelDownRepetitions[size_t(level)])
               : 0;
}

// The shift a level's counts stand for: level-ups as a value of zero or below, failures as zero or
// above. With a factor of 0.5, three level-ups and one failure give {-1.5, 0.5}.
std::pair<float, float> TQDynamicDifficulty::GetWeights(int32_t level) const {
    if (size_t(level) >= levelUpCounts.size() || size_t(level) >= failCounts.size()) return {0, 0};
    return {-float(uint32_t(levelUpCounts[size_t(level)])) * upFactor,
            float(uint32_t(failCounts[size_t(level)])) * downFactor};
}

// Reads the level from the phrase state, so it has to run before that state takes its new level. A
// phrase without a level yet (negative) is not counted.
void TQDynamicDifficulty::CountLevelUp(int32_t phrase, const TQArrangementProgress& progress) {
    if (size_t(phrase) >= progress.phraseStates.size()) return;
    const int32_t level = progress.phraseStates[size_t(phrase)].currentLevel;
    if (!levelUpCounts.empty() && level >= 0 && size_t(level) < levelUpCounts.size())
        ++levelUpCounts[size_t(level)];
}

void TQDynamicDifficulty::CountFailure(int32_t phrase, const TQArrangementProgress& progress) {
    if (size_t(phrase) >= progress.phraseStates.size()) return;
    const int32_t level = progress.phraseStates[size_t(phrase)].currentLevel;
    if (!failCounts.empty() && level >= 0 && size_t(level) < levelUpCounts.size() &&
        size_t(level) < failCounts.size())
        ++failCounts[size_t(level)];
}

// The table is indexed by the level itself and can only lower it: if entry 6 holds 4, level 6
// becomes 4, and if it holds 8, level 6 stays.
int32_t TQDynamicDifficulty::CapLevel(int32_t level) const {
    if (level < 0 || tables.newPhraseAverage.empty() ||
        size_t(level) >= tables.newPhraseAverage.size())
        return level;
    return std::min(level, tables.newPhraseAverage[size_t(level)]);
}

void TQDynamicDifficulty::ApplyRepetitions(int32_t maximum, int32_t& repetitions,
                                           int32_t& level) const {
    // Turns saved-up repetitions into at most one level step per call. Positive values count
    // toward a raise, negative ones toward a drop. With level 3, a need of 3 and 4 repetitions,
    // the result is level 4 with 1 left over. The remainder of a raise is never negative, so the
    // drop below cannot follow in the same call.
    if (levelUpEnabled && repetitions > 0) {
        const int32_t need = GetLevelSpan(level);
        if (repetitions >= need) {
            const int32_t raised = std::clamp(level + 1, 0, std::max(maximum, 0));
            // Repetitions are spent only when the level really moves; at the maximum they stay
            // saved up.
            if (raised != level) repetitions -= need;
            level = raised;
        }
    }
    if (levelDownEnabled && repetitions < 0) {
        const int32_t down = GetRatio(level);
        if (repetitions <= -down) {
            // The drop mirrors the raise: at level 0 nothing moves and the negative count is kept.
            const int32_t lowered = std::clamp(level - 1, 0, std::max(maximum, 0));
            if (lowered != level) repetitions += down;
            level = lowered;
        }
    }
}

// ---- Init

void TQDynamicDifficulty::Init(TQArrangementProgress& progress) {
    // Uses the needs already in memory for skipping empty levels, so tables and profile have to be
    // loaded beforehand for that step to have an effect.
    const TQSongData& chart = *progress.chart;
    tableName = chart.arrangementType.c_str();
    // Taken before the loop below overwrites the iteration levels, since it is the highest level
    // they held on entry that serves as the base for new phrases.
    baseLevel = currentMaxLevel = progress.GetHighestIterationLevel(-1);
    levelUpCounts.assign(size_t(std::max(levelCount, 0)), 0);
    failCounts.assign(size_t(std::max(levelCount, 0)), 0);
    for (size_t i = 0; i < chart.phraseIterations.size(); ++i) {
        const int32_t p = chart.phraseIterations[i].phrase;
        if (size_t(p) >= progress.phraseStates.size()) continue;
        TQPhraseState& phrase = progress.phraseStates[size_t(p)];
        // A negative start level means the phrase has none. Its iterations are laid out from level
        // 0 for now, but the negative value itself is kept so that Update can choose a start
        // through NewPhraseStart.
        int32_t t = std::max(phrase.startLevel, 0);
        if (usePersistentTable && size_t(t) < repetitionsNeeded.size() &&
            repetitionsNeeded[size_t(t)] == 0.0f) {
            // The same rule as SkipEmptyLevels: go to the last level of a run of empty ones.
            // Repeating it for the phrase's next iteration changes nothing, because the level is
            // already at the end of the run.
            while (t < levelCount - 1 && size_t(t + 1) < repetitionsNeeded.size() &&
                   repetitionsNeeded[size_t(t + 1)] == 0.0f)
                ++t;
        }
        t = std::min(t, chart.phrases[size_t(p)].maxDifficulty);
        if (phrase.startLevel >= 0) phrase.startLevel = t;
        SetLevelOfIteration(progress, int32_t(i), t);
    }
    // Fresh entries also clear the finished and instant-raise marks of an earlier run, which
    // Update on its own never does.
    iterationStatus.assign(chart.phraseIterations.size(), IterationStatus());
    phraseSnapshot.assign(chart.phrases.size(), PhraseSnapshot());
    currentIteration = previousIteration = -1;
    m_port.ReadLevelChangeFlags(levelUpEnabled, levelDownEnabled);
}

void TQDynamicDifficulty::RecomputeRepetitionsNeeded() {
    const size_t count = repetitionsNeeded.size();
    // A level-up at level i lowers the need of levels 0 to i, and a failure at level i raises the
    // need of i and everything above. With an up factor of 0.5, two level-ups at level 3 take 1.0
    // off levels 0 to 3. The counts are not cleared here, so a second call with the same counts
    // would shift the needs again.
    for (size_t i = 0; i < count && i < levelUpCounts.size() && i < failCounts.size(); ++i) {
        for (size_t j = 0; j <= i; ++j) repetitionsNeeded[j] -= upFactor * float(levelUpCounts[i]);
        for (size_t k = i; k < count; ++k)
            repetitionsNeeded[k] += downFactor * float(failCounts[i]);
    }
    // Limited only after all shifts are summed, so the order of the counts does not influence the
    // result. The upper limit is applied last and wins if the two cross.
    for (size_t j = 0; j < count; ++j) {
        if (j < tables.persistentLevelUpMin.size())
            repetitionsNeeded[j] = std::max(repetitionsNeeded[j], tables.persistentLevelUpMin[j]);
        if (j < tables.persistentLevelUpMax.size())
            repetitionsNeeded[j] = std::min(repetitionsNeeded[j], tables.persistentLevelUpMax[j]);
    }
}

// ---- Update

int32_t TQDynamicDifficulty::NewPhraseStart(const TQArrangementProgress& progress, int32_t i,
                                            int32_t phraseMax) const {
    // Start level of a phrase that has none of its own. The order matters: the cap comes first,
    // then the skip may climb past the cap through empty levels, and the phrase's own maximum has
    // the last word. For example, 5 capped to 4, with levels 4 and 5 empty and 6 not, gives 5, or
    // 4 if the phrase ends there.
    int32_t level = baseLevel;
    if (i >= 2) level = std::max(level, progress.GetHighestIterationLevel(i - 1));
    level = CapLevel(level);
    if (usePersistentTable) level = SkipEmptyLevels(level);
    return std::min(level, phraseMax);
}

void TQDynamicDifficulty::Update(TQArrangementProgress& progress, TQDifficultyUpdate& record) {
    const TQSongData& chart = *progress.chart;
    const int32_t iterations = int32_t(chart.phraseIterations.size());
    // Kept as it came in, before the results are written to the record, so that Probe can run the
    // same update again.
    lastUpdate = record;
    previousIteration = currentIteration;
    currentIteration = record.iteration < iterations ? record.iteration : -1;
    // Resizing keeps the existing entries, and with them the finished and instant-raise marks that
    // must last from one update to the next.
    if (iterationStatus.size() != size_t(iterations)) iterationStatus.resize(size_t(iterations));
    if (phraseSnapshot.size() != chart.phrases.size()) phraseSnapshot.resize(chart.phrases.size());

    // The state before this update. RaiseDifficultyEvent compares against it after FinishIteration
    // has changed the phrases.
    for (size_t p = 0; p < chart.phrases.size() && p < progress.phraseStates.size(); ++p)
        phraseSnapshot[p] = {progress.phraseStates[p].currentLevel,
                             progress.phraseStates[p].controllerValue};

    // Judges each iteration anew from its accuracy. Iterations of fixed-difficulty phrases, and of
    // phrases with both flags set at their current level, keep kIterationNone, so their accuracy
    // neither adds repetitions nor moves the level.
    for (int32_t i = 0; i < iterations; ++i) {
        IterationStatus& status = iterationStatus[size_t(i)];
        status.status = kIterationNone;
        const int32_t p = chart.phraseIterations[size_t(i)].phrase;
        if (size_t(p) >= chart.phrases.size() || chart.phrases[size_t(p)].fixedDifficulty != 0)
            continue;
        const TQChartPhraseLevelFlags& flags =
            chart.FindPhraseLevelFlags(progress.phraseStates[size_t(p)].currentLevel, p);
        if (flags.flagZ != 0 && flags.flagY != 0) continue;
        const float best = progress.iterationStates[size_t(i)].bestAccuracy;
        if (levelUpEnabled) {
            if (status.instantLevelUp)
                status.status = kIterationInstantMax;
            else if (record.levelUpAccuracy <= best)
                status.status = kIterationGood;
        }
        // Runs after the raise check and overrides it. With limits 0.95 for good, 0.7 for fail and
        // 0.4 for hard fail, a best accuracy of 0.96 is good, 0.8 has no status, 0.5 is weak and
        // 0.3 drops the level at once.
        if (levelDownEnabled) {
            if (best < record.hardFailAccuracy)
                status.status = kIterationLevelDownNow;
            else if (best < record.failAccuracy)
                status.status = kIterationWeak;
        }
    }

    // Replays every phrase from its start level and starting repetitions through all its
    // iterations, instead of adjusting the last result. A changed accuracy thus corrects all later
    // levels, and repeating an update does not count a repetition twice.
    for (size_t p = 0; p < chart.phrases.size() && p < progress.phraseStates.size(); ++p) {
        const int32_t phraseMax = chart.phrases[p].maxDifficulty;
        // A phrase may reach more levels than the tables describe; the tables
        // end one below their level count.
        const int32_t maximum = std::min(phraseMax, TopTableLevel());
        int32_t rep = progress.phraseStates[p].startingRepetitions;
        const int32_t linked = chart.FindKeyedValue(int32_t(p));
        int32_t level = progress.phraseStates[p].startLevel;
        for (int32_t i = 0; i < iterations; ++i) {
            if (chart.phraseIterations[size_t(i)].phrase != int32_t(p)) continue;
            // Happens once per phrase at its first iteration; from then on `level` carries over
            // from one iteration to the next.
            if (level < 0) level = NewPhraseStart(progress, i, phraseMax);
            if (chart.phrases[p].raiseToStartLevel != 0)
                level = std::max(level, NewPhraseStart(progress, i, phraseMax));
            if (linked >= 0 && currentIteration >= 0) {
                // Looks back from the current iteration for the latest one of the linked phrase,
                // and only that one counts. Its level is limited to this phrase's maximum and can
                // raise the level but not lower it: linked level 6 with a maximum of 4 lifts level
                // 3 to 4.
                for (int32_t j = std::min(currentIteration, iterations - 1); j >= 0; --j) {
                    if (chart.phraseIterations[size_t(j)].phrase != linked) continue;
                    const int32_t linkedLevel =
                        std::min(progress.iterationStates[size_t(j)].level, phraseMax);
                    if (linkedLevel >= level) level = linkedLevel;
                    break;
                }
            }
            // Applies what earlier iterations earned, before this iteration's own status is looked
            // at. With a need of 2, a good first and second iteration both stay at level 3, and
            // the third one plays at 4.
            ApplyRepetitions(maximum, rep, level);
            // Good and weak change only the repetitions and so act from the next iteration on,
            // while the immediate cases change the level of this very iteration.
            switch (iterationStatus[size_t(i)].status) {
                case kIterationLevelUpNow: {
                    const int32_t raised = std::clamp(level + 1, 0, std::max(maximum, 0));
                    if (raised != level) rep = 0;
                    level = raised;
                    break;
                }
                case kIterationLevelDownNow: {
                    const int32_t lowered = std::clamp(level - 1, 0, std::max(maximum, 0));
                    if (lowered != level) rep = 0;
                    level = lowered;
                    break;
                }
                case kIterationGood:
                    // A good result discards a negative run instead of working it off: -2 becomes
                    // 1, not -1. A weak result does the reverse, so 3 becomes -1.
                    rep = std::max(rep, 0) + 1;
                    break;
                case kIterationWeak:
                    rep = std::min(rep, 0) - 1;
                    break;
                case kIterationInstantMax:
                    // A phrase already at its maximum keeps its repetitions.
                    if (level < maximum) {
                        level = maximum;
                        rep = 0;
                    }
                    break;
                default:
                    break;
            }
            if (level != progress.iterationStates[size_t(i)].level)
                SetLevelOfIteration(progress, i, level);
            // The count after this iteration; FinishIteration copies it to the phrase as its
            // controller value.
            iterationStatus[size_t(i)].repetitions = rep;
        }
    }

    // The first time a phrase is reached it takes the level of this iteration. Doing this before
    // the iteration is finished keeps the first level from counting as a level-up.
    if (currentIteration >= 0 && !iterationStatus[size_t(currentIteration)].finished) {
        const int32_t p = chart.phraseIterations[size_t(currentIteration)].phrase;
        TQPhraseState& phrase = progress.phraseStates[size_t(p)];
        if (phrase.currentLevel < 0) {
            phrase.currentLevel = progress.iterationStates[size_t(currentIteration)].level;
            WidenRange(phrase, phrase.currentLevel);
        }
    }
    // Only a move forward finishes the iteration left behind; staying in place or jumping back
    // does not.
    if (previousIteration >= 0 && currentIteration >= 0 && previousIteration < currentIteration)
        FinishIteration(progress, previousIteration);

    record.nextIteration = currentIteration;
    if (currentIteration >= 0) {
        const TQPhraseIterationState& state = progress.iterationStates[size_t(currentIteration)];
        const int32_t status = iterationStatus[size_t(currentIteration)].status;
        // Once the best accuracy has come down to the worst, the result can no longer change, so
        // the iteration is finished early and the next one is named. After an immediate drop the
        // current iteration stays the next one. The finished mark keeps the move forward on a
        // later update from counting it again.
        if (state.bestAccuracy <= state.worstAccuracy || status == kIterationLevelUpNow) {
            if (status != kIterationLevelDownNow) record.nextIteration = currentIteration + 1;
            FinishIteration(progress, currentIteration);
        } else if (status == kIterationLevelDownNow) {
            FinishIteration(progress, currentIteration);
        }
    }

    // Has to follow the FinishIteration calls, because they are what changes the phrase's level
    // and controller value.
    RaiseDifficultyEvent(progress, record);

    currentMaxLevel =
        CapLevel(std::max(baseLevel, progress.GetHighestIterationLevel(currentIteration)));
    record.fixedLevel = currentMaxLevel;
}

void TQDynamicDifficulty::FinishIteration(TQArrangementProgress& progress, int32_t i) {
    IterationStatus& status = iterationStatus[size_t(i)];
    // The level-up and failure counts must grow once per iteration, though several updates can
    // reach this point for the same one.
    if (status.finished) return;
    status.finished = true;
    const int32_t p = progress.chart->phraseIterations[size_t(i)].phrase;
    if (size_t(p) >= progress.phraseStates.size()) return;
    TQPhraseState& phrase = progress.phraseStates[size_t(p)];
    const int32_t b = progress.iterationStates[size_t(i)].level;
    // Counted at the level the phrase had before this iteration.
    if (b >= phrase.currentLevel + 1) CountLevelUp(p, progress);
    // Like the level-up, counted before the phrase takes its new level: a drop from 4 to 3 is a
    // failure of level 4.
    if (status.status == kIterationWeak || status.status == kIterationLevelDownNow)
        CountFailure(p, progress);
    phrase.currentLevel = b;
    WidenRange(phrase, b);
    phrase.controllerValue = status.repetitions;
}

void TQDynamicDifficulty::RaiseDifficultyEvent(const TQArrangementProgress& progress,
                                               const TQDifficultyUpdate& record) {
    // Nothing is sent without a receiver, outside any iteration, or when the record forbids
    // events.
    if (record.entity == nullptr || currentIteration < 0 || !record.eventsAllowed) return;
    const TQSongData& chart = *progress.chart;
    const int32_t p = chart.phraseIterations[size_t(currentIteration)].phrase;
    if (size_t(p) >= progress.phraseStates.size() || chart.phrases[size_t(p)].fixedDifficulty != 0)
        return;
    const TQPhraseState& phrase = progress.phraseStates[size_t(p)];
    if (phrase.currentLevel > 0) {
        const TQChartPhraseLevelFlags& flags = chart.FindPhraseLevelFlags(phrase.currentLevel, p);
        if (flags.flagZ != 0 && (flags.flagX != 0 || flags.flagY != 0)) return;
    }
    // A negative level in the snapshot means the phrase had no level before this update, so there
    // is nothing to compare with and its first level raises no event.
    const int32_t b = phraseSnapshot[size_t(p)].level;
    if (b < 0) return;
    const int32_t c = phrase.currentLevel;
    const char* name = nullptr;
    if (c < b) {
        name = "OnPhraseInstanceDifficultyDecreased";
    } else if (c == b) {
        // At an unchanged level, only a grown repetition count raises an event.
        if (phrase.controllerValue > phraseSnapshot[size_t(p)].controllerValue)
            name = "OnPhraseInstanceScorePerfect";
    } else {
        // Each phrase has to stand exactly at its maximum, so one not yet played, with its
        // negative level, is enough to rule this out. The whole song is tested before the single
        // phrase, so the last phrase to reach its maximum reports the song and not itself.
        bool allMaxed = true;
        for (size_t q = 0; q < chart.phrases.size(); ++q)
            allMaxed =
                allMaxed && progress.phraseStates[q].currentLevel == chart.phrases[q].maxDifficulty;
        if (allMaxed)
            name = "OnSongDifficultyMaxed";
        else if (c == chart.phrases[size_t(p)].maxDifficulty)
            name = "OnPhraseInstanceDifficultyMaxed";
        else
            name = "OnPhraseInstanceDifficultyIncreased";
    }
    if (name == nullptr) return;
    TQEventArgs arguments;
    arguments.Int(c);
    record.entity->SendGameEvent(name, arguments);
}

// ---- Profile

bool TQDynamicDifficulty::IsArticulation() const {
    // Arrangements under these two names use the tables but neither read nor write the player's
    // repetition maps.
    return tableName == "Articulation" || tableName == "ArticulationBass";
}

bool TQDynamicDifficulty::LoadProfile(const TQProfileKey& key, TQArrangementProgress& progress) {
    tableName = progress.chart->arrangementType.c_str();
    // Missing tables are the only reason for false. When the profile has no map to read, the
    // result is still true and the table's own needs stay in force.
    if (!LoadTables()) return false;
    if (IsArticulation()) return true;
    std::vector<std::pair<std::string, float>> entries;
    // If the first read fails, starting levels are assigned and the map is read a second time;
    // only a failure of either step gives up on the profile values.
    if (!m_port.ReadRepetitionMap(key, tableName.c_str(), TQRepetitionMap::kCurrent, entries) &&
        (!m_port.AssignStartingLevels(key, tableName.c_str()) ||
         !m_port.ReadRepetitionMap(key, tableName.c_str(), TQRepetitionMap::kCurrent, entries)))
        return true;
    for (const auto& [text, value] : entries) {
        // Keys name levels; one the tables do not have is left alone.
        int32_t level = 0;
        if (LevelOfKey(text, std::min(levelCount, int32_t(repetitionsNeeded.size())), level))
            repetitionsNeeded[size_t(level)] = value;
    }
    return true;
}

void TQDynamicDifficulty::SaveProfile(const TQProfileKey& key, TQArrangementProgress& progress) {
    const TQSongData& chart = *progress.chart;
    // Update applies repetitions at the following iteration, and after the last one there is none.
    // What is still owed is settled here: a phrase at level 3 with 2 repetitions and a need of 2
    // is saved at level 4 with 0. Phrases without a level are left out.
    for (size_t p = 0; p < chart.phrases.size() && p < progress.phraseStates.size(); ++p) {
        TQPhraseState& phrase = progress.phraseStates[p];
        const int32_t maximum = std::min(chart.phrases[p].maxDifficulty, TopTableLevel());
        int32_t level = phrase.currentLevel;
        int32_t rep = phrase.controllerValue;
        if (level < 0) continue;
        ApplyRepetitions(maximum, rep, level);
        phrase.currentLevel = level;
        phrase.controllerValue = rep;
        WidenRange(phrase, level);
    }
    // The phrase states above are settled in either case; only the maps are held back. The needs
    // are written as they stand, since the counts are not worked into them here.
    if (IsArticulation() || key.IsEmpty()) return;
    m_port.WriteRepetitionMap(key, tableName.c_str(), TQRepetitionMap::kCurrent, repetitionsNeeded);
    std::vector<std::pair<std::string, float>> entries;
    // Starts from the current needs, so a level with no stored value gets the current one, and a
    // failed read makes the current needs the first lowest map. Otherwise the smaller value stays:
    // stored 2.0 against a current 2.5 keeps 2.0.
    TQArray<float> lowest = repetitionsNeeded;
    if (m_port.ReadRepetitionMap(key, tableName.c_str(), TQRepetitionMap::kLowest, entries)) {
        for (const auto& [text, value] : entries) {
            int32_t level = 0;
            if (LevelOfKey(text, int32_t(lowest.size()), level))
                lowest[size_t(level)] = std::min(lowest[size_t(level)], value);
        }
    }
    m_port.WriteRepetitionMap(key, tableName.c_str(), TQRepetitionMap::kLowest, lowest);
}

// ---- Probe

void TQDynamicDifficulty::MarkIteration(TQArrangementProgress&, int32_t, int32_t iteration) {
    // The mark outlasts later updates, which reset only the status, so every replay takes the jump
    // into account until Init clears it. A negative index becomes huge in the cast and is ignored.
    if (size_t(iteration) < iterationStatus.size())
        iterationStatus[size_t(iteration)].instantLevelUp = true;
}

void TQDynamicDifficulty::Probe(const TQInstrumentDescriptor& instrument,
                                TQArrangementProgress& progress, float t, int32_t d,
                                int32_t inputCode, int32_t tuningCode) {
    const TQSongData& chart = *progress.chart;
    // Listens for the notes of the phrase's highest level while a lower one is being played. Hits
    // add up over many calls, and when every note of iteration `d` at that level has been
    // detected, the iteration is marked and the last update is run again.
    if (!allowInstantLevelUp || d < 0 || size_t(d) >= chart.phraseIterations.size()) return;
    const int32_t phrase = chart.phraseIterations[size_t(d)].phrase;
    if (size_t(phrase) >= chart.phrases.size()) return;
    const int32_t top =
        std::min(chart.phrases[size_t(phrase)].maxDifficulty, int32_t(chart.levels.size()) - 1);
    if (top < 0 || progress.iterationStates[size_t(d)].level >= top) return;
    const TQArray<TQChartNote>& notes = chart.levels[size_t(top)].notes;
    // Hits belong to the notes of one iteration's top level, so a different iteration starts with
    // an empty list of the matching length.
    if (d != probeIteration) {
        probeHits.assign(notes.size(), false);
        probeIteration = d;
        probePhrase = phrase;
    }
    bool detected = false;
    for (size_t n = 0; n < notes.size(); ++n) {
        const TQChartNote& note = notes[n];
        // The window is half open: a note at 10.0 s is tried for `t` above 9.5 and up to 10.5.
        // Notes already hit are not tried again, so a later miss cannot take a hit away.
        if (note.iteration != d || note.time < t - 0.5f || !(note.time < t + 0.5f) || probeHits[n])
            continue;
        TQNoteQuery query;
        query.isChord = note.chordTemplate >= 0 ? 1 : 0;
        query.isSingleNote = query.isChord ? 0 : 1;
        query.chordTemplate = note.chordTemplate;
        query.anyNoteChord = note.anyNoteChord;
        query.harmonic = note.harmonic;
        query.palmMute = note.palmMute;
        query.slap = note.slap != -1 ? 1 : 0;
        query.pluck = note.pluck != -1 ? 1 : 0;
        query.string = note.string;
        query.fret = note.fret;
        query.expectedNote = MidiOf(instrument.guitarClass, note.string, note.fret, tuningCode);
        query.noteTime = note.time;
        query.windowStart = -0.5f;
        query.windowEnd = 0.5f;
        query.inputCode = inputCode;
        probeHits[n] = query.Evaluate(instrument, chart);
        detected = detected || probeHits[n];
    }
    // Without a new hit in this call the set cannot have just become complete, so an iteration
    // already marked does not trigger another update on every call.
    if (!detected) return;
    for (size_t n = 0; n < notes.size(); ++n)
        if (notes[n].iteration == d && !probeHits[n]) return;
    MarkIteration(progress, phrase, d);
    // A copy, because Update writes its results into the record it is given. The iteration is the
    // same as before, so this extra run does not pass for a move forward.
    TQDifficultyUpdate again = lastUpdate;
    Update(progress, again);
}
