/*
 * Decides the level each phrase iteration plays at and turns the result into cached levels, sound
 * parameters and a note look-ahead. IsDynamicDifficultyEnabled splits the work in two: when false,
 * ApplyFixedLevel writes one capped level everywhere; when true, UpdatePhraseLevels and Probe let
 * the controller work on the same m_progress. Either path ends in CachePhraseLevels, and the
 * progress's level revision tells both the cache and the fixed pass whether earlier work still
 * stands. ApplyDynamicDifficulty loads the controller's tables before its first update, and
 * PublishDifficultySummary reads the phrase states these passes leave behind.
 */
#include "game/play/PhraseLevels.h"

#include <algorithm>

#include "game/play/ArrangementProgress.h"
#include "game/play/PlayPorts.h"
#include "game/play/SongData.h"
#include "tov/Log/Log.h"

float TQNoteWindow(const float density[32], int32_t level, float highwayScale) {
    // A negative level reads entry 0. With density 2.5 and scale 4, the window is 2.5 / 5 x 4 =
    // 2.0.
    return density[std::clamp(level, 0, 31)] / 5.0f * highwayScale;
}

TQPhraseLevels::TQPhraseLevels(TQArrangementProgress& progress, ITQDifficultyPort& port,
                               ITQSoundPort& sound, ITQGameEntityPort& entity,
                               const int32_t& currentIteration)
    : controller(port),
      m_progress(progress),
      m_sound(sound),
      m_entity(entity),
      m_currentIteration(currentIteration) {
    std::fill(std::begin(visualDensity), std::end(visualDensity), 1.0f);
    // CachePhraseLevels compares new levels with the old entries before it overwrites them, so
    // they need a value before the first fill.
    std::fill(std::begin(m_cache), std::end(m_cache), 0);
}

bool TQPhraseLevels::IsDynamicDifficultyEnabled() {
    // Either forced level switches dynamic difficulty off, and so does a failed load through
    // m_tablesMissing; the next ApplyFixedLevel then takes over.
    return dynamicAllowed && dynamicActive && forcedLevel == -1 && secondForcedLevel == -1 &&
           !m_tablesMissing;
}

int32_t TQPhraseLevels::GetPhraseIterationLevel(int32_t i) const {
    // The sign is tested before the cast, since a negative index would become a huge size_t.
    // Falling back to fixedLevel is also what fills the cache entries past the chart's last
    // iteration.
    if (i < 0 || size_t(i) >= m_progress.iterationStates.size()) return fixedLevel;
    return m_progress.iterationStates[size_t(i)].level;
}

void TQPhraseLevels::SetPhraseIterationLevel(int32_t i, float x) {
    const int32_t levels = int32_t(m_progress.chart->levels.size());
    // With no levels the clamp below would still end at 0, an index the chart doesn't have.
    if (levels == 0) return;
    int32_t level = int32_t(x);
    if (level >= levels) level = levels - 1;
    level = std::max(level, 0);
    // The whole level is clamped to the chart, but the fractional value is only kept from going
    // below 0. With 10 levels, x = 12.7 stores level 9 together with 12.7.
    m_progress.SetIterationLevel(i, level, std::max(x, 0.0f));
}

void TQPhraseLevels::ApplyFixedLevel() {
    if (IsDynamicDifficultyEnabled() || m_progress.chart == nullptr) {
        // Dynamic difficulty sets the levels its own way meanwhile.
        m_fixedPass.valid = false;
        return;
    }
    if (m_progress.chart->phraseIterations.empty()) return;
    const int32_t a = WantedFixedLevel();
    if (!FixedLevelsInPlace(a)) {
        // The order matters: SetFixedLevel writes fixedLevel and the levels, the cache reads both,
        // and GatherSettledRanges records the level revision after those writes. Recorded earlier,
        // the revision would look outdated on the next frame and force a full pass again.
        SetFixedLevel();
        CachePhraseLevels();
        GatherSettledRanges();
        LogPreparedLevels();
        return;
    }
    // The levels and the cache stand as the last pass left them; the phrase
    // ranges are taken again, as the full pass would, since a phrase's
    // record may have been written since.
    for (const SettledRange& range : m_settledRanges)
        TakeIterationRange(range.phrase, range.last, range.lowest, range.highest);
    // Taken after the settled ranges so that the phrase being played ends with its current
    // iteration's level, settled or not. FixedLevelsInPlace has already shown that both vectors
    // have the same length, so the one bound covers both.
    const size_t current = size_t(m_currentIteration);
    if (m_currentIteration >= 0 && current < m_progress.iterationStates.size()) {
        const int32_t level = m_progress.iterationStates[current].level;
        TakeIterationRange(m_progress.chart->phraseIterations[current].phrase, level, level, level);
    }
}

