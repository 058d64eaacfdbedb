// The plain song mode.
//
// [SECTION] construction and the judging road
// [SECTION] the song state, frame by frame
// [SECTION] levels and dynamic difficulty
// [SECTION] simulation run
// [SECTION] results
// [SECTION] ports over the game's own
#include "game/play/SongFlowGame.h"

#include <algorithm>
#include <limits>

#include "game/play/ArrangementProgress.h"
#include "game/play/GameRegistry.h"
#include "game/play/NoteQuery.h"
#include "game/play/SongData.h"
#include "tov/Log/Log.h"
#include "tov/Streams/DataStream.h"

namespace {

TQGame* MakeFlowGame() {
    return new TQGame_PlaySong_Flow();
}

constexpr float kSpawnFromStart = std::numeric_limits<float>::lowest();
// Game entity: the scripts let the difficulty events through.
constexpr uint32_t kDifficultyEventsAllowed = 0x4F4D6317;
// The frame delta the look-ahead moves by when the clock gives none.
constexpr float kDefaultFrameDelta = 1.0f / 60.0f;

}  // namespace

//===--- [SECTION] construction and the judging road -------------------===//

TQGame_PlaySong_Flow::TQGame_PlaySong_Flow(uint16_t playerNumber)
    : TQGame_PlaySong(playerNumber) {}

TQGame_PlaySong_Flow::~TQGame_PlaySong_Flow() {
    // The judging objects point into the progress the base releases.
    m_techniques.reset();
    m_judge.reset();
    m_spawner.reset();
    m_book.reset();
    m_levels.reset();
}

bool TQGame_PlaySong_Flow::Register() {
    return TQRegisterGameType("TQGame_PlaySong_Flow", &MakeFlowGame);
}

bool TQGame_PlaySong_Flow::RefreshArrangement() {
    const bool allowed = TQGame_PlaySong::RefreshArrangement();
    if (!LoadArrangement()) return false;
    return allowed;
}

int32_t TQGame_PlaySong_Flow::DefaultLevel() const {
    const TQSongData* chart = GetChart();
    const int32_t top = chart != nullptr ? static_cast<int32_t>(chart->levels.size()) - 1 : 0;
    return GetRequestedLevel() >= 0 ? GetRequestedLevel() : std::max(top, 0);
}

int32_t TQGame_PlaySong_Flow::PlayedLevelOfPhrase(int32_t phrase) const {
    const TQSongData* chart = GetChart();
    if (chart == nullptr || chart->levels.empty()) return -1;
    int32_t level = static_cast<int32_t>(chart->levels.size()) - 1;
    if (phrase >= 0 && static_cast<size_t>(phrase) < chart->phrases.size())
        level = std::min(level, chart->phrases[static_cast<size_t>(phrase)].maxDifficulty);
    level = std::min(level, DefaultLevel());
    return std::max(level, 0);
}

void TQGame_PlaySong_Flow::LoadSongData() {
    TQGame_PlaySong::LoadSongData();
    BuildJudgingRoad();
    // The base asked before the levels existed.
    LoadDifficultyProfile();
}

void TQGame_PlaySong_Flow::BuildJudgingRoad() {
    m_techniques.reset();
    m_judge.reset();
    m_spawner.reset();
    m_book.reset();
    m_levels.reset();
    m_notes.Clear();
    m_bookings.clear();
    m_results = TQFlowResults();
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

    ITQGameEntityPort& entity = *this;
    ITQBookingHooks& bookingHooks = *this;
    ITQJudgeHooks& judgeHooks = *this;
    ITQSoundPort& sound = *this;
    m_book = std::make_unique<TQNoteBook>(*progress, entity, bookingHooks);
    m_levels = std::make_unique<TQPhraseLevels>(*progress, DifficultyPort(), sound, entity,
                                                m_book->currentIteration);
    std::copy(std::begin(GetArrangementRecord().dynamicVisualDensity),
              std::end(GetArrangementRecord().dynamicVisualDensity),
              std::begin(m_levels->visualDensity));
    SyncLevelSettings();
    StartPhrasesAtFixedLevel();
    m_levels->ApplyFixedLevel();
    m_judge = std::make_unique<TQNoteJudge>(m_notes, *chart, judgeHooks);
    m_judge->settings.inputCode = GetInputCode();
    m_spawner = std::make_unique<TQNoteSpawner>(*chart, *progress, m_notes, NoteHighway(),
                                                m_levels.get(), m_book->currentIteration);
    m_spawner->offsets = m_offsets;
    const bool bass = chart->arrangementType == "Bass" || chart->arrangementType == "ArticulationBass";
    m_spawner->guitarClass = bass ? 2 : 1;
    m_judge->settings.instrument.guitarClass = m_spawner->guitarClass;
    m_techniques = std::make_unique<TQTechniqueEvents>(entity, StringEffects());
    m_techniques->inputCode = GetInputCode();
    RestartSpawning();
}

