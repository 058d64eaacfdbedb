// A small square texture of random grey values and the sampler settings to
// read it with: receivers of split shadows sample it to jitter where one
// slice hands over to the next, so the seam dissolves into a stable
// screen-door pattern (the same seed always gives the same texels).
#pragma once

#include <cstdint>

#include "engine/main/object/KyRTTI.h"
#include "engine/main/object/KySharedObject.h"
#include "engine/main/render/KySourceTexture.h"

class KyNoiseMap : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }
    // Where the two sampler settings sit in the flag word, numbered as for
    // texturing-property maps.
    static constexpr uint16_t kFilterShift = 2;
    static constexpr uint16_t kFilterMask = 0x01FC;  // bits 2-8
    static constexpr uint16_t kClampShift = 9;
    static constexpr uint16_t kClampMask = 0x1E00;  // bits 9-12

    KyNoiseMap() = default;
    ~KyNoiseMap() override;

    // Stores the sampler settings and builds a size x size texture from
    // `seed`. True when a texture exists afterwards: with a renderer it
    // must also have made the texture's renderer data; without one the
    // texels wait for it.
    bool Initialize(uint32_t filterMode, uint32_t clampMode, uint32_t size, uint32_t seed);

    uint16_t GetFlags() const { return m_usFlags; }
    uint32_t GetFilterMode() const { return (m_usFlags & kFilterMask) >> kFilterShift; }
    uint32_t GetClampMode() const { return (m_usFlags & kClampMask) >> kClampShift; }
    KySourceTexture* GetTexture() const { return m_spTexture; }

private:
    uint16_t m_usFlags = 0;
    KyPointer<KySourceTexture> m_spTexture;
};
