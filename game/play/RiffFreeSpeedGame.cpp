/*
 * Plays a section in repeated attempts whose speed falls while the song is held at a note.
 * SetupSection picks the section and resets the attempts; UpdateSong then judges, drains the speed
 * and hands a finished attempt to EndAttempt, which either restarts it or settles the result. The
 * speed in m_speedDrop ties these together: it decides full speed, the texts, the career report
 * and whether changed levels survive OnGameEnd.
 */
#include "game/play/RiffFreeSpeedGame.h"

#include <algorithm>
#include <string>

#include "data/json/JSONKey.h"
#include "game/play/SongData.h"
#include "tov/Log/Log.h"
#include "tov/Streams/DataStream.h"

namespace {

constexpr const char* kFreeSpeedDropPlay = "Play_VevoDuvaruri_FreeSpeed_InGame_SpeedDrop";
constexpr const char* kFreeSpeedDropStop = "Stop_VevoDuvaruri_FreeSpeed_InGame_SpeedDrop";

tov::utf8string FreeSpeedText(float speed) {
    return tov::utf8string(tov::utf8string::kFormatted, "%.1f%%", double(speed));
}

}  // namespace

TQGame_PlaySong_Riff_FreeSpeed::TQGame_PlaySong_Riff_FreeSpeed() = default;

void TQGame_PlaySong_Riff_FreeSpeed::UpdatePresentation() {
    SetupSection(false);
    RestartSection();
}

bool TQGame_PlaySong_Riff_FreeSpeed::QueryB() {
    return !HasRecommendation() && GetCurrentState() == kPlayStateSong;
}

void TQGame_PlaySong_Riff_FreeSpeed::Pause() {
    TQGame_PlaySong::Pause();
    // The loop pauses with the game; it comes back at the resume.
    if (IsDropSoundOn()) Sound(kFreeSpeedDropStop);
}

void TQGame_PlaySong_Riff_FreeSpeed::Resume() {
    TQGame_PlaySong::Resume();
    m_speedDrop.clockStarted = false;
    if (IsDropSoundOn()) Sound(kFreeSpeedDropPlay);
}

void TQGame_PlaySong_Riff_FreeSpeed::FreezeSongAudio(bool post) {
    // Tested before the base call, so a repeated freeze of a song already held is not logged
    // again.
    if (!IsFrozen())
        TOV_LOG(tov::kLogLvl0, "free speed: the song waits at %.2f s (speed %.1f %%)",
                double(m_songTime), double(m_speedDrop.speed));
    TQGame_PlaySong::FreezeSongAudio(post);
    DropSoundOn(kFreeSpeedDropPlay);
}

void TQGame_PlaySong_Riff_FreeSpeed::UnfreezeSongAudio(bool post) {
    TQGame_PlaySong::UnfreezeSongAudio(post);
    DropSoundOff(kFreeSpeedDropStop);
}

void TQGame_PlaySong_Riff_FreeSpeed::OnGameStart() {
    SetupSection(true);
    TQGame_PlaySong_Riff::OnGameStart();
}

void TQGame_PlaySong_Riff_FreeSpeed::SetupSection(bool resetBest) {
    // ChooseSection replaces m_section whole, so the levels saved before a level change are
    // carried over here. Without them RestoreLevels would have nothing to go back to. They are put
    // back only if the new section has as many entries.
    const std::vector<int32_t> before = m_section.levelsBeforeChange;
    m_attemptsLeft = kDefaultAttempts;
    // The default stands when the property cannot be read or is refused.
    ReadCount(riffprops::kAttempts, m_attemptsLeft);
    m_bestSpeed = 0.0f;
    const Source source = ChooseSection();
    if (!resetBest && before.size() == m_section.levelsBeforeChange.size())
        m_section.levelsBeforeChange = before;
    if (m_title.empty() && m_section.isInterval)
        m_title = tov::utf8string(tov::utf8string::kFormatted, "Interval %d to %d",
                                  int(m_section.first), int(m_section.last));
    // Times from the entity come without a title, so the times become one: 12.5 and 20 give
    // "12.500000 to 20.000000".
    if (source == Source::kEntityTimes)
        m_title = tov::utf8string(tov::utf8string::kFormatted, "%f to %f",
                                  double(m_sectionStartTime), double(m_sectionEndTime));
    // ChooseSection has already set m_countSuccess for a command. The line matters for entity
    // times, where success counts once the player has changed the level.
    if (source != Source::kRecommendation) m_countSuccess = m_countSuccess || m_levelChanged;
    m_fromCommand = source != Source::kEntityTimes;
    ApplyLevels();
    m_speedDrop.SetUp(m_noteCount);
    SectionTimesToSong();
}

void TQGame_PlaySong_Riff_FreeSpeed::OnSongStart() {
    SectionTimesToSong();
    TQGame_PlaySong::OnSongStart();
    Camera().Reset();
    m_lastNotePlayed = false;
}

