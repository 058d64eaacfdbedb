// The lower engine's mix pass: voice groups starting together, stops before
// the play, chained sources, environment sends ramping out, bus contexts
// made and removed, and the parameters reaching the stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "PoolFixture.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/LowerMix.h"

namespace {

// Bus "nodes" are addresses in this array; the mix never looks into them.
char g_mixBusNodes[8];
// The index must stay within 0 to 7, the bounds of the array. The result serves as an identity to
// compare and pass around and must never be dereferenced.
CAuAudioNode* MixBus(int index) {
    return reinterpret_cast<CAuAudioNode*>(&g_mixBusNodes[index]);
}
// Undoes MixBus by taking the distance from the start of the array, so it holds only for pointers
// MixBus made. A null node has no index here, so callers must not pass one.
int MixBusIndex(const CAuAudioNode* node) {
    return static_cast<int>(reinterpret_cast<const char*>(node) - g_mixBusNodes);
}
// Bus 0 is the top bus, 1 and 2 mix into it, 3 is an environment bus under 0.
AuBusNodeTraits MixBusTraits(CAuAudioNode* node) {
    AuBusNodeTraits traits;
    const int index = MixBusIndex(node);
    traits.parentMixingBus = index == 0 ? nullptr : MixBus(0);
    traits.environmentBus = index == 3;
    return traits;
}

// A stage that sums what reaches it at the gain of each channel's first
// speaker it names, and records every call.
class MixRecordingStage final : public IAuBusStage {
public:
    // One entry per MixIn call that carried data. Tests recognise the source by `first`, so voices
    // that meet on one bus need different levels.
    struct Mixed {
        uint32_t frame;
        float first;      // the buffer's first sample
        float next;       // channel 0's largest next gain
        float previous;   // channel 0's largest previous gain
        uint16_t frames;  // valid frames before the padding
    };

    // Filled by Init and emptied by Term, in the order of the Init calls. It is static because the
    // stages are made by a plain function and the tests have no other way to reach them.
    static std::vector<MixRecordingStage*> live;
    // Number of the buffer being rendered, copied into each Mixed entry. Render raises it after
    // the mix, so the first buffer is 0.
    static uint32_t frame;

