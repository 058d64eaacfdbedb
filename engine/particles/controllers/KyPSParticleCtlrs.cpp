// The emitter and force parameter controllers and the reset-on-loop
// controller.
#include "engine/particles/controllers/KyPSParticleCtlrs.h"

#include "engine/particles/core/KyPSParticleSystem.h"

// Connects interpolated values to single parameters of emitters and forces, and restarts a
// particle system when its time loops. The typed bases do the work: a GetTargetValue reads the
// current parameter and an UpdateValue writes the new one, both returning false when nothing
// suitable is bound. The concrete float classes only supply the member address or the accessor
// pair, so their bodies here are stamped out by one macro. Reset on loop stands apart: it has no
// interpolator and compares successive scaled times instead.
KY_IMPLEMENT_RTTI(KyPSEmitterFloatCtlr, KyPSEmitterCtlr)
KY_IMPLEMENT_RTTI(KyPSForceFloatCtlr, KyPSForceCtlr)
KY_IMPLEMENT_RTTI(KyPSForceBoolCtlr, KyPSForceCtlr)
KY_IMPLEMENT_RTTI(KyPSForceActiveCtlr, KyPSForceBoolCtlr)
KY_IMPLEMENT_RTTI(KyPSResetOnLoopCtlr, KyTimeController)
KY_IMPLEMENT_CLONING(KyPSForceActiveCtlr)
KY_IMPLEMENT_CLONING(KyPSResetOnLoopCtlr)

#define KY_PS_PARAMETER_CTLR_BODY(Class, Base)                       \
    KY_IMPLEMENT_RTTI(Class, Base)                                   \
    KY_IMPLEMENT_CLONING(Class)                                      \
    void Class::CopyMembers(Class* clone, KyCloneContext& context) { \
        Base::CopyMembers(clone, context);                           \
    }                                                                \
    void Class::GetDebugStrings(KyDebugStringArray& strings) const { \
        Base::GetDebugStrings(strings);                              \
        strings.Add(KyGetDebugStringHeader(#Class));                 \
    }

KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterSpeedCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterSpeedVarCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterSpeedFlipRatioCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterDeclinationCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterDeclinationVarCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterPlanarAngleCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterPlanarAngleVarCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterRadiusCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterRadiusVarCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterLifeSpanCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterLifeSpanVarCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterRotAngleCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterRotAngleVarCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterRotSpeedCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSEmitterRotSpeedVarCtlr, KyPSEmitterFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSGravityStrengthCtlr, KyPSForceFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSFieldMagnitudeCtlr, KyPSForceFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSFieldAttenuationCtlr, KyPSForceFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSFieldMaxDistanceCtlr, KyPSForceFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSAirFieldAirFrictionCtlr, KyPSForceFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSAirFieldInheritedVelocityCtlr, KyPSForceFloatCtlr)
KY_PS_PARAMETER_CTLR_BODY(KyPSAirFieldSpreadCtlr, KyPSForceFloatCtlr)
#undef KY_PS_PARAMETER_CTLR_BODY

// ---- Emitter floats

bool KyPSEmitterFloatCtlr::GetTargetValue(float& value) const {
    // Null while no emitter is bound; the caller's value is then left untouched.
    const float* member = Member();
    if (member == nullptr) return false;
    value = *member;
    return true;
}

// Stores straight through the member's address, so no emitter setter runs and the value goes in
// unclamped. The time and index are ignored, as there is just one channel.
bool KyPSEmitterFloatCtlr::UpdateValue(float, float value, uint16_t) {
    float* member = Member();
    if (member == nullptr) return false;
    *member = value;
    return true;
}

void KyPSEmitterFloatCtlr::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSEmitterCtlr::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSEmitterFloatCtlr"));
}

// ---- Force floats

bool KyPSForceFloatCtlr::GetTargetValue(float& value) const {
    // The class test guards the static downcast in Read: a force is bound by name only, so a field
    // controller could hold a gravity force of that name.
    if (m_pkForce == nullptr || !AcceptsForce(m_pkForce)) return false;
    value = Read(*m_pkForce);
    return true;
}

// Same guard as for reading, here for the downcast in Write. The value passes through the force's
// setter, so any limit kept there still applies.
bool KyPSForceFloatCtlr::UpdateValue(float, float value, uint16_t) {
    if (m_pkForce == nullptr || !AcceptsForce(m_pkForce)) return false;
    Write(*m_pkForce, value);
    return true;
}

void KyPSForceFloatCtlr::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSForceCtlr::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSForceFloatCtlr"));
}

// ---- Force active

void KyPSForceBoolCtlr::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSForceCtlr::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSForceBoolCtlr"));
}

void KyPSForceActiveCtlr::CopyMembers(KyPSForceActiveCtlr* clone, KyCloneContext& context) {
    KyPSForceBoolCtlr::CopyMembers(clone, context);
}

bool KyPSForceActiveCtlr::GetTargetValue(bool& value) const {
    // A null test is enough, since the active flag belongs to the base force class and no downcast
    // is needed.
    if (m_pkForce == nullptr) return false;
    value = m_pkForce->GetActive();
    return true;
}

bool KyPSForceActiveCtlr::UpdateValue(float, bool value, uint16_t) {
    if (m_pkForce == nullptr) return false;
    // Calls the setter only on a change, so a key that holds the same value over many updates does
    // not trigger it again.
    if (m_pkForce->GetActive() != value) m_pkForce->SetActive(value);
    return true;
}

void KyPSForceActiveCtlr::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSForceBoolCtlr::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSForceActiveCtlr"));
}

// ---- Reset on loop

void KyPSResetOnLoopCtlr::CopyMembers(KyPSResetOnLoopCtlr* clone, KyCloneContext& context) {
    KyTimeController::CopyMembers(clone, context);
}

bool KyPSResetOnLoopCtlr::CheckTargetType(KyObjectNET* target) const {
    return KyIsKindOf(&KyPSParticleSystem::ms_RTTI, target);
}

void KyPSResetOnLoopCtlr::Update(float time) {
    // Set at every update and before the time is scaled, so another cycle type given to the
    // controller does not last.
    SetCycleType(kLoop);
    float scaled = time;
    // A skipped update leaves the stored time as it was, so the next one that runs compares
    // against the last time actually processed.
    if (m_pkTarget == nullptr || !ShouldUpdate(time, scaled)) return;
    // -FLT_MAX marks that no update has run yet. Seeding it with the current time makes the
    // comparison below false, so the first update never resets.
    if (m_fLastLoopTime == -FLT_MAX) m_fLastLoopTime = scaled;
    auto* system = KyDynamicCast<KyPSParticleSystem>(m_pkTarget);
    // The comparison uses scaled time, but the reset is given the unscaled time of the caller.
    // Equal times do not count as a wrap.
    if (scaled < m_fLastLoopTime && system != nullptr) system->ResetParticleSystem(time);
    m_fLastLoopTime = scaled;
}

void KyPSResetOnLoopCtlr::GetDebugStrings(KyDebugStringArray& strings) const {
    KyTimeController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSResetOnLoopCtlr"));
}
