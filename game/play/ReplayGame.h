// A recorded performance played back instead of the instrument: the song
// plays with the player's recorded sound (the session's in-memory
// recording, posted as "Play_ReplayExternal"), the notes are judged against
// the hits of the session's replay record of this player, and the levels
// and the score display follow its recorded timelines. Everything else is
// the song flow's. The first player's game alone starts the recorded sound;
// a game without a record does not start.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/SongFlowGame.h"

class TQReplay;

namespace replayprops {
constexpr uint32_t kGameReplayFlag = 0xC8932E20;     // Boolean, game entity
constexpr uint32_t kSessionReplayFlag = 0x6C5D34EC;  // Boolean, session state entity
constexpr uint32_t kStopReplay = 0x3F85B23C;         // Boolean, session state entity
constexpr uint32_t kScoreDisplay = 0x5A1FC3F7;       // Float64, game entity
// A hit belongs to a note this close to it, seconds.
constexpr float kHitTolerance = 0.0001f;
// Song frames after the recorded sound started until the song is realigned.
constexpr uint32_t kAudioSyncFrames = 3;
}  // namespace replayprops

// What the replay reaches of the session's sound: the recorder's in-memory
// recording, played through an external source of the sound engine.
class ITQReplaySound {
public:
    virtual ~ITQReplaySound() = default;
    // The event with the named external source given the file; false
    // without an audio service.
    virtual bool PostEventWithExternalFile(const char* /*event*/, const char* /*source*/,
                                           const char* /*file*/, int32_t /*codec*/) {
        return false;
    }
    virtual void PostEvent(const char* /*event*/) {}
    virtual void ClearRecording() {}
    // The database message of a sender with its payload's name.
    virtual void SendDatabaseMessage(const char* /*sender*/, const char* /*payload*/) {}
};

class TQGame_PlaySong_Replay : public TQGame_PlaySong_Flow {
public:
    explicit TQGame_PlaySong_Replay(uint16_t playerNumber = 1);
    ~TQGame_PlaySong_Replay() override;

    // Null is the do-nothing sound; it must outlive the game.
    void SetReplaySound(ITQReplaySound* sound);

    // ---- TQGame
    bool DoGameSupportInGameMenu() override { return false; }
    bool PrepareSession() override { return false; }
    void UpdateInputState() override {}
    void StartInput() override {}
    void StopInput() override {}
    // Takes the session's record of this player first: without one the game
    // does not start.
    bool RefreshArrangement() override;
    bool Init() override;
    bool Tick() override;
    int32_t UnloadSong() override;
    void LoadSongData() override;

    // ---- TQGame_PlaySong
    void ResetSessionFlags() override;
    bool IsStartAllowed() override;
    void OnSongStart() override;
    int32_t UpdateSong() override;
    void OnSongEnd() override;
    void OnPresentOutroEnd() override;
    bool IsSongFinished() override;
    bool IsDynamicDifficultyEnabled() override { return false; }
    // The replay plays the recording: it never records over it.
    void StartRecording() override {}
    void StopRecording() override {}
    void UpdatePhraseLevels(int32_t iteration) override;
    // The score shown and taken is the recorded one: the bookings add none.
    void UpdateNoteState(bool /*hit*/, const TQGem& /*gem*/) override {}
    int32_t DetectRecordedNote(const TQGem& gem) override;

    // Whether the record holds a hit of the note (chord, or string and fret)
    // within the tolerance of its time; false for hits out of time order.
    static bool MatchesHit(const TQReplay& replay, const TQChartNote& note, float noteTime);
    // The score of the last sample at or before the song time; 0 before the
    // first, for an empty timeline or one out of time order.
    static double ScoreAt(const TQReplay& replay, float songTime);

    double GetScoreDisplay() const { return m_scoreDisplay; }
    uint32_t GetAudioSyncCountdown() const { return m_audioSync; }

protected:
    // The recorded score at the song time.
    double GetResultScore() const override;

private:
    // Starts the recorded sound (first player only) and arms the realignment.
    void StartRecordedSound();
    // The level snapshot in force at the song time applied to the iterations.
    void ApplyRecordedLevels();
    void ReleaseRecord();

    ITQReplaySound* m_sound;
    TQReplay* m_record = nullptr;  // counted; the session's record of this player
    uint32_t m_audioSync = 0;
    double m_scoreDisplay = 0.0;
};
