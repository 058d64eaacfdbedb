// The song game's player input in the program: the note-detection hosts
// found by input code, the session's player input code table and the
// sound-input manager's capture slots. There is no profile service in this
// build: every player holds a standard guitar and has no stored options.
//
// Main thread only.
#pragma once

#include "game/play/PlayerInputPorts.h"

class TQSessionSongInput : public ITQPlayerInputPort {
public:
    void StartDetection(int32_t inputCode, int32_t instrumentMode, int32_t tuningCode) override;
    void StopDetection(int32_t inputCode) override;
    void RefreshInputSlots() override;
    int32_t FindSlotByCode(int32_t inputCode) override;
    bool IsInputDevicePresent(int32_t slot) override;
    void StopAllDetection() override;
    void ClearTunerFlags() override;
    bool ReadInputLevel(int32_t inputCode, float& level) override;
};
