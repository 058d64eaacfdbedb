// The stage cameras' tick over many frames, as a venue runs it: three bots
// flying after coming notes that move every frame and a background camera
// stepping six registered behaviours (the swing filming, the others polled),
// with each frame's placements, the active behaviour and the mode folded
// into one digest. The digest was taken from the tick before its per-frame
// shortcuts (the calls' direct road, the behaviours' kept answers): any
// shortcut that changes a bit of a placement, the order of the swing's draws
// or the choice of behaviour changes it. (The digest holds for this
// compiler and maths library: a change of either may move the last bits of
// the swing's cosines, and the digest is then taken again from a tick known
// to be unchanged.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CameraTestWorld.h"
#include "game/presentation/cameras/CameraBGAnimated.h"
#include "game/presentation/cameras/CameraBGAshamed.h"
#include "game/presentation/cameras/CameraBGBuildUp.h"
#include "game/presentation/cameras/CameraBGCustomize.h"
#include "game/presentation/cameras/CameraBGDebug.h"
#include "game/presentation/cameras/CameraBGPanning.h"
#include "game/presentation/cameras/CameraBackground.h"
#include "game/presentation/cameras/CameraBot.h"
#include "tov/Math/Random.h"
#include "tov/Streams/DataStream.h"

namespace {

using namespace cameratest;

constexpr int kBots = 3;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kRates[12] = {30, 60, 13, 26, 40, 80, 30, 60, 13, 26, 40, 80};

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

// FNV-1a over the bytes of each value.
class Digest {
public:
    template <typename T>
    void Add(const T& value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (const unsigned char b : bytes) m_hash = (m_hash ^ b) * 0x100000001B3ull;
    }
    void Add(const tov::Point3& p) {
        Add(p.x);
        Add(p.y);
        Add(p.z);
    }
    void AddText(const tov::utf8string& text) {
        for (const char c : std::string(text.c_str())) Add(c);
        Add('\0');
    }
    uint64_t Value() const { return m_hash; }

private:
    uint64_t m_hash = 0xCBF29CE484222325ull;
};

class CameraTickTraceTest : public World {
protected:
    void SetUp() override {
        tov::SRand(12345);
        std::string bot = Mixin("TQCameraBot", TQCameraBot::kModelID) + Placement("60 0 25", "0 0 0") +
                          BaseProperties("TQCameraBot") +
                          Of("TQCameraBot", TQCameraBot::kPresetIndex, "Preset", "UInt32", "0") +
                          Of("TQCameraBot", TQCameraBot::kSideReferenceDistance, "SideReference", "Float32", "20");
        for (int i = 0; i < 12; ++i)
            bot += Of("TQCameraBot", TQCameraBot::kRateProperties[i], ("Rate" + std::to_string(i)).c_str(),
                      "Float32", std::to_string(kRates[i]).c_str());
        const char* bg = "TQCameraBackground";
        const std::string background =
            Mixin(bg, TQCameraBackground::kModelID) + Placement("0 -300 120", "0 0 0") +
            Of(bg, TQCameraBackground::kUseAsCameraBackground, "UseAsCameraBackground", "Boolean", "true") +
            BuiltinBehavior(bg, "Update", TQCameraBackground::kUpdate) +
            BuiltinBehavior(bg, "RegisterBehavior", TQCameraBackground::kRegisterBehavior) +
            BuiltinBehavior(bg, "UnregisterBehavior", TQCameraBackground::kUnregisterBehavior);
        ASSERT_NE(world.AddModel(gameworld::Model("BotCamera", 6101, bot)), nullptr);
        ASSERT_NE(world.AddModel(gameworld::Model("BackgroundCamera", 6102, background)), nullptr);
        uint32_t modelId = 6110;
        for (const BackdropBehaviour& b : kBackdrop)
            ASSERT_NE(world.AddModel(BehaviourModel(b, modelId++)), nullptr);

        for (int i = 0; i < kBots; ++i) {
            tun::EntityPtr entity = Spawn("BotCamera");
            ASSERT_NE(entity, nullptr);
            TQCameraBot* camera = Camera<TQCameraBot>(entity.Get());
            ASSERT_NE(camera, nullptr);
            const uint16_t player = static_cast<uint16_t>(i + 1);
            entity->SetPropertyValue(ITQCameraImpl::kPlayerProperty, &player, tun::UInt16Type::kDataType);
            tov::DataStream setup;
            for (const float v : {0.0f, 0.0f, 0.0f, 0.0f, -30.0f, 0.0f, 0.0f, 30.0f, 0.0f, 0.0f, 0.0f, 0.0f})
                setup.WriteFloat32(v);
            setup.WriteUInt8(0);
            setup.Reset();
            camera->InvokeBehavior(TQCameraBot::kSetupFraming, &setup);
            // Every third frame asks for tracking (the lag's zoom).
            if (i == 1) camera->InvokeBehavior(TQCameraBot::kStart, nullptr);
            SetActive(entity.Get(), true);
            bots.push_back(camera);
            entitiesKept.push_back(entity);
        }
        backgroundEntity = Spawn("BackgroundCamera");
        ASSERT_NE(backgroundEntity, nullptr);
        backdrop = Camera<TQCameraBackground>(backgroundEntity.Get());
        ASSERT_NE(backdrop, nullptr);
        session.flow = backgroundEntity.Get();
        for (const BackdropBehaviour& b : kBackdrop) {
            tun::EntityPtr entity = Spawn(b.model);
            ASSERT_NE(entity, nullptr);
            if (auto* panning = Component<TQCameraBGBehavior_Panning>(entity.Get())) {
                panning->m_rotationSpeed = 8.0f;
                panning->m_pauseRangeA = panning->m_pauseRangeB = {0.5f, 0.5f};
                const tov::Point2 ranges[2] = {{-20.0f, -10.0f}, {10.0f, 20.0f}};
                entity->SetPropertyValueByKey(TQCameraBGBehavior_Panning::kZAngleRanges, "0", &ranges[0],
                                              tun::Point2Type::kDataType);
                entity->SetPropertyValueByKey(TQCameraBGBehavior_Panning::kZAngleRanges, "1", &ranges[1],
                                              tun::Point2Type::kDataType);
                swing = entity->GetID();
            }
            if (auto* debug = Component<TQCameraBGBehavior_Debug>(entity.Get())) debug->SetCameraService(service.Get());
            if (b.builtin == TQCameraBGBehavior_Ashamed::kModelID) {
                const tov::utf8string otherFlow("Finale");
                ASSERT_EQ(entity->SetPropertyValueByKey(TQCameraBGBehavior::kAvailableFor, "0", &otherFlow,
                                                        tun::StringType::kDataType),
                          0);
            }
            TQCameraBGBehavior* behaviour = AnyBehaviour(entity.Get());
            ASSERT_NE(behaviour, nullptr);
            behaviour->m_cameraBackground = backgroundEntity->GetID();
            behaviour->OnLifecycleEnd(3);
            entitiesKept.push_back(entity);
        }
        backdrop->Bind();
        ASSERT_TRUE(backdrop->InvokeBehavior(TQCameraBackground::kStart, nullptr));
        ASSERT_TRUE(backdrop->InvokeBehavior(TQCameraBackground::kStartAmbient, nullptr));
        ASSERT_EQ(backdrop->GetRegistry().size(), std::size(kBackdrop));
    }
    void TearDown() override {
        for (const tun::EntityPtr& entity : entitiesKept) world.entities->RemoveEntity(entity.Get());
        if (backgroundEntity != nullptr) world.entities->RemoveEntity(backgroundEntity.Get());
        service->OnShutdown();
    }

