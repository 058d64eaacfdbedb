// The tone a player hears: up to three pedals before the amplifier, the
// amplifier, three in its loop, the cabinet and three after it, each pedal
// naming the sound bank it needs, the effects it places into the player
// audio nodes and the knobs it sets as game parameters. Counted: the tone
// manager's active list, its pending bank requests and a running
// measurement each hold a reference.
//
// Main thread under the tone manager's lock (the operations take none of
// their own), except that the count is atomic and the balance is written by
// the measurement callback (audio thread) while a reference is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "audio/tone/TQToneEffect.h"
#include "tov/Object/CountedPointer.h"
#include "tov/Strings/utf8string.h"

class JSONObject;
class TQToneManager;
class TQToneRecords;
class ITQToneSession;
struct TQPedalSlot;

// One knob of a pedal: shown under its name, heard through the game
// parameter its RTPC name names.
struct TQToneKnob {
    tov::utf8string name;
    tov::utf8string rtpcName;
    float value = 0.0f;
};

struct TQTonePedal {
    // A knob entry without a default starts here.
    static constexpr float kDefaultKnobValue = 50.0f;

    int32_t chainSlot = -1;             // 0-10, the tone's slot this pedal sits in
    tov::utf8string soundBank;          // empty when the pedal needs no bank
    std::vector<TQToneEffect> effects;  // in the pedal entry's order
    std::vector<TQToneKnob> knobs;      // no two with the same RTPC name

    // Fills the pedal from the catalogue entry whose "Key" is `key` byte for
    // byte; false when there is none (the pedal stays empty).
    bool LoadFromDatabase(const char* key, TQToneRecords& catalogue);
    // Stores the value of the knob with that RTPC name and sets the global
    // parameter; nothing when no knob has it.
    void SetKnobValue(ITQToneSession* session, const char* rtpcName, float value);
    void DetachEffects(ITQToneEngine* engine);
};

class TQPlayerTone {
public:
    TQPlayerTone() = default;
    TQPlayerTone(const TQPlayerTone&) = delete;
    TQPlayerTone& operator=(const TQPlayerTone&) = delete;

    void IncRefCount() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void DecRefCount() {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    // One pedal per chain slot the description's "PedalList" names, in chain
    // order whatever the member order, each filled from the catalogue (a key
    // the catalogue lacks still gives an empty pedal) and given the numbers
    // its "KnobValues" holds under its knobs' RTPC names; the balance from
    // "Volume".
    void LoadFromJSON(const JSONObject& description, TQToneRecords& catalogue);

    // The player's options "InputVolumeCalibration" and "NoiseFloor"; a
    // missing one leaves its field as it was.
    void LoadCalibration(ITQToneSession* session, int32_t player);
    void LoadBanks(TQToneManager& manager);
    void UnloadBanks(TQToneManager& manager);
    bool AreBanksLoaded(const TQToneManager& manager) const;
    // Every pedal has an effect and every effect is attached.
    bool AreEffectsAttached() const;
    // Takes slots from the end of `slots`, one per effect, until it runs out;
    // a pedal whose effects all attached sets its knobs. Nothing while the
    // tone is bound to no player.
    void Apply(TQToneManager& manager, std::vector<TQPedalSlot> slots);
    void Deactivate(TQToneManager& manager);
    // The knobs named `knobName` of the pedals in `chainSlot`, stored and set
    // globally and on the audio service's object; the RTPC name of the last.
    tov::utf8string SetKnobValue(TQToneManager& manager, int32_t chainSlot, const char* knobName,
                                 float value);

    int32_t playerIndex = -1;              // set when activated
    bool applied = false;                  // its effects went into the slots
    std::atomic<float> toneBalance{1.0f};  // "Volume", then measured; audio thread writes it
    float inputVolumeCalibration = 0.0f;
    float noiseFloor = -65.0f;
    std::vector<TQTonePedal> pedals;

private:
    ~TQPlayerTone() = default;

    std::atomic<int32_t> m_refCount{0};
};

using TQPlayerToneRef = tov::CountedPointer<TQPlayerTone, tov::IncDecCounting>;
