// What note detection asks of the rest of the game: the session's clocks and
// current game, the input-id table, the sound engine's game parameters, the
// tone manager's multiplayer setting and the players' profile settings. The
// session installs its implementation; tests and tools install their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

class IDetectionEnvironment {
public:
    virtual ~IDetectionEnvironment() = default;

    // The session's current game time, seconds.
    virtual float GetGameTime() = 0;
    // The game time at which the sound that host `hostIndex` heard at
    // `inputTime` (seconds of its input) was played: where the session keeps
    // a clock anchor for the host, its input's place on the song's time line
    // with the input latency taken off; without one, the current game time.
    virtual double GetSoundTime(int32_t hostIndex, double inputTime);
    // The master clock, seconds.
    virtual double GetMasterTime() = 0;
    // Pauses the calling thread while it waits on the master clock (the
    // calibration's waits); tests step their clock here instead.
    virtual void Sleep(int32_t milliseconds);
    virtual bool HasCurrentGame() = 0;
    virtual bool IsCurrentGameMinigame() = 0;
    // The input id of hosts 0 to 3 (5 until the session assigns inputs).
    virtual int32_t GetInputId(int32_t hostIndex) = 0;
    // The current global value of a sound-engine game parameter; false when
    // there is no audio service or no such parameter.
    virtual bool GetGlobalRTPC(const char* name, float& value) = 0;
    // The tone manager's multiplayer setting.
    virtual int32_t GetToneMultiplayerSetting() = 0;
    // The arrangement kind of the player's input (1 guitar, 2 bass).
    virtual int32_t GetPlayerArrangementKind(int32_t player) = 0;
    // A boolean profile setting; `value` is left as it was when missing.
    virtual void GetPlayerSetting(int32_t player, const char* name, bool& value) = 0;
    // The current song's name (empty without one), copied and terminated.
    virtual void GetSongName(char* out, size_t capacity) = 0;
    // The folder below which "benchmarker\" holds recordings, with its
    // trailing separator (empty: the working folder).
    virtual void GetBenchmarkBaseFolder(char* out, size_t capacity) = 0;
    // The local date and time that names recordings.
    virtual void GetLocalTime(std::tm& out);
};

// Stand-alone answers: no game, no audio service, input ids 5, the master
// clock from the foundation's precise time, game time 0.
class StandaloneDetectionEnvironment : public IDetectionEnvironment {
public:
    float GetGameTime() override { return 0.0f; }
    double GetMasterTime() override;
    bool HasCurrentGame() override { return false; }
    bool IsCurrentGameMinigame() override { return false; }
    int32_t GetInputId(int32_t) override { return 5; }
    bool GetGlobalRTPC(const char*, float&) override { return false; }
    int32_t GetToneMultiplayerSetting() override { return 0; }
    int32_t GetPlayerArrangementKind(int32_t) override { return 1; }
    void GetPlayerSetting(int32_t, const char*, bool&) override {}
    void GetSongName(char* out, size_t capacity) override;
    void GetBenchmarkBaseFolder(char* out, size_t capacity) override;
};

// Installs the environment (null restores the stand-alone one); it must
// outlive every host. Install it before hosts start.
void SetDetectionEnvironment(IDetectionEnvironment* environment);
IDetectionEnvironment& GetDetectionEnvironment();
