// The stage cameras' tick world, as a venue sets it up: three bot cameras
// with the content's rates and framing, and a background camera with six
// registered behaviours. The tick's trace test and the venue frame's bench
// build the same world from here; each brings its own entity world,
// session and clock (the test's play-test world, the bench's bare
// services) and spawns through it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "game/presentation/cameras/CameraBGAnimated.h"
#include "game/presentation/cameras/CameraBGAshamed.h"
#include "game/presentation/cameras/CameraBGBuildUp.h"
#include "game/presentation/cameras/CameraBGCustomize.h"
#include "game/presentation/cameras/CameraBGDebug.h"
#include "game/presentation/cameras/CameraBGPanning.h"
#include "game/presentation/cameras/CameraBackground.h"
#include "game/presentation/cameras/CameraBot.h"
#include "game/presentation/cameras/CameraService.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Streams/DataStream.h"

namespace cameratick {

constexpr int kBots = 3;

// The rates of the content's bot (across and along the neck).
constexpr float kRates[12] = {30, 60, 13, 26, 40, 80, 30, 60, 13, 26, 40, 80};

// The models' names and ids; the behaviours' models take the ids from
// kFirstBehaviourModel on, in the order of kBackdrop.
constexpr const char* kBotModel = "BotCamera";
constexpr const char* kBackgroundModel = "BackgroundCamera";
constexpr uint32_t kBotModelId = 6101, kBackgroundModelId = 6102, kFirstBehaviourModel = 6110;

// The model file's pieces.
inline std::string Number(uint32_t id) {
    return std::to_string(id);
}
// A property of the entity itself (not of a component).
inline std::string Own(uint32_t id, const char* name, const char* type, const char* value) {
    return "<property id=\"" + Number(id) + "\" name=\"" + name + "\" type=\"" + type + "\"><set value=\"" +
           value + "\"/><trait value=\"Mutable\"/></property>";
}
// A property that a builtin model's component keeps.
inline std::string Of(const char* source, uint32_t id, const char* name, const char* type, const char* value) {
    return "<property id=\"" + Number(id) + "\" name=\"" + name + "\" type=\"" + type + "\" source=\"" + source +
           "\"><set value=\"" + value + "\"/><trait value=\"Mutable\"/></property>";
}
inline std::string Builtin(const char* source, const char* name, uint32_t id) {
    return "<behavior id=\"" + Number(id) + "\" name=\"" + name + "\" type=\"Builtin\" source=\"" + source +
           "\"><trait value=\"Immediate\"/></behavior>";
}
inline std::string Mixin(const char* source, uint32_t modelId) {
    return "<mixin id=\"" + Number(modelId) + "\" name=\"" + source + "\" type=\"BuiltinModel\"/>";
}
inline std::string ModelText(const char* name, uint32_t id, const std::string& body) {
    return "<model id=\"" + Number(id) + "\" name=\"" + name + "\">" + body + "</model>";
}

// A camera's mixin, placement and field of view, player and activity.
inline std::string CameraBody(const char* source, uint32_t modelId) {
    return Mixin(source, modelId) + Own(kTQPositionProperty, "Position", "Point3", "60 0 25") +
           Own(kTQDirectionProperty, "Direction", "Point3", "0 0 0") +
           Own(kTQFieldOfViewProperty, "FieldOfView", "Float32", "60") +
           Of(source, ITQCameraImpl::kPlayerProperty, "Player", "UInt16", "1") +
           Of(source, ITQCameraImpl::kActiveProperty, "Active", "Boolean", "false");
}

inline std::string BotModel() {
    std::string bot = CameraBody("TQCameraBot", TQCameraBot::kModelID) +
                      Of("TQCameraBot", TQCameraBot::kPresetIndex, "Preset", "UInt32", "0") +
                      Of("TQCameraBot", TQCameraBot::kSideReferenceDistance, "SideReference", "Float32", "20");
    for (int i = 0; i < 12; ++i)
        bot += Of("TQCameraBot", TQCameraBot::kRateProperties[i], ("Rate" + std::to_string(i)).c_str(), "Float32",
                  std::to_string(kRates[i]).c_str());
    return ModelText(kBotModel, kBotModelId, bot);
}

inline std::string BackgroundModel() {
    const char* bg = "TQCameraBackground";
    const std::string background =
        Mixin(bg, TQCameraBackground::kModelID) + Own(kTQPositionProperty, "Position", "Point3", "0 -300 120") +
        Own(kTQDirectionProperty, "Direction", "Point3", "0 0 0") +
        Own(kTQFieldOfViewProperty, "FieldOfView", "Float32", "60") +
        Of(bg, TQCameraBackground::kUseAsCameraBackground, "UseAsCameraBackground", "Boolean", "true") +
        Builtin(bg, "Update", TQCameraBackground::kUpdate) +
        Builtin(bg, "RegisterBehavior", TQCameraBackground::kRegisterBehavior) +
        Builtin(bg, "UnregisterBehavior", TQCameraBackground::kUnregisterBehavior);
    return ModelText(kBackgroundModel, kBackgroundModelId, background);
}

// The backdrop's six behaviours, as a venue's content registers them: the
// ambient swing, which takes the camera; a streak turn and a look-away in
// modes of their own that are never offered (no notes are counted, the
// look-away is for another flow); an actor follower without actors, a focus
// move that is switched off and a debug hold without a debug camera.
struct BackdropBehaviour {
    const char* model;
    const char* source;
    uint32_t builtin;
    const char* mode;
    bool enabled;
};
constexpr BackdropBehaviour kBackdrop[6] = {
    {"Swing", "TQCameraBGBehavior_Panning", TQCameraBGBehavior_Panning::kModelID, "Ambient", true},
    {"Streak", "TQCameraBGBehavior_BuildUp", TQCameraBGBehavior_BuildUp::kModelID, "Streak", true},
    {"LookAway", "TQCameraBGBehavior_Ashamed", TQCameraBGBehavior_Ashamed::kModelID, "Ashamed", true},
    {"Follow", "TQCameraBGBehavior_Animated", TQCameraBGBehavior_Animated::kModelID, "Presentation", true},
    {"Focus", "TQCameraBGBehavior_Customize", TQCameraBGBehavior_Customize::kModelID, "Ambient", false},
    {"Hold", "TQCameraBGBehavior_Debug", TQCameraBGBehavior_Debug::kModelID, "Ambient", true},
};

inline std::string BehaviourModel(const BackdropBehaviour& b, uint32_t id) {
    using B = TQCameraBGBehavior;
    std::string body = Mixin(b.source, b.builtin) + Own(kTQPositionProperty, "Position", "Point3", "0 -300 120") +
                       Own(kTQDirectionProperty, "Direction", "Point3", "0 0 40") +
                       Of(b.source, B::kEnabled, "Enabled", "Boolean", b.enabled ? "true" : "false") +
                       Of(b.source, B::kMode, "Mode", "String", b.mode) +
                       Of(b.source, B::kExclusive, "Exclusive", "Boolean", "false") + "<property id=\"" +
                       Number(B::kAvailableFor) + "\" name=\"AvailableFor\" type=\"AssocString\" source=\"" +
                       b.source + "\"><trait value=\"Mutable\"/></property>" +
                       Of(b.source, B::kIsReady, "IsReady", "Boolean", "false") +
                       Of(b.source, B::kIsAvailable, "IsAvailable", "Boolean", "false") +
                       Of(b.source, B::kIsRunning, "IsRunning", "Boolean", "false");
    for (const auto& [name, behaviour] : {std::pair<const char*, uint32_t>{"Prepare", B::kPrepare},
                                          {"Reset", B::kReset},
                                          {"Activate", B::kActivate},
                                          {"Deactivate", B::kDeactivate},
                                          {"Update", B::kUpdate}})
        body += Builtin(b.source, name, behaviour);
    return ModelText(b.model, id, body);
}

template <typename C>
C* Component(tun::Entity* entity) {
    tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(C::kClassID);
    return tov::QueryInterfaceAs<C>(found.Get());
}
inline TQCameraBGBehavior* AnyBehaviour(tun::Entity* entity) {
    if (auto* c = Component<TQCameraBGBehavior_Panning>(entity)) return c;
    if (auto* c = Component<TQCameraBGBehavior_BuildUp>(entity)) return c;
    if (auto* c = Component<TQCameraBGBehavior_Ashamed>(entity)) return c;
    if (auto* c = Component<TQCameraBGBehavior_Animated>(entity)) return c;
    if (auto* c = Component<TQCameraBGBehavior_Customize>(entity)) return c;
    return Component<TQCameraBGBehavior_Debug>(entity);
}

// A spawned bot becomes the given player's and frames the neck's middle
// (30 units either way across it, no spans).
inline void FrameBot(tun::Entity* entity, TQCameraBot* camera, uint16_t player) {
    entity->SetPropertyValue(ITQCameraImpl::kPlayerProperty, &player, tun::UInt16Type::kDataType);
    tov::DataStream setup;
    for (const float v : {0.0f, 0.0f, 0.0f, 0.0f, -30.0f, 0.0f, 0.0f, 30.0f, 0.0f, 0.0f, 0.0f, 0.0f})
        setup.WriteFloat32(v);
    setup.WriteUInt8(0);
    setup.Reset();
    camera->InvokeBehavior(TQCameraBot::kSetupFraming, &setup);
}

// Points a spawned behaviour of the backdrop at the background camera and
// registers it; the swing (whose id goes to `swing`) turns 10 to 20 degrees
// either way about z at 8 a second with half-second pauses, the debug hold
// knows the service and the look-away is for another flow. False if the
// entity is not one of the six or the look-away's flow was refused.
inline bool SetUpBackdropBehaviour(tun::Entity* entity, const BackdropBehaviour& b, tun::EntityID background,
                                   TQCameraService* service, tun::EntityID& swing) {
    if (auto* panning = Component<TQCameraBGBehavior_Panning>(entity)) {
        panning->m_rotationSpeed = 8.0f;
        panning->m_pauseRangeA = panning->m_pauseRangeB = {0.5f, 0.5f};
        const tov::Point2 ranges[2] = {{-20.0f, -10.0f}, {10.0f, 20.0f}};
        entity->SetPropertyValueByKey(TQCameraBGBehavior_Panning::kZAngleRanges, "0", &ranges[0],
                                      tun::Point2Type::kDataType);
        entity->SetPropertyValueByKey(TQCameraBGBehavior_Panning::kZAngleRanges, "1", &ranges[1],
                                      tun::Point2Type::kDataType);
        swing = entity->GetID();
    }
    if (auto* debug = Component<TQCameraBGBehavior_Debug>(entity)) debug->SetCameraService(service);
    const tov::utf8string otherFlow("Finale");
    if (b.builtin == TQCameraBGBehavior_Ashamed::kModelID &&
        entity->SetPropertyValueByKey(TQCameraBGBehavior::kAvailableFor, "0", &otherFlow,
                                      tun::StringType::kDataType) != 0)
        return false;
    TQCameraBGBehavior* behaviour = AnyBehaviour(entity);
    if (behaviour == nullptr) return false;
    behaviour->m_cameraBackground = background;
    behaviour->OnLifecycleEnd(3);
    return true;
}

// Bound as the frame's camera background, as at a venue's set-up (unbound,
// it would not step), and its ambient run started.
inline bool StartBackdrop(TQCameraBackground* backdrop) {
    backdrop->Bind();
    return backdrop->InvokeBehavior(TQCameraBackground::kStart, nullptr) &&
           backdrop->InvokeBehavior(TQCameraBackground::kStartAmbient, nullptr);
}

}  // namespace cameratick
