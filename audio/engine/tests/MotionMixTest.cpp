// Motion devices and motion mixing: players and their devices, the routing
// tables' buses, a feedback matrix's gains, and the lower engine's mix
// handing each frame's motion to recording devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <new>
#include <vector>

#include "PoolFixture.h"
#include "RecordingMotionDevice.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/Listener.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/LowerMix.h"
#include "audio/engine/core/MotionMgr.h"
#include "audio/engine/core/MotionRouting.h"
#include "audio/engine/plugin/PluginRegistry.h"

namespace {

using fv_motion_test::kCompany;
using fv_motion_test::kDevice;
using fv_motion_test::kMonoDevice;
using fv_motion_test::kSilentDevice;
using fv_motion_test::RecordingMotionDevice;

// A stage that takes what it is given and gives nothing on: these tests
// listen to the motion devices, not to the speakers.
class MotionQuietStage final : public IAuBusStage {
public:
    // Keeps the mask alone, for GetChannelMask to report; the frame count and the node play no
    // part.
    AURESULT Init(AuChannelMask mask, uint16_t, CAuAudioNode*) override {
        m_mask = mask;
        return AU_Success;
    }
    AURESULT SetupEffects(AuUniqueID) override { return AU_Success; }
    AURESULT SetupEffect(uint32_t) override { return AU_Success; }
    void ReleaseEffects() override {}
    void SetBypass(uint32_t, uint32_t) override {}
    void SetVolume(float) override {}
    void AddVolume(float) override {}
    void SetLFE(float) override {}
    void AddLFE(float) override {}
    // Up here and down in VoiceDone, so NumVoices gives the voices begun and not yet done. The
    // count is unsigned, so each VoiceDone needs a BeginFrame before it.
    void BeginFrame() override { ++m_voices; }
    void VoiceDone() override { --m_voices; }
    void MixIn(AuMixBuffer&, const AuVoiceGains&) override { ++mixes; }
    void ProcessEffects() override {}
    AuMixBuffer* GetOutput(float*, float*) override { return &m_empty; }
    void ResetBuffer() override {}
    void Term() override {}
    bool IsMixing() const override { return false; }
    uint32_t NumVoices() const override { return m_voices; }
    AuChannelMask GetChannelMask() const override { return m_mask; }
    bool HoldsEffect(AuUniqueID) const override { return false; }
    void ForEachEffect(AuUniqueID, IAuFxInstances::Visit, void*) override {}

    // Static because the mix makes its stages through MakeStage and the tests hold no pointer to
    // them. It counts over all stages and is not reset between tests, so a test that reads it sets
    // it to zero first.
    static inline uint32_t mixes = 0;

private:
    AuChannelMask m_mask = 0;
    uint32_t m_voices = 0;
    AuMixBuffer m_empty;
};

// Tests fill this by position, as in {false, 4, 0.25f, 0.0f, 0x5}, so the order of the fields is
// part of its use; those left out keep the defaults here.
struct MotionVoicePlan {
    bool motionSource = false;  // renders at the motion rate for one device
    AuChannelMask mask = 4;     // one channel
    float level = 0.25f;
    float feedbackVolume = 0.0f;  // dB
    // Bit n stands for listener n: 0x5 is listeners 0 and 2.
    uint32_t listenerMask = 1;
    bool withMatrix = true;
};

// An endless voice of a constant level that feeds motion: its raw gains put
// half of its one channel on each front speaker.
class FeedbackMixVoice final : public IAuMixVoice {
public:
    // Fills one frame with the level and makes the feedback matrix. The 4 covers the players 0 to
    // 3 that the motion manager accepts. The plan's mask needs a channel besides LFE, since Create
    // returns null for LFE alone.
    FeedbackMixVoice(CAuPlaybackInstance* instance, const MotionVoicePlan& plan)
        : m_instance(instance), m_plan(plan) {
        std::fill(std::begin(m_samples), std::end(m_samples), plan.level);
        if (plan.withMatrix) {
            matrix = CAuFeedbackMatrix::Create(4, plan.mask, 0);
            matrix->feedbackVolume = plan.feedbackVolume;
            matrix->SetDeviceKey(kCompany, kDevice);
        }
    }
    ~FeedbackMixVoice() { CAuFeedbackMatrix::Destroy(matrix); }

