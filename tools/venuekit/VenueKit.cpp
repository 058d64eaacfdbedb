// The venue's content writer.
#include "tools/venuekit/VenueKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/object/KyStandardSemantics.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "game/presentation/render/RenderLayers.h"
#include "tools/common/ToolCli.h"
#include "tools/highwaykit/KitCameras.h"
#include "tools/image/ImageWriters.h"
#include "tools/venuekit/VenueCrowd.h"
#include "tools/venuekit/VenueEffects.h"
#include "tools/venuekit/VenueFinishEffects.h"
#include "tools/venuekit/VenueObjectEffects.h"
#include "tools/venuekit/VenueLights.h"
#include "game/presentation/render/ChordName3D.h"
#include "tools/venuekit/VenueTexts.h"
#include "tools/worldgen/WorldWriter.h"

namespace venuekit {

namespace {

// The venue's own assets: urn:uuid:5f000000-0000-4000-8000-0000000901nn.
// The show lights' assets and entities number from their own starts, clear
// of the rest of the venue's.
constexpr int kShowLightFirstUrn = 50;
// The block's data ids: 560000000 and on, clear of the other kits' (the
// menus, the minigames and the highway number theirs from 1), as the blocks
// of one folder load together and find each other's entities by data id.
constexpr uint32_t kVenueDataIds = 560000000;
constexpr uint32_t VenueDataId(uint32_t n) { return kVenueDataIds + n; }
constexpr uint32_t kShowLightFirstDataId = VenueDataId(100);
// The highway's glow, fades and lyrics number after the show lights' (50 on)
// and before the finishing effects' (85 on).
constexpr int kObjectEffectFirstUrn = 64;
// The highway parts' fade material, between the crowd's lights (76 to 82)
// and the finishing effects.
constexpr int kFadeMaterialUrn = 83;
// The crowd's handler and box models and the handler's script.
constexpr int kCrowdFirstUrn = 32;
// Its three lights and their four mixins: seven numbers between the
// highway's effects and the finishing effects (30 to 42 are taken).
constexpr int kCrowdLightFirstUrn = 76;
constexpr uint32_t kCrowdFirstDataId = VenueDataId(200);
// The localization table's file and model, after the finishing effects',
// and its entity's data id, clear of the cameras' and the lights'.
constexpr int kLocalizationTableUrn = 98;
constexpr int kLocalizationModelUrn = 99;
constexpr uint32_t kLocalizationDataId = VenueDataId(60);
// The chord names' owner: its scene and model in two free numbers, its
// entity after the table's.
constexpr int kChordNameOwnerSceneUrn = 30;
constexpr int kChordNameOwnerModelUrn = 31;
constexpr uint32_t kChordNameOwnerDataId = VenueDataId(61);

constexpr const char* kOwnPrefix = "<urn:uuid:5f000000-0000-4000-8000-0000000901";

// The post effects' materials, by name, with their sources.
struct PostEffectSource {
    const char* name;
    const char* source;
};
const PostEffectSource kPostEffectSources[] = {
    {"PostEffectBloom0", kPostEffectBloom0Source},
    {"PostEffectBloom1", kPostEffectBloom1Source},
    {"PostEffectBloom2", kPostEffectBloom2Source},
    {"PostEffectBloom3", kPostEffectBloom3Source},
    {"PostEffectGlow_GlowWithScene", kPostEffectGlow_GlowWithSceneSource},
    {"PostEffectGlow_DownSamplePass", kPostEffectGlow_DownSamplePassSource},
    {"PostEffectGlow_BlurOneDirection", kPostEffectGlow_BlurOneDirectionSource},
    {"PostEffectGlow_AddOriginal", kPostEffectGlow_AddOriginalSource},
    {"Depth_RT_Only_Pass", kDepth_RT_Only_PassSource},
    {"PostEffectDepthOfField0", kPostEffectDepthOfField0Source},
    {"PostEffectDepthOfField1", kPostEffectDepthOfField1Source},
    {"PostEffectDepthOfField2", kPostEffectDepthOfField2Source},
    {"PostEffectDepthOfField6", kPostEffectDepthOfField6Source},
    {"PostEffectDepthOfFieldDiagnostic", kPostEffectDepthOfFieldDiagnosticSource},
};

std::string VenueUrn(int n) {
    char text[64];
    std::snprintf(text, sizeof text, "urn:uuid:5f000000-0000-4000-8000-0000000901%02d", n);
    return text;
}

// The finishing effects' sources number from a start of their own, clear
// of the other effects' and the show lights'.
constexpr int kFinishEffectFirstUrn = 85;

std::vector<std::string> FinishEffectFiles() {
    std::vector<std::string> files;
    for (const FinishEffectSource& effect : kFinishEffectSources)
        files.push_back(std::string("effects/") + effect.name + ".fx");
    return files;
}

// The finishing effects' assets; their urns and paths are kept in the
// given lists, which outlive the assets.
void AddFinishEffects(std::vector<worldgen::WorldAsset>& assets, std::vector<std::string>& urns,
                      std::vector<std::string>& paths) {
    urns.clear();
    paths = FinishEffectFiles();
    for (size_t i = 0; i < std::size(kFinishEffectSources); ++i)
        urns.push_back(VenueUrn(kFinishEffectFirstUrn + static_cast<int>(i)));
    for (size_t i = 0; i < std::size(kFinishEffectSources); ++i)
        assets.push_back({urns[i].c_str(), kFinishEffectSources[i].name, paths[i].c_str(), "fx-shader",
                          kFinishEffectSources[i].source});
}

constexpr const char* kLoadingFolder = "Data/GFxAssets/LoadingScreen/";

// A disc on a clear ground: white or black, 32 x 32.
std::vector<uint8_t> LoadingPicture(uint8_t shade) {
    constexpr uint32_t kEdge = 32;
    std::vector<uint8_t> rgba;
    rgba.reserve(kEdge * kEdge * 4);
    for (uint32_t y = 0; y < kEdge; ++y) {
        for (uint32_t x = 0; x < kEdge; ++x) {
            const float dx = float(x) + 0.5f - 16.0f, dy = float(y) + 0.5f - 16.0f;
            const bool inside = std::sqrt(dx * dx + dy * dy) < 13.0f;
            rgba.insert(rgba.end(), {shade, shade, shade, static_cast<uint8_t>(inside ? 255 : 0)});
        }
    }
    return imagegen::WriteDds(rgba, kEdge, kEdge, imagegen::DdsLayout::A8R8G8B8, 1, false);
}

// The clip slots the highway's parts use (4 and 15): a window of x from
// -5000 to 5000, whole inside 10 units from its ends, far wider than the
// highway. The effect mirrors what it reads about the reference's x (0
// without one), so the values are written mirrored: begin -5000 becomes
// 5000, end 5000 becomes -5000.
worldgen::FlatModelText SettingsModel() {
    worldgen::FlatModelText model{"TQClipFadeSettings", kClipFadeSettingsModel, {}, {}, {}};
    const uint32_t slot4[4] = {0xcbbd3122, 0x6a78f6e6, 0x6832e3f1, 0x3a03dfa7};
    const char* const names[4] = {"ClipBegin", "ClipEnd", "FadeInEdge", "FadeOutEdge"};
    const char* const values[4] = {"-5000", "5000", "4990", "-4990"};
    for (int i = 0; i < 4; ++i)
        model.properties.push_back({std::string("Slot4_15") + names[i], slot4[i], "Float32", values[i], ""});
    AddFadeSettings(model);
    return model;
}

// The background camera: a camera entity whose TQCameraBackground binds it
// as the render frame's camera background at set-up, so the background
// view (render layer 1, the stage) is filmed through it under whatever the
// players' cameras show. It stands 150 units above the stage floor, 600 in
// front of the back wall, looking along +x with +z up: the direction
// (90, 0, 0) turns the camera's first axis onto +x and its second onto +z.
// Its own placement is captured from the entity when the set is finished.
constexpr uint32_t kCameraBackgroundModel = 0xF324929D;

worldgen::FlatModelText BackgroundCameraModel() {
    worldgen::FlatModelText model{"BackgroundCamera",
                                  kBackgroundCameraModel,
                                  {{"Camera", highwaykit::kCameraMixin},
                                   {"TQCameraBackground", kCameraBackgroundModel, "BuiltinModel"}},
                                  {},
                                  {}};
    const char* const position = "<0, 0, 150>";
    const char* const rotation = "<90, 0, 0>";
    model.properties = {{"Position", 0xFD95CA52, "Point3", position, "Mutable"},
                        {"Rotation", 0x68C7C29D, "Point3", rotation, "Mutable"},
                        {"Scale", 0x2D7CAD2D, "Float32", "1", ""},
                        {"FieldOfView", 0x88B558F6, "Float32", "60", "Mutable"},
                        {"Orthographic", 0x2310D55E, "Boolean", "false", ""},
                        {"NearPlane", 0x1B3AF96A, "Float32", "1", ""},
                        {"FarPlane", 0x728A5A94, "Float32", "2000", ""}};
    const auto own = [&model](const char* property, uint32_t propertyId, const char* type, const char* value) {
        model.properties.push_back({property, propertyId, type, value, "Mutable", "TQCameraBackground"});
    };
    own("BindOnSetup", 0xA9E4E8BD, "Boolean", "true");
    own("UseAsCameraBackground", 0x0DC8EFFF, "Boolean", "true");
    own("UseAsMainCamera", 0x1151C530, "Boolean", "false");
    own("UseAsPlayerCamera", 0xEC110497, "Boolean", "false");
    // The behaviour entities register with it, the camera service steps it
    // and the song game relays the judged notes to it by these calls.
    for (const auto& [name, id] : {std::pair<const char*, uint32_t>{"RegisterBehavior", 0x157B5FDA},
                                   {"UnregisterBehavior", 0x7292E2BC},
                                   {"Update", 0x45A3D847},
                                   {"OnGameEvent", 0x21D76A17}})
        model.behaviors.push_back({name, id, "Builtin", "TQCameraBackground", "Immediate", {}});
    return model;
}

// What the background camera reads and calls on every behaviour entity: the
// state it chooses by and the five common calls, all of the behaviour's
// component `source`.
void AddBehaviourCommons(worldgen::FlatModelText& model, const char* source, const char* exclusive = "false") {
    for (const auto& [name, id] : {std::pair<const char*, uint32_t>{"IsReady", 0x8FE86CF9},
                                   {"IsAvailable", 0x6FAE6238},
                                   {"IsRunning", 0xDCCC9A9D}})
        model.properties.push_back({name, id, "Boolean", "false", "", source});
    model.properties.push_back({"Exclusive", 0xFEE1654C, "Boolean", exclusive, "Mutable", source});
    for (const auto& [name, id] : {std::pair<const char*, uint32_t>{"Prepare", 0x19C1EF09},
                                   {"Reset", 0x4BA4B5FF},
                                   {"Activate", 0x6B21469B},
                                   {"Deactivate", 0xE8589380},
                                   {"Update", 0x45A3D847}})
        model.behaviors.push_back({name, id, "Builtin", source, "Immediate", {}});
}

// The background camera's slow swing in the ambient run: a panning
// behaviour turning it up to 20 degrees either way about z and 5 about y,
// at 4 degrees a second (SwingRate: the rotation speed, named as the show
// lights name that id), with pauses of one to three seconds. Its entity
// names the background camera it registers with.
constexpr uint32_t kPanningModel = 0x6A1B2C31;
constexpr int kBackdropSwingUrn = 44;

worldgen::FlatModelText BackdropSwingModel() {
    const char* const source = "TQCameraBGBehavior_Panning";
    worldgen::FlatModelText model{"BackdropSwing", kBackdropSwingModel, {{source, kPanningModel, "BuiltinModel"}}, {}, {}};
    const auto own = [&model, source](const char* property, uint32_t propertyId, const char* type, const char* value,
                                      std::vector<std::pair<std::string, std::string>> keyed = {}) {
        model.properties.push_back({property, propertyId, type, value, "Mutable", source, std::move(keyed)});
    };
    own("Enabled", 0x2683E9EC, "Boolean", "true");
    own("Mode", 0x06482F24, "String", "Ambient");
    own("CameraBackground", 0x37DF2C0D, "EntityRef", "");
    own("SwingRate", 0x73DEAA51, "Float32", "4");
    own("ArrivalAngle", 0x6D84ECD0, "Float32", "0.5");
    own("InitialPauseA", 0xB3EFCE27, "Float32", "1");
    own("InitialPauseB", 0xDBEB8572, "Float32", "1");
    own("PauseRangeA", 0x5E318671, "Point2", "1 3");
    own("PauseRangeB", 0x1CAAE97E, "Point2", "1 3");
    own("ZAngleRanges", 0x96B655F0, "AssocPoint2", "", {{"0", "-20 -8"}, {"1", "8 20"}});
    own("XYAngleRanges", 0x30CC77F8, "AssocPoint2", "", {{"0", "-5 5"}});
    own("XYAngleOnY", 0xBF620F4D, "Boolean", "true");
    AddBehaviourCommons(model, source);
    return model;
}

// The background camera's hold while player 1's debug camera flies: an
// exclusive debug behaviour in "Ambient", so the swing leaves the backdrop
// still under a developer's fixed view.
constexpr uint32_t kDebugBehaviourModel = 0x6A1B2C32;
constexpr int kBackdropHoldUrn = 45;

worldgen::FlatModelText BackdropHoldModel() {
    const char* const source = "TQCameraBGBehavior_Debug";
    worldgen::FlatModelText model{"BackdropHold", kBackdropHoldModel, {{source, kDebugBehaviourModel, "BuiltinModel"}}, {}, {}};
    model.properties = {{"Enabled", 0x2683E9EC, "Boolean", "true", "Mutable", source},
                        {"Mode", 0x06482F24, "String", "Ambient", "Mutable", source},
                        {"CameraBackground", 0x37DF2C0D, "EntityRef", "", "Mutable", source}};
    AddBehaviourCommons(model, source, "true");
    return model;
}

// The background camera's turn during a streak of hit notes: a build-up
// behaviour that turns it up toward the truss and its lamps ((90, 0, 12):
// 12 degrees above the stage's middle) as far as the player's mastery
// allows, while more than one note a second was hit over the last four
// seconds, and back when the rate falls, after six to ten seconds or after
// holding the furthest turn for three. Its mode is its own: the swing of
// the ambient run never ends, and a mode other than the ambient one is
// chosen over it whenever one of its behaviours is offered, so the streak
// takes the camera from the swing and leaves it back to it. The content
// names the events it counts: the relayed "NoteHit" is the rate event,
// "NoteMiss" the other.
constexpr uint32_t kBuildUpModel = 0x31E1E055;
constexpr int kBackdropBuildUpUrn = 46;

worldgen::FlatModelText BackdropBuildUpModel() {
    const char* const source = "TQCameraBGBehavior_BuildUp";
    worldgen::FlatModelText model{
        "BackdropBuildUp", kBackdropBuildUpModel, {{source, kBuildUpModel, "BuiltinModel"}}, {}, {}};
    model.properties = {{"Position", 0xFD95CA52, "Point3", "<0, 0, 150>", "Mutable"},
                        {"Rotation", 0x68C7C29D, "Point3", "<90, 0, 12>", "Mutable"}};
    const auto own = [&model, source](const char* property, uint32_t propertyId, const char* type,
                                      const char* value) {
        model.properties.push_back({property, propertyId, type, value, "Mutable", source});
    };
    own("Enabled", 0x2683E9EC, "Boolean", "true");
    own("Mode", 0x06482F24, "String", "Streak");
    own("CameraBackground", 0x37DF2C0D, "EntityRef", "");
    own("DriveLow", 0x8E2F1CF7, "Float32", "0.5");
    own("DriveHigh", 0xB82D439E, "Float32", "1");
    own("ArrivalAngle", 0x6D84ECD0, "Float32", "0.05");
    own("EventWindow", 0xAC0C549A, "Float32", "4");
    own("RestartDelayA", 0xD4375D2F, "Point2", "4 6");
    own("RestartDelayB", 0x3BB37571, "Point2", "6 8");
    own("RunTimeA", 0xCBBCF2BD, "Point2", "6 8");
    own("RunTimeB", 0x8186434C, "Point2", "8 10");
    own("HoldTime", 0x601E89E6, "Float32", "3");
    own("ModeCooldown", 0x4FDD9F46, "Float32", "1");
    own("StartRate", 0x5445DAB7, "Float32", "1");
    own("RateOffset", 0x2DC4C8B9, "Float32", "0");
    own("MinimumRate", 0xCA728A80, "Float32", "0.5");
    own("BuildAcceleration", 0x9B1EAD82, "Float32", "2");
    own("BuildGain", 0x2A7CBD8F, "Float32", "0.2");
    own("BuildEaseTime", 0x95771F75, "Float32", "1");
    own("SlackAcceleration", 0x8A33501F, "Float32", "2");
    own("SlackSpeed", 0xA7732CDC, "Float32", "1");
    own("SlackEaseTime", 0xD59DC212, "Float32", "2");
    own("ReturnAcceleration", 0x37B0FD7C, "Float32", "2");
    own("ReturnSpeed", 0x7820BE8B, "Float32", "1");
    own("ReturnEaseTime", 0x1AD88E3F, "Float32", "2");
    AddBehaviourCommons(model, source);
    for (const auto& [name, id] : {std::pair<const char*, uint32_t>{"OnGameEvent", 0x21D76A17},
                                   {"NoteHit", 0x81F8E759},
                                   {"NoteMiss", 0x9FCAA530}})
        model.behaviors.push_back({name, id, "Builtin", source, "Immediate", {}});
    return model;
}

// The background camera's presentation follower: an animated behaviour that
// follows the camera node of the first listed actor that plays. The venue's
// actors (the show lights') carry no camera node, so it lists none: it is
// ready and never offered, until content gives it an actor that films.
constexpr uint32_t kAnimatedModel = 0x34FA1CA4;
constexpr int kBackdropFollowUrn = 47;

worldgen::FlatModelText BackdropFollowModel() {
    const char* const source = "TQCameraBGBehavior_Animated";
    worldgen::FlatModelText model{"BackdropFollow", kBackdropFollowModel, {{source, kAnimatedModel, "BuiltinModel"}}, {}, {}};
    model.properties = {{"Enabled", 0x2683E9EC, "Boolean", "true", "Mutable", source},
                        {"Mode", 0x06482F24, "String", "Presentation", "Mutable", source},
                        {"CameraBackground", 0x37DF2C0D, "EntityRef", "", "Mutable", source},
                        {"ActorEntities", 0x7A2DE233, "AssocEntityRef", "", "Mutable", source},
                        {"CaptureFrustum", 0x66345EF0, "Boolean", "false", "Mutable", source}};
    AddBehaviourCommons(model, source);
    return model;
}

// The background camera's focus on a named part of the venue: a customize
// behaviour whose targets are the stage ("Stage") and the truss's middle
// ("Truss", a locator of the scripted cameras' model placed there). A
// customize behaviour is offered to any flow, so it would take the camera
// for good: it is written switched off, for a script to switch on before
// its FocusTarget call.
constexpr uint32_t kCustomizeModel = 0x6A1B2C33;
constexpr int kBackdropFocusUrn = 48;

worldgen::FlatModelText BackdropFocusModel() {
    const char* const source = "TQCameraBGBehavior_Customize";
    worldgen::FlatModelText model{"BackdropFocus", kBackdropFocusModel, {{source, kCustomizeModel, "BuiltinModel"}}, {}, {}};
    model.properties = {{"Enabled", 0x2683E9EC, "Boolean", "false", "Mutable", source},
                        {"Mode", 0x06482F24, "String", "Focus", "Mutable", source},
                        {"CameraBackground", 0x37DF2C0D, "EntityRef", "", "Mutable", source},
                        {"Targets", 0x5AC4D0A5, "AssocEntityRef", "", "Mutable", source}};
    AddBehaviourCommons(model, source);
    model.behaviors.push_back({"FocusTarget", 0xB0F9F3E8, "Builtin", source, "Immediate", {}});
    return model;
}

// The players' scripted cameras fly between the venue's named places
// (locators): a close look along each string's part of the neck
// ("String1" to "String6", the headstock end for the low strings, the body
// end for the high ones, so a left-handed player's mirrored name and place
// film the mirrored instrument alike), "Wide" from far behind the player and
// "Crowd" from the audience, looking away from the highway at the stage. A
// locator's place is its position and direction, its motion the turn and
// glide rates (per second: 0.5 arrives in two seconds) and its cut flag.
// The camera copies the chosen locator into a private one of the
// custom-locator model. The key map of names to locators is named as the
// customize behaviour names that id.
constexpr uint32_t kScriptedCameraBuiltin = 0xCF594154;
constexpr int kScriptedCameraUrn = 40;
constexpr int kLocatorUrn = 41;
constexpr int kCustomLocatorUrn = 42;
// Their entities number from 20, clear of the rest of the venue's (the
// show lights' from 100).
constexpr uint32_t kFirstLocatorDataId = 20;
constexpr uint32_t kFirstScriptedCameraDataId = 40;

struct LocatorText {
    const char* name;
    const char* position;
    const char* direction;
    bool cut;
};
// Directions in the cameras' terms (degrees; (90, 0, 0) looks along +x
// with +z up, (270, 0, 180) along -x, towards the lanes, and a z of 155
// pitches that down by 25 degrees); the neck runs along +y from the nut at
// 0, the headstock below 0 and the body beyond 75, the strings 1 to 6
// units up.
const LocatorText kLocators[] = {
    {"String1", "<20, -4, 12>", "<270, 0, 155>", false}, {"String2", "<22, -4, 13>", "<270, 0, 155>", false},
    {"String3", "<24, -4, 14>", "<270, 0, 155>", false}, {"String4", "<24, 81, 14>", "<270, 0, 155>", false},
    {"String5", "<22, 81, 13>", "<270, 0, 155>", false}, {"String6", "<20, 81, 12>", "<270, 0, 155>", false},
    {"Wide", "<160, 40, 90>", "<270, 0, 158>", false},   {"Crowd", "<200, 40, 30>", "<90, 0, 0>", true},
};

void AddLocatorProperties(worldgen::FlatModelText& model) {
    model.properties = {{"Position", 0xFD95CA52, "Point3", "<0, 0, 0>", "Mutable"},
                        {"Rotation", 0x68C7C29D, "Point3", "<0, 0, 0>", "Mutable"},
                        {"Cut", 0xD16B8E3A, "Boolean", "false", "Mutable"},
                        {"SwingRate", 0x73DEAA51, "Float32", "0.5", "Mutable"},
                        {"GlideRate", 0x804600B4, "Float32", "0.5", "Mutable"}};
}

worldgen::FlatModelText LocatorModel() {
    worldgen::FlatModelText model{"CameraLocator", kCameraLocatorModel, {}, {}, {}};
    AddLocatorProperties(model);
    return model;
}

// The scripted camera's private copy of the chosen locator, named by it.
worldgen::FlatModelText CustomLocatorModel() {
    worldgen::FlatModelText model{"CustomLocator", kCustomLocatorModel, {}, {}, {}};
    AddLocatorProperties(model);
    model.properties.push_back({"CameraName", 0x825104B7, "String", "", "Mutable"});
    return model;
}

worldgen::FlatModelText ScriptedCameraModel() {
    const char* const source = "TQCameraScripted";
    worldgen::FlatModelText model =
        highwaykit::StageCameraModel("ScriptedCamera", kScriptedCameraModel, source, kScriptedCameraBuiltin);
    model.properties.push_back({"CopyCut", 0x4853FB20, "Boolean", "true", "Mutable", source});
    model.properties.push_back({"Targets", 0x5AC4D0A5, "AssocEntityRef", "", "Mutable", source});
    // The game moves it by these calls; the others it takes and ignores.
    for (const auto& [name, id] : {std::pair<const char*, uint32_t>{"MoveToLocator", 0x8D8035F4},
                                   {"SetupFraming", 0xBFF74458},
                                   {"Pause", 0xFFB61AA3},
                                   {"Resume", 0x498F383F},
                                   {"Start", 0x6CE0D0DF}})
        model.behaviors.push_back({name, id, "Builtin", source, "Immediate", {}});
    return model;
}

// The stage: plain grey panels in world units with +z up, drawn in the
// background view only. The floor runs from 100 to 700 units in front of
// the background camera, the back wall stands at 700, and a truss (a beam
// on two posts) spans the stage at 450.
using S = KyDataStream;
using E = KyDataStreamElement;
constexpr uint8_t kAccess = S::CPU_READ | S::CPU_WRITE_MUTABLE;

const KyFixedString& Semantic(const char* name) {
    for (uint32_t i = 0; i < KyStandardSemantics::kCount; ++i) {
        const KyFixedString& semantic = KyStandardSemantics::Get(i);
        if (semantic == KyFixedString(name)) return semantic;
    }
    static const KyFixedString kNone;
    return kNone;
}

// A flat four-cornered panel of one grey, both faces drawn.
KyPointer<KyMesh> Panel(const char* name, const tov::Point3 (&corners)[4], float grey) {
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetName(KyFixedString(name));
    mesh->SetPrimitiveType(KyMesh::PRIMITIVE_TRIANGLES);
    std::vector<float> positions;
    for (const tov::Point3& corner : corners) positions.insert(positions.end(), {corner.x, corner.y, corner.z});
    const std::vector<float> uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    const std::vector<uint16_t> indices = {0, 2, 1, 0, 3, 2, 0, 1, 2, 0, 2, 3};
    mesh->AddStream(Semantic("POSITION"), 0, E::F_FLOAT32_3, 4, kAccess, S::USAGE_VERTEX, positions.data());
    mesh->AddStream(Semantic("TEXCOORD"), 0, E::F_FLOAT32_2, 4, kAccess, S::USAGE_VERTEX, uvs.data());
    mesh->AddStream(Semantic("INDEX"), 0, E::F_UINT16_1, static_cast<uint32_t>(indices.size()), kAccess,
                    S::USAGE_INDEX, indices.data());
    mesh->RecomputeBound(true);
    mesh->UpdateCachedPrimitiveCount();
    auto* material = new KyMaterialProperty();
    material->SetDiffuseColor({grey, grey, grey});
    material->SetEmittance({grey * 0.5f, grey * 0.5f, grey * 0.5f});
    material->SetAlpha(1.0f);
    mesh->AttachProperty(material);
    mesh->ApplyMaterialAndActivate(KyMaterial::GetOrCreateMaterial(KyFixedString("KyStandardMaterial")));
    return mesh;
}

// An upright panel facing the camera (constant x) from y0 to y1, z0 to z1.
KyPointer<KyMesh> Upright(const char* name, float x, float y0, float y1, float z0, float z1, float grey) {
    const tov::Point3 corners[4] = {{x, y0, z0}, {x, y1, z0}, {x, y1, z1}, {x, y0, z1}};
    return Panel(name, corners, grey);
}

KyPointer<KyNode> BuildStage() {
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString("VenueStage"));
    const tov::Point3 floor[4] = {{100, -600, 0}, {700, -600, 0}, {700, 600, 0}, {100, 600, 0}};
    root->AttachChild(Panel("StageFloor", floor, 0.35f));
    root->AttachChild(Upright("StageBackWall", 700, -600, 600, 0, 500, 0.5f));
    root->AttachChild(Upright("TrussBeam", 450, -260, 260, 300, 320, 0.75f));
    root->AttachChild(Upright("TrussPostLeft", 450, -260, -240, 0, 300, 0.75f));
    root->AttachChild(Upright("TrussPostRight", 450, 240, 260, 0, 300, 0.75f));
    return root;
}

// The venue's finish for the display-ratio adjuster: a vignette darkening
// toward the picture's edges and a colour-correction ramp (a warm lift of
// the dark end), with the script that hands the stage to the post effects
// as their venue.
constexpr int kVignetteUrn = 25;
constexpr int kColorCorrectionUrn = 26;
constexpr int kStageScriptUrn = 27;
constexpr const char* kFinishFolder = "Data/TQAssets/Venue/";
constexpr const char* kVignetteFile = "Data/TQAssets/Venue/vignette.dds";
constexpr const char* kColorCorrectionFile = "Data/TQAssets/Venue/colorcorrection.dds";
constexpr uint32_t kStageCreated = 0x56535401;

std::vector<uint8_t> VignettePicture() {
    constexpr uint32_t kEdge = 64;
    std::vector<uint8_t> rgba;
    rgba.reserve(kEdge * kEdge * 4);
    for (uint32_t y = 0; y < kEdge; ++y) {
        for (uint32_t x = 0; x < kEdge; ++x) {
            const float dx = (float(x) + 0.5f) / 32.0f - 1.0f, dy = (float(y) + 0.5f) / 32.0f - 1.0f;
            const float dark = std::clamp((std::sqrt(dx * dx + dy * dy) - 0.6f) / 0.8f, 0.0f, 1.0f);
            rgba.insert(rgba.end(), {0, 0, 0, static_cast<uint8_t>(std::lround(dark * 200.0f))});
        }
    }
    return imagegen::WriteDds(rgba, kEdge, kEdge, imagegen::DdsLayout::A8R8G8B8, 1, false);
}

std::vector<uint8_t> ColorCorrectionPicture() {
    constexpr uint32_t kSteps = 16;
    std::vector<uint8_t> rgba;
    rgba.reserve(kSteps * 4);
    for (uint32_t i = 0; i < kSteps; ++i) {
        const float level = float(i) / float(kSteps - 1);
        auto channel = [level](float lift) { return static_cast<uint8_t>(std::lround((lift + (1.0f - lift) * level) * 255.0f)); };
        rgba.insert(rgba.end(), {channel(0.06f), channel(0.03f), channel(0.0f), 255});
    }
    return imagegen::WriteDds(rgba, kSteps, 1, imagegen::DdsLayout::A8R8G8B8, 1, false);
}

constexpr const char* kStageScript = R"LUA(module('EseVenueStage', package.seeall)
function OnCreate(id, args)
  TourStage.TQPostEffect_SetEntityID(id)
end -- the stage is the post effects' venue
)LUA";

