// The conversion of older particle systems (files before 20.3.0.10): after
// such a file is read, every KyParticleSystem and KyMeshParticleSystem of
// the loaded scene is replaced by a KyPSParticleSystem or
// KyPSMeshParticleSystem built from its modifiers and controllers. A
// converted system takes its parent's last place (one at the top of the
// file takes its entry in the list of top-level objects); scene objects the
// older modifiers point at go through the stream's replacement map, so a
// converted shape is used in place of the older one.
//
// Threads: the thread that loads the file, inside the load.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/containers/KyTHashMap.h"
#include "engine/main/object/KyObject.h"

class KyStream;
class KyParticleSystem;
class KyPSysSpawnModifier;
class KyPSParticleSystem;
class KyPSSpawner;
struct KyPSColorKey;
class KyColorData;

// Older spawn modifiers of one file → the spawner made from each, so that
// colliders and systems naming one share one spawner.
using KyPSysSpawnerMap = KyTHashMap<const KyObject*, KyPointer<KyObject>>;

// The stream's post-load function (the particle library registers it).
void ConvertLegacyParticleSystems(KyStream& stream, std::vector<KyPointer<KyObject>>& topObjects);

// One older system into a new one (null when it cannot be made); the
// stream gives the replacement map and the conversion switch.
KyPointer<KyPSParticleSystem> ConvertLegacyParticleSystem(KyParticleSystem* legacy, KyPSysSpawnerMap& spawners,
                                                          KyStream* stream);
KyPSSpawner* ConvertLegacySpawnModifier(KyPSysSpawnModifier* modifier, KyPSysSpawnerMap& spawners);

// The general step's colour keys from older colour data: a key at 0 when
// the first is later, one at 1 when the last is earlier; at most 255 (the
// first ones, the closing one replacing the last when there is no room).
std::vector<KyPSColorKey> ConvertLegacyColorKeys(const KyColorData& data);
// A channel in [0, 1] (NaN as 0) to a byte, truncated toward zero.
uint8_t ConvertLegacyChannel(float channel);
