// Start-up and shutdown of the animation library.
#include "engine/animation/system/KyAnimationLibrary.h"

#include "engine/animation/blends/KyTypedBlendInterpolators.h"
#include "engine/animation/conversion/KyBoneLODController.h"
#include "engine/animation/controllers/KyExtraDataControllers.h"
#include "engine/animation/conversion/KyGeomMorpherController.h"
#include "engine/animation/conversion/KyLegacyControllerConversion.h"
#include "engine/animation/controllers/KyMeshControllers.h"
#include "engine/animation/controllers/KyPropertyControllers.h"
#include "engine/animation/controllers/KyTransformController.h"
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
#include "engine/animation/keys/KyBoolData.h"
#include "engine/animation/keys/KyColorData.h"
#include "engine/animation/keys/KyFloatData.h"
#include "engine/animation/keys/KyMorphData.h"
#include "engine/animation/keys/KyPosData.h"
#include "engine/animation/keys/KyRotData.h"
#include "engine/animation/keys/KyTransformData.h"
#include "engine/animation/pose/KyPoseBinding.h"
#include "engine/animation/sequences/KyControllerManager.h"
#include "engine/animation/sequences/KySequenceData.h"
#include "engine/animation/sequences/KyTextKeyExtraData.h"
#include "engine/main/stream/KyStream.h"
#include "tov/System/StaticDataManager.h"

