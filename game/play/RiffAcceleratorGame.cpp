/*
 * Runs a practice challenge in which one song section is repeated at rising speed until it is
 * played cleanly at full speed or the attempts run out. The first pass waits for the player and
 * measures a speed; EndAttempt turns that into a time stretch, and each later clean attempt moves
 * the stretch toward the fastest one unless a script has forced a speed. UpdateSong drives this
 * every frame: it judges, reports to the presentation, charges attempts for errors and hands a
 * finished attempt to EndAttempt. SetStretch only stores the new stretch and OnSongStart applies
 * it, so it has to be set before an attempt is restarted. At the end, OnGameEnd keeps or restores
 * the phrase levels depending on the outcome.
 */
#include "game/play/RiffAcceleratorGame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/play/SongData.h"
#include "tov/Log/Log.h"
#include "tov/Streams/DataStream.h"

namespace {

constexpr const char* kAcceleratorDropPlay = "Play_VevoDuvaruri_Accelerator_InGame_SpeedDrop";
constexpr const char* kAcceleratorDropStop = "Stop_VevoDuvaruri_Accelerator_InGame_SpeedDrop";
constexpr const char* kAcceleratorTryAgain = "Play_VevoDuvaruri_Accelerator_InGame_TryAgain";

tov::utf8string AcceleratorPercentText(float speed) {
    return tov::utf8string(tov::utf8string::kFormatted, "%d%%", int(std::floor(speed)));
}

}  // namespace

// Turns a stretch into the percentage the player sees. kSlowestStretch shows as 25 and
// kSlowestStretch + kStretchRange as 100; halfway gives 0.25 + 0.375 = 0.625, floored to 62. The
// clamp keeps the result within 0 to 100 for a stretch outside the range.
int32_t TQGame_PlaySong_Riff_Accelerator::DisplayedSpeed(float stretch) {
    const float share = 0.25f + 0.75f * (stretch - kSlowestStretch) / kStretchRange;
    return int32_t(std::floor(100.0f * std::clamp(share, 0.0f, 1.0f)));
}

// A measured speed spreads 0 to 100 over the whole stretch range, so it is not the displayed
// percentage: a measured 50 lands halfway and is shown as 62, and a measured 0 is shown as 25.
float TQGame_PlaySong_Riff_Accelerator::StretchOfMeasuredSpeed(float speed) {
    return speed / 100.0f * kStretchRange + kSlowestStretch;
}

// The inverse of DisplayedSpeed before flooring: 25 gives kSlowestStretch, 62.5 the middle and 100
// the far end of the range. Input below 25 falls outside the range and relies on the clamp in
// SetStretch.
float TQGame_PlaySong_Riff_Accelerator::StretchOfForcedSpeed(float speed) {
    return (speed - 25.0f) * kStretchRange / 75.0f + kSlowestStretch;
}

TQGame_PlaySong_Riff_Accelerator::TQGame_PlaySong_Riff_Accelerator() = default;

void TQGame_PlaySong_Riff_Accelerator::UpdatePresentation() {
    SetupSection(false);
    RestartSection();
}

bool TQGame_PlaySong_Riff_Accelerator::QueryB() {
    return !HasRecommendation() && GetCurrentState() == kPlayStateSong;
}

bool TQGame_PlaySong_Riff_Accelerator::QueryC() {
    return QueryB();
}

void TQGame_PlaySong_Riff_Accelerator::Stop() {
    // Playback may still be stretched from the last attempt, so the speed is put back to 100
    // before the base class stops the song.
    SetSpeedPercent(100.0f);
    TQGame_PlaySong::Stop();
}

void TQGame_PlaySong_Riff_Accelerator::Pause() {
    TQGame_PlaySong::Pause();
    // Plays the stop sound directly instead of calling DropSoundOff, so that IsDropSoundOn still
    // holds in Resume and the sound can be started again there.
    if (m_firstPass && IsDropSoundOn()) Sound(kAcceleratorDropStop);
}

void TQGame_PlaySong_Riff_Accelerator::Resume() {
    TQGame_PlaySong::Resume();
    if (!m_firstPass) return;
    m_speedDrop.clockStarted = false;
    if (IsDropSoundOn()) Sound(kAcceleratorDropPlay);
}

void TQGame_PlaySong_Riff_Accelerator::FreezeSongAudio(bool post) {
    TQGame_PlaySong::FreezeSongAudio(post);
    // Only the first pass, judged as kWaiting, uses the drop sound; it starts when the song
    // freezes and ends when the song moves on.
    if (m_firstPass) DropSoundOn(kAcceleratorDropPlay);
}

void TQGame_PlaySong_Riff_Accelerator::UnfreezeSongAudio(bool post) {
    TQGame_PlaySong::UnfreezeSongAudio(post);
    if (m_firstPass) DropSoundOff(kAcceleratorDropStop);
}