constexpr const char* kStageScene = "Scenes/VenueStage.kyf";
constexpr uint32_t kAssetMeshMixin = 0xBD4F8E8E;
constexpr uint32_t kRenderedMixin = 0xE013EDCD;

worldgen::FlatModelText StageModel(const std::string& sceneUrn) {
    worldgen::FlatModelText model{
        "VenueStage", kStageModel, {{"AssetMesh", kAssetMeshMixin}, {"Rendered", kRenderedMixin}}, {}, {}};
    model.properties = {{"SceneGraphAsset", 0x770E5FC6, "AssetID", sceneUrn, ""},
                        {"Position", 0xFD95CA52, "Point3", "<0, 0, 0>", ""},
                        {"Rotation", 0x68C7C29D, "Point3", "<0, 0, 0>", ""},
                        {"Scale", 0x2D7CAD2D, "Float32", "1", ""},
                        {"Visible", 0xA0B6B179, "Boolean", "true", ""},
                        {"RenderLayer", kTQRenderLayerProperty, "UInt32", std::to_string(kTQLayerBack), ""},
                        {"ColorCorrectionTexture", 0x3A1F2A6B, "AssetID", VenueUrn(kColorCorrectionUrn), ""},
                        {"VignetteTexture", 0xC5E198E0, "AssetID", VenueUrn(kVignetteUrn), ""}};
    model.behaviors = {{"OnCreate", kStageCreated, "Lua", "VenueStage", "", {}}};
    return model;
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    if (file) bytes << file.rdbuf();
    return bytes.str();
}

