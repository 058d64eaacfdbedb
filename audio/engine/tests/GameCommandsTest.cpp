// The game's posting calls on a running engine: name hashing, the checks
// made before anything is queued, what the messages carry, and the registry
// and listeners they change on the audio thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/CommandMessages.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/GlobalLimits.h"
#include "audio/engine/core/Listener.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/UniqueID.h"

namespace {

std::mutex g_recordedLock;
std::vector<std::vector<uint8_t>> g_recorded;

void RecordCommand(const AuCommandMsg* message) {
    std::lock_guard<std::mutex> guard(g_recordedLock);
    const auto* bytes = reinterpret_cast<const uint8_t*>(message);
    g_recorded.emplace_back(bytes, bytes + message->size);
}

std::vector<std::vector<uint8_t>> Recorded() {
    std::lock_guard<std::mutex> guard(g_recordedLock);
    return g_recorded;
}

template <typename Message>
Message As(const std::vector<uint8_t>& bytes) {
    Message message{};
    std::memcpy(&message, bytes.data(), std::min(bytes.size(), sizeof(message)));
    return message;
}

// The types the tests watch, which have no handler of their own yet.
constexpr uint16_t kWatched[] = {AuCmd_SetRTPC, AuCmd_SetRTPCWithTransition, AuCmd_SetState,
                                 AuCmd_StopAll, AuCmd_SourcePlugin,          AuCmd_SetEffectParam};

class GameCommands : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_recorded.clear();
        ASSERT_EQ(Start(), AU_Success);
        for (uint16_t type : kWatched) CAuAudioMgr::SetCommandHandler(type, RecordCommand, nullptr);
    }
    void TearDown() override {
        EngineTest::TearDown();
        for (uint16_t type : kWatched) CAuAudioMgr::SetCommandHandler(type, nullptr, nullptr);
    }
};

TEST(NameHashing, NamesHashAsFnv1OfTheirLowerCase) {
    using AU::SoundEngine::GetIDFromString;
    struct Row {
        const char* name;
        AuUniqueID id;
    };
    for (const Row& row : {Row{"a", 0x050C5D7Eu}, Row{"none", 0x2CA33BDBu}, Row{"", 0x811C9DC5u},
                           Row{"NONE", 0x2CA33BDBu}, Row{nullptr, 0u}}) {
        SCOPED_TRACE(row.name != nullptr ? row.name : "(null)");
        EXPECT_EQ(GetIDFromString(row.name), row.id);
    }
    EXPECT_EQ(GetIDFromString("Play_Crowd_Cheer"), GetIDFromString("PLAY_crowd_CHEER"));
    EXPECT_EQ(GetIDFromString(L"Play_Crowd_Cheer"), GetIDFromString("Play_Crowd_Cheer"));
    EXPECT_EQ(GetIDFromString(static_cast<const wchar_t*>(nullptr)), 0u);
    // Only A-Z fold: other bytes hash as they are.
    EXPECT_NE(GetIDFromString("\xC9t\xE9"), GetIDFromString("\xE9t\xE9"));
    const std::string longName(300, 'x');
    EXPECT_EQ(GetIDFromString(longName.c_str()), GetIDFromString(longName.substr(0, 259).c_str()));
    EXPECT_NE(GetIDFromString(longName.substr(0, 258).c_str()),
              GetIDFromString(longName.substr(0, 259).c_str()));
}

