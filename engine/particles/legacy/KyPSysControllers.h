// The older particle controllers: modifier controllers that address a
// modifier of their KyParticleSystem by name (float ones for emitter,
// rotation and force parameters, a bool one for a modifier's activity, the
// emitter controller with its second, emitter-active interpolator), the
// update and reset-on-loop controllers, and the emitter controller's key
// data. They are read only to be converted: every update does nothing.
//
// File forms: the controller part, then the modifier name (a string index
// from 20.1.0.1, inline before); the emitter controller adds its second
// interpolator's link.
//
// Threads: the thread that loads the file.
#pragma once

#include "engine/animation/controllers/KyTypedInterpControllers.h"
#include "engine/animation/keys/KyKeyDataStore.h"
#include "engine/main/controllers/KyTimeController.h"
#include "engine/particles/legacy/KyPSysLegacy.h"

class KyPSysModifierCtlr : public KySingleInterpController {
    KY_DECLARE_RTTI
public:
    // The first modifier of the target system with ModifierName (the same
    // fixed string), or null.
    KyPSysModifier* GetModifier() const { return m_pkModifier; }
    void SetModifierName(const KyFixedString& name);

    // A KyParticleSystem, a name, a target and a modifier of that name.
    bool InterpTargetIsCorrectType(KyObjectNET* target) const override;
    void SetTarget(KyObjectNET* target) override;

    void LoadBinary(KyStream& stream) override;
    void FinishLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;

    KyFixedString m_kModifierName;

protected:
    KyPSysModifierCtlr() = default;
    void FindModifier();
    KyPSysModifier* m_pkModifier = nullptr;
};

// A modifier controller of one value kind: it reads nothing and writes
// nothing.
template <typename Kind>
class KyPSysModifierKindCtlr : public KyTypedInterpController<Kind, KyPSysModifierCtlr> {
public:
    bool GetTargetValue(typename Kind::Value&) const override { return false; }
    void Update(float) override {}

protected:
    KyPSysModifierKindCtlr() = default;
};

class KyPSysModifierBoolCtlr : public KyPSysModifierKindCtlr<KyBoolControllerKind> {
    KY_DECLARE_RTTI
protected:
    KyPSysModifierBoolCtlr() = default;
};

class KyPSysModifierFloatCtlr : public KyPSysModifierKindCtlr<KyFloatControllerKind> {
    KY_DECLARE_RTTI
protected:
    KyPSysModifierFloatCtlr() = default;
};

class KyPSysModifierActiveCtlr : public KyPSysModifierBoolCtlr {
    KY_DECLARE_RTTI
};

#define KY_PSYS_FLOAT_CTLR(Class)                    \
    class Class : public KyPSysModifierFloatCtlr {   \
        KY_DECLARE_RTTI                              \
    };
KY_PSYS_FLOAT_CTLR(KyPSysAirFieldAirFrictionCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysAirFieldInheritVelocityCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysAirFieldSpreadCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysEmitterDeclinationCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysEmitterDeclinationVarCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysEmitterInitialRadiusCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysEmitterLifeSpanCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysEmitterPlanarAngleCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysEmitterPlanarAngleVarCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysEmitterSpeedCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysFieldAttenuationCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysFieldMagnitudeCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysFieldMaxDistanceCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysGravityStrengthCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysInitialRotAngleCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysInitialRotAngleVarCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysInitialRotSpeedCtlr)
KY_PSYS_FLOAT_CTLR(KyPSysInitialRotSpeedVarCtlr)
#undef KY_PSYS_FLOAT_CTLR

// Two interpolators: 0 the birth rate (the base's), 1 the emitter's
// activity.
class KyPSysEmitterCtlr : public KyPSysModifierKindCtlr<KyFloatControllerKind> {
    KY_DECLARE_RTTI
public:
    uint16_t GetInterpolatorCount() const override { return 2; }
    KyInterpolator* GetInterpolator(uint16_t index = 0) const override;
    void SetInterpolator(KyInterpolator* interpolator, uint16_t index = 0) override;
    bool InterpolatorIsCorrectType(KyInterpolator* interpolator, uint16_t index) const override;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;

    KyPointer<KyInterpolator> m_spEmitterActiveInterpolator;
};

// Moves itself to the end of its target's chain whenever it gets a target.
class KyPSysUpdateCtlr : public KyTimeController {
    KY_DECLARE_RTTI
public:
    void Update(float) override {}
    void SetTarget(KyObjectNET* target) override;
    bool CheckTargetType(KyObjectNET* target) const override;
};

class KyPSysResetOnLoopCtlr : public KyTimeController {
    KY_DECLARE_RTTI
public:
    void Update(float) override {}
    bool CheckTargetType(KyObjectNET* target) const override;
};

// Birth-rate (float) and emitter-active (bool) keys: a count, and when not
// 0 the key type and the keys.
class KyPSysEmitterCtlrData : public KyObject {
    KY_DECLARE_RTTI
public:
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;

    kykeys::KeyDataStore m_kBirthRateKeys{KyAnimationKey::CONTENT_FLOAT};
    kykeys::KeyDataStore m_kEmitterActiveKeys{KyAnimationKey::CONTENT_BOOL};
};
