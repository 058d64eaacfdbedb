// State objects of sound banks.
#include "audio/engine/objects/StateObject.h"

#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/BankValues.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/SoundEngine.h"

// Makes state objects and fills them from bank bytes: Create returns an object holding the
// caller's reference, entered in the index if there is one, and SetInitialValues converts four
// stored floats and passes them to SetValues.
CAuState* CAuState::Create(AuUniqueID id) {
    auto* state = AuNew<CAuState>(g_DefaultPoolId, id);
    if (state == nullptr) return nullptr;
    state->AddRef();
    if (g_pIndex != nullptr) g_pIndex->Insert(state);
    return state;
}

AURESULT CAuState::SetInitialValues(const uint8_t* body, uint32_t size) {
    float values[4];
    if (body == nullptr || size < sizeof(values)) return AU_BankReadShort;
    // Copied, because the body need not be aligned for floats; bytes after these 16 are ignored.
    std::memcpy(values, body, sizeof(values));
    SetValues(AuBankValue::Decibels(values[0]), AuBankValue::Decibels(values[1]),
              AuBankValue::Cents(values[2]), AuBankValue::PercentOffset(values[3]));
    return AU_Success;
}

void CAuState::SetValues(float volume, float lfe, float pitch, float lowPass) {
    m_volume = volume;
    m_lfe = lfe;
    m_pitch = pitch;
    m_lowPass = lowPass;
}
