// What the standard material asks of the shadow system, as a narrow
// interface: whether shadowing is on, which technique an active slot holds
// and which fragments read its maps, and the split-shadow settings of the
// generator that uses parallel-split maps. The shadow system installs its
// answers; until it does, none are installed and materials see no shadow
// manager. The per-light state (generator, its maps and technique) comes
// from the lights' generators themselves. Main thread.
#pragma once

#include <cstdint>

class KyShadowGenerator;

class KyMaterialShadowQueries {
public:
    // Light kinds, the index into a technique's read fragments.
    enum LightKind : uint32_t { kDirectional = 0, kPoint = 1, kSpot = 2 };

    virtual ~KyMaterialShadowQueries() = default;

    // Shadowing is switched on.
    virtual bool IsActive() const = 0;
    // The id of the technique in an active-technique slot; 0 when the slot
    // holds none.
    virtual uint16_t GetActiveTechniqueID(uint32_t slot) const = 0;
    // The fragment names that read a technique's maps per light kind, and
    // whether point lights use cube maps; false for an id it does not know.
    virtual bool GetTechnique(uint16_t id, const char* (&readFragments)[3],
                              bool& pointCubeMaps) const = 0;
    // When the active click generator splits shadows and `generator` is the
    // one registered for it: its slice count and whether slice transitions
    // are on (true); otherwise false.
    virtual bool GetPSSMSettings(const KyShadowGenerator* generator, uint32_t& sliceCount,
                                 bool& transitions) const = 0;

    // The installed answers or null (no shadow manager). Not owned.
    static KyMaterialShadowQueries* Get();
    static void Install(KyMaterialShadowQueries* queries);
};