// The metadata files as they were, by name.
std::map<std::string, std::string> ReadMetadata(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/asset-web-metadata", failed))
        if (entry.path().extension() == ".nt") files[entry.path().filename().string()] = ReadText(entry.path().string());
    return files;
}

// Every earlier line of another writer that the new file lacks is kept in
// front of it; the venue's own earlier lines go.
bool MergeMetadata(const std::string& folder, const std::map<std::string, std::string>& earlier) {
    for (const auto& [name, old] : earlier) {
        if (old.empty()) continue;
        const std::string path = folder + "/asset-web-metadata/" + name;
        const std::string now = ReadText(path);
        std::string merged;
        std::istringstream lines(old);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.rfind(kOwnPrefix, 0) != 0 && now.find(line + "\n") == std::string::npos)
                merged += line + "\n";
        if (!merged.empty() && !toolcli::WriteFile(path, merged + now, nullptr)) return false;
    }
    return true;
}

// The venue's frame is drawn through the post effects: the folder's
// Config.ini (the highway kit's, or a new one) turns them on, unless it
// already says whether it wants them.
bool TurnOnPostEffects(const std::string& folder, std::string& reason) {
    const std::string path = folder + "/Config.ini";
    std::string text = ReadText(path);
    std::istringstream lines(text);
    std::string section;
    size_t place = 0, afterHeader = std::string::npos;
    for (std::string line; std::getline(lines, line);) {
        place += line.size() + 1;
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        if (line[start] == '[') {
            const size_t end = line.find(']', start);
            section = line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
            if (section == "PostEffect" && afterHeader == std::string::npos) afterHeader = std::min(place, text.size());
            continue;
        }
        const size_t equals = line.find('=', start);
        if (section != "PostEffect" || equals == std::string::npos) continue;
        std::string key = line.substr(start, equals - start);
        key.erase(key.find_last_not_of(" \t") + 1);
        if (key == "PostEffect") return true;
    }
    if (afterHeader != std::string::npos) {
        if (afterHeader == text.size() && !text.empty() && text.back() != '\n') text += "\n", ++afterHeader;
        text.insert(afterHeader, "PostEffect=true\n");
    } else {
        if (!text.empty() && text.back() != '\n') text += "\n";
        text += "[PostEffect]\nPostEffect=true\n";
    }
    return toolcli::WriteFile(path, text, &reason);
}

}  // namespace

