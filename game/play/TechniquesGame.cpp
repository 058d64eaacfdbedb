// The technique lessons.
#include "game/play/TechniquesGame.h"

#include "game/play/PlayNextItems.h"

#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "game/play/ArrangementProgress.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

// Drives one lesson frame by frame on top of the freezable song game: the clock moves unless the
// song is held, the notes are judged, the rewind is stepped, and the song's end or an exit request
// closes the lesson. Closing it marks the action completed, which is what lets OnPhrase write the
// phrase levels. Init reads the play-next entry that OnGameEnd records. OnExitRequested raises the
// flag UpdateSong acts on and rewrites the session's properties for the full song.
ITQLessonPort s_nullLesson;

// Phrase entity: the level the phrase stands at.
constexpr uint32_t kPhraseCurrentLevel = 0xC5B3F313;

// Where the lesson's camera background stands, and how it is turned
// (degrees about X, Y and Z).
constexpr float kBackgroundPosition[3] = {316.1265f, -170.29521f, 173.44797f};
constexpr float kBackgroundDegrees[3] = {-270.0f, -40.590984f, -166.5322f};
// Pi / 180: the -270 degrees about X become about -4.712 radians.
constexpr float kRadiansPerDegree = 0.017453292f;

}  // namespace

void TQTechniquesAction::OnPhrase(int32_t, const TQChartPhrase&, TQPhraseState& levels,
                                  tun::Entity* phraseEntity) {
    // A negative level has to stop here: the cast below would turn -1 into 0xFFFFFFFF.
    if (!m_completed || phraseEntity == nullptr || levels.currentLevel < 0) return;
    const uint32_t level = uint32_t(levels.currentLevel);
    // No int32_t level reaches this start value, so if the read leaves it untouched the comparison
    // differs and the level is written.
    uint32_t stored = 0xFFFFFFFFu;
    phraseEntity->GetPropertyValue(kPhraseCurrentLevel, &stored, tun::UInt32Type::kDataType);
    if (stored != level)
        phraseEntity->SetPropertyValue(kPhraseCurrentLevel, &level, tun::UInt32Type::kDataType);
}

class TQGame_PlaySong_Techniques::RewindHost : public ITQRewindHost {
public:
    explicit RewindHost(TQGame_PlaySong_Techniques& game) : m_game(game) {}
    double GetSessionClock() override { return m_game.Scripts().GetMasterTime(); }
    float GetSongTime() override { return m_game.GetSongTime(); }
    void SetSongPosition(float songTime) override { m_game.SetSongPosition(songTime); }
    void UpdateSmoothedTime() override { m_game.UpdateSmoothedTime(); }

private:
    TQGame_PlaySong_Techniques& m_game;
};

// The ports are completed at once, so OnExitRequested can use the results port without a null
// check. The rewind host only stores the reference to the game while the game is still being
// built.
TQGame_PlaySong_Techniques::TQGame_PlaySong_Techniques()
    : TQFreezableSongGame(1),
      m_flowPorts(TQCompleteFlowPorts(TQFlowPorts())),
      m_lesson(&s_nullLesson),
      m_rewindHost(std::make_unique<RewindHost>(*this)) {
    m_rewind.enabled = true;
}

// Defined here because the unique_ptr needs the complete RewindHost to delete it.
TQGame_PlaySong_Techniques::~TQGame_PlaySong_Techniques() = default;

void TQGame_PlaySong_Techniques::SetLessonPort(ITQLessonPort* port) {
    // m_lesson is never null, so its callers don't check it.
    m_lesson = port != nullptr ? port : &s_nullLesson;
}

void TQGame_PlaySong_Techniques::Stop() {
    Scripts().WriteBool(TQScriptEntity::kMusicManager, kCountInClicks, false);
    m_lesson->EnableRenderStep("Objects Special Effect Apply", true);
    TQGame_PlaySong::Stop();
}

void TQGame_PlaySong_Techniques::Pause() {
    // The flag keeps a second Pause from pausing the audio again, so one Resume is enough.
    if (!m_pauseFreeze) PauseSongAudio();
    m_pauseFreeze = true;
}

