// Emitters: KyPSEmitter holds what every emitter shares (speed, direction,
// size, life span, rotation and their variations) and the emission loop;
// KyPSVolumeEmitter places particles in a volume of a scene object (the
// emitter object); the box, sphere, cylinder and torus are its volumes.
// Emitters do not choose when or how many: the emit-particles controller
// calls EmitParticles with a count and an age per particle.
//
// Random numbers come from tov::Rand on the updating thread, drawn per
// particle in a fixed order: life span; position and velocity; flip; size;
// rotation angle, speed, sign; axis; then the system's own.
#pragma once

#include <cstdint>

#include "engine/animation/curves/KyQuatTransform.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObject.h"
#include "tov/Strings/InternedString.h"

class KyAVObject;
class KyPSParticleSystem;

class KyPSEmitter : public KyObject {
    KY_DECLARE_RTTI
public:
    ~KyPSEmitter() override = default;

    // The particles are emitted at `time`; ages[i] is how long before it
    // particle i was born (null: 0 for all). Stops when the system is full.
    virtual void EmitParticles(KyPSParticleSystem* system, float time, uint32_t count, const float* ages);
    virtual void ResetTransformHistory() { m_bReset = true; }
    virtual bool ComputePositionAndVelocity(KyPSParticleSystem* system, const KyQuatTransform& transform,
                                            KyPoint3& position, KyPoint3& velocity) = 0;
    virtual KyAVObject* GetEmitterObject() const = 0;

    // The direction of emission from the declination and planar angle
    // (drawing their variations).
    KyPoint3 ComputeDirection(bool legacy) const;

    // The three draws (rounded from double).
    static float UnitDraw();
    static float SignedDraw();
    static float CentredDraw();

    const KyFixedString& GetName() const { return m_kName; }
    void SetName(const KyFixedString& name) { m_kName = name; }
    float m_fSpeed = 1.0f;
    float m_fSpeedVar = 0.0f;
    float m_fSpeedFlipRatio = 0.0f;
    float m_fDeclination = 0.0f;
    float m_fDeclinationVar = 0.0f;
    float m_fPlanarAngle = 0.0f;
    float m_fPlanarAngleVar = 0.0f;
    float m_fSize = 1.0f;
    float m_fSizeVar = 0.0f;
    float m_fLifeSpan = 1.0f;
    float m_fLifeSpanVar = 0.0f;
    float m_fRotAngle = 0.0f;
    float m_fRotAngleVar = 0.0f;
    float m_fRotSpeed = 0.0f;
    float m_fRotSpeedVar = 0.0f;
    KyPoint3 m_kRotAxis{1.0f, 0.0f, 0.0f};
    bool m_bRandomRotSpeedSign = false;
    bool m_bRandomRotAxis = true;
    // Not applied while its alpha is 0.
    KyRGBA m_kColor{255, 255, 255, 255};

    bool GetResetFlag() const { return m_bReset; }
    const KyQuatTransform& GetLastTransform() const { return m_kLastTransform; }
    float GetLastEmissionTime() const { return m_fLastEmissionTime; }

    void LoadBinary(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    KyPSEmitter() = default;
    void CopyMembers(KyPSEmitter* clone, KyCloneContext& context);
    // For FixUpClone: this emitter's clone in the context (null when none),
    // and the clone of an object it points to, or the object itself when it
    // was not cloned.
    KyObject* FindClone(KyCloneContext& context);
    static KyObject* MapToClone(KyCloneContext& context, KyObject* object);

private:
    KyFixedString m_kName;
    bool m_bReset = true;
    KyQuatTransform m_kLastTransform;
    float m_fLastEmissionTime = 0.0f;
};

class KyPSVolumeEmitter : public KyPSEmitter {
    KY_DECLARE_RTTI
public:
    bool ComputePositionAndVelocity(KyPSParticleSystem* system, const KyQuatTransform& transform,
                                    KyPoint3& position, KyPoint3& velocity) override;
    KyAVObject* GetEmitterObject() const override { return m_pkEmitterObject; }
    void SetEmitterObject(KyAVObject* object) { m_pkEmitterObject = object; }
    // A point of the volume placed by the transform; the velocity rotated.
    virtual bool ComputeVolumePositionAndVelocity(const KyQuatTransform& transform, KyPoint3& position,
                                                  KyPoint3& velocity) = 0;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

protected:
    KyPSVolumeEmitter() = default;
    void CopyMembers(KyPSVolumeEmitter* clone, KyCloneContext& context);
    // translation + scale × rotate(point); the velocity rotated only.
    static void Place(const KyQuatTransform& transform, const KyPoint3& local, KyPoint3& position,
                      KyPoint3& velocity);

private:
    KyAVObject* m_pkEmitterObject = nullptr;  // not owned
};

class KyPSBoxEmitter : public KyPSVolumeEmitter {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSBoxEmitter)
public:
    KyPSBoxEmitter() = default;
    KyPSBoxEmitter(const KyFixedString& name, float width, float height, float depth, KyAVObject* object);
    bool ComputeVolumePositionAndVelocity(const KyQuatTransform& transform, KyPoint3& position,
                                          KyPoint3& velocity) override;
    float m_fEmitterWidth = 0.0f;
    float m_fEmitterHeight = 0.0f;
    float m_fEmitterDepth = 0.0f;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyPSSphereEmitter : public KyPSVolumeEmitter {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSSphereEmitter)
public:
    KyPSSphereEmitter() = default;
    bool ComputeVolumePositionAndVelocity(const KyQuatTransform& transform, KyPoint3& position,
                                          KyPoint3& velocity) override;
    float m_fEmitterRadius = 0.0f;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyPSCylinderEmitter : public KyPSVolumeEmitter {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSCylinderEmitter)
public:
    KyPSCylinderEmitter() = default;
    bool ComputeVolumePositionAndVelocity(const KyQuatTransform& transform, KyPoint3& position,
                                          KyPoint3& velocity) override;
    float m_fEmitterRadius = 0.0f;
    float m_fEmitterHeight = 0.0f;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyPSTorusEmitter : public KyPSVolumeEmitter {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSTorusEmitter)
public:
    KyPSTorusEmitter() = default;
    bool ComputeVolumePositionAndVelocity(const KyQuatTransform& transform, KyPoint3& position,
                                          KyPoint3& velocity) override;
    float m_fEmitterRadius = 0.0f;
    float m_fEmitterSectionRadius = 0.0f;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};
