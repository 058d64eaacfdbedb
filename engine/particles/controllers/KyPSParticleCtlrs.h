// The controllers of one parameter of an emitter or a force, and the
// reset-on-loop controller.
//
// The float family writes one float of the bound emitter (fifteen
// classes) or force (seven, each asking for its class of force: gravity,
// field or air field), through the force's setter where it has a rule
// (the square of MaxDistance, the [0, 1] clamps). KyPSForceActiveCtlr
// switches a force on and off. KyPSResetOnLoopCtlr resets its system when
// its own time wraps. Main thread.
#pragma once

#include <cfloat>

#include "engine/animation/controllers/KyTypedInterpControllers.h"
#include "engine/main/controllers/KyTimeController.h"
#include "engine/particles/controllers/KyPSEmitterCtlr.h"
#include "engine/particles/controllers/KyPSForceCtlr.h"
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/forces/KyPSForces.h"

class KyPSEmitterFloatCtlr
    : public KyTypedInterpController<KyFloatControllerKind, KyPSEmitterCtlr> {
    KY_DECLARE_RTTI
public:
    using KyInterpController::UpdateValue;
    bool GetTargetValue(float& value) const override;
    // Writes the value into the emitter's member.
    bool UpdateValue(float time, float value, uint16_t index) override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    KyPSEmitterFloatCtlr() = default;
    // The member of the bound emitter; null while none is bound.
    virtual float* Member() const = 0;
};

#define KY_PS_EMITTER_FLOAT_CTLR(Class, member)                                                 \
    class Class : public KyPSEmitterFloatCtlr {                                                 \
        KY_DECLARE_RTTI                                                                         \
        KY_DECLARE_CLONING(Class)                                                               \
    public:                                                                                     \
        Class() = default;                                                                      \
        explicit Class(const KyFixedString& name) { m_kEmitterName = name; }                    \
        void GetDebugStrings(KyDebugStringArray& strings) const override;                       \
                                                                                                \
    protected:                                                                                  \
        float* Member() const override { return m_pkEmitter ? &m_pkEmitter->member : nullptr; } \
    };

KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterSpeedCtlr, m_fSpeed)
KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterSpeedVarCtlr, m_fSpeedVar)
KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterSpeedFlipRatioCtlr, m_fSpeedFlipRatio)
KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterDeclinationCtlr, m_fDeclination)
KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterDeclinationVarCtlr, m_fDeclinationVar)
KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterPlanarAngleCtlr, m_fPlanarAngle)
KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterPlanarAngleVarCtlr, m_fPlanarAngleVar)
KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterRadiusCtlr, m_fSize)
KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterRadiusVarCtlr, m_fSizeVar)
KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterLifeSpanCtlr, m_fLifeSpan)
KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterLifeSpanVarCtlr, m_fLifeSpanVar)
KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterRotAngleCtlr, m_fRotAngle)
KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterRotAngleVarCtlr, m_fRotAngleVar)
KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterRotSpeedCtlr, m_fRotSpeed)
KY_PS_EMITTER_FLOAT_CTLR(KyPSEmitterRotSpeedVarCtlr, m_fRotSpeedVar)
#undef KY_PS_EMITTER_FLOAT_CTLR

class KyPSForceFloatCtlr : public KyTypedInterpController<KyFloatControllerKind, KyPSForceCtlr> {
    KY_DECLARE_RTTI
public:
    using KyInterpController::UpdateValue;
    bool GetTargetValue(float& value) const override;
    // Writes the value through the force's setter.
    bool UpdateValue(float time, float value, uint16_t index) override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    KyPSForceFloatCtlr() = default;
    // The bound force's parameter; both only called with a force bound.
    virtual float Read(const KyPSForce& force) const = 0;
    virtual void Write(KyPSForce& force, float value) const = 0;
};

// `Force` the class asked for; `get` and `set` its accessors.
#define KY_PS_FORCE_FLOAT_CTLR(Class, Force, get, set)                     \
    class Class : public KyPSForceFloatCtlr {                              \
        KY_DECLARE_RTTI                                                    \
        KY_DECLARE_CLONING(Class)                                          \
    public:                                                                \
        Class() = default;                                                 \
        explicit Class(const KyFixedString& name) { m_kForceName = name; } \
        void GetDebugStrings(KyDebugStringArray& strings) const override;  \
                                                                           \
    protected:                                                             \
        bool AcceptsForce(const KyPSForce* force) const override {         \
            return KyIsKindOf(&Force::ms_RTTI, force);                     \
        }                                                                  \
        float Read(const KyPSForce& force) const override {                \
            return static_cast<const Force&>(force).get();                 \
        }                                                                  \
        void Write(KyPSForce& force, float value) const override {         \
            static_cast<Force&>(force).set(value);                         \
        }                                                                  \
    };

KY_PS_FORCE_FLOAT_CTLR(KyPSGravityStrengthCtlr, KyPSGravityForce, GetStrength, SetStrength)
KY_PS_FORCE_FLOAT_CTLR(KyPSFieldMagnitudeCtlr, KyPSFieldForce, GetMagnitude, SetMagnitude)
KY_PS_FORCE_FLOAT_CTLR(KyPSFieldAttenuationCtlr, KyPSFieldForce, GetAttenuation, SetAttenuation)
KY_PS_FORCE_FLOAT_CTLR(KyPSFieldMaxDistanceCtlr, KyPSFieldForce, GetMaxDistance, SetMaxDistance)
KY_PS_FORCE_FLOAT_CTLR(KyPSAirFieldAirFrictionCtlr, KyPSAirFieldForce, GetAirFriction,
                       SetAirFriction)
KY_PS_FORCE_FLOAT_CTLR(KyPSAirFieldInheritedVelocityCtlr, KyPSAirFieldForce, GetInheritedVelocity,
                       SetInheritedVelocity)
KY_PS_FORCE_FLOAT_CTLR(KyPSAirFieldSpreadCtlr, KyPSAirFieldForce, GetSpread, SetSpread)
#undef KY_PS_FORCE_FLOAT_CTLR

class KyPSForceBoolCtlr : public KyTypedInterpController<KyBoolControllerKind, KyPSForceCtlr> {
    KY_DECLARE_RTTI
public:
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    KyPSForceBoolCtlr() = default;
};

class KyPSForceActiveCtlr : public KyPSForceBoolCtlr {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSForceActiveCtlr)
public:
    using KyInterpController::UpdateValue;
    KyPSForceActiveCtlr() = default;
    explicit KyPSForceActiveCtlr(const KyFixedString& name) { m_kForceName = name; }
    bool GetTargetValue(bool& value) const override;
    // Sets the force's Active flag when it differs.
    bool UpdateValue(float time, bool value, uint16_t index) override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyPSResetOnLoopCtlr : public KyTimeController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSResetOnLoopCtlr)
public:
    KyPSResetOnLoopCtlr() = default;
    // Always loops; resets the target system at the update where the
    // scaled time falls below the last one.
    void Update(float time) override;
    bool CheckTargetType(KyObjectNET* target) const override;
    float GetLastScaledTime() const { return m_fLastLoopTime; }
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    float m_fLastLoopTime = -FLT_MAX;
};