std::vector<std::string> VenueFiles() {
    std::vector<std::string> files = {"effects/BasicBlendNew.fx", "effects/PostEffectBloom4.fx"};
    for (const PostEffectSource& effect : kPostEffectSources)
        files.push_back(std::string("effects/") + effect.name + ".fx");
    for (const std::string& rest : {std::string(kLoadingFolder) + "loading_W.dds",
                                    std::string(kLoadingFolder) + "loading_B.dds",
                                    std::string("Models/TQClipFadeSettings.flat"),
                                    std::string("Models/BackgroundCamera.flat"), std::string(kStageScene),
                                    std::string("Models/VenueStage.flat"), std::string(kVignetteFile),
                                    std::string(kColorCorrectionFile), std::string("Scripts/EseVenueStage.lua"),
                                    std::string("Models/BackdropSwing.flat"), std::string("Models/BackdropHold.flat"),
                                    std::string("Models/ScriptedCamera.flat"), std::string("Models/CameraLocator.flat"),
                                    std::string("Models/CustomLocator.flat"), std::string("Models/BackdropBuildUp.flat"),
                                    std::string("Models/BackdropFollow.flat"), std::string("Models/BackdropFocus.flat")})
        files.push_back(rest);
    for (const std::string& light : ShowLightFiles()) files.push_back(light);
    for (const std::string& effect : FinishEffectFiles()) files.push_back(effect);
    for (const std::string& effect : ObjectEffectFiles()) files.push_back(effect);
    files.push_back(kLocalizationTableFile);
    files.push_back("Models/TQLocalizationTable.flat");
    files.push_back(std::string("Models/") + kChordNameOwnerModel + ".flat");
    files.push_back(std::string("Scenes/") + kChordNameOwnerModel + ".kyf");
    for (const char* chord : ChordNameList()) files.push_back(TQChordModelPath(tov::utf8string(chord)));
    files.push_back(kCrowdAnimationFile);
    for (const std::string& sheet : CrowdTextureNames(3)) files.push_back("Data/TQCrowd/Windows/" + sheet + ".kyf");
    for (const char* light : {"TQCrowdAmbientLight", "TQCrowdPointLight", "TQCrowdSpotLight", "Light", "AmbientLight",
                              "PointLight", "SpotLight"})
        files.push_back(std::string("Models/") + light + ".flat");
    files.push_back("Blocks/Venue.xblock");
    files.push_back("Config.ini");
    return files;
}

