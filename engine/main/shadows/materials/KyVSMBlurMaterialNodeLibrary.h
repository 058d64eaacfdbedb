// KyVSMBlurMaterialNodeLibrary: the fragment library the variance blur
// material builds its two programs from. Besides the blur samplers it
// carries the placement, projection, arithmetic, conversion, depth-writing
// and sampling fragments any material that adds it may use; the few it
// shares with the standard library and the spot write library are built
// from their records there, not written twice. Every call builds a new,
// independent library of 44 fragments in a fixed order (a material takes
// the first fragment of a name, so the order is part of the contract).
#pragma once

#include <cstdint>

#include "engine/main/materials/KyMaterialNodeLibrary.h"

class KyVSMBlurMaterialNodeLibrary {
public:
    static constexpr uint32_t kFragmentCount = 44;
    static constexpr uint16_t kVersion = 2;

    // A filled library with reference count 0 (the caller takes the first
    // reference); null when memory is out. Any thread: it keeps no state.
    static KyMaterialNodeLibrary* CreateMaterialNodeLibrary();
    // The names in the order of addition; null past the end.
    static const char* GetFragmentName(uint32_t index);
};