TEST_F(GameCommands, ArgumentsAreCheckedBeforeAnythingIsQueued) {
    using namespace AU::SoundEngine;
    std::vector<AuSoundPosition> positions(85);
    const AuEnvironmentValue five[5] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}};
    const AuEnvironmentValue twice[2] = {{7, 0.5f}, {7, 0.2f}};
    struct Row {
        const char* call;
        AURESULT result;
        AURESULT expected;
    };
    const Row rows[] = {
        {"85 positions",
         SetMultiplePositions(3, positions.data(), 85, MultiPositionType_MultiSources), AU_Fail},
        {"a position type of 3",
         SetMultiplePositions(3, positions.data(), 1, static_cast<MultiPositionType>(3)),
         AU_InvalidParameter},
        {"positions missing", SetMultiplePositions(3, nullptr, 2, MultiPositionType_MultiSources),
         AU_InvalidParameter},
        {"attenuation scaling 0", SetAttenuationScalingFactor(3, 0.0f), AU_InvalidParameter},
        {"listener scaling -1", SetListenerScalingFactor(0, -1.0f), AU_InvalidParameter},
        {"five environments", SetGameObjectEnvironmentsValues(3, five, 5), AU_InvalidParameter},
        {"one environment twice", SetGameObjectEnvironmentsValues(3, twice, 2),
         AU_InvalidParameter},
        {"register 0", RegisterGameObj(0), AU_Fail},
        {"register -1", RegisterGameObj(AU_INVALID_GAME_OBJECT, "all"), AU_Fail},
        {"unregister 0", UnregisterGameObj(0), AU_Fail},
        {"position of object 0", SetPosition(0, AuSoundPosition{}), AU_Fail},
        {"a null name", SetRTPCValue(static_cast<const char*>(nullptr), 1.0f), AU_IDNotFound},
        {"a null state", SetState("Music", static_cast<const char*>(nullptr)), AU_IDNotFound},
        {"a null value", SetEffectParam(1, 2, nullptr), AU_InvalidParameter},
        {"threshold -96.4", SetVolumeThreshold(-96.4f), AU_InvalidParameter},
        {"threshold 0.1", SetVolumeThreshold(0.1f), AU_InvalidParameter},
        {"no voices", SetMaxNumVoicesLimit(0), AU_InvalidParameter},
        {"monitor", AU::Monitor::PostString("hello", 0), AU_NotCompatible},
        {"output capture", StartOutputCapture("out.wav"), AU_NotCompatible},
    };
    for (const Row& row : rows) EXPECT_EQ(row.result, row.expected) << row.call;
    EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
    EXPECT_EQ(AU::Monitor::GetTimeStamp(), 0u);

    // The edges that pass: 84 positions fill one message, none need no array.
    EXPECT_EQ(SetMultiplePositions(3, positions.data(), 84, MultiPositionType_MultiSources),
              AU_Success);
    EXPECT_EQ(SetMultiplePositions(3, nullptr, 0, MultiPositionType_SingleSource), AU_Success);
    EXPECT_EQ(SetVolumeThreshold(0.0f), AU_Success);
    EXPECT_EQ(GetVolumeThreshold(), 0.0f);
    EXPECT_EQ(GetVolumeThresholdLinear(), 1.0f);
}

TEST_F(GameCommands, MessagesCarryWhatTheCallsSaid) {
    using namespace AU::SoundEngine;
    const AuUniqueID volume = GetIDFromString("Crowd_Volume");
    ASSERT_EQ(SetRTPCValue(volume, 0.5f, 7), AU_Success);
    ASSERT_EQ(SetRTPCValue("Crowd_Volume", 0.25f, AU_INVALID_GAME_OBJECT, 100,
                           AuCurveInterpolation_SCurve),
              AU_Success);
    ASSERT_EQ(SetState("Music", "None"), AU_Success);
    ASSERT_EQ(SetState("Music", "Song"), AU_Success);
    const float value = 0.75f;
    ASSERT_EQ(SetEffectParam(31, 4, &value), AU_Success);
    const AuPlayingID first = PlaySourcePlugin(110, 256, 7);
    const AuPlayingID second = PlaySourcePlugin(110, 256, 7);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(second, first + 1);
    Flush();

    const auto recorded = Recorded();
    ASSERT_EQ(recorded.size(), 7u);
    EXPECT_EQ(recorded[0].size(), 20u);  // type 2: no transition
    const auto plain = As<AuMsgSetRTPC>(recorded[0]);
    EXPECT_EQ(plain.head.type, AuCmd_SetRTPC);
    EXPECT_EQ(plain.rtpc, volume);
    EXPECT_EQ(plain.value, 0.5f);
    EXPECT_EQ(plain.object, 7u);
    const auto faded = As<AuMsgSetRTPC>(recorded[1]);
    EXPECT_EQ(faded.head.type, AuCmd_SetRTPCWithTransition);
    EXPECT_EQ(recorded[1].size(), 28u);
    EXPECT_EQ(faded.transition.timeMs, 100);
    EXPECT_EQ(faded.transition.curve, AuCurveInterpolation_SCurve);
    EXPECT_EQ(As<AuMsgSetState>(recorded[2]).state, 0u);  // "none" travels as 0
    EXPECT_EQ(As<AuMsgSetState>(recorded[3]).state, GetIDFromString("Song"));
    const auto parameter = As<AuMsgSetEffectParam>(recorded[4]);
    float carried;
    std::memcpy(&carried, parameter.value, sizeof(carried));
    EXPECT_EQ(carried, 0.75f);
    EXPECT_EQ(parameter.parameter, 4u);
    const auto plugin = As<AuMsgSourcePlugin>(recorded[5]);
    EXPECT_EQ(plugin.playingId, first);
    EXPECT_EQ(plugin.companyId, 256u);
    EXPECT_EQ(plugin.stop, 0u);

    // Stopping everything needs no RenderAudio of its own.
    StopAll();
    for (int i = 0; i < 5000 && Recorded().size() < 8; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Recorded().size(), 8u);
    EXPECT_EQ(As<AuMsgObject>(Recorded()[7]).object, AU_INVALID_GAME_OBJECT);
}

