// The controller scene and its check.
//
// Index: [SECTION] curves, [SECTION] the stage, [SECTION] the check.
#include "tools/animgen/ControllerScene.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/animation/conversion/KyBoneLODController.h"
#include "engine/animation/controllers/KyExtraDataControllers.h"
#include "engine/animation/conversion/KyGeomMorpherController.h"
#include "engine/animation/controllers/KyMeshControllers.h"
#include "engine/animation/controllers/KyPropertyControllers.h"
#include "engine/animation/controllers/KyTransformController.h"
#include "engine/animation/curves/KyBoolInterpolator.h"
#include "engine/animation/curves/KyColorInterpolator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/curves/KyPoint3Interpolator.h"
#include "engine/animation/curves/KyTransformInterpolator.h"
#include "engine/animation/keys/KyBoolKey.h"
#include "engine/animation/keys/KyColorKey.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/keys/KyTransformData.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/image/KyPixelFormat.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KyMorphMeshModifier.h"
#include "tools/kyf/FVBox.h"
#include "tools/kyf/KyfLegacy.h"

namespace animgen {
namespace {

using Key = KyAnimationKey;

// =====================================================================
// [SECTION] curves
// =====================================================================

void SetKeyValue(KyFloatKey* key, float value) { key->m_value = value; }
void SetKeyValue(KyPoint3Key* key, const KyPoint3& value) { key->m_value = value; }
// The colour record keeps its value in m_color where the other two use m_value; the overloads hide
// that difference, so LinearKeys can fill the three record types with one body.
void SetKeyValue(KyColorKey* key, const KyColorA& value) { key->m_color = value; }

// Linear keys at 0, 1.5 and 3 seconds.
template <typename KeyRecord, typename Value>
KyAnimationKey* LinearKeys(Key::KeyContent content, const Value (&values)[3]) {
    // The allocator is looked up by content and key type and returns the array as the base type,
    // so KeyRecord has to be the record that belongs to content; nothing here checks the pairing.
    KyAnimationKey* keys = Key::GetNewFunction(content, Key::KEY_LINEAR)(3);
    if (keys == nullptr) return nullptr;
    // The real record is larger than the base KyAnimationKey, so the array is walked by this byte
    // stride through GetKeyAt. Plain indexing on keys would step by the base size and land inside
    // records.
    const uint8_t stride = Key::GetKeySize(content, Key::KEY_LINEAR);
    for (uint32_t i = 0; i < 3; ++i) {
        auto* key = static_cast<KeyRecord*>(Key::GetKeyAt(keys, i, stride));
        // With a span of 3 the times come out as 0.5 * 3 * i, that is 0, 1.5 and 3.
        key->m_time = 0.5f * kControllerSpan * static_cast<float>(i);
        SetKeyValue(key, values[i]);
    }
    // Some key types may have no derived data, hence the test for null. The call comes after the
    // loop because it is handed the finished array with its times and values.
    if (Key::FillDerivedFunction fill = Key::GetFillDerivedFunction(content, Key::KEY_LINEAR))
        fill(keys, 3, stride);
    return keys;
}

// The three values fall at the start, middle and end of the span, with straight lines between.
// FloatCurve(1.0, 0.6, 0.2) therefore reads 0.8 at 0.75 s and 0.4 at 2.25 s.
KyFloatInterpolator* FloatCurve(float a, float b, float c) {
    auto* interpolator = new KyFloatInterpolator();
    const float values[3] = {a, b, c};
    interpolator->SetKeys(LinearKeys<KyFloatKey>(Key::CONTENT_FLOAT, values), 3, Key::KEY_LINEAR);
    return interpolator;
}
KyPoint3Interpolator* Point3Curve(const KyPoint3& a, const KyPoint3& b, const KyPoint3& c) {
    auto* interpolator = new KyPoint3Interpolator();
    const KyPoint3 values[3] = {a, b, c};
    interpolator->SetKeys(LinearKeys<KyPoint3Key>(Key::CONTENT_POINT3, values), 3, Key::KEY_LINEAR);
    return interpolator;
}
KyColorInterpolator* ColorCurve(const KyColorA& a, const KyColorA& b, const KyColorA& c) {
    auto* interpolator = new KyColorInterpolator();
    const KyColorA values[3] = {a, b, c};
    interpolator->SetKeys(LinearKeys<KyColorKey>(Key::CONTENT_COLOR, values), 3, Key::KEY_LINEAR);
    return interpolator;
}
// Visible, hidden from 1 second, visible again from 2.
KyBoolInterpolator* BlinkCurve() {
    // Step keys hold their value until the next key rather than blending, which is what a bool
    // needs. At 1.5 s the curve still gives the false set at 1 s.
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_BOOL, Key::KEY_STEP)(3);
    const uint8_t stride = Key::GetKeySize(Key::CONTENT_BOOL, Key::KEY_STEP);
    // These times are written out instead of derived from kControllerSpan: the last key sits at 2
    // s, one second before the end of the linear curves. That is why the check clamps with the
    // controller's own key range and not with the span.
    const float times[3] = {0.0f, 1.0f, 2.0f};
    const bool values[3] = {true, false, true};
    for (uint32_t i = 0; i < 3; ++i) {
        auto* key = static_cast<KyBoolKey*>(Key::GetKeyAt(keys, i, stride));
        key->m_time = times[i];
        key->m_bValue = values[i];
    }
    auto* interpolator = new KyBoolInterpolator();
    interpolator->SetKeys(keys, 3, Key::KEY_STEP);
    return interpolator;
}
// Half a turn about z and a move of two units along y over the span.
KyTransformInterpolator* TurnAndMove() {
    KyPointer<KyTransformData> data = new KyTransformData();
    // The first position equals the translation the Turner box is given in BuildControllerScene,
    // so the box does not jump when the curve takes over.
    const KyPoint3 positions[3] = {{6, 0, 0}, {6, 1, 0}, {6, 2, 0}};
    data->SetPosKeys(LinearKeys<KyPoint3Key>(Key::CONTENT_POINT3, positions), 3, Key::KEY_LINEAR);
    KyAnimationKey* rotations = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_LINEAR)(3);
    const uint8_t stride = Key::GetKeySize(Key::CONTENT_ROTATION, Key::KEY_LINEAR);
    for (uint32_t i = 0; i < 3; ++i) {
        auto* key = static_cast<KyRotKey*>(Key::GetKeyAt(rotations, i, stride));
        key->m_time = 0.5f * kControllerSpan * static_cast<float>(i);
        // A quaternion holds half the angle it turns by. For i = 1 half is pi/4, which is a
        // quarter turn; for i = 2 it is pi/2, which is the half turn at the end of the span.
        const float half = 0.25f * 3.14159265f * static_cast<float>(i);  // quarter turns
        // The scalar part comes first, then x, y and z. With x and y at zero the turn is purely
        // about z.
        key->m_quat = {std::cos(half), 0.0f, 0.0f, std::sin(half)};
    }
    // Runs after the loop since it works on the whole array, and before SetRotKeys hands the array
    // over.
    Key::GetFillDerivedFunction(Key::CONTENT_ROTATION, Key::KEY_LINEAR)(rotations, 3, stride);
    data->SetRotKeys(rotations, 3, Key::KEY_LINEAR);
    auto* interpolator = new KyTransformInterpolator();
    interpolator->SetTransformData(data);
    return interpolator;
}

