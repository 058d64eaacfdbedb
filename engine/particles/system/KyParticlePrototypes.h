// The objects a particle system holds to copy for its particles.
#pragma once

#include <vector>

#include "engine/main/object/KyObject.h"

class KyStream;

// After a load (a post-load function, run before the older systems are
// converted): a mesh system holds a master per generation, and an older
// system its prototypes (its mesh data's particle-meshes node, its
// mesh-update modifier's meshes, which the conversion makes masters). A
// file may name as one an object that holds the system: the system itself,
// its parent, or a node under another system's prototype that leads back.
// Every pass that follows these links (comparing, cloning, filling a pool,
// the conversion taking a master out of its parent) would then run without
// end, so each link that closes such a cycle is dropped with a log line, as
// a link to nothing (a mesh taken out of its modifier's list, as a load
// passes over a null link there). Then each loaded mesh system that fills
// its pools on load fills them, from the masters that stayed.
void KyDropParticlePrototypeCycles(KyStream& stream, std::vector<KyPointer<KyObject>>& topObjects);
