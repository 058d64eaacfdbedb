// What a fragment material asks of the geometry it describes: the material
// options its modifiers require ("TRANSFORM_SKINNED", "TRANSFORM_INSTANCED")
// and which data streams it has. The library of the drawable geometry
// installs the answers (the mesh library for its meshes); without them a
// render object has no streams and requires no option. Main thread.
#pragma once

#include <cstdint>

#include "tov/Strings/InternedString.h"

class KyRenderObject;

struct KyMaterialGeometryQueries {
    bool (*requiresOption)(const KyRenderObject* geometry, const char* option) = nullptr;
    // The semantic is interned, so answers compare handles, not texts.
    bool (*hasStream)(const KyRenderObject* geometry, const KyFixedString& semantic, uint32_t index) = nullptr;

    static bool RequiresOption(const KyRenderObject* geometry, const char* option);
    static bool HasStream(const KyRenderObject* geometry, const KyFixedString& semantic, uint32_t index);
    // The last installation wins.
    static void Install(const KyMaterialGeometryQueries& queries);
};