bool WriteVenue(const std::string& folder, std::string& reason, bool behaviours) {
    reason = "cannot make its folders";
    if (!worldgen::MakeFolders(folder, {"asset-web-metadata", "effects", "Models", "Blocks", "Scenes", "Scripts", kLoadingFolder,
                                        "Data/Localization"}))
        return false;
    {
        KyStream stream;
        KyPointer<KyNode> stage = BuildStage();
        stream.InsertObject(stage);
        if (!toolcli::WriteThrough(
                folder + "/" + kStageScene,
                [&stream](const std::string& temporary) { return stream.Save(temporary.c_str()); }, &reason))
            return false;
    }
    reason = "cannot write its textures";
    for (const auto& [name, shade] : {std::pair<const char*, uint8_t>{"loading_W.dds", 255}, {"loading_B.dds", 0}}) {
        const std::vector<uint8_t> bytes = LoadingPicture(shade);
        if (bytes.empty() || !toolcli::WriteFile(folder + "/" + kLoadingFolder + name, bytes, &reason))
            return false;
    }
    if (!worldgen::MakeFolders(folder, {kFinishFolder})) return false;
    for (const auto& [path, bytes] : {std::pair<const char*, std::vector<uint8_t>>{kVignetteFile, VignettePicture()},
                                      {kColorCorrectionFile, ColorCorrectionPicture()}}) {
        if (bytes.empty() || !toolcli::WriteFile(folder + "/" + path, bytes, &reason)) return false;
    }
    const std::string model = worldgen::WriteFlatModel(SettingsModel());
    worldgen::BlockEntity settings;
    settings.model = "TQClipFadeSettings";
    settings.id = worldgen::DataIdText(VenueDataId(1));
    std::vector<worldgen::BlockEntity> entities = {settings};
    for (uint32_t player = 1; player <= kBotCameraPlayers; ++player) {
        worldgen::BlockEntity camera;
        camera.model = "BotCamera";
        camera.id = worldgen::DataIdText(VenueDataId(1 + player));
        camera.values = {{"Player", std::to_string(player), ""}};
        entities.push_back(camera);
    }
    // One debug camera comes with the block, so that its model is loaded:
    // the camera service spawns player 1's own by the model's name.
    worldgen::BlockEntity debug;
    debug.model = "DebugCamera";
    debug.id = worldgen::DataIdText(VenueDataId(2 + kBotCameraPlayers));
    entities.push_back(debug);
    worldgen::BlockEntity background;
    background.model = "BackgroundCamera";
    background.id = worldgen::DataIdText(VenueDataId(3 + kBotCameraPlayers));
    entities.push_back(background);
    worldgen::BlockEntity stage;
    stage.model = "VenueStage";
    stage.id = worldgen::DataIdText(VenueDataId(4 + kBotCameraPlayers));
    entities.push_back(stage);
    if (behaviours) {
        worldgen::BlockEntity swing;
        swing.model = "BackdropSwing";
        swing.id = worldgen::DataIdText(VenueDataId(5 + kBotCameraPlayers));
        swing.values = {{"CameraBackground", background.id, ""}};
        entities.push_back(swing);
        worldgen::BlockEntity hold;
        hold.model = "BackdropHold";
        hold.id = worldgen::DataIdText(VenueDataId(6 + kBotCameraPlayers));
        hold.values = {{"CameraBackground", background.id, ""}};
        entities.push_back(hold);
        worldgen::BlockEntity streak;
        streak.model = "BackdropBuildUp";
        streak.id = worldgen::DataIdText(7 + kBotCameraPlayers);
        streak.values = {{"CameraBackground", background.id, ""}};
        entities.push_back(streak);
        worldgen::BlockEntity follow;
        follow.model = "BackdropFollow";
        follow.id = worldgen::DataIdText(8 + kBotCameraPlayers);
        follow.values = {{"CameraBackground", background.id, ""}};
        entities.push_back(follow);
        worldgen::BlockEntity truss;
        truss.model = "CameraLocator";
        truss.id = worldgen::DataIdText(9 + kBotCameraPlayers);
        truss.values = {{"Position", "<450, 0, 310>", ""}, {"Rotation", "<90, 0, 0>", ""}};
        entities.push_back(truss);
        worldgen::BlockEntity focus;
        focus.model = "BackdropFocus";
        focus.id = worldgen::DataIdText(10 + kBotCameraPlayers);
        focus.values = {{"CameraBackground", background.id, ""},
                        {"Targets", stage.id, "Stage"},
                        {"Targets", truss.id, "Truss"}};
        entities.push_back(focus);
    }
    // The locators, shared by both players' scripted cameras.
    std::vector<worldgen::BlockValue> targets;
    for (size_t i = 0; i < std::size(kLocators); ++i) {
        worldgen::BlockEntity locator;
        locator.model = "CameraLocator";
        locator.id = worldgen::DataIdText(kFirstLocatorDataId + static_cast<uint32_t>(i));
        locator.values = {{"Position", kLocators[i].position, ""},
                          {"Rotation", kLocators[i].direction, ""},
                          {"Cut", kLocators[i].cut ? "true" : "false", ""}};
        targets.push_back({"Targets", locator.id, kLocators[i].name});
        entities.push_back(locator);
    }
    // One custom locator rides in the block, so that its model is loaded:
    // each scripted camera spawns its own of the model at its first move.
    worldgen::BlockEntity custom;
    custom.model = "CustomLocator";
    custom.id = worldgen::DataIdText(kFirstLocatorDataId + static_cast<uint32_t>(std::size(kLocators)));
    entities.push_back(custom);
    for (uint32_t player = 1; player <= kBotCameraPlayers; ++player) {
        worldgen::BlockEntity camera;
        camera.model = "ScriptedCamera";
        camera.id = worldgen::DataIdText(kFirstScriptedCameraDataId + player - 1);
        camera.values = targets;
        camera.values.push_back({"Player", std::to_string(player), ""});
        entities.push_back(camera);
    }
    CrowdContent crowd;
    if (!AddCrowd(folder, kCrowdFirstUrn, kCrowdLightFirstUrn, kCrowdFirstDataId, stage.id, crowd, reason))
        return false;
    entities.insert(entities.end(), crowd.entities.begin(), crowd.entities.end());
    ShowLightContent lights;
    if (!AddShowLights(folder, kShowLightFirstUrn, kShowLightFirstDataId, lights, reason)) return false;
    entities.insert(entities.end(), lights.entities.begin(), lights.entities.end());
    ObjectEffectContent objectEffects;
    if (!AddObjectEffects(folder, kObjectEffectFirstUrn, kFadeMaterialUrn, objectEffects, reason)) return false;
    TextContent texts;
    AddLocalizationTable(kLocalizationTableUrn, kLocalizationModelUrn, kLocalizationDataId, texts);
    if (!AddChordNames(folder, kChordNameOwnerSceneUrn, kChordNameOwnerModelUrn, kChordNameOwnerDataId, texts, reason))
        return false;
    entities.insert(entities.end(), texts.entities.begin(), texts.entities.end());
    const std::string block = worldgen::WriteBlock(entities);
    const std::string urns[4] = {VenueUrn(1), VenueUrn(2), VenueUrn(3), VenueUrn(4)};
    // The stage's numbers come three after the post effects' (the stage
    // cameras' models, now the highway kit's, had those).
    const int cameraUrn = 5 + static_cast<int>(std::size(kPostEffectSources));
    std::vector<worldgen::WorldAsset> assets = {
        {urns[0].c_str(), "BasicBlendNew", "effects/BasicBlendNew.fx", "fx-shader", kBasicBlendNewSource},
        {urns[1].c_str(), "PostEffectBloom4", "effects/PostEffectBloom4.fx", "fx-shader", kPostEffectBloom4Source},
    };
    // The post effects' sources, each under a number of its own.
    std::vector<std::string> effectUrns, effectPaths;
    for (size_t i = 0; i < std::size(kPostEffectSources); ++i) {
        effectUrns.push_back(VenueUrn(static_cast<int>(5 + i)));
        effectPaths.push_back(std::string("effects/") + kPostEffectSources[i].name + ".fx");
    }
    for (size_t i = 0; i < std::size(kPostEffectSources); ++i)
        assets.push_back({effectUrns[i].c_str(), kPostEffectSources[i].name, effectPaths[i].c_str(), "fx-shader",
                          kPostEffectSources[i].source});
    assets.push_back({urns[2].c_str(), "TQClipFadeSettings", "Models/TQClipFadeSettings.flat", "corvanta-flat-model",
                      model.c_str()});
    const std::string stageUrns[3] = {VenueUrn(cameraUrn + 3), VenueUrn(cameraUrn + 4), VenueUrn(cameraUrn + 5)};
    const std::string backgroundCamera = worldgen::WriteFlatModel(BackgroundCameraModel());
    const std::string stageModel = worldgen::WriteFlatModel(StageModel(stageUrns[1]));
    assets.push_back({stageUrns[0].c_str(), "BackgroundCamera", "Models/BackgroundCamera.flat", "corvanta-flat-model",
                      backgroundCamera.c_str()});
    assets.push_back({stageUrns[1].c_str(), "VenueStage.kyf", kStageScene, "kestrion-scenegraph", nullptr});
    assets.push_back(
        {stageUrns[2].c_str(), "VenueStage", "Models/VenueStage.flat", "corvanta-flat-model", stageModel.c_str()});
    const std::string ownUrns[3] = {VenueUrn(kVignetteUrn), VenueUrn(kColorCorrectionUrn),
                                        VenueUrn(kStageScriptUrn)};
    assets.push_back({ownUrns[0].c_str(), "vignette.dds", kVignetteFile, "", nullptr});
    assets.push_back({ownUrns[1].c_str(), "colorcorrection.dds", kColorCorrectionFile, "", nullptr});
    assets.push_back({ownUrns[2].c_str(), "EseVenueStage", "Scripts/EseVenueStage.lua", "lua-behavior", kStageScript});
    // Written with or without behaviours: only the block's entity comes and goes.
    const std::string swingUrn = VenueUrn(kBackdropSwingUrn);
    const std::string swingModel = worldgen::WriteFlatModel(BackdropSwingModel());
    assets.push_back(
        {swingUrn.c_str(), "BackdropSwing", "Models/BackdropSwing.flat", "corvanta-flat-model", swingModel.c_str()});
    const std::string holdUrn = VenueUrn(kBackdropHoldUrn);
    const std::string holdModel = worldgen::WriteFlatModel(BackdropHoldModel());
    assets.push_back(
        {holdUrn.c_str(), "BackdropHold", "Models/BackdropHold.flat", "corvanta-flat-model", holdModel.c_str()});
    const std::string streakUrn = VenueUrn(kBackdropBuildUpUrn);
    const std::string streakModel = worldgen::WriteFlatModel(BackdropBuildUpModel());
    assets.push_back({streakUrn.c_str(), "BackdropBuildUp", "Models/BackdropBuildUp.flat", "corvanta-flat-model",
                      streakModel.c_str()});
    const std::string followUrn = VenueUrn(kBackdropFollowUrn), focusUrn = VenueUrn(kBackdropFocusUrn);
    const std::string followModel = worldgen::WriteFlatModel(BackdropFollowModel());
    const std::string focusModel = worldgen::WriteFlatModel(BackdropFocusModel());
    assets.push_back({followUrn.c_str(), "BackdropFollow", "Models/BackdropFollow.flat", "corvanta-flat-model",
                      followModel.c_str()});
    assets.push_back(
        {focusUrn.c_str(), "BackdropFocus", "Models/BackdropFocus.flat", "corvanta-flat-model", focusModel.c_str()});
    const std::string scriptedUrns[3] = {VenueUrn(kScriptedCameraUrn), VenueUrn(kLocatorUrn),
                                         VenueUrn(kCustomLocatorUrn)};
    const std::string scriptedModels[3] = {worldgen::WriteFlatModel(ScriptedCameraModel()),
                                           worldgen::WriteFlatModel(LocatorModel()),
                                           worldgen::WriteFlatModel(CustomLocatorModel())};
    assets.push_back({scriptedUrns[0].c_str(), "ScriptedCamera", "Models/ScriptedCamera.flat", "corvanta-flat-model",
                      scriptedModels[0].c_str()});
    assets.push_back({scriptedUrns[1].c_str(), "CameraLocator", "Models/CameraLocator.flat", "corvanta-flat-model",
                      scriptedModels[1].c_str()});
    assets.push_back({scriptedUrns[2].c_str(), "CustomLocator", "Models/CustomLocator.flat", "corvanta-flat-model",
                      scriptedModels[2].c_str()});
    assets.insert(assets.end(), lights.assets.begin(), lights.assets.end());
    assets.insert(assets.end(), crowd.assets.begin(), crowd.assets.end());
    std::vector<std::string> finishUrns, finishPaths;
    AddFinishEffects(assets, finishUrns, finishPaths);
    assets.insert(assets.end(), objectEffects.assets.begin(), objectEffects.assets.end());
    assets.insert(assets.end(), texts.assets.begin(), texts.assets.end());
    assets.push_back({kVenueBlockUrn, "Venue", "Blocks/Venue.xblock", "", block.c_str()});
    const std::map<std::string, std::string> earlier = ReadMetadata(folder);
    reason = "cannot write its files";
    return worldgen::WriteWorldAssets(folder, assets) && MergeMetadata(folder, earlier) &&
           TurnOnPostEffects(folder, reason);
}

}  // namespace venuekit
