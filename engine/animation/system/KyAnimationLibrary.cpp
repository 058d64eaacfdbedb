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

// Init sets this before its work and Shutdown clears it before its own, so a nested or repeated
// call returns at once. While Init is still registering, IsInitialised already answers true. It is
// a plain bool without synchronisation, so the calls must come from one thread.
bool s_initialised = false;

// One row of the table that both Init and Shutdown walk. Because they share it, a class added as a
// row is registered and removed again with no other change than the count asserted below.
struct Loader {
    // The name that is looked up on load. The rows point at string literals, so the pointer stays
    // valid for the whole run of the program.
    const char* name;
    // The function that makes the object for this name. It need not make a class of the same name:
    // the row "KyVisData" creates a KyBoolData, and "KyKeyframeController" creates a
    // KyTransformController.
    KyObjectCreateFunction create;
};
// Every class name a file may carry, in start-up order; the last four
// are older names that load as their newer classes.
const Loader kLoaders[] = {
    {"KyAlphaController", &KyCreateObject<KyAlphaController>},
    {"KyBlendBoolInterpolator", &KyCreateObject<KyBlendBoolInterpolator>},
    {"KyBlendColorInterpolator", &KyCreateObject<KyBlendColorInterpolator>},
    {"KyBlendFloatInterpolator", &KyCreateObject<KyBlendFloatInterpolator>},
    {"KyBlendPoint3Interpolator", &KyCreateObject<KyBlendPoint3Interpolator>},
    {"KyBlendQuaternionInterpolator", &KyCreateObject<KyBlendQuaternionInterpolator>},
    {"KyBlendTransformInterpolator", &KyCreateObject<KyBlendTransformInterpolator>},
    {"KyBoolData", &KyCreateObject<KyBoolData>},
    {"KyBoolEvaluator", &KyCreateObject<KyBoolEvaluator>},
    {"KyBoolInterpolator", &KyCreateObject<KyBoolInterpolator>},
    {"KyBoolTimelineEvaluator", &KyCreateObject<KyBoolTimelineEvaluator>},
    {"KyBoolTimelineInterpolator", &KyCreateObject<KyBoolTimelineInterpolator>},
    {"KyBSplineBasisData", &KyCreateObject<KyBSplineBasisData>},
    {"KyBSplineColorEvaluator", &KyCreateObject<KyBSplineColorEvaluator>},
    {"KyBSplineColorInterpolator", &KyCreateObject<KyBSplineColorInterpolator>},
    {"KyBSplineCompColorEvaluator", &KyCreateObject<KyBSplineCompColorEvaluator>},
    {"KyBSplineCompColorInterpolator", &KyCreateObject<KyBSplineCompColorInterpolator>},
    {"KyBSplineCompFloatEvaluator", &KyCreateObject<KyBSplineCompFloatEvaluator>},
    {"KyBSplineCompFloatInterpolator", &KyCreateObject<KyBSplineCompFloatInterpolator>},
    {"KyBSplineCompPoint3Evaluator", &KyCreateObject<KyBSplineCompPoint3Evaluator>},
    {"KyBSplineCompPoint3Interpolator", &KyCreateObject<KyBSplineCompPoint3Interpolator>},
    {"KyBSplineCompTransformEvaluator", &KyCreateObject<KyBSplineCompTransformEvaluator>},
    {"KyBSplineCompTransformInterpolator", &KyCreateObject<KyBSplineCompTransformInterpolator>},
    {"KyBSplineData", &KyCreateObject<KyBSplineData>},
    {"KyBSplineFloatEvaluator", &KyCreateObject<KyBSplineFloatEvaluator>},
    {"KyBSplineFloatInterpolator", &KyCreateObject<KyBSplineFloatInterpolator>},
    {"KyBSplinePoint3Evaluator", &KyCreateObject<KyBSplinePoint3Evaluator>},
    {"KyBSplinePoint3Interpolator", &KyCreateObject<KyBSplinePoint3Interpolator>},
    {"KyBSplineTransformEvaluator", &KyCreateObject<KyBSplineTransformEvaluator>},
    {"KyBSplineTransformInterpolator", &KyCreateObject<KyBSplineTransformInterpolator>},
    {"KyColorData", &KyCreateObject<KyColorData>},
    {"KyColorEvaluator", &KyCreateObject<KyColorEvaluator>},
    {"KyColorExtraDataController", &KyCreateObject<KyColorExtraDataController>},
    {"KyColorInterpolator", &KyCreateObject<KyColorInterpolator>},
    {"KyConstBoolEvaluator", &KyCreateObject<KyConstBoolEvaluator>},
    {"KyConstColorEvaluator", &KyCreateObject<KyConstColorEvaluator>},
    {"KyConstFloatEvaluator", &KyCreateObject<KyConstFloatEvaluator>},
    {"KyConstPoint3Evaluator", &KyCreateObject<KyConstPoint3Evaluator>},
    {"KyConstQuaternionEvaluator", &KyCreateObject<KyConstQuaternionEvaluator>},
    {"KyConstTransformEvaluator", &KyCreateObject<KyConstTransformEvaluator>},
    {"KyControllerManager", &KyCreateObject<KyControllerManager>},
    {"KyFlipController", &KyCreateObject<KyFlipController>},
    {"KyFloatData", &KyCreateObject<KyFloatData>},
    {"KyFloatEvaluator", &KyCreateObject<KyFloatEvaluator>},
    {"KyFloatExtraDataController", &KyCreateObject<KyFloatExtraDataController>},
    {"KyFloatInterpolator", &KyCreateObject<KyFloatInterpolator>},
    {"KyFloatsExtraDataController", &KyCreateObject<KyFloatsExtraDataController>},
    {"KyFloatsExtraDataPoint3Controller", &KyCreateObject<KyFloatsExtraDataPoint3Controller>},
    {"KyLightColorController", &KyCreateObject<KyLightColorController>},
    {"KyLightDimmerController", &KyCreateObject<KyLightDimmerController>},
    {"KyLookAtEvaluator", &KyCreateObject<KyLookAtEvaluator>},
    {"KyLookAtInterpolator", &KyCreateObject<KyLookAtInterpolator>},
    {"KyMaterialColorController", &KyCreateObject<KyMaterialColorController>},
    {"KyMorphWeightsController", &KyCreateObject<KyMorphWeightsController>},
    {"KyPathEvaluator", &KyCreateObject<KyPathEvaluator>},
    {"KyPathInterpolator", &KyCreateObject<KyPathInterpolator>},
    {"KyPoint3Evaluator", &KyCreateObject<KyPoint3Evaluator>},
    {"KyPoint3Interpolator", &KyCreateObject<KyPoint3Interpolator>},
    {"KyPosData", &KyCreateObject<KyPosData>},
    {"KyPoseBinding", &KyCreateObject<KyPoseBinding>},
    {"KyQuaternionEvaluator", &KyCreateObject<KyQuaternionEvaluator>},
    {"KyQuaternionInterpolator", &KyCreateObject<KyQuaternionInterpolator>},
    {"KyRotData", &KyCreateObject<KyRotData>},
    {"KySkinningLODController", &KyCreateObject<KySkinningLODController>},
    {"KySequenceData", &KyCreateObject<KySequenceData>},
    {"KyStringPalette", &KyCreateObject<KyStringPalette>},
    {"KyTextKeyExtraData", &KyCreateObject<KyTextKeyExtraData>},
    {"KyTextureTransformController", &KyCreateObject<KyTextureTransformController>},
    {"KyTransformController", &KyCreateObject<KyTransformController>},
    {"KyTransformData", &KyCreateObject<KyTransformData>},
    {"KyTransformEvaluator", &KyCreateObject<KyTransformEvaluator>},
    {"KyTransformInterpolator", &KyCreateObject<KyTransformInterpolator>},
    {"KyVisController", &KyCreateObject<KyVisController>},
    {"KyBoneLODController", &KyCreateObject<KyBoneLODController>},
    {"KyGeomMorpherController", &KyCreateObject<KyGeomMorpherController>},
    {"KyMorphData", &KyCreateObject<KyMorphData>},
    {"KyMultiTargetTransformController", &KyCreateObject<KyMultiTargetTransformController>},
    {"KyControllerSequence", &KyCreateObject<KySequenceData>},
    {"KyVisData", &KyCreateObject<KyBoolData>},
    {"KyKeyframeController", &KyCreateObject<KyTransformController>},
    {"KyKeyframeData", &KyCreateObject<KyTransformData>},
};
// Counts the rows at compile time: 77 classes under their own names and 4 older names give 81. A
// row added or dropped without changing this number stops the build. A name entered twice in place
// of another would still pass, since only the count is compared.
static_assert(sizeof(kLoaders) / sizeof(kLoaders[0]) == 81);

