// KyMeshQuadBatch: the quad batch of screen font strings served by a
// screen-elements mesh: every quad a four-vertex polygon of the mesh, drawn
// as a mesh by the renderer with the string's properties attached. The
// library's start-up makes font strings use it.
//
// Threads: main thread, like the strings.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/render/font/KyScreenQuadBatch.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"

class KyMeshQuadBatch : public KyScreenQuadBatch {
public:
    // A mesh with room for `quads` quads and one texture set.
    explicit KyMeshQuadBatch(uint32_t quads);
    // The font strings' batch factory.
    static KyScreenQuadBatch* Create(uint32_t quads) { return new (std::nothrow) KyMeshQuadBatch(quads); }

    void RemoveAll() override;
    // -1 when the mesh refuses another polygon.
    int32_t Insert() override;
    void SetRectangle(int32_t quad, float left, float top, float width, float height) override;
    void SetTextureRectangle(int32_t quad, float u, float v, float width, float height) override;
    void Update() override;
    void Draw(KyRenderer& renderer) override;
    void SetProperty(KyProperty* property) override;

    KyMeshScreenElements* GetMesh() const { return m_spMesh; }

private:
    KyPointer<KyMeshScreenElements> m_spMesh;
    // The mesh's handle of each quad.
    std::vector<int32_t> m_handles;
    bool m_bPropertiesChanged = true;
};
