// Interpolator to evaluator, by value kind.
#include "engine/animation/conversion/KyInterpolatorConversion.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "engine/animation/curves/KyBSplineEvaluators.h"
#include "engine/animation/curves/KyBSplineInterpolators.h"
#include "engine/animation/curves/KyBoolEvaluator.h"
#include "engine/animation/curves/KyBoolInterpolator.h"
#include "engine/animation/curves/KyBoolTimelineEvaluator.h"
#include "engine/animation/curves/KyColorEvaluator.h"
#include "engine/animation/curves/KyColorInterpolator.h"
#include "engine/animation/curves/KyConstBoolEvaluator.h"
#include "engine/animation/curves/KyConstColorEvaluator.h"
#include "engine/animation/curves/KyConstFloatEvaluator.h"
#include "engine/animation/curves/KyConstPoint3Evaluator.h"
#include "engine/animation/curves/KyConstQuaternionEvaluator.h"
#include "engine/animation/curves/KyConstTransformEvaluator.h"
#include "engine/animation/curves/KyFloatEvaluator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/curves/KyLookAtEvaluator.h"
#include "engine/animation/curves/KyLookAtInterpolator.h"
#include "engine/animation/curves/KyPathEvaluator.h"
#include "engine/animation/curves/KyPathInterpolator.h"
#include "engine/animation/curves/KyPoint3Evaluator.h"
#include "engine/animation/curves/KyPoint3Interpolator.h"
#include "engine/animation/curves/KyQuaternionEvaluator.h"
#include "engine/animation/curves/KyQuaternionInterpolator.h"
#include "engine/animation/curves/KyTransformEvaluator.h"
#include "engine/animation/curves/KyTransformInterpolator.h"