// These strings are empty until Init assigns them, and Shutdown empties them again. The accessors
// at the end return references to these very objects, so a reference taken before Init shows the
// text afterwards and shows an empty string once Shutdown has run.
KyFixedString s_flipController;
KyFixedString s_geomMorpherController;
KyFixedString s_morphWeightsController;
KyFixedString s_emitParticlesController;
KyFixedString s_transformController;
KyFixedString s_birthRate;
KyFixedString s_emitterActive;
KyFixedString s_nonAccumSuffix;
// The length of the suffix, kept beside it so that callers can cut the suffix off a name without
// measuring it. It has to change together with the string; Init and Shutdown set the two in step.
uint32_t s_nonAccumSuffixLength = 0;
KyFixedString s_startKey;
KyFixedString s_endKey;
KyFixedString s_morphPrefix;
// The length of the prefix, 5 letters and the colon, which makes 6. It follows the same rule as
// the suffix length above.
uint32_t s_morphPrefixLength = 0;
// The library's own reference to the shared match object. Init creates the object and Shutdown
// gives up this one reference, so the object lives on only if somebody else holds a KyPointer to
// it.
KyPointer<KyTextKeyMatch> s_endKeyMatch;

// Initialised with a constant, so it already holds 0 when the registration object below is
// constructed with it.
uint32_t s_registrations = 0;
// Hands the addresses of Init and Shutdown to the start-up system; nothing in this source file
// calls them directly. The last string names the libraries that go first, separated by spaces.
// "KyMesh" has to stay in it, because Init counts on the mesh conversion being registered ahead of
// its own three.
const tov::LibraryRegistration s_library(s_registrations, "KyAnimation", &KyAnimationLibrary::Init,
                                         &KyAnimationLibrary::Shutdown, nullptr, nullptr,
                                         "KyMesh KySluiceway KyMain");

}  // namespace

