// The venue's show lights: the light scene, the light and behaviour models,
// the effects and the block's light, behaviour, sequence and set entities.
#include "tools/venuekit/VenueLights.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/animation/curves/KyTransformEvaluator.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/sequences/KySequenceData.h"
#include "engine/animation/sequences/KyTextKeyExtraData.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/object/KyStandardSemantics.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "game/presentation/render/RenderLayers.h"
#include "game/presentation/showlights/ShowLightBehaviors.h"
#include "game/presentation/showlights/ShowLightSets.h"
#include "game/presentation/showlights/ShowLightsSystem.h"
#include "tools/common/ToolCli.h"
#include "tools/venuekit/VenueEffects.h"

namespace venuekit {

// Named apart: the library builds as one unit with the venue writer.
namespace lamps {

// The scene path serves the file list, the write in AddShowLights and the asset entry, and the
// actor path serves the list and its asset entry. Both are relative to the venue folder.
constexpr const char* kLightScene = "Scenes/ShowLight.kyf";
constexpr const char* kLightActor = "Actors/ShowLight.kfm";
// Ids that FullLightModel writes beside the names of its mixins and properties. They are stored as
// given and checked against nothing here.
constexpr uint32_t kActorMixin = 0x48CCC02D;
constexpr uint32_t kActorFileProperty = 0x12383CEA;
constexpr uint32_t kAssetMeshMixin = 0xBD4F8E8E;
constexpr uint32_t kRenderedMixin = 0xE013EDCD;
constexpr uint32_t kCloneProperty = 0xD5DEA1BC;

// The order matters: AddShowLights numbers the effects' urns in table order, so a new row in the
// middle shifts the urn of every asset after it.
const struct {
    const char* name;
    const char* source;
} kLightEffects[] = {
    {"ShowLights", kShowLightsSource},
    {"ShowLightsVC", kShowLightsVCSource},
    {"ShowLightsHalo", kShowLightsHaloSource},
};

// ---- The light scene.
using S = KyDataStream;
using E = KyDataStreamElement;
constexpr uint8_t kAccess = S::CPU_READ | S::CPU_WRITE_MUTABLE;

// Looks the name up in the engine's own table, so that a stream carries the standard semantic
// object. The result is a reference, so Get has to hand out an object that outlives the loop. An
// unknown name yields the blank string below instead of an error.
const KyFixedString& Semantic(const char* name) {
    for (uint32_t i = 0; i < KyStandardSemantics::kCount; ++i) {
        const KyFixedString& semantic = KyStandardSemantics::Get(i);
        if (semantic == KyFixedString(name)) return semantic;
    }
    // Static, because the caller receives a reference that must stay valid after the return.
    static const KyFixedString kNone;
    return kNone;
}

// A square of `half` units about the light, `front` units along its first
// axis (the way it shines), both faces drawn. The mesh is turned half about
// z, so that the first axis, which the renderer takes as the light's
// direction, points from the stage back at the background camera.
KyPointer<KyMesh> Square(const char* name, float front, float half, float grey) {
    // The steps below depend on their order: the streams go in first, then the bound and the
    // primitive count are worked out from them, and the material comes last.
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetName(KyFixedString(name));
    mesh->SetPrimitiveType(KyMesh::PRIMITIVE_TRIANGLES);
    // Four corners in the plane x = front, going round the square. The lamp (front 2, half 16)
    // gets (2, -16, -16), (2, 16, -16), (2, 16, 16) and (2, -16, 16).
    const std::vector<float> positions = {front, -half, -half, front, half, -half,
                                          front, half,  half,  front, -half, half};
    // One pair a corner, in the same order as the positions, so the picture spans the square once.
    const std::vector<float> uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    // Two triangles cover the square, and the same two follow with the opposite winding. With back
    // faces culled, one pair or the other still shows from either side.
    const std::vector<uint16_t> indices = {0, 2, 1, 0, 3, 2, 0, 1, 2, 0, 2, 3};
    mesh->AddStream(Semantic("POSITION"), 0, E::F_FLOAT32_3, 4, kAccess, S::USAGE_VERTEX, positions.data());
    mesh->AddStream(Semantic("TEXCOORD"), 0, E::F_FLOAT32_2, 4, kAccess, S::USAGE_VERTEX, uvs.data());
    // The index count comes from the vector (12), while the vertex count of 4 above is written out
    // and must be changed together with the corner lists.
    mesh->AddStream(Semantic("INDEX"), 0, E::F_UINT16_1, static_cast<uint32_t>(indices.size()), kAccess,
                    S::USAGE_INDEX, indices.data());
    // Two negated axes make a true rotation: (2, -16, -16) becomes (-2, 16, -16). Negating just
    // one would mirror the square and swap the winding of its triangles.
    tov::Matrix3 turned;
    turned.MakeIdentity();
    turned.m[0][0] = -1.0f;
    turned.m[1][1] = -1.0f;
    mesh->SetRotate(turned);
    // Needs the finished streams: 12 indices make 4 triangles.
    mesh->RecomputeBound(true);
    mesh->UpdateCachedPrimitiveCount();
    // Emittance is half the grey on each channel, so the lamp (1.0) gives off 0.5 and the body
    // (0.2) gives off 0.1. Nothing here deletes the property; it is handed over to the mesh.
    auto* material = new KyMaterialProperty();
    material->SetDiffuseColor({grey, grey, grey});
    material->SetEmittance({grey * 0.5f, grey * 0.5f, grey * 0.5f});
    material->SetAlpha(1.0f);
    mesh->AttachProperty(material);
    mesh->ApplyMaterialAndActivate(KyMaterial::GetOrCreateMaterial(KyFixedString("KyStandardMaterial")));
    return mesh;
}

// The body stays grey (the renderer leaves "lightDevice" alone); the lamp
// and the wider halo in front of it take the light's colour.
KyPointer<KyNode> BuildLight() {
    // The half turn sends each `front` towards the camera: for a light at x 440 with no rotation,
    // the body lies at 440, the lamp at 438 and the halo at 436. The gaps keep the squares out of
    // one plane, where they would flicker against each other. The root's name is repeated in the
    // actor's MODEL line, and "lightDevice" is the node the clips move, so renaming either means
    // changing both places.
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString("ShowLight"));
    root->AttachChild(Square("lightDevice", 0.0f, 24.0f, 0.2f));
    root->AttachChild(Square("Lamp", 2.0f, 16.0f, 1.0f));
    root->AttachChild(Square("PS_CameraHalo", 4.0f, 70.0f, 1.0f));
    return root;
}

// ---- The light's actor: its body sways (a tilt of 20 degrees either way
// about its up axis, 2 s) and spins (one turn in its own plane, 0.5 s). The
// keys keep the body's half turn about z that the scene gives every square.
const struct {
    // A clip's name is at once its sequence name, its file name and its key in AnimationModel's
    // list. The row order gives the ids in the actor's text, sway 1 and spin 2.
    const char* name;
    float length;
    bool spin;
} kLightClips[] = {{"ShowLight_Sway", 2.0f, false}, {"ShowLight_Spin", 0.5f, true}};

// Builds a looping clip with five rotation keys at equal distances. Five is what both motions
// need: the sway meets its two peaks exactly at keys 1 and 3, and the spin advances a quarter turn
// a key. With only a first and a last key both clips would stand still, as each ends in the pose
// it began with.
KyPointer<KySequenceData> BuildLightClip(const char* name, float length, bool spin) {
    constexpr float kPi = 3.14159265f;
    constexpr uint32_t kSteps = 5;
    KyPointer<KySequenceData> clip = new KySequenceData(KyFixedString(name));
    clip->SetDuration(length);
    clip->SetFrequency(1.0f);
    clip->SetCycleType(KySequenceData::LOOP);
    // The markers sit at 0 and at the clip's length, the same times as the first and last rotation
    // keys, so a changed length moves both together.
    std::vector<KyTextKey> keys = {{0.0f, KyFixedString("start")}, {length, KyFixedString("end")}};
    KyPointer<KyTextKeyExtraData> textKeys = new KyTextKeyExtraData();
    textKeys->SetKeys(keys.data(), static_cast<uint32_t>(keys.size()));
    clip->SetTextKeys(textKeys);
    using Key = KyAnimationKey;
    // The function is chosen by content and key type, so the array holds linear rotation keys. The
    // type given to SetRotKeys below must name the same kind.
    KyAnimationKey* array = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_LINEAR)(kSteps);
    for (uint32_t i = 0; i < kSteps; ++i) {
        // The step between keys is the size of the linear key that was allocated. Another size
        // would land between two keys.
        auto* key = static_cast<KyRotKey*>(Key::GetKeyAt(array, i, sizeof(KyRotKeyLinear)));
        // Divided by one less than the count, so that the last key falls on the end: for the 2 s
        // sway the keys lie at 0, 0.5, 1, 1.5 and 2 s.
        const float share = static_cast<float>(i) / static_cast<float>(kSteps - 1);
        key->m_time = share * length;
        // The half turn about z times a turn about x (spin) or y (sway).
        const float half = spin ? share * kPi : 0.5f * (20.0f * kPi / 180.0f) * std::sin(share * 2.0f * kPi);
        // Quaternions hold half angles. The sway's go 0, 10, 0, -10, 0 degrees, a tilt of up to 20
        // either way; the spin's go 0, 45, 90, 135, 180, one full turn. The spin's last key is the
        // negative of its first, which is the same rotation, so the loop closes without a jump. At
        // half angle 0 both forms are the plain half turn about z, the pose Square gives the body.
        key->m_quat = spin ? tov::Quaternion{0.0f, 0.0f, std::sin(half), std::cos(half)}
                           : tov::Quaternion{0.0f, -std::sin(half), 0.0f, std::cos(half)};
    }
    auto* evaluator = new KyTransformEvaluator();
    // The tag finds its target by name, so only the body moves; the lamp and the halo have no
    // evaluator and keep their place.
    evaluator->SetIDTag(KyFixedString("lightDevice"), KyFixedString(), KyFixedString("KyTransformController"),
                        KyFixedString(), KyFixedString());
    evaluator->SetRotKeys(array, kSteps, Key::KEY_LINEAR);
    clip->AddEvaluator(KyPointer<KyEvaluator>(evaluator));
    clip->SortEvaluators();
    return clip;
}

