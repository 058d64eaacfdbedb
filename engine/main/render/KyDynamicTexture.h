// KyDynamicTexture: a texture whose texels the CPU rewrites while it is in
// use (video frames, generated images). The renderer makes its data at
// creation; LockDynamicTexture and UnLockDynamicTexture reach the texels.
// Made only at run time (never in files).
#pragma once

#include <cstdint>

#include "engine/main/render/KyTexture.h"

class KyRenderer;

class KyDynamicTexture : public KyTexture {
    KY_DECLARE_RTTI
public:
    ~KyDynamicTexture() override;

    // Null without a renderer, for a side of 0, and when the renderer
    // cannot make it.
    static KyDynamicTexture* Create(uint32_t width, uint32_t height, KyRenderer* renderer,
                                    const FormatRequest& request = FormatRequest(),
                                    bool tiled = false);

    uint32_t GetWidth() const override { return m_uiWidth; }
    uint32_t GetHeight() const override { return m_uiHeight; }
    // A tiled memory layout was asked for (renderers that have none refuse it).
    bool GetTiled() const { return m_bTiled; }

    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    KyDynamicTexture() = default;

    uint32_t m_uiWidth = 0;
    uint32_t m_uiHeight = 0;
    bool m_bTiled = false;
};
