/*
 * Shared base of the riff practice modes: it chooses a section of the song, keeps its phrase
 * levels and restarts attempts at its start. ChooseSection fills m_section, the times and the note
 * count; ApplyLevels copies the section's levels into the arrangement progress, from which
 * BuildPhraseLevels prepares the chart. RestartAttempt leads back to the intro and StartSongAudio,
 * which protects those levels from the song game's own restart. When a game ends,
 * ReportSessionStats passes the phrases to the mode's action, while ReportCareer and
 * BeginPerformance deliver the result.
 */
#include "game/play/RiffGame.h"

#include "game/play/PlayNextItems.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "data/json/JSONKey.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/GameplayHelpers.h"
#include "game/play/NoteBook.h"
#include "game/play/NoteJudge.h"
#include "game/play/PhraseLevels.h"
#include "game/play/PhraseStatsReport.h"
#include "game/play/SongData.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"
#include "tov/Streams/DataStream.h"

//===--- [SECTION] companions: the practice steps ----------------------===//

class TQGame_PlaySong_Riff::Companions : public ITQModeCompanions,
                                         public TQPracticePresentationHost {
public:
    // Created in the game's initialiser list and handed m_flowPorts there, so m_flowPorts has to
    // stay declared ahead of m_companions.
    explicit Companions(TQGame_PlaySong_Riff& game)
        : TQPracticePresentationHost(game, game.m_flowPorts), m_game(game) {}

    bool StepPresentation(TQPresentation which) override {
        return TQStepPracticePresentation(m_game.m_steps, which, *this);
    }
    // The steps wait by the time between the game's ticks.
    double GetFrameTime() override { return frameDelta; }

    // A negative value means there has been no tick yet, which makes the first delta 0.
    double frameClock = -1.0;  // the session's frame time at the last tick
    double frameDelta = 0.0;

private:
    TQGame_PlaySong_Riff& m_game;
};

