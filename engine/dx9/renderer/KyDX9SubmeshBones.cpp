// The bones of a submesh, and the renderer's blend matrices of the
// fixed-function pipeline.
#include "engine/dx9/renderer/KyDX9SubmeshBones.h"

#include <cstring>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"

using namespace gpu;

namespace {

constexpr uint32_t kFixedFunctionBones = 4;

}  // namespace

KyDX9SubmeshBones::KyDX9SubmeshBones(const KyMesh* mesh, uint32_t submesh) {
    if (mesh == nullptr) return;
    m_pkModifier = static_cast<const KySkinningMeshModifier*>(
        mesh->GetModifierByType(&KySkinningMeshModifier::ms_RTTI));
    const KyDataStreamLock palette(mesh, KySemantic::BonePalette(), 0,
                                   KyDataStreamElement::F_UINT16_1, KyDataStream::LOCK_READ);
    m_bHasPalette = palette.IsLocked();
    if (m_pkModifier == nullptr || !m_bHasPalette || submesh > 0xFFFF) return;
    const KyDataStreamLock::Range range = palette.GetElementRange(static_cast<uint16_t>(submesh));
    m_kBones.resize(range.m_count);
    const uint32_t bones = m_pkModifier->GetBoneCount();
    for (uint32_t e = 0; e < range.m_count; ++e) {
        std::memcpy(&m_kBones[e], range.m_pointer + static_cast<size_t>(e) * range.m_stride,
                    sizeof(uint16_t));
        if (m_kBones[e] >= bones) return;
    }
    m_bValid = m_pkModifier->GetBoneMatrices() != nullptr || range.m_count == 0;
}

const KyBoneMatrix* KyDX9SubmeshBones::GetMatrices() const {
    return m_pkModifier != nullptr ? m_pkModifier->GetBoneMatrices() : nullptr;
}

uint32_t KyDX9SubmeshBones::CountBones(const KyMesh* mesh, uint32_t submesh) {
    if (mesh == nullptr || submesh > 0xFFFF) return 0;
    const KyDataStreamLock palette(mesh, KySemantic::BonePalette(), 0, 0, KyDataStream::LOCK_READ);
    return palette.GetElementRange(static_cast<uint16_t>(submesh)).m_count;
}

void KyDX9Renderer::SetSkinningMatrices(KyMesh* mesh, uint32_t submesh) {
    if (!m_spDevice) return;
    const KyDX9SubmeshBones bones(mesh, submesh);
    // The fixed-function blend takes four matrices; a submesh of more
    // bones cannot be drawn by it (its geometry was refused already).
    if (!bones.IsValid() || bones.GetCount() > kFixedFunctionBones) return;
    const KyBoneMatrix* matrices = bones.GetMatrices();
    for (uint32_t i = 0; i < bones.GetCount(); ++i) {
        // Blend slot i of the submesh's vertices is the palette's i-th bone.
        // The bone matrix carries column vectors; the device's rows are its
        // columns, with (0, 0, 0, 1) as the fourth column.
        const KyBoneMatrix& bone = matrices[bones.GetBones()[i]];
        D3DMATRIX world = {};
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r) world.m[c][r] = bone.m[r][c];
        world.m[3][3] = 1.0f;
        m_spDevice->SetTransform(D3DTS_WORLDMATRIX(i), &world);
    }
}