namespace {

bool s_initialised = false;

struct Loader {
    const char* name;
    KyObjectCreateFunction create;
};
const Loader kLoaders[] = {
    {"KyFloatData", &KyCreateObject<KyFloatData>},
    {"KyColorData", &KyCreateObject<KyColorData>},
    {"KyBoolData", &KyCreateObject<KyBoolData>},
    {"KyMorphData", &KyCreateObject<KyMorphData>},
    {"KyFloatInterpolator", &KyCreateObject<KyFloatInterpolator>},
    {"KyColorInterpolator", &KyCreateObject<KyColorInterpolator>},
    {"KyBoolInterpolator", &KyCreateObject<KyBoolInterpolator>},
    {"KyBoolTimelineInterpolator", &KyCreateObject<KyBoolTimelineInterpolator>},
    {"KyFloatEvaluator", &KyCreateObject<KyFloatEvaluator>},
    {"KyColorEvaluator", &KyCreateObject<KyColorEvaluator>},
    {"KyBoolEvaluator", &KyCreateObject<KyBoolEvaluator>},
    {"KyBoolTimelineEvaluator", &KyCreateObject<KyBoolTimelineEvaluator>},
    {"KyConstTransformEvaluator", &KyCreateObject<KyConstTransformEvaluator>},
    {"KyConstQuaternionEvaluator", &KyCreateObject<KyConstQuaternionEvaluator>},
    {"KyConstPoint3Evaluator", &KyCreateObject<KyConstPoint3Evaluator>},
    {"KyConstFloatEvaluator", &KyCreateObject<KyConstFloatEvaluator>},
    {"KyConstColorEvaluator", &KyCreateObject<KyConstColorEvaluator>},
    {"KyConstBoolEvaluator", &KyCreateObject<KyConstBoolEvaluator>},
    {"KyTransformData", &KyCreateObject<KyTransformData>},
    {"KyTransformInterpolator", &KyCreateObject<KyTransformInterpolator>},
    {"KyTransformEvaluator", &KyCreateObject<KyTransformEvaluator>},
    {"KyRotData", &KyCreateObject<KyRotData>},
    {"KyPosData", &KyCreateObject<KyPosData>},
    {"KyQuaternionInterpolator", &KyCreateObject<KyQuaternionInterpolator>},
    {"KyPoint3Interpolator", &KyCreateObject<KyPoint3Interpolator>},
    {"KyQuaternionEvaluator", &KyCreateObject<KyQuaternionEvaluator>},
    {"KyPoint3Evaluator", &KyCreateObject<KyPoint3Evaluator>},
    {"KyBSplineData", &KyCreateObject<KyBSplineData>},
    {"KyBSplineBasisData", &KyCreateObject<KyBSplineBasisData>},
    {"KyBSplineTransformInterpolator", &KyCreateObject<KyBSplineTransformInterpolator>},
    {"KyBSplineCompTransformInterpolator", &KyCreateObject<KyBSplineCompTransformInterpolator>},
    {"KyBSplinePoint3Interpolator", &KyCreateObject<KyBSplinePoint3Interpolator>},
    {"KyBSplineCompPoint3Interpolator", &KyCreateObject<KyBSplineCompPoint3Interpolator>},
    {"KyBSplineFloatInterpolator", &KyCreateObject<KyBSplineFloatInterpolator>},
    {"KyBSplineCompFloatInterpolator", &KyCreateObject<KyBSplineCompFloatInterpolator>},
    {"KyBSplineColorInterpolator", &KyCreateObject<KyBSplineColorInterpolator>},
    {"KyBSplineCompColorInterpolator", &KyCreateObject<KyBSplineCompColorInterpolator>},
    {"KyBSplineTransformEvaluator", &KyCreateObject<KyBSplineTransformEvaluator>},
    {"KyBSplineCompTransformEvaluator", &KyCreateObject<KyBSplineCompTransformEvaluator>},
    {"KyBSplinePoint3Evaluator", &KyCreateObject<KyBSplinePoint3Evaluator>},
    {"KyBSplineCompPoint3Evaluator", &KyCreateObject<KyBSplineCompPoint3Evaluator>},
    {"KyBSplineFloatEvaluator", &KyCreateObject<KyBSplineFloatEvaluator>},
    {"KyBSplineCompFloatEvaluator", &KyCreateObject<KyBSplineCompFloatEvaluator>},
    {"KyBSplineColorEvaluator", &KyCreateObject<KyBSplineColorEvaluator>},
    {"KyBSplineCompColorEvaluator", &KyCreateObject<KyBSplineCompColorEvaluator>},
    {"KyPathInterpolator", &KyCreateObject<KyPathInterpolator>},
    {"KyPathEvaluator", &KyCreateObject<KyPathEvaluator>},
    {"KyLookAtInterpolator", &KyCreateObject<KyLookAtInterpolator>},
    {"KyLookAtEvaluator", &KyCreateObject<KyLookAtEvaluator>},
    {"KyBlendBoolInterpolator", &KyCreateObject<KyBlendBoolInterpolator>},
    {"KyBlendColorInterpolator", &KyCreateObject<KyBlendColorInterpolator>},
    {"KyBlendFloatInterpolator", &KyCreateObject<KyBlendFloatInterpolator>},
    {"KyBlendPoint3Interpolator", &KyCreateObject<KyBlendPoint3Interpolator>},
    {"KyBlendQuaternionInterpolator", &KyCreateObject<KyBlendQuaternionInterpolator>},
    {"KyBlendTransformInterpolator", &KyCreateObject<KyBlendTransformInterpolator>},
    {"KyTransformController", &KyCreateObject<KyTransformController>},
    {"KyKeyframeController", &KyCreateObject<KyTransformController>},
    {"KyAlphaController", &KyCreateObject<KyAlphaController>},
    {"KyMaterialColorController", &KyCreateObject<KyMaterialColorController>},
    {"KyLightDimmerController", &KyCreateObject<KyLightDimmerController>},
    {"KyLightColorController", &KyCreateObject<KyLightColorController>},
    {"KyVisController", &KyCreateObject<KyVisController>},
    {"KyFlipController", &KyCreateObject<KyFlipController>},
    {"KyTextureTransformController", &KyCreateObject<KyTextureTransformController>},
    {"KyFloatExtraDataController", &KyCreateObject<KyFloatExtraDataController>},
    {"KyFloatsExtraDataController", &KyCreateObject<KyFloatsExtraDataController>},
    {"KyFloatsExtraDataPoint3Controller", &KyCreateObject<KyFloatsExtraDataPoint3Controller>},
    {"KyColorExtraDataController", &KyCreateObject<KyColorExtraDataController>},
    {"KyMorphWeightsController", &KyCreateObject<KyMorphWeightsController>},
    {"KySkinningLODController", &KyCreateObject<KySkinningLODController>},
    {"KyMultiTargetTransformController", &KyCreateObject<KyMultiTargetTransformController>},
    {"KyBoneLODController", &KyCreateObject<KyBoneLODController>},
    {"KyGeomMorpherController", &KyCreateObject<KyGeomMorpherController>},
    {"KyTextKeyExtraData", &KyCreateObject<KyTextKeyExtraData>},
    {"KyStringPalette", &KyCreateObject<KyStringPalette>},
    {"KySequenceData", &KyCreateObject<KySequenceData>},
    {"KyPoseBinding", &KyCreateObject<KyPoseBinding>},
    {"KyControllerManager", &KyCreateObject<KyControllerManager>},
};

KyFixedString s_nonAccumSuffix;
uint32_t s_nonAccumSuffixLength = 0;
KyFixedString s_startKey;
KyFixedString s_endKey;
KyFixedString s_morphPrefix;
uint32_t s_morphPrefixLength = 0;
KyPointer<KyTextKeyMatch> s_endKeyMatch;

uint32_t s_registrations = 0;
const tov::LibraryRegistration s_library(s_registrations, "KyAnimation", &KyAnimationLibrary::Init,
                                         &KyAnimationLibrary::Shutdown, nullptr, nullptr,
                                         "KyMesh KySluiceway KyMain");

}  // namespace

