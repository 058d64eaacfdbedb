// The shadow-write materials' own fragment libraries and how a write
// material finds the fragment a caster's technique writes its map with.
//
// Each light kind's write material draws on a small library of its own
// (the depth writers and the tee that hands the projected position to the
// pixel stage) and on the standard fragment library after it. The
// directional library writes z / w as it stands, the spot library rescales
// it to 0..1 where the device's depth runs from -1 to 1, and the point
// library writes the distance from the light, which the cube map's faces
// share.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyMaterialNodeLibrary.h"

class KyShadowManager;
struct KyFragmentSpec;

class KyShadowWriteFragments {
public:
    static constexpr uint16_t kVersion = 2;

    // A filled library of the light kind (KyShadowTechnique::LightKind) with
    // reference count 0, the caller takes the first reference; null for
    // another kind or when memory is out. Fresh nodes on every call.
    static KyMaterialNodeLibrary* CreateLibrary(uint32_t lightKind);
    // The number of fragments of a kind's library and their names in the
    // order of addition (null past the end).
    static uint32_t GetFragmentCount(uint32_t lightKind);
    static const char* GetFragmentName(uint32_t lightKind, uint32_t index);
    // The record a kind's library builds its fragment from (null past the
    // end), for libraries that share it.
    static const KyFragmentSpec* GetFragmentSpec(uint32_t lightKind, uint32_t index);

    // The technique id a pass writes with: that of the manager's active
    // technique in `slot`. False for an empty slot (or no manager): a map
    // whose technique is unknown cannot be written, so the pass fails.
    static bool GetActiveTechniqueID(const KyShadowManager* manager, uint32_t slot, uint32_t& id);
    // A copy of the write fragment the technique registered under `id`
    // names for the light kind, taken from the first library that holds it
    // (the caller takes the first reference). Null for an id no technique
    // is registered under, an empty name, or a name none of the libraries
    // holds: the pixel program cannot be built and the fallbacks apply.
    static KyMaterialNode* CopyWriteFragment(const KyShadowManager* manager, uint32_t techniqueID,
                                             uint32_t lightKind, KyMaterialNodeLibrary* const* libraries,
                                             uint32_t libraryCount);
};