namespace {

// Exact class names, scanned top to bottom by RenameLegacyCtlrType. No name on the right also
// stands on the left, so renaming an already renamed type changes nothing.
// ConvertInterpolatorToEvaluator compares the renamed type with literals, so a change to a
// right-hand name must be matched there.
const struct {
    const char* legacy;
    const char* present;
} kRenames[] = {
    {"KyGeomMorpherController", "KyMorphWeightsController"},
    {"KyPSysEmitterCtlr", "KyPSEmitParticlesCtlr"},
    {"KyPSysModifierActiveCtlr", "KyPSForceActiveCtlr"},
    {"KyPSysAirFieldAirFrictionCtlr", "KyPSAirFieldAirFrictionCtlr"},
    {"KyPSysAirFieldInheritVelocityCtlr", "KyPSAirFieldInheritedVelocityCtlr"},
    {"KyPSysAirFieldSpreadCtlr", "KyPSAirFieldSpreadCtlr"},
    {"KyPSysEmitterDeclinationCtlr", "KyPSEmitterDeclinationCtlr"},
    {"KyPSysEmitterDeclinationVarCtlr", "KyPSEmitterDeclinationVarCtlr"},
    {"KyPSysEmitterInitialRadiusCtlr", "KyPSEmitterRadiusCtlr"},
    {"KyPSysEmitterLifeSpanCtlr", "KyPSEmitterLifeSpanCtlr"},
    {"KyPSysEmitterPlanarAngleCtlr", "KyPSEmitterPlanarAngleCtlr"},
    {"KyPSysEmitterPlanarAngleVarCtlr", "KyPSEmitterPlanarAngleVarCtlr"},
    {"KyPSysEmitterSpeedCtlr", "KyPSEmitterSpeedCtlr"},
    {"KyPSysFieldAttenuationCtlr", "KyPSFieldAttenuationCtlr"},
    {"KyPSysFieldMagnitudeCtlr", "KyPSFieldMagnitudeCtlr"},
    {"KyPSysFieldMaxDistanceCtlr", "KyPSFieldMaxDistanceCtlr"},
    {"KyPSysGravityStrengthCtlr", "KyPSGravityStrengthCtlr"},
    {"KyPSysInitialRotAngleCtlr", "KyPSEmitterRotAngleCtlr"},
    {"KyPSysInitialRotAngleVarCtlr", "KyPSEmitterRotAngleVarCtlr"},
    {"KyPSysInitialRotSpeedCtlr", "KyPSEmitterRotSpeedCtlr"},
    {"KyPSysInitialRotSpeedVarCtlr", "KyPSEmitterRotSpeedVarCtlr"},
};

// The keys of one channel copied into a new array of the same type; null
// when there are none or memory is out.
KyAnimationKey* CopyChannelKeys(const KyKeyBasedInterpolator& source, uint16_t channel, uint32_t& count,
                                KyAnimationKey::KeyType& type) {
    // Both out values are written before any check, so they can be nonzero although null is
    // returned. The caller has to go by the pointer alone.
    count = source.GetKeyCount(channel);
    type = source.GetKeyType(channel);
    const KyAnimationKey::KeyContent content = source.GetKeyContent(channel);
    const KyAnimationKey* keys = source.GetKeyArray(channel);
    // Allocation and copying are looked up by the pair of content and key type. A pair without
    // both functions cannot be copied and counts as having no keys.
    KyAnimationKey::NewFunction make = KyAnimationKey::GetNewFunction(content, type);
    KyAnimationKey::CopyFunction copy = KyAnimationKey::GetCopyFunction(content, type);
    if (count == 0 || keys == nullptr || make == nullptr || copy == nullptr) return nullptr;
    KyAnimationKey* copied = make(count);
    if (copied == nullptr) return nullptr;
    // The source may space its keys differently from a freshly made array, so reading steps by the
    // source's stride and writing by the size of the key type. Using one stride for both would
    // misplace every key after the first whenever the two differ.
    const uint8_t stride = source.GetKeyStride(channel);
    const uint8_t ownStride = KyAnimationKey::GetKeySize(content, type);
    for (uint32_t i = 0; i < count; ++i)
        copy(KyAnimationKey::GetKeyAt(copied, i, ownStride), KyAnimationKey::GetKeyAt(keys, i, stride));
    return copied;
}

// Sampling at time 0 tells through the valid flags which parts exist, and the posed flags tell how
// each is stored. A valid posed part goes into the evaluator's pose, a valid part with keys gets a
// copy of them, and an invalid part is left out. With a posed translation, a keyed rotation and no
// scale, only channel 1 reaches CopyChannelKeys.
KyEvaluator* ConvertTransform(KyTransformInterpolator& source) {
    KyQuatTransform pose;
    source.Update(0.0f, nullptr, pose);
    // Every part the pose holds is either a posed value of the new
    // evaluator or a copy of the keys: the two never share key arrays.
    const bool posed[3] = {source.GetChannelPosed(0), source.GetChannelPosed(1), source.GetChannelPosed(2)};
    // Starts without the keyed parts: their value at time 0 is just one sample of a curve and must
    // not be stored as a constant.
    KyQuatTransform evaluatorPose;
    if (pose.IsTranslateValid() && posed[0]) evaluatorPose.SetTranslate(pose.m_kTranslate);
    if (pose.IsRotateValid() && posed[1]) evaluatorPose.SetRotate(pose.m_kRotate);
    if (pose.IsScaleValid() && posed[2]) evaluatorPose.SetScale(pose.m_fScale);
    auto* evaluator = new (std::nothrow) KyTransformEvaluator(evaluatorPose, nullptr);
    if (evaluator == nullptr) return nullptr;
    const bool valid[3] = {pose.IsTranslateValid(), pose.IsRotateValid(), pose.IsScaleValid()};
    for (uint16_t channel = 0; channel < 3; ++channel) {
        // Channels run 0 translation, 1 rotation, 2 scale, the same order as in both flag arrays
        // and in the setters below.
        if (!valid[channel] || posed[channel]) continue;
        uint32_t count = 0;
        KyAnimationKey::KeyType type = KyAnimationKey::KEY_LINEAR;
        KyAnimationKey* keys = CopyChannelKeys(source, channel, count, type);
        if (keys == nullptr) continue;
        if (channel == 0) evaluator->SetPosKeys(keys, count, type);
        else if (channel == 1) evaluator->SetRotKeys(keys, count, type);
        else evaluator->SetScaleKeys(keys, count, type);
    }
    // Comes last, when the pose and the copied keys are all in place.
    evaluator->SetEvalChannelTypes();
    return evaluator;
}

// A posed channel has one value at all times, so its sample at time 0 becomes a constant
// evaluator. Otherwise the new evaluator is given the interpolator's own data object, with no key
// copying as in ConvertTransform. The cast guards against an interpolator that supports the value
// kind but is of another class; that one gives null.
template <typename Value, typename Interpolator, typename Evaluator, typename Const>
KyEvaluator* ConvertKeyed(KyInterpolator* interpolator) {
    auto* source = KyDynamicCast<Interpolator>(interpolator);
    if (source == nullptr) return nullptr;
    if (source->GetChannelPosed(0)) {
        Value value{};
        if (!source->Update(0.0f, nullptr, value)) return nullptr;
        return new (std::nothrow) Const(value);
    }
    if (source->GetData() == nullptr) return nullptr;
    return new (std::nothrow) Evaluator(source->GetData());
}

// Same scheme as ConvertKeyed, kept apart because the constant evaluator takes a float and because
// keyed data has two possible evaluators.
KyEvaluator* ConvertBool(KyInterpolator* interpolator) {
    auto* source = KyDynamicCast<KyBoolInterpolator>(interpolator);
    if (source == nullptr) return nullptr;
    if (source->GetChannelPosed(0)) {
        bool value = false;
        if (!source->Update(0.0f, nullptr, value)) return nullptr;
        // The constant is stored as a number: true becomes 1.0 and false becomes 0.0.
        return new (std::nothrow) KyConstBoolEvaluator(value ? 1.0f : 0.0f);
    }
    if (source->GetData() == nullptr) return nullptr;
    // A timeline interpolator also passes the cast to KyBoolInterpolator above, so it has to be
    // picked out before the plain evaluator is chosen.
    if (KyIsKindOf(&KyBoolTimelineInterpolator::ms_RTTI, source))
        return new (std::nothrow) KyBoolTimelineEvaluator(source->GetData());
    return new (std::nothrow) KyBoolEvaluator(source->GetData());
}

// The B-spline evaluator of a B-spline interpolator: shared data and
// basis, its active range, per channel the pose part or the handle (and
// the compact scalars).
template <typename Evaluator>
KyEvaluator* ConvertBSpline(const KyBSplineInterpolator& source) {
    auto* evaluator = new (std::nothrow) Evaluator();
    if (evaluator == nullptr) return nullptr;
    float begin = 0.0f;
    float end = 0.0f;
    source.GetActiveTimeRange(begin, end);
    evaluator->SetTimeRange(begin, end);
    evaluator->SetData(source.GetData(), source.GetBasisData());
    // Null for the float, point3 and colour splines. Their posed form is handled in
    // ConvertBSplineValue before this function is reached, so only transforms take pose parts
    // here.
    auto* transform = KyDynamicCast<KyBSplineTransformInterpolator>(&source);
    for (uint16_t channel = 0; channel < source.GetChannelCount(); ++channel) {
        // Without control points there is no curve to refer to: a posed transform channel hands
        // over its pose part and any other is left as the new evaluator has it. For example, with
        // points for translation only and a posed rotation, channel 0 gets a handle, channel 1 a
        // pose value, and an unposed scale nothing.
        if (source.GetControlPointCount(channel) == 0) {
            if (transform == nullptr || !source.GetChannelPosed(channel)) continue;
            // Decided at compile time, since this template is also instantiated for evaluators
            // that are not transform evaluators and need not have the pose setters.
            if constexpr (std::is_base_of_v<KyBSplineTransformEvaluator, Evaluator>) {
                const KyQuatTransform& pose = transform->GetPoseValue();
                if (channel == 0) evaluator->SetPoseTranslate(pose.m_kTranslate);
                else if (channel == 1) evaluator->SetPoseRotate(pose.m_kRotate);
                else evaluator->SetPoseScale(pose.m_fScale);
            }
            continue;
        }
        float offset = 0.0f;
        float halfRange = 0.0f;
        // Only evaluators that offer SetOffset compile this block; for the others it vanishes.
        // Offset and half range belong together and are set as a pair, per channel, when the
        // source reports them.
        if constexpr (requires(Evaluator& e) { e.SetOffset(0.0f, uint16_t{0}); }) {
            if (source.GetCompactScalars(channel, offset, halfRange)) {
                evaluator->SetOffset(offset, channel);
                evaluator->SetHalfRange(halfRange, channel);
            }
        }
        // Reached by plain and compact channels alike. The handle refers into the shared data set
        // above, so no control points are copied.
        evaluator->SetControlHandle(source.GetControlHandle(channel), channel);
    }
    return evaluator;
}

// A single-channel B-spline: its evaluator with control points, else a
// constant of its value (only when there are no points to hold).
template <typename Value, typename Plain, typename Compact, typename PlainEvaluator,
          typename CompactEvaluator, typename Const>
KyEvaluator* ConvertBSplineValue(KyInterpolator* interpolator) {
    // Plain is the base kind here: compact interpolators pass this cast too and are told apart
    // further down.
    auto* source = KyDynamicCast<Plain>(interpolator);
    if (source == nullptr) return nullptr;
    if (source->GetChannelPosed(0)) {
        Value value{};
        if (!source->Update(0.0f, nullptr, value)) return nullptr;
        return new (std::nothrow) Const(value);
    }
    // Compact has to be tested first. Falling through to the plain evaluator would drop the
    // channel's offset and half range.
    if (KyIsKindOf(&Compact::ms_RTTI, source)) return ConvertBSpline<CompactEvaluator>(*source);
    return ConvertBSpline<PlainEvaluator>(*source);
}

KyEvaluator* Convert(KyInterpolator* interpolator, bool collapse);

// Each part goes back through the public entry with empty names, so it is collapsed and converted
// like a standalone interpolator but carries no item tag. A missing part stays null in the result,
// while a part that exists but fails to convert fails the whole look-at.
KyEvaluator* ConvertLookAt(KyLookAtInterpolator& source, bool collapse) {
    KyInterpolator* parts[3] = {source.GetTranslateInterpolator(), source.GetRollInterpolator(),
                                source.GetScaleInterpolator()};
    KyPointer<KyEvaluator> converted[3];
    for (int i = 0; i < 3; ++i) {
        if (parts[i] == nullptr) continue;
        // What was built so far is released with the counted pointers.
        converted[i] = ConvertInterpolatorToEvaluator(parts[i], KyLegacyItemNames(), collapse);
        if (!converted[i]) return nullptr;
    }
    auto* evaluator = new (std::nothrow) KyLookAtEvaluator();
    if (evaluator == nullptr) return nullptr;
    evaluator->SetTranslateEvaluator(converted[0]);
    evaluator->SetRollEvaluator(converted[1]);
    evaluator->SetScaleEvaluator(converted[2]);
    evaluator->SetFlags(source.GetFlags());
    // A look-at object linked by the file is known by its name.
    KyFixedString name = source.GetLookAtName();
    // The source's own name wins; the linked object's name is used only when that one is missing
    // or empty.
    if ((!name.Exists() || name.GetText()[0] == '\0') && source.GetLookAt() != nullptr)
        name = source.GetLookAt()->GetName();
    evaluator->SetLookAtObjectName(name);
    return evaluator;
}

KyEvaluator* ConvertPath(KyPathInterpolator& source) {
    // A path needs both the curve and the percentage along it; with either absent there is nothing
    // to evaluate. Both data objects are handed over as they are, not copied.
    if (source.GetPathData() == nullptr || source.GetPercentData() == nullptr) return nullptr;
    auto* evaluator = new (std::nothrow) KyPathEvaluator(source.GetPathData(), source.GetPercentData());
    if (evaluator == nullptr) return nullptr;
    const KyPathFrameParameters& frame = source.GetFrameParameters();
    evaluator->SetFlags(frame.m_usFlags);
    evaluator->SetBankDirection(frame.m_iBankDirection);
    evaluator->SetMaxBankAngle(frame.m_fMaxBankAngle);
    evaluator->SetSmoothing(frame.m_fSmoothing);
    evaluator->SetFollowAxis(frame.m_usFollowAxis);
    // Done after the data and frame parameters have been set.
    evaluator->UpdateArcLengths();
    return evaluator;
}

// Tries the special classes first and the keyed one last; a transform interpolator of any other
// class gives null.
KyEvaluator* ConvertTransformKind(KyInterpolator* interpolator, bool collapse) {
    if (auto* lookAt = KyDynamicCast<KyLookAtInterpolator>(interpolator))
        return ConvertLookAt(*lookAt, collapse);
    if (auto* path = KyDynamicCast<KyPathInterpolator>(interpolator)) return ConvertPath(*path);
    if (auto* spline = KyDynamicCast<KyBSplineTransformInterpolator>(interpolator)) {
        // The constant form needs both the collapse request and all three channels posed. Without
        // the request, a fully posed transform still becomes a full evaluator, unlike the
        // single-value kinds, which turn constant whenever they are posed.
        if (collapse && spline->GetChannelPosed(0) && spline->GetChannelPosed(1) &&
            spline->GetChannelPosed(2))
            return new (std::nothrow) KyConstTransformEvaluator(spline->GetPoseValue());
        if (KyIsKindOf(&KyBSplineCompTransformInterpolator::ms_RTTI, spline))
            return ConvertBSpline<KyBSplineCompTransformEvaluator>(*spline);
        return ConvertBSpline<KyBSplineTransformEvaluator>(*spline);
    }
    auto* source = KyDynamicCast<KyTransformInterpolator>(interpolator);
    if (source == nullptr) return nullptr;
    if (collapse && source->GetChannelPosed(0) && source->GetChannelPosed(1) && source->GetChannelPosed(2)) {
        KyQuatTransform pose;
        source->Update(0.0f, nullptr, pose);
        return new (std::nothrow) KyConstTransformEvaluator(pose);
    }
    return ConvertTransform(*source);
}

// The first value kind the interpolator claims decides, so the order matters for one that claims
// several. Colour is not asked for: it is the last attempt, and the cast inside ConvertKeyed turns
// anything unknown into null.
KyEvaluator* Convert(KyInterpolator* interpolator, bool collapse) {
    if (interpolator->IsTransformValueSupported()) return ConvertTransformKind(interpolator, collapse);
    if (interpolator->IsQuaternionValueSupported())
        return ConvertKeyed<tov::Quaternion, KyQuaternionInterpolator, KyQuaternionEvaluator,
                            KyConstQuaternionEvaluator>(interpolator);
    if (interpolator->IsPoint3ValueSupported()) {
        if (KyIsKindOf(&KyBSplinePoint3Interpolator::ms_RTTI, interpolator))
            return ConvertBSplineValue<KyPoint3, KyBSplinePoint3Interpolator, KyBSplineCompPoint3Interpolator,
                                       KyBSplinePoint3Evaluator, KyBSplineCompPoint3Evaluator,
                                       KyConstPoint3Evaluator>(interpolator);
        return ConvertKeyed<KyPoint3, KyPoint3Interpolator, KyPoint3Evaluator, KyConstPoint3Evaluator>(interpolator);
    }
    if (interpolator->IsFloatValueSupported()) {
        if (KyIsKindOf(&KyBSplineFloatInterpolator::ms_RTTI, interpolator))
            return ConvertBSplineValue<float, KyBSplineFloatInterpolator, KyBSplineCompFloatInterpolator,
                                       KyBSplineFloatEvaluator, KyBSplineCompFloatEvaluator,
                                       KyConstFloatEvaluator>(interpolator);
        return ConvertKeyed<float, KyFloatInterpolator, KyFloatEvaluator, KyConstFloatEvaluator>(interpolator);
    }
    if (interpolator->IsBoolValueSupported()) return ConvertBool(interpolator);
    if (KyIsKindOf(&KyBSplineColorInterpolator::ms_RTTI, interpolator))
        return ConvertBSplineValue<KyColorA, KyBSplineColorInterpolator, KyBSplineCompColorInterpolator,
                                   KyBSplineColorEvaluator, KyBSplineCompColorEvaluator,
                                   KyConstColorEvaluator>(interpolator);
    return ConvertKeyed<KyColorA, KyColorInterpolator, KyColorEvaluator, KyConstColorEvaluator>(interpolator);
}

// Existence is checked before the text is read, so a missing name matches no literal.
bool Is(const KyFixedString& text, const char* literal) {
    return text.Exists() && std::strcmp(text.GetText(), literal) == 0;
}

}  // namespace

