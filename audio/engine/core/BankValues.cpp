// Curve points of banks made finite.
#include "audio/engine/core/BankValues.h"

namespace AuBankValue {

void FiniteCurvePoints(AuCurvePoint* points, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        points[i].x = Finite(points[i].x);
        points[i].y = Finite(points[i].y);
    }
}

void FiniteSwitchCurvePoints(AuCurvePoint* points, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) points[i].x = Finite(points[i].x);
}

}  // namespace AuBankValue