void TQGame_PlaySong_Flow::StartPhrasesAtFixedLevel() {
    // With a fixed level every phrase plays where it puts the phrase from
    // the start; dynamic difficulty starts phrases nobody has played yet
    // from its own tables and needs them unset.
    TQArrangementProgress* progress = GetProgress();
    if (m_levels == nullptr || progress == nullptr || m_levels->IsDynamicDifficultyEnabled())
        return;
    for (size_t p = 0; p < progress->phraseStates.size(); ++p) {
        TQPhraseState& phrase = progress->phraseStates[p];
        if (phrase.startLevel >= 0) continue;
        phrase.startLevel = PlayedLevelOfPhrase(static_cast<int32_t>(p));
        phrase.currentLevel = phrase.startLevel;
        phrase.lowestLevel = phrase.startLevel;
        phrase.highestLevel = phrase.startLevel;
    }
}

void TQGame_PlaySong_Flow::SpawnNotes(float untilTime) {
    if (m_spawner == nullptr || !(m_spawnedUntil < untilTime)) return;
    m_spawner->SpawnNotes(m_spawnedUntil, untilTime);
    m_spawnedUntil = untilTime;
}

void TQGame_PlaySong_Flow::RestartSpawning() {
    m_spawnedUntil = kSpawnFromStart;
    if (m_spawner == nullptr) return;
    m_spawner->spawned.Clear();
    // A resume comes back over notes that were booked before the pause.
    for (const auto& [note, count] : m_bookings)
        if (count > 0) m_spawner->spawned.Add(note, nullptr);
}

void TQGame_PlaySong_Flow::ReleaseNote(TQGem& gem) {
    if (gem.matcherRecordIndex < 0) return;
    TQNoteQuery query;
    query.matcherRecord = gem.matcherRecordIndex;
    query.inputCode = gem.matcherInput;
    query.ReleaseMatcherRecord();
    gem.matcherRecordIndex = -1;
}

void TQGame_PlaySong_Flow::RecycleNoteEntities(float t) {
    for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot) {
        TQGem* gem = m_notes.At(slot);
        // Without a highway a gem is finished once it is booked and its
        // window (sustain included) is behind the song time.
        if (gem == nullptr || !gem->isDone || !(t > gem->windowCloseTime)) continue;
        if (m_spawner != nullptr && gem->noteRecord != nullptr)
            m_spawner->spawned.Remove(gem->noteRecord);
        EndTechniqueEvents(*gem);
        ReleaseNote(*gem);
        m_notes.Release(slot);
    }
}

//===--- [SECTION] the song state, frame by frame ----------------------===//

int32_t TQGame_PlaySong_Flow::UpdateSong() {
    if (GetChart() == nullptr || m_judge == nullptr) return TQGame_PlaySong::UpdateSong();
    if (!IsFrozen()) {
        SyncSongTime();
        FindBeats(m_songTime);
    }
    const float t = m_songTime;
    m_book->inSongState = true;
    m_book->songTime = t;
    m_book->UpdatePhraseInstance(t);
    SyncLevelSettings();
    m_levels->ApplyFixedLevel();
    PublishDifficultySummary(false);
    // Nothing is judged before the song audio reports where it is.
    if (m_songPositionKnown) {
        const float windowEnd = GetWindowEndTime(m_levels->noteLookAhead);
        m_spawner->anchorLead = GetAnchorLead();
        m_spawner->anchorBlend = GetAnchorBlend();
        m_spawner->UpdateAnchors(t, windowEnd);
        SpawnNotes(windowEnd);
        RecycleNoteEntities(t);
        m_judge->settings.autoPlay = IsJudgeAutoPlay();
        m_judge->settings.waitingAutoPlay = IsWaitingAutoPlay();
        m_judge->settings.dynamicDifficulty = m_levels->IsDynamicDifficultyEnabled();
        m_judge->settings.inputCode = GetInputCode();
        m_judge->audioFrozen = IsFrozen();
        m_techniques->autoPlay = IsJudgeAutoPlay();
        m_techniques->inputCode = GetInputCode();
        m_judge->JudgeFrame(t);
    }
    if (IsSongFinished()) return kDone;
    return TQGame_PlaySong::UpdateSong();
}