    AURESULT Start() override { return AU_Success; }
    // Play and stop are the commands that change the state; others are passed over.
    void Execute(AuVoiceCommand command) override {
        if (command == AuVoiceCommand_Play) m_state = AuVoiceState_Playing;
        if (command == AuVoiceCommand_Stop) m_state = AuVoiceState_Stopped;
    }
    CAuPlaybackInstance* Instance() const override { return m_instance; }
    AuVoiceState State() const override { return m_state; }
    // Comes before Process in a frame: it fills in the mask, the matrix and the listeners, and
    // works out the gains while the player set is current. The matrix is lent to the record and
    // stays the voice's own. A voice that is not playing returns false.
    bool PrepareBuffer(AuVoiceMixRecord& record) override {
        record.buffer.channelMask = m_plan.mask;
        record.feedback = matrix;
        record.listenerMask = m_plan.listenerMask;
        if (matrix != nullptr) {
            // Two equal halves are scaled up to 1.0 each by the matrix, so at 0 dB a level of 0.25
            // reaches both front speakers of a device as 0.25.
            AuVoiceGains raw{};
            raw.next[0].values[AuSpeaker_FrontLeft] = 0.5f;
            raw.next[0].values[AuSpeaker_FrontRight] = 0.5f;
            const CAuMotionMgr* motion = CAuMotionMgr::Active();
            // Without an active manager the set is 0, which leaves the matrix inaudible.
            const uint32_t players = motion != nullptr ? motion->PlayerSet(m_plan.listenerMask) : 0;
            matrix->ComputeVolumes(players, 0.0f, &raw, 0.0f);
        }
        return m_state == AuVoiceState_Playing;
    }
    // Points the record at the voice's own samples, without a copy, and marks the whole buffer
    // valid. The mix sets maxFrames, which is much smaller for a motion source than for an audio
    // voice. Reporting AU_DataReady each time, never an end, is what makes the voice endless.
    void Process(AuVoiceMixRecord& record) override {
        record.buffer.data = m_samples;
        record.buffer.validFrames = record.buffer.maxFrames;
        record.buffer.state = AU_DataReady;
    }
    void SetMatrices(const AuVoiceMixRecord&) override {}
    void ReleasePitchOutput() override {}
    AURESULT SetLowPass(AuVoiceMixRecord&) override { return AU_Success; }
    bool HasNextSource() const override { return false; }
    AURESULT SwitchToNextSource() override { return AU_Fail; }
    void Stop() override { m_state = AuVoiceState_Stopped; }
    void Pause() override { m_state = AuVoiceState_Paused; }
    uint32_t GetInstanceEnvironmentValues(AuEnvironmentValue*) override { return 0; }
    const AuEnvironmentValue* GetEnvironmentSends() const override { return m_sends; }
    void SetEnvironmentSends(const AuEnvironmentValue*) override {}
    void ForEachEffect(AuUniqueID, IAuFxInstances::Visit, void*) override {}
    bool IsMotion() const override { return m_plan.motionSource; }
    CAuAudioNode* GetMixingBus() const override { return nullptr; }
    void CountDownStartDelay(uint32_t) override {}

    // Owned by the voice from constructor to destructor, and null when the plan asks for no
    // matrix.
    CAuFeedbackMatrix* matrix = nullptr;

private:
    CAuPlaybackInstance* m_instance;
    MotionVoicePlan m_plan;
    AuVoiceState m_state = AuVoiceState_Created;
    // Room for one channel of one frame, so a plan's mask may name a single channel.
    alignas(16) float m_samples[AU_NUM_SAMPLES_PER_FRAME];
    AuEnvironmentValue m_sends[kAuMaxEnvironmentSends] = {};
};

class MotionMixTest : public DefaultPoolTest {
protected:
    // The voice and stage services are plain functions given a null third member, so this pointer
    // is how they reach the running test.
    static inline MotionMixTest* current = nullptr;

