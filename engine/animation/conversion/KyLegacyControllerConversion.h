// Conversions of older files' controllers after they load, and the
// normal-sharing streams the morph conversion gives a mesh.
//   KyRemoveMultiTargetControllers  files of 20.5.0.0 and older: every
//                                   KyMultiTargetTransformController leaves
//                                   its object's chain
//   KyBuildNormalSharing            "NORMALSHAREINDEX" and
//                                   "NORMALSHAREGROUP" of a mesh: vertices
//                                   that share position and normal form one
//                                   group, so recomputed normals stay equal
// Threads: the loading thread, inside the load.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KyObject.h"
#include "tov/Strings/InternedString.h"

class KyStream;
class KyMesh;
class KyObjectNET;

// The stream's post-load function for multi-target controllers.
void KyRemoveMultiTargetControllers(KyStream& stream, std::vector<KyPointer<KyObject>>& topObjects);
// The same for a file of the given version.
void KyRemoveMultiTargetControllers(uint32_t fileVersion, std::vector<KyPointer<KyObject>>& topObjects);
// The same walk from one object (the particle converter's entry).
void KyRemoveMultiTargetControllersFrom(KyObjectNET* object);

// The sharing records of vertices split into submeshes of the given vertex
// counts (in order), from their positions and normals (three floats each).
// Each submesh reads its own region of both results, as the normal
// recomputation does: its region of `groups` starts at `submeshStarts[s]`
// with an empty record (a count of 0), then one record per group of
// vertices that share position and normal: the member count, then the
// members' numbers within the submesh in increasing order. `index` has one
// entry per vertex (the submesh's vertices at its place): the start of the
// vertex's record within its submesh's region, 0 (the empty record) for a
// vertex that shares with no other.
void KyComputeNormalSharing(const float* positions, const float* normals, const std::vector<uint32_t>& submeshVertices,
                            std::vector<uint32_t>& index, std::vector<uint32_t>& groups,
                            std::vector<uint32_t>& submeshStarts);

// Builds the two streams on the mesh from (positionSemantic, 0) and
// (normalSemantic, 0), replacing any it had. False (nothing changed) when
// either cannot be read as three floats a vertex.
bool KyBuildNormalSharing(KyMesh* mesh, const KyFixedString& positionSemantic, const KyFixedString& normalSemantic);
