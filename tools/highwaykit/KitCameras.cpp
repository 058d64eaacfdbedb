// The stage cameras' flat models.
#include "tools/highwaykit/KitCameras.h"

namespace highwaykit {

namespace {

// Goes into the model as one mixin entry together with the name "TQCameraBot"; BotCameraModel
// passes the two side by side, so they have to change together.
constexpr uint32_t kCameraBotBuiltin = 0xF72B4110;
constexpr uint32_t kCameraDebugBuiltin = 0x643F69BC;

}  // namespace

// Has no mixins, properties or behaviours of its own. It is written so that the kCameraMixin
// reference in each stage camera's mixin list finds a model in the same folder.
worldgen::FlatModelText CameraMixinModel() { return {"Camera", kCameraMixin, {}, {}, {}}; }

// The builtin's name is used twice: as the second mixin, and as the source of the properties added
// through `own`. Passing a name that doesn't belong to builtinId would tie those properties to a
// different component than the mixin.
worldgen::FlatModelText StageCameraModel(const char* name, uint32_t id, const char* builtin, uint32_t builtinId) {
    worldgen::FlatModelText model{name, id, {{"Camera", kCameraMixin}, {builtin, builtinId, "BuiltinModel"}}, {}, {}};
    // This assignment replaces the whole list, so it has to come before the first push_back below.
    // These seven entries name no source.
    model.properties = {{"Position", 0xFD95CA52, "Point3", "<0, 0, 0>", "Mutable"},
                        {"Rotation", 0x68C7C29D, "Point3", "<0, 0, 0>", "Mutable"},
                        {"Scale", 0x2D7CAD2D, "Float32", "1", ""},
                        {"FieldOfView", 0x88B558F6, "Float32", "60", "Mutable"},
                        {"Orthographic", 0x2310D55E, "Boolean", "false", ""},
                        {"NearPlane", 0x1B3AF96A, "Float32", "0.5", ""},
                        {"FarPlane", 0x728A5A94, "Float32", "1000", ""}};
    const std::string source = builtin;
    // Every property added here is mutable and is marked as coming from the builtin, which sets it
    // apart from the placement properties above.
    const auto own = [&model, &source](const char* property, uint32_t propertyId, const char* type, const char* value) {
        model.properties.push_back({property, propertyId, type, value, "Mutable", source});
    };
    own("Player", 0xBCEFD851, "UInt16", "1");
    own("Active", 0xB2DEB2BB, "Boolean", "false");
    own("PlayerView", 0x38823B4F, "Boolean", "false");
    // The camera carries its model's own name, so BotCameraModel yields "BotCamera" and
    // DebugCameraModel yields "DebugCamera".
    own("CameraName", 0x825104B7, "String", name);
    return model;
}

worldgen::FlatModelText BotCameraModel() {
    // Begins with the finished stage camera and only appends to it, so the bot keeps the shared
    // placement and player properties.
    worldgen::FlatModelText model = StageCameraModel("BotCamera", kBotCameraModel, "TQCameraBot", kCameraBotBuiltin);
    const auto bot = [&model](const char* name, uint32_t id, const char* type, const char* value) {
        model.properties.push_back({name, id, type, value, "Mutable", "TQCameraBot"});
    };
    bot("PresetIndex", 0xA4759CFF, "UInt32", "0");
    bot("LookAhead", 0xA26CB968, "Float32", "10");
    bot("SideReferenceDistance", 0x0BD3B61C, "Float32", "20");
    // Acceleration, deceleration and reverse deceleration, near and far, of
    // the side and the neck controllers.
    const struct {
        // Near and far hold the same value in each pair (30, 13 and 40), and the neck's six values
        // repeat the side's.
        const char* name;
        uint32_t id;
        const char* value;
    } rates[12] = {{"SideAccelerationNear", 0x9EBAC96B, "30"}, {"SideAccelerationFar", 0xFD4340A4, "30"},
                   {"SideDecelerationNear", 0x5E12C664, "13"}, {"SideDecelerationFar", 0xC34BF3FF, "13"},
                   {"SideReverseNear", 0xB0BDC4F9, "40"},      {"SideReverseFar", 0x1DA6B414, "40"},
                   {"NeckAccelerationNear", 0x0290F577, "30"}, {"NeckAccelerationFar", 0xE53BF82C, "30"},
                   {"NeckDecelerationNear", 0x682A4ECC, "13"}, {"NeckDecelerationFar", 0xCE051E9B, "13"},
                   {"NeckReverseNear", 0x844C9A56, "40"},      {"NeckReverseFar", 0x95048581, "40"}};
    for (const auto& rate : rates) bot(rate.name, rate.id, "Float32", rate.value);
    // The game reaches the bot through these behaviours (the highway's
    // markers, the director's coming notes); an entity whose model lacks
    // one refuses the call.
    const struct {
        const char* name;
        uint32_t id;
    } behaviors[] = {{"Start", 0x6CE0D0DF},          {"Resume", 0x498F383F},        {"Pause", 0xFFB61AA3},
                     {"HoldFocus", 0xB2237F0F},      {"SnapToFocus", 0x011E53E8},   {"ResetMotionState", 0x532CB36E},
                     {"RestoreTuning", 0xAF798EF1},  {"FixedTuning", 0x6F7958EB},   {"SetupFraming", 0xBFF74458},
                     {"FrameNotes", 0x9AA64653}};
    // Each behaviour is entered as a builtin of "TQCameraBot", the same source name as the bot's
    // properties.
    for (const auto& behavior : behaviors)
        model.behaviors.push_back({behavior.name, behavior.id, "Builtin", "TQCameraBot", "Immediate", {}});
    return model;
}

// Adds nothing to the shared stage camera; only the builtin and the ids differ from the bot's
// starting point.
worldgen::FlatModelText DebugCameraModel() {
    return StageCameraModel("DebugCamera", kDebugCameraModel, "TQCameraDebug", kCameraDebugBuiltin);
}

}  // namespace highwaykit