void TQGame_PlaySong_Techniques::Resume() {
    // Must be read before the flag is cleared. The song may still be frozen for another reason
    // afterwards, and then the clock is left alone; otherwise a fresh reading keeps the paused
    // time out of the next step.
    const bool wasFrozen = IsFrozen();
    if (m_pauseFreeze) ResumeSongAudio();
    m_pauseFreeze = false;
    if (wasFrozen && !IsFrozen()) m_lastClock = Clock();
}

bool TQGame_PlaySong_Techniques::Init() {
    if (!TQGame_PlaySong::Init()) return false;
    m_playNextEntry = 0;
    // A missing entry is no failure: it becomes 0 and OnGameEnd records nothing.
    if (!Scripts().ReadEntityRef(TQScriptEntity::kMusicManager, playnextids::kCurrentPlayNext, m_playNextEntry))
        m_playNextEntry = 0;
    return true;
}

void TQGame_PlaySong_Techniques::OnGameEnd() {
    if (m_playNextEntry != 0) m_lesson->RecordTechniqueLesson(m_playNextEntry);
    TQGame_PlaySong::OnGameEnd();
}

void TQGame_PlaySong_Techniques::OnLoadingCompletedStart() {
    float radians[3];
    for (int32_t axis = 0; axis < 3; ++axis)
        radians[axis] = kBackgroundDegrees[axis] * kRadiansPerDegree;
    m_lesson->PlaceCameraBackground(kBackgroundPosition, radians, kCameraBackgroundBehavior);
    TQGame_PlaySong::OnLoadingCompletedStart();
}

void TQGame_PlaySong_Techniques::OnLoadingCompletedEnd() {
    m_lesson->RunGameRootBehavior(kLoadedRootBehavior);
    TQGame_PlaySong::OnLoadingCompletedEnd();
}

void TQGame_PlaySong_Techniques::SyncSongTime() {
    // The base moves m_songTime first; the other way round the scripts would get the previous
    // frame's time.
    TQFreezableSongGame::SyncSongTime();
    Scripts().SetSongTime(m_songTime);
}

int32_t TQGame_PlaySong_Techniques::UpdateSong() {
    if (!IsFrozen()) {
        SyncSongTime();
        FindBeats(m_songTime);
    }
    // Judged while frozen too, since the waiting judge has to notice the note that releases the
    // song.
    if (HasJudgingRoad())
        UpdateNoteRoad(IsChallengeOn() ? TQJudgeStyle::kWaiting : TQJudgeStyle::kTimed);
    // Asks IsFrozen again because the judge may have changed the answer since the top of the
    // frame.
    m_rewind.Update(IsFrozen(), *m_rewindHost);
    // Leaving early counts as completion just like reaching the end of the song.
    if (IsSongFinished() || m_exitRequested) {
        m_action.SetCompleted(true);
        return kDone;
    }
    return TQGame_PlaySong::UpdateSong();
}

void TQGame_PlaySong_Techniques::OnExitRequested() {
    // Set before the early return below, so the lesson ends even when there is no full song to go
    // on to.
    m_exitRequested = true;
    JSONObjectPtr start = m_flowPorts.results->GetGameStartCommand();
    tov::utf8string fullSong;
    if (start != nullptr) start->GetStringMember(JSONKey::Intern("SongAssetId2"), fullSong);
    // Checked before the first write, so the session is not left half changed.
    if (fullSong.empty() || !Scripts().HasEntity(TQScriptEntity::kMusicManager) ||
        !Scripts().HasEntity(TQScriptEntity::kSecond))
        return;
    Scripts().RemoveProperty(TQScriptEntity::kMusicManager, songprops::kArrangementKeyOthers);
    Scripts().WriteText(TQScriptEntity::kMusicManager, songprops::kArrangementIdOthers,
                        fullSong.c_str());
    // The lesson is still recorded at its end, because m_playNextEntry keeps the id read in Init.
    Scripts().RemoveProperty(TQScriptEntity::kMusicManager, playnextids::kCurrentPlayNext);
    Scripts().WriteText(TQScriptEntity::kSecond, kNextGameProperty, "PlaySong_Flow");
    tov::utf8string venue;
    Scripts().ReadText(TQScriptEntity::kGame, kVenueBlockName, venue);
    m_lesson->RaiseSessionEvent("StoreVenueBlockName", venue.c_str());
}