void TQPhraseLevels::LogPreparedLevels() {
    const TQSongData& chart = *m_progress.chart;
    const size_t iterations = chart.phraseIterations.size();
    if (m_logged.chart == &chart && m_logged.level == fixedLevel &&
        m_logged.iterations == iterations)
        return;
    m_logged = {&chart, fixedLevel, iterations};
    int32_t highest = 0;
    // Can be lower than fixedLevel, because SetFixedLevel caps each phrase: a fixed level of 20
    // over phrases that go up to 12 logs 12 as the highest.
    for (size_t i = 0; i < iterations; ++i)
        highest = std::max(highest, GetPhraseIterationLevel(int32_t(i)));
    TOV_LOG(tov::kLogLvl1,
            "phrase levels: %zu phrase iterations prepared at level %d (the highest played %d)",
            iterations, int(fixedLevel), int(highest));
}

int32_t TQPhraseLevels::WantedFixedLevel() const {
    // -1 means unset, and the first one set wins: forced -1, second forced 5 and default 20 give
    // 5.
    return forcedLevel != -1         ? forcedLevel
           : secondForcedLevel != -1 ? secondForcedLevel
                                     : defaultLevel;
}

bool TQPhraseLevels::FixedLevelsInPlace(int32_t level) const {
    const TQSongData& chart = *m_progress.chart;
    const FixedPass& pass = m_fixedPass;
    // fixedLevel is compared as well as the recorded level because it is public and the
    // controller's update can write it. The revision catches level writes made since the pass, and
    // the sizes catch a chart refilled at the same address.
    return pass.valid && pass.level == level && fixedLevel == level && pass.chart == &chart &&
           pass.revision == m_progress.LevelRevision() &&
           pass.iterations == chart.phraseIterations.size() &&
           pass.phrases == chart.phrases.size() && pass.levels == chart.levels.size() &&
           m_progress.iterationStates.size() == chart.phraseIterations.size();
}

void TQPhraseLevels::GatherSettledRanges() {
    const TQSongData& chart = *m_progress.chart;
    m_settledRanges.clear();
    // Maps a phrase index to its place in m_settledRanges, -1 while it has none, so each phrase
    // gets one entry in a single walk. Places are indices because push_back can move the entries.
    std::vector<int32_t> slotOfPhrase(m_progress.phraseStates.size(), -1);
    const size_t count = std::min(chart.phraseIterations.size(), m_progress.iterationStates.size());
    for (size_t i = 0; i < count; ++i) {
        const TQPhraseIterationState& state = m_progress.iterationStates[i];
        const int32_t p = chart.phraseIterations[i].phrase;
        // A negative phrase index turns into a huge size_t and is skipped by the same test.
        if (!state.settled || size_t(p) >= slotOfPhrase.size()) continue;
        int32_t& slot = slotOfPhrase[size_t(p)];
        if (slot < 0) {
            slot = int32_t(m_settledRanges.size());
            m_settledRanges.push_back({p, state.level, state.level, state.level});
            continue;
        }
        SettledRange& range = m_settledRanges[size_t(slot)];
        // Walking in iteration order makes the last write the latest settled level: settled levels
        // 3, 5, 2 give last 2, lowest 2, highest 5.
        range.last = state.level;
        range.lowest = std::min(range.lowest, state.level);
        range.highest = std::max(range.highest, state.level);
    }
    m_fixedPass.valid = true;
    m_fixedPass.level = fixedLevel;
    m_fixedPass.chart = &chart;
    m_fixedPass.revision = m_progress.LevelRevision();
    m_fixedPass.iterations = chart.phraseIterations.size();
    m_fixedPass.phrases = chart.phrases.size();
    m_fixedPass.levels = chart.levels.size();
}