    AURESULT Init(AuChannelMask mask, uint16_t maxFrames, CAuAudioNode* node) override {
        m_mask = mask;
        m_node = node;
        // One run of maxFrames samples per channel bit: a mask of 3 gives two channels. The buffer
        // below points into this vector, so it must not grow afterwards.
        m_samples.assign(static_cast<size_t>(maxFrames) * __builtin_popcount(mask), 0.0f);
        m_buffer = AuMixBuffer{m_samples.data(), mask, AU_NoMoreData, maxFrames, 0};
        live.push_back(this);
        return AU_Success;
    }
    AURESULT SetupEffects(AuUniqueID environmentId) override {
        environment = environmentId;
        ++setups;
        return AU_Success;
    }
    AURESULT SetupEffect(uint32_t slot) override {
        slotsSetUp.push_back(slot);
        return AU_Success;
    }
    void ReleaseEffects() override { ++releases; }
    void SetBypass(uint32_t bits, uint32_t mask) override {
        // Bits outside the mask keep their value. With bypass 0x2, bits 0x1 and mask 0x3, the old
        // bits are cleared and the result is 0x1.
        bypass = (bypass & ~mask) | (bits & mask);
    }
    void SetVolume(float dB) override {
        volumeDb = dB;
        // Decibels become a linear factor, so -6 dB gives about 0.501. GetOutput hands this factor
        // out as the next gain.
        m_gain = std::pow(10.0f, dB / 20.0f);
    }
    // Moves the recorded decibels and leaves m_gain alone, so the gain ramps seen by the tests
    // follow SetVolume.
    void AddVolume(float dB) override { volumeDb += dB; }
    void SetLFE(float dB) override { lfeDb = dB; }
    void AddLFE(float dB) override { lfeDb += dB; }
    // Counts a voice up, and VoiceDone counts it down again. NumVoices is back at zero only when
    // the calls come in pairs.
    void BeginFrame() override { ++m_voices; }
    void VoiceDone() override { --m_voices; }
    void MixIn(AuMixBuffer& buffer, const AuVoiceGains& gains) override {
        // An empty buffer leaves no entry and does not mark the stage as mixing, so a bus that got
        // silence of this kind can still go idle.
        if (buffer.validFrames == 0) return;
        float next = 0.0f;
        float previous = 0.0f;
        for (uint32_t s = 0; s < 6; ++s) {
            // Takes the loudest of six speaker gains as the one gain of channel 0. A voice that
            // sets just values[2] to 1 is therefore mixed at 1, whichever speaker it feeds.
            next = std::max(next, gains.next[0].values[s]);
            previous = std::max(previous, gains.previous[0].values[s]);
        }
        // The sample is stored before the gain is applied, so `first` stays the source's own level
        // while its gain ramps.
        mixed.push_back({frame, buffer.data[0], next, previous, buffer.validFrames});
        // Adds to the first channel's samples with the end gain of the ramp throughout. The ramp
        // itself shows up in the recorded gains and not in the sound.
        for (uint16_t i = 0; i < buffer.validFrames; ++i) m_samples[i] += buffer.data[i] * next;
        // Even a short input makes the whole buffer valid. The samples past its end are the zeros
        // left by Init or ResetBuffer, plus whatever other sources added.
        m_buffer.validFrames = m_buffer.maxFrames;
        m_buffer.state = AU_DataReady;
        m_mixing = true;
    }
    void ProcessEffects() override {}
    // Like a real stage, handing the ramp out moves it on.
    AuMixBuffer* GetOutput(float* next, float* previous) override {
        for (int s = 0; s < 8; ++s) {
            // Eight floats are written to each array, so both must have room for eight. The last
            // two are zero.
            next[s] = s < 6 ? m_gain : 0.0f;
            previous[s] = s < 6 ? m_previousGain : 0.0f;
        }
        // After SetVolume(-6) the next call gives 1 to 0.501, and the one after it gives 0.501 to
        // 0.501.
        m_previousGain = m_gain;
        return &m_buffer;
    }
    void ResetBuffer() override {
        // Must read the state before the next line overwrites it. A stage mixed into since the
        // last reset still reports mixing after this one; a second reset with no MixIn between
        // them turns it off.
        m_mixing = m_buffer.state != AU_NoMoreData;
        m_buffer.state = AU_NoMoreData;
        m_buffer.validFrames = 0;
        std::fill(m_samples.begin(), m_samples.end(), 0.0f);
    }
    // Relies on Init having listed this stage, since erasing at end() is undefined.
    void Term() override { live.erase(std::find(live.begin(), live.end(), this)); }
    bool IsMixing() const override { return m_mixing; }
    uint32_t NumVoices() const override { return m_voices; }
    AuChannelMask GetChannelMask() const override { return m_mask; }
    bool HoldsEffect(AuUniqueID fxId) const override { return fxId == 77; }
    void ForEachEffect(AuUniqueID fxId, IAuFxInstances::Visit, void* data) override {
        // The visitor is not called. The fake counts itself through `data`, which must therefore
        // point to an int.
        if (fxId == 77) ++*static_cast<int*>(data);
    }

    CAuAudioNode* Node() const { return m_node; }

