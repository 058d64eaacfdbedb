// Vertex normals of one submesh recomputed from its positions: each normal
// becomes the normalised sum of the unit face normals of the triangles that
// use the vertex (so a tiny triangle counts as much as a large one),
// optionally spread over share lists ("NORMALSHAREINDEX" gives where a
// vertex's list starts in "NORMALSHAREGROUP": a count, then that many vertex
// numbers). Positions and normals are float or half triples; half normals
// are accumulated in half precision.
//
// Triangles, strips and quads (a quad counts its corners 0, 1, 2); the
// caller holds off every task that writes the streams.
#pragma once

#include <cstdint>

#include "tov/Strings/InternedString.h"

class KyMesh;
class KyDataStreamLock;

// False, with nothing written, when either stream is missing, cannot be
// locked or is not a float or half triple, when a share stream exists but
// cannot be locked, and when the submesh's primitives cannot be walked.
// Vertex numbers and share lists outside their streams are skipped.
bool KyRecomputeNormals(KyMesh* mesh, const KyFixedString& positionSemantic, uint32_t positionIndex,
                        const KyFixedString& normalSemantic, uint32_t normalIndex, uint16_t submesh, bool toolLock);
// With both locks held by the caller.
bool KyRecomputeSubmeshNormals(KyMesh* mesh, const KyDataStreamLock& positions, const KyDataStreamLock& normals,
                               uint16_t submesh);
// *half := half(float(*half) + value).
void KyHalfAddFloat(uint16_t* half, float value);
