// Curve points of banks, copied and made finite.
#include "audio/engine/core/BankValues.h"

#include <cstring>

#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"

namespace AuBankValue {

// Copies the points bytewise into one block, then clamps that copy in place, so the bank's own
// bytes stay as they were and each point's shape passes through unchanged.
AuCurvePoint* CopyCurvePoints(const void* points, uint32_t count, bool switchIds) {
    if (count == 0) return nullptr;
    auto* copy = static_cast<AuCurvePoint*>(
        AU::MemoryMgr::Malloc(g_DefaultPoolId, sizeof(AuCurvePoint) * count));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, points, sizeof(AuCurvePoint) * count);
    for (uint32_t i = 0; i < count; ++i) {
        copy[i].x = Finite(copy[i].x);
        // An id whose bits read as NaN would become 0.
        if (!switchIds) copy[i].y = Finite(copy[i].y);
    }
    return copy;
}

}  // namespace AuBankValue