namespace {

// One shared career object that takes the place of a null pointer, so m_career can be used without
// a null check.
ITQRiffCareer& NoCareer() {
    static ITQRiffCareer none;
    return none;
}

// One argument of a localised text: "[n]" replaced wherever it stands.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    // The search goes on behind the inserted text. Otherwise a replacement that contains the
    // searched text would be found again and the loop would not end. For "%%" to "%", four signs
    // become two and not one.
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

//===--- [SECTION] construction and ports -------------------------------===//

TQGame_PlaySong_Riff::TQGame_PlaySong_Riff()
    : TQGame_PlaySong(1),
      m_flowPorts(TQCompleteFlowPorts(TQFlowPorts())),
      m_career(&NoCareer()),
      m_steps(TQMakePracticeSteps()),
      m_companions(std::make_unique<Companions>(*this)) {
    // The base gets a plain pointer; m_companions keeps the ownership.
    SetModeCompanions(m_companions.get());
}

// Defined here because Companions is a complete type only in this file, and the owning pointer
// needs that to delete it.
TQGame_PlaySong_Riff::~TQGame_PlaySong_Riff() = default;

void TQGame_PlaySong_Riff::SetFlowPorts(const TQFlowPorts& ports) {
    m_flowPorts = TQCompleteFlowPorts(ports);
}

void TQGame_PlaySong_Riff::SetRiffCareer(ITQRiffCareer* career) {
    m_career = career != nullptr ? career : &NoCareer();
}

//===--- [SECTION] slots --------------------------------------------------===//

bool TQGame_PlaySong_Riff::Init() {
    if (!TQGame_PlaySong::Init()) return false;
    m_sectionStartTime = 0.0f;
    m_sectionEndTime = kDefaultSectionEnd;
    m_recommendation = 0;
    // Without a session entity, or when the read fails, the id stays 0, which the rest of the
    // class takes as "no recommendation".
    if (tun::Entity* session = Data().GetSessionEntity()) {
        tun::EntityID id = 0;
        if (session->GetPropertyValue(playnextids::kCurrentPlayNext, &id, tun::kEntityRefDataType) ==
            0)
            m_recommendation = id;
    }
    return true;
}

bool TQGame_PlaySong_Riff::Tick() {
    const double now = Scripts().GetFrameTime();
    // Worked out before the base tick, so presentation steps run from it see the current delta.
    // Frame times of 10.00 and 10.02 give 0.02; a clock that stands still or jumps back to 9.50
    // gives 0, so a wait is not wound back.
    m_companions->frameDelta = m_companions->frameClock >= 0.0 && now > m_companions->frameClock
                                   ? now - m_companions->frameClock
                                   : 0.0;
    m_companions->frameClock = now;
    if (!TQGame_PlaySong::Tick()) return false;
    UpdateInputState();
    return true;
}

void TQGame_PlaySong_Riff::UpdatePresentation() {
    RestartSection();
}

void TQGame_PlaySong_Riff::RestartSection() {
    // Outside the song state this does nothing, so a level change during an intro or outro does
    // not throw the game back to the song intro.
    if (GetCurrentState() != kPlayStateSong) return;
    RestartAttempt();
    Camera().Reset();
    Camera().SendBehavior(riffprops::kCameraRestart);
}

void TQGame_PlaySong_Riff::OnGameStart() {
    // Opens the way for one new statistics report in this game.
    m_reported = false;
    TQGame_PlaySong::OnGameStart();
}

bool TQGame_PlaySong_Riff::ReportSessionStats() {
    TQSongData* chart = GetChart();
    TQArrangementProgress* progress = GetProgress();
    // m_reported is set only once the chart and progress are there, so a call that comes too early
    // does not use up the one report of the game.
    if (m_reported || chart == nullptr || progress == nullptr) return false;
    m_reported = true;
    TQRiffAction& action = RiffAction();
    action.SetPlayNextRecords(m_career);
    if (m_section.sectionIndex >= 0 && size_t(m_section.sectionIndex) < chart->sections.size()) {
        const TQChartSection& section = chart->sections[size_t(m_section.sectionIndex)];
        action.SetPractisedSection(section.name, section.number);
    } else {
        // Clears a section left in the action by an earlier game; with the number at -1, End marks
        // no record.
        action.SetPractisedSection(nullptr, -1);
    }
    const int32_t index = GetPlayerIndex();
    // Player index 0 is passed as 1 and index 1 as 2; other indices become -1.
    TQReportPhraseStats(Data(), *chart, *progress,
                        index == 0   ? 1
                        : index == 1 ? 2
                                     : -1,
                        GetGameEntity(), GetArrangementId(), &action);
    return false;
}

void TQGame_PlaySong_Riff::OnFeatureIntroStart() {
    TQGame_PlaySong::OnFeatureIntroStart();
    // DestroyHelper fills the object it is given with the results. TransientObject creates the
    // path if needed, so the context is skipped only when there is no transient root.
    if (JSONObjectPtr context = TransientObject("UI.Temp.MenuContextOnSongSuccess"))
        DestroyHelper(context.Get());
}

//===--- [SECTION] levels -------------------------------------------------===//

bool TQGame_PlaySong_Riff::GetMasteryAtLevel(uint32_t level, int32_t& percent) {
    // Cleared first, so the caller reads 0 and not an old value when the section has no
    // iterations.
    percent = 0;
    if (!m_section.HasIterations()) return false;
    percent = TQMasteryAtLevel(level, m_section.maxLevels);
    return true;
}

int32_t TQGame_PlaySong_Riff::GetLevelCount() {
    return m_section.HasIterations() ? TQLevelCount(m_section.maxLevels) : 0;
}

// The result is a level, in spite of the name. Inside the section it comes from m_section: with
// first at 4, iteration 6 reads currentLevels[2]. That relies on currentLevels holding one entry
// for each iteration from first to last. Other iterations use the level of their phrase in the
// progress, with an unset negative level read as 0.
int32_t TQGame_PlaySong_Riff::GetPhraseIterationId(int32_t iteration) const {
    if (m_section.HasIterations() && iteration >= m_section.first && iteration <= m_section.last)
        return m_section.currentLevels[size_t(iteration - m_section.first)];
    const TQSongData* chart = GetChart();
    const TQArrangementProgress* progress = GetProgress();
    if (chart == nullptr || progress == nullptr || iteration < 0 ||
        size_t(iteration) >= chart->phraseIterations.size())
        return 0;
    const int32_t phrase = chart->phraseIterations[size_t(iteration)].phrase;
    if (phrase < 0 || size_t(phrase) >= progress->phraseStates.size()) return 0;
    return std::max(progress->phraseStates[size_t(phrase)].currentLevel, 0);
}

void TQGame_PlaySong_Riff::ApplyLevels() {
    const TQSongData* chart = GetChart();
    TQArrangementProgress* progress = GetProgress();
    if (chart == nullptr || progress == nullptr) return;
    // Entry k belongs to iteration first + k. When two iterations share a phrase, the later one
    // sets currentLevel, while lowestLevel and highestLevel widen to cover both: levels 2 and 5
    // leave current 5, lowest at most 2 and highest at least 5.
    for (size_t k = 0; k < m_section.currentLevels.size(); ++k) {
        const size_t iteration = size_t(m_section.first) + k;
        if (iteration >= chart->phraseIterations.size()) break;
        const int32_t phrase = chart->phraseIterations[iteration].phrase;
        if (phrase < 0 || size_t(phrase) >= progress->phraseStates.size()) continue;
        TQPhraseState& state = progress->phraseStates[size_t(phrase)];
        const int32_t level = m_section.currentLevels[k];
        state.currentLevel = level;
        state.lowestLevel = std::min(state.lowestLevel, level);
        state.highestLevel = std::max(state.highestLevel, level);
    }
    // Comes after the loop, since the phrases are prepared from the levels just written.
    PreparePhrases();
}

void TQGame_PlaySong_Riff::BuildPhraseLevels() {
    const TQSongData* chart = GetChart();
    const TQArrangementProgress* progress = GetProgress();
    TQPhraseLevels* levels = GetLevels();
    if (chart == nullptr || progress == nullptr || levels == nullptr) return;
    // The difficulty the song game publishes is the section's alone.
    if (m_section.HasIterations())
        levels->SetStatsIterations(m_section.first, m_section.last);
    else
        levels->SetStatsIterations(-1, -1);
    // The walk over the iterations is skipped while its inputs are unchanged; the levels already
    // set are only cached again.
    if (PhraseLevelsInPlace(*chart, *progress)) {
        levels->CachePhraseLevels();
        return;
    }
    for (size_t i = 0; i < chart->phraseIterations.size(); ++i) {
        const int32_t phrase = chart->phraseIterations[i].phrase;
        const int32_t top = phrase >= 0 && size_t(phrase) < chart->phrases.size()
                                ? chart->phrases[size_t(phrase)].maxDifficulty
                                : 0;
        // The level is capped by what the phrase offers: a wanted 7 in a phrase with maxDifficulty
        // 4 gives 4. An iteration without a valid phrase has a top of 0. A result below 0 becomes
        // 1.
        int32_t level = std::min(GetPhraseIterationId(int32_t(i)), top);
        if (level < 0) level = 1;
        levels->SetPhraseIterationLevel(int32_t(i), float(level));
    }
    levels->CachePhraseLevels();
    // Recorded after the levels are set and cached, so the kept revision is the one that stands
    // when the walk is over.
    KeepPhraseLevelWalk(*chart, *progress);
    LogPreparedSection(*levels);
}

void TQGame_PlaySong_Riff::LogPreparedSection(const TQPhraseLevels& levels) {
    if (!m_section.HasIterations()) return;
    std::vector<int32_t> prepared;
    for (int32_t i = m_section.first; i <= m_section.last; ++i)
        prepared.push_back(levels.GetPhraseIterationLevel(i));
    // The same levels are logged once and not on each preparation.
    if (prepared == m_loggedSectionLevels) return;
    m_loggedSectionLevels = prepared;
    std::string named;
    for (const int32_t level : prepared)
        named += (named.empty() ? "" : " ") + std::to_string(level);
    TOV_LOG(tov::kLogLvl1, "riff: phrases prepared, iterations %d to %d at levels %s",
            int(m_section.first), int(m_section.last), named.c_str());
}

bool TQGame_PlaySong_Riff::PhraseLevelsInPlace(const TQSongData& chart,
                                               const TQArrangementProgress& progress) const {
    const PhraseLevelWalk& walk = m_phraseWalk;
    // Equal pointers do not prove equal content, because the progress is changed in place. The
    // revision, the sizes, the section's bounds and its levels are therefore compared too. A new
    // input to BuildPhraseLevels has to be added both here and in KeepPhraseLevelWalk, or old
    // levels would stay in use.
    if (!walk.valid || walk.chart != &chart || walk.progress != &progress ||
        walk.progressChart != progress.chart || walk.revision != progress.LevelRevision() ||
        walk.iterations != chart.phraseIterations.size() ||
        walk.phrases != progress.phraseStates.size() || progress.chart == nullptr ||
        walk.levels != progress.chart->levels.size() ||
        walk.hasIterations != m_section.HasIterations() || walk.first != m_section.first ||
        walk.last != m_section.last || walk.sectionLevels != m_section.currentLevels)
        return false;
    // The index is in range for both arrays: phraseLevels was sized from phraseStates, and the
    // check above has just confirmed that the size is the same.
    for (size_t p = 0; p < walk.phraseLevels.size(); ++p)
        if (walk.phraseLevels[p] != progress.phraseStates[p].currentLevel) return false;
    return true;
}

void TQGame_PlaySong_Riff::KeepPhraseLevelWalk(const TQSongData& chart,
                                               const TQArrangementProgress& progress) {
    PhraseLevelWalk& walk = m_phraseWalk;
    // A progress that does not count the chart's iterations reports each
    // walk; it is walked every frame, as before.
    walk.valid = progress.chart != nullptr &&
                 progress.iterationStates.size() == chart.phraseIterations.size();
    walk.chart = &chart;
    walk.progress = &progress;
    walk.progressChart = progress.chart;
    walk.revision = progress.LevelRevision();
    walk.iterations = chart.phraseIterations.size();
    walk.phrases = progress.phraseStates.size();
    walk.levels = progress.chart != nullptr ? progress.chart->levels.size() : 0;
    walk.hasIterations = m_section.HasIterations();
    walk.first = m_section.first;
    walk.last = m_section.last;
    walk.sectionLevels = m_section.currentLevels;
    walk.phraseLevels.resize(progress.phraseStates.size());
    for (size_t p = 0; p < progress.phraseStates.size(); ++p)
        walk.phraseLevels[p] = progress.phraseStates[p].currentLevel;
}

//===--- [SECTION] the section ------------------------------------------===//

TQGame_PlaySong_Riff::Source TQGame_PlaySong_Riff::ChooseSection() {
    const TQSongData* chart = GetChart();
    const TQArrangementProgress* progress = GetProgress();
    m_section = TQRiffSection();
    m_title.clear();
    m_noteCount = 0;
    Source source = Source::kEntityTimes;
    if (chart != nullptr && m_recommendation != 0 &&
        Career().FillRecommendedSection(m_recommendation, *chart, m_section, m_title)) {
        source = Source::kRecommendation;
    } else if (chart != nullptr && progress != nullptr) {
        JSONObjectPtr command = Data().GetGameStartCommand();
        JSONObjectPtr attributes = Data().GetSongAttributes(GetArrangementId());
        TQRiffSectionChoice choice;
        if (TQChooseRiffSection(*chart, *progress, command.Get(), attributes.Get(), m_section,
                                choice)) {
            m_title = choice.title;
            source = Source::kCommand;
        }
    }
    if (source == Source::kEntityTimes) {
        // Emptied again, since an attempt above may have written to the section before it failed.
        m_section = TQRiffSection();
        float start = 0.0f, end = kDefaultSectionEnd;
        ReadEntityFloat(riffprops::kSectionStart, start);
        ReadEntityFloat(riffprops::kSectionEnd, end);
        m_sectionStartTime = start;
        // An end before the start is raised to it: 30 and 20 give a section from 30 to 30. The
        // defaults remain for values that ReadEntityFloat refuses.
        m_sectionEndTime = std::max(start, end);
        m_fromCommand = false;
        m_countSuccess = false;
        return source;
    }
    m_sectionStartTime = m_section.startTime;
    m_sectionEndTime = m_section.endTime;
    m_fromCommand = true;
    m_countSuccess = true;
    // Counted from the chosen section; PostLastNoteSound compares it with the notes judged so far.
    // For entity times it stays 0.
    if (chart != nullptr) m_noteCount = TQSectionNoteCount(*chart, m_section);
    return source;
}

// A title that is already there wins. Otherwise a single phrase lends its name, an interval is
// named by its bounds, and the error text is left for the rest, including a single phrase whose
// index is outside the chart and which is no interval.
void TQGame_PlaySong_Riff::EnsureSectionName() {
    if (!m_title.empty()) return;
    const TQSongData* chart = GetChart();
    if (m_section.isSingle && chart != nullptr && m_section.phrase >= 0 &&
        size_t(m_section.phrase) < chart->phrases.size()) {
        m_title = chart->phrases[size_t(m_section.phrase)].name;
    } else if (m_section.isInterval) {
        const std::string first = std::to_string(m_section.first);
        const std::string last = std::to_string(m_section.last);
        m_title = Localize("$[-1]Interval from [1] to [2]", {first.c_str(), last.c_str()});
    } else {
        m_title = Localize("$[-1]Error");
    }
}

// Moves the playing, smoothed, start and seek positions together, so that no part of the song game
// goes on from an older position.
void TQGame_PlaySong_Riff::SectionTimesToSong() {
    const float start = m_sectionStartTime;
    m_songTime = start;
    m_smoothedSongTime = start;
    m_startPosition = start;
    m_audioStartPosition = start;
    m_seekTarget = start;
    m_endTime = m_sectionEndTime;
}

void TQGame_PlaySong_Riff::StartSongAudio() {
    // The song game's restart puts the phrases back to their start levels;
    // the section's levels are the mode's and stay.
    TQArrangementProgress* progress = GetProgress();
    TQArray<TQPhraseState> phrases;
    if (progress != nullptr) phrases = progress->phraseStates;
    // A song held at a note lets go through the mode, which stops what
    // the freeze started.
    if (IsFrozen()) UnfreezeSongAudio(false);
    TQGame_PlaySong::Restart();
    // The saved levels have to be back before PreparePhrases, or the chart would be prepared at
    // the start levels.
    if (progress != nullptr) progress->phraseStates = phrases;
    PreparePhrases();
    // Comes after Restart, so the section's bounds are the ones left standing when the attempt
    // begins.
    SectionTimesToSong();
    m_lastNotePlayed = false;
}

void TQGame_PlaySong_Riff::RestartAttempt() {
    // Leaving the song state books what is left of the attempt and marks
    // the song ended; the new attempt starts after that.
    if (GetCurrentState() != kPlayStateSongIntro) ChangeState(kPlayStateSongIntro);
    StartSongAudio();
}

void TQGame_PlaySong_Riff::WritePhraseLevels(uint32_t level) {
    m_levelChanged = true;
    // Levels arrive counted from 1 and are stored from 0. With a top of 5, level 3 stores 2, level
    // 6 stores 5, and 9 is capped at 5; level 0 wraps to the largest unsigned number and so also
    // ends at 5.
    const uint32_t wanted = level - 1u;  // 0 wraps to the top
    const TQSongData* chart = GetChart();
    TQArrangementProgress* progress = GetProgress();
    for (size_t k = 0; k < m_section.currentLevels.size(); ++k) {
        // Saved only while the entry is still -1, so after several changes in a row the levels
        // from before the first one are kept. It is done ahead of the checks below, so an entry is
        // saved even if its phrase cannot be written.
        if (m_section.levelsBeforeChange[k] == -1)
            m_section.levelsBeforeChange[k] = m_section.currentLevels[k];
        const size_t iteration = size_t(m_section.first) + k;
        if (chart == nullptr || progress == nullptr || iteration >= chart->phraseIterations.size())
            continue;
        const int32_t phrase = chart->phraseIterations[iteration].phrase;
        if (phrase < 0 || size_t(phrase) >= progress->phraseStates.size()) continue;
        const int32_t top = std::max(m_section.maxLevels[k], 0);
        const int32_t next = wanted < uint32_t(top) ? int32_t(wanted) : top;
        TQPhraseState& state = progress->phraseStates[size_t(phrase)];
        // The level goes to the progress and not to m_section.currentLevels. The caller has to set
        // the section up again afterwards, as SetLevel of the free speed game does.
        state.currentLevel = next;
        state.lowestLevel = std::min(state.lowestLevel, next);
        state.highestLevel = std::max(state.highestLevel, next);
    }
}

void TQGame_PlaySong_Riff::RestoreLevels() {
    m_section.currentLevels =
        TQLevelsOrCurrent(m_section.levelsBeforeChange, m_section.currentLevels);
    // Passes the restored levels on to the progress and the prepared phrases. ApplyLevels only
    // widens the range a phrase has seen, so highestLevel keeps a higher level that was tried in
    // between.
    ApplyLevels();
}

void TQGame_PlaySong_Riff::DropSoundOn(const char* play) {
    // The flag pairs one play event with one stop event; a repeated freeze does not start a second
    // loop on top of the first.
    if (m_speedDropSoundOn) return;
    Sound(play);
    m_speedDropSoundOn = true;
}

void TQGame_PlaySong_Riff::DropSoundOff(const char* stop) {
    if (!m_speedDropSoundOn) return;
    Sound(stop);
    m_speedDropSoundOn = false;
}

//===--- [SECTION] the attempt ------------------------------------------===//

float TQGame_PlaySong_Riff::AttemptHits() const {
    return GetBook() != nullptr ? GetBook()->allHits : 0.0f;
}

float TQGame_PlaySong_Riff::AttemptMisses() const {
    return GetBook() != nullptr ? GetBook()->allMisses : 0.0f;
}

void TQGame_PlaySong_Riff::UpdateCommon(TQJudgeStyle style) {
    // While the song is held, its time and beats stand still, but the note road is still updated
    // so that the judge can see the awaited note being played.
    if (!IsFrozen()) {
        SyncSongTime();
        FindBeats(m_songTime);
    }
    if (HasJudgingRoad()) UpdateNoteRoad(style);
}

void TQGame_PlaySong_Riff::PostLastNoteSound(float judged, bool failed, const char* failSound,
                                             const char* maxSound, const char* upSound) {
    // Sounds once per attempt, in the frame in which the judged notes reach the section's count;
    // StartSongAudio clears the flag. The sum is a float and is cut to a whole number first.
    if (m_lastNotePlayed || int32_t(judged) != m_noteCount) return;
    m_lastNotePlayed = true;
    Sound(failed ? failSound : Mastery() == 100 ? maxSound : upSound);
}

void TQGame_PlaySong_Riff::JudgeNotes(float t, bool& waiting, int32_t& unfreeze) {
    const TQNoteJudge* judge = GetJudge();
    if (judge != nullptr) {
        const TQNoteList& notes = GetNotes();
        for (size_t slot = 0; slot < notes.SlotCount(); ++slot) {
            // Slots can be empty, hence the null check. A note whose technique has ended loses its
            // mark before the judge picks the current note.
            TQGem* gem = notes.At(slot);
            if (gem != nullptr && gem->isForcedCurrent && gem->techniqueEnded)
                gem->isForcedCurrent = false;
        }
        // The judge lays out a note's steps while it is current and not yet
        // marked; the mark follows, so the steps are kept from then on.
        TQGem* current = judge->PickCurrentNote();
        if (current != nullptr && !current->isForcedCurrent &&
            (!current->stepQueue.empty() || current->isHit))
            current->isForcedCurrent = true;
    }
    // Runs last, so the song game judges with the marks as updated in this frame.
    TQGame_PlaySong::JudgeNotes(t, waiting, unfreeze);
}

//===--- [SECTION] entity, events, sounds and texts -----------------------===//

void TQGame_PlaySong_Riff::ReadCount(uint32_t property, uint32_t& value) {
    tun::Entity* entity = GetGameEntity();
    uint32_t read = 0;
    // On failure value is left as it was, so callers put their default in it before the call.
    if (entity == nullptr ||
        entity->GetPropertyValue(property, &read, tun::UInt32Type::kDataType) != 0)
        return;
    // Counts are small; a huge one is a broken property, not a wish.
    if (read > 1000u) {
        TOV_LOG(tov::kLogErr2, "riff: a count of %u (property 0x%08X) refused", read, property);
        return;
    }
    value = read;
}

bool TQGame_PlaySong_Riff::ReadEntityFloat(uint32_t property, float& value) {
    tun::Entity* entity = GetGameEntity();
    float read = 0.0f;
    if (entity == nullptr ||
        entity->GetPropertyValue(property, &read, tun::Float32Type::kDataType) != 0)
        return false;
    // An infinite or NaN time would spoil the comparisons and positions built on it, so it is
    // treated like a missing property.
    if (!std::isfinite(read)) {
        TOV_LOG(tov::kLogErr2, "riff: property 0x%08X holds no number", property);
        return false;
    }
    value = read;
    return true;
}

bool TQGame_PlaySong_Riff::HasRecommendation() const {
    // The id alone is not enough; the career must also still know the recommendation.
    return m_recommendation != 0 && m_career->RecommendationExists(m_recommendation);
}

void TQGame_PlaySong_Riff::Event(const char* name) {
    Scripts().SendEvent(name);
}

void TQGame_PlaySong_Riff::Event(const char* name, const tov::DataStream& arguments) {
    Scripts().SendEventWithArguments(name, arguments, false);
}

void TQGame_PlaySong_Riff::Sound(const char* name) {
    Audio().PostEvent(name, false);
}

tov::utf8string TQGame_PlaySong_Riff::Localize(const char* text,
                                               std::initializer_list<const char*> arguments) {
    std::string out = Data().Localize(text).c_str();
    int32_t n = 1;
    // Arguments are numbered from 1 and a null one becomes empty text. "at [2]%% speed" with
    // "Solo" and "87.5" gives "at 87.5% speed"; an argument the text does not mention is ignored.
    // The replacements run one after the other, so a "[2]" inside the first argument would be
    // filled in as well.
    for (const char* argument : arguments)
        ReplaceAll(out, "[" + std::to_string(n++) + "]", argument != nullptr ? argument : "");
    ReplaceAll(out, "%%", "%");
    return tov::utf8string(out.c_str());
}

void TQGame_PlaySong_Riff::ReportCareer(bool success) {
    // Completion depends on where the section came from and not on success: a failed run of a
    // commanded section is completed but does not set succeeded. Both flags are only raised here,
    // so an earlier success is not taken back by a later failure. The recommendation check needs
    // the flag from this line.
    if (m_fromCommand) m_careerResult.completed = true;
    if (success && m_countSuccess) m_careerResult.succeeded = true;
    if (m_recommendation != 0 && m_careerResult.completed)
        Career().MarkRecommendationCompleted(m_recommendation);
    Career().ReportResult(m_careerResult);
}

JSONObjectPtr TQGame_PlaySong_Riff::BeginPerformance(JSONObject& object, bool success,
                                                     int32_t masteryLast, int32_t masteryCurrent,
                                                     const char* sound) {
    JSONObjectPtr performance;
    // An existing Performance object is reused, so members set elsewhere survive; a missing or
    // null one is created.
    if (!object.GetObjectMember(JSONKey::Intern("Performance"), performance) ||
        performance == nullptr)
        performance = object.SetNewObjectMember(JSONKey::Intern("Performance"));
    performance->SetBoolMember(JSONKey::Intern("Success"), success);
    performance->SetNumberMember(JSONKey::Intern("MasteryLast"), masteryLast);
    performance->SetNumberMember(JSONKey::Intern("MasteryCurrent"), masteryCurrent);
    // The texts are those the mode stored when its challenge ended, so that step has to come
    // before the results are written.
    performance->SetStringMember(JSONKey::Intern("Header"), m_header.c_str());
    performance->SetStringMember(JSONKey::Intern("SubHeader"), m_subHeader.c_str());
    JSONObjectPtr audio = performance->SetNewObjectMember(JSONKey::Intern("AudioEvents"));
    audio->SetStringMember(JSONKey::Intern("Command"), "PlaySound");
    audio->SetStringMember(JSONKey::Intern("EventName"), sound);
    // Returned so that the mode can add its own members, as the free speed game does with
    // BestSpeed.
    return performance;
}

JSONObjectPtr TQGame_PlaySong_Riff::TransientObject(const char* path) {
    JSONObjectPtr node = Data().GetTransientRoot();
    std::string rest = path;
    // Takes one name per round: "UI.Temp.MenuContextOnSongSuccess" goes through UI and Temp to the
    // last object, and creates what is missing on the way. A null root skips the loop and is
    // returned as null.
    while (node != nullptr && !rest.empty()) {
        const size_t dot = rest.find('.');
        const std::string name = rest.substr(0, dot);
        // Without a further dot the rest becomes empty, which ends the loop after this name.
        rest = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
        JSONObjectPtr child;
        if (!node->GetObjectMember(JSONKey::Intern(name.c_str()), child) || child == nullptr)
            child = node->SetNewObjectMember(JSONKey::Intern(name.c_str()));
        node = child;
    }
    return node;
}
