// Small lookup tables that the Direct3D 9 shader system reads while it
// packs constants and stream indices: filled at the scene-graph library's
// start-up so that the renderer finds them ready.
#pragma once

#include <cstdint>

namespace KyDX9LookupTables {

inline constexpr uint32_t kIndexEntries = 15;
inline constexpr uint32_t kRegisterEntries = 16;

// Entry i holds i (i = 0 to 14) as 8 bits.
const uint8_t* GetIndices8();
// Entry i holds i x 256 as 16 bits (i = 0 to 15).
const uint16_t* GetRegisterOffsets16();
// Whether each table was filled.
bool AreIndicesReady();
bool AreRegistersReady();

// Main thread, module start-up.
void Initialize();

}  // namespace KyDX9LookupTables