// Brings the library up in three steps: the loaders, then the post-load conversions, then the
// shared names with the match object last. The order of the three conversion registrations
// matters, as each works on graphs that the ones before it have already changed.
void KyAnimationLibrary::Init() {
    // Without this return a second call would register the loaders and conversions again and
    // replace the match object, so a pointer handed out earlier by EndKeyMatch would no longer be
    // the shared one.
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
    // The spelling has to agree with the class names in the files. Four of these five controller
    // names also have a row in kLoaders; "KyPSEmitParticlesCtlr" has none, so this library only
    // knows its name and registers no loader for it.
    s_flipController = KyFixedString("KyFlipController");
    s_geomMorpherController = KyFixedString("KyGeomMorpherController");
    s_morphWeightsController = KyFixedString("KyMorphWeightsController");
    s_emitParticlesController = KyFixedString("KyPSEmitParticlesCtlr");
    s_transformController = KyFixedString("KyTransformController");
    s_birthRate = KyFixedString("BirthRate");
    s_emitterActive = KyFixedString("EmitterActive");
    // The leading space is part of the suffix and is counted. "Arm NonAccum" is 12 characters
    // long, and dropping the last 9 leaves "Arm" with no space behind it.
    s_nonAccumSuffix = KyFixedString(" NonAccum");
    // Measured from the string just set, so that text and length cannot drift apart when the
    // suffix changes. It must come after the assignment, because before it the string is still
    // empty.
    s_nonAccumSuffixLength = s_nonAccumSuffix.GetLength();
    s_startKey = KyFixedString("start");
    s_endKey = KyFixedString("end");
    // The colon belongs to the prefix, so a key "morph:x" leaves "x" once the first 6 characters
    // are skipped.
    s_morphPrefix = KyFixedString("morph:");
    s_morphPrefixLength = s_morphPrefix.GetLength();
    // Built from s_endKey, so it has to follow that assignment; made any earlier, it would be a
    // match for an empty text. The assignment to the KyPointer takes the library's reference.
    s_endKeyMatch = new KyTextKeyMatch(s_endKey);
}