void TQPhraseLevels::TakeIterationRange(int32_t p, int32_t last, int32_t lowest,
                                        int32_t highest) {
    if (size_t(p) >= m_progress.phraseStates.size()) return;
    TQPhraseState& phrase = m_progress.phraseStates[size_t(p)];
    // The current level is replaced while the range can only widen, so repeating this every frame
    // does no harm. A phrase with range 2 to 6 given last 5, lowest 4, highest 7 ends at current
    // 5, range 2 to 7.
    phrase.currentLevel = last;
    phrase.lowestLevel = std::min(phrase.lowestLevel, lowest);
    phrase.highestLevel = std::max(phrase.highestLevel, highest);
}

void TQPhraseLevels::SetFixedLevel() {
    const TQSongData& chart = *m_progress.chart;
    const int32_t a = WantedFixedLevel();
    // Keeps the wanted level uncapped, since FixedLevelsInPlace compares it with the next wanted
    // one.
    fixedLevel = a;
    for (size_t i = 0; i < chart.phraseIterations.size(); ++i) {
        const int32_t p = chart.phraseIterations[i].phrase;
        // An iteration whose phrase index is outside the chart gets a top of 0 and so plays level
        // 0.
        const int32_t top =
            size_t(p) < chart.phrases.size() ? chart.phrases[size_t(p)].maxDifficulty : 0;
        SetPhraseIterationLevel(int32_t(i), float(std::min(std::max(a, 0), top)));
    }
    UpdatePhraseLevelRanges();
}

void TQPhraseLevels::UpdatePhraseLevelRanges() {
    const TQSongData& chart = *m_progress.chart;
    auto take = [&](size_t i) {
        const int32_t p = chart.phraseIterations[i].phrase;
        if (size_t(p) >= m_progress.phraseStates.size()) return;
        TQPhraseState& phrase = m_progress.phraseStates[size_t(p)];
        const int32_t level = m_progress.iterationStates[i].level;
        phrase.currentLevel = level;
        phrase.lowestLevel = std::min(phrase.lowestLevel, level);
        phrase.highestLevel = std::max(phrase.highestLevel, level);
    };
    // Unsettled iterations are left out, so a level merely prepared for later doesn't stretch a
    // phrase's lowest and highest. The current iteration follows last and sets its phrase's
    // current level.
    for (size_t i = 0; i < m_progress.iterationStates.size(); ++i)
        if (m_progress.iterationStates[i].settled) take(i);
    if (m_currentIteration >= 0 && size_t(m_currentIteration) < m_progress.iterationStates.size())
        take(size_t(m_currentIteration));
}

void TQPhraseLevels::CachePhraseLevels() {
    // Filled every frame by some modes: the same source fills the same cache.
    const uint64_t revision = m_progress.LevelRevision();
    // fixedLevel belongs to the key because entries past the chart's iterations hold it, and it
    // can change without a new level revision.
    if (m_cacheSource.valid && m_cacheSource.revision == revision &&
        m_cacheSource.fixedLevel == fixedLevel)
        return;
    bool changed = false;
    for (int32_t i = 0; i < kCachedIterations; ++i) {
        const int32_t level = GetPhraseIterationLevel(i);
        changed = changed || level != m_cache[i];
        m_cache[i] = level;
    }
    // Moves only when an entry differs, so a new level revision that leaves the same levels
    // doesn't make readers derive their data again.
    if (changed) ++m_cacheRevision;
    m_cacheSource = {true, revision, fixedLevel};
}