TEST_F(GameCommands, GameObjectsAndListenersChangeOnTheAudioThread) {
    using namespace AU::SoundEngine;
    // A position set before the object exists is lost, even in one batch.
    ASSERT_EQ(SetPosition(6, AuSoundPosition{{1, 1, 1}, {0, 0, 1}}), AU_Success);
    ASSERT_EQ(RegisterGameObj(6), AU_Success);
    ASSERT_EQ(RegisterGameObj(5, "guitar amp"), AU_Success);
    ASSERT_EQ(SetPosition(5, AuSoundPosition{{2, 0, 3}, {0, 0, 1}}, 1), AU_Success);
    const AuSoundPosition crowd[3] = {
        {{-5, 0, 9}, {0, 0, -1}}, {{0, 0, 9}, {0, 0, -1}}, {{5, 0, 9}, {0, 0, -1}}};
    ASSERT_EQ(SetMultiplePositions(9, crowd, 3, MultiPositionType_MultiSources), AU_Success);
    ASSERT_EQ(RegisterGameObj(9), AU_Success);
    ASSERT_EQ(SetMultiplePositions(9, crowd, 3, MultiPositionType_MultiSources), AU_Success);
    ASSERT_EQ(SetActiveListeners(5, 3), AU_Success);
    const AuEnvironmentValue sends[2] = {{21, 0.5f}, {22, 0.0f}};
    ASSERT_EQ(SetGameObjectEnvironmentsValues(5, sends, 2), AU_Success);
    ASSERT_EQ(SetGameObjectDryLevelValue(5, 0.3f), AU_Success);
    ASSERT_EQ(SetAttenuationScalingFactor(5, 2.0f), AU_Success);
    ASSERT_EQ(SetObjectObstructionAndOcclusion(5, 1, 0.5f, 0.25f), AU_Success);
    const AuListenerPosition ear{{0, 0, 2}, {0, 1, 0}, {1, 2, 3}};
    ASSERT_EQ(SetListenerPosition(ear, 1), AU_Success);
    const AuSpeakerVolumes volumes{-3, -3, 0, -6, -6, -96};
    ASSERT_EQ(SetListenerSpatialization(1, false, &volumes), AU_Success);
    ASSERT_EQ(SetListenerPipeline(1, false, true), AU_Success);
    ASSERT_EQ(SetListenerScalingFactor(1, 4.0f), AU_Success);
    Flush();

    {
        tov::ScopedLock global(AuGlobalLock());
        EXPECT_EQ(g_pRegistryMgr->NumObjects(), 4u);  // 0, 5, 6, 9
        CAuRegisteredObj* late = g_pRegistryMgr->GetObjAndAddref(6);
        ASSERT_NE(late, nullptr);
        EXPECT_EQ(late->NumPositions(), 0u);
        late->Release();
        CAuRegisteredObj* amp = g_pRegistryMgr->GetObjAndAddref(5);
        ASSERT_NE(amp, nullptr);
        ASSERT_EQ(amp->NumPositions(), 1u);
        EXPECT_EQ(amp->Positions()[0].position.z, 3.0f);
        EXPECT_EQ(amp->PositionListener(), 1);
        EXPECT_EQ(amp->ListenerMask(), 3u);
        EXPECT_EQ(amp->EnvironmentValues()[0].environmentId, 21u);
        EXPECT_EQ(amp->EnvironmentValues()[1].environmentId, 0u);
        EXPECT_EQ(amp->DryLevel(), 0.3f);
        EXPECT_EQ(amp->AttenuationScaling(), 2.0f);
        EXPECT_FLOAT_EQ(amp->Obstruction(1), 127.0f / 255.0f);
        amp->Release();
        CAuRegisteredObj* stands = g_pRegistryMgr->GetObjAndAddref(9);
        ASSERT_NE(stands, nullptr);
        EXPECT_EQ(stands->NumPositions(), 3u);
        EXPECT_EQ(stands->PositionType(), MultiPositionType_MultiSources);
        EXPECT_EQ(stands->Positions()[2].position.x, 5.0f);
        stands->Release();

        AuListenerPosition stored;
        ASSERT_EQ(CAuListener::GetPosition(1, stored), AU_Success);
        EXPECT_EQ(stored.front.z, 1.0f);  // normalised
        EXPECT_EQ(stored.position.y, 2.0f);
        bool spatialized = true;
        AuSpeakerVolumes kept{};
        ASSERT_EQ(CAuListener::GetSpatialization(1, spatialized, kept), AU_Success);
        EXPECT_FALSE(spatialized);
        EXPECT_EQ(kept.rearLeft, -6.0f);
        EXPECT_EQ(CAuListener::AudioListenerMask() & 2u, 0u);
        EXPECT_EQ(CAuListener::MotionListenerMask(), 2u);
        EXPECT_EQ(CAuListener::GetScalingFactor(1), 4.0f);
    }

    ASSERT_EQ(UnregisterGameObj(6), AU_Success);
    Flush();
    {
        tov::ScopedLock global(AuGlobalLock());
        EXPECT_EQ(g_pRegistryMgr->NumObjects(), 3u);
    }
    ASSERT_EQ(UnregisterAllGameObj(), AU_Success);
    Flush();
    tov::ScopedLock global(AuGlobalLock());
    EXPECT_EQ(g_pRegistryMgr->NumObjects(), 1u);
}

}  // namespace
