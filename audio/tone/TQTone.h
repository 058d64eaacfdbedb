// The tone a player hears: an amplifier, cabinet and pedal chain as pedals
// that name the sound bank they need and hold the effects they place into
// the player audio nodes. Counted: the tone manager's active list, its
// pending bank requests and a running measurement each hold a reference.
//
// Main thread, except that the count is atomic and the balance is written
// by the measurement callback (audio thread) while a reference is held.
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
struct TQEffectSlot;

// One knob of a pedal: the tone keeps it by name, the effect by parameter id.
struct TQPedalKnob {
    tov::utf8string name;      // as the tone record's "KnobValues" names it
    uint16_t parameterId = 0;  // of the pedal's effects
    float value = 0.0f;
};

struct TQTonePedal {
    int32_t effectSlot = -1;            // 0-10, the tone's slot this pedal sits in
    tov::utf8string bankName;           // empty when the pedal needs no bank
    std::vector<TQToneEffect> effects;  // placed in order
    std::vector<TQPedalKnob> knobs;     // sent once all effects are placed
};

class TQTone {
public:
    TQTone() = default;
    TQTone(const TQTone&) = delete;
    TQTone& operator=(const TQTone&) = delete;

    void IncRefCount() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void DecRefCount() {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    // Fills the pedals from a tone record's "PedalList", in effect slot order,
    // and the balance from its "Volume". A pedal record of the catalogue
    // names its bank ("Bank"), the bank effects it places in order
    // ("Effects") and the parameter id of each knob ("Knobs": name -> id).
    // A pedal that the catalogue lacks, and a knob the pedal does not name,
    // are skipped: a record without pedals is the dry instrument.
    void LoadFromRecord(const JSONObject& record, TQToneRecords& catalogue);

    void AcquireBanks(TQToneManager& manager);
    void ReleaseBanks(TQToneManager& manager);
    bool AllBanksLoaded(const TQToneManager& manager) const;
    // Every pedal has an effect and every effect a clone in a slot.
    bool AllEffectsPlaced() const;
    // Takes slots from the end of `slots`, one per effect, until it runs out.
    void PlaceIntoSlots(TQToneManager& manager, std::vector<TQEffectSlot> slots);
    void ClearEffects(TQToneManager& manager);
    // The knob of the pedal in `effectSlot`, sent to its placed effects.
    void SetKnob(TQToneManager& manager, int32_t effectSlot, float value, const char* knobName);

    int32_t playerIndex = -1;              // set when activated
    bool applied = false;                  // its effects went into the slots
    std::atomic<float> toneBalance{1.0f};  // measured loudness; audio thread writes it
    float inputVolumeCalibration = 0.0f;
    float noiseFloor = -65.0f;
    std::vector<TQTonePedal> pedals;

private:
    ~TQTone() = default;

    std::atomic<int32_t> m_refCount{0};
};

using TQToneRef = tov::CountedPointer<TQTone, tov::IncDecCounting>;