// A controller on its target, driven by the curve, clamped to its keys;
// the target's chain holds it.
template <typename Controller>
Controller* Drive(Controller* controller, KyObjectNET* target, KyInterpolator* curve) {
    controller->SetCycleType(KyTimeController::kClamp);
    controller->SetTarget(target);
    controller->SetInterpolator(curve);
    // Comes last, once the curve is in place, so the key range can be taken from it. KeyTime reads
    // that range back through GetBeginKeyTime and GetEndKeyTime, so a stale range would shift the
    // expected values.
    controller->ResetTimeExtrema();
    return controller;
}

// Builds an RGBA texture checkered in the two colours. A failure to make the pixels gives a null
// pointer, which the caller receives in place of a texture.
KyPointer<KyTexture> Checker(const float a[4], const float b[4]) {
    KyPointer<KyPixelData> pixels = KyTexture::CreateCheckerPixelData(8, a, b, 1, KyPixelFormat::FMT_R8G8B8A8);
    if (!pixels) return nullptr;
    return KySourceTexture::Create(pixels, KyTexture::FormatRequest());
}

// =====================================================================
// [SECTION] the stage
// =====================================================================

KyPointer<KyMesh> MorphMesh() {
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetName(KyFixedString("MorphGrid"));
    const float none[3] = {0.0f, 0.0f, 0.0f};
    // One float per morph target, starting at zero. CPU read access is needed because the check
    // locks this stream to read the weights back, and mutable write access because the weights
    // change as the controller runs.
    mesh->AddStream(KySemantic::MorphWeights(), 0, KyDataStreamElement::F_FLOAT32_1, 3,
                    KyDataStream::CPU_READ | KyDataStream::CPU_WRITE_MUTABLE, KyDataStream::USAGE_USER, none);
    // The count of 3 has to agree with the three floats in the weights stream above and with the
    // three targets of the KyMorphWeightsController built in BuildControllerScene.
    KyPointer<KyMorphMeshModifier> modifier = new KyMorphMeshModifier(3);
    modifier->AddMorphElement(KySemantic::Position(), 0);
    mesh->AddModifier(modifier, false);
    return mesh;
}

}  // namespace