    std::vector<Mixed> mixed;
    AuUniqueID environment = 0;
    int setups = 0;
    int releases = 0;
    std::vector<uint32_t> slotsSetUp;
    uint32_t bypass = 0;
    float volumeDb = 0.0f;
    float lfeDb = 0.0f;

private:
    AuChannelMask m_mask = 0;
    CAuAudioNode* m_node = nullptr;
    std::vector<float> m_samples;
    AuMixBuffer m_buffer;
    uint32_t m_voices = 0;
    bool m_mixing = false;
    float m_gain = 1.0f;
    float m_previousGain = 1.0f;
};
std::vector<MixRecordingStage*> MixRecordingStage::live;
uint32_t MixRecordingStage::frame = 0;

// What a test voice does, by instance.
struct MixVoicePlan {
    // A negative value means the voice has no mixing bus, and GetMixingBus then returns null.
    int bus = 1;
    float level = 0.5f;
    uint32_t buffers = 3;      // buffers of data, the last one answered "no more"
    int late = 0;              // start attempts answered "not ready"
    uint32_t nextBuffers = 0;  // a chained next source of this many buffers
    uint32_t chain = 0;        // the instance's chain id
    std::vector<std::vector<AuEnvironmentValue>> sends = {};  // per rendered buffer
};

// A mono voice of a constant level.
class ConstantMixVoice final : public IAuMixVoice {
public:
    ConstantMixVoice(CAuPlaybackInstance* instance, const MixVoicePlan& plan)
        : m_instance(instance), m_plan(plan), m_left(plan.buffers), m_late(plan.late) {
        std::fill(std::begin(m_samples), std::end(m_samples), plan.level);
    }
    AURESULT Start() override {
        // Counts down past zero, so with late = 1 the first attempt is refused and the later ones
        // succeed.
        if (m_late-- > 0) return AuVoiceNotReady;
        return AU_Success;
    }
    void Execute(AuVoiceCommand command) override {
        commands.push_back(command);
        // Play takes effect on a newly created voice. On a paused or stopped one it is recorded
        // and the state stays as it is.
        if (command == AuVoiceCommand_Play && m_state == AuVoiceState_Created)
            m_state = AuVoiceState_Playing;
        if (command == AuVoiceCommand_Stop) m_state = AuVoiceState_Stopped;
    }
    CAuPlaybackInstance* Instance() const override { return m_instance; }
    AuVoiceState State() const override { return m_state; }
    bool PrepareBuffer(AuVoiceMixRecord& record) override {
        // A mask of 4 is the single bit 2, which makes the voice mono. The gains below sit at
        // index 2 to match, equal for next and previous so the voice itself never ramps.
        record.buffer.channelMask = 4;
        for (auto* gains : {&record.dry, &record.wet}) {
            gains->next[0].values[2] = 1.0f;
            gains->previous[0].values[2] = 1.0f;
        }
        return m_state == AuVoiceState_Playing;
    }
    void Process(AuVoiceMixRecord& record) override {
        record.buffer.data = m_samples;
        record.buffer.validFrames = AU_NUM_SAMPLES_PER_FRAME;
        // The last buffer still carries a full frame of samples along with the end mark. With
        // buffers = 2 the first call answers AU_DataReady and the second AU_NoMoreData.
        record.buffer.state = --m_left == 0 ? AU_NoMoreData : AU_DataReady;
        ++rendered;
    }
    void SetMatrices(const AuVoiceMixRecord&) override {}
    void ReleasePitchOutput() override {}
    AURESULT SetLowPass(AuVoiceMixRecord&) override { return AU_Success; }
    // True until the one switch has been made, so a plan has at most one chained source.
    bool HasNextSource() const override { return m_plan.nextBuffers != 0 && !m_switched; }
    AURESULT SwitchToNextSource() override {
        m_switched = true;
        // Refills the countdown, so 2 buffers followed by 2 chained ones make Process run four
        // times before the final end mark.
        m_left = m_plan.nextBuffers;
        return AU_Success;
    }
    AURESULT ChainNext(CAuPlaybackInstance* instance) override {
        // There is one waiting place. A second instance is refused and the first stays.
        if (m_next != nullptr) return AU_Fail;
        m_next = instance;
        return AU_Success;
    }
    CAuPlaybackInstance* NextInstance() const override { return m_next; }
    void Stop() override { m_state = AuVoiceState_Stopped; }
    void Pause() override { m_state = AuVoiceState_Paused; }
    uint32_t GetInstanceEnvironmentValues(AuEnvironmentValue* values) override {
        // The row is picked by the number of buffers already processed, so a call made before
        // Process sees the row of the coming buffer. Past the last row the voice has no sends, and
        // `values` is left untouched.
        if (rendered >= m_plan.sends.size()) return 0;
        const auto& now = m_plan.sends[rendered];
        std::copy(now.begin(), now.end(), values);
        return static_cast<uint32_t>(now.size());
    }
    const AuEnvironmentValue* GetEnvironmentSends() const override { return m_sends; }
    void SetEnvironmentSends(const AuEnvironmentValue* sends) override {
        // Copies the full kAuMaxEnvironmentSends entries whatever number is in use, so the source
        // array must be that long.
        std::copy(sends, sends + kAuMaxEnvironmentSends, m_sends);
    }
    void ForEachEffect(AuUniqueID fxId, IAuFxInstances::Visit, void* data) override {
        if (fxId == 77) ++*static_cast<int*>(data);
    }
    CAuAudioNode* GetMixingBus() const override {
        return m_plan.bus < 0 ? nullptr : MixBus(m_plan.bus);
    }
    void CountDownStartDelay(uint32_t frames) override { countedDown += frames; }