void TQGame_PlaySong_Riff_Accelerator::OnGameStart() {
    SetupSection(true);
    TQGame_PlaySong_Riff::OnGameStart();
}

// Prepares the section and its limits, and also runs again in mid-game through UpdatePresentation.
// With resetBest false it keeps the levels recorded before the challenge, so the final comparison
// is not made against levels the challenge itself has set.
void TQGame_PlaySong_Riff_Accelerator::SetupSection(bool resetBest) {
    // A forced speed survives a new setup; otherwise the challenge goes back to the measuring
    // pass.
    if (!m_forced) {
        m_firstPass = true;
        m_stretch = kFastestStretch;
    }
    m_lastNotePlayed = false;
    m_noteCount = -1;
    m_speedDropSoundOn = false;
    m_errorsPeak = m_hitsPeak = 0;
    m_attemptsLeft = kDefaultAttempts;
    m_errorLimit = kDefaultErrorLimit;
    ReadCount(riffprops::kAttempts, m_attemptsLeft);
    ReadCount(riffprops::kErrorLimit, m_errorLimit);
    float start = 0.0f;
    ReadEntityFloat(riffprops::kStartSpeed, start);
    m_startSpeed = std::clamp(start, 0.0f, 100.0f);
    float step = 0.0f;
    // The step is a percentage of the stretch range, not of the displayed speed: 20 gives 0.2 of
    // the range, which raises the displayed value by 15 points. The default applies only when the
    // entity has no step.
    m_stretchStep = ReadEntityFloat(riffprops::kSpeedStep, step)
                        ? std::clamp(step / 100.0f, 0.0f, 1.0f) * kStretchRange
                        : kDefaultStretchStep;
    const std::vector<int32_t> before = m_section.levelsBeforeChange;
    const Source source = ChooseSection();
    // The saved levels go back only if their number still matches; a different count means that
    // they do not fit the section now chosen.
    if (!resetBest && before.size() == m_section.levelsBeforeChange.size())
        m_section.levelsBeforeChange = before;
    m_fromCommand = source != Source::kEntityTimes;
    // Once true, this stays true across repeated setups, and a recommended section leaves it
    // untouched.
    if (source != Source::kRecommendation) m_countSuccess = m_countSuccess || m_levelChanged;
    EnsureSectionName();
    ApplyLevels();
    m_speedDrop.SetUp(m_noteCount);
    SectionTimesToSong();
}

void TQGame_PlaySong_Riff_Accelerator::OnSongStart() {
    if (m_firstPass) Event("OnAcceleratorPerformanceFirst");
    SectionTimesToSong();
    m_errorsPeak = m_hitsPeak = 0;
    TQGame_PlaySong::OnSongStart();
    Camera().Reset();
    m_lastNotePlayed = false;
    // The one place where the stored stretch reaches playback. A change made by SetStretch is
    // therefore heard from the next song start on.
    SetSpeedPercent(m_stretch);
}

