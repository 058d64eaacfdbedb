// What the song game needs to bind itself to its player: the instrument
// record the highway keeps, the tone manager with its input routing records,
// and the player's input with its note-detection host, capture slot and
// profile options. Each port does nothing, or answers "none" and "absent", by
// default: a game without them plays as if no instrument were plugged in.
// The program installs adapters over the tone manager, the player inputs
// and the detection hosts; tests install recording ones.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"

// The instrument the player holds, as the highway visuals keep it.
struct TQInstrumentRecord {
    int32_t guitarClass = 1;       // 1 standard guitar, 2 bass; other values count as 1
    bool guitarSimulated = false;  // a bass arrangement played on a guitar
    // False from a port that has no instrument of its own (no highway): the
    // song game then takes the arrangement's.
    bool supplied = true;
};

// The note-detection mode of an instrument: 2 only for a real bass.
inline int32_t TQInstrumentModeOf(const TQInstrumentRecord& instrument) {
    return instrument.guitarClass == 2 && !instrument.guitarSimulated ? 2 : 1;
}

// The tone manager and its four input routing records (one per input code
// 0 to 3), as the song game drives them.
class ITQGameTone {
public:
    virtual ~ITQGameTone() = default;

    // True when a tone was activated; it becomes the player's current tone.
    virtual bool ActivateByName(int32_t /*playerIndex*/, const char* /*name*/) { return false; }
    // Slots 0 to 2 of the player's stored tones.
    virtual bool ActivateBySlot(int32_t /*playerIndex*/, int32_t /*slot*/) { return false; }
    // Every active tone of the player; the shared default tone is current again.
    virtual void DeactivateTones(int32_t /*playerIndex*/) {}
    // The guitar input selection put the tone manager in two-player mode.
    virtual bool IsMultiplayerMode() { return false; }
    // Player 0 plays bass and player 1 guitar in a split game.
    virtual void SetMixedSplit(bool /*on*/) {}
    // The player's two-player input events: "Play_Multi_P1"/"Stop_Multi_P1"
    // for player 0, "..._P2" for player 1, with "_Bass" for a bass and
    // "_Emulated" for a simulated one; class 1 without the flag restores the
    // defaults.
    virtual void SetMultiplayerInputEvents(int32_t /*playerIndex*/, int32_t /*guitarClass*/,
                                           bool /*simulated*/) {}

    // Fills the routing record of the input code and plays its capture slot
    // with the two events; false for code 5, a bad code or when the slot
    // could not play.
    virtual bool PlayInputEvent(int32_t /*inputCode*/, const char* /*playEvent*/,
                                const char* /*stopEvent*/, float /*inputGain*/,
                                float /*noiseFloor*/) {
        return false;
    }
    // The same with the player's stored calibration (player 0 for code 0,
    // player 1 for code 2).
    virtual bool PlayInputEventCalibrated(int32_t /*inputCode*/, const char* /*playEvent*/,
                                          const char* /*stopEvent*/) {
        return false;
    }
    // Stops the record's capture slot and clears the record.
    virtual void StopInputEvent(int32_t /*inputCode*/) {}
};

// The player's input: the note-detection host of an input code, the capture
// slots that hold the codes, and the player's profile.
class ITQPlayerInputPort {
public:
    virtual ~ITQPlayerInputPort() = default;

    // The host of the code (the default host for code 5 or a code no slot
    // holds) forgets its reference song time, re-arms, starts detection in
    // the mode (1 guitar, 2 bass), takes the chart's instrument part and
    // clears its navigation receiver's flag.
    virtual void StartDetection(int32_t /*inputCode*/, int32_t /*instrumentMode*/,
                                int32_t /*instrumentPart*/) {}
    // Pauses and stops the host's detection and sets its navigation flag.
    virtual void StopDetection(int32_t /*inputCode*/) {}
    // The player input code table is read again from the capture slots.
    virtual void RefreshInputSlots() {}
    // The first capture slot holding the code; -1 for code 5 or none.
    virtual int32_t FindSlotByCode(int32_t /*inputCode*/) { return -1; }
    // A device is in the slot and does not report itself absent.
    virtual bool IsInputDevicePresent(int32_t /*slot*/) { return false; }
    // Every host stops its detection and sets its navigation flag.
    virtual void StopAllDetection() {}
    // Every host's "tuner" flag is cleared: no host feeds the precision tuner.
    virtual void ClearTunerFlags() {}
    // The input level the detector of the code hears now (percent above the
    // noise floor); false without a detector.
    virtual bool ReadInputLevel(int32_t /*inputCode*/, float& /*level*/) { return false; }
    // The session runs a unit test: the game plays itself.
    virtual bool IsUnitTestRun() { return false; }

    // ---- The player's profile (player index 0 or 1).
    // 1 standard, 2 bass; 1 when the profile does not say.
    virtual int32_t GetPlayerGuitarClass(int32_t /*playerIndex*/) { return 1; }
    // Options of the player's profile; false, and the value left alone,
    // when the option is not stored.
    virtual bool ReadPlayerOptionInt(int32_t /*playerIndex*/, const char* /*name*/,
                                     int32_t& /*value*/) {
        return false;
    }
    virtual bool ReadPlayerOptionFloat(int32_t /*playerIndex*/, const char* /*name*/,
                                       float& /*value*/) {
        return false;
    }
    virtual bool ReadPlayerOptionBool(int32_t /*playerIndex*/, const char* /*name*/,
                                      bool& /*value*/) {
        return false;
    }
};
