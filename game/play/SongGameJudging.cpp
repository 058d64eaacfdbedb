// The song game's judging road: the levels each phrase iteration plays at,
// the gems spawned from them as they come into view, the fret-hand anchor,
// the timed and the waiting judge, the booking of every result once, the
// technique events, the replay being recorded and the simulation run. The
// road's ports over the game's own are in SongGame.cpp.
//
// [SECTION] building the road
// [SECTION] one song frame of the road
// [SECTION] the judge's and the booking's hooks
// [SECTION] note lists
// [SECTION] levels and dynamic difficulty
// [SECTION] simulation run
// [SECTION] results
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "game/play/ArrangementProgress.h"
#include "game/play/NoteBook.h"
#include "game/play/NoteJudge.h"
#include "game/play/NoteQuery.h"
#include "game/play/NoteSpawner.h"
#include "game/play/PhraseLevels.h"
#include "game/play/PlayPorts.h"
#include "game/play/Replay.h"
#include "game/play/SongData.h"
#include "game/play/SongGame.h"

#include "game/play/AnchorZoneMarkers.h"
#include "game/play/SongGameRoadPorts.h"
#include "game/play/TechniqueEvents.h"
#include "tov/Log/Log.h"

namespace {

// Spawning starts again from the song time of the next road frame.
constexpr float kSpawnFromSongTime = std::numeric_limits<float>::quiet_NaN();
// Game entity: the scripts let the difficulty events through.
constexpr uint32_t kDifficultyEventsAllowed = 0x4F4D6317;
// The frame delta the look-ahead moves by when the clock gives none.
constexpr float kDefaultFrameDelta = 1.0f / 60.0f;

}  // namespace

//===--- [SECTION] building the road -------------------------------------===//

int32_t TQGame_PlaySong::DefaultLevel() const {
    const TQSongData* chart = GetChart();
    const int32_t top = chart != nullptr ? static_cast<int32_t>(chart->levels.size()) - 1 : 0;
    return GetRequestedLevel() >= 0 ? GetRequestedLevel() : std::max(top, 0);
}

int32_t TQGame_PlaySong::PlayedLevelOfPhrase(int32_t phrase) const {
    const TQSongData* chart = GetChart();
    if (chart == nullptr || chart->levels.empty()) return -1;
    int32_t level = static_cast<int32_t>(chart->levels.size()) - 1;
    if (phrase >= 0 && static_cast<size_t>(phrase) < chart->phrases.size())
        level = std::min(level, chart->phrases[static_cast<size_t>(phrase)].maxDifficulty);
    level = std::min(level, DefaultLevel());
    return std::max(level, 0);
}

