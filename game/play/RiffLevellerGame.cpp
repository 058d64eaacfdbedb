/*
 * Plays one section repeatedly and raises its difficulty a level each time an attempt is judged
 * good enough. OnGameStart reads the limits and sets the section up, OnSongStart clears the counts
 * of each attempt, and UpdateSong watches hits, misses and time until EndAttempt judges it.
 * EndAttempt either restarts the attempt, with raised or unchanged levels, or ends the challenge.
 * The section's current and best levels are the shared state: scripts may move the current ones
 * through SetLevel, and OnGameEnd puts the best ones back when the change was not earned.
 */
#include "game/play/RiffLevellerGame.h"

#include <algorithm>
#include <string>

#include "game/play/NoteBook.h"
#include "tov/Streams/DataStream.h"

namespace {

constexpr const char* kLevellerLevelUp = "Play_VevoDuvaruri_Leveller_InGame_LevelUp";
constexpr const char* kLevellerTryAgain = "Play_VevoDuvaruri_Leveller_InGame_TryAgain";

}  // namespace

TQGame_PlaySong_Riff_Leveller::TQGame_PlaySong_Riff_Leveller() = default;

// The section is chosen afresh here, but with its best levels kept, before the shared restart uses
// it.
void TQGame_PlaySong_Riff_Leveller::UpdatePresentation() {
    SetupSection(false);
    RestartSection();
}

void TQGame_PlaySong_Riff_Leveller::OnGameStart() {
    m_attemptsLeft = kDefaultAttempts;
    m_errorLimit = kDefaultErrorLimit;
    ReadCount(riffprops::kAttempts, m_attemptsLeft);
    ReadCount(riffprops::kErrorLimit, m_errorLimit);
    m_lastNotePlayed = false;
    m_noteCount = -1;
    // SetupSection clears only the first of these two; the mastery at the first start must survive
    // section restarts, since the results compare against it.
    m_masteryAtStart = m_masteryAtFirstStart = -1;
    m_hasResult = false;
    m_setupDone = false;
    m_levelChanged = false;
    SetupSection(true);
    TQGame_PlaySong_Riff::OnGameStart();
}

void TQGame_PlaySong_Riff_Leveller::SetupSection(bool resetBest) {
    // A copy, because ChooseSection fills the section anew.
    const std::vector<int32_t> best = m_section.bestLevels;
    m_introSent = false;
    m_masteryAtStart = -1;
    // Goes by the recommendation held before ChooseSection runs, and replaces the attempt count
    // read from the entity.
    if (m_recommendation != 0) m_attemptsLeft = kDefaultAttempts;
    ChooseSection();
    // The old best levels fit only a section with the same number of iterations; otherwise the
    // newly chosen ones stand.
    if (!resetBest && best.size() == m_section.bestLevels.size()) m_section.bestLevels = best;
    EnsureSectionName();
    ApplyLevels();
    SectionTimesToSong();
    // Once per game, as only OnGameStart clears the flag; a section restart leaves this record
    // alone.
    if (!m_setupDone) {
        m_setupDone = true;
        if (JSONObjectPtr context = TransientObject("UI.Temp.MenuContextOnSongSuccess"))
            DestroyHelper(context.Get());
    }
}

void TQGame_PlaySong_Riff_Leveller::OnSongStart() {
    m_lastNotePlayed = false;
    m_lastIteration = -1;
    SectionTimesToSong();
    // These belong to one attempt. Left over from the previous one, old misses would spoil the
    // accuracy and an old clean iteration would count again.
    m_maxMisses = m_maxHits = 0.0f;
    m_missesAtIteration = m_hitsAtIteration = 0.0f;
    m_cleanIteration = 0.0f;
    TQGame_PlaySong::OnSongStart();
    Camera().Reset();
    if (const TQSongData* chart = GetChart()) m_noteCount = TQSectionNoteCount(*chart, m_section);
    // Sent at the first attempt after a section setup, not at each retry.
    if (!m_introSent) {
        m_introSent = true;
        tov::DataStream arguments;
        arguments.WriteUInt32(m_attemptsLeft);
        Event("OnLevellerIntro", arguments);
    }
    m_masteryAtStart = Mastery();
    if (m_masteryAtFirstStart == -1) m_masteryAtFirstStart = m_masteryAtStart;
}

