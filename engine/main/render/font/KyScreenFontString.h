// KyScreenFontString: a font string drawn in screen space: its layout
// turned into glyph quads, one quad batch per font texture (the glyph's
// texture index picks the batch), all drawn with one alpha, vertex-colour,
// material and z-buffer property and each with its texture. Positions are
// pixels of the render target (the renderer's default group without one).
//
// Threads: main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/render/font/KyFontString.h"
#include "engine/main/render/font/KyScreenQuadBatch.h"

class Ky2DBuffer;
class KyAlphaProperty;
class KyMaterialProperty;
class KyRenderer;
class KyVertexColorProperty;
class KyZBufferProperty;

class KyScreenFontString : public KyFontString {
public:
    // Point size 0 draws at the font's own height.
    KyScreenFontString(KyFont* font, uint32_t flags, uint32_t capacity, const char* text, const KyColorA& color,
                       int16_t x, int16_t y, uint8_t direction, uint16_t pointSize, Ky2DBuffer* renderTarget,
                       bool isStatic);
    ~KyScreenFontString() override;

    void SetPosition(int16_t x, int16_t y);
    // Also the shared material's emissive colour when the string is coloured.
    void SetColor(const KyColorA& color) override;

    // Nothing for an empty string; the quads are made on first use and
    // rebuilt when the string changed, then every batch draws.
    void Draw(KyRenderer& renderer);
    // Lays the quads out for a target of `width` x `height` pixels.
    void Rebuild(uint32_t width, uint32_t height);
    uint32_t GetBatchCount() const { return static_cast<uint32_t>(m_batches.size()); }
    KyScreenQuadBatch* GetBatch(uint32_t index) const {
        return index < m_batches.size() ? m_batches[index].Get() : nullptr;
    }

    // Makes the batch of one font texture; null takes the in-memory one.
    using BatchFactory = KyScreenQuadBatch* (*)(uint32_t quads);
    static void SetBatchFactory(BatchFactory factory);

private:
    void MakeBatches();
    float Scale() const;

    uint16_t m_usPointSize;
    int16_t m_sX;
    int16_t m_sY;
    std::vector<KyPointer<KyScreenQuadBatch>> m_batches;
    KyPointer<Ky2DBuffer> m_spRenderTarget;
    KyPointer<KyMaterialProperty> m_spMaterial;
    bool m_bUpdateMeshes = true;
};