void TQGame_PlaySong::BuildJudgingRoad() {
    // Gems still registered with the matcher give their records back before
    // the list that holds them goes.
    ClearNoteLists();
    m_techniques.reset();
    m_judge.reset();
    m_spawner.reset();
    m_book.reset();
    m_levels.reset();
    m_bookings.clear();
    m_outcomes.clear();
    m_results = TQSongResults();
    // A new road: the window of a note of the old one ends unheard.
    m_lateCheck.StopAndClear();
    m_lateOutcome = -1;
    m_lateCheck.enabled = Companions().IsLatePlayWatchOn();
    m_lateCheck.SetWindow(TQLateNoteCheck::kDefaultWindow);
    TQSongData* chart = GetChart();
    TQArrangementProgress* progress = GetProgress();
    if (chart == nullptr || progress == nullptr) return;
    ITQSongScripts& scripts = Scripts();
    constexpr TQScriptEntity manager = TQScriptEntity::kMusicManager;
    scripts.ReadFloat(manager, kChordEarlyOffsetProperty, m_offsets.chordEarly);
    scripts.ReadFloat(manager, kChordLateOffsetProperty, m_offsets.chordLate);
    scripts.ReadFloat(manager, kSingleEarlyOffsetProperty, m_offsets.singleEarly);
    scripts.ReadFloat(manager, kSingleLateOffsetProperty, m_offsets.singleLate);
    scripts.ReadFloat(manager, kOpenLowStringLateProperty, m_offsets.openLowStringLate);

    RoadPorts& ports = *m_roadPorts;
    m_book = std::make_unique<TQNoteBook>(*progress, ports, ports);
    m_levels = std::make_unique<TQPhraseLevels>(*progress, DifficultyPort(), ports, ports,
                                                m_book->currentIteration);
    std::copy(std::begin(GetArrangementRecord().dynamicVisualDensity),
              std::end(GetArrangementRecord().dynamicVisualDensity),
              std::begin(m_levels->visualDensity));
    SyncLevelSettings();
    StartPhrasesAtFixedLevel();
    m_levels->ApplyFixedLevel();
    m_judge = std::make_unique<TQNoteJudge>(m_notes, *chart, ports);
    m_judge->settings.inputCode = GetInputCode();
    if (m_restrikeGuard) m_judge->EnableRestrikeGuard();
    m_spawner = std::make_unique<TQNoteSpawner>(*chart, *progress, m_notes, NoteHighway(),
                                                m_levels.get(), m_book->currentIteration);
    m_spawner->offsets = m_offsets;
    const bool bass = chart->arrangementType == "Bass" || chart->arrangementType == "ArticulationBass";
    m_spawner->guitarClass = bass ? 2 : 1;
    m_judge->settings.instrument.guitarClass = m_spawner->guitarClass;
    m_techniques = std::make_unique<TQTechniqueEvents>(ports, StringEffects());
    m_techniques->inputCode = GetInputCode();
    RestartSpawning();
}

void TQGame_PlaySong::StartPhrasesAtFixedLevel() {
    // With a fixed level every phrase plays where it puts the phrase from
    // the start; dynamic difficulty starts phrases nobody has played yet
    // from its own tables and needs them unset.
    TQArrangementProgress* progress = GetProgress();
    if (m_levels == nullptr || progress == nullptr || m_levels->IsDynamicDifficultyEnabled())
        return;
    for (size_t p = 0; p < progress->phraseStates.size(); ++p) {
        TQPhraseState& phrase = progress->phraseStates[p];
        if (phrase.startLevel >= 0) continue;
        phrase.startLevel = StartLevelOfUnplayedPhrase(static_cast<int32_t>(p));
        phrase.currentLevel = phrase.startLevel;
        phrase.lowestLevel = phrase.startLevel;
        phrase.highestLevel = phrase.startLevel;
    }
}

//===--- [SECTION] one song frame of the road ----------------------------===//

void TQGame_PlaySong::UpdateNoteRoad(TQJudgeStyle style) {
    if (m_judge == nullptr) return;
    const float t = m_songTime;
    m_book->inSongState = GetCurrentState() == kPlayStateSong;
    m_book->songTime = t;
    m_book->UpdatePhraseInstance(t);
    // Through the game: a mode may lay out its own levels.
    PreparePhrases();
    PublishDifficultySummary(false);
    // Nothing is judged before the song audio reports where it is.
    if (!m_songPositionKnown) return;
    const float windowEnd = GetWindowEndTime(m_levels->noteLookAhead);
    m_spawner->anchorLead = GetAnchorLead();
    m_spawner->anchorBlend = GetAnchorBlend();
    m_spawner->UpdateAnchors(t, windowEnd);
    UpdateZoneMarkers();
    // Only what is in view is spawned: after a seek, a restart or a rebuild
    // the notes left behind are never offered, so never booked.
    if (std::isnan(m_spawnedUntil)) m_spawnedUntil = t;
    SpawnNotes(windowEnd);
    SpawnBeatMarkers(t, windowEnd);
    RecycleNoteEntities(t);
    m_judge->settings.autoPlay = IsJudgeAutoPlay();
    m_judge->settings.waitingAutoPlay = IsWaitingAutoPlay();
    m_judge->settings.dynamicDifficulty = m_levels->IsDynamicDifficultyEnabled();
    m_judge->settings.inputCode = GetInputCode();
    m_judge->audioFrozen = IsFrozen();
    m_techniques->autoPlay = IsJudgeAutoPlay();
    m_techniques->inputCode = GetInputCode();
    if (style == TQJudgeStyle::kWaiting)
        JudgeNotesAt(t);
    else
        OnMissedBeatLate(t);
    UpdateSustainedNotes();
    // The gems in view follow the verdicts of this frame.
    UpdateNotesInWindow(t);
    UpdateNoteGems(t);
}