    // One frame: the clock, each bot's coming notes, the service's tick.
    void Tick(uint32_t frame) {
        session.now += kFrame;
        session.songTime = session.now;
        for (int i = 0; i < kBots; ++i) {
            const float low = 8.0f * std::sin(0.02f * float(frame) + float(i));
            tov::DataStream notes;
            notes.WriteFloat32(0.0f);
            notes.WriteUInt8(frame % 3 == 0 ? 1 : 0);
            for (const float v : {0.0f, low - 4.0f, 0.0f, 0.0f, low + 4.0f + float(frame % 7), 0.0f, 0.0f, 0.0f,
                                  0.0f})
                notes.WriteFloat32(v);
            notes.WriteUInt16(0);
            notes.Reset();
            bots[static_cast<size_t>(i)]->InvokeBehavior(TQCameraBot::kFrameNotes, &notes);
        }
        service->OnTick();
    }

    static std::string BehaviourModel(const BackdropBehaviour& b, uint32_t id) {
        using B = TQCameraBGBehavior;
        std::string body = Mixin(b.source, b.builtin) + Placement("0 -300 120", "0 0 40") +
                           Of(b.source, B::kEnabled, "Enabled", "Boolean", b.enabled ? "true" : "false") +
                           Of(b.source, B::kMode, "Mode", "String", b.mode) +
                           Of(b.source, B::kExclusive, "Exclusive", "Boolean", "false") +
                           "<property id=\"" + Hex(B::kAvailableFor) +
                           "\" name=\"AvailableFor\" type=\"AssocString\" source=\"" + b.source +
                           "\"><trait value=\"Mutable\"/></property>" +
                           Of(b.source, B::kIsReady, "IsReady", "Boolean", "false") +
                           Of(b.source, B::kIsAvailable, "IsAvailable", "Boolean", "false") +
                           Of(b.source, B::kIsRunning, "IsRunning", "Boolean", "false");
        for (const auto& [name, behaviour] : {std::pair<const char*, uint32_t>{"Prepare", B::kPrepare},
                                              {"Reset", B::kReset},
                                              {"Activate", B::kActivate},
                                              {"Deactivate", B::kDeactivate},
                                              {"Update", B::kUpdate}})
            body += BuiltinBehavior(b.source, name, behaviour);
        return gameworld::Model(b.model, id, body);
    }
    template <typename C>
    static C* Component(tun::Entity* entity) {
        tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(C::kClassID);
        return tov::QueryInterfaceAs<C>(found.Get());
    }
    static TQCameraBGBehavior* AnyBehaviour(tun::Entity* entity) {
        if (auto* c = Component<TQCameraBGBehavior_Panning>(entity)) return c;
        if (auto* c = Component<TQCameraBGBehavior_BuildUp>(entity)) return c;
        if (auto* c = Component<TQCameraBGBehavior_Ashamed>(entity)) return c;
        if (auto* c = Component<TQCameraBGBehavior_Animated>(entity)) return c;
        if (auto* c = Component<TQCameraBGBehavior_Customize>(entity)) return c;
        return Component<TQCameraBGBehavior_Debug>(entity);
    }