int32_t TQGame_PlaySong_Riff_Leveller::UpdateSong() {
    if (GetChart() == nullptr) return kStay;
    UpdateCommon(TQJudgeStyle::kTimed);
    const float misses = AttemptMisses();
    const float hits = AttemptHits();
    // The highest counts seen are kept, so a count that drops during the attempt does not change
    // its judgement.
    m_maxMisses = std::max(m_maxMisses, misses);
    m_maxHits = std::max(m_maxHits, hits);
    const int32_t current = GetBook() != nullptr ? GetBook()->currentIteration : -1;
    // On moving to a later iteration, the counts gained since the last move belong to the part
    // just left. With 4 misses and 20 hits then, and 4 and 26 now, it had 6 hits and no miss, so
    // it is clean.
    if (current > m_lastIteration) {
        if (misses - m_missesAtIteration == 0.0f && hits - m_hitsAtIteration > 0.0f)
            m_cleanIteration = 100.0f;
        m_lastIteration = current;
        m_missesAtIteration = misses;
        m_hitsAtIteration = hits;
    }
    PostLastNoteSound(m_maxHits + m_maxMisses, m_maxMisses != 0.0f,
                      "Play_VevoDuvaruri_Leveller_InGame_LastNote_Fail",
                      "Play_VevoDuvaruri_Leveller_InGame_LastNote_LevelMax",
                      "Play_VevoDuvaruri_Leveller_InGame_LastNote_LevelUp");
    {
        tov::DataStream arguments;
        arguments.WriteUInt32(m_attemptsLeft);
        arguments.WriteInt32(Mastery());
        Event("OnLevellerUpdate", arguments);
    }
    // The limit itself is already too many: with 3, the third miss stops the attempt.
    const bool tooManyErrors = misses >= float(m_errorLimit);
    // The last attempt is not restarted here; it falls through to EndAttempt, which settles the
    // challenge.
    if (tooManyErrors && m_attemptsLeft > 1) {
        --m_attemptsLeft;
        Event("OnLevellerPerformanceTooManyError");
        RestartAttempt();
        TQGame_PlaySong::UpdateSong();
        return kStay;
    }
    if (!IsSongFinished() && !(m_songTime >= m_sectionEndTime) && m_attemptsLeft != 0 &&
        !tooManyErrors) {
        TQGame_PlaySong::UpdateSong();
        return kStay;
    }
    return EndAttempt() ? kStay : kDone;
}

// Needs both an accuracy strictly above the pass mark and at least one iteration without a miss. 9
// hits and 1 miss give 0.9 to compare; an attempt with nothing judged fails, which also avoids
// dividing by zero.
bool TQGame_PlaySong_Riff_Leveller::AttemptSucceeded() const {
    const double judged = double(m_maxHits) + double(m_maxMisses);
    if (!(judged > 0.0)) return false;
    return double(m_maxHits) / judged > kPassAccuracy && m_cleanIteration == 100.0f;
}

// Returns true when another attempt follows and false when the challenge is over, which UpdateSong
// turns into kStay or kDone.
bool TQGame_PlaySong_Riff_Leveller::EndAttempt() {
    const bool success = AttemptSucceeded();
    m_lastSuccess = success;
    // Only a failure costs an attempt; the zero test keeps the unsigned count from wrapping.
    if (!success && m_attemptsLeft != 0) --m_attemptsLeft;
    if (!success && m_attemptsLeft == 0) {
        m_hasResult = true;
        ReportCareer(false);
        EnsureSectionName();
        return false;
    }
    if (success && Mastery() == 100) {
        Event("OnLevellerPerformanceMaxed");
        tov::DataStream arguments;
        arguments.WriteUInt32(m_attemptsLeft);
        arguments.WriteInt32(100);
        Event("OnLevellerUpdate", arguments);
        m_hasResult = true;
        ReportCareer(true);
        m_action.completed = m_careerResult.completed;
        EnsureSectionName();
        return false;
    }
    if (success) {
        // Each iteration rises by one up to its own maximum: levels 2 and 4 with maxima 5 and 4
        // become 3 and 4. The best levels take in the level just reached, before it has been
        // played.
        for (size_t k = 0; k < m_section.currentLevels.size(); ++k) {
            int32_t& level = m_section.currentLevels[k];
            level = std::min(level + 1, m_section.maxLevels[k]);
            m_section.bestLevels[k] = std::max(m_section.bestLevels[k], level);
        }
        m_hasResult = true;
        // The success confirms levels set through SetLevel, so OnGameEnd no longer takes them
        // back.
        m_levelChanged = false;
        Event("OnLevellerPerformanceSuccess");
        Sound(kLevellerLevelUp);
    } else {
        Event("OnLevellerPerformanceIncomplete");
        Sound(kLevellerTryAgain);
    }
    RestartAttempt();
    // Reached at the first success below full mastery; later attempts find it marked.
    if (m_hasResult && !m_recommendationMarked) MarkRecommendation();
    ApplyLevels();
    return true;
}

void TQGame_PlaySong_Riff_Leveller::MarkRecommendation() {
    if (m_fromCommand) m_careerResult.completed = true;
    if (m_countSuccess) m_careerResult.succeeded = true;
    if (m_recommendation != 0) Career().MarkRecommendationCompleted(m_recommendation);
    m_recommendationMarked = true;
}

int32_t TQGame_PlaySong_Riff_Leveller::BestMastery() const {
    return TQLevelMastery(TQLevelsOrCurrent(m_section.bestLevels, m_section.currentLevels),
                          m_section.maxLevels);
}

// The best levels can also lie below the current ones, after SetLevel raised them without a
// success.
void TQGame_PlaySong_Riff_Leveller::RestoreLevels() {
    m_section.currentLevels = TQLevelsOrCurrent(m_section.bestLevels, m_section.currentLevels);
    ApplyLevels();
}