void TQGame_PlaySong::UpdateNotesInWindow(float t) {
    NoteHighway().SetFrozen(IsFrozen());
    NoteHighway().UpdateItems(t, t + m_visualLag, m_averageBeatLength);
}

void TQGame_PlaySong::SpawnNotes(float untilTime) {
    if (m_spawner == nullptr || !(m_spawnedUntil < untilTime)) return;
    m_spawner->SpawnNotes(m_spawnedUntil, untilTime);
    m_spawnedUntil = untilTime;
}

void TQGame_PlaySong::RestartSpawning() {
    m_spawnedUntil = kSpawnFromSongTime;
    if (m_spawner == nullptr) return;
    m_spawner->spawned.Clear();
    // A resume comes back over notes that were booked before the pause.
    for (const auto& [note, count] : m_bookings)
        if (count > 0) m_spawner->spawned.Add(note, nullptr);
}

void TQGame_PlaySong::StartLatePlayWatch(const TQGem& gem) {
    const TQSongData* chart = GetChart();
    if (!m_lateCheck.enabled || chart == nullptr || m_judge == nullptr) return;
    m_lateCheck.inputCode = m_judge->settings.inputCode;
    m_lateCheck.instrument = m_judge->settings.instrument;
    m_lateCheck.Start(gem, *chart);
    // The miss was booked just before: its outcome is the last one.
    m_lateOutcome = gem.noteRecord != nullptr && !m_outcomes.empty()
                        ? static_cast<int64_t>(m_outcomes.size()) - 1
                        : -1;
}

void TQGame_PlaySong::UpdateLateNoteCheck() {
    const double now = Scripts().GetFrameTime();
    const float step = m_lateClock >= 0.0 && now > m_lateClock ? static_cast<float>(now - m_lateClock)
                                                               : 0.0f;
    m_lateClock = now;
    const bool paused = m_pausedSinceLateStep;
    m_pausedSinceLateStep = false;
    if (!m_lateCheck.IsActive()) return;
    m_lateCheck.Update(paused, step);
    if (!m_lateCheck.IsLateHit() || m_lateOutcome < 0 ||
        static_cast<size_t>(m_lateOutcome) >= m_outcomes.size())
        return;
    m_outcomes[static_cast<size_t>(m_lateOutcome)].lateBy = m_lateCheck.GetLateness();
    m_lateOutcome = -1;
}

void TQGame_PlaySong::OnMissedBeatLate(float t) {
    if (m_judge != nullptr) m_judge->JudgeFrame(t);
}

void TQGame_PlaySong::JudgeNotes(float t, bool& waiting, int32_t& unfreeze) {
    if (m_judge == nullptr) return;
    const double now = Scripts().GetFrameTime();
    const float delta = m_lastFrameTime >= 0.0 && now > m_lastFrameTime
                            ? static_cast<float>(now - m_lastFrameTime)
                            : kDefaultFrameDelta;
    m_judge->JudgeNotes(t, waiting, unfreeze, delta);
}

void TQGame_PlaySong::JudgeNotesAt(float t) {
    bool waiting = IsFrozen();
    JudgeNotes(t, waiting, m_deferredUnfreeze);
}

//===--- [SECTION] the judge's and the booking's hooks -------------------===//

