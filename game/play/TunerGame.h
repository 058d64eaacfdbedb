// The tuner game ("TQGame_Tuner" or "Tuner"): both instruments and both
// microphones go to note detection with a clean tone while the scripts run
// the tuner screen; "OnTunerTick" every frame lets them read the pitch. The
// entities the tuner screen covers are hidden while it runs.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/play/Game.h"
#include "game/play/InputGamePorts.h"

class TQGame_Tuner : public TQGame {
public:
    // The clean tone both players hear while tuning.
    static constexpr const char* kTunerTone = "HighAndDry_Lead";
    static constexpr float kMicrophoneGain = -1e8f;
    static constexpr float kMicrophoneNoiseFloor = -65.0f;

    TQGame_Tuner();
    ~TQGame_Tuner() override;

    // Null ports are the shared do-nothing ones.
    void SetPorts(const TQInputGamePorts& ports);

    bool DoGameSupportInGameMenu() override { return true; }
    bool RefreshArrangement() override { return true; }
    bool PrepareSession() override { return false; }
    void OnPlayerProfileReloaded(int32_t) override {}
    bool Start() override;
    void Stop() override;
    void Pause() override {}
    void Resume() override {}
    void TunerHook(int32_t) override {}
    // Reads the tuner entity and the entities the tuner hides.
    bool Init() override;
    void ReadPlaybackSettings() override {}
    void Restart() override {}
    int32_t ResetVisuals() override { return kGameStepDone; }
    // "OnTunerTick", then the base's test timing.
    bool Tick() override;
    void UpdateHud() override {}
    int32_t UnloadSong() override { return kGameStepDone; }

    tun::EntityID GetTunerEntityID() const { return m_tunerEntityId; }
    const std::vector<tun::EntityID>& GetHiddenEntities() const { return m_hidden; }

private:
    // The microphone of the input code goes to detection when a capture
    // slot holds it.
    void StartMicrophone(int32_t inputCode, const char* playEvent);

    TQInputGamePorts m_ports;
    tun::EntityID m_tunerEntityId = 0;
    std::vector<tun::EntityID> m_hidden;
};