void TQGame_PlaySong_Flow::OnSongEnd() {
    // What is still on the highway when the song ends was not played.
    if (m_judge != nullptr) {
        for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot) {
            TQGem* gem = m_notes.At(slot);
            if (gem == nullptr || gem->isDone || !gem->IsJudgeable()) continue;
            gem->isDone = true;
            BookNoteResult(gem->isHit, *gem);
        }
    }
    TQGame_PlaySong::OnSongEnd();
    TakeResults();
}

void TQGame_PlaySong_Flow::Restart() {
    TQGame_PlaySong::Restart();
    if (m_judge != nullptr) m_judge->Reset();
    if (m_book != nullptr) m_book->Reset();
    for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot)
        if (TQGem* gem = m_notes.At(slot)) ReleaseNote(*gem);
    m_notes.Clear();
    m_bookings.clear();
    if (m_levels != nullptr) {
        SyncLevelSettings();
        m_levels->ApplyFixedLevel();
    }
    RestartSpawning();
}

void TQGame_PlaySong_Flow::FailNotesInWindow(float songTime) {
    if (m_judge != nullptr) m_judge->FailNotesInWindow(songTime);
}

void TQGame_PlaySong_Flow::RebuildNoteLists() {
    // Notes from the resume point on come back as the song reaches them;
    // earlier ones were booked already.
    for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot)
        if (TQGem* gem = m_notes.At(slot)) ReleaseNote(*gem);
    m_notes.Clear();
    RestartSpawning();
}

void TQGame_PlaySong_Flow::ClearNoteLists() {
    for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot)
        if (TQGem* gem = m_notes.At(slot)) ReleaseNote(*gem);
    m_notes.Clear();
}

void TQGame_PlaySong_Flow::DisplayScore() {
    if (m_book != nullptr) m_book->DisplayScore();
}

void TQGame_PlaySong_Flow::ResetAnchors() {
    if (m_spawner != nullptr) m_spawner->ResetAnchors();
}

void TQGame_PlaySong_Flow::BookNoteResult(bool hit, TQGem& gem) {
    if (m_book == nullptr) return;
    if (gem.noteRecord != nullptr) ++m_bookings[gem.noteRecord];
    m_book->BookNoteResult(hit, gem);
}

void TQGame_PlaySong_Flow::UpdateTechniqueEvents(TQGem& gem) {
    if (m_techniques != nullptr) m_techniques->UpdateTechniqueEvents(gem, m_songTime);
}

void TQGame_PlaySong_Flow::EndTechniqueEvents(TQGem& gem) {
    if (m_techniques != nullptr) m_techniques->EndTechniqueEvents(gem, m_songTime);
}

//===--- [SECTION] levels and dynamic difficulty -----------------------===//