// Writes the actor as text, one record a line with its fields parted by "#". The default paths are
// relative to the Actors folder, so "../Sequences/" leads to the clips that AddShowLights writes.
// The first clip's line reads "ANIMATION#EVENTCODE 1#0#ShowLight_Sway.kf#INDEX 0".
std::string LightActorText() {
    std::string text = ";Kestrion KFM File Version 1.1.0.0\n";
    text += "DEFAULTPATHS#1\nDEFAULTKYFPATH#../Scenes/\nDEFAULTKFPATH#../Sequences/\n";
    text += "MODEL#ShowLight.kyf#ShowLight\n";
    uint32_t id = 1;
    for (const auto& clip : kLightClips)
        text += "ANIMATION#EVENTCODE " + std::to_string(id++) + "#0#" + clip.name + ".kf#INDEX 0\n";
    text += "END_KFM_FILE\n";
    return text;
}

// ---- Models.
worldgen::ModelProperty Own(const char* name, uint32_t id, const char* type, const char* value) {
    return {name, id, type, value, "Mutable"};
}
worldgen::ModelProperty Of(const char* source, const char* name, uint32_t id, const char* type, const char* value) {
    return {name, id, type, value, "Mutable", source};
}
// The source here is the same builtin name that the model lists as its mixin.
worldgen::ModelBehavior Builtin(const char* source, const char* name, uint32_t id) {
    return {name, id, "Builtin", source, "Immediate", {}};
}

