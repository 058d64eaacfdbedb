// The intro game ("TQGame_Intro" or "Intro"): behind the introduction
// screens the players hear their instruments through the intro tone, the
// crowd of the intro scene reacts, and each instrument's input level is
// published every frame as its own audio parameter ("P1_Instrument_Volume",
// "P2_Instrument_Volume"). Each entry plays, measures and stops its own
// input code with its own player's calibration and instrument.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/play/Game.h"
#include "game/play/InputGamePorts.h"
#include "tov/Strings/utf8string.h"

class TQGame_Intro : public TQGame {
public:
    static constexpr const char* kIntroTone = "Play_Tone_Intro_1";
    // Calibration a player's profile falls back to.
    static constexpr float kDefaultInputGain = -1e8f;
    static constexpr float kDefaultNoiseFloor = -65.0f;

    // One instrument input the intro listens to.
    struct InputEntry {
        int32_t inputCode = 0;            // 0 first instrument, 2 second
        int32_t captureSlot = -1;         // the slot holding the code; -1 none
        tov::utf8string toneEvent;        // the input event that plays it
        tov::utf8string volumeParameter;  // receives the input level
        float level = 100.0f;
    };

    TQGame_Intro();
    ~TQGame_Intro() override;

    void SetPorts(const TQInputGamePorts& ports);

    bool DoGameSupportInGameMenu() override { return true; }
    bool RefreshArrangement() override { return true; }
    bool PrepareSession() override { return false; }
    void OnPlayerProfileReloaded(int32_t) override {}
    bool Start() override;
    void Stop() override;
    void Pause() override {}
    void Resume() override {}
    // The first string names the input event every entry plays from now on;
    // an empty one changes nothing.
    void HandleCommand(tov::DataStream* arguments, int32_t player) override;
    // Reads the intro entity.
    bool Init() override;
    // Each entry's slot: the one that holds its code now.
    void ReadPlaybackSettings() override;
    void Restart() override {}
    int32_t ResetVisuals() override { return kGameStepDone; }
    // Publishes the level of every entry whose device is present.
    bool Tick() override;
    void UpdateHud() override {}
    int32_t UnloadSong() override { return kGameStepDone; }

    // Sets the global parameter "Intro_Guitar_Volume" at once.
    virtual void SetGuitarVolume(float value);

    tun::EntityID GetIntroEntityID() const { return m_introEntityId; }
    const std::vector<InputEntry>& GetEntries() const { return m_entries; }

private:
    // Plays the event on the entry's input with its player's calibration.
    void PlayEntry(const InputEntry& entry, const char* event);

    TQInputGamePorts m_ports;
    tun::EntityID m_introEntityId = 0;
    std::vector<InputEntry> m_entries;
};