void TQGame_PlaySong::BookNoteResult(bool hit, TQGem& gem) {
    if (m_book == nullptr) return;
    if (gem.noteRecord != nullptr) {
        ++m_bookings[gem.noteRecord];
        TQNoteOutcome outcome;
        outcome.noteTime = gem.noteTime;
        outcome.chordTemplate = gem.isChord ? gem.noteRecord->chordTemplate : -1;
        outcome.string = gem.isChord ? -1 : gem.noteRecord->string;
        outcome.fret = gem.isChord ? -1 : gem.noteRecord->fret;
        outcome.hit = hit;
        outcome.heardAt = hit ? gem.hitTime : -1.0f;
        m_outcomes.push_back(outcome);
    }
    if (IsJudgeAutoPlay()) m_results.autoPlayed = true;
    if (IsJudgeAutoPlay() && m_instrumentPassedOver) m_results.instrumentPassedOver = true;
    if (IsInputAbsent() && !IsJudgeAutoPlay()) m_results.inputAbsent = true;
    m_book->BookNoteResult(hit, gem);
    Venue().SendBackgroundCameraEvent(hit ? "NoteHit" : "NoteMiss");
}

void TQGame_PlaySong::UpdateNoteState(bool hit, const TQGem& gem) {
    if (m_book != nullptr) m_book->AddNoteScore(hit, gem);
}

void TQGame_PlaySong::UpdateTechniqueEvents(TQGem& gem) {
    if (m_techniques != nullptr) m_techniques->UpdateTechniqueEvents(gem, m_songTime);
}

void TQGame_PlaySong::EndTechniqueEvents(TQGem& gem) {
    if (m_techniques != nullptr) m_techniques->EndTechniqueEvents(gem, m_songTime);
}

void TQGame_PlaySong::RecordReplayHit(const TQGem& gem) {
    if (m_replay != nullptr && m_replay->IsRecording() && gem.noteRecord != nullptr)
        m_replay->AddNoteRecord(*gem.noteRecord);
}

void TQGame_PlaySong::RecordReplayProgress(float t) {
    if (m_replay == nullptr || !m_replay->IsRecording() || m_book == nullptr) return;
    if (const TQArrangementProgress* progress = GetProgress()) {
        for (size_t i = 0; i < progress->iterationStates.size(); ++i)
            m_replay->AddLevelSample(
                {static_cast<int32_t>(i), t, progress->iterationStates[i].levelValue});
    }
    m_replay->AddScoreSample({t, static_cast<float>(m_book->totalScore)});
}

int32_t TQGame_PlaySong::ShowBackgroundClick() {
    const int32_t index = GetPlayerIndex();
    if (!Venue().HasSplitScreen() || (Venue().IsSplitMode() && index != 0)) return index;
    Venue().RequestBackgroundClick();
    return index;
}

int32_t TQGame_PlaySong::ResetBackgroundClick() {
    const int32_t index = GetPlayerIndex();
    if (!Venue().HasSplitScreen() || (Venue().IsSplitMode() && index != 0)) return index;
    Venue().ClearBackgroundClick();
    return index;
}

//===--- [SECTION] note lists --------------------------------------------===//

void TQGame_PlaySong::ReleaseNote(TQGem& gem) {
    if (gem.matcherRecordIndex < 0) return;
    TQNoteQuery query;
    query.matcherRecord = gem.matcherRecordIndex;
    query.inputCode = gem.matcherInput;
    query.ReleaseMatcherRecord();
    gem.matcherRecordIndex = -1;
}

void TQGame_PlaySong::RecycleNoteEntities(float t) {
    for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot) {
        TQGem* gem = m_notes.At(slot);
        // Without a highway a gem is finished once it is booked and its
        // window (sustain included) is behind the song time.
        if (gem == nullptr || !gem->isDone || !(t > gem->windowCloseTime)) continue;
        if (!NoteHighway().IsGemRecyclable(*gem, t)) continue;
        NoteHighway().ReleaseGem(*gem);
        if (m_spawner != nullptr && gem->noteRecord != nullptr)
            m_spawner->spawned.Remove(gem->noteRecord);
        EndTechniqueEvents(*gem);
        ReleaseNote(*gem);
        m_notes.Release(slot);
    }
}