    std::vector<TQCameraBot*> bots;
    std::vector<tun::EntityPtr> entitiesKept;
    tun::EntityPtr backgroundEntity;
    TQCameraBackground* backdrop = nullptr;
    tun::EntityID swing = 0;
};

TEST_F(CameraTickTraceTest, SixHundredFramesOfPlacementsAndChoicesKeepTheirDigest) {
    Digest digest;
    tov::Point3 firstBot = Read(entitiesKept[0].Get(), kTQPositionProperty);
    tov::Point3 firstBackground = Read(backgroundEntity.Get(), kTQDirectionProperty);
    int frames = 0, swingFrames = 0, backgroundTurns = 0;
    tov::Point3 lastBackground = firstBackground;
    for (uint32_t frame = 1; frame <= 600; ++frame) {
        Tick(frame);
        for (int i = 0; i < kBots; ++i) {
            tun::Entity* entity = entitiesKept[static_cast<size_t>(i)].Get();
            digest.Add(Read(entity, kTQPositionProperty));
            digest.Add(Read(entity, kTQDirectionProperty));
        }
        const tov::Point3 direction = Read(backgroundEntity.Get(), kTQDirectionProperty);
        digest.Add(Read(backgroundEntity.Get(), kTQPositionProperty));
        digest.Add(direction);
        digest.Add(backdrop->GetActiveBehavior());
        digest.Add(backdrop->IsBehaviorActive());
        digest.AddText(backdrop->GetMode());
        for (const auto& [id, entry] : backdrop->GetRegistry()) {
            digest.Add(id);
            digest.Add(entry.available);
        }
        ++frames;
        if (backdrop->GetActiveBehavior() == swing) ++swingFrames;
        if (direction.x != lastBackground.x || direction.y != lastBackground.y || direction.z != lastBackground.z)
            ++backgroundTurns;
        lastBackground = direction;
    }
    // The trace is of a tick that does something: the bots flew, the swing
    // filmed throughout and turned the camera on most frames.
    const tov::Point3 lastBot = Read(entitiesKept[0].Get(), kTQPositionProperty);
    EXPECT_TRUE(lastBot.x != firstBot.x || lastBot.y != firstBot.y || lastBot.z != firstBot.z);
    EXPECT_EQ(swingFrames, frames);
    EXPECT_GT(backgroundTurns, 300);
    EXPECT_EQ(digest.Value(), 0x83DA9D9A247757C7ull) << std::hex << digest.Value();
}

}  // namespace
