// The older particle controllers: the modifier lookup by name, the update
// controller's place at the end of the chain, stored forms.
#include "engine/particles/legacy/KyPSysControllers.h"

#include "engine/main/object/KyObjectNET.h"
#include "engine/main/stream/KyStream.h"

// Keeps older particle controllers tied to their system and its modifiers while a file is loaded,
// compared or saved. A modifier controller stores a name and caches the pointer that a scan of the
// target's modifiers gives; the cache is derived again when the name or the target changes and
// once links are complete. The emitter controller takes a second interpolator through the same
// stages, and what it reads, resolves and writes must keep one order. The update controller
// relinks itself behind the rest of its target's chain.
KY_IMPLEMENT_RTTI(KyPSysModifierCtlr, KySingleInterpController)
KY_IMPLEMENT_RTTI(KyPSysModifierBoolCtlr, KyPSysModifierCtlr)
KY_IMPLEMENT_RTTI(KyPSysModifierFloatCtlr, KyPSysModifierCtlr)
KY_IMPLEMENT_RTTI(KyPSysModifierActiveCtlr, KyPSysModifierBoolCtlr)
KY_IMPLEMENT_RTTI(KyPSysAirFieldAirFrictionCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysAirFieldInheritVelocityCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysAirFieldSpreadCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysEmitterDeclinationCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysEmitterDeclinationVarCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysEmitterInitialRadiusCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysEmitterLifeSpanCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysEmitterPlanarAngleCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysEmitterPlanarAngleVarCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysEmitterSpeedCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysFieldAttenuationCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysFieldMagnitudeCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysFieldMaxDistanceCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysGravityStrengthCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysInitialRotAngleCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysInitialRotAngleVarCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysInitialRotSpeedCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysInitialRotSpeedVarCtlr, KyPSysModifierFloatCtlr)
KY_IMPLEMENT_RTTI(KyPSysEmitterCtlr, KyPSysModifierCtlr)
KY_IMPLEMENT_RTTI(KyPSysUpdateCtlr, KyTimeController)
KY_IMPLEMENT_RTTI(KyPSysResetOnLoopCtlr, KyTimeController)
KY_IMPLEMENT_RTTI(KyPSysEmitterCtlrData, KyObject)

namespace {

// The scan stops at the first match, so with modifiers named A, B, B a search for B gives the one
// at index 1. No system and no match both give null.
KyPSysModifier* FindByName(const KyParticleSystem* system, const KyFixedString& name) {
    if (system == nullptr) return nullptr;
    for (uint32_t i = 0; i < system->GetModifierCount(); ++i)
        if (system->GetModifierAt(i)->m_kName == name) return system->GetModifierAt(i);
    return nullptr;
}

}  // namespace

// ---- Modifier controllers

void KyPSysModifierCtlr::FindModifier() {
    // A target of another class casts to null, and the lookup then gives null, so an earlier
    // result is overwritten and not kept.
    m_pkModifier = FindByName(KyDynamicCast<KyParticleSystem>(m_pkTarget), m_kModifierName);
}

void KyPSysModifierCtlr::SetModifierName(const KyFixedString& name) {
    m_kModifierName = name;
    FindModifier();
}

// The modifier is looked up in the system passed in, while the controller's own target is just
// tested for null. The cached pointer plays no part, so the answer does not depend on when
// FindModifier last ran.
bool KyPSysModifierCtlr::InterpTargetIsCorrectType(KyObjectNET* target) const {
    auto* system = KyDynamicCast<KyParticleSystem>(target);
    if (system == nullptr || !m_kModifierName.Exists() || m_pkTarget == nullptr) return false;
    return FindByName(system, m_kModifierName) != nullptr;
}

void KyPSysModifierCtlr::SetTarget(KyObjectNET* target) {
    // Cleared ahead of the base call: with a null target no lookup follows, and the pointer would
    // go on naming a modifier of the previous system.
    m_pkModifier = nullptr;
    KySingleInterpController::SetTarget(target);
    if (m_pkTarget != nullptr) FindModifier();
}

void KyPSysModifierCtlr::LoadBinary(KyStream& stream) {
    KySingleInterpController::LoadBinary(stream);
    // Both forms fill the same member, so nothing after the load depends on the file's version.
    // The name follows the base's data and must be read after it.
    if (stream.GetFileVersion() >= KyPSysVersions::kNameIndices)
        stream.LoadFixedString(m_kModifierName);
    else
        stream.LoadCStringToFixedString(m_kModifierName);
}

void KyPSysModifierCtlr::FinishLinks(KyStream& stream) {
    KySingleInterpController::FinishLinks(stream);
    // LoadBinary reads the name without looking it up; the search waits until links are finished,
    // because it needs the target and that system's modifier list.
    if (m_pkTarget != nullptr) FindModifier();
}

bool KyPSysModifierCtlr::RegisterForSave(KyStream& stream) {
    if (!KySingleInterpController::RegisterForSave(stream)) return false;
    // SaveBinary writes the name through the stream's string table, so it has to be entered here,
    // before the writing starts.
    stream.RegisterFixedString(m_kModifierName);
    return true;
}

void KyPSysModifierCtlr::SaveBinary(KyStream& stream) {
    KySingleInterpController::SaveBinary(stream);
    stream.SaveFixedString(m_kModifierName);
}