    void SetUp() override {
        DefaultPoolTest::SetUp();
        // A pool of 0x100000 bytes, one megabyte, with 16-byte alignment for the lower engine. It
        // has to exist before a mix or a motion buffer is made.
        g_LEngineDefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x100000, 64, AU::MemoryMgr::AuMemAttrAllocated, 16);
        ASSERT_NE(g_LEngineDefaultPoolId, AU_INVALID_POOL_ID);
        CAuPluginAllocator::Default().SetPoolId(g_DefaultPoolId);
        fv_motion_test::RegisterRecordingMotionDevices();
        // Turns motion on for listener 0 alone. Players follow listener 0 until told otherwise, so
        // they receive motion by default; TearDown turns it off again because the listener's
        // setting outlasts the test.
        ASSERT_EQ(CAuListener::SetPipeline(0, true, true), AU_Success);
        CAuMotionMgr::SetOutputRate(48000);
        current = this;
    }
    // Goes backwards through the set-up. The mix ends first and frees its voices and their
    // matrices, then the manager ends its devices. The registry and the allocator's pool id
    // follow, and the pools themselves go last, when nothing is left in them.
    void TearDown() override {
        if (mixing) mix.Term();
        CAuMotionMgr::Destroy();
        CAuLowerEngine::FreeCachedBuffers();  // they live in this test's pool
        EXPECT_TRUE(RecordingMotionDevice::Live().empty());
        (void)CAuListener::SetPipeline(0, true, false);
        CAuPluginRegistry::Get().Term();
        CAuPluginAllocator::Default().SetPoolId(AU_INVALID_POOL_ID);
        current = nullptr;
        g_LEngineDefaultPoolId = AU_INVALID_POOL_ID;
        DefaultPoolTest::TearDown();
    }

    // The rate reaches the motion manager before a device is added, because the size of motion
    // buffers comes from it. Call it before Play and Render.
    void StartMix(uint32_t sampleRate) {
        CAuMotionMgr::SetOutputRate(sampleRate);
        CAuLowerMix::Services services;
        services.voices = {MakeVoice, FreeVoice, nullptr};
        services.stages = {MakeStage, FreeStage, nullptr};
        services.sampleRate = sampleRate;
        services.outputMask = 3;
        ASSERT_EQ(mix.Init(services), AU_Success);
        // Set once Init has worked, so TearDown does not end a mix that never began.
        mixing = true;
    }
    // Finds the plan by the instance's slot number. Play stores the plan before it queues the
    // command, so the plan is there when the mix asks for the voice.
    static IAuMixVoice* MakeVoice(CAuPlaybackInstance* instance, uint32_t, AURESULT& result) {
        result = AU_Success;
        return new (std::nothrow) FeedbackMixVoice(instance, current->plans[Id(instance)]);
    }
    // The cast back to the concrete type makes its destructor run, which frees the matrix. It is
    // valid because MakeVoice is the source of these voices.
    static void FreeVoice(IAuMixVoice* voice) { delete static_cast<FeedbackMixVoice*>(voice); }
    static IAuBusStage* MakeStage() { return new (std::nothrow) MotionQuietStage; }
    static void FreeStage(IAuBusStage* stage) { delete static_cast<MotionQuietStage*>(stage); }
    // An instance here is just the address of one char in instanceSlots, and its distance from the
    // start is the id: &instanceSlots[1] gives 1. Nothing may look inside such an instance.
    static int Id(CAuPlaybackInstance* instance) {
        return static_cast<int>(reinterpret_cast<char*>(instance) - current->instanceSlots);
    }

    void Play(int id, const MotionVoicePlan& plan) {
        plans[id] = plan;
        mix.Commands().QueueVoiceCommand(reinterpret_cast<CAuPlaybackInstance*>(&instanceSlots[id]),
                                         AuVoiceCommand_Play);
        ++g_commandSequence;
    }
    // One buffer as the lower engine renders it, the motion after the sink.
    void Render() {
        // Commands run first, so a voice queued by Play before this call is already heard in this
        // buffer.
        mix.RunCommands();
        AuMixBuffer output{};
        mix.Mix(output);
        // Two cases skip the motion: no manager is active, or one is there whose last device was
        // removed.
        if (CAuMotionMgr* motion = CAuMotionMgr::Active(); motion && motion->HasDevices())
            motion->Render();
        mix.EndFrame();
    }
    // Devices stand in the order they were made, whichever player they belong to, and an index
    // past the end gives null.
    static RecordingMotionDevice* Device(size_t index) {
        auto& live = RecordingMotionDevice::Live();
        return index < live.size() ? live[index] : nullptr;
    }

    CAuLowerMix mix;
    bool mixing = false;
    std::map<int, MotionVoicePlan> plans;
    // Eight addresses to tell voices apart, so ids run from 0 to 7; the contents are never used.
    char instanceSlots[8] = {};
};