void TQGame_PlaySong_Flow::SyncLevelSettings() {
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

void TQGame_PlaySong_Flow::ApplyFixedLevel() {
    if (m_levels == nullptr) return;
    SyncLevelSettings();
    m_levels->ApplyFixedLevel();
}

void TQGame_PlaySong_Flow::ApplyDynamicDifficulty() {
    if (m_levels == nullptr) return;
    SyncLevelSettings();
    m_levels->ApplyDynamicDifficulty();
    // Without tables the fixed level plays instead.
    StartPhrasesAtFixedLevel();
}

void TQGame_PlaySong_Flow::ResetDynamicDifficulty() {
    if (m_levels != nullptr) m_levels->ResetDynamicDifficulty();
}

void TQGame_PlaySong_Flow::LoadDifficultyProfile() {
    if (m_levels == nullptr) return;
    SyncLevelSettings();
    m_levels->LoadDifficultyProfile(DifficultyPort().GetProfileKey(GetPlayerIndex()));
    StartPhrasesAtFixedLevel();
}

void TQGame_PlaySong_Flow::SaveDifficultyProfile() {
    if (m_levels == nullptr) return;
    m_levels->SaveDifficultyProfile(DifficultyPort().GetProfileKey(GetPlayerIndex()));
}

void TQGame_PlaySong_Flow::PublishDifficultySummary(bool init) {
    if (m_levels == nullptr) return;
    const double now = Scripts().GetFrameTime();
    float delta = kDefaultFrameDelta;
    if (m_lastFrameTime >= 0.0 && now > m_lastFrameTime)
        delta = static_cast<float>(now - m_lastFrameTime);
    m_lastFrameTime = now;
    m_levels->audioFrozen = IsFrozen();
    m_levels->PublishDifficultySummary(init, delta);
}

void TQGame_PlaySong_Flow::UpdatePhraseLevels(int32_t iteration) {
    if (m_levels != nullptr) m_levels->UpdatePhraseLevels(iteration);
}

bool TQGame_PlaySong_Flow::IsDynamicDifficultyEnabled() {
    return m_levels != nullptr && m_levels->IsDynamicDifficultyEnabled();
}

void TQGame_PlaySong_Flow::ProbeDifficulty(float t) {
    if (m_levels != nullptr && m_judge != nullptr)
        m_levels->Probe(t, m_judge->settings.instrument, GetInputCode());
}

//===--- [SECTION] simulation run ---------------------------------------===//

namespace {

// The simulation plays a little past the song's end, so the last gems are
// recycled.
constexpr float kSimulationTail = 20.0f;
constexpr int32_t kSimulationSubSteps = 30;

}  // namespace

int32_t TQGame_PlaySong_Flow::GetCurrentAnchorFret() const {
    return m_spawner != nullptr ? m_spawner->currentFret : -1;
}

void TQGame_PlaySong_Flow::RunGuitarSimulation() {
    BuildJudgingRoad();
    BeginSimulation();
    for (const float level : {1.0f, 9.0f, 17.0f, 25.0f}) {
        StartSimulationAt(0.0f);
        while (SimulateStep(level) == 1) {
        }
    }
    EndSimulation();
}

void TQGame_PlaySong_Flow::StartSimulationAt(float t) {
    m_simulationClock = t;
    if (m_book != nullptr) m_book->currentIteration = 0;
}

int32_t TQGame_PlaySong_Flow::SimulateStep(float level) {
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

void TQGame_PlaySong_Flow::ClearAllNotes() {
    if (TQArrangementProgress* progress = GetProgress()) progress->ClearPresentationMarks();
    if (m_spawner != nullptr) {
        m_spawner->highwayAnchors.MarkAllStale();
        m_spawner->highwayAnchors.RemoveStale();
        m_spawner->spawned.Clear();
    }
    for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot)
        if (TQGem* gem = m_notes.At(slot)) ReleaseNote(*gem);
    m_notes.Clear();
}

//===--- [SECTION] results ----------------------------------------------===//

void TQGame_PlaySong_Flow::TakeResults() {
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
    m_results.score = m_book->totalScore;
    m_results.finished = true;
    TOV_LOG(tov::kLogLvl0,
            "flow: %d notes at the played levels, %d booked (%d more than once), %.0f hits, "
            "%.0f misses, accuracy %.2f, score %.0f",
            m_results.playedNotes, m_results.bookedNotes, m_results.doubleBooked,
            static_cast<double>(m_results.hits), static_cast<double>(m_results.misses),
            static_cast<double>(m_results.accuracy), m_results.score);
}

//===--- [SECTION] ports over the game's own ----------------------------===//

void TQGame_PlaySong_Flow::SendEvent(const char* name, const TQEventArgs* arguments) {
    if (arguments == nullptr || arguments->values.empty()) {
        Scripts().SendEvent(name);
        return;
    }
    tov::DataStream stream;
    if (!arguments->WriteTo(stream)) return;
    stream.Seek(0);
    Scripts().SendEventWithArguments(name, stream, false);
}

void TQGame_PlaySong_Flow::SendGameEvent(const char* name, const TQEventArgs& arguments) {
    if (arguments.values.empty()) {
        Scripts().SendGameEvent(name);
        return;
    }
    tov::DataStream stream;
    if (!arguments.WriteTo(stream)) return;
    stream.Seek(0);
    Scripts().SendEventWithArguments(name, stream, true);
}

void TQGame_PlaySong_Flow::SetFloatProperty(uint32_t id, float value) {
    Scripts().WriteFloat(TQScriptEntity::kGame, id, value);
}

void TQGame_PlaySong_Flow::SetDoubleProperty(uint32_t id, double value) {
    Scripts().WriteDouble(TQScriptEntity::kGame, id, value);
}

void TQGame_PlaySong_Flow::SetIntProperty(uint32_t id, int32_t value) {
    Scripts().WriteInt(TQScriptEntity::kGame, id, value);
}

void TQGame_PlaySong_Flow::SetStringProperty(uint32_t id, const char* value) {
    Scripts().WriteText(TQScriptEntity::kGame, id, value);
}

double TQGame_PlaySong_Flow::ReadDoubleProperty(uint32_t) {
    // Bonus points come from scripts this mode does not run.
    return 0.0;
}

void TQGame_PlaySong_Flow::ResetProperty(uint32_t id) {
    Scripts().RemoveProperty(TQScriptEntity::kGame, id);
}

void TQGame_PlaySong_Flow::PostEvent(const char* name) {
    Audio().PostEvent(name, false);
}

void TQGame_PlaySong_Flow::SetStoredRTPCValue(const char* name, float value) {
    Audio().SetStoredParameter(name, value);
}
