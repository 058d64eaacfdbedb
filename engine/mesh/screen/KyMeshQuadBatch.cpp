// Font strings' quads as a screen-elements mesh.
#include "engine/mesh/screen/KyMeshQuadBatch.h"

#include <algorithm>

#include "engine/main/render/KyRenderer.h"

namespace {

// A mesh's counts are 16-bit and at least 1.
uint16_t Count(uint32_t value) {
    return static_cast<uint16_t>(std::clamp<uint32_t>(value, 1, KyMeshScreenElements::kMaxCount));
}

}  // namespace

KyMeshQuadBatch::KyMeshQuadBatch(uint32_t quads)
    : KyScreenQuadBatch(quads),
      m_spMesh(new (std::nothrow) KyMeshScreenElements(false, false, 1, Count(quads), Count(quads / 4),
                                                        Count(quads * kVerticesPerQuad), Count(quads),
                                                        Count(quads * 2), Count(quads / 2))) {}

void KyMeshQuadBatch::RemoveAll() {
    KyScreenQuadBatch::RemoveAll();
    m_handles.clear();
    if (m_spMesh) m_spMesh->RemoveAll();
}

int32_t KyMeshQuadBatch::Insert() {
    const int32_t handle = m_spMesh ? m_spMesh->Insert(kVerticesPerQuad) : -1;
    if (handle < 0) return -1;
    const int32_t quad = KyScreenQuadBatch::Insert();
    if (quad < 0) return -1;
    m_handles.push_back(handle);
    return quad;
}

void KyMeshQuadBatch::SetRectangle(int32_t quad, float left, float top, float width, float height) {
    KyScreenQuadBatch::SetRectangle(quad, left, top, width, height);
    if (quad >= 0 && static_cast<size_t>(quad) < m_handles.size())
        m_spMesh->SetRectangle(m_handles[quad], left, top, width, height);
}

void KyMeshQuadBatch::SetTextureRectangle(int32_t quad, float u, float v, float width, float height) {
    KyScreenQuadBatch::SetTextureRectangle(quad, u, v, width, height);
    if (quad >= 0 && static_cast<size_t>(quad) < m_handles.size())
        m_spMesh->SetTextureRectangle(m_handles[quad], 0, u, v, u + width, v + height);
}

void KyMeshQuadBatch::Update() {
    KyScreenQuadBatch::Update();
    if (m_spMesh && m_spMesh->IsBoundDirty()) m_spMesh->UpdateBound();
}

void KyMeshQuadBatch::SetProperty(KyProperty* property) {
    KyScreenQuadBatch::SetProperty(property);
    if (!m_spMesh || property == nullptr) return;
    KyPointer<KyProperty> previous = m_spMesh->RemoveProperty(property->Type());
    m_spMesh->AttachProperty(property);
    m_bPropertiesChanged = true;
}

void KyMeshQuadBatch::Draw(KyRenderer& renderer) {
    if (!m_spMesh || GetQuadCount() == 0) return;
    if (m_bPropertiesChanged) {
        m_spMesh->UpdateProperties();
        m_bPropertiesChanged = false;
    }
    // The quads' mesh is made in code and has no material: as a file's
    // object without one, it takes the renderer's default material, which
    // samples the glyph texture through the batch's properties. Drawn with
    // no material, the renderer would fall back to its error shader and fill
    // every glyph's quad.
    if (m_spMesh->GetMaterialCount() == 0) renderer.ApplyDefaultMaterial(m_spMesh);
    m_spMesh->RenderImmediate(renderer);
}
