// KyCurve3 and KyPSCurveEmitter: an emitter that places each particle at a
// random point of a curve (a polyline or a B-spline of degree up to 15),
// under the curve parent's local transform when it has one, then under the
// emission's transform.
//
// Threads: the updating thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/scene/KyAVObject.h"
#include "engine/particles/core/KyPSEmitter.h"

class KyCurve3 : public KyObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyCurve3)
public:
    // Counts of 14 bits each.
    static constexpr uint32_t kMaxCount = 0x3FFF;

    KyCurve3() = default;
    // False (and no change) for a degree past 15 or counts past 14 bits.
    bool Set(uint32_t degree, const KyPoint3* points, uint32_t pointCount, const float* knots,
             uint32_t knotCount);
    uint32_t GetDegree() const { return m_uiPacked & 0xF; }
    uint32_t GetControlPointCount() const { return (m_uiPacked >> 4) & kMaxCount; }
    uint32_t GetKnotCount() const { return m_uiPacked >> 18; }
    const KyPoint3* GetControlPoints() const { return m_points.data(); }
    const float* GetKnots() const { return m_knots.data(); }

    // The point at u (clamped to [0, 0.9999]); false when the arrays do not
    // fit the degree, so that evaluation would leave them.
    bool Evaluate(float u, KyPoint3& point) const;

    // The inline form inside the emitter; false for counts past 14 bits
    // (the curve is then dropped with one log line by the caller).
    bool Load(KyStream& stream);
    void Save(KyStream& stream) const;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    float Basis(uint32_t i, uint32_t k, float h) const;

    uint32_t m_uiPacked = 1;
    std::vector<KyPoint3, tov::StdAllocator<KyPoint3>> m_points;
    std::vector<float, tov::StdAllocator<float>> m_knots;
};

class KyPSCurveEmitter : public KyPSEmitter {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSCurveEmitter)
public:
    KyPSCurveEmitter() = default;

    // False (the particle is skipped) without a curve or when the curve
    // answers no point.
    bool ComputePositionAndVelocity(KyPSParticleSystem* system, const KyQuatTransform& transform,
                                    KyPoint3& position, KyPoint3& velocity) override;
    KyAVObject* GetEmitterObject() const override { return m_pkEmitterObject; }
    void SetEmitterObject(KyAVObject* object) { m_pkEmitterObject = object; }
    KyCurve3* GetCurve() const { return m_spCurve; }
    void SetCurve(KyCurve3* curve) { m_spCurve = curve; }
    KyAVObject* GetCurveParent() const { return m_spCurveParent; }
    void SetCurveParent(KyAVObject* parent) { m_spCurveParent = parent; }

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

private:
    KyPointer<KyCurve3> m_spCurve;
    KyPointer<KyAVObject> m_spCurveParent;
    KyAVObject* m_pkEmitterObject = nullptr;  // not owned
};