TEST_F(MotionMixTest, PlayersKeepOneOfEachDeviceAndCountTheHighestPlayerWithOne) {
    // Get makes the manager if need be, while Active goes on returning null until a device has
    // been asked for.
    CAuMotionMgr* motion = CAuMotionMgr::Get();
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(CAuMotionMgr::Active(), nullptr) << "no device asked for yet";
    EXPECT_EQ(motion->AddDevice(0, kCompany, kDevice, nullptr), AU_Success);
    EXPECT_EQ(motion->AddDevice(0, kCompany, kDevice, nullptr), AU_Success);
    EXPECT_EQ(RecordingMotionDevice::Live().size(), 1u) << "the second add makes nothing";
    EXPECT_EQ(CAuMotionMgr::Active(), motion);

    int initData = 0;
    EXPECT_EQ(motion->AddDevice(3, kCompany, kMonoDevice, &initData), AU_Success);
    EXPECT_EQ(Device(1)->player, 3);
    EXPECT_EQ(Device(1)->initData, &initData);
    // The count is the highest player with a device plus one, here 3 + 1, though players 1 and 2
    // have none. The mask shows the gaps: 0x9 is bits 0 and 3.
    EXPECT_EQ(motion->NumPlayers(), 4u);
    EXPECT_EQ(motion->ActivePlayers(), 0x9u);
    EXPECT_EQ(motion->AddDevice(1, kCompany, 99, nullptr), AU_Fail) << "not registered";
    // The failed add leaves nothing behind on player 1.
    EXPECT_EQ(motion->NumDevices(1), 0u);

    motion->RemoveDevice(3, kCompany, kMonoDevice);
    // Removing player 3's device drops the count from 4 straight to 1, past the two empty players
    // between.
    EXPECT_EQ(motion->NumPlayers(), 1u);
    EXPECT_EQ(motion->ActivePlayers(), 0x1u);
    EXPECT_EQ(RecordingMotionDevice::Live().size(), 1u);
    motion->RemoveDevice(3, kCompany, kMonoDevice);  // gone already: nothing happens
    EXPECT_TRUE(motion->HasDevices());
}

TEST_F(MotionMixTest, PlayersAndListenersPastTheTablesAreRefusedOrPassedOver) {
    EXPECT_EQ(AU::MotionEngine::AddPlayerMotionDevice(4, kCompany, kDevice, nullptr),
              AU_InvalidParameter);
    CAuMotionMgr* motion = CAuMotionMgr::Get();
    // The manager checks the range itself, besides the check in the public call above.
    EXPECT_EQ(motion->AddDevice(4, kCompany, kDevice, nullptr), AU_InvalidParameter);
    EXPECT_EQ(motion->AddDevice(255, kCompany, kDevice, nullptr), AU_InvalidParameter);
    EXPECT_TRUE(RecordingMotionDevice::Live().empty());

    motion->SetPlayerListener(1, 7);
    // Listener 7 is the last one, so 8 is passed over and player 1 stays with 7. The calls after
    // it name players past the table and must change nothing.
    motion->SetPlayerListener(1, 8);
    motion->SetPlayerListener(9, 2);
    motion->SetPlayerVolume(4, -6.0f);
    motion->RemoveDevice(200, kCompany, kDevice);
    EXPECT_EQ(motion->PlayerListener(1), 7u);
    EXPECT_EQ(motion->ListenerPlayers(7), 0x2u);
    // 0xD is bits 0, 2 and 3, the players still on listener 0; player 1 left for listener 7 and
    // shows there as 0x2.
    EXPECT_EQ(motion->ListenerPlayers(0), 0xDu);
}

TEST_F(MotionMixTest, PlayerVolumeReachesEveryDeviceOfThePlayerAsAGain) {
    CAuMotionMgr* motion = CAuMotionMgr::Get();
    ASSERT_EQ(motion->AddDevice(2, kCompany, kDevice, nullptr), AU_Success);
    ASSERT_EQ(motion->AddDevice(2, kCompany, kMonoDevice, nullptr), AU_Success);
    const struct {
        float dB;
        float gain;
    } rows[] = {{0.0f, 1.0f}, {-20.0f, 0.1f}, {20.0f, 10.0f}, {1000.0f, 65535.0f}};
    for (const auto& row : rows) {
        motion->SetPlayerVolume(2, row.dB);
        for (RecordingMotionDevice* device : RecordingMotionDevice::Live())
            EXPECT_NEAR(device->gain, row.gain, row.gain * 1e-4f) << row.dB;
    }
}

