// A state object: the four offsets a node takes while one state of a state
// group is current.
//
// Thread safety: filled on the bank thread and read on the audio thread, both
// under the engine's global lock; references under the state table's lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/ObjectIndex.h"

class CAuState : public CAuIndexedObject {
public:
    explicit CAuState(AuUniqueID id) : CAuIndexedObject(id, AuIdxState) {}
    // The four values 0, one reference (the caller's), in the state table;
    // null when out of memory.
    static CAuState* Create(AuUniqueID id);

    // The item body after its id: volume, LFE, pitch and low-pass as four
    // floats. AU_BankReadShort for a shorter body; nothing changes then.
    AURESULT SetInitialValues(const uint8_t* body, uint32_t size);
    void SetValues(float volume, float lfe, float pitch, float lowPass);

    float Volume() const { return m_volume; }
    float LFE() const { return m_lfe; }
    float Pitch() const { return m_pitch; }
    float LPF() const { return m_lowPass; }

private:
    float m_volume = 0.0f;  // dB
    float m_lfe = 0.0f;     // dB
    float m_pitch = 0.0f;   // cents
    float m_lowPass = 0.0f;
};
