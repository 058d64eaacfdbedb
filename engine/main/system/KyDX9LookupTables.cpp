// The Direct3D 9 shader system's lookup tables.
#include "engine/main/system/KyDX9LookupTables.h"

namespace KyDX9LookupTables {
namespace {

// Written once at start-up, read afterwards by any thread.
uint8_t s_indices8[kIndexEntries] = {};
bool s_indicesReady = false;
uint16_t s_registerOffsets16[kRegisterEntries] = {};
bool s_registersReady = false;

}  // namespace

const uint8_t* GetIndices8() {
    return s_indices8;
}
const uint16_t* GetRegisterOffsets16() {
    return s_registerOffsets16;
}
bool AreIndicesReady() {
    return s_indicesReady;
}
bool AreRegistersReady() {
    return s_registersReady;
}

void Initialize() {
    for (uint32_t i = 0; i < kIndexEntries; ++i) {
        s_indices8[i] = static_cast<uint8_t>(i);
    }
    s_indicesReady = true;
    for (uint32_t i = 0; i < kRegisterEntries; ++i) {
        s_registerOffsets16[i] = static_cast<uint16_t>(i * 256);
    }
    s_registersReady = true;
}

}  // namespace KyDX9LookupTables
