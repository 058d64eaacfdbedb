// The emitter controllers' base.
#include "engine/particles/controllers/KyPSEmitterCtlr.h"

#include "engine/main/object/KyObjectNET.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/core/KyPSParticleSystem.h"

// Binds a controller to one emitter through a stored name and a cached raw pointer. The name is
// what gets saved and compared; the pointer is derived from it and the current target, so
// renaming, retargeting and the end of loading all go through ResolveEmitter. Cloning instead
// copies the pointer first and remaps it in FixUpClone.
KY_IMPLEMENT_RTTI(KyPSEmitterCtlr, KySingleInterpController)

KyPSParticleSystem* KyPSEmitterCtlr::GetTargetSystem() const {
    return KyDynamicCast<KyPSParticleSystem>(m_pkTarget);
}

void KyPSEmitterCtlr::SetEmitterName(const KyFixedString& name) {
    m_kEmitterName = name;
    ResolveEmitter();
}

// Looks the emitter up afresh each time, so a target that is null or no particle system clears the
// pointer rather than leaving an old one.
void KyPSEmitterCtlr::ResolveEmitter() {
    KyPSParticleSystem* system = GetTargetSystem();
    m_pkEmitter = system != nullptr ? system->GetEmitterByName(m_kEmitterName) : nullptr;
}

bool KyPSEmitterCtlr::InterpTargetIsCorrectType(KyObjectNET* target) const {
    auto* system = KyDynamicCast<KyPSParticleSystem>(target);
    if (system == nullptr || m_kEmitterName == KyFixedString() || m_pkTarget == nullptr) return false;
    return system->GetEmitterByName(m_kEmitterName) != nullptr;
}

void KyPSEmitterCtlr::SetTarget(KyObjectNET* target) {
    // Cleared first, so no emitter of the old target stays bound while the base switches targets;
    // the lookup has to follow the base call because it reads m_pkTarget.
    m_pkEmitter = nullptr;
    KySingleInterpController::SetTarget(target);
    ResolveEmitter();
}

void KyPSEmitterCtlr::LoadBinary(KyStream& stream) {
    KySingleInterpController::LoadBinary(stream);
    stream.LoadFixedString(m_kEmitterName);
}

void KyPSEmitterCtlr::FinishLinks(KyStream& stream) {
    // The base goes first, since resolving needs the target link in place.
    KySingleInterpController::FinishLinks(stream);
    ResolveEmitter();
}

bool KyPSEmitterCtlr::RegisterForSave(KyStream& stream) {
    if (!KySingleInterpController::RegisterForSave(stream)) return false;
    stream.RegisterFixedString(m_kEmitterName);
    return true;
}

void KyPSEmitterCtlr::SaveBinary(KyStream& stream) {
    KySingleInterpController::SaveBinary(stream);
    stream.SaveFixedString(m_kEmitterName);
}

bool KyPSEmitterCtlr::IsEqual(const KyObject* other) const {
    return KySingleInterpController::IsEqual(other) &&
           m_kEmitterName == static_cast<const KyPSEmitterCtlr*>(other)->m_kEmitterName;
}

void KyPSEmitterCtlr::GetDebugStrings(KyDebugStringArray& strings) const {
    KySingleInterpController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSEmitterCtlr"));
    strings.Add(KyGetDebugStringText("Emitter Name", m_kEmitterName.GetText()));
}

void KyPSEmitterCtlr::CopyMembers(KyPSEmitterCtlr* clone, KyCloneContext& context) {
    KySingleInterpController::CopyMembers(clone, context);
    clone->m_kEmitterName = m_kEmitterName;
    clone->m_pkEmitter = m_pkEmitter;
}

// Runs on the original and finds its clone through the map. If the emitter was cloned too, the
// clone drives that copy; otherwise it keeps sharing the original's emitter.
void KyPSEmitterCtlr::FixUpClone(KyCloneContext& context) {
    KySingleInterpController::FixUpClone(context);
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found) || found == nullptr) return;
    auto* clone = static_cast<KyPSEmitterCtlr*>(found);
    KyObject* emitter = nullptr;
    clone->m_pkEmitter = m_pkEmitter != nullptr && context.m_cloneMap.GetAt(m_pkEmitter, emitter)
                             ? static_cast<KyPSEmitter*>(emitter)
                             : m_pkEmitter;
}
