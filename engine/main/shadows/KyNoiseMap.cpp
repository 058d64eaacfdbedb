// The noise map of split-shadow transitions.
#include "engine/main/shadows/KyNoiseMap.h"

const KyRTTI KyNoiseMap::ms_RTTI("KyNoiseMap", nullptr);

KyNoiseMap::~KyNoiseMap() = default;

bool KyNoiseMap::Initialize(uint32_t filterMode, uint32_t clampMode, uint32_t size, uint32_t seed) {
    m_usFlags = static_cast<uint16_t>((m_usFlags & ~(kFilterMask | kClampMask)) |
                                      ((filterMode << kFilterShift) & kFilterMask) |
                                      ((clampMode << kClampShift) & kClampMask));
    // The texture's own creation makes its renderer data when there is a
    // renderer, and gives null when that fails.
    m_spTexture = KySourceTexture::CreateNoiseTexture(size, seed);
    return m_spTexture != nullptr;
}