KyFixedString RenameLegacyCtlrType(const KyFixedString& controllerType) {
    // The whole name must match, case included. The first matching row wins, and a name without a
    // row comes back as it was given.
    for (const auto& row : kRenames)
        if (Is(controllerType, row.legacy)) return KyFixedString(row.present);
    return controllerType;
}

KyEvaluator* ConvertInterpolatorToEvaluator(KyInterpolator* interpolator, const KyLegacyItemNames& record,
                                           bool collapse) {
    if (interpolator == nullptr) return nullptr;
    // Works on the interpolator itself, not on a copy, and must run before Convert, which picks
    // constants and copied keys by the posed flags it finds.
    if (collapse) interpolator->Collapse();
    KyEvaluator* evaluator = Convert(interpolator, collapse);
    if (evaluator == nullptr) return nullptr;
    const KyFixedString& ctlrType = record.names[2];
    // A missing or empty controller type becomes a default KyFixedString and skips the table.
    const KyFixedString mapped = ctlrType.Exists() && ctlrType.GetText()[0] != '\0' ? RenameLegacyCtlrType(ctlrType)
                                                                                      : KyFixedString();
    const KyFixedString& interpolatorID = record.names[4];
    // Tested on the renamed type, so older and present names behave alike. "KyPSysEmitterCtlr"
    // with id "BirthRate" maps to "KyPSEmitParticlesCtlr" and gets the flag; the same controller
    // with another id, apart from "EmitterActive", does not. The flag is or-ed in to keep the bits
    // already there.
    if (Is(mapped, "KyFlipController") ||
        (Is(mapped, "KyPSEmitParticlesCtlr") && (Is(interpolatorID, "EmitterActive") || Is(interpolatorID, "BirthRate"))))
        evaluator->m_aiEvalChannelTypes[KyEvaluator::EVALFLAGINDEX] |= KyEvaluator::EVAL_FLAG_REFERENCED;
    // The tag carries the renamed controller type; the other four names go in unchanged.
    evaluator->SetIDTag(record.names[0], record.names[1], mapped, record.names[3], interpolatorID);
    // The look-at drives the item's own object.
    if (auto* lookAt = KyDynamicCast<KyLookAtEvaluator>(evaluator)) lookAt->SetDrivenObjectName(record.names[0]);
    return evaluator;
}