bool KyPSysModifierCtlr::IsEqual(const KyObject* other) const {
    // The base comparison comes first because the cast relies on it. The cached modifier is left
    // out, as it follows from the name and the target.
    return KySingleInterpController::IsEqual(other) &&
           m_kModifierName == static_cast<const KyPSysModifierCtlr*>(other)->m_kModifierName;
}

// ---- Emitter controller

KyInterpolator* KyPSysEmitterCtlr::GetInterpolator(uint16_t index) const {
    if (index == 0) return m_spInterpolator;
    // An index above 1 gives null; SetInterpolator ignores such an index in the same way.
    return index == 1 ? m_spEmitterActiveInterpolator.Get() : nullptr;
}

void KyPSysEmitterCtlr::SetInterpolator(KyInterpolator* interpolator, uint16_t index) {
    if (index == 0)
        KyPSysModifierKindCtlr<KyFloatControllerKind>::SetInterpolator(interpolator, 0);
    else if (index == 1)
        m_spEmitterActiveInterpolator = interpolator;
}

bool KyPSysEmitterCtlr::InterpolatorIsCorrectType(KyInterpolator* interpolator, uint16_t index) const {
    // Slot 1 takes bool interpolators and refuses null; the base judges slot 0 by its float kind.
    if (index == 1) return interpolator != nullptr && KyBoolControllerKind::Supports(interpolator);
    return KyPSysModifierKindCtlr<KyFloatControllerKind>::InterpolatorIsCorrectType(interpolator, index);
}

void KyPSysEmitterCtlr::LoadBinary(KyStream& stream) {
    KyPSysModifierKindCtlr<KyFloatControllerKind>::LoadBinary(stream);
    // Queues the link that ResolveLinks takes later. Links come back in the order they were read,
    // so both methods run the base part first.
    stream.ReadLinkID();
}

void KyPSysEmitterCtlr::ResolveLinks(KyStream& stream) {
    KyPSysModifierKindCtlr<KyFloatControllerKind>::ResolveLinks(stream);
    // A link to an object that is no interpolator leaves the slot null.
    m_spEmitterActiveInterpolator = KyDynamicCast<KyInterpolator>(stream.ResolveLinkID());
}

bool KyPSysEmitterCtlr::RegisterForSave(KyStream& stream) {
    if (!KyPSysModifierKindCtlr<KyFloatControllerKind>::RegisterForSave(stream)) return false;
    // The interpolator has to be known to the stream before SaveBinary asks for its link ID.
    if (m_spEmitterActiveInterpolator) m_spEmitterActiveInterpolator->RegisterForSave(stream);
    return true;
}

void KyPSysEmitterCtlr::SaveBinary(KyStream& stream) {
    KyPSysModifierKindCtlr<KyFloatControllerKind>::SaveBinary(stream);
    stream.SaveLinkID(m_spEmitterActiveInterpolator);
}

bool KyPSysEmitterCtlr::IsEqual(const KyObject* other) const {
    if (!KyPSysModifierKindCtlr<KyFloatControllerKind>::IsEqual(other)) return false;
    const KyInterpolator* a = m_spEmitterActiveInterpolator;
    const KyInterpolator* b = static_cast<const KyPSysEmitterCtlr*>(other)->m_spEmitterActiveInterpolator;
    // Rejects the case of one null and one set; after it, a null a means that b is null too.
    if ((a == nullptr) != (b == nullptr)) return false;
    return a == nullptr || a->IsEqual(b);
}

// ---- Time controllers

void KyPSysUpdateCtlr::SetTarget(KyObjectNET* target) {
    KyTimeController::SetTarget(target);
    // With no next controller it is already last, and without a target there is no chain to move
    // in.
    if (m_pkTarget == nullptr || m_spNext == nullptr) return;
    // Not last: out of its place and after the last one.
    KyPointer<KyTimeController> keep(this);
    // Remembered because unlinking may change m_pkTarget. Example: in the chain U, A, B with U
    // this controller, removal leaves A, B; the walk stops at B and links U behind it. The local
    // pointer keeps U alive while no chain holds it.
    KyObjectNET* owner = m_pkTarget;
    owner->RemoveController(this);
    SetNext(nullptr);
    KyTimeController* last = owner->GetControllers();
    if (last == nullptr) {
        owner->SetControllers(this);
    } else {
        while (last->GetNext() != nullptr) last = last->GetNext();
        last->SetNext(this);
    }
    // Assigned directly, since a call to SetTarget would start the move again.
    m_pkTarget = owner;
}

bool KyPSysUpdateCtlr::CheckTargetType(KyObjectNET* target) const {
    return KyDynamicCast<KyParticleSystem>(target) != nullptr;
}

bool KyPSysResetOnLoopCtlr::CheckTargetType(KyObjectNET* target) const {
    return KyDynamicCast<KyParticleSystem>(target) != nullptr;
}

// ---- Emitter controller data

void KyPSysEmitterCtlrData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    // The two key blocks follow each other directly, birth rate first; SaveBinary must write them
    // in this order.
    m_kBirthRateKeys.Load(stream, false, "KyPSysEmitterCtlrData");
    m_kEmitterActiveKeys.Load(stream, false, "KyPSysEmitterCtlrData");
}

void KyPSysEmitterCtlrData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    m_kBirthRateKeys.Save(stream);
    m_kEmitterActiveKeys.Save(stream);
}

bool KyPSysEmitterCtlrData::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* d = static_cast<const KyPSysEmitterCtlrData*>(other);
    return m_kBirthRateKeys.IsEqual(d->m_kBirthRateKeys) && m_kEmitterActiveKeys.IsEqual(d->m_kEmitterActiveKeys);
}