int32_t TQPhraseLevels::CachedLevel(int32_t i) const {
    return i >= 0 && i < kCachedIterations ? m_cache[i] : fixedLevel;
}

void TQPhraseLevels::ApplyDynamicDifficulty() {
    if (!IsDynamicDifficultyEnabled() || m_progress.chart->phraseIterations.empty()) return;
    if (!controller.HasTables()) {
        controller.tableName = m_progress.chart->arrangementType.c_str();
        if (!controller.LoadTables()) {
            // Makes IsDynamicDifficultyEnabled false from here on, so later calls don't try to
            // load again.
            m_tablesMissing = true;
            return;
        }
    }
    controller.Init(m_progress);
    UpdatePhraseLevels(-1);
}

void TQPhraseLevels::ResetDynamicDifficulty() {
    if (!IsDynamicDifficultyEnabled() || m_progress.chart->phraseIterations.empty()) return;
    controller.RecomputeRepetitionsNeeded();
}

void TQPhraseLevels::LoadDifficultyProfile(const TQProfileKey& key) {
    if (!IsDynamicDifficultyEnabled() || key.IsEmpty()) return;
    if (!controller.LoadProfile(key, m_progress)) m_tablesMissing = true;
}

void TQPhraseLevels::SaveDifficultyProfile(const TQProfileKey& key) {
    // With dynamic difficulty off nothing is saved, so play at a fixed level doesn't reach the
    // stored profile through here.
    if (!IsDynamicDifficultyEnabled() || key.IsEmpty()) return;
    controller.SaveProfile(key, m_progress);
}

void TQPhraseLevels::UpdatePhraseLevels(int32_t iteration) {
    if (!IsDynamicDifficultyEnabled() || m_progress.chart->phraseIterations.empty()) return;
    TQDifficultyUpdate record;
    record.iteration = iteration;
    record.fixedLevel = fixedLevel;
    record.defaultLevel = defaultLevel;
    record.hardFailAccuracy = hardFailAccuracy;
    record.failAccuracy = failAccuracy;
    record.levelUpAccuracy = levelUpAccuracy;
    record.eventsAllowed = eventsAllowed;
    record.entity = &m_entity;
    controller.Update(m_progress, record);
    // The record carries results back too: the next iteration to watch and a possibly changed
    // fixedLevel, which must be stored before the cache is filled from it.
    nextWatchedIteration = record.nextIteration;
    fixedLevel = record.fixedLevel;
    CachePhraseLevels();
}

void TQPhraseLevels::Probe(float t, const TQInstrumentDescriptor& instrument, int32_t inputCode) {
    if (!IsDynamicDifficultyEnabled()) return;
    controller.Probe(instrument, m_progress, t, m_currentIteration, inputCode,
                     m_progress.chart->tuning);
    // The probe may change levels; if the revision and fixedLevel stand, this returns at once.
    CachePhraseLevels();
}

void TQPhraseLevels::CountIterationsOfPhrases() const {
    const TQSongData& chart = *m_progress.chart;
    if (m_countedChart == &chart && m_countedIterations == chart.phraseIterations.size()) return;
    m_countedChart = &chart;
    m_countedIterations = chart.phraseIterations.size();
    m_iterationsOfPhrase.clear();
    for (const TQChartPhraseIteration& iteration : chart.phraseIterations) {
        const int32_t p = iteration.phrase;
        if (p < 0) continue;
        // Grows to the highest phrase index seen, with zeros in the gaps: iterations of phrases 0,
        // 2, 2 give counts 1, 0, 2.
        if (size_t(p) >= m_iterationsOfPhrase.size()) m_iterationsOfPhrase.resize(size_t(p) + 1, 0);
        ++m_iterationsOfPhrase[size_t(p)];
    }
}