void KyAnimationLibrary::Init() {
    if (s_initialised) return;
    s_initialised = true;
    for (const Loader& loader : kLoaders) KyStream::RegisterLoader(loader.name, loader.create);
    // After the mesh library's own conversion (it starts first): graphs of
    // 20.5.0.0 and older lose their multi-target controllers.
    KyStream::RegisterPostProcessFunction(&KyRemoveMultiTargetControllers);
    // Graphs below 20.3.0.10 (while the mesh conversion is on): morphs.
    KyStream::RegisterPostProcessFunction(&KyGeomMorpherController::ConvertAll);
    // Graphs of 20.3.0.9 and older: bone levels of detail over meshes.
    KyStream::RegisterPostProcessFunction(&KyBoneLODController::ConvertAll);
    s_nonAccumSuffix = KyFixedString(" NonAccum");
    s_nonAccumSuffixLength = s_nonAccumSuffix.GetLength();
    s_startKey = KyFixedString("start");
    s_endKey = KyFixedString("end");
    s_morphPrefix = KyFixedString("morph:");
    s_morphPrefixLength = s_morphPrefix.GetLength();
    s_endKeyMatch = new KyTextKeyMatch(s_endKey);
}

void KyAnimationLibrary::Shutdown() {
    if (!s_initialised) return;
    s_initialised = false;
    for (const Loader& loader : kLoaders) KyStream::UnregisterLoader(loader.name);
    KyStream::UnregisterPostProcessFunction(&KyRemoveMultiTargetControllers);
    KyStream::UnregisterPostProcessFunction(&KyGeomMorpherController::ConvertAll);
    KyStream::UnregisterPostProcessFunction(&KyBoneLODController::ConvertAll);
    s_nonAccumSuffix = KyFixedString();
    s_nonAccumSuffixLength = 0;
    s_startKey = KyFixedString();
    s_endKey = KyFixedString();
    s_morphPrefix = KyFixedString();
    s_morphPrefixLength = 0;
    s_endKeyMatch = nullptr;
}

bool KyAnimationLibrary::IsInitialised() {
    return s_initialised;
}

const KyFixedString& KyAnimation::NonAccumSuffix() {
    return s_nonAccumSuffix;
}
uint32_t KyAnimation::NonAccumSuffixLength() {
    return s_nonAccumSuffixLength;
}
const KyFixedString& KyAnimation::StartKey() {
    return s_startKey;
}
const KyFixedString& KyAnimation::EndKey() {
    return s_endKey;
}
const KyFixedString& KyAnimation::MorphPrefix() {
    return s_morphPrefix;
}
uint32_t KyAnimation::MorphPrefixLength() {
    return s_morphPrefixLength;
}
KyTextKeyMatch* KyAnimation::EndKeyMatch() {
    return s_endKeyMatch;
}
