#include "game/play/SongFlowGame.h"

#include <algorithm>
#include <limits>

#include "game/play/ArrangementProgress.h"
#include "game/play/GameRegistry.h"
#include "game/play/SongData.h"
#include "tov/Log/Log.h"
#include "tov/Streams/DataStream.h"

namespace {

TQGame* MakeFlowGame() {
    return new TQGame_PlaySong_Flow();
}

constexpr float kSpawnFromStart = std::numeric_limits<float>::lowest();

}  // namespace

TQGame_PlaySong_Flow::TQGame_PlaySong_Flow(uint16_t playerNumber)
    : TQGame_PlaySong(playerNumber) {}

TQGame_PlaySong_Flow::~TQGame_PlaySong_Flow() {
    // The judge, the spawner and the book point into the progress the base
    // releases.
    m_judge.reset();
    m_spawner.reset();
    m_book.reset();
}

bool TQGame_PlaySong_Flow::Register() {
    return TQRegisterGameType("TQGame_PlaySong_Flow", &MakeFlowGame);
}

bool TQGame_PlaySong_Flow::RefreshArrangement() {
    const bool allowed = TQGame_PlaySong::RefreshArrangement();
    if (!LoadArrangement()) return false;
    return allowed;
}

int32_t TQGame_PlaySong_Flow::PlayedLevelOfPhrase(int32_t phrase) const {
    const TQSongData* chart = GetChart();
    if (chart == nullptr || chart->levels.empty()) return -1;
    int32_t level = static_cast<int32_t>(chart->levels.size()) - 1;
    if (phrase >= 0 && static_cast<size_t>(phrase) < chart->phrases.size())
        level = std::min(level, chart->phrases[static_cast<size_t>(phrase)].maxDifficulty);
    if (GetRequestedLevel() >= 0) level = std::min(level, GetRequestedLevel());
    return std::max(level, 0);
}

void TQGame_PlaySong_Flow::LoadSongData() {
    m_judge.reset();
    m_spawner.reset();
    m_book.reset();
    TQGame_PlaySong::LoadSongData();
    TQSongData* chart = GetChart();
    TQArrangementProgress* progress = GetProgress();
    if (chart == nullptr || progress == nullptr) return;
    for (size_t p = 0; p < progress->phraseStates.size(); ++p) {
        TQPhraseState& phrase = progress->phraseStates[p];
        phrase.startLevel = PlayedLevelOfPhrase(static_cast<int32_t>(p));
        phrase.currentLevel = phrase.startLevel;
        phrase.lowestLevel = phrase.startLevel;
        phrase.highestLevel = phrase.startLevel;
    }
    for (size_t i = 0; i < chart->phraseIterations.size(); ++i)
        progress->SetIterationLevel(static_cast<int32_t>(i),
                                    PlayedLevelOfPhrase(chart->phraseIterations[i].phrase));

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
    m_book = std::make_unique<TQNoteBook>(*progress, entity, bookingHooks);
    m_judge = std::make_unique<TQNoteJudge>(m_notes, *chart, judgeHooks);
    m_judge->settings.inputCode = GetInputCode();
    m_spawner = std::make_unique<TQNoteSpawner>(*chart, *progress, m_notes, m_noHighway, nullptr,
                                                m_book->currentIteration);
    m_spawner->offsets = m_offsets;
    const bool bass = chart->arrangementType == "Bass" || chart->arrangementType == "ArticulationBass";
    m_spawner->guitarClass = bass ? 2 : 1;
    PreparePlayedNotes();
}

void TQGame_PlaySong_Flow::PreparePlayedNotes() {
    m_played.clear();
    const TQSongData* chart = GetChart();
    if (chart == nullptr) return;
    for (size_t level = 0; level < chart->levels.size(); ++level) {
        for (const TQChartNote& note : chart->levels[level].notes) {
            if (PlayedLevelOfPhrase(note.phrase) == static_cast<int32_t>(level) &&
                TQNoteSpawner::HasOwnGem(note))
                m_played.push_back(&note);
        }
    }
    std::stable_sort(m_played.begin(), m_played.end(),
                     [](const TQChartNote* a, const TQChartNote* b) { return a->time < b->time; });
    m_bookings.assign(m_played.size(), 0);
    RestartSpawning();
    m_results = TQFlowResults();
    m_results.playedNotes = static_cast<int32_t>(m_played.size());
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
    for (size_t i = 0; i < m_played.size(); ++i)
        if (m_bookings[i] > 0) m_spawner->spawned.Add(m_played[i], nullptr);
}

void TQGame_PlaySong_Flow::ReleaseFinishedGems() {
    for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot) {
        const TQGem* gem = m_notes.At(slot);
        if (gem != nullptr && gem->isDone) m_notes.Release(slot);
    }
}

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
    // Nothing is judged before the song audio reports where it is.
    if (m_songPositionKnown) {
        SpawnNotes(t + kSpawnLead);
        m_judge->settings.autoPlay = IsAutoPlay();
        m_judge->settings.waitingAutoPlay = IsAutoPlay();
        m_judge->JudgeFrame(t);
        ReleaseFinishedGems();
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

void TQGame_PlaySong_Flow::TakeResults() {
    if (m_book == nullptr) return;
    m_results.bookedNotes = 0;
    m_results.doubleBooked = 0;
    for (int32_t count : m_bookings) {
        if (count > 0) ++m_results.bookedNotes;
        if (count > 1) ++m_results.doubleBooked;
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

void TQGame_PlaySong_Flow::Restart() {
    TQGame_PlaySong::Restart();
    if (m_judge != nullptr) m_judge->Reset();
    if (m_book != nullptr) m_book->Reset();
    m_bookings.assign(m_played.size(), 0);
    RestartSpawning();
}

void TQGame_PlaySong_Flow::FailNotesInWindow(float songTime) {
    if (m_judge != nullptr) m_judge->FailNotesInWindow(songTime);
}

void TQGame_PlaySong_Flow::RebuildNoteLists() {
    // Notes from the resume point on come back as the song reaches them;
    // earlier ones were booked already.
    m_notes.Clear();
    RestartSpawning();
}

void TQGame_PlaySong_Flow::ClearNoteLists() {
    m_notes.Clear();
}

void TQGame_PlaySong_Flow::DisplayScore() {
    if (m_book != nullptr) m_book->DisplayScore();
}

void TQGame_PlaySong_Flow::BookNoteResult(bool hit, TQGem& gem) {
    if (m_book == nullptr) return;
    const auto found = std::lower_bound(
        m_played.begin(), m_played.end(), gem.noteRecord,
        [](const TQChartNote* a, const TQChartNote* b) { return a->time < b->time; });
    for (auto it = found; it != m_played.end() && (*it)->time == gem.noteRecord->time; ++it) {
        if (*it == gem.noteRecord) {
            ++m_bookings[static_cast<size_t>(it - m_played.begin())];
            break;
        }
    }
    m_book->BookNoteResult(hit, gem);
}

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
