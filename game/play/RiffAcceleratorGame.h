// The riff accelerator: a first, measuring attempt at full playback speed
// under the free speed's speed drop finds the speed the player manages; the
// section is then played slowed to it (as a time stretch, percent of the
// normal duration: 400 the slowest, 100 full speed) and every clean attempt
// speeds it up one step, until a clean attempt at full speed. Attempts with
// a miss cost one of the attempts; too many misses stop an attempt early.
// The scripts may force a speed (kept until they resume the acceleration).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/RiffActions.h"
#include "game/play/RiffGame.h"

class TQGame_PlaySong_Riff_Accelerator : public TQGame_PlaySong_Riff, public ITQAcceleratorGame {
public:
    static constexpr float kSlowestStretch = 400.0f;
    static constexpr float kFastestStretch = 100.0f;
    static constexpr float kStretchRange = kFastestStretch - kSlowestStretch;  // -300
    static constexpr float kDefaultStretchStep = 0.15f * kStretchRange;        // -45
    static constexpr const char* kTimeStretchEffect = "Default_Time_Stretch";

    // The speed shown for a stretch: 400 shows 25, 100 shows 100.
    static int32_t DisplayedSpeed(float stretch);
    // The measuring attempt's speed (percent) as a stretch.
    static float StretchOfMeasuredSpeed(float speed);
    // A forced speed (percent) as a stretch.
    static float StretchOfForcedSpeed(float speed);

    TQGame_PlaySong_Riff_Accelerator();

    // ---- TQGame_PlaySong_Riff
    void UpdatePresentation() override;
    bool QueryB() override;
    bool QueryC();
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void FreezeSongAudio(bool post) override;
    void UnfreezeSongAudio(bool post) override;
    void OnGameStart() override;
    void OnGameEnd() override;
    void OnSongStart() override;
    // The song's audio objects play through the time stretch before the
    // song's audio starts; the game's end takes it away again.
    void SyncAudioPosition() override;
    int32_t UpdateSong() override;
    void OnPresentOutroEnd() override;
    bool DestroyHelper(JSONObject* object) override;
    TQRiffAction& RiffAction() override { return m_action; }
    void SetLevel(uint32_t level) override;

    // ---- ITQAcceleratorGame
    void ForceSetSpeed(float percent) override;
    void ResumeAcceleration() override;

    void SetupSection(bool resetBest);

    // ---- Reading
    float GetStretch() const { return m_stretch; }
    bool IsFirstPass() const { return m_firstPass; }
    bool IsForced() const { return m_forced; }
    float GetStartSpeed() const { return m_startSpeed; }
    float GetStretchStep() const { return m_stretchStep; }
    bool PassedAtFullSpeed() const { return m_passedFullSpeed; }
    const TQRiffSpeedDrop& GetSpeedDrop() const { return m_speedDrop; }
    TQRiffAcceleratorAction& GetAction() { return m_action; }

protected:
    // The end of an attempt: true when the attempt starts over.
    bool EndAttempt();
    void EndChallenge();
    bool IsClean() const { return m_errorsPeak == 0 && m_hitsPeak > 0; }
    TQRiffSpeedDrop m_speedDrop;
    uint32_t m_errorsPeak = 0;
    uint32_t m_hitsPeak = 0;
    float m_startSpeed = 0.0f;

private:
    void SetStretch(float stretch, const char* why);
    // Back to the song intro with the try-again sound, the speed as it stands.
    void RestartWithSpeed();

    float m_stretch = 100.0f;
    bool m_forced = false;
    float m_stretchStep = kDefaultStretchStep;
    bool m_firstPass = true;
    bool m_passedFullSpeed = false;
    TQRiffAcceleratorAction m_action;
};
