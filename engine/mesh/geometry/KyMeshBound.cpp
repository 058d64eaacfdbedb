// Mesh bounds from positions.
#include "engine/mesh/geometry/KyMeshBound.h"

#include "engine/main/object/KyStandardSemantics.h"
#include "engine/mesh/mesh/KyMesh.h"

namespace {

// Turns a mesh's positions into its model bound. KyComputeMeshBound locks the positions and checks
// their format, then KyComputeStreamBound merges the bounds this helper makes for each submesh's
// range.
KyBound SubmeshBound(const KyDataStreamLock& positions, uint16_t submesh, bool halves) {
    const KyDataStreamLock::Range range = positions.GetElementRange(submesh);
    return KyBound::FromStridedPoints(range.m_count, range.m_pointer, range.m_stride, halves);
}

}  // namespace

KyBound KyComputeStreamBound(const KyDataStreamLock& positions) {
    const bool halves = positions.GetFormat() == KyDataStreamElement::F_FLOAT16_3;
    // Submesh 0 seeds the result, so the loop starts at 1.
    KyBound bound = SubmeshBound(positions, 0, halves);
    for (uint16_t submesh = 1; submesh < positions.GetSubmeshCount(); ++submesh)
        bound.Merge(SubmeshBound(positions, submesh, halves));
    return bound;
}

void KyComputeMeshBound(KyMesh* mesh, bool toolLock) {
    if (mesh == nullptr) return;
    const uint8_t mask = KyDataStream::LOCK_READ | (toolLock ? KyDataStream::LOCK_TOOL_READ : 0);
    const KyDataStreamLock positions(mesh, KyStandardSemantics::Get(1), 0, 0, mask);
    if (!positions.IsLocked()) return;
    const uint32_t format = positions.GetFormat();
    // KyComputeStreamBound reads anything but F_FLOAT16_3 as full floats, so other formats must
    // stop here.
    if (format != KyDataStreamElement::F_FLOAT32_3 && format != KyDataStreamElement::F_FLOAT16_3) return;
    mesh->SetModelBound(KyComputeStreamBound(positions));
}