TEST_F(MotionMixTest, GainsOfTwoFrontSpeakersAreNormalisedBeforeTheVolume) {
    CAuFeedbackMatrix* matrix = CAuFeedbackMatrix::Create(4, 4, 0);
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->NumGroups(), 1u);
    AuVoiceGains raw{};
    raw.next[0].values[AuSpeaker_FrontLeft] = 0.5f;
    raw.next[0].values[AuSpeaker_FrontRight] = 0.5f;
    AuVoiceGains copied{};

    // The first computation sets the previous gains to the next ones, so a new voice starts at its
    // level and does not ramp up from zero.
    matrix->ComputeVolumes(0x1, 0.0f, &raw, 0.0f);
    matrix->CopyGroup(0, copied);
    EXPECT_FLOAT_EQ(copied.next[0].values[AuSpeaker_FrontLeft], 1.0f);
    EXPECT_FLOAT_EQ(copied.next[0].values[AuSpeaker_FrontRight], 1.0f);
    EXPECT_FLOAT_EQ(copied.previous[0].values[AuSpeaker_FrontLeft], 1.0f) << "no glide";
    EXPECT_FALSE(matrix->IsInaudible());

    matrix->feedbackVolume = -6.0f;
    matrix->busVolume = -6.0f;  // already in the samples: taken back out
    matrix->playerVolumes[0] = -20.0f;
    // The decibels add up as -6 for feedback, +6 for the bus volume taken back out, and -20 for
    // the player: -20 in all, a gain of 0.1.
    matrix->ComputeVolumes(0x1, 0.0f, &raw, 0.0f);
    matrix->CopyGroup(0, copied);
    EXPECT_NEAR(copied.next[0].values[AuSpeaker_FrontRight], 0.1f, 1e-5f);

    matrix->ComputeVolumes(0x0, 0.0f, &raw, 0.0f);
    EXPECT_TRUE(matrix->IsInaudible()) << "no player follows the voice's listeners";
    CAuFeedbackMatrix::Destroy(matrix);
    EXPECT_EQ(CAuFeedbackMatrix::Create(4, 8, 0), nullptr) << "LFE alone feeds nothing";

    CAuFeedbackMatrix* spatial = CAuFeedbackMatrix::Create(3, 3, CAuFeedbackMatrix::kPositioning3D);
    ASSERT_NE(spatial, nullptr);
    // A 3-D matrix has one group of gains for each player, three here, where the matrix above made
    // do with one for all four. Mask 3 gives the two channels.
    EXPECT_EQ(spatial->NumGroups(), 3u);
    EXPECT_EQ(spatial->NumChannels(), 2u);
    CAuFeedbackMatrix::Destroy(spatial);
}

TEST_F(MotionMixTest, ASecondDeviceAddsAColumnAndKeepsTheFirstDevicesCells) {
    CAuMotionRouting routing;
    ASSERT_EQ(routing.AddDevice(0, 0x10, 3, 48000), AU_Success);
    // A copy of the cell, so the comparison below does not depend on the table staying in place as
    // it grows.
    const CAuMotionRouting::Cell first = *routing.At(0, 0);
    ASSERT_EQ(routing.AddDevice(0, 0x20, 4, 48000), AU_Success);
    EXPECT_EQ(routing.NumColumns(), 2u);
    EXPECT_EQ(routing.At(0, 0)->motion, first.motion);
    EXPECT_EQ(routing.At(0, 0)->device, 0x10u);
    // Player 2 is the first past row 0, so the table grows to three rows. Row 1 gets the device
    // ids but no bus, as player 1 has no device.
    ASSERT_EQ(routing.AddDevice(2, 0x20, 4, 24000), AU_Success);
    EXPECT_EQ(routing.NumRows(), 3u);
    EXPECT_EQ(routing.At(1, 0)->device, 0x10u) << "new rows copy row 0's devices";
    EXPECT_EQ(routing.At(1, 0)->motion, nullptr);
    // Motion buses hold 96000 / rate frames: 4 at this rate of 24000.
    EXPECT_EQ(routing.At(2, 1)->motion->buffer.maxFrames, 4u);
    // Player 5 has no row and device 0x30 no column; both removals fail and leave the table as it
    // is.
    EXPECT_EQ(routing.RemoveDevice(5, 0x20), AU_Fail);
    EXPECT_EQ(routing.RemoveDevice(0, 0x30), AU_Fail);
    EXPECT_EQ(routing.RemoveDevice(0, 0x10), AU_Success);
    EXPECT_EQ(routing.At(0, 0)->motion, nullptr);
}

