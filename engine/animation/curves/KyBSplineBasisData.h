// KyBSplineBasisData: the control-point count of a uniform cubic B-spline
// and the basis values last computed for it. A sequence's scratch pad keeps
// one copy per distinct basis, because the cached values change with every
// evaluation. Main thread.
#pragma once

#include <cstdint>

#include "engine/main/object/KyObject.h"

// Degree 3: the weights of control points min .. min + 3 at the last
// evaluated parameter.
struct KyBSplineBasis {
    uint32_t m_uiControlPointCount = 0;
    float m_afValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_fLastTime = -1.0f;
    int32_t m_iLastMin = 0;
    int32_t m_iLastMax = 3;
};

class KyBSplineBasisData : public KyObject {
    KY_DECLARE_RTTI
public:
    KyBSplineBasisData() = default;
    ~KyBSplineBasisData() override = default;

    KyBSplineBasis& GetBasis() { return m_kBasis; }
    const KyBSplineBasis& GetBasis() const { return m_kBasis; }
    // Copies the whole record: count, values and cache.
    void SetBasis(const KyBSplineBasis& basis) { m_kBasis = basis; }

private:
    KyBSplineBasis m_kBasis;
};
