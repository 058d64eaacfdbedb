// The model bound of a mesh from its positions: per submesh the sphere
// around the box of its points (centre the box's centre, radius the
// farthest point), merged over the submeshes. Not the smallest sphere, but
// two linear passes and no allocation.
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"

class KyMesh;
class KyDataStreamLock;

// Stores the bound of the "POSITION" stream (index 0, float or half
// triples) as the mesh's model bound; leaves it when there is no such
// stream, it cannot be locked, or its format is another.
void KyComputeMeshBound(KyMesh* mesh, bool toolLock);
// Over every submesh the lock recorded; submesh 0 always counts, and an
// empty submesh adds the zero sphere at the origin.
KyBound KyComputeStreamBound(const KyDataStreamLock& positions);