    std::vector<AuVoiceCommand> commands;
    uint32_t rendered = 0;
    uint32_t countedDown = 0;

private:
    CAuPlaybackInstance* m_instance;
    MixVoicePlan m_plan;
    uint32_t m_left;
    int m_late;
    bool m_switched = false;
    CAuPlaybackInstance* m_next = nullptr;
    AuVoiceState m_state = AuVoiceState_Created;
    // Process hands out a pointer to these samples and makes no copy, so they have to live as long
    // as the voice.
    alignas(16) float m_samples[AU_NUM_SAMPLES_PER_FRAME];
    AuEnvironmentValue m_sends[kAuMaxEnvironmentSends] = {};
};

class LowerMixTest : public DefaultPoolTest {
protected:
    // The services are plain functions without a context argument, so they find the running test
    // through this pointer.
    static LowerMixTest* current;

    void SetUp() override {
        DefaultPoolTest::SetUp();
        // The pool has to exist before mix.Init below, and its id is put in the global the engine
        // code reads. 0x100000 is 1 MiB.
        g_LEngineDefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x100000, 64, AU::MemoryMgr::AuMemAttrAllocated, 16);
        ASSERT_NE(g_LEngineDefaultPoolId, AU_INVALID_POOL_ID);
        g_commandSequence = 10;
        MixRecordingStage::frame = 0;
        // Set before the services are handed over, since several of them dereference it.
        current = this;
        CAuLowerMix::Services services;
        services.voices = {MakeVoice, FreeVoice, ChainOf};
        services.stages = {MakeStage, FreeStage, WriteOutput};
        services.busQuery = MixBusTraits;
        // Two channel bits, so the output has two channels.
        services.outputMask = 3;
        ASSERT_EQ(mix.Init(services), AU_Success);
    }
    void TearDown() override {
        // Comes first because the checks below count what it gives back, including voices still
        // playing at the end of a test. `current` must stay set until then, as FreeVoice uses it.
        mix.Term();
        EXPECT_TRUE(MixRecordingStage::live.empty());
        EXPECT_EQ(voicesMade, voicesFreed);
        current = nullptr;
        g_LEngineDefaultPoolId = AU_INVALID_POOL_ID;
        DefaultPoolTest::TearDown();
    }

    static IAuMixVoice* MakeVoice(CAuPlaybackInstance* instance, uint32_t, AURESULT& result) {
        // An id without a plan gets a default one here, since operator[] inserts it.
        const MixVoicePlan& plan = current->plans[Id(instance)];
        auto* voice = new (std::nothrow) ConstantMixVoice(instance, plan);
        current->voices[Id(instance)] = voice;
        ++current->voicesMade;
        // A late voice is returned together with AuVoiceNotReady, so the caller owns a voice even
        // though the result is not AU_Success.
        result = plan.late > 0 ? AuVoiceNotReady : AU_Success;
        return voice;
    }
    static void FreeVoice(IAuMixVoice* voice) {
        ++current->voicesFreed;
        for (auto& [id, each] : current->voices) {
            // The entry stays in the map as null, so a test that looks up an ended voice finds
            // null and not a freed pointer.
            if (each == voice) each = nullptr;
        }
        delete static_cast<ConstantMixVoice*>(voice);
    }
    static uint32_t ChainOf(const CAuPlaybackInstance* instance) {
        return current->plans[Id(const_cast<CAuPlaybackInstance*>(instance))].chain;
    }
    static IAuBusStage* MakeStage() { return new (std::nothrow) MixRecordingStage; }
    static void FreeStage(IAuBusStage* stage) { delete static_cast<MixRecordingStage*>(stage); }
    static void WriteOutput(const AuMixBuffer& planar, const float* next, const float*,
                            AuMixBuffer& interleaved) {
        // Adds one entry per output written, so the length of `written` tells how many buffers
        // reached the master. The value is the first sample at the first speaker's gain.
        current->written.push_back(planar.data[0] * next[0]);
        // Passes the planar samples on as they are; no interleaving happens here.
        interleaved.data = planar.data;
    }