void TQGame_PlaySong::FailNotesInWindow(float songTime) {
    if (m_judge != nullptr) m_judge->FailNotesInWindow(songTime);
}

void TQGame_PlaySong::UpdateNoteGems(float t) {
    constexpr int32_t kStrings = 6;
    constexpr int32_t kFrets = 25;  // open string and frets 1-24
    struct Cell {
        float time = 1000.0f;
        TQGem* gem = nullptr;
    };
    std::array<Cell, kStrings * kFrets> grid{};
    auto claim = [&](int32_t string, int32_t fret, TQGem& gem) {
        if (string < 0 || string >= kStrings || fret < 0 || fret >= kFrets) return;
        Cell& cell = grid[size_t(string * kFrets + fret)];
        if (gem.noteTime < cell.time) cell = {gem.noteTime, &gem};
    };
    std::vector<std::pair<int32_t, int32_t>> shape;
    for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot) {
        TQGem* gem = m_notes.At(slot);
        if (gem == nullptr || gem->isSkipped || gem->isDone || gem->noteRecord == nullptr) continue;
        // A gem counts until its end (sustain included) has reached the
        // display time.
        if (!gem->isForcedCurrent && !(t + m_visualLag <= gem->noteTime + gem->Sustain())) continue;
        if (gem->isSingleNote) {
            claim(gem->noteRecord->string, gem->isOpenString ? 0 : gem->noteRecord->fret, *gem);
        } else if (gem->isChord) {
            shape.clear();
            NoteHighway().GetGemShape(*gem, shape);
            for (const auto& [string, fret] : shape) claim(string, fret, *gem);
        }
    }
    for (int32_t string = 0; string < kStrings; ++string)
        for (int32_t fret = 0; fret < kFrets; ++fret)
            if (TQGem* gem = grid[size_t(string * kFrets + fret)].gem) NoteHighway().ShowNextNote(*gem, string, fret);
}

void TQGame_PlaySong::UpdateSustainedNotes() {
    for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot) {
        const TQGem* gem = m_notes.At(slot);
        if (gem != nullptr && gem->Sustain() > 0.0f) NoteHighway().SetGemHeld(*gem, gem->sustainEffectActive);
    }
}

void TQGame_PlaySong::RebuildNoteLists() {
    // Notes from here on come back as the song reaches them; earlier ones
    // were booked already or are passed over.
    ClearNoteLists();
    RestartSpawning();
}

void TQGame_PlaySong::ClearNoteLists() {
    for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot) {
        if (TQGem* gem = m_notes.At(slot)) {
            NoteHighway().ReleaseGem(*gem);
            ReleaseNote(*gem);
        }
    }
    m_notes.Clear();
}

void TQGame_PlaySong::DisplayScore() {
    if (m_book != nullptr) m_book->DisplayScore();
}

void TQGame_PlaySong::EnableChordRestrikeGuard() {
    m_restrikeGuard = true;
    if (m_judge != nullptr) m_judge->EnableRestrikeGuard();
}

void TQGame_PlaySong::ResetAnchors() {
    if (m_spawner != nullptr) m_spawner->ResetAnchors();
    m_zoneMarkers->Clear(*m_ports.zoneMarkers);
}

void TQGame_PlaySong::UpdateZoneMarkers() {
    // The zones are the anchors the highway shows in the window.
    std::vector<TQAnchorZone> zones;
    for (const TQAnchorList::Anchor& anchor : m_spawner->highwayAnchors.Anchors())
        zones.push_back({anchor.span.fret, anchor.span.startTime, anchor.span.endTime});
    m_zoneMarkers->Update(zones, *m_ports.zoneMarkers);
}