void TQPhraseLevels::ComputeDifficultyStats(float& highest, float& lowest, float& average) const {
    const TQSongData& chart = *m_progress.chart;
    highest = 0.0f;
    // Starts above the levels in play so that the first one counted replaces it; with nothing
    // counted it stays 1000 and highest stays 0.
    lowest = 1000.0f;
    auto levelOf = [&](size_t p) {
        const TQPhraseState& phrase = m_progress.phraseStates[p];
        int32_t v = forcedLevel != -1 ? std::min(forcedLevel, chart.phrases[p].maxDifficulty)
                                      : phrase.currentLevel;
        // A phrase without a current level counts at its start level, or at 0 if that is unset
        // too.
        if (v == -1) v = phrase.startLevel == -1 ? 0 : phrase.startLevel;
        return v;
    };
    if (m_statsFirst >= 0) {
        // A section's iterations, each counted once; none: average 0.
        const int64_t end = std::min<int64_t>(m_statsLast, int64_t(chart.phraseIterations.size()) - 1);
        int64_t sum = 0, count = 0;
        for (int64_t i = m_statsFirst; i <= end; ++i) {
            const int32_t p = chart.phraseIterations[size_t(i)].phrase;
            if (p < 0 || size_t(p) >= m_progress.phraseStates.size() || size_t(p) >= chart.phrases.size()) continue;
            const int32_t v = levelOf(size_t(p));
            highest = std::max(highest, float(v));
            lowest = std::min(lowest, float(v));
            sum += v;
            ++count;
        }
        average = count == 0 ? 0.0f : float(sum) / float(count);
        return;
    }
    CountIterationsOfPhrases();
    // Every iteration counts its phrase's level once; summed per phrase as
    // whole numbers, the sum is the one the iterations' floats would give
    // (levels are small whole numbers).
    int64_t sum = 0;
    const size_t phrases = std::min(m_iterationsOfPhrase.size(), m_progress.phraseStates.size());
    for (size_t p = 0; p < phrases; ++p) {
        const int32_t turns = m_iterationsOfPhrase[p];
        // Phrases that no iteration plays must not affect highest or lowest. Counts 1, 0, 2 with
        // levels 3 and 6 for the played phrases sum to 15, an average of 5.
        if (turns == 0) continue;
        const int32_t v = levelOf(p);
        highest = std::max(highest, float(v));
        lowest = std::min(lowest, float(v));
        sum += int64_t(v) * turns;
    }
    // A chart without iterations averages nothing: 0.
    average = chart.phraseIterations.empty()
                  ? 0.0f
                  : float(sum) / float(chart.phraseIterations.size());
}

void TQPhraseLevels::PublishDifficultySummary(bool init, float frameDelta) {
    if (audioFrozen) return;
    float highest = 0.0f;
    float lowest = 0.0f;
    float average = 0.0f;
    ComputeDifficultyStats(highest, lowest, average);
    // Fires on the upward crossing only: going from 3 to 4 posts it, staying at 5 doesn't, and
    // falling to 2 then returning to 4 posts it again. previousHighest must be updated after this
    // test.
    if (highest >= 4.0f && previousHighest < 4.0f) m_sound.PostEvent("Play_FullTone");
    previousHighest = highest;
    m_sound.SetStoredRTPCValue("Highest_Phrase_Difficulty_Level", highest);
    m_sound.SetStoredRTPCValue("Lowest_Phrase_Difficulty_Level", lowest);
    m_sound.SetStoredRTPCValue("Average_Song_Difficulty", average);
    const int32_t e = int32_t(highest);
    // Outside the density table the look-ahead keeps its value, though the sound parameters above
    // have already been sent.
    if (e < 0 || e > 31) return;
    const float target = TQNoteWindow(visualDensity, e, highwayScale);
    if (init) {
        noteLookAhead = target;
        return;
    }
    // Limits how fast the look-ahead moves, and min or max stops it at the target. From 4.0
    // towards 3.2 at rate 1 with frames of 0.25 s it goes 3.75, 3.5, 3.25, 3.2.
    const float step = frameDelta * lookAheadRate;
    if (noteLookAhead < target)
        noteLookAhead = std::min(noteLookAhead + step, target);
    else
        noteLookAhead = std::max(noteLookAhead - step, target);
}
