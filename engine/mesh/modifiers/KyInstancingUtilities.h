// Hardware instancing of meshes: one draw of a mesh's unchanged vertex data
// per batch of instances, each instance placed by a 3 x 4 transform record
// of a per-instance stream ("INSTANCETRANSFORMS" 0, 1, 2; with per-instance
// culling all instances are "TRANSFORMS" and the drawn ones are gathered
// into "INSTANCETRANSFORMS"). One submesh per batch. On targets that draw
// no real instancing (platforms 0, 1 and 5) the index stream holds one
// instance's indices repeated for a batch, each copy offset by the indices
// per instance, in three regions: a full batch, the partial last one, empty.
//
// Instance transform record: row r = (s·R[0][r], s·R[1][r], s·R[2][r], t[r])
// for rotation R (row-major), translation t, uniform scale s.
//
// Threads: the scene's thread.
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"

class KyMesh;
class KyMeshHWInstance;

namespace KyInstancingUtilities {

// Floats of one instance transform record (three rows of four).
constexpr uint32_t kTransformRecordFloats = 12;

// The indices per instance rebuilt in the duplicated form: a target
// platform is set and it is 0, 1 or 5.
bool UsesDuplicatedIndices();
// Makes a one-submesh mesh with an "INDEX" stream instanced for `maximum`
// instances, `active` of them on, records filled from `transforms` (null:
// identity) below `active`; `indexBudget` bounds a duplicated batch. With
// `indexData` the source indices are those (`indexCount` of `indexFormat`).
// False, with the mesh unchanged, when it cannot be: no mesh, no instances,
// no target set and no renderer that instances, several submeshes, already
// instanced, no "INDEX", an index format other than 16 or 32 bits.
bool EnableMeshInstancing(KyMesh* mesh, uint32_t maximum, const KyTransform* transforms,
                          uint32_t active, uint32_t indexBudget, bool culled, bool staticBound,
                          bool cpuReadable, const void* indexData = nullptr,
                          uint32_t indexCount = 0, uint32_t indexFormat = 0);
bool DisableMeshInstancing(KyMesh* mesh);
// The primitive count cached afterwards.
uint32_t SetActiveInstanceCount(KyMesh* mesh, uint32_t count);
uint32_t SetRenderedInstanceCount(KyMesh* mesh, uint32_t count);
// False unless the mesh is instanced and has an instancing modifier.
bool AddInstance(KyMesh* mesh, KyMeshHWInstance* instance);
bool RemoveInstance(KyMesh* mesh, KyMeshHWInstance* instance);
// The world bound over every active instance; false when not instanced or
// none is active.
bool UpdateInstancedBound(KyMesh* mesh);
uint32_t GetInstanceCapacity(const KyMesh* mesh);
uint32_t GetInstancesPerBatch(const KyMesh* mesh);
uint32_t GetIndicesPerInstance(const KyMesh* mesh);
uint32_t GetActiveInstanceCount(const KyMesh* mesh);
uint32_t GetRenderedInstanceCount(const KyMesh* mesh);
uint32_t GetActiveBatchCount(const KyMesh* mesh);
// After the mesh's file is linked: the index form the target asks for.
void SetupAfterLoad(KyMesh* mesh);
// The scale of a record: its longest row (each row is a column of rotation
// × scale).
float RecordScale(const float* record);
// A transform record (three rows of four floats) from a transform.
void WriteTransformRecord(float* record, const KyTransform& transform);

}  // namespace KyInstancingUtilities