// Voices that every player takes with the same gains are mixed once for all
// of them: whatever breaks the sharing part-way through a frame, each bus
// must hold the sums that mixing it voice by voice gives, to the bit.
TEST_F(MotionMixTest, VoicesSharedByPlayersSumAsIfEachBusMixedThemInTurn) {
    struct Voice {
        uint32_t players;  // bit n: player n follows the voice
        bool threeD;
        uint16_t frames;
    };
    struct Row {
        const char* name;
        std::vector<Voice> voices;
        int readAfter;       // the cells are read after this many voices; -1 never
        int addDeviceAfter;  // a device joins player 2 after this many voices; -1 never
    };
    const Row rows[] = {
        {"every voice for the same players",
         {{3, false, 256}, {3, false, 256}, {3, false, 200}},
         -1,
         -1},
        {"another player set part-way",
         {{3, false, 256}, {3, false, 256}, {7, false, 256}, {3, false, 256}},
         -1,
         -1},
        {"a 3-D voice part-way", {{7, false, 256}, {7, true, 256}, {7, false, 256}}, -1, -1},
        {"read part-way, then more voices",
         {{3, false, 256}, {3, false, 256}, {3, false, 256}},
         2,
         -1},
        {"a device joins part-way", {{7, false, 100}, {7, false, 256}, {7, false, 256}}, 1, 1},
        {"a voice for no player with a device", {{8, false, 256}, {3, false, 256}}, -1, -1},
    };
    constexpr uint16_t kFrames = AU_NUM_SAMPLES_PER_FRAME;
    std::vector<float> samples(2 * kFrames);
    // These values do not add up exactly in floating point, so sums taken in another order differ
    // in their last bits and fail the exact comparison.
    for (uint32_t i = 0; i < samples.size(); ++i)
        samples[i] =
            0.1f + 1e-3f * static_cast<float>(i % 37) - 3.3e-5f * static_cast<float>(i % 11);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CAuMotionRouting routing;
        ASSERT_EQ(routing.AddDevice(0, 0x10, 0x3, 48000), AU_Success);
        ASSERT_EQ(routing.AddDevice(1, 0x10, 0x3, 48000), AU_Success);
        ASSERT_EQ(routing.AddDevice(1, 0x20, 0x3B, 48000), AU_Success);  // quad and LFE
        // Leaves gaps on purpose: players 0 and 2 have no bus in the column of device 0x20, and
        // the three buses in column 0 do not all have the same channels. Shared sums must still
        // reach each of them correctly.
        ASSERT_EQ(routing.AddDevice(2, 0x10, 0x1, 48000), AU_Success);
        // The expected sums: every cell's own bus, fed voice by voice.
        struct Expected {
            AuMotionBus bus;
            bool fed = false;  // a voice reached the cell, which then has an audio bus
        };
        std::map<std::pair<uint32_t, uint32_t>, Expected> expected;
        // Makes the comparison bus for a cell with the cell's own mask. Calling it again for the
        // same cell keeps the bus and its sums.
        auto expectCell = [&](uint32_t player, uint32_t column) {
            AuMotionBus& bus = expected[{player, column}].bus;
            if (bus.buffer.data == nullptr) {
                ASSERT_EQ(bus.Init(routing.At(player, column)->mask, kFrames), AU_Success);
            }
        };
        for (uint32_t player = 0; player < routing.NumRows(); ++player) {
            for (uint32_t column = 0; column < routing.NumColumns(); ++column) {
                if (routing.At(player, column)->motion != nullptr) expectCell(player, column);
            }
        }

        for (size_t v = 0; v < row.voices.size(); ++v) {
            const Voice& voice = row.voices[v];
            CAuFeedbackMatrix* matrix = CAuFeedbackMatrix::Create(
                3, 0x3, voice.threeD ? CAuFeedbackMatrix::kPositioning3D : 0);
            ASSERT_NE(matrix, nullptr);
            AuVoiceGains raw{};
            raw.next[0].values[AuSpeaker_FrontLeft] = 0.3f + 0.11f * static_cast<float>(v);
            raw.next[0].values[AuSpeaker_RearRight] = 0.17f;
            raw.next[1].values[AuSpeaker_FrontRight] = 0.7f - 0.05f * static_cast<float>(v);
            raw.next[1].values[AuSpeaker_RearLeft] = 0.23f;
            for (uint32_t group = 0; group < matrix->NumGroups(); ++group) {
                AuVoiceGains groupGains = raw;
                // Scales the front left gain by group, so a bus given another player's gains is
                // found out. The 3-D voice is second in its row, where 0.41 becomes 0.41, 0.82 and
                // 1.23 for players 0 to 2.
                groupGains.next[0].values[AuSpeaker_FrontLeft] *= static_cast<float>(group + 1);
                matrix->SetGroupGains(group, groupGains);
            }
            // A 3-D voice passes null because its gains were set group by group above; the others
            // have theirs worked out from raw.
            matrix->ComputeVolumes(voice.players, 0.0f, voice.threeD ? nullptr : &raw, 0.0f);
            AuMixBuffer input{samples.data(), 0x3, AU_DataReady, kFrames, voice.frames};
            for (auto& [cell, each] : expected) {
                if ((voice.players & (1u << cell.first)) == 0) continue;
                AuVoiceGains gains{};
                // Each player of a 3-D voice reads its own group; otherwise all share group 0.
                matrix->CopyGroup(voice.threeD ? cell.first : 0, gains);
                each.bus.Mix(input, gains);
                each.fed = true;
            }
            routing.MixVoice(*matrix, input, voice.players);
            // Gone before the next voice, so sums the routing still holds over cannot lean on this
            // matrix.
            CAuFeedbackMatrix::Destroy(matrix);

            // Reading a cell is itself the step under test: it falls between two voices, and the
            // later ones must still land on the right sums.
            if (static_cast<int>(v) + 1 == row.readAfter) (void)routing.At(0, 0);
            if (static_cast<int>(v) + 1 == row.addDeviceAfter) {
                ASSERT_EQ(routing.AddDevice(2, 0x20, 0x3, 48000), AU_Success);
                // The new bus starts silent after the first voice, so it is expected to hold the
                // second and third voices but not that one.
                expectCell(2, 1);
            }
        }

        for (auto& [cell, each] : expected) {
            AuMotionBus& bus = each.bus;
            SCOPED_TRACE(testing::Message()
                         << "player " << cell.first << " column " << cell.second);
            AuMixBuffer* audio = nullptr;
            AuMixBuffer* motion = nullptr;
            routing.GetBuses(cell.first, routing.At(cell.first, cell.second)->device, audio,
                             motion);
            // A cell with a device but no voice has no audio bus. In the last row, voices for
            // player sets 8 and 3 never reach player 2, whose cell ends here.
            if (!each.fed) {
                EXPECT_EQ(audio, nullptr);
                bus.Term();
                continue;
            }
            ASSERT_NE(audio, nullptr);
            EXPECT_EQ(audio->validFrames, bus.buffer.validFrames);
            EXPECT_EQ(audio->state, bus.buffer.state);
            const uint32_t floats = AuChannelCount(bus.buffer.channelMask) * kFrames;
            uint32_t differing = 0;
            // Compares each plane over its full length, past the valid frames too, and counts the
            // differences so that a failure prints one number, not one line per sample.
            for (uint32_t i = 0; i < floats; ++i) differing += audio->data[i] != bus.buffer.data[i];
            EXPECT_EQ(differing, 0u);
            bus.Term();
        }
        // A new frame starts from silence, shared again.
        routing.ResetBuffers();
        AuMixBuffer* audio = nullptr;
        AuMixBuffer* motion = nullptr;
        routing.GetBuses(1, 0x20, audio, motion);
        // Player 1 is fed in every row, so its bus exists; a reset empties it but does not take it
        // away.
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->validFrames, 0u);
    }
}