namespace {
// Fret events the fret side knows.
constexpr int32_t kFretEventSuccess = 2;
constexpr int32_t kFretEventFail = 4;

// The fret a single note is judged at: where a slide ends, else its own.
int32_t JudgedFret(const TQChartNote& note) { return note.slideTarget >= 0 ? note.slideTarget : note.fret; }
}  // namespace

void TQGame_PlaySong::ShowHitFretEffects(const TQGem& gem) {
    const TQChartNote* note = gem.noteRecord;
    if (note == nullptr) return;
    ITQHighwayPort& highway = NoteHighway();
    highway.AllEffectsOff();
    if (gem.isChord) {
        const TQSongData* chart = GetChart();
        if (chart == nullptr || note->chordTemplate < 0 ||
            size_t(note->chordTemplate) >= chart->chordTemplates.size())
            return;
        int32_t first = GetCurrentAnchorFret();
        if (first <= 0) {
            first = 0;
            for (int32_t fret : chart->chordTemplates[size_t(note->chordTemplate)].frets)
                if (fret > 0 && (first == 0 || fret < first)) first = fret;
        }
        // An open chord with no anchor has no frets to light.
        if (first > 0) highway.SuccessSpan(first, first + 3);
        return;
    }
    // An open string has no fret to flash.
    if (gem.isSingleNote && !gem.isOpenString)
        highway.OnFretEvent(kFretEventSuccess, JudgedFret(*note), note->string + 1, 0.0f);
}

void TQGame_PlaySong::ShowMissFretEffects(const TQGem& gem) {
    const TQChartNote* note = gem.noteRecord;
    if (note == nullptr || !gem.isSingleNote) return;
    ITQHighwayPort& highway = NoteHighway();
    highway.AllEffectsOff();
    if (!gem.isOpenString) highway.OnFretEvent(kFretEventFail, JudgedFret(*note), note->string + 1, 0.0f);
}

int32_t TQGame_PlaySong::GetCurrentAnchorFret() const {
    return m_spawner != nullptr ? m_spawner->currentFret : -1;
}

//===--- [SECTION] levels and dynamic difficulty -------------------------===//

void TQGame_PlaySong::SyncLevelSettings() {
    if (m_levels == nullptr) return;
    TQPhraseLevels& levels = *m_levels;
    levels.forcedLevel = GetForcedLevel();
    levels.defaultLevel = DefaultLevel();
    levels.dynamicAllowed = IsDynamicDifficultyWanted();
    levels.dynamicActive = IsDynamicDifficultyActive();
    levels.levelUpAccuracy = GetLevelUpAccuracy();
    levels.failAccuracy = GetFailAccuracy();
    levels.hardFailAccuracy = GetHardFailAccuracy();
    bool eventsAllowed = false;
    Scripts().ReadBool(TQScriptEntity::kGame, kDifficultyEventsAllowed, eventsAllowed);
    levels.eventsAllowed = eventsAllowed && m_songPositionKnown;
    levels.audioFrozen = IsFrozen();
}

void TQGame_PlaySong::PreparePhrases() {
    if (m_levels == nullptr) return;
    BuildPhraseLevels();
}

void TQGame_PlaySong::BuildPhraseLevels() {
    if (m_levels == nullptr) return;
    SyncLevelSettings();
    m_levels->ApplyFixedLevel();
}

void TQGame_PlaySong::ApplyDynamicDifficulty() {
    if (m_levels == nullptr) return;
    SyncLevelSettings();
    m_levels->ApplyDynamicDifficulty();
    // Without tables the fixed level plays instead.
    StartPhrasesAtFixedLevel();
}

void TQGame_PlaySong::ResetDynamicDifficulty() {
    if (m_levels != nullptr) m_levels->ResetDynamicDifficulty();
}

