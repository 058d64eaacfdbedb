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
#include <iterator>
#include <string>
#include <vector>

#include "CameraTestWorld.h"
#include "CameraTickWorld.h"
#include "game/presentation/cameras/CameraBackground.h"
#include "game/presentation/cameras/CameraBot.h"
#include "tov/Math/Random.h"
#include "tov/Streams/DataStream.h"

namespace {

using namespace cameratest;

using cameratick::kBackdrop;
using cameratick::kBots;

constexpr float kFrame = 1.0f / 60.0f;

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
        ASSERT_NE(world.AddModel(cameratick::BotModel()), nullptr);
        ASSERT_NE(world.AddModel(cameratick::BackgroundModel()), nullptr);
        uint32_t modelId = cameratick::kFirstBehaviourModel;
        for (const cameratick::BackdropBehaviour& b : kBackdrop)
            ASSERT_NE(world.AddModel(cameratick::BehaviourModel(b, modelId++)), nullptr);

        for (int i = 0; i < kBots; ++i) {
            tun::EntityPtr entity = Spawn(cameratick::kBotModel);
            ASSERT_NE(entity, nullptr);
            TQCameraBot* camera = Camera<TQCameraBot>(entity.Get());
            ASSERT_NE(camera, nullptr);
            cameratick::FrameBot(entity.Get(), camera, static_cast<uint16_t>(i + 1));
            // Every third frame asks for tracking (the lag's zoom).
            if (i == 1) camera->InvokeBehavior(TQCameraBot::kStart, nullptr);
            SetActive(entity.Get(), true);
            bots.push_back(camera);
            entitiesKept.push_back(entity);
        }
        backgroundEntity = Spawn(cameratick::kBackgroundModel);
        ASSERT_NE(backgroundEntity, nullptr);
        backdrop = Camera<TQCameraBackground>(backgroundEntity.Get());
        ASSERT_NE(backdrop, nullptr);
        session.flow = backgroundEntity.Get();
        for (const cameratick::BackdropBehaviour& b : kBackdrop) {
            tun::EntityPtr entity = Spawn(b.model);
            ASSERT_NE(entity, nullptr);
            ASSERT_TRUE(cameratick::SetUpBackdropBehaviour(entity.Get(), b, backgroundEntity->GetID(), service.Get(),
                                                           swing));
            entitiesKept.push_back(entity);
        }
        ASSERT_TRUE(cameratick::StartBackdrop(backdrop));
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
