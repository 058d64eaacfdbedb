// The scene objects a particle system points at without holding them.
#pragma once

#include <vector>

#include "engine/main/object/KyObject.h"

class KyStream;

// After a load (a post-load function, run after the older systems are
// converted): emitters, forces and colliders point at scene objects (an
// emitter object, a mesh emitter's meshes, a force's object, a collider's
// object) without holding them, as the scene holds them, and a collider at a
// spawner that some system holds. A file may name an object that hangs in
// none of its top-level trees, or a spawner no system of them holds; once the
// stream lets go of its objects such an object is gone, so every such pointer
// is cleared here (a mesh taken out of its emitter's list) and the part
// behaves as it does without one (an emitter then emits in its system's own
// frame). The same for the older systems a load did not convert: their
// parts' scene objects, and the spawn modifier an age-death modifier or a
// collider names, which a system's modifier list holds; and by the same
// rules for an older modifier or collider that is a top-level object of its
// own.
void KyDropParticleLinksOutsideTrees(KyStream& stream,
                                     std::vector<KyPointer<KyObject>>& topObjects);