void TQGame_PlaySong::LoadDifficultyProfile() {
    if (m_levels == nullptr) return;
    SyncLevelSettings();
    m_levels->LoadDifficultyProfile(DifficultyPort().GetProfileKey(GetPlayerIndex()));
    StartPhrasesAtFixedLevel();
}

void TQGame_PlaySong::SaveDifficultyProfile() {
    if (m_levels == nullptr) return;
    m_levels->SaveDifficultyProfile(DifficultyPort().GetProfileKey(GetPlayerIndex()));
}

void TQGame_PlaySong::PublishDifficultySummary(bool init) {
    if (m_levels == nullptr) return;
    const double now = Scripts().GetFrameTime();
    float delta = kDefaultFrameDelta;
    if (m_lastFrameTime >= 0.0 && now > m_lastFrameTime)
        delta = static_cast<float>(now - m_lastFrameTime);
    m_lastFrameTime = now;
    m_levels->audioFrozen = IsFrozen();
    m_levels->PublishDifficultySummary(init, delta);
}

void TQGame_PlaySong::UpdatePhraseLevels(int32_t iteration) {
    if (m_levels != nullptr) m_levels->UpdatePhraseLevels(iteration);
}

bool TQGame_PlaySong::IsDynamicDifficultyEnabled() {
    return m_levels != nullptr && m_levels->IsDynamicDifficultyEnabled();
}

//===--- [SECTION] simulation run ----------------------------------------===//

namespace {

// The simulation plays a little past the song's end, so the last gems are
// recycled.
constexpr float kSimulationTail = 20.0f;
constexpr int32_t kSimulationSubSteps = 30;

}  // namespace

void TQGame_PlaySong::RunGuitarSimulation() {
    if (m_book == nullptr) return;
    // The progress is new: the road is made again over it, and what the
    // song booked so far stays (counters, score, bookings, the iteration the
    // song is in).
    const TQNoteBook kept = *m_book;
    const auto bookings = m_bookings;
    const auto outcomes = m_outcomes;
    const TQSongResults results = m_results;
    BuildJudgingRoad();
    if (m_book == nullptr) return;
    m_book->CopyCountersFrom(kept);
    m_bookings = bookings;
    m_outcomes = outcomes;
    m_results = results;
    BeginSimulation();
    for (const float level : {1.0f, 9.0f, 17.0f, 25.0f}) {
        StartSimulationAt(0.0f);
        while (SimulateStep(level) == 1) {
        }
    }
    EndSimulation();
    m_book->currentIteration = kept.currentIteration;
    m_book->currentPhrase = kept.currentPhrase;
    // Play goes on from the song time: the simulated chart is not offered
    // again.
    RestartSpawning();
}

void TQGame_PlaySong::StartSimulationAt(float t) {
    m_simulationClock = t;
    if (m_book != nullptr) m_book->currentIteration = 0;
}