    // An instance is an address in instanceSlots, as a bus is one in g_mixBusNodes. Ids run from 0
    // to 7.
    static int Id(CAuPlaybackInstance* instance) {
        return static_cast<int>(reinterpret_cast<char*>(instance) - current->instanceSlots);
    }
    CAuPlaybackInstance* Instance(int id) {
        return reinterpret_cast<CAuPlaybackInstance*>(&instanceSlots[id]);
    }
    void Post(std::initializer_list<int> ids) {
        for (int id : ids) mix.Commands().QueueVoiceCommand(Instance(id), AuVoiceCommand_Play);
        // Raised after the whole list is queued, so the plays of one Post share a sequence value
        // and the next Post has another. From 10, the first Post queues at 10 and leaves 11.
        ++g_commandSequence;
    }
    // One buffer as the lower engine renders it.
    void Render() {
        // Commands run before the mix so that a play posted just before is heard in this same
        // buffer. The frame number moves last, so that entries made during the mix carry the
        // current one.
        mix.RunCommands();
        AuMixBuffer output{};
        mix.Mix(output);
        mix.EndFrame();
        ++MixRecordingStage::frame;
    }
    MixRecordingStage* StageOf(int bus) {
        for (MixRecordingStage* stage : MixRecordingStage::live) {
            // Stages set up for an environment are skipped, so bus 3 yields its own stage even
            // while environment 7 is active. The result is null when the bus has no stage at the
            // moment.
            if (stage->Node() == MixBus(bus) && stage->environment == 0) return stage;
        }
        return nullptr;
    }
    std::vector<uint32_t> FramesMixed(MixRecordingStage* stage, float level) {
        std::vector<uint32_t> frames;
        for (const auto& each : stage->mixed) {
            // Exact comparison works because the levels used, such as 0.25 and 0.5, have exact
            // float values and arrive unscaled.
            if (each.first == level) frames.push_back(each.frame);
        }
        return frames;
    }

    CAuLowerMix mix;
    std::map<int, MixVoicePlan> plans;
    std::map<int, ConstantMixVoice*> voices;
    std::vector<float> written;
    int voicesMade = 0;
    int voicesFreed = 0;
    char instanceSlots[8] = {};
};
LowerMixTest* LowerMixTest::current = nullptr;

