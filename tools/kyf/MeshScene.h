// The mesh scene of `fv_kyf write --mesh`: a node "MeshScene" holding a
// vertex-coloured gem mesh (an octahedron stretched along Z, "Gem") and an
// empty node "Mount" above it where attachments go. What the core runtime's
// entity scene graphs are drawn from in the headless run and the tests.
// Lit (`--lit-mesh`), the faces show only the light the scene's lights give
// them; otherwise they glow in their own colours.
#pragma once

#include "engine/main/scene/KyNode.h"

namespace kyf {

// Half the gem's height; its waist is half as wide.
constexpr float kGemHalfHeight = 1.5f;

KyPointer<KyNode> BuildMeshScene(bool lit = false);

}  // namespace kyf