int32_t TQGame_PlaySong::SimulateStep(float level) {
    TQArrangementProgress* progress = GetProgress();
    const TQSongData* chart = GetChart();
    if (!m_simulating || progress == nullptr || chart == nullptr || m_levels == nullptr ||
        progress->phraseStates.empty())
        return 0;
    for (size_t i = 0; i < chart->phraseIterations.size(); ++i) {
        const int32_t p = chart->phraseIterations[i].phrase;
        const float top = p >= 0 && static_cast<size_t>(p) < chart->phrases.size()
                              ? static_cast<float>(chart->phrases[static_cast<size_t>(p)].maxDifficulty)
                              : 0.0f;
        m_levels->SetPhraseIterationLevel(static_cast<int32_t>(i), std::min(level, top));
    }
    m_levels->CachePhraseLevels();
    const float t = m_simulationClock;
    m_book->UpdatePhraseInstance(t);
    const float window = TQNoteWindow(
        m_levels->visualDensity, std::max(m_levels->GetPhraseIterationLevel(m_book->currentIteration), 0),
        m_levels->highwayScale);
    m_spawner->UpdateAnchors(t, t + window);
    m_spawner->SpawnNotes(t, t + window);
    for (int32_t k = 0; k < kSimulationSubSteps; ++k) {
        const float s = static_cast<float>(k) * window / static_cast<float>(kSimulationSubSteps);
        for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot) {
            TQGem* gem = m_notes.At(slot);
            if (gem == nullptr || gem->isDone || !gem->IsJudgeable() || !(gem->expireTime < t + s))
                continue;
            // Shown as played; never booked.
            gem->isDone = true;
        }
        RecycleNoteEntities(t);
    }
    if (!(chart->songLength + kSimulationTail < t)) {
        m_simulationClock = t + window;
        return 1;
    }
    for (size_t i = 0; i < chart->phraseIterations.size(); ++i) {
        const int32_t p = chart->phraseIterations[i].phrase;
        const int32_t start = static_cast<size_t>(p) < progress->phraseStates.size()
                                  ? progress->phraseStates[static_cast<size_t>(p)].startLevel
                                  : 0;
        m_levels->SetPhraseIterationLevel(static_cast<int32_t>(i), static_cast<float>(start));
    }
    for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot) {
        if (m_notes.At(slot) != nullptr)
            TOV_LOG(tov::kLogLvl0, "mTQNoteList(%d):    [%s]  %s \n", static_cast<int32_t>(slot),
                    "<EntityID=(0x0000000000000000)>", "");
    }
    ClearAllNotes();
    return 0;
}

void TQGame_PlaySong::ClearAllNotes() {
    if (TQArrangementProgress* progress = GetProgress()) progress->ClearPresentationMarks();
    if (m_spawner != nullptr) {
        m_spawner->highwayAnchors.MarkAllStale();
        m_spawner->highwayAnchors.RemoveStale();
        m_spawner->spawned.Clear();
    }
    ClearNoteLists();
}

//===--- [SECTION] results -----------------------------------------------===//

double TQGame_PlaySong::GetResultScore() const {
    return m_book != nullptr ? m_book->totalScore : 0.0;
}

void TQGame_PlaySong::TakeResults() {
    if (m_book == nullptr) return;
    m_results.playedNotes = 0;
    m_results.bookedNotes = 0;
    m_results.doubleBooked = 0;
    // The notes played are those of the level each iteration ended at.
    const TQSongData* chart = GetChart();
    const TQArrangementProgress* progress = GetProgress();
    if (chart != nullptr && progress != nullptr) {
        for (size_t level = 0; level < chart->levels.size(); ++level) {
            for (const TQChartNote& note : chart->levels[level].notes) {
                if (note.iteration < 0 ||
                    static_cast<size_t>(note.iteration) >= progress->iterationStates.size() ||
                    progress->iterationStates[static_cast<size_t>(note.iteration)].level !=
                        static_cast<int32_t>(level) ||
                    !TQNoteSpawner::HasOwnGem(note))
                    continue;
                ++m_results.playedNotes;
                const auto found = m_bookings.find(&note);
                const int32_t count = found != m_bookings.end() ? found->second : 0;
                if (count > 0) ++m_results.bookedNotes;
                if (count > 1) ++m_results.doubleBooked;
            }
        }
    }
    m_results.hits = m_book->countedHits;
    m_results.misses = m_book->countedMisses;
    m_results.accuracy = m_book->countedAccuracy;
    m_results.score = GetResultScore();
    m_results.finished = true;
    TOV_LOG(tov::kLogLvl0,
            "song: %d notes at the played levels, %d booked (%d more than once), %.0f hits, "
            "%.0f misses, accuracy %.2f, score %.0f%s",
            m_results.playedNotes, m_results.bookedNotes, m_results.doubleBooked,
            static_cast<double>(m_results.hits), static_cast<double>(m_results.misses),
            static_cast<double>(m_results.accuracy), m_results.score,
            m_results.autoPlayed ? " (auto-play)" : "");
}
