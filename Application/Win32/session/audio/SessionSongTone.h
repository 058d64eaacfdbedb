// The song game's tone in the program: the game's tone port over the
// session's tone manager and its player input records. Without a tone
// system (outside the music service's life) every call answers "none".
//
// Main thread only.
#pragma once

#include "game/play/PlayerInputPorts.h"

class TQSessionSongTone : public ITQGameTone {
public:
    bool ActivateByName(int32_t playerIndex, const char* name) override;
    bool ActivateBySlot(int32_t playerIndex, int32_t slot) override;
    void DeactivateTones(int32_t playerIndex) override;
    bool IsMultiplayerMode() override;
    // A split game with a bass first and a guitar second gives the shared
    // effect chain to the second player.
    void SetMixedSplit(bool on) override;
    void SetMultiplayerInputEvents(int32_t playerIndex, int32_t guitarClass,
                                   bool simulated) override;
    bool PlayInputEvent(int32_t inputCode, const char* playEvent, const char* stopEvent,
                        float inputGain, float noiseFloor) override;
    bool PlayInputEventCalibrated(int32_t inputCode, const char* playEvent,
                                  const char* stopEvent) override;
    void StopInputEvent(int32_t inputCode) override;
};