// What every light has: its group, colour, intensity and direction.
std::vector<worldgen::ModelProperty> LightProperties() {
    // Shared by the full and the plain light, so both carry these five under the same ids. Colour
    // and intensity default to black and 0, so a light has no brightness of its own until a block
    // value or a behaviour sets one.
    return {Own("LightGroup", kTQLightGroupProperty, "String", ""), Own("Color", kTQLightColorProperty, "Color", "0 0 0"),
            Own("Intensity", kTQLightIntensityProperty, "Float32", "0"),
            Own("Position", 0xFD95CA52, "Point3", "<0, 0, 0>"), Own("Rotation", kTQLightDirectionProperty, "Point3", "<0, 0, 0>")};
}

// The two urns are written into the model as property values, so they must be the ones under which
// AddShowLights lists the scene and the actor.
worldgen::FlatModelText FullLightModel(const std::string& sceneUrn, const std::string& actorUrn) {
    worldgen::FlatModelText model{"FullShowLight",
                                  kTQFullShowLightModel,
                                  {{"Actor", kActorMixin},
                                   {"TQShowLight", kShowLightMixinModel},
                                   {"AssetMesh", kAssetMeshMixin},
                                   {"Rendered", kRenderedMixin}},
                                  LightProperties(),
                                  {}};
    // Added after the common five. The base colour and intensity stand apart from Color and
    // Intensity, so a light's own look can be kept while the current values change. Numeric
    // constants are turned into decimal text, since a model holds its values as text.
    for (worldgen::ModelProperty property :
         {Own("BaseColor", kTQLightBaseColorProperty, "Color", "1 1 1"),
          Own("BaseIntensity", kTQLightBaseIntensityProperty, "Float32", "1"),
          Own("AnimationSequenceID", kTQLightAnimationSequenceProperty, "UInt32", std::to_string(kTQNoAnimationSequence).c_str()),
          worldgen::ModelProperty{"SceneGraphAsset", 0x770E5FC6, "AssetID", sceneUrn, ""},
          worldgen::ModelProperty{"ActorFile", kActorFileProperty, "String", actorUrn, "Mutable"},
          // Each light owns a copy of the scene: the renderer writes its
          // colour into the meshes' constants.
          worldgen::ModelProperty{"Clone", kCloneProperty, "Boolean", "true", ""},
          worldgen::ModelProperty{"Scale", 0x2D7CAD2D, "Float32", "1", ""},
          worldgen::ModelProperty{"Visible", 0xA0B6B179, "Boolean", "true", ""},
          worldgen::ModelProperty{"RenderLayer", kTQRenderLayerProperty, "UInt32", std::to_string(kTQLayerBack), ""}})
        model.properties.push_back(property);
    return model;
}

