// Particle scenes in the older layouts of scene-graph files, written record
// by record: the stream itself always writes the newest layout, so the
// files a reader of older versions meets come from here (fv_particlegen's
// older spray files and the particle library's tests).
//
// The scene: a root node named "spray" holding a particle system with a
// simulator (a general and a final step), a box emitter named "nozzle", a
// facing quad generator and a bound updater, and optionally a spawner; or
// the same system as a mesh particle system named "meshes".
#pragma once

#include <cstdint>

#include "tools/kyf/KyfBytes.h"

namespace particlegen {

struct OlderSystem {
    uint32_t version = 0x14060000;  // 20.6.0.0
    bool bigEndian = false;
    uint32_t capacity = 512;
    bool colors = true;
    bool rotations = true;
    // Written only from 20.6.1.0 on.
    bool animatedTextures = false;
    uint32_t normalMethod = 2;
    uint32_t upMethod = 5;
    uint8_t emitterColor[4] = {200, 100, 50, 255};
    // The general step's own colour keys: 0 or 1 (white at 0.5).
    uint32_t generalColorKeys = 0;
    // A spawner among the system's spawners, its master the system itself
    // when asked (from 20.6.1.0 on the spawner names one), and the death
    // spawner.
    bool spawner = false;
    bool spawnerTargetsSystem = false;
    bool deathSpawner = false;
    // Spawn rate keys (from 20.6.1.0): the count written and the keys that
    // follow it; a count past the keys makes a damaged record.
    uint8_t rateKeyCount = 0;
    uint8_t rateKeysWritten = 0;
    // The flag from 30.0.0.2 on.
    bool legacyEmission = false;
    // A mesh particle system (root named "meshes") instead: its simulator
    // and bound updater without a quad generator, then its generations,
    // each with an empty node as master, a pool size and the fill flag.
    bool meshSystem = false;
    uint32_t generations = 2;
    uint32_t poolSize = 16;
    bool autoFillPools = true;
};

// Object ids of the file: the root node is the top object.
inline constexpr uint32_t kOlderRoot = 0;
inline constexpr uint32_t kOlderSystem = 1;

kyf::Bytes OlderSprayFile(const OlderSystem& system);

}  // namespace particlegen
