// The interpolator controllers' bases: defaults, the single interpolator,
// its record and cloning.
#include "engine/animation/controllers/KyInterpController.h"

#include <cfloat>

#include "engine/main/object/KyObjectNET.h"
#include "engine/main/stream/KyStream.h"

// Supplies what interpolating controllers share: resetting the key range, UpdateValue overloads
// that refuse by default, and the care of one owned interpolator through update, load, save,
// comparison and cloning. While manager controlled, the range resets change nothing and
// DueForUpdate reports no work. The interpolator's kind is checked when it is set or its link
// resolved, and the target once links are finished. A failed check leaves the pointer null, which
// the other methods here accept.
KY_IMPLEMENT_RTTI(KyInterpController, KyTimeController)
KY_IMPLEMENT_RTTI(KySingleInterpController, KyInterpController)

bool KyInterpController::ResetTimeExtrema() {
    if (IsManagerControlled()) return true;
    SetKeyRange(0.0f, 0.0f);
    return false;
}

// Widens one range over the interpolators present, skipping null entries. The limits start
// reversed so that the first range replaces both: 0.5 to 2 followed by 1 to 3 gives 0.5 to 3.
bool KyInterpController::ResetTimeExtremaOver(const std::vector<KyPointer<KyInterpolator>>& interpolators) {
    if (IsManagerControlled()) return true;
    float low = FLT_MAX;
    float high = -FLT_MAX;
    for (const KyPointer<KyInterpolator>& interpolator : interpolators) {
        if (!interpolator) continue;
        float begin = 0.0f;
        float end = 0.0f;
        interpolator->GetActiveTimeRange(begin, end);
        if (begin < low) low = begin;
        if (end > high) high = end;
    }
    SetKeyRange(low, high);
    return false;
}

// The overloads from here on return false for kinds of value a controller does not take. A derived
// class overrides the ones it supports and returns true from them.
bool KyInterpController::UpdateValue(float, KyControllerSequence*, KyEvaluator*,
                                     KyScratchPad::SegmentHeader**, uint16_t) {
    return false;
}
bool KyInterpController::UpdateValue(float, const tov::Quaternion&, uint16_t) {
    return false;
}
bool KyInterpController::UpdateValue(float, const KyPoint3&, uint16_t) {
    return false;
}
bool KyInterpController::UpdateValue(float, const KyColorA&, uint16_t) {
    return false;
}
bool KyInterpController::UpdateValue(float, float, uint16_t) {
    return false;
}
bool KyInterpController::UpdateValue(float, bool, uint16_t) {
    return false;
}

void KyInterpController::GetDebugStrings(KyDebugStringArray& strings) const {
    KyTimeController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyInterpController::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringBool("IsManagerControlled", IsManagerControlled()));
}

void KyInterpController::CopyMembers(KyInterpController* clone, KyCloneContext& context) {
    KyTimeController::CopyMembers(clone, context);
}

// ---- KySingleInterpController

void KySingleInterpController::SetInterpolator(KyInterpolator* interpolator, uint16_t index) {
    if (interpolator == m_spInterpolator) return;
    if (interpolator != nullptr && !InterpolatorIsCorrectType(interpolator, index)) interpolator = nullptr;
    m_spInterpolator = interpolator;
}

bool KySingleInterpController::ResetTimeExtrema() {
    if (IsManagerControlled()) return true;
    float begin = 0.0f;
    float end = 0.0f;
    // Without an interpolator the range becomes 0 to 0.
    if (m_spInterpolator) m_spInterpolator->GetActiveTimeRange(begin, end);
    SetKeyRange(begin, end);
    return false;
}

void KySingleInterpController::GuaranteeTimeRange(float start, float end) {
    if (m_spInterpolator) m_spInterpolator->GuaranteeTimeRange(start, end);
}

// ShouldUpdate is asked only once the controller is known to be free-running and to have an
// interpolator. When it finds nothing due, AlwaysUpdate can still force an evaluation.
bool KySingleInterpController::DueForUpdate(float time, float& scaledTime) {
    if (IsManagerControlled() || !m_spInterpolator) return false;
    if (ShouldUpdate(time, scaledTime)) return true;
    if (!m_spInterpolator->AlwaysUpdate()) return false;
    // Nothing new was due, so the last scaled time is used again. -FLT_MAX marks that there is
    // none yet, and then the unscaled time stands in.
    scaledTime = m_fLastScaledTime != -FLT_MAX ? m_fLastScaledTime : time;
    return true;
}

void KySingleInterpController::LoadBinary(KyStream& stream) {
    KyInterpController::LoadBinary(stream);
    stream.ReadLinkID();
}

// Links come back in the order LoadBinary read them, so the base must take its own before this one
// is resolved.
void KySingleInterpController::ResolveLinks(KyStream& stream) {
    KyInterpController::ResolveLinks(stream);
    KyInterpolator* interpolator = KyDynamicCast<KyInterpolator>(stream.ResolveLinkID());
    // A file's interpolator of the wrong kind leaves the controller
    // without one: it then does nothing.
    if (interpolator != nullptr && !InterpolatorIsCorrectType(interpolator, 0)) interpolator = nullptr;
    m_spInterpolator = interpolator;
}

void KySingleInterpController::FinishLinks(KyStream& stream) {
    KyInterpController::FinishLinks(stream);
    // Only now is the target whole (its extra data linked): a target of the
    // wrong class also leaves the controller without an interpolator.
    if (m_pkTarget != nullptr && !InterpTargetIsCorrectType(m_pkTarget)) m_spInterpolator = nullptr;
}

bool KySingleInterpController::RegisterForSave(KyStream& stream) {
    if (!KyInterpController::RegisterForSave(stream)) return false;
    // The interpolator is registered only after the base call returned true. SaveBinary writes
    // just a link to it, not its contents.
    if (m_spInterpolator) m_spInterpolator->RegisterForSave(stream);
    return true;
}

void KySingleInterpController::SaveBinary(KyStream& stream) {
    KyInterpController::SaveBinary(stream);
    stream.SaveLinkID(m_spInterpolator);
}

bool KySingleInterpController::IsEqual(const KyObject* other) const {
    if (!KyInterpController::IsEqual(other)) return false;
    const auto* controller = static_cast<const KySingleInterpController*>(other);
    // With at least one side null, the two are equal only if both are; past this point both can be
    // dereferenced.
    if (!m_spInterpolator || !controller->m_spInterpolator)
        return !m_spInterpolator && !controller->m_spInterpolator;
    return m_spInterpolator->IsEqual(controller->m_spInterpolator);
}

void KySingleInterpController::GetDebugStrings(KyDebugStringArray& strings) const {
    KyInterpController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KySingleInterpController::ms_RTTI.GetName()));
    if (m_spInterpolator) m_spInterpolator->GetDebugStrings(strings);
}

// Clones the interpolator too, so original and clone do not share one.
void KySingleInterpController::CopyMembers(KySingleInterpController* clone, KyCloneContext& context) {
    KyInterpController::CopyMembers(clone, context);
    if (m_spInterpolator)
        clone->m_spInterpolator = static_cast<KyInterpolator*>(m_spInterpolator->Clone(context));
}

void KySingleInterpController::FixUpClone(KyCloneContext& context) {
    KyInterpController::FixUpClone(context);
    // Called on the original's interpolator, which passes the fix-up on to its own clone through
    // the same context.
    if (m_spInterpolator) m_spInterpolator->FixUpClone(context);
}
