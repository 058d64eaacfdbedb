// The force controllers' base.
#include "engine/particles/controllers/KyPSForceCtlr.h"

#include "engine/main/object/KyObjectNET.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"

// Ties a controller to one force, reached from the target system through its simulator's forces
// step. As with the name and pointer of an emitter controller, only the name is streamed and
// compared, while the pointer is looked up again on rename, retarget and link completion.
// Subclasses narrow the accepted class through AcceptsForce, which the target check consults but
// the binding itself does not.
KY_IMPLEMENT_RTTI(KyPSForceCtlr, KySingleInterpController)

KyPSParticleSystem* KyPSForceCtlr::GetTargetSystem() const {
    return KyDynamicCast<KyPSParticleSystem>(m_pkTarget);
}

KyPSForce* KyPSForceCtlr::FindForce(const KyPSParticleSystem* system, const KyFixedString& name) {
    if (system == nullptr || system->GetSimulator() == nullptr) return nullptr;
    // The lookup asks for exactly the type that the static cast then assumes.
    auto* step = static_cast<KyPSSimulatorForcesStep*>(
        system->GetSimulator()->GetStepByType(&KyPSSimulatorForcesStep::ms_RTTI));
    return step != nullptr ? step->GetForceByName(name) : nullptr;
}

bool KyPSForceCtlr::AcceptsForce(const KyPSForce*) const {
    return true;
}

void KyPSForceCtlr::SetForceName(const KyFixedString& name) {
    m_kForceName = name;
    ResolveForce();
}

// Binds by name alone, without AcceptsForce, so m_pkForce may be of a class the controller does
// not drive. Code that downcasts it must test AcceptsForce first.
void KyPSForceCtlr::ResolveForce() {
    KyPSParticleSystem* system = GetTargetSystem();
    m_pkForce = system != nullptr ? FindForce(system, m_kForceName) : nullptr;
}

// Searches the system passed in, not the bound one, yet still demands that some target is already
// set.
bool KyPSForceCtlr::InterpTargetIsCorrectType(KyObjectNET* target) const {
    auto* system = KyDynamicCast<KyPSParticleSystem>(target);
    if (system == nullptr || m_kForceName == KyFixedString() || m_pkTarget == nullptr) return false;
    const KyPSForce* force = FindForce(system, m_kForceName);
    return force != nullptr && AcceptsForce(force);
}

void KyPSForceCtlr::SetTarget(KyObjectNET* target) {
    // Dropped before the base changes the target, so the pointer never refers to the previous
    // system's force in between.
    m_pkForce = nullptr;
    KySingleInterpController::SetTarget(target);
    ResolveForce();
}

void KyPSForceCtlr::LoadBinary(KyStream& stream) {
    KySingleInterpController::LoadBinary(stream);
    stream.LoadFixedString(m_kForceName);
}

void KyPSForceCtlr::FinishLinks(KyStream& stream) {
    KySingleInterpController::FinishLinks(stream);
    ResolveForce();
}

bool KyPSForceCtlr::RegisterForSave(KyStream& stream) {
    if (!KySingleInterpController::RegisterForSave(stream)) return false;
    stream.RegisterFixedString(m_kForceName);
    return true;
}

void KyPSForceCtlr::SaveBinary(KyStream& stream) {
    KySingleInterpController::SaveBinary(stream);
    stream.SaveFixedString(m_kForceName);
}

bool KyPSForceCtlr::IsEqual(const KyObject* other) const {
    return KySingleInterpController::IsEqual(other) &&
           m_kForceName == static_cast<const KyPSForceCtlr*>(other)->m_kForceName;
}

void KyPSForceCtlr::GetDebugStrings(KyDebugStringArray& strings) const {
    KySingleInterpController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSForceCtlr"));
    strings.Add(KyGetDebugStringText("Force Name", m_kForceName.GetText()));
}

void KyPSForceCtlr::CopyMembers(KyPSForceCtlr* clone, KyCloneContext& context) {
    KySingleInterpController::CopyMembers(clone, context);
    clone->m_kForceName = m_kForceName;
    // Provisional: the clone points at the original's force until FixUpClone runs.
    clone->m_pkForce = m_pkForce;
}

void KyPSForceCtlr::FixUpClone(KyCloneContext& context) {
    KySingleInterpController::FixUpClone(context);
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found) || found == nullptr) return;
    auto* clone = static_cast<KyPSForceCtlr*>(found);
    KyObject* force = nullptr;
    // Takes the cloned force when the map holds one, else stays on the original's force, as when
    // the controller is cloned without its system.
    clone->m_pkForce = m_pkForce != nullptr && context.m_cloneMap.GetAt(m_pkForce, force)
                           ? static_cast<KyPSForce*>(force)
                           : m_pkForce;
}