int32_t TQGame_PlaySong_Riff_FreeSpeed::UpdateSong() {
    if (GetChart() == nullptr) return kStay;
    // The song's state is asked before judging here and again after it below, because the waiting
    // judge can stop or release the song in between.
    if (!IsFrozen()) m_speedDrop.Refill();
    UpdateCommon(TQJudgeStyle::kWaiting);
    m_speedDrop.Update(Clock(), IsFrozen());
    if (m_speedDrop.dropBudget == 0.0f) DropSoundOff(kFreeSpeedDropStop);
    const float hits = AttemptHits();
    const float misses = AttemptMisses();
    const bool slowed = m_speedDrop.referenceSpeed - m_speedDrop.speed != 0.0f;
    // A miss picks the fail sound. So does lost speed while Mastery is below 100; at 100 without a
    // miss, the LevelMax sound plays even if speed was lost.
    PostLastNoteSound(hits + misses, misses != 0.0f || (Mastery() != 100 && slowed),
                      "Play_VevoDuvaruri_FreeSpeed_InGame_LastNote_Fail",
                      "Play_VevoDuvaruri_FreeSpeed_InGame_LastNote_LevelMax",
                      "Play_VevoDuvaruri_FreeSpeed_InGame_LastNote_LevelUp");
    // Reaching the section's end closes the attempt only once a note has been judged; until then
    // the attempt runs on, at most to the end of the song.
    const bool judgedAny = int32_t(hits + misses) != 0;
    if (IsSongFinished() || (m_songTime >= m_sectionEndTime && judgedAny))
        return EndAttempt() ? kStay : kDone;
    tov::DataStream arguments;
    arguments.WriteUInt32(m_attemptsLeft);
    arguments.WriteFloat32(m_speedDrop.speed);
    arguments.WriteString(FreeSpeedText(m_speedDrop.speed).c_str());
    Event("OnFreeSpeedUpdate", arguments);
    TQGame_PlaySong::UpdateSong();
    return kStay;
}

bool TQGame_PlaySong_Riff_FreeSpeed::EndAttempt() {
    m_bestSpeed = std::max(m_bestSpeed, m_speedDrop.speed);
    // The count is unsigned, so a decrement at 0 would wrap to a huge number of attempts. With 2
    // left, an attempt at 92.5 leaves 1 and restarts; the next one leaves 0 and ends the
    // challenge.
    if (m_attemptsLeft != 0) --m_attemptsLeft;
    if (m_attemptsLeft != 0 && !IsFullSpeed()) {
        tov::DataStream arguments;
        arguments.WriteFloat32(m_speedDrop.speed);
        Event("OnFreeSpeedPerformanceFailed", arguments);
        TOV_LOG(tov::kLogLvl0, "free speed: attempt at %.1f %%, %u attempts left",
                double(m_speedDrop.speed), m_attemptsLeft);
        // Reset only after the event and the log have used the speed reached, and before the new
        // attempt starts.
        m_speedDrop.speed = m_speedDrop.referenceSpeed;
        Sound("Play_VevoDuvaruri_FreeSpeed_InGame_TryAgain");
        RestartAttempt();
        return true;
    }
    DropSoundOff(kFreeSpeedDropStop);
    // Has to precede the next line, which copies the completed flag that ReportCareer may set.
    // That flag does not depend on full speed, so a slower challenge can complete the exercise
    // too.
    ReportCareer(IsFullSpeed());
    m_action.completed = m_careerResult.completed;
    EnsureSectionName();
    if (IsFullSpeed()) {
        m_header = Localize("$[6112]FreeSpeed Complete");
        m_subHeader = Localize("$[6098]You can play [1] at full speed!", {m_title.c_str()});
    } else {
        // The speed is the text's second argument; the first is the title.
        const tov::utf8string speed(tov::utf8string::kFormatted, "%.1f", double(m_speedDrop.speed));
        m_header = Localize("$[6101]Challenge Over");
        m_subHeader = Localize("$[6099]You completed the section at [2]%% speed",
                               {m_title.c_str(), speed.c_str()});
    }
    TOV_LOG(tov::kLogLvl0, "free speed: challenge over at %.1f %% (best %.1f %%)",
            double(m_speedDrop.speed), double(m_bestSpeed));
    return false;
}

void TQGame_PlaySong_Riff_FreeSpeed::OnGameEnd() {
    // Changed levels are kept only after a full-speed run that counts and is no easier than
    // before. With 60 before the change, a run at Mastery 80 keeps them and one at 40 restores the
    // old ones.
    if (m_levelChanged &&
        !(IsFullSpeed() && m_countSuccess && PlainRatioBeforeChange() <= Mastery()))
        RestoreLevels();
    DropSoundOff(kFreeSpeedDropStop);
    m_action.keepLevels = m_section.HasIterations();
    TQGame_PlaySong::OnGameEnd();
}

void TQGame_PlaySong_Riff_FreeSpeed::OnPresentOutroEnd() {
    tov::DataStream arguments;
    arguments.WriteString(m_title.c_str());
    arguments.WriteUInt8(IsFullSpeed() ? 1 : 0);
    arguments.WriteString(FreeSpeedText(m_speedDrop.speed).c_str());
    Event("OnEndOfSong", arguments);
    TQGame_PlaySong::OnPresentOutroEnd();
}

bool TQGame_PlaySong_Riff_FreeSpeed::DestroyHelper(JSONObject* object) {
    if (object == nullptr) return false;
    const bool success = IsFullSpeed();
    // Success does not show a lower mastery than the player had: Mastery 40 after 60 before the
    // change reports 60.
    const int32_t current = success ? std::max(Mastery(), PlainRatioBeforeChange()) : PlainRatio();
    JSONObjectPtr performance =
        BeginPerformance(*object, success, PlainRatio(), current,
                         success ? "Play_VevoDuvaruri_FreeSpeed_Results_SpeedMax"
                                 : "Play_VevoDuvaruri_FreeSpeed_Results_Fail");
    performance->SetNumberMember(JSONKey::Intern("BestSpeed"), m_bestSpeed);
    return true;
}

void TQGame_PlaySong_Riff_FreeSpeed::SetLevel(uint32_t level) {
    // The progress must hold the new levels before UpdatePresentation, which chooses the section
    // again from that progress. The same call also gives back the full number of attempts and
    // restarts a running song.
    WritePhraseLevels(level);
    Event("OnMasteryLevelChanged");
    UpdatePresentation();
}