int32_t TQGame_PlaySong_Riff_Accelerator::UpdateSong() {
    if (GetChart() == nullptr) return kStay;
    if (m_firstPass) {
        if (!IsFrozen()) m_speedDrop.Refill();
        UpdateCommon(TQJudgeStyle::kWaiting);
        m_speedDrop.Update(Clock(), IsFrozen());
        if (m_speedDrop.dropBudget == 0.0f) DropSoundOff(kAcceleratorDropStop);
    } else {
        UpdateCommon(TQJudgeStyle::kTimed);
    }
    const float hits = AttemptHits();
    const float misses = AttemptMisses();
    // Counts can be fractional, and only whole ones are charged: 2.75 misses count as 2. The lower
    // bound of 0 keeps a negative value away from the unsigned cast.
    const uint32_t wholeMisses = uint32_t(std::max(std::floor(misses), 0.0f));
    const uint32_t wholeHits = uint32_t(std::max(std::floor(hits), 0.0f));
    {
        // Compared before subtracting because the values are unsigned: a limit of 3 with 5 misses
        // must give 0, not wrap to a huge number.
        const uint32_t errorsLeft = m_errorLimit > wholeMisses ? m_errorLimit - wholeMisses : 0;
        float shown = 0.0f;
        if (m_firstPass) {
            const float s = std::max(m_speedDrop.speed, m_startSpeed);
            // The negative sign marks a speed that is still being measured. A measured 50 is sent
            // as -62 with the text "62%", since the text takes the absolute value.
            shown = -float(DisplayedSpeed(StretchOfMeasuredSpeed(s)));
        } else {
            shown = float(DisplayedSpeed(m_stretch));
        }
        tov::DataStream arguments;
        arguments.WriteUInt32(m_attemptsLeft);
        arguments.WriteUInt32(errorsLeft);
        arguments.WriteFloat32(shown);
        arguments.WriteString(AcceleratorPercentText(std::fabs(shown)).c_str());
        Event("OnAcceleratorUpdate", arguments);
    }
    // Limits are tested against the highest count seen in the attempt, so a count that drops later
    // does not give errors back.
    m_errorsPeak = std::max(m_errorsPeak, wholeMisses);
    m_hitsPeak = std::max(m_hitsPeak, wholeHits);
    // Reaching the error limit costs an attempt at once, without waiting for the section's end. If
    // that was the last one, control falls through to the end test below, where EndAttempt finds
    // no attempts left and closes the challenge.
    if (m_errorsPeak >= m_errorLimit && m_attemptsLeft > 0) {
        --m_attemptsLeft;
        if (m_attemptsLeft > 0) {
            Event("OnAcceleratorPerformanceTooManyError");
            RestartAttempt();
            Sound(kAcceleratorTryAgain);
            TQGame_PlaySong::UpdateSong();
            return kStay;
        }
    }
    PostLastNoteSound(hits + misses, misses != 0.0f,
                      "Play_VevoDuvaruri_Accelerator_InGame_LastNote_Fail",
                      "Play_VevoDuvaruri_Accelerator_InGame_LastNote_LevelMax",
                      "Play_VevoDuvaruri_Accelerator_InGame_LastNote_LevelUp");
    if (IsSongFinished() || m_songTime >= m_sectionEndTime ||
        (m_attemptsLeft == 0 && m_errorsPeak >= m_errorLimit))
        return EndAttempt() ? kStay : kDone;
    TQGame_PlaySong::UpdateSong();
    return kStay;
}

void TQGame_PlaySong_Riff_Accelerator::SetStretch(float stretch, const char* why) {
    m_stretch = std::clamp(stretch, kFastestStretch, kSlowestStretch);
    TOV_LOG(tov::kLogLvl0, "accelerator: stretch %.0f (speed %d %%) %s", double(m_stretch),
            DisplayedSpeed(m_stretch), why);
}

// Returns true when another attempt has been started and false when the challenge is over;
// UpdateSong turns this into kStay or kDone.
bool TQGame_PlaySong_Riff_Accelerator::EndAttempt() {
    const bool clean = IsClean();
    // The measuring pass cannot win the challenge: even at a measured 100, one clean timed attempt
    // must follow.
    m_passedFullSpeed = clean && !m_firstPass && m_stretch <= kFastestStretch;
    // Clean attempts are free. The test for more than 0 keeps the unsigned count from wrapping
    // when UpdateSong has already taken the last attempt.
    if (m_attemptsLeft > 0 && !clean) --m_attemptsLeft;
    // A clean run at a forced full speed does not end the challenge; the section just repeats at
    // that speed.
    if (m_attemptsLeft == 0 || (m_passedFullSpeed && !m_forced)) {
        EndChallenge();
        return false;
    }
    if (m_firstPass) {
        const float s = std::max(m_speedDrop.speed, m_startSpeed);
        m_firstPass = false;
        DropSoundOff(kAcceleratorDropStop);
        SetStretch(StretchOfMeasuredSpeed(s), "measured");
        tov::DataStream arguments;
        arguments.WriteUInt32(m_attemptsLeft);
        arguments.WriteFloat32(float(DisplayedSpeed(m_stretch)));
        arguments.WriteString(AcceleratorPercentText(float(DisplayedSpeed(m_stretch))).c_str());
        Event("OnAcceleratorPerformanceFirstEnd", arguments);
    } else if (clean) {
        if (!m_forced) {
            // The clamp makes the last step land exactly on kFastestStretch, which the full-speed
            // test above needs. With a step of 20, a displayed 62 becomes 77.
            const float next =
                std::clamp(m_stretch + m_stretchStep, kFastestStretch, kSlowestStretch);
            tov::DataStream arguments;
            arguments.WriteFloat32(float(DisplayedSpeed(next)));
            arguments.WriteString(AcceleratorPercentText(float(DisplayedSpeed(next))).c_str());
            Event("OnAcceleratorPerformanceSuccess", arguments);
            SetStretch(next, "after a clean attempt");
        }
        Sound("Play_VevoDuvaruri_Accelerator_InGame_SpeedUp");
    } else {
        Sound(kAcceleratorTryAgain);
        Event("OnAcceleratorPerformanceFailed");
    }
    RestartAttempt();
    TQGame_PlaySong::UpdateSong();
    return true;
}