// Undoes Init step by step, in the same order as Init and not in reverse. Afterwards the flag is
// false and the statics are back at their first values, so Init can run again.
void KyAnimationLibrary::Shutdown() {
    // Also covers a shutdown that had no start-up before it: nothing is then unregistered that
    // this library did not register.
    if (!s_initialised) return;
    s_initialised = false;
    // Removal goes by name alone, so the four older names need removing in their own right
    // although their classes are also listed under newer names.
    for (const Loader& loader : kLoaders) KyStream::UnregisterLoader(loader.name);
    // The function address identifies the entry, so these three must be the same functions that
    // Init registered. A conversion added there needs its line here.
    KyStream::UnregisterPostProcessFunction(&KyRemoveMultiTargetControllers);
    KyStream::UnregisterPostProcessFunction(&KyGeomMorpherController::ConvertAll);
    KyStream::UnregisterPostProcessFunction(&KyBoneLODController::ConvertAll);
    // The list holds addresses because the loop has to overwrite the statics themselves; a list of
    // strings would hold constant copies. The remaining three strings are emptied one by one
    // below.
    for (KyFixedString* name : {&s_flipController, &s_geomMorpherController, &s_morphWeightsController,
                                &s_emitParticlesController, &s_transformController, &s_birthRate,
                                &s_emitterActive, &s_nonAccumSuffix})
        *name = KyFixedString();
    // Reset with the text, so that a caller who asks after the shutdown sees an empty suffix of
    // length 0 and does not cut 9 characters off a name.
    s_nonAccumSuffixLength = 0;
    s_startKey = KyFixedString();
    s_endKey = KyFixedString();
    s_morphPrefix = KyFixedString();
    s_morphPrefixLength = 0;
    // Gives up the library's reference. If nobody else holds one, the object is destroyed here,
    // and a bare pointer from EndKeyMatch is then dangling.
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
// The same text that the shared match object was built from, so comparing a key with this string
// and using EndKeyMatch ask for the same key.
const KyFixedString& KyAnimation::EndKey() {
    return s_endKey;
}
const KyFixedString& KyAnimation::MorphPrefix() {
    return s_morphPrefix;
}
uint32_t KyAnimation::MorphPrefixLength() {
    return s_morphPrefixLength;
}
const KyFixedString& KyAnimation::FlipControllerName() {
    return s_flipController;
}
const KyFixedString& KyAnimation::GeomMorpherControllerName() {
    return s_geomMorpherController;
}
const KyFixedString& KyAnimation::MorphWeightsControllerName() {
    return s_morphWeightsController;
}
const KyFixedString& KyAnimation::EmitParticlesControllerName() {
    return s_emitParticlesController;
}
const KyFixedString& KyAnimation::TransformControllerName() {
    return s_transformController;
}
const KyFixedString& KyAnimation::BirthRateName() {
    return s_birthRate;
}
const KyFixedString& KyAnimation::EmitterActiveName() {
    return s_emitterActive;
}
// Returns a bare pointer and adds no reference; a caller that keeps it beyond Shutdown must store
// it in a KyPointer of its own. During Init it stays null until the last statement has run.
KyTextKeyMatch* KyAnimation::EndKeyMatch() {
    return s_endKeyMatch;
}
