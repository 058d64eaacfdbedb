// The transform controller: its update and the poses of its target.
#include "engine/animation/controllers/KyTransformController.h"

#include "engine/animation/blends/KyTypedBlendInterpolators.h"
#include "engine/animation/curves/KyConstTransformEvaluator.h"
#include "engine/animation/curves/KyTransformInterpolator.h"
#include "engine/main/scene/KyAVObject.h"

// Moves a scene object by taking a whole transform from the interpolator and writing its valid
// parts to the target. Update is the direct path: it checks the timing, samples the interpolator
// and calls UpdateValue. The pose methods run the other way, reading the target through
// GetTargetTransform and wrapping the result in an evaluator or interpolator that holds it.
KY_IMPLEMENT_RTTI(KyTransformController, KySingleInterpController)
KY_IMPLEMENT_CLONING(KyTransformController)

void KyTransformController::CopyMembers(KyTransformController* clone, KyCloneContext& context) {
    KySingleInterpController::CopyMembers(clone, context);
}

void KyTransformController::Update(float time) {
    float scaledTime = time;
    // Also supplies the scaled time, which is the one to sample with; the raw time serves only
    // this check.
    if (!DueForUpdate(time, scaledTime)) return;
    KyQuatTransform value;
    // If the interpolator yields nothing, the target keeps its last transform.
    if (!m_spInterpolator->Update(scaledTime, m_pkTarget, value)) return;
    UpdateValue(scaledTime, value);
}

bool KyTransformController::UpdateValue(float, const KyQuatTransform& value) {
    auto* target = KyDynamicCast<KyAVObject>(m_pkTarget);
    if (target == nullptr) return false;
    // Each part is written only if valid, so a curve with rotation alone leaves translation and
    // scale as they are.
    if (value.IsTranslateValid()) target->SetTranslate(value.m_kTranslate);
    if (value.IsRotateValid()) target->SetRotate(KyRotationFromQuaternion(value.m_kRotate));
    // Negative scales, and NaN, which fails the comparison, become 0.
    if (value.IsScaleValid()) target->SetScale(value.m_fScale > 0.0f ? value.m_fScale : 0.0f);
    return true;
}

bool KyTransformController::GetTargetTransform(KyQuatTransform& value) const {
    const auto* target = KyDynamicCast<KyAVObject>(m_pkTarget);
    if (target == nullptr) return false;
    tov::Quaternion rotate;
    // The object holds a rotation matrix and the interpolators a quaternion; UpdateValue converts
    // back.
    rotate.FromRotation(target->GetRotate());
    value = KyQuatTransform(target->GetTranslate(), rotate, target->GetScale());
    return true;
}

KyEvaluator* KyTransformController::CreatePoseEvaluator(uint16_t) {
    KyQuatTransform value;
    // The result is ignored on purpose of the fallback: without a scene object, the pose is a
    // default-constructed transform.
    GetTargetTransform(value);
    return new (std::nothrow) KyConstTransformEvaluator(value);
}

KyInterpolator* KyTransformController::CreatePoseInterpolator(uint16_t) {
    KyQuatTransform value;
    GetTargetTransform(value);
    return new (std::nothrow) KyTransformInterpolator(value);
}

void KyTransformController::SynchronizePoseInterpolator(KyInterpolator* interpolator, uint16_t) {
    auto* pose = KyDynamicCast<KyTransformInterpolator>(interpolator);
    KyQuatTransform value;
    // Unlike the two methods above, this one writes nothing when the target can't be read, so the
    // old pose survives.
    if (pose != nullptr && GetTargetTransform(value)) pose->SetPoseValue(value);
}

KyBlendInterpolator* KyTransformController::CreateBlendInterpolator(uint16_t, bool managerControlled,
                                                                    float weightThreshold,
                                                                    uint8_t arraySize) const {
    return new (std::nothrow) KyBlendTransformInterpolator(managerControlled, weightThreshold, arraySize);
}

bool KyTransformController::InterpolatorIsCorrectType(KyInterpolator* interpolator, uint16_t) const {
    // Asks what the interpolator can deliver rather than its class, so blend interpolators qualify
    // if they support transforms.
    return interpolator != nullptr && interpolator->IsTransformValueSupported();
}

bool KyTransformController::InterpTargetIsCorrectType(KyObjectNET* target) const {
    return KyIsKindOf(&KyAVObject::ms_RTTI, target);
}

void KyTransformController::GetDebugStrings(KyDebugStringArray& strings) const {
    KySingleInterpController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyTransformController::ms_RTTI.GetName()));
}