// Only the light mixin, without the actor, mesh and rendering ones. It has no base colour or
// intensity either, which is why its block entity sets Color and Intensity directly.
worldgen::FlatModelText PlainLightModel() {
    return {"PlainShowLight", kTQPlainShowLightModel, {{"TQShowLight", kShowLightMixinModel}}, LightProperties(), {}};
}

// The behaviours every behaviour entity answers.
void AddUpdates(worldgen::FlatModelText& model, const char* source) {
    // The ids come from the common behaviour interface and only the source differs, so one helper
    // serves the colour, fade, swing and animation models. The sequence and the section set use
    // ids of their own and list their behaviours themselves.
    model.behaviors.push_back(Builtin(source, "ResolveReferences", ITQSLBehavior::kResolveReferences));
    model.behaviors.push_back(Builtin(source, "Update", ITQSLBehavior::kUpdate));
    model.behaviors.push_back(Builtin(source, "ResetBehavior", ITQSLBehavior::kResetBehavior));
}

// The sets override both colours and both rates. Repeats is left alone, so each colour behaviour
// in the block runs with the 1 given here.
worldgen::FlatModelText ColorModel() {
    const char* c = "TQSLBehaviorColor";
    worldgen::FlatModelText model{"ColorShow", kColorShowModel, {{c, TQSLBehaviorColor::kModelID, "BuiltinModel"}}, {}, {}};
    model.properties = {Of(c, "Repeats", ITQSLBehavior::kRepeats, "SInt32", "1"),
                        Of(c, "ColorA", TQSLBehaviorColor::kColorA, "Color", "0 0 0"),
                        Of(c, "ColorB", TQSLBehaviorColor::kColorB, "Color", "1 1 1"),
                        Of(c, "ColorHoldRate", TQSLBehaviorColor::kHoldRate, "Float32", "1"),
                        Of(c, "FadeRate", TQSLBehaviorColor::kFadeRate, "Float32", "1")};
    AddUpdates(model, c);
    return model;
}

