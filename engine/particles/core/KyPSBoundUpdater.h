// KyPSBoundUpdater: the model bound of a particle system from its
// particles, one interleaved subset per call (UpdateSkip subsets), the
// system's bound the union of every subset's last sphere. Main thread,
// after a pass completed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObject.h"
#include "tov/Memory/Memory.h"

class KyPSParticleSystem;

class KyPSBoundUpdater : public KyObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSBoundUpdater)
public:
    // -1: the first update chooses the count from the capacity.
    explicit KyPSBoundUpdater(int16_t updateSkip = -1);
    ~KyPSBoundUpdater() override = default;

    // Keeps max(value, 1) zero spheres; the current subset stays.
    void SetUpdateSkip(int16_t updateSkip);
    int16_t GetUpdateSkip() const { return m_sUpdateSkip; }
    uint16_t GetCurrentSubset() const { return m_uCurrentSubset; }
    const KyBound& GetSubsetBound(uint32_t index) const { return m_bounds[index]; }
    // Measures the current subset, sets the system's model bound to the
    // union when it is not empty; answers the next subset.
    virtual uint16_t UpdateBound(KyPSParticleSystem* system);

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // Stores the subset's sphere and sets the union as the model bound.
    uint16_t Finish(KyPSParticleSystem* system, const KyBound& sphere, uint32_t current, uint32_t subsets);
    int16_t m_sUpdateSkip = -1;
    uint16_t m_uCurrentSubset = 0;
    std::vector<KyBound, tov::StdAllocator<KyBound>> m_bounds;
};
