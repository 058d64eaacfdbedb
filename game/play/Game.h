// The interface of every kind of game the music service runs (song games,
// tuner, intro, split, benchmarker, minigames): the operations it calls in
// a fixed order, what the base does for each, the events a game raises on its
// game entity, and the timing of unit-test runs.
//
// The music service's calling order, which every game type may rely on:
//   creation             ResetVisuals (the previous game: UnloadSong, delete)
//   InitWithEntity       entity and input slot bound, Init inside
//   start request        RefreshArrangement; IsSongDataReady every frame
//                        until true; then LoadSongData, Start
//   five frames later    Refresh, once
//   every frame          ReadPlaybackSettings; then UpdateHud while paused,
//                        else Tick (false ends play); Pause/Resume follow
//                        the session's pause
//   end of play          Stop once; PrepareSession every frame until false;
//                        Restart
//   replacement, shutdown UnloadSong every frame until it answers 2
//
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"
#include "tov/Assets/AssetID.h"
#include "tov/Memory/Memory.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class DataStream;
}
namespace tun {
class Entity;
}

// Answers of ResetVisuals and UnloadSong, as service steps answer.
constexpr int32_t kGameStepPending = 1;
constexpr int32_t kGameStepDone = 2;

// Float32 properties of the game entity that a unit-test run reads.
constexpr uint32_t kSimplePlayLimitProperty = 0xDE93D2AC;
constexpr uint32_t kAdvancedPlayLimitProperty = 0x44A57441;
constexpr uint32_t kStartPhaseDurationProperty = 0x0D39E47F;
constexpr uint32_t kPlayPhaseDurationProperty = 0x1834973E;

class TQGame {
public:
    TOV_DECLARE_ALLOCATION

    TQGame() = default;
    // Releases the game entity; the entity itself stays with its manager.
    virtual ~TQGame();
    TQGame(const TQGame&) = delete;
    TQGame& operator=(const TQGame&) = delete;

    // ---- Virtual operations, in this order.

    virtual void UpdatePresentation() {}
    virtual bool DoGameSupportRestart() { return false; }
    virtual bool DoGameSupportMasteryOption() { return false; }
    virtual bool DoGameSupportSpeedOption() { return false; }
    // Whether the in-game (pause) menu may open now.
    virtual bool DoGameSupportInGameMenu() { return false; }
    // Whether the game itself asks for the in-game menu now.
    virtual bool GameIsAskingInGameMenu() { return false; }
    // A start was requested; whether the game may start.
    virtual bool RefreshArrangement() = 0;
    // Polled every frame while a start is pending.
    virtual bool IsSongDataReady() { return true; }
    // First step of the start sequence.
    virtual void LoadSongData() {}
    // Called every frame after play ended until it answers false (true:
    // still saving).
    virtual bool PrepareSession() = 0;
    virtual void OnPlayerProfileReloaded(int32_t player) = 0;
    // True: started.
    virtual bool Start() = 0;
    // Ends play; in a unit-test run raises "OnUnitTestEnd".
    virtual void Stop();
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // The stream holds the command's name (a string) and its arguments.
    virtual void HandleCommand(tov::DataStream* arguments, int32_t player) {}
    virtual void HandleCommandForCurrentPlayer(tov::DataStream* arguments) {}
    virtual void UpdateInputState() {}
    virtual void StartInput() {}
    virtual void StopInput() {}
    virtual void OnAssetLocated(tov::AssetID assetId, const tov::utf8string& name) {}
    // Seconds of song time.
    virtual void SetSongPosition(float songTime) {}
    virtual void TunerHook(int32_t value) {}
    virtual void SetSpeedPercent(float percent) {}
    virtual void SetTimeScale(float scale) {}
    // A minigame's animations are not frozen by the session's pause.
    virtual bool IsMinigame() { return false; }
    virtual void OnGuitarSimulatedChanged() {}
    virtual double GetSmoothedSongTime() { return 0.0; }
    // Run by InitWithEntity; its answer becomes the initialised flag.
    virtual bool Init() = 0;
    // Every frame, before anything else of the game.
    virtual void ReadPlaybackSettings() = 0;
    // Back to the not-started state; after the save.
    virtual void Restart() = 0;
    // Once, five frames after a successful Start; reads the test timings in
    // a unit-test run.
    virtual void Refresh();
    // Called once right after creation; kGameStepDone when done.
    virtual int32_t ResetVisuals() = 0;
    // Per frame; false ends play. The base ends a unit-test run whose time is up.
    virtual bool Tick();
    // Every frame instead of Tick while play is paused.
    virtual void UpdateHud() = 0;
    // Before deletion; kGameStepDone when done, anything else: call again.
    virtual int32_t UnloadSong() = 0;

    // ---- Binding.

    // Binds the game to its entity (looked up through the session's entity
    // manager; null when unknown) and input code, then runs Init.
    void InitWithEntity(tun::EntityID entityId, int32_t inputCode);
    tun::EntityID GetGameEntityID() const { return m_gameEntityId; }
    tun::Entity* GetGameEntity() const { return m_gameEntity.Get(); }
    int32_t GetInputCode() const { return m_inputCode; }
    // The music service runs the start sequence only for an initialised game.
    bool IsInitialized() const { return m_initialized; }

    // ---- Events to the scripts; nothing without a game entity.

    // Owner: the entity's own flat-model name.
    void SendEvent(const char* name);
    void SendEventWithArgs(const char* name, const tov::DataStream& arguments);
    // Owner: "TQGame", the behaviour set every game entity shares.
    void SendGameEvent(const char* name);
    void SendModelEvent(const char* owner, const char* name);
    void SendModelEventWithArgs(const char* owner, const char* name,
                                const tov::DataStream& arguments);

    // ---- Unit-test timing.

    bool IsSplitChild() const { return m_splitChild; }
    void SetSplitChild(bool splitChild) { m_splitChild = splitChild; }
    float GetSimplePlayLimit() const { return m_simplePlayLimit; }
    float GetAdvancedPlayLimit() const { return m_advancedPlayLimit; }
    bool IsStartPhaseTimerArmed() const { return m_startPhase.armed; }
    bool IsPlayPhaseTimerArmed() const { return m_playPhase.armed; }

protected:
    // Start arms the start-phase timer with the frame time; the end of the
    // song intro disarms it and arms the play-phase timer.
    void ArmStartPhaseTimer(double frameTime);
    void DisarmStartPhaseTimer() { m_startPhase.armed = false; }
    void ArmPlayPhaseTimer(double frameTime);

private:
    // A phase of a unit-test run that ends the test when its time is over.
    struct PhaseTimer {
        bool armed = false;      // set when the phase begins
        double startTime = 0.0;  // frame time of the beginning, seconds
        float duration = 0.0f;   // from the game entity at Refresh, seconds
    };

    // In a unit-test run, and not half of a split game.
    bool RunsUnitTest() const;
    void Send(const tov::utf8string& owner, const char* name, const tov::DataStream* arguments);

    tun::EntityID m_gameEntityId = 0;
    tov::SmartPointer<tun::Entity> m_gameEntity;
    int32_t m_inputCode = 0;  // 0 first instrument, 2 second, 5 none
    bool m_initialized = false;
    double m_testStartTime = 0.0;  // master clock at Refresh
    PhaseTimer m_startPhase;
    PhaseTimer m_playPhase;
    float m_simplePlayLimit = 0.0f;
    float m_advancedPlayLimit = 0.0f;
    bool m_splitChild = false;
};