// IntensityRange is one text with the low end first, such as "0.35 1" for the intro. The block
// sets no DoneAtTop or DoneAtBottom, so these defaults hold for all six sets.
worldgen::FlatModelText FadeModel() {
    const char* f = "TQSLBehaviorFading";
    worldgen::FlatModelText model{"FadeShow", kFadeShowModel, {{f, TQSLBehaviorFading::kModelID, "BuiltinModel"}}, {}, {}};
    model.properties = {Of(f, "Repeats", ITQSLBehavior::kRepeats, "SInt32", "1"),
                        Of(f, "FadeUpRate", TQSLBehaviorFading::kFadeUpRate, "Float32", "1"),
                        Of(f, "FadeDownRate", TQSLBehaviorFading::kFadeDownRate, "Float32", "1"),
                        Of(f, "FadeHoldRate", TQSLBehaviorFading::kHoldRate, "Float32", "1"),
                        Of(f, "IntensityRange", TQSLBehaviorFading::kIntensityRange, "Point2", "0 1"),
                        Of(f, "DoneAtTop", TQSLBehaviorFading::kDoneAtTop, "Boolean", "false"),
                        Of(f, "DoneAtBottom", TQSLBehaviorFading::kDoneAtBottom, "Boolean", "true")};
    AddUpdates(model, f);
    return model;
}

// Both limits are unsigned, so the negative one is written as a size: 15, not -15. SwingHoldRate
// is not set by the block and stays at 2 however fast a set swings.
worldgen::FlatModelText SwingModel() {
    const char* r = "TQSLBehaviorRotation";
    worldgen::FlatModelText model{"SwingShow", kSwingShowModel, {{r, TQSLBehaviorRotation::kModelID, "BuiltinModel"}}, {}, {}};
    model.properties = {Of(r, "Repeats", ITQSLBehavior::kRepeats, "SInt32", "1"),
                        Of(r, "Axis", TQSLBehaviorRotation::kAxis, "String", "Z"),
                        Of(r, "NegativeLimit", TQSLBehaviorRotation::kNegativeLimit, "UInt32", "15"),
                        Of(r, "PositiveLimit", TQSLBehaviorRotation::kPositiveLimit, "UInt32", "15"),
                        Of(r, "SwingRate", TQSLBehaviorRotation::kSwingRate, "Float32", "1"),
                        Of(r, "SwingHoldRate", TQSLBehaviorRotation::kHoldRate, "Float32", "2")};
    AddUpdates(model, r);
    return model;
}

// The default list maps each clip's name to its length in seconds. The lengths are written out
// again as text, so a new length in kLightClips must be changed here too. The block's animation
// entities set no values and depend on this list.
worldgen::FlatModelText AnimationModel() {
    const char* n = "TQSLBehaviorAnimation";
    worldgen::FlatModelText model{"AnimationShow", kAnimationShowModel, {{n, TQSLBehaviorAnimation::kModelID, "BuiltinModel"}}, {}, {}};
    model.properties = {Of(n, "Repeats", ITQSLBehavior::kRepeats, "SInt32", "1"),
                        {"AnimationSequences", TQSLBehaviorAnimation::kAnimationSequences, "AssocFloat32", "", "Mutable", n,
                         {{kLightClips[0].name, "2"}, {kLightClips[1].name, "0.5"}}}};
    AddUpdates(model, n);
    return model;
}

// LightGroups, Behaviors and the section set's Sequences are keyed lists: the block adds one value
// for each key. Loop is on by default and not overridden, while GroupByGroup is switched on by a
// set that wants it.
worldgen::FlatModelText SequenceModel() {
    const char* q = "TQSLSequence";
    worldgen::FlatModelText model{"ShowSequence", kSequenceModel, {{q, TQSLSequence::kModelID, "BuiltinModel"}}, {}, {}};
    model.properties = {Of(q, "Name", TQSLSequence::kName, "String", ""),
                        {"LightGroups", TQSLSequence::kLightGroups, "AssocString", "", "Mutable", q},
                        {"Behaviors", TQSLSequence::kBehaviors, "AssocEntityRef", "", "Mutable", q},
                        Of(q, "Loop", TQSLSequence::kLoop, "Boolean", "true"),
                        Of(q, "Shuffle", TQSLSequence::kShuffle, "Boolean", "false"),
                        Of(q, "PlayBehaviorsInOrder", TQSLSequence::kPlayBehaviorsInOrder, "Boolean", "false"),
                        Of(q, "GroupByGroup", TQSLSequence::kGroupByGroup, "Boolean", "false")};
    model.behaviors = {Builtin(q, "ResolveReferences", TQSLSequence::kResolveReferences),
                       Builtin(q, "BehaviorDone", TQSLSequence::kBehaviorDone)};
    return model;
}

