// KyBSplineBasisData: the control-point count of a uniform cubic B-spline
// and the basis values last computed for it. A sequence's scratch pad keeps
// one copy per distinct basis, because the cached values change with every
// evaluation; interpolators cloned together share one cloned basis.
// Main thread.
#pragma once

#include <cstdint>

#include "engine/main/object/KyObject.h"

// Degree 3 over open uniform knots: knot j = min(max(j − 3, 0), n − 3) for
// j = 0 … n + 3, so the curve starts at the first control point and ends at
// the last. The weights are those of control points min .. min + 3 at the
// last evaluated parameter.
struct KyBSplineBasis {
    uint32_t m_uiControlPointCount = 0;
    float m_afValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_fLastTime = -1.0f;
    int32_t m_iLastMin = 0;
    int32_t m_iLastMax = 3;

    // The span of the parameter t (expected in [0, 1]; 1 and above and NaN
    // take the last span) and its four weights, cached for the next call of
    // the same t. Needs at least four control points; with fewer it answers
    // min = max = 0 and the weights (1, 0, 0, 0).
    void Compute(float t, int32_t& min, int32_t& max);
};

class KyBSplineBasisData : public KyObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBSplineBasisData)
public:
    KyBSplineBasisData() = default;
    ~KyBSplineBasisData() override = default;

    KyBSplineBasis& GetBasis() { return m_kBasis; }
    const KyBSplineBasis& GetBasis() const { return m_kBasis; }
    // Copies the whole record: count, values and cache.
    void SetBasis(const KyBSplineBasis& basis) { m_kBasis = basis; }

    // The control-point count only; the cache starts fresh.
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyBSplineBasis m_kBasis;
};