void TQGame_PlaySong_Riff_Accelerator::EndChallenge() {
    const bool success = m_passedFullSpeed;
    // Has to come first, because it supplies the career result copied on the next line.
    ReportCareer(success);
    m_action.completed = m_careerResult.completed;
    EnsureSectionName();
    const int32_t mastery = Mastery();
    if (!success) {
        const std::string ratio = std::to_string(PlainRatio());
        m_header = Localize("$[6101]Challenge Over");
        m_subHeader =
            Localize("$[6126]You failed to complete the section at [1] % mastery", {ratio.c_str()});
    } else if (PlainRatioBeforeChange() > mastery) {
        // The player already had a higher ratio than this section now gives, for example 80 before
        // against 60, so the text praises the speed and does not present 60 as an achievement.
        m_header = Localize("$[6113]Accelerator Complete");
        m_subHeader = Localize("$[6098]You completed the section at full speed!");
    } else if (mastery == 100) {
        m_header = Localize("$[6113]Accelerator Complete");
        m_subHeader = Localize("$[6104]You mastered [1]!", {m_title.c_str()});
    } else {
        const std::string level = std::to_string(mastery);
        m_header = Localize("$[6113]Accelerator Complete");
        m_subHeader = Localize("$[6125]You Achieved [1] % mastery", {level.c_str()});
    }
    TOV_LOG(tov::kLogLvl0, "accelerator: challenge over at stretch %.0f (%s)", double(m_stretch),
            success ? "passed at full speed" : "not passed");
}

void TQGame_PlaySong_Riff_Accelerator::OnGameEnd() {
    // Changed levels are kept only after a pass that counts and does not lower the player's ratio.
    // Going from 60 to 75 is kept; going from 80 to 60 is undone even after a pass at full speed.
    if (m_levelChanged &&
        !(m_passedFullSpeed && m_countSuccess && Mastery() >= PlainRatioBeforeChange()))
        RestoreLevels();
    DropSoundOff(kAcceleratorDropStop);
    Audio().DetachEventEffect(GetSongEventName().c_str());
    m_action.keepLevels = m_section.HasIterations();
    TQGame_PlaySong::OnGameEnd();
}

void TQGame_PlaySong_Riff_Accelerator::SyncAudioPosition() {
    // Attached before the base class syncs the position; OnGameEnd detaches the effect from the
    // same event name.
    Audio().AttachEventEffect(kTimeStretchEffect, GetSongEventName().c_str());
    TQGame_PlaySong::SyncAudioPosition();
}

void TQGame_PlaySong_Riff_Accelerator::OnPresentOutroEnd() {
    tov::DataStream arguments;
    arguments.WriteString(m_title.c_str());
    arguments.WriteUInt8(m_passedFullSpeed ? 1 : 0);
    arguments.WriteString(AcceleratorPercentText(float(DisplayedSpeed(m_stretch))).c_str());
    Event("OnEndOfSong", arguments);
    TQGame_PlaySong::OnPresentOutroEnd();
}

bool TQGame_PlaySong_Riff_Accelerator::DestroyHelper(JSONObject* object) {
    if (object == nullptr) return false;
    const bool success = m_passedFullSpeed;
    // The higher of the two ratios is reported, so the results do not show less than the player
    // had before the challenge.
    const int32_t current = std::max(Mastery(), PlainRatioBeforeChange());
    const char* sound = success && current == 100 ? "Play_VevoDuvaruri_Accelerator_Results_SpeedMax"
                        : success                 ? "Play_VevoDuvaruri_Accelerator_Results_SpeedUp"
                                                  : "Play_VevoDuvaruri_Accelerator_Results_Fail";
    BeginPerformance(*object, success, PlainRatio(), current, sound);
    return true;
}

void TQGame_PlaySong_Riff_Accelerator::SetLevel(uint32_t level) {
    WritePhraseLevels(level);
    UpdatePresentation();
}

void TQGame_PlaySong_Riff_Accelerator::RestartWithSpeed() {
    RestartAttempt();
    Sound(kAcceleratorTryAgain);
}

void TQGame_PlaySong_Riff_Accelerator::ForceSetSpeed(float percent) {
    // A script's number: one that is none would leave the song at no speed.
    if (!std::isfinite(percent)) {
        TOV_LOG(tov::kLogErr2, "accelerator: a forced speed of %f refused", double(percent));
        return;
    }
    // The section's start speed is a lower bound for scripts too. Forcing 30 with a start speed of
    // 50 gives 50.
    const float s = std::max(percent, m_startSpeed);
    m_firstPass = false;
    m_forced = true;
    SetStretch(StretchOfForcedSpeed(s), "forced");
    RestartWithSpeed();
}

void TQGame_PlaySong_Riff_Accelerator::ResumeAcceleration() {
    // Keeps the stretch and does not return to the measuring pass, so acceleration continues from
    // the speed that was forced.
    m_forced = false;
    RestartWithSpeed();
}