// The category defaults to "invalid", so an entity has to name its own; each row of kSets does.
worldgen::FlatModelText SectionSetModel() {
    const char* s = "TQSLSectionSet";
    worldgen::FlatModelText model{"ShowSectionSet", kSectionSetModel, {{s, TQSLSectionSet::kModelID, "BuiltinModel"}}, {}, {}};
    model.properties = {Of(s, "Name", TQSLSectionSet::kName, "String", ""),
                        {"Sequences", TQSLSectionSet::kSequences, "AssocEntityRef", "", "Mutable", s},
                        Of(s, "Category", TQSLSectionSet::kCategory, "String", "invalid"),
                        Of(s, "PlaySequencesInOrder", TQSLSectionSet::kPlaySequencesInOrder, "Boolean", "false")};
    model.behaviors = {Builtin(s, "ResolveReferences", TQSLSectionSet::kResolveReferences)};
    return model;
}

// ---- The block's entities.

// Where the lights hang (the truss at x 450, the back wall at 700; the
// background camera stands at the origin, 150 up) and how they look at
// rest. The plain light has no scene: it only takes part in the show.
const struct {
    // The group must be "left", "right" or "back", the three that every sequence in AddShowLights
    // lists; a light in another group would be left out of the show. The lights hang 10 units in
    // front of the truss and the wall (440 against 450, 690 against 700). `full` picks the model
    // and with it the property that takes the colour.
    const char* group;
    const char* position;
    const char* color;
    bool full;
} kLights[] = {
    {"left", "<440, -210, 290>", "1 0.2 0.1", true},   {"left", "<440, -120, 290>", "1 0.6 0.1", true},
    {"right", "<440, 120, 290>", "0.1 0.3 1", true},   {"right", "<440, 210, 290>", "0.6 0.1 1", true},
    {"back", "<690, -340, 420>", "0.9 0.9 0.9", true}, {"back", "<690, 340, 420>", "0.9 0.9 0.9", true},
    {"back", "<690, 0, 470>", "1 1 1", false},
};

// One section set a category: its colours (A and B), how fast they blend
// and hold and the lights fade (rates in beats), the intensity range and
// how far and fast the lights swing.
const struct {
    // The values go into the block as text, unparsed, so each must already have its property's
    // form: three numbers for a colour, two for the range, a whole number without a sign for the
    // limit. One rate fills several properties: colorRate both the blend and the hold, fadeRate
    // the way up, the way down and the hold.
    const char* name;
    const char* category;
    const char* colorA;
    const char* colorB;
    const char* colorRate;
    const char* fadeRate;
    const char* range;
    const char* limit;
    const char* swingRate;
    bool groupByGroup;
} kSets[] = {
    {"IntroGlow", "intro", "0.1 0.2 1", "0.6 0.1 1", "0.25", "0.25", "0.35 1", "10", "0.25", false},
    {"VerseWarm", "verse", "1 0.55 0.05", "1 0.15 0.05", "0.5", "0.5", "0.5 1", "15", "0.5", false},
    {"ChorusBurst", "chorus", "1 0.05 0.05", "0.05 1 1", "1", "1", "0.6 1", "25", "1", true},
    {"SoloSpot", "solo", "1 0.85 0.2", "1 0.1 0.9", "2", "2", "0.7 1", "30", "2", false},
    {"AmbientWash", "ambient", "0.1 0.4 0.3", "0.05 0.2 0.5", "0.25", "0.25", "0.3 0.8", "10", "0.25", false},
    {"AnyCycle", "any", "0.1 1 0.2", "0.9 0.9 0.1", "0.5", "0.5", "0.5 1", "15", "0.5", false},
};

}  // namespace lamps

