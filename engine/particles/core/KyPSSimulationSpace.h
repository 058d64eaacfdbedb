// Where forces, colliders and emitters meet a particle system: a scene
// object's transform in the system's simulation space, and the counter
// draws the kernels make on worker threads.
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/main/scene/KyAVObject.h"

// inverse(the system's world transform as the system keeps it) ∘ the
// object's world transform. A system of scale 0 has no inverse: the
// object's own world transform then stands.
inline KyTransform KyPSSimulationTransform(const KyAVObject& system, const KyAVObject& object) {
    KyTransform inverse;
    if (!system.GetWorldTransform().Invert(inverse)) return object.GetWorldTransform();
    return inverse * object.GetWorldTransform();
}

// A draw uniform in 0 to 32767 that depends only on its four counters, so
// kernels on any number of workers and any block size draw the same
// numbers for the same particle.
inline uint32_t KyPSCounterDraw(uint32_t pass, uint32_t particle, uint32_t record, uint32_t draw) {
    uint64_t x = (uint64_t{pass} << 32 | particle) ^
                 ((uint64_t{record} << 40 | draw) * 0x9E3779B97F4A7C15ull);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return static_cast<uint32_t>(x & 0x7FFF);
}