// Returns two top-level objects, the stage and a camera that is not its child. Whatever the check
// is meant to reach has to hang below one of them as a child or as a property, because
// CollectControllers follows those two links.
std::vector<KyPointer<KyObject>> BuildControllerScene() {
    KyPointer<KyNode> stage = new KyNode();
    stage->SetName(KyFixedString("Stage"));

    // The box that turns and moves, with a fading, changing material.
    KyPointer<FVBox> box = new FVBox();
    box->SetName(KyFixedString("Turner"));
    box->SetTranslate({6, 0, 0});
    stage->AttachChild(box);
    Drive(new KyTransformController(), box, TurnAndMove());
    KyPointer<KyMaterialProperty> material = new KyMaterialProperty();
    material->SetName(KyFixedString("Paint"));
    // Attaching the property does more than style the box: CollectControllers finds the alpha and
    // tint controllers by walking the box's property list.
    box->AttachProperty(material);
    Drive(new KyAlphaController(), material, FloatCurve(1.0f, 0.6f, 0.2f));
    auto* tint = new KyMaterialColorController();
    tint->SetType(KyMaterialColorController::kDiffuse);
    // Blue ends at 1.2 on purpose of range: it climbs from 0 at 1.5 s and passes 1 at 2.75 s. From
    // there on SampleValue expects the colour to be held at 1, so the upper clamp gets sampled.
    Drive(tint, material, Point3Curve({1, 0, 0}, {0.5f, 0.5f, 0}, {0, 0.2f, 1.2f}));
    // Textures that flip and slide on the same box.
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    const float white[4] = {1, 1, 1, 1};
    const float colours[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    KyPointer<KyTexture> textures[3];
    for (int i = 0; i < 3; ++i) textures[i] = Checker(colours[i], white);
    // Has to come before the texture transform controller is made below, since that one is handed
    // GetBaseMap() in its constructor.
    texturing->SetBaseTexture(textures[0]);
    box->AttachProperty(texturing);
    auto* flip = new KyFlipController();
    for (uint32_t i = 0; i < 3; ++i) flip->SetTextureAt(i, textures[i]);
    // The value picks a texture by its whole part: index 0 at the start, 1 from about 1 s, and 2
    // from about 2.25 s, where the second stretch of the curve passes 2. The end value 2.5 still
    // means index 2.
    Drive(flip, texturing, FloatCurve(0.0f, 1.5f, 2.5f));
    // The target is the texturing property, but the controller also needs to know which map and
    // which component of its transform to move. Here the base map slides along U by one whole unit
    // over the span.
    Drive(new KyTextureTransformController(texturing, texturing->GetBaseMap(),
                                           KyTextureTransformController::kTranslateU),
          texturing, FloatCurve(0.0f, 0.5f, 1.0f));

    // The box that blinks (gone at 1.5 s).
    KyPointer<FVBox> blinker = new FVBox();
    blinker->SetName(KyFixedString("Blinker"));
    blinker->SetTranslate({6, -1.5f, 0.5f});
    stage->AttachChild(blinker);
    // The visibility controller takes a bool curve, so the check handles it in the
    // KyBoolInterpController branch.
    Drive(new KyVisController(), blinker, BlinkCurve());

    // The light that dims and tints, and a fill that stays.
    KyPointer<KyDirectionalLight> sun = new KyDirectionalLight();
    sun->SetName(KyFixedString("Sun"));
    // The light is attached twice for two reasons. As a child it belongs to the tree, and
    // CollectControllers reaches its controllers that way; the effect list, which that walk does
    // not visit, is what makes it a light of the stage.
    stage->AttachChild(sun);
    stage->AttachEffect(sun);
    Drive(new KyLightDimmerController(), sun, FloatCurve(1.0f, 0.7f, 0.3f));
    Drive(new KyLightColorController(), sun, Point3Curve({1, 1, 1}, {1, 0.6f, 0.3f}, {0.4f, 0.4f, 1}));
    // Has no controller, so it adds nothing to the controller count.
    KyPointer<KyAmbientLight> fill = new KyAmbientLight();
    fill->SetName(KyFixedString("Fill"));
    stage->AttachChild(fill);
    stage->AttachEffect(fill);

    // Extra data that changes.
    KyFloatExtraData* glow = new KyFloatExtraData();
    glow->SetName(KyFixedString("Glow"));
    stage->AddExtraData(glow);
    const float zeros[4] = {0, 0, 0, 0};
    // Four floats shared by two controllers: one drives element 1, the other starts at element 2.
    // Their ranges do not overlap, so the order in which they run does not matter.
    KyFloatsExtraData* wave = new KyFloatsExtraData(4, zeros);
    wave->SetName(KyFixedString("Wave"));
    stage->AddExtraData(wave);
    KyColorExtraData* hue = new KyColorExtraData();
    hue->SetName(KyFixedString("Hue"));
    stage->AddExtraData(hue);
    auto* glowing = new KyFloatExtraDataController();
    // The controller's target is the stage, and the name tells it which of the stage's extra data
    // to drive. It must match the name set on the data above; the same goes for Wave and Hue.
    glowing->SetExtraDataName(KyFixedString("Glow"));
    Drive(glowing, stage, FloatCurve(0.0f, 2.0f, 1.0f));
    auto* waving = new KyFloatsExtraDataController();
    waving->SetExtraDataName(KyFixedString("Wave"));
    waving->SetFloatsExtraDataIndex(1);
    Drive(waving, stage, FloatCurve(-1.0f, 1.0f, -1.0f));
    auto* waving3 = new KyFloatsExtraDataPoint3Controller();
    waving3->SetExtraDataName(KyFixedString("Wave"));
    // Starting at element 2 the point's x and y go to elements 2 and 3, while z would need element
    // 4, past the end of the array. The values 3, 6 and 9 thus have nowhere to go, and the check
    // expects z to read as 0.
    waving3->SetFloatsExtraDataIndex(2);
    Drive(waving3, stage, Point3Curve({1, 2, 3}, {4, 5, 6}, {7, 8, 9}));
    auto* hueing = new KyColorExtraDataController();
    hueing->SetExtraDataName(KyFixedString("Hue"));
    Drive(hueing, stage, ColorCurve({1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 0}));

    // Morph weights on a small morph mesh.
    KyPointer<KyMesh> morph = MorphMesh();
    stage->AttachChild(morph);
    // Set up by hand instead of through Drive, because this controller takes one interpolator per
    // target along with an index.
    KyPointer<KyMorphWeightsController> weights = new KyMorphWeightsController(3);
    weights->SetCycleType(KyTimeController::kClamp);
    weights->SetInterpolator(FloatCurve(1.0f, 0.5f, 0.0f), 0);
    weights->SetInterpolator(FloatCurve(0.0f, 0.5f, 1.0f), 1);
    weights->SetInterpolator(FloatCurve(0.2f, 0.9f, 0.2f), 2);
    for (uint32_t i = 0; i < 3; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "Target%u", i);
        weights->SetTargetName(i, KyFixedString(name));
    }
    // Target and time range follow once the three interpolators are in, the same order of range
    // after curves that Drive keeps.
    weights->SetTarget(morph);
    weights->ResetTimeExtrema();

    // A skinning-LOD controller on an arm of three bones and two skins.
    KyPointer<KyNode> arm = new KyNode();
    arm->SetName(KyFixedString("Arm"));
    stage->AttachChild(arm);
    KyAVObject* bones[3];
    for (int i = 0; i < 3; ++i) {
        KyPointer<KyNode> bone = new KyNode();
        arm->AttachChild(bone);
        // A plain pointer, while the local KyPointer ends with this pass of the loop. The bone
        // lives on because the arm holds it as a child, so the AttachChild above must stay.
        bones[i] = bone;
    }
    KyPointer<KyMesh> fine = new KyMesh();
    KyPointer<KyMesh> coarse = new KyMesh();
    arm->AttachChild(fine);
    arm->AttachChild(coarse);
    KyPointer<KySkinningLODController> levels = new KySkinningLODController();
    // Level 0 is the finest and works with three bones, level 1 with one. The levels are added
    // before meshes are assigned to them by level index.
    levels->AddLevel(0, 3, 1);
    levels->AddLevel(1, 1, 1);
    levels->AddMeshToLevel(0, fine);
    // Puts coarse in level 1 alone. Since the controller is expected to stay at level 0, the check
    // wants fine shown and coarse culled.
    levels->AddMeshToLevel(1, coarse);
    levels->SetBones(3, bones);
    levels->SetTarget(arm);
    // Called after levels, meshes, bones and target are in place, so it starts from the complete
    // setup.
    levels->Reset();

    KyPointer<KyCamera> camera = new KyCamera();
    camera->SetName(KyFixedString("Eye"));
    // The frustum is fetched, changed and set back, which leaves the fields not named here as the
    // camera had them. The window is 1.2 wide and 0.9 high, a 4:3 picture.
    KyFrustum frustum = camera->GetViewFrustum();
    frustum.m_fLeft = -0.6f;
    frustum.m_fRight = 0.6f;
    frustum.m_fTop = 0.45f;
    frustum.m_fBottom = -0.45f;
    frustum.m_fNear = 1.0f;
    frustum.m_fFar = 100.0f;
    camera->SetViewFrustum(frustum);
    return {stage, camera};
}