// Gives 16 paths: three effects, nine models, the scene, the actor and two clips. The model names
// are written out here, so a model added to AddShowLights has to be added to this list as well.
std::vector<std::string> ShowLightFiles() {
    using namespace lamps;
    std::vector<std::string> files;
    for (const auto& effect : kLightEffects) files.push_back(std::string("effects/") + effect.name + ".fx");
    for (const char* model : {"TQShowLight", "FullShowLight", "PlainShowLight", "ColorShow", "FadeShow", "SwingShow",
                              "AnimationShow", "ShowSequence", "ShowSectionSet"})
        files.push_back(std::string("Models/") + model + ".flat");
    files.push_back(kLightScene);
    files.push_back(kLightActor);
    for (const auto& clip : kLightClips) files.push_back(std::string("Sequences/") + clip.name + ".kf");
    return files;
}

// Writes the clips and the scene to disk first and fills `content` only afterwards, so a false
// return leaves `content` as it was. Effects, models and the actor are not written here; their
// texts are handed over in the assets. Files written before a failure are not removed.
bool AddShowLights(const std::string& folder, int firstUrn, uint32_t firstDataId, ShowLightContent& content,
                   std::string& reason) {
    using namespace lamps;
    if (!worldgen::MakeFolders(folder, {"Actors", "Sequences"})) {
        reason = "cannot make the lights' folders";
        return false;
    }
    // Each clip gets a fresh stream, so a file holds one sequence and nothing from the clip
    // before.
    for (const auto& clip : kLightClips) {
        KyStream stream;
        KyPointer<KySequenceData> data = BuildLightClip(clip.name, clip.length, clip.spin);
        stream.InsertObject(data);
        if (!toolcli::WriteThrough(
                folder + "/Sequences/" + clip.name + ".kf",
                [&stream](const std::string& temporary) { return stream.Save(temporary.c_str()); }, &reason))
            return false;
    }
    {
        // The scope ends the stream and the scene before the assets are put together.
        KyStream stream;
        KyPointer<KyNode> light = BuildLight();
        stream.InsertObject(light);
        if (!toolcli::WriteThrough(
                folder + "/" + kLightScene,
                [&stream](const std::string& temporary) { return stream.Save(temporary.c_str()); }, &reason))
            return false;
    }
    // Fourteen urns are used: effects at +0 to +2, the scene at +3, the actor at +4 and the models
    // at +5 to +13. The caller must keep that range free of other assets.
    int urn = firstUrn;
    // The assets hold bare pointers into `texts`. A deque leaves its elements in place when it
    // grows at the end; a vector would move them, and the pointers to short strings would dangle.
    // `texts` must therefore live as long as the assets, and a copied content would still point
    // into the first one's strings.
    auto keep = [&content](std::string text) { return content.texts.emplace_back(std::move(text)).c_str(); };
    auto nextUrn = [&urn, &keep] {
        char text[64];
        // The number fills the last two digits, so 7 ends in "07". It has to stay below 100 or the
        // urn grows a digit too long, which puts the highest usable firstUrn at 86.
        std::snprintf(text, sizeof text, "urn:uuid:5f000000-0000-4000-8000-0000000901%02d", urn++);
        return keep(text);
    };
    for (const auto& effect : kLightEffects)
        content.assets.push_back({nextUrn(), effect.name, keep(std::string("effects/") + effect.name + ".fx"),
                                  "fx-shader", effect.source});
    // Taken before the models are built, because the full light's model contains both. Their
    // assets are added last, so the asset list does not run in urn order.
    const char* sceneUrn = nextUrn();
    const char* actorUrn = nextUrn();
    // The first model is empty: it only gives the mixin that both light models name a definition.
    // The order decides the models' urns.
    const std::vector<worldgen::FlatModelText> models = {
        {"TQShowLight", kShowLightMixinModel, {}, {}, {}},
        FullLightModel(sceneUrn, actorUrn), PlainLightModel(), ColorModel(), FadeModel(), SwingModel(), AnimationModel(),
        SequenceModel(), SectionSetModel()};
    // The names are kept too, since this list of models is gone when the function returns. The
    // effects' names above come from a constant table and need no copy.
    for (const worldgen::FlatModelText& model : models)
        content.assets.push_back({nextUrn(), keep(model.name), keep("Models/" + model.name + ".flat"),
                                  "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    // The scene has no text because its file is already on disk. The clips get no asset of their
    // own; the actor's text refers to them by file name.
    content.assets.push_back({sceneUrn, "ShowLight.kyf", kLightScene, "kestrion-scenegraph", nullptr});
    content.assets.push_back({actorUrn, "ShowLightActor", kLightActor, "", keep(LightActorText())});

    uint32_t dataId = firstDataId;
    // Returns the new entity's id as a copy, which stays good while the vector grows. Later
    // entities refer to earlier ones by this text, so whatever is referred to must be added first.
    auto add = [&content, &dataId](const char* model, std::vector<worldgen::BlockValue> values) {
        worldgen::BlockEntity entity;
        entity.model = model;
        entity.id = worldgen::DataIdText(dataId++);
        entity.values = std::move(values);
        content.entities.push_back(std::move(entity));
        return content.entities.back().id;
    };
    // The lights take the first seven data ids. Each set then takes seven more, 49 in all, so the
    // intro's run from firstDataId + 7 to + 13.
    for (const auto& light : kLights) {
        if (light.full) {
            add("FullShowLight", {{"LightGroup", light.group, ""}, {"Position", light.position, ""},
                                  {"BaseColor", light.color, ""}});
        } else {
            // Without the explicit intensity the model's default of 0 would apply, and this light
            // has no base intensity to fall back on.
            add("PlainShowLight",
                {{"LightGroup", light.group, ""}, {"Position", light.position, ""}, {"Color", light.color, ""},
                 {"Intensity", "1", ""}});
        }
    }
    // Each set gets behaviour entities of its own, so the sets share no behaviour that could carry
    // its state from one to the next.
    for (const auto& set : kSets) {
        const std::string color = add("ColorShow", {{"ColorA", set.colorA, ""}, {"ColorB", set.colorB, ""},
                                                    {"FadeRate", set.colorRate, ""}, {"ColorHoldRate", set.colorRate, ""}});
        const std::string fade = add("FadeShow", {{"FadeUpRate", set.fadeRate, ""}, {"FadeDownRate", set.fadeRate, ""},
                                                  {"FadeHoldRate", set.fadeRate, ""}, {"IntensityRange", set.range, ""}});
        const std::string swing = add("SwingShow", {{"NegativeLimit", set.limit, ""}, {"PositiveLimit", set.limit, ""},
                                                    {"SwingRate", set.swingRate, ""}});
        const std::string animation = add("AnimationShow", {});
        // A block value is the property, the value and the key, so "left" is stored under key "0".
        // The key is blank for a property that is not a list.
        const std::vector<worldgen::BlockValue> groups = {
            {"LightGroups", "left", "0"}, {"LightGroups", "right", "1"}, {"LightGroups", "back", "2"}};
        // A copy, as the second sequence starts from the same groups.
        std::vector<worldgen::BlockValue> lights = groups;
        lights.push_back({"Name", std::string(set.name) + "Lights", ""});
        // Different keys keep the three behaviours as separate entries of the one list.
        lights.push_back({"Behaviors", color, "a"});
        lights.push_back({"Behaviors", fade, "b"});
        lights.push_back({"Behaviors", swing, "c"});
        if (set.groupByGroup) lights.push_back({"GroupByGroup", "true", ""});
        const std::string sequence = add("ShowSequence", std::move(lights));
        // The actors' animation runs beside the lights' look, so a light
        // without an actor never holds the look back.
        std::vector<worldgen::BlockValue> moves = groups;
        moves.push_back({"Name", std::string(set.name) + "Moves", ""});
        moves.push_back({"Behaviors", animation, "a"});
        const std::string animated = add("ShowSequence", std::move(moves));
        // Comes last, since it needs the ids of both sequences. For the intro these are named
        // "IntroGlowLights" and "IntroGlowMoves".
        add("ShowSectionSet", {{"Name", set.name, ""}, {"Category", set.category, ""},
                               {"Sequences", sequence, "0"}, {"Sequences", animated, "1"}});
    }
    return true;
}

}  // namespace venuekit