TEST_F(MotionMixTest, DevicesReceiveEachFramesMotionWithTheMatrixGains) {
    for (const uint32_t rate : {48000u, 24000u}) {
        SCOPED_TRACE(rate);
        StartMix(rate);
        // Cleared for each rate, since the count carries over from one mix to the next.
        MotionQuietStage::mixes = 0;
        ASSERT_EQ(CAuMotionMgr::Get()->AddDevice(0, kCompany, kDevice, nullptr), AU_Success);
        Play(0, MotionVoicePlan{false, 4, 0.25f});
        // A motion source arrives in buffers of its own, apart from the audio voice's: 0.5 here
        // and 0.25 there, not a sum of 0.75.
        Play(1, MotionVoicePlan{true, 4, 0.5f});
        for (int i = 0; i < 3; ++i) Render();

        RecordingMotionDevice* device = Device(0);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->frames, 3u);
        uint32_t audio = 0;
        uint32_t motionRate = 0;
        for (const auto& buffer : device->received) {
            ASSERT_EQ(buffer.mask, 3u);
            ASSERT_EQ(buffer.firstFrame.size(), 2u);
            if (buffer.motionRate) {
                ++motionRate;
                // 2 frames at 48000 and 4 at 24000, while audio buffers keep their full length at
                // both rates.
                EXPECT_EQ(buffer.frames, 96000 / rate);
                EXPECT_EQ(buffer.capacity, 96000 / rate);
                EXPECT_FLOAT_EQ(buffer.firstFrame[0], 0.5f);
                EXPECT_FLOAT_EQ(buffer.firstFrame[1], 0.5f);
            } else {
                ++audio;
                EXPECT_EQ(buffer.frames, AU_NUM_SAMPLES_PER_FRAME);
                EXPECT_FLOAT_EQ(buffer.firstFrame[0], 0.25f);
                EXPECT_FLOAT_EQ(buffer.firstFrame[1], 0.25f);
            }
        }
        EXPECT_EQ(audio, 3u);
        EXPECT_EQ(motionRate, 3u);
        // One audio voice over three buffers makes 3; had the motion source been mixed too, it
        // would be 6.
        EXPECT_EQ(MotionQuietStage::mixes, 3u) << "motion voices stay off the speakers";
        mix.Term();
        mixing = false;
        // Ends this rate's devices, so the next turn adds a new one at its own rate and finds it
        // at index 0. Clearing `mixing` above keeps TearDown from ending the mix twice.
        CAuMotionMgr::Destroy();
    }
}

