// KyScreenQuadBatch: the quads of one font texture as a screen font string
// lays them out: the narrow interface of the screen-elements mesh that font
// strings draw with (capacity, remove all, insert a quad, its rectangle
// and texture rectangle in 0..1 units of the target, update, draw). This
// base keeps the quads in memory and draws them through the draw hook a
// renderer installs; a renderer or the mesh library may hand the font
// strings a subclass of its own (KyScreenFontString::SetBatchFactory).
//
// Threads: main thread, like the strings.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/render/KyFrustum.h"
#include "engine/main/scene/KyProperty.h"

class KyRenderer;

class KyScreenQuadBatch : public KySharedObject {
public:
    // A quad in 0..1 units of the target (y downward) and its texture
    // rectangle in 0..1 units of its texture.
    struct Quad {
        float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f;
        float u = 0.0f, v = 0.0f, uWidth = 0.0f, vHeight = 0.0f;
    };
    static constexpr uint32_t kVerticesPerQuad = 4;
    static constexpr uint32_t kIndicesPerQuad = 6;

    // Room for `quads` quads.
    explicit KyScreenQuadBatch(uint32_t quads);
    ~KyScreenQuadBatch() override;

    // Room for the vertices and indices of the quads to come.
    virtual void SetCapacity(uint32_t vertices, uint32_t indices);
    virtual void RemoveAll();
    // A new quad (4 vertices, 6 indices); its handle, or -1 when no more fit
    // the 16-bit vertex numbers.
    virtual int32_t Insert();
    virtual void SetRectangle(int32_t quad, float left, float top, float width, float height);
    virtual void SetTextureRectangle(int32_t quad, float u, float v, float width, float height);
    // After a rebuild: the quads are final until the next one.
    virtual void Update() { ++m_uiRevision; }
    // Draws the quads at once with the batch's properties.
    virtual void Draw(KyRenderer& renderer);

    // The properties the quads are drawn with (texturing, alpha, vertex
    // colour, material, z-buffer); counted.
    virtual void SetProperty(KyProperty* property) { m_spProperties->SetAt(property->Type(), property); }
    KyPropertyState* GetPropertyState() const { return m_spProperties; }
    uint32_t GetQuadCount() const { return static_cast<uint32_t>(m_quads.size()); }
    const Quad& GetQuad(uint32_t index) const { return m_quads[index]; }
    uint32_t GetVertexCapacity() const { return m_uiVertexCapacity; }
    uint32_t GetRevision() const { return m_uiRevision; }

    // How the installed renderer draws a batch; null draws nothing.
    using DrawHook = void (*)(KyRenderer& renderer, const KyScreenQuadBatch& batch);
    static void SetDrawHook(DrawHook hook);

private:
    KyPointer<KyPropertyState> m_spProperties;
    std::vector<Quad> m_quads;
    uint32_t m_uiVertexCapacity = 0;
    uint32_t m_uiIndexCapacity = 0;
    uint32_t m_uiRevision = 0;
};
