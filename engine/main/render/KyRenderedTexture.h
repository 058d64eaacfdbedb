// Rendered textures: render targets that shaders can sample. A rendered
// texture draws into one Ky2DBuffer, a rendered cube map into six. They are
// made only at run time (never in files); their renderer data is made once,
// at creation.
#pragma once

#include <cstdint>

#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyTexture.h"

class KyRenderer;

class KyRenderedTexture : public KyTexture {
    KY_DECLARE_RTTI
public:
    ~KyRenderedTexture() override;

    // Null without a renderer, when the renderer cannot make it, and for a
    // side of 0 or not a power of two unless the renderer's flags allow
    // such sizes (bit 0x4 or 0x8).
    static KyRenderedTexture* Create(uint32_t width, uint32_t height, KyRenderer* renderer,
                                     const FormatRequest& request = FormatRequest(), uint32_t multisample = 0);

    Ky2DBuffer* GetBuffer() const { return m_spBuffer; }
    // The buffer's size (0 without one).
    uint32_t GetWidth() const override;
    uint32_t GetHeight() const override;

    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // The renderer flag bits that allow sides that are not powers of two.
    static constexpr uint32_t kFlagAnySizeTargets = 0x4 | 0x8;

protected:
    KyRenderedTexture() = default;

    KyPointer<Ky2DBuffer> m_spBuffer;
};

class KyRenderedCubeMap : public KyRenderedTexture {
    KY_DECLARE_RTTI
public:
    static constexpr uint32_t kFaces = 6;

    ~KyRenderedCubeMap() override;

    // Null without a renderer, for an edge of 0 or not a power of two
    // (whatever the renderer's flags), and when the renderer cannot make it.
    static KyRenderedCubeMap* Create(uint32_t edge, KyRenderer* renderer,
                                     const FormatRequest& request = FormatRequest());

    // Also the texture's buffer.
    void SetCurrentFace(uint32_t face);
    Ky2DBuffer* GetFaceBuffer(uint32_t face) const { return face < kFaces ? m_aspFaceBuffers[face].Get() : nullptr; }
    // Face 0's size.
    uint32_t GetWidth() const override;
    uint32_t GetHeight() const override;

    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    KyRenderedCubeMap() = default;

private:
    KyPointer<Ky2DBuffer> m_aspFaceBuffers[kFaces];
};