TEST_F(LowerMixTest, VoicesOfOnePostStartInOneBufferWhenOneIsABufferLate) {
    plans[0] = {.bus = 1, .level = 0.25f};
    plans[1] = {.bus = 2, .level = 0.5f, .late = 1};
    Post({0, 1});
    Render();
    EXPECT_EQ(mix.NumPendingVoices(), 1u);
    Render();
    EXPECT_EQ(mix.NumPendingVoices(), 0u) << "the late voice joined its bus once ready";
    Render();

    // Neither voice has an entry for buffer 0: the ready one was held back until the late one
    // could start.
    EXPECT_EQ(FramesMixed(StageOf(1), 0.25f), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(FramesMixed(StageOf(2), 0.5f), (std::vector<uint32_t>{1, 2}));
    // Both reached the top bus, and the master, in the same buffers.
    EXPECT_EQ(StageOf(0)->mixed.size(), 4u);
    // 0.25 + 0.5 = 0.75 in each of two buffers. Buffer 0, when both voices were still silent,
    // wrote nothing.
    EXPECT_EQ(written, (std::vector<float>{0.75f, 0.75f}));
    EXPECT_EQ(voices[1]->countedDown, 256u) << "its buffer pending counts down its start delay";
}

TEST_F(LowerMixTest, AStopBeforeThePlayRanRemovesBothAndMakesNoVoice) {
    plans[0] = {};
    Post({0});
    // Post has already raised the sequence, so this stop comes from a later step than the play,
    // with no Render between them.
    mix.Commands().QueueVoiceCommand(Instance(0), AuVoiceCommand_Stop);
    Render();
    EXPECT_EQ(voicesMade, 0);
    EXPECT_EQ(mix.Commands().NumCommands(), 0u);
    EXPECT_EQ(mix.NumContexts(), 0u);
}

TEST_F(LowerMixTest, AChainedSourceContinuesWithoutAGap) {
    plans[0] = {.bus = 1, .level = 0.5f, .buffers = 2, .nextBuffers = 2};
    Post({0});
    for (int i = 0; i < 4; ++i) Render();
    // Two buffers of the first source and two of the chained one fill frames 0 to 3 with none
    // missing.
    EXPECT_EQ(FramesMixed(StageOf(1), 0.5f), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(voicesFreed, 1) << "the voice ended after the chained source";
}

TEST_F(LowerMixTest, AnItemOfAPlayingChainWaitsInItsVoiceAndEndsWithIt) {
    // Static so that the lambda can use it without a capture. It outlives the test, hence the
    // clear below.
    static std::vector<int> ended;
    ended.clear();
    AuSetVoiceEndObserver([](CAuPlaybackInstance* instance, bool) { ended.push_back(Id(instance)); });
    // A hundred buffers keep this voice running throughout, so item 1 is still waiting when the
    // stop comes.
    plans[0] = {.bus = 1, .buffers = 100, .chain = 5};
    plans[1] = {.bus = 1, .chain = 5};
    plans[2] = {.bus = 1, .chain = 6};
    Post({0});
    Render();
    // Item 1 shares chain 5 with the running voice, while item 2 is on chain 6 and gets a voice of
    // its own.
    Post({1, 2});
    Render();
    EXPECT_EQ(voicesMade, 2) << "the item of chain 5 joined the running voice";
    EXPECT_EQ(voices[0]->NextInstance(), Instance(1));
    EXPECT_EQ(mix.Commands().NumCommands(), 0u);
    mix.Commands().QueueVoiceCommand(Instance(0), AuVoiceCommand_Stop);
    Render();
    AuSetVoiceEndObserver(nullptr);
    EXPECT_EQ(ended, (std::vector<int>{0, 1})) << "the waiting item ends with the voice";
}

TEST_F(LowerMixTest, AVoiceEndsAndItsContextsGoWhenIdle) {
    plans[0] = {.bus = 1, .level = 0.5f, .buffers = 2};
    Post({0});
    Render();
    EXPECT_EQ(mix.NumContexts(), 2u) << "bus 1 and the top bus above it";
    Render();  // the last buffer: the voice stops and goes
    EXPECT_EQ(voicesFreed, 1);
    EXPECT_EQ(mix.Commands().NumVoices(), 0u);
    EXPECT_EQ(mix.NumContexts(), 2u) << "the buses mixed in this buffer";
    Render();
    EXPECT_EQ(mix.NumContexts(), 0u) << "a child goes first, then its parent, in one pass";
    // The third buffer had no source and wrote nothing.
    EXPECT_EQ(written.size(), 2u);
}

TEST_F(LowerMixTest, AnEnvironmentSendThatDisappearsRampsOutOnceThenItsStageGoes) {
    plans[0] = {
        .bus = 3, .level = 0.5f, .buffers = 10, .sends = {{{7, 0.8f}}, {{7, 0.6f}}}};  // then none
    Post({0});
    Render();
    Render();
    ASSERT_EQ(mix.NumEnvironmentStages(), 1u);
    MixRecordingStage* environment = nullptr;
    // Searched by hand because StageOf passes over environment stages.
    for (MixRecordingStage* stage : MixRecordingStage::live) {
        if (stage->environment == 7) environment = stage;
    }
    ASSERT_NE(environment, nullptr);
    // The plan has no row for this third buffer, yet the stage is mixed into once more to bring
    // the send down to zero.
    Render();
    ASSERT_EQ(environment->mixed.size(), 3u);
    // The send glides 0 -> 0.8, 0.8 -> 0.6, then once more 0.6 -> 0.
    const float expected[3][2] = {{0.8f, 0.0f}, {0.6f, 0.8f}, {0.0f, 0.6f}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(environment->mixed[i].next, expected[i][0]);
        EXPECT_FLOAT_EQ(environment->mixed[i].previous, expected[i][1]);
    }
    EXPECT_EQ(mix.NumEnvironmentStages(), 1u);
    mix.SetEnvironmentBypass(7, true);
    EXPECT_EQ(environment->bypass, 0x10u) << "every effect of the environment's stage";
    // The stage goes during this call, so `environment` must not be used after it.
    Render();
    EXPECT_EQ(mix.NumEnvironmentStages(), 0u) << "nothing was mixed into it";
    // The voice's dry path went on all along.
    EXPECT_EQ(FramesMixed(StageOf(3), 0.5f).size(), 4u);
}

TEST_F(LowerMixTest, AnEnvironmentStageVolumeChangeGlidesFromItsOldValue) {
    plans[0] = {.bus = 3,
                .level = 0.5f,
                .buffers = 10,
                .sends = std::vector<std::vector<AuEnvironmentValue>>(10, {{7, 0.5f}})};
    Post({0});
    Render();
    mix.SetBusVolume(MixBus(3), -6.0f);
    Render();
    Render();
    // The environment's output reaches the top bus at 0.5 x 0.5; bus 3's own at 0.5.
    std::vector<std::pair<float, float>> ramps;
    for (const auto& each : StageOf(0)->mixed) {
        // An entry of 0.25 is the voice's 0.5 times the send's 0.5. MixIn stores the sample
        // without its gain, so the match still holds after the volume change.
        if (each.first == 0.25f) ramps.emplace_back(each.previous, each.next);
    }
    const float half = std::pow(10.0f, -6.0f / 20.0f);
    ASSERT_EQ(ramps.size(), 3u);
    EXPECT_FLOAT_EQ(ramps[0].first, 1.0f);
    EXPECT_FLOAT_EQ(ramps[0].second, 1.0f);
    EXPECT_FLOAT_EQ(ramps[1].first, 1.0f) << "the change glides from the old volume";
    EXPECT_FLOAT_EQ(ramps[1].second, half);
    EXPECT_FLOAT_EQ(ramps[2].first, half);
    EXPECT_FLOAT_EQ(ramps[2].second, half);
}

TEST_F(LowerMixTest, ParametersAndEffectVisitsReachTheStagesOfTheirBus) {
    plans[0] = {.bus = 1, .buffers = 100};
    plans[1] = {.bus = 2, .buffers = 100};
    Post({0, 1});
    Render();
    // -6 and then -3 dB add up to -9 on bus 1, while bus 2 must stay at 0.
    mix.SetBusVolume(MixBus(1), -6.0f);
    mix.AddBusVolume(MixBus(1), -3.0f);
    mix.SetBusLFE(MixBus(2), -2.0f);
    mix.SetBusEffectBypass(MixBus(2), 0x1, 0x3);
    mix.SetBusEffect(MixBus(1), 2);
    EXPECT_FLOAT_EQ(StageOf(1)->volumeDb, -9.0f);
    EXPECT_FLOAT_EQ(StageOf(2)->volumeDb, 0.0f);
    EXPECT_FLOAT_EQ(StageOf(2)->lfeDb, -2.0f);
    EXPECT_EQ(StageOf(2)->bypass, 0x1u);
    EXPECT_EQ(StageOf(1)->slotsSetUp, (std::vector<uint32_t>{2}));

    // The stages and voices raise this counter themselves, which is why the visitor below can be
    // empty.
    int visits = 0;
    mix.ForEachInstance(
        77, [](AU::IAuPluginParam&, AuGameObjectID, void*) {}, &visits);
    // Three bus contexts, the master's planes and two voices.
    EXPECT_EQ(visits, 6);
    mix.UnloadEffect(77);
    // One release for each of the three bus stages. StageOf(0) is the top bus, so a release on the
    // master's own planes is not part of this sum.
    EXPECT_EQ(StageOf(0)->releases + StageOf(1)->releases + StageOf(2)->releases, 3);
}

TEST_F(LowerMixTest, AVoiceWithoutAMixingBusJoinsTheRootContextAndReachesTheMaster) {
    plans[0] = {.bus = -1, .level = 0.5f};
    Post({0});
    Render();
    ASSERT_EQ(mix.NumContexts(), 1u);
    // The null mixing bus becomes the context's node, and this context feeds the master without
    // any bus above it.
    EXPECT_EQ(mix.Context(0)->node, nullptr);
    EXPECT_EQ(written, (std::vector<float>{0.5f}));
}

TEST_F(LowerMixTest, ASteadyMixTakesNoBlock) {
    plans[0] = {.bus = 1, .buffers = 1000};
    plans[1] = {.bus = 3,
                .buffers = 1000,
                .sends = std::vector<std::vector<AuEnvironmentValue>>(1000, {{7, 0.5f}})};
    Post({0, 1});
    // Two buffers first, so that contexts and the environment stage exist before memory is
    // measured. The plans last 1000 buffers, far beyond the 52 rendered here, so no voice ends
    // meanwhile.
    Render();
    Render();
    AU::MemoryMgr::PoolMemInfo before;
    AU::MemoryMgr::GetPoolMemoryUsed(g_LEngineDefaultPoolId, before);
    const uint32_t defaultBefore = UsedBytes();
    for (int i = 0; i < 50; ++i) Render();
    AU::MemoryMgr::PoolMemInfo after;
    AU::MemoryMgr::GetPoolMemoryUsed(g_LEngineDefaultPoolId, after);
    EXPECT_EQ(after.usedBytes, before.usedBytes);
    EXPECT_EQ(UsedBytes(), defaultBefore);
}

}  // namespace