// =====================================================================
// [SECTION] the check
// =====================================================================

namespace {

// Both bounds are kept as they are: 1.2 becomes 1, -0.1 becomes 0, and 0 and 1 pass through
// unchanged.
float Clamp01(float value) {
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Every controller of the subtree: the objects', their properties' and
// the children's.
void CollectControllers(KyObjectNET* object, std::vector<KyTimeController*>& out) {
    // Ends the recursion for empty child slots, and for top-level objects whose cast to
    // KyObjectNET gave null.
    if (object == nullptr) return;
    // The chain is copied out as plain pointers in chain order. The caller must keep the objects
    // alive for as long as it uses the list.
    for (KyTimeController* c = object->GetControllers(); c != nullptr; c = c->GetNext()) out.push_back(c);
    // A property has controllers but no properties or children, so the cast fails and the walk
    // stops after its chain. An object reached by two paths is visited twice, and its controllers
    // are then listed twice.
    auto* av = KyDynamicCast<KyAVObject>(object);
    if (av == nullptr) return;
    for (auto* node = av->GetPropertyList().GetHead(); node != nullptr; node = node->next)
        CollectControllers(node->item, out);
    if (auto* parent = KyDynamicCast<KyNode>(av))
        for (uint32_t i = 0; i < parent->GetArrayCount(); ++i) CollectControllers(parent->GetAt(i), out);
}

// Writes its findings straight into the caller's ControllerCheck, held by reference, so that
// result has to outlive the checker.
class SceneChecker {
public:
    explicit SceneChecker(ControllerCheck& result) : m_result(result) {}

    void Compare(bool same, const char* what, float time) {
        ++m_result.checks;
        if (same) return;
        // Differences keep being counted after the first, but the text is written once, so
        // firstDifference names the earliest failure in sampling order.
        ++m_result.differ;
        if (m_result.firstDifference.empty()) {
            char line[160];
            std::snprintf(line, sizeof(line), "%s at %.4f s", what, static_cast<double>(time));
            m_result.firstDifference = line;
        }
    }

    // The time the controller evaluates at: clamped to its key range.
    static float KeyTime(const KyTimeController& controller, float time) {
        // For keys over 0 to 3 s a sample at -0.25 gives 0 and one at 3.25 gives 3. This mirrors
        // the clamp cycle type and nothing more: a looping controller, or one with scaled or
        // shifted time, would need other arithmetic here.
        if (time < controller.GetBeginKeyTime()) return controller.GetBeginKeyTime();
        if (time > controller.GetEndKeyTime()) return controller.GetEndKeyTime();
        return time;
    }

    void Sample(KyTimeController* controller, float time) {
        const float keyTime = KeyTime(*controller, time);
        // The controller gets the raw time and has to clamp it itself, whereas the expected value
        // is worked out at keyTime. Handing over keyTime here would leave the controller's
        // clamping untested.
        controller->Update(time);
        const char* name = controller->GetRTTI()->GetName();
        if (auto* transform = KyDynamicCast<KyTransformController>(controller)) {
            KyQuatTransform expected;
            // The expected value comes from a clone, so that evaluating it does not disturb
            // whatever state the controller's own interpolator carries between updates. The
            // KyPointer releases the clone at the end of the branch.
            KyPointer<KyInterpolator> curve = static_cast<KyInterpolator*>(transform->GetInterpolator()->Clone());
            curve->Update(keyTime, nullptr, expected);
            const auto* target = static_cast<const KyAVObject*>(transform->GetTarget());
            const KyMatrix3 rotation = KyRotationFromQuaternion(expected.m_kRotate);
            // An exact comparison with no tolerance; the rotation must even match bit for bit.
            // That holds as long as the controller turns its quaternion into a matrix with the
            // same arithmetic as KyRotationFromQuaternion.
            Compare(target->GetTranslate() == expected.m_kTranslate &&
                        std::memcmp(&target->GetRotate(), &rotation, sizeof(rotation)) == 0,
                    name, time);
        } else if (auto* weights = KyDynamicCast<KyMorphWeightsController>(controller)) {
            auto* mesh = static_cast<KyMesh*>(weights->GetTarget());
            KyDataStreamLock lock(mesh, KySemantic::MorphWeights(), 0, KyDataStreamElement::F_FLOAT32_1,
                                  KyDataStream::LOCK_READ);
            const KyDataStreamLock::Range range = lock.GetElementRange(0);
            // A wrong number of weights already fails the comparison, and the loop then reads
            // nothing. The weights together count as one check per sample, and the loop stops at
            // the first that differs.
            bool same = range.m_count == weights->GetTargetCount();
            for (uint32_t i = 0; same && i < range.m_count; ++i) {
                float stored = 0.0f;
                float expected = 0.0f;
                // Elements are found by stride, since a stream may interleave other data between
                // them, and copied out bytewise so that no alignment is assumed.
                std::memcpy(&stored, range.m_pointer + i * range.m_stride, sizeof(stored));
                KyPointer<KyInterpolator> curve =
                    static_cast<KyInterpolator*>(weights->GetInterpolator(static_cast<uint16_t>(i))->Clone());
                curve->Update(keyTime, nullptr, expected);
                same = stored == expected;
            }
            Compare(same, name, time);
        } else if (auto* levels = KyDynamicCast<KySkinningLODController>(controller)) {
            // It stays at level 0: that level's meshes shown, the others hidden.
            const KySkinningLODController::Level* level = levels->GetLevel(0);
            // The loop below runs only while same is true, so a missing level is never
            // dereferenced.
            bool same = level != nullptr && levels->GetCurrentLOD() == 0;
            for (uint32_t i = 0; same && i < levels->GetMeshCount(); ++i) {
                bool listed = false;
                for (uint32_t index : level->m_kMeshIndices) listed = listed || index == i;
                // Culled must be the opposite of listed. In the built scene mesh 0 is listed in
                // level 0 and must not be culled, while mesh 1 is not listed and must be.
                same = levels->GetMesh(i)->GetAppCulled() != listed;
            }
            Compare(same, name, time);
        } else if (auto* single = KyDynamicCast<KySingleInterpController>(controller)) {
            // The remaining controllers with a single interpolator are sorted out by value type. A
            // controller that matches no branch is updated but adds no check.
            SampleValue(single, keyTime, time, name);
        }
    }

private:
    // Evaluates a clone of the curve for the expected value, reads the driven value back from the
    // target with GetTargetValue, and compares the two exactly. The first matching class decides
    // the branch.
    void SampleValue(KySingleInterpController* controller, float keyTime, float time, const char* name) {
        KyPointer<KyInterpolator> curve = static_cast<KyInterpolator*>(controller->GetInterpolator()->Clone());
        if (auto* floats = KyDynamicCast<KyFloatInterpController>(controller)) {
            float expected = 0.0f;
            // Starts at a value that none of the scene's curves for this branch reaches, so a
            // GetTargetValue that writes nothing shows up as a difference.
            float actual = -1.0f;
            curve->Update(keyTime, nullptr, expected);
            if (auto* flip = KyDynamicCast<KyFlipController>(controller)) {
                // The small addition keeps a value that rounding left just under a whole number
                // from dropping to the texture before: 1.995 becomes 2.005 and gives index 2,
                // while 1.5 still gives 1.
                uint32_t index = static_cast<uint32_t>(static_cast<int64_t>(expected + 0.01));
                // A curve that runs past the textures stays on the last one: with three textures a
                // value of 3.2 gives index 2.
                if (index >= flip->GetTextureCount()) index = flip->GetTextureCount() - 1;
                // The comparison after this block works on the index for a flip controller, so the
                // fractional curve value is replaced here. A flip sample thus counts two checks:
                // the texture on the base map, and the index read back.
                expected = static_cast<float>(index);
                auto* texturing = static_cast<KyTexturingProperty*>(flip->GetTarget());
                Compare(texturing->GetBaseMap()->GetTexture() == flip->GetTextureAt(index), name, time);
            }
            floats->GetTargetValue(actual);
            Compare(actual == expected, name, time);
        } else if (auto* points = KyDynamicCast<KyPoint3InterpController>(controller)) {
            KyPoint3 expected;
            KyPoint3 actual;
            curve->Update(keyTime, nullptr, expected);
            // The point curves that come through here are the material's and the sun's colours,
            // expected to be held in 0 to 1. At 3 s the tint curve gives (0, 0.2, 1.2) and the
            // expected colour is (0, 0.2, 1).
            expected = {Clamp01(expected.x), Clamp01(expected.y), Clamp01(expected.z)};
            points->GetTargetValue(actual);
            Compare(actual == expected, name, time);
        } else if (auto* bools = KyDynamicCast<KyBoolInterpController>(controller)) {
            bool expected = false;
            bool actual = true;
            curve->Update(keyTime, nullptr, expected);
            bools->GetTargetValue(actual);
            Compare(actual == expected, name, time);
        } else if (auto* one = KyDynamicCast<KyFloatExtraDataController>(controller)) {
            float expected = 0.0f;
            float actual = -1.0f;
            curve->Update(keyTime, nullptr, expected);
            one->GetTargetValue(actual);
            Compare(actual == expected, name, time);
        } else if (auto* many = KyDynamicCast<KyFloatsExtraDataController>(controller)) {
            float expected = 0.0f;
            float actual = -1.0f;
            curve->Update(keyTime, nullptr, expected);
            many->GetTargetValue(actual);
            Compare(actual == expected, name, time);
        } else if (auto* three = KyDynamicCast<KyFloatsExtraDataPoint3Controller>(controller)) {
            // Index 2 of four floats: the third component has no element.
            KyPoint3 expected;
            KyPoint3 actual;
            curve->Update(keyTime, nullptr, expected);
            three->GetTargetValue(actual);
            Compare(actual.x == expected.x && actual.y == expected.y && actual.z == 0.0f, name, time);
        } else if (auto* colour = KyDynamicCast<KyColorExtraDataController>(controller)) {
            KyColorA expected;
            KyColorA actual;
            curve->Update(keyTime, nullptr, expected);
            colour->GetTargetValue(actual);
            Compare(actual == expected, name, time);
        }
    }

    ControllerCheck& m_result;
};

}  // namespace

// Gathers the controllers once, then updates the whole list at one time before moving to the next.
// The updates act on the real objects, so the scene is left in its pose at the last sample time.
ControllerCheck CheckControllerScene(const std::vector<KyPointer<KyObject>>& objects) {
    ControllerCheck result;
    std::vector<KyTimeController*> controllers;
    for (const KyPointer<KyObject>& object : objects)
        CollectControllers(KyDynamicCast<KyObjectNET>(object.Get()), controllers);
    result.controllers = static_cast<uint32_t>(controllers.size());
    SceneChecker checker(result);
    for (uint32_t k = 0; k < kControllerSamples; ++k) {
        // Past both ends of the keys, so the clamps are sampled too.
        const float time = -0.25f + (kControllerSpan + 0.5f) * static_cast<float>(k) /
                                        static_cast<float>(kControllerSamples - 1);
        for (KyTimeController* controller : controllers) checker.Sample(controller, time);
    }
    return result;
}

// ---- The 20.5.0.0 file

namespace {

// Writes the 26 bytes shared by the controller records in this tool, ahead of the fields of the
// particular class. Both next and target are object indices, and 0xFFFFFFFF as next ends the
// chain.
void PutTimeController(kyf::FieldWriter& out, uint32_t next, uint32_t target) {
    // Clamped, active, over [0, 0].
    out.U32(next).U16(0x000C).F32(1.0f).F32(0.0f).F32(0.0f).F32(0.0f).U32(target);
}

}  // namespace

kyf::Bytes WriteMultiTargetFile(bool bigEndian) {
    kyf::FileBytes file;
    // One byte per part of the version: 0x14 is 20, then 5, 0 and 0, the same version the text
    // line below spells out.
    file.version = 0x14050000;
    file.line = "Kestrion File Format, Version 20.5.0.0";
    file.bigEndian = bigEndian;
    // Records name their class by position in this list, so the first number in the
    // objects.push_back calls below depends on this order.
    file.classes = {"KyNode", "KyMultiTargetTransformController", "KyTransformController", "KyTransformInterpolator"};
    file.strings = {"Stage", "Arm"};
    // 0 Stage, 1 Arm; per node a multi-target controller, a transform
    // controller and its interpolator, then another multi-target one:
    // Stage 2 -> 3 (4) -> 5, Arm 6 -> 7 (8) -> 9.
    std::vector<kyf::ObjectBytes> objects;
    for (uint32_t n = 0; n < 2; ++n) {
        kyf::FieldWriter node = file.Writer();
        // Here n is both the object index and the string index of the name. The first controller
        // is object 2 for Stage and 2 + 4 = 6 for Arm.
        kyf::PutObjectNET(node, n, {}, 2 + 4 * n);
        kyf::PutAVObject(node, 0x10, 0.0f, {});
        kyf::PutNode(node, n == 0 ? std::vector<uint32_t>{1} : std::vector<uint32_t>{}, {});
        objects.push_back({0, node.Get()});
    }
    for (uint32_t n = 0; n < 2; ++n) {
        const uint32_t first = 2 + 4 * n;
        kyf::FieldWriter multi = file.Writer();
        // The chain goes on at the transform controller that directly follows. If the multi-target
        // record is dropped on reading, this link is what has to be carried over for that
        // controller to stay on the node.
        PutTimeController(multi, first + 1, n);
        multi.U16(2).U32(0).U32(1);  // the old targets, read and dropped
        kyf::FieldWriter transform = file.Writer();
        // Skips over the interpolator at first + 2 to the second multi-target controller at first
        // + 3, which ends the chain.
        PutTimeController(transform, first + 3, n);
        transform.U32(first + 2);
        kyf::FieldWriter pose = file.Writer();
        // A fixed pose without key data: translation (6, 1 + n, 0), the identity quaternion with
        // its scalar part first, and scale 1. The x of 6 is what CheckMultiTargetFile looks for on
        // the node.
        pose.F32(6.0f).F32(1.0f + n).F32(0.0f).F32(1.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f).U32(0xFFFFFFFF);
        kyf::FieldWriter last = file.Writer();
        PutTimeController(last, 0xFFFFFFFF, n);
        last.U16(0);
        // The order of these four calls gives the records their indices first to first + 3, on
        // which the links written above rely.
        objects.push_back({1, multi.Get()});
        objects.push_back({2, transform.Get()});
        objects.push_back({3, pose.Get()});
        objects.push_back({1, last.Get()});
    }
    file.objects = objects;
    file.topObjects = {0};
    return file.Build();
}

// Passes when no multi-target controller is left and a transform controller remains on both nodes
// and works. A good file gives five checks: two for each of the two transform controllers and one
// for their number.
ControllerCheck CheckMultiTargetFile(const std::vector<KyPointer<KyObject>>& objects) {
    ControllerCheck result;
    std::vector<KyTimeController*> controllers;
    for (const KyPointer<KyObject>& object : objects)
        CollectControllers(KyDynamicCast<KyObjectNET>(object.Get()), controllers);
    result.controllers = static_cast<uint32_t>(controllers.size());
    uint32_t transforms = 0;
    // Counts the difference alone; the check itself is counted before the call, unlike in the
    // helper of CheckOlderGeometryFile.
    auto differ = [&result](const char* what) {
        ++result.differ;
        if (result.firstDifference.empty()) result.firstDifference = what;
    };
    for (KyTimeController* controller : controllers) {
        ++result.checks;
        if (KyIsKindOf(&KyMultiTargetTransformController::ms_RTTI, controller)) {
            differ("a multi-target controller is left");
            continue;
        }
        auto* transform = KyDynamicCast<KyTransformController>(controller);
        if (transform == nullptr) {
            differ("a controller of another class");
            continue;
        }
        ++transforms;
        ++result.checks;
        // The record's time range is [0, 0] and the pose is constant, so the update is forced
        // instead of leaving it to the controller whether there is anything to do.
        transform->ForceNextUpdate();
        transform->Update(1.0f);
        const auto* target = KyDynamicCast<KyAVObject>(transform->GetTarget());
        if (target == nullptr || target->GetTranslate().x != 6.0f) differ("a transform controller does not place its node");
    }
    ++result.checks;
    // Catches a chain that was cut when the multi-target controllers went: with no controllers
    // found the loop above checks nothing and would report no difference.
    if (transforms != 2) differ("the two transform controllers are not both kept");
    return result;
}


// ---- The 20.3.0.9 file

namespace {

constexpr uint32_t kNull = 0xFFFFFFFF;

// A triangle shape's record: named, placed, its model, no skin, no
// materials (20.2.0.5 on), the default flag (20.2.0.7 on).
void PutShape(kyf::FieldWriter& out, uint32_t name, uint32_t controller, uint32_t model) {
    kyf::PutObjectNET(out, name, {}, controller);
    kyf::PutAVObject(out, 0x10, 0.0f, {});
    out.U32(model).U32(kNull).U32(0).U32(kNull).U8(1);
}

}  // namespace

kyf::Bytes WriteOlderGeometryFile(bool bigEndian) {
    kyf::FileBytes file;
    file.version = 0x14030009;
    file.line = "Kestrion File Format, Version 20.3.0.9";
    file.bigEndian = bigEndian;
    file.classes = {"KyNode", "KyTriShape", "KyTriShapeData", "KyGeomMorpherController", "KyMorphData",
                    "KyFloatInterpolator", "KyBoneLODController"};
    file.strings = {"Stage", "Morph", "Base", "Smile", "Arm", "A", "B"};
    std::vector<kyf::ObjectBytes> objects;
    // Appends the record at the end of objects, so the order of the calls, mixed with the other
    // push_back calls, decides the indices that the links use.
    auto node = [&](uint32_t name, const std::vector<uint32_t>& children, uint32_t controller) {
        kyf::FieldWriter out = file.Writer();
        kyf::PutObjectNET(out, name, {}, controller);
        kyf::PutAVObject(out, 0x10, 0.0f, {});
        kyf::PutNode(out, children, {});
        objects.push_back({0, out.Get()});
    };
    // 0 Stage, 1 Morph, 2 its data, 3 the morpher, 4 the morph data, 5 an
    // interpolator, 6 Arm, 7 A, 8 B, 9 the bone-LOD controller.
    node(0, {1, 6}, kNull);
    kyf::FieldWriter shape = file.Writer();
    // Name 1 is "Morph", its controller is object 3 and its geometry object 2.
    PutShape(shape, 1, 3, 2);
    objects.push_back({1, shape.Get()});
    kyf::GeometryDataFields data;
    data.vertices = 4;
    data.hasNormals = true;
    kyf::FieldWriter dataRecord = file.Writer();
    kyf::PutGeometryData(dataRecord, file.version, data);
    dataRecord.U16(2);
    // Two triangles over four vertices, matching the count of 2 written just before; they share
    // the edge between vertices 1 and 2.
    kyf::PutTriShapeData(dataRecord, {0, 1, 2, 1, 3, 2}, {});
    objects.push_back({2, dataRecord.Get()});
    kyf::FieldWriter morpher = file.Writer();
    PutTimeController(morpher, kNull, 1);
    // Refers to the morph data in object 4 and then lists two targets as pairs of interpolator and
    // weight: object 5 with 0.25, and no interpolator with 0.75. The check looks for exactly this
    // pairing after loading.
    morpher.U16(0).U32(4).U8(0).U32(2).U32(5).F32(0.25f).U32(kNull).F32(0.75f);
    objects.push_back({3, morpher.Get()});
    kyf::FieldWriter morph = file.Writer();
    morph.U32(2).U32(4).U8(1);
    for (uint32_t t = 0; t < 2; ++t) {
        // The targets are named by string index: 2 is "Base" and 3 is "Smile".
        morph.U32(2 + t);
        // The position encodes where it belongs: target 1, vertex 3 is (1, 3, 0.5). Targets or
        // vertices that get mixed up are thereby noticed by the check.
        for (uint32_t v = 0; v < 4; ++v) morph.F32(static_cast<float>(t)).F32(static_cast<float>(v)).F32(0.5f);
    }
    objects.push_back({4, morph.Get()});
    kyf::FieldWriter curve = file.Writer();
    // A constant 0.5 without key data. It differs from the stored weight of 0.25, so the check can
    // tell the weight from the interpolator's value.
    curve.F32(0.5f).U32(kNull);
    objects.push_back({5, curve.Get()});
    node(4, {7, 8}, 9);
    node(5, {}, kNull);
    node(6, {}, kNull);
    kyf::FieldWriter levels = file.Writer();
    // Sits on Arm, object 6, whose children 7 and 8 are the bones listed below.
    PutTimeController(levels, kNull, 6);
    // Level 0, two levels: bone A at 0, B at 1; no skins, no shapes.
    levels.U32(0).U32(2).U32(2).U32(1).U32(7).U32(1).U32(8).U32(0).U32(0);
    objects.push_back({6, levels.Get()});
    file.objects = objects;
    file.topObjects = {0};
    return file.Build();
}

ControllerCheck CheckOlderGeometryFile(const std::vector<KyPointer<KyObject>>& objects) {
    ControllerCheck result;
    // Counts and judges in one call, so a condition that guards later steps is also recorded as a
    // check.
    auto check = [&result](bool same, const char* what) {
        ++result.checks;
        if (same) return;
        ++result.differ;
        if (result.firstDifference.empty()) result.firstDifference = what;
    };
    auto* stage = objects.empty() ? nullptr : KyDynamicCast<KyNode>(objects[0].Get());
    check(stage != nullptr, "no Stage node");
    // The remaining checks start from the stage, so without it the result ends at one check and
    // one difference.
    if (stage == nullptr) return result;
    std::vector<KyTimeController*> controllers;
    CollectControllers(stage, controllers);
    result.controllers = static_cast<uint32_t>(controllers.size());
    for (KyTimeController* controller : controllers)
        check(!KyIsKindOf(&KyGeomMorpherController::ms_RTTI, controller) &&
                  !KyIsKindOf(&KyBoneLODController::ms_RTTI, controller),
              "an older controller is left");

    // Child 0 is the Morph shape, since Stage was written with the children 1 and 6 in that order.
    // It was stored as a KyTriShape and is expected to come back as a KyMesh.
    auto* mesh = KyDynamicCast<KyMesh>(stage->GetAt(0));
    check(mesh != nullptr, "the morph shape is no mesh");
    if (mesh != nullptr) {
        auto* weights = static_cast<KyMorphWeightsController*>(mesh->GetController(&KyMorphWeightsController::ms_RTTI));
        check(weights != nullptr && weights->GetTargetCount() == 2, "no morph-weights controller of two targets");
        if (weights != nullptr) {
            // Names and interpolators must keep the file's order: "Smile" is the second target,
            // the first has the interpolator of object 5, and the second was written with a null
            // link.
            check(weights->GetInterpolatorIndex("Smile") == 1 && weights->GetInterpolator(0) != nullptr &&
                      weights->GetInterpolator(1) == nullptr,
                  "the morph targets' names and interpolators");
        }
        auto* modifier = KyDynamicCast<KyMorphMeshModifier>(mesh->GetModifierAt(0));
        check(modifier != nullptr && modifier->GetFlag(KyMorphMeshModifier::RELATIVE_TARGETS) &&
                  !modifier->GetFlag(KyMorphMeshModifier::UPDATE_NORMALS),
              "the morph modifier's flags");
        const KyDataStreamLock stored(mesh, KySemantic::MorphWeights(), 0, KyDataStreamElement::F_FLOAT32_1,
                                      KyDataStream::LOCK_READ);
        const KyDataStreamLock::Range range = stored.GetElementRange(0);
        // Neither expected weight is 0, so a failed lock or a wrong element count leaves values
        // that fail the check below.
        float values[2] = {0, 0};
        if (stored.IsLocked() && range.m_count == 2)
            for (uint32_t i = 0; i < 2; ++i) std::memcpy(&values[i], range.m_pointer + i * range.m_stride, 4);
        check(values[0] == 0.25f && values[1] == 0.75f, "the stored weights");
        const KyFixedString semantic = KyMorphTargetSemantic(KySemantic::Position());
        for (uint32_t t = 0; t < 2; ++t) {
            // The targets share one semantic and are told apart by the index t.
            const KyDataStreamLock target(mesh, semantic, t, KyDataStreamElement::F_FLOAT32_3, KyDataStream::LOCK_READ);
            const KyDataStreamLock::Range points = target.GetElementRange(0);
            bool same = target.IsLocked() && points.m_count == 4;
            for (uint32_t v = 0; same && v < 4; ++v) {
                float p[3];
                std::memcpy(p, points.m_pointer + v * points.m_stride, 12);
                // Exact comparison is fine here: the small whole numbers and 0.5 have exact float
                // forms. For target 1, vertex 2 the point must be (1, 2, 0.5).
                same = p[0] == static_cast<float>(t) && p[1] == static_cast<float>(v) && p[2] == 0.5f;
            }
            check(same, "a morph target stream");
        }
    }

    auto* arm = KyDynamicCast<KyNode>(stage->GetAt(1));
    // Looked up on the arm, the node the older bone-LOD controller was written for.
    KySkinningLODController* levels = arm != nullptr ? KySkinningLODController::Find(arm) : nullptr;
    check(levels != nullptr, "no skinning-LOD controller");
    if (levels != nullptr && arm != nullptr) {
        // The file lists A at level 0 and B at level 1, and child 0 of the arm is A, child 1 is B.
        // With the coarsest level first the list reads B, A, so a level can use the leading part
        // of it.
        check(levels->GetBoneCount() == 2 && levels->GetBone(0) == arm->GetAt(1) && levels->GetBone(1) == arm->GetAt(0),
              "the bone list, coarsest level first");
        // Level 0 uses both bones of the list and level 1 just the first, B. The current level
        // must be the 0 written in the file.
        check(levels->GetNumberOfBoneLODs() == 2 && levels->GetLevel(0)->m_uiActiveBones == 2 &&
                  levels->GetLevel(1)->m_uiActiveBones == 1 && levels->GetCurrentLOD() == 0,
              "the levels' bone counts");
    }
    return result;
}

}  // namespace animgen
