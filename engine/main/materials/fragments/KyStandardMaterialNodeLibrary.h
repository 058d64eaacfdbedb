// KyStandardMaterialNodeLibrary: the standard shader-fragment library, the
// catalogue of HLSL building blocks the standard material and the materials
// derived from it assemble their programs from. Every call builds a new,
// independent library of the 81 fragments in their fixed order; each
// material that draws on them makes its own and holds it counted.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyMaterialNodeLibrary.h"

class KyStandardMaterialNodeLibrary {
public:
    static constexpr uint32_t kFragmentCount = 81;
    static constexpr uint16_t kVersion = 2;

    // A filled library with reference count 0 (the caller takes the first
    // reference); null when memory is out. Any thread: it keeps no state.
    static KyMaterialNodeLibrary* CreateMaterialNodeLibrary();
    // The names in the order of addition.
    static const char* GetFragmentName(uint32_t index);
};