void TQGame_PlaySong_Riff_Leveller::OnGameEnd() {
    // The record is filled before RestoreLevels, because its texts name the mastery that was
    // played, not the one put back.
    if (JSONObjectPtr context = TransientObject("UI.MenuContext")) DestroyHelper(context.Get());
    const int32_t mastery = Mastery();
    const int32_t best = BestMastery();
    // A success at 100% leaves EndAttempt before the best levels are raised or the change flag
    // cleared, so without this test earned full levels would be reset.
    const bool full = mastery == 100 && m_lastSuccess;
    if ((m_levelChanged && !full) || best > mastery) RestoreLevels();
    ReportCareer(m_hasResult && m_lastSuccess);
    m_action.completed = m_careerResult.completed;
    m_action.keepLevels = m_section.HasIterations();
    TQGame_PlaySong::OnGameEnd();
}

void TQGame_PlaySong_Riff_Leveller::OnPresentOutroEnd() {
    Event("OnEndOfSong");
    TQGame_PlaySong::OnPresentOutroEnd();
}

// Also sets the header and subheader as it picks the outcome, so the order of the cases matters: a
// best mastery above the current one wins over the others.
bool TQGame_PlaySong_Riff_Leveller::DestroyHelper(JSONObject* object) {
    if (object == nullptr) return false;
    const int32_t start = TQLevelMastery(m_section.startLevels, m_section.maxLevels);
    const int32_t mastery = Mastery();
    const int32_t best = BestMastery();
    // Before any attempt has started there is no first mastery, and the section's start levels
    // serve instead.
    const int32_t last = m_masteryAtFirstStart != -1 ? m_masteryAtFirstStart : start;
    const bool full = mastery == 100 && m_lastSuccess;
    const std::string b = std::to_string(mastery), c = std::to_string(best);
    const char* failed = "$[6126]You failed to complete the section at [1]% mastery. ";
    const char* sound = "Play_VevoDuvaruri_Leveller_Results_Fail";
    int32_t current = mastery;
    if (best > mastery) {
        m_header = Localize("$[6101]Challenge Over");
        m_subHeader = Localize(failed, {b.c_str()});
        current = best;
    } else if (!m_lastSuccess && best < mastery && m_levelChanged) {
        m_header = Localize("$[6101]Challenge Over");
        m_subHeader = Localize(
            "$[71015]You failed to complete the section at [1]% mastery.  This section has "
            "been reset to your highest achieved mastery of [2]%.",
            {b.c_str(), c.c_str()});
        current = best;
    } else if (full) {
        m_header = Localize("$[6114]Leveller Complete");
        m_subHeader = Localize("$[6104]You mastered [1]!", {m_title.c_str()});
        sound = "Play_VevoDuvaruri_Leveller_Results_LevelMax";
    } else if (last < mastery) {
        const std::string a = std::to_string(last);
        m_header = Localize("$[6114]Leveller Complete");
        m_subHeader =
            Localize("$[6103]You increased your mastery from [1] to [2]", {a.c_str(), b.c_str()});
        sound = "Play_VevoDuvaruri_Leveller_Results_LevelUp";
    } else {
        m_header = Localize("$[6101]Challenge Over");
        m_subHeader = Localize(failed, {b.c_str()});
    }
    BeginPerformance(*object, m_hasResult, last, current, sound);
    return true;
}

// Takes a 1-based level and stores it 0-based, capped per iteration. With a maximum of 3, level 2
// stores 1, while level 9 and level 0 both store 3.
void TQGame_PlaySong_Riff_Leveller::SetLevel(uint32_t level) {
    m_levelChanged = true;
    const uint32_t wanted = level - 1u;  // 0 wraps to the top
    for (size_t k = 0; k < m_section.currentLevels.size(); ++k) {
        // Without a best level yet, the one held before the change is kept, so that RestoreLevels
        // can return to it.
        if (m_section.bestLevels[k] == -1) m_section.bestLevels[k] = m_section.currentLevels[k];
        const int32_t top = m_section.maxLevels[k];
        m_section.currentLevels[k] = wanted < uint32_t(std::max(top, 0)) ? int32_t(wanted) : top;
    }
    Sound(kLevellerTryAgain);
    ApplyLevels();
    // The attempt playing starts over at the new levels, costing nothing;
    // from any other state the next attempt's intro begins at them.
    if (GetCurrentState() == kPlayStateSong)
        RestartAttempt();
    else if (GetCurrentState() != kPlayStateSongIntro)
        ChangeState(kPlayStateSongIntro);
}

bool TQGame_PlaySong_Riff_Leveller::PrepareSession() {
    // A challenge that has its result reports it at the first pass, even
    // when the song's position was never known (the song game's own pass
    // then reports nothing).
    if (!IsReplayWritten() && GetChart() != nullptr && m_hasResult && ReportSessionStats())
        return true;
    return TQGame_PlaySong_Riff::PrepareSession();
}
