#include "game/play/PhraseLevels.h"

#include <algorithm>

#include "game/play/ArrangementProgress.h"
#include "game/play/PlayPorts.h"
#include "game/play/SongData.h"

float TQNoteWindow(const float density[32], int32_t level, float highwayScale) {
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
    std::fill(std::begin(m_cache), std::end(m_cache), 0);
}

bool TQPhraseLevels::IsDynamicDifficultyEnabled() {
    return dynamicAllowed && dynamicActive && forcedLevel == -1 && secondForcedLevel == -1 &&
           !m_tablesMissing;
}

int32_t TQPhraseLevels::GetPhraseIterationLevel(int32_t i) const {
    if (i < 0 || size_t(i) >= m_progress.iterationStates.size()) return fixedLevel;
    return m_progress.iterationStates[size_t(i)].level;
}

void TQPhraseLevels::SetPhraseIterationLevel(int32_t i, float x) {
    const int32_t levels = int32_t(m_progress.chart->levels.size());
    if (levels == 0) return;
    int32_t level = int32_t(x);
    if (level >= levels) level = levels - 1;
    level = std::max(level, 0);
    m_progress.SetIterationLevel(i, level);
    if (size_t(i) < m_progress.iterationStates.size())
        m_progress.iterationStates[size_t(i)].levelValue = std::max(x, 0.0f);
}

void TQPhraseLevels::ApplyFixedLevel() {
    if (IsDynamicDifficultyEnabled() || m_progress.chart == nullptr) return;
    if (m_progress.chart->phraseIterations.empty()) return;
    SetFixedLevel();
    CachePhraseLevels();
}

void TQPhraseLevels::SetFixedLevel() {
    const TQSongData& chart = *m_progress.chart;
    const int32_t a = forcedLevel != -1         ? forcedLevel
                      : secondForcedLevel != -1 ? secondForcedLevel
                                                : defaultLevel;
    fixedLevel = a;
    for (size_t i = 0; i < chart.phraseIterations.size(); ++i) {
        const int32_t p = chart.phraseIterations[i].phrase;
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
    for (size_t i = 0; i < m_progress.iterationStates.size(); ++i)
        if (m_progress.iterationStates[i].settled) take(i);
    if (m_currentIteration >= 0 && size_t(m_currentIteration) < m_progress.iterationStates.size())
        take(size_t(m_currentIteration));
}

void TQPhraseLevels::CachePhraseLevels() {
    bool changed = false;
    for (int32_t i = 0; i < kCachedIterations; ++i) {
        const int32_t level = GetPhraseIterationLevel(i);
        changed = changed || level != m_cache[i];
        m_cache[i] = level;
    }
    if (changed) ++m_cacheRevision;
}

int32_t TQPhraseLevels::CachedLevel(int32_t i) const {
    return i >= 0 && i < kCachedIterations ? m_cache[i] : fixedLevel;
}

void TQPhraseLevels::ApplyDynamicDifficulty() {
    if (!IsDynamicDifficultyEnabled() || m_progress.chart->phraseIterations.empty()) return;
    if (!controller.HasTables()) {
        controller.tableName = m_progress.chart->arrangementType.c_str();
        if (!controller.LoadTables()) {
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
    nextWatchedIteration = record.nextIteration;
    fixedLevel = record.fixedLevel;
    CachePhraseLevels();
}

void TQPhraseLevels::Probe(float t, const TQInstrumentDescriptor& instrument, int32_t inputCode) {
    if (!IsDynamicDifficultyEnabled()) return;
    controller.Probe(instrument, m_progress, t, m_currentIteration, inputCode,
                     m_progress.chart->tuning);
    CachePhraseLevels();
}

void TQPhraseLevels::ComputeDifficultyStats(float& highest, float& lowest, float& average) const {
    const TQSongData& chart = *m_progress.chart;
    highest = 0.0f;
    lowest = 1000.0f;
    float sum = 0.0f;
    for (const TQChartPhraseIteration& iteration : chart.phraseIterations) {
        const int32_t p = iteration.phrase;
        if (size_t(p) >= m_progress.phraseStates.size()) continue;
        const TQPhraseState& phrase = m_progress.phraseStates[size_t(p)];
        int32_t v = forcedLevel != -1
                        ? std::min(forcedLevel, chart.phrases[size_t(p)].maxDifficulty)
                        : phrase.currentLevel;
        if (v == -1) v = phrase.startLevel == -1 ? 0 : phrase.startLevel;
        highest = std::max(highest, float(v));
        lowest = std::min(lowest, float(v));
        sum += float(v);
    }
    // A chart without iterations averages nothing: 0.
    average = chart.phraseIterations.empty() ? 0.0f : sum / float(chart.phraseIterations.size());
}

void TQPhraseLevels::PublishDifficultySummary(bool init, float frameDelta) {
    if (audioFrozen) return;
    float highest = 0.0f;
    float lowest = 0.0f;
    float average = 0.0f;
    ComputeDifficultyStats(highest, lowest, average);
    if (highest >= 4.0f && previousHighest < 4.0f) m_sound.PostEvent("Play_FullTone");
    previousHighest = highest;
    m_sound.SetStoredRTPCValue("Highest_Phrase_Difficulty_Level", highest);
    m_sound.SetStoredRTPCValue("Lowest_Phrase_Difficulty_Level", lowest);
    m_sound.SetStoredRTPCValue("Average_Song_Difficulty", average);
    const int32_t e = int32_t(highest);
    if (e < 0 || e > 31) return;
    const float target = TQNoteWindow(visualDensity, e, highwayScale);
    if (init) {
        noteLookAhead = target;
        return;
    }
    const float step = frameDelta * lookAheadRate;
    if (noteLookAhead < target)
        noteLookAhead = std::min(noteLookAhead + step, target);
    else
        noteLookAhead = std::max(noteLookAhead - step, target);
}