TEST_F(MotionMixTest, OnlyPlayersFollowingAMotionListenerOfTheVoiceReceive) {
    StartMix(48000);
    CAuMotionMgr* motion = CAuMotionMgr::Get();
    ASSERT_EQ(motion->AddDevice(0, kCompany, kDevice, nullptr), AU_Success);
    ASSERT_EQ(motion->AddDevice(1, kCompany, kDevice, nullptr), AU_Success);
    motion->SetPlayerListener(1, 2);  // listener 2 renders no motion
    // 0x5 names listeners 0 and 2. Player 0 follows 0 and receives the voice; player 1 follows 2,
    // which the voice also reaches, but that listener has no motion.
    Play(0, MotionVoicePlan{false, 4, 0.25f, 0.0f, 0x5});
    Play(1, MotionVoicePlan{false, 4, 0.25f, 0.0f, 0x2});  // nobody follows listener 1
    Render();
    ASSERT_EQ(RecordingMotionDevice::Live().size(), 2u);
    EXPECT_EQ(Device(0)->received.size(), 1u);
    // A level of 0.5 here would mean that voice 1 had come through as well.
    EXPECT_FLOAT_EQ(Device(0)->received[0].firstFrame[0], 0.25f) << "only voice 0";
    EXPECT_TRUE(Device(1)->received.empty());
    // A device is still called once a frame when it has nothing to play.
    EXPECT_EQ(Device(1)->frames, 1u);
}

TEST_F(MotionMixTest, WithoutADeviceFramesDoNoMotionWork) {
    StartMix(48000);
    Play(0, MotionVoicePlan{});
    Render();
    EXPECT_EQ(CAuMotionMgr::Active(), nullptr);

    // A manager whose only device went is there but idle.
    CAuMotionMgr* motion = CAuMotionMgr::Get();
    // The device is added and removed while a voice is already playing, so the two renders below
    // meet a manager with nobody to serve.
    ASSERT_EQ(motion->AddDevice(2, kCompany, kDevice, nullptr), AU_Success);
    motion->RemoveDevice(2, kCompany, kDevice);
    EXPECT_FALSE(motion->HasDevices());
    EXPECT_EQ(motion->NumPlayers(), 0u);
    Render();
    Render();
    EXPECT_TRUE(RecordingMotionDevice::Live().empty());
}

TEST_F(MotionMixTest, PassesFlushAndTheEndStopsEveryDevice) {
    CAuMotionMgr* motion = CAuMotionMgr::Get();
    ASSERT_EQ(motion->AddDevice(0, kCompany, kDevice, nullptr), AU_Success);
    ASSERT_EQ(motion->AddDevice(1, kCompany, kSilentDevice, nullptr), AU_Success);
    EXPECT_TRUE(motion->IsDeviceActive(kCompany, kDevice));
    // A device can be present and still not active, while the mono one was never added; both
    // answers are false.
    EXPECT_FALSE(motion->IsDeviceActive(kCompany, kSilentDevice));
    EXPECT_FALSE(motion->IsDeviceActive(kCompany, kMonoDevice));
    motion->Flush();
    motion->StopAll();
    // Flush and StopAll reach the silent device just as they reach the active one, once each.
    for (RecordingMotionDevice* device : RecordingMotionDevice::Live()) {
        EXPECT_EQ(device->flushes, 1u);
        EXPECT_EQ(device->stops, 1u);
    }
}

}  // namespace
