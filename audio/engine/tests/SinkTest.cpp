// Output sinks: the dummy sink's pacing, device choice, the PortAudio ring,
// the ring sink over a fake device, and the switching that follows focus and
// device loss.
#include <gtest/gtest.h>

#include <limits>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "FakeRingDevice.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/SinkPortAudio.h"
#include "audio/engine/objects/SinkDirectSound.h"

namespace {

uint32_t g_now = 0;
uint32_t ManualTicks() {
    return g_now;
}

TEST(DummySink, DeliversOneBufferPerPeriodAndSurvivesTheWrap) {
    AuSetTickSource(ManualTicks);
    g_now = 1000;
    CAuSinkDummy sink(48000);
    EXPECT_EQ(sink.GetPeriod(), 5u);
    EXPECT_EQ(CAuSinkDummy(24000).GetPeriod(), 10u);
    EXPECT_EQ(CAuSinkDummy(24000).GetWaitTime(), 10u);
    struct Step {
        uint32_t now;
        uint32_t expected;
        uint32_t wait;  // until the next buffer is due, at least 1 ms
    };
    // 12 ms give 2 buffers and the remainder is dropped; a tick count that
    // went backwards (wrapped) gives one.
    for (Step step : {Step{1000, 0, 5}, Step{1004, 0, 1}, Step{1005, 1, 5}, Step{1009, 0, 1},
                      Step{1017, 2, 5}, Step{1021, 0, 1}, Step{3, 1, 5}, Step{7, 0, 1},
                      Step{8, 1, 5}}) {
        SCOPED_TRACE(step.now);
        g_now = step.now;
        uint32_t needed = 99;
        EXPECT_EQ(sink.IsDataNeeded(needed), AU_Success);
        EXPECT_EQ(needed, step.expected);
        EXPECT_EQ(sink.GetWaitTime(), step.wait);
    }
    AuSetTickSource(nullptr);
}

TEST(OutputDeviceChoice, RanksInterfacesThenPrefersDefaultsAndNames) {
    auto device = [](const char* name, int32_t api, int32_t type, int32_t channels,
                     bool isDefault) {
        AuOutputDeviceInfo info;
        info.name = name;
        info.hostApiIndex = api;
        info.hostApiType = type;
        info.maxOutputChannels = channels;
        info.isHostApiDefault = isDefault;
        return info;
    };
    const AuOutputDeviceInfo devices[] = {
        device("jack system", 1, kPaHostTypeJACK, 2, true),        // 0
        device("default", 0, kPaHostTypeALSA, 2, true),            // 1
        device("hw:Speakers", 0, kPaHostTypeALSA, 2, false),       // 2
        device("hw:Surround Card", 0, kPaHostTypeALSA, 6, false),  // 3
        device("oss", 2, 7, 8, true),                              // 4
    };
    struct Row {
        const char* what;
        int32_t defaultDevice;
        uint32_t channels;
        int32_t preferred;
        const char* name;
        int32_t expected;
    };
    const Row rows[] = {
        {"stereo: the interface default", 4, 2, kPaHostTypeALSA, "", 1},
        {"a name beats the default at equal rank", 4, 2, kPaHostTypeALSA, "Speakers", 2},
        {"the other interface when preferred", 1, 2, kPaHostTypeJACK, "", 0},
        {"too few channels are never chosen", 2, 6, kPaHostTypeALSA, "", 3},
        {"nothing ranked fits", -1, 8, kPaHostTypeALSA, "", -1},
        {"an unranked default with the channels stays", 4, 8, kPaHostTypeALSA, "", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(AuSelectOutputDevice(devices, 5, row.defaultDevice, row.channels, row.preferred,
                                       row.name, nullptr),
                  row.expected);
    }
}

class LowerEnginePool : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AU::MemoryMgr::Init(), AU_Success);
        g_LEngineDefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x100000, 64, AU::MemoryMgr::AuMemAttrAllocated, 16);
    }
    void TearDown() override {
        AU::MemoryMgr::Term();
        g_LEngineDefaultPoolId = AU_INVALID_POOL_ID;
    }
};

TEST_F(LowerEnginePool, PortAudioRingNeverAsksForMoreThanItsFreeSlots) {
    AuPlatformInitSettings settings;
    settings.refillBufferCount = 40;
    CAuSinkPortAudio sink(settings, 48000);
    ASSERT_EQ(sink.InitRing(3, CAuSinkPortAudio::kPCM16), AU_Success);
    uint32_t needed = 99;
    sink.IsDataNeeded(needed);
    EXPECT_EQ(needed, 0u);  // 16 buffers of silence queued
    std::vector<int16_t> device(256 * 2);
    for (int i = 0; i < 16; ++i) sink.DeliverToDevice(device.data());
    EXPECT_FALSE(sink.IsStarved());
    sink.IsDataNeeded(needed);
    EXPECT_EQ(needed, 16u);
    sink.DeliverToDevice(device.data());  // nothing queued
    EXPECT_TRUE(sink.IsStarved());
    sink.ResetStarvation();
    EXPECT_FALSE(sink.IsStarved());
    sink.Term();
}

TEST_F(LowerEnginePool, PortAudioRingConvertsWithClampingAndRounding) {
    AuPlatformInitSettings settings;
    for (auto format : {CAuSinkPortAudio::kPCM16, CAuSinkPortAudio::kFloat32}) {
        SCOPED_TRACE(format);
        CAuSinkPortAudio sink(settings, 48000);
        ASSERT_EQ(sink.InitRing(3, format), AU_Success);
        std::vector<uint8_t> device(256 * sink.GetBlockAlign());
        for (int i = 0; i < 16; ++i)
            sink.DeliverToDevice(device.data());  // play the initial silence
        std::vector<float> samples(256 * 2, 0.25f);
        samples[0] = 1.5f;
        samples[1] = -1.5f;
        samples[2] = 0.6f / 32767.0f;  // rounds up to 1
        samples[4] = std::numeric_limits<float>::quiet_NaN();  // silence
        AuMixBuffer buffer{samples.data(), 3, AU_DataReady, 256, 256};
        ASSERT_EQ(sink.PassData(buffer), AU_Success);
        ASSERT_EQ(sink.PassSilence(256), AU_Success);
        sink.DeliverToDevice(device.data());
        if (format == CAuSinkPortAudio::kPCM16) {
            auto* pcm = reinterpret_cast<int16_t*>(device.data());
            EXPECT_EQ(pcm[0], 32767);
            EXPECT_EQ(pcm[1], -32767);
            EXPECT_EQ(pcm[2], 1);
            EXPECT_EQ(pcm[3], 8192);
            EXPECT_EQ(pcm[4], 0);
        } else {
            auto* out = reinterpret_cast<float*>(device.data());
            EXPECT_EQ(out[0], 1.0f);
            EXPECT_EQ(out[1], -1.0f);
            EXPECT_EQ(out[3], 0.25f);
            EXPECT_EQ(out[4], 0.0f);
        }
        sink.DeliverToDevice(device.data());
        EXPECT_TRUE(std::all_of(device.begin(), device.end(), [](uint8_t b) { return b == 0; }));
        sink.Term();
    }
}

// A sound server's device is asked for a buffer its client thread can keep
// filled on a loaded machine; a device of the machine keeps its low latency.
TEST(OutputLatencyChoice, ASoundServersDeviceGetsABufferThatRidesOutItsClientThread) {
    struct Case {
        const char* device;
        double low;
        double asked;
    };
    const Case cases[] = {
        {"default", 0.0087, kSoundServerOutputLatency},
        {"pulse", 0.0107, kSoundServerOutputLatency},
        {"PipeWire:0", 0.005, kSoundServerOutputLatency},
        {"pulse", 0.2, 0.2},  // a server that asks for more keeps it
        {"hw:0,0", 0.0058, 0.0058},
        {"USB Guitar Interface", 0.003, 0.003},
        {nullptr, 0.01, 0.01},
        {"jack", std::numeric_limits<double>::quiet_NaN(), kSoundServerOutputLatency},
        {"hw:1,0", -1.0, 0.0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.device != nullptr ? row.device : "(none)");
        EXPECT_DOUBLE_EQ(AuSuggestedOutputLatency(row.device, row.low), row.asked);
    }
}

TEST(OutputLatencyChoice, TheRingKeepsAtLeastWhatTheDevicesBufferHolds) {
    struct Case {
        uint32_t asked;
        double deviceLatency;
        uint32_t queued;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {4, 0.0, 4},          // no device: LatencyBuffer
        {4, 0.0107, 4},       // a device of two of our buffers
        {4, 1024 / 48000.0, 4},
        {4, 1025 / 48000.0, 5},
        {4, 0.064, 12},       // a sound server's 64 ms: 3072 frames
        {4, 0.5, 16},         // never more than the ring
        {40, 0.0, 16},
        {0, 0.0, 4},          // 0 means 4
        {8, 0.0107, 8},       // LatencyBuffer above the device's stays
        {4, nan, 4},
        {4, -0.1, 4},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.asked << " " << row.deviceLatency);
        EXPECT_EQ(AuQueuedBuffersFor(row.asked, row.deviceLatency, 48000), row.queued);
    }
    EXPECT_EQ(AuQueuedBuffersFor(4, 0.064, 0), 4u);
}

// A device whose own buffer holds 12 of ours may ask for all 12 in one burst
// of callbacks (a sound server that woke late). A ring that kept only
// LatencyBuffer (4) queued played silence for the rest: the song's source
// stood still while the device played on, so the song fell behind real
// time. The ring keeps the device's buffer queued, and the latency it
// reports counts what it keeps.
TEST_F(LowerEnginePool, APortAudioRingServesADevicesWholeBurstWithoutStarving) {
    AuPlatformInitSettings settings;
    settings.refillBufferCount = 4;
    CAuSinkPortAudio sink(settings, 48000);
    ASSERT_EQ(sink.InitRing(3, CAuSinkPortAudio::kPCM16, 0.064), AU_Success);
    std::vector<int16_t> device(256 * 2);
    for (int i = 0; i < 16; ++i) sink.DeliverToDevice(device.data());  // the initial silence
    ASSERT_FALSE(sink.IsStarved());
    uint32_t needed = 0;
    ASSERT_EQ(sink.IsDataNeeded(needed), AU_Success);
    EXPECT_EQ(needed, 12u);
    std::vector<float> samples(256 * 2, 0.5f);
    AuMixBuffer buffer{samples.data(), 3, AU_DataReady, 256, 256};
    for (uint32_t i = 0; i < needed; ++i) ASSERT_EQ(sink.PassData(buffer), AU_Success);
    for (int i = 0; i < 12; ++i) {
        sink.DeliverToDevice(device.data());
        EXPECT_EQ(device[0], 16384) << "buffer " << i << " of the burst";
    }
    EXPECT_FALSE(sink.IsStarved());
    EXPECT_NEAR(sink.GetOutputLatency(), 0.064 + 12 * 256 / 48000.0, 1e-9);
    sink.Term();
    EXPECT_EQ(sink.GetOutputLatency(), 0.0);
}

// A device that stops taking buffers (a stream that stopped, a device that
// vanished) leaves the ring full: after a while that is a lost device, not
// "no data needed" for ever, so the engine moves to the silent sink.
TEST_F(LowerEnginePool, APortAudioRingTheDeviceStoppedEmptyingIsALostDevice) {
    AuSetTickSource(ManualTicks);
    g_now = 1000;
    AuPlatformInitSettings settings;
    settings.refillBufferCount = 4;
    CAuSinkPortAudio sink(settings, 48000);
    ASSERT_EQ(sink.InitRing(3, CAuSinkPortAudio::kPCM16), AU_Success);
    uint32_t needed = 99;
    g_now = 2500;
    EXPECT_EQ(sink.IsDataNeeded(needed), AU_Success);
    EXPECT_EQ(needed, 0u);
    g_now = 3001;
    EXPECT_EQ(sink.IsDataNeeded(needed), AU_Fail);
    std::vector<int16_t> device(256 * 2);
    sink.DeliverToDevice(device.data());  // the device takes one again
    EXPECT_EQ(sink.IsDataNeeded(needed), AU_Success);
    sink.Term();
    AuSetTickSource(nullptr);
}

// A sink restored with another layout than the engine's gets the engine's
// buffers in its own: 5.1 folded into stereo, stereo on the front pair.
TEST_F(LowerEnginePool, APortAudioRingOfAnotherLayoutTakesTheEnginesBuffers) {
    AuPlatformInitSettings settings;
    std::vector<float> surround(256 * 6, 0.0f);
    const float frame[6] = {0.1f, 0.2f, 0.3f, 0.9f, 0.4f, 0.5f};
    std::memcpy(surround.data(), frame, sizeof(frame));
    std::vector<float> stereo(256 * 2, 0.0f);
    stereo[0] = 0.25f;
    stereo[1] = -0.5f;
    struct Row {
        AuChannelMask sinkMask;
        AuMixBuffer buffer;
        std::vector<float> expected;  // the first frame as the device gets it
    };
    const Row rows[] = {
        {3, AuMixBuffer{surround.data(), 0x3F, AU_DataReady, 256, 256},
         {0.1f + 0.707f * 0.3f + 0.707f * 0.4f, 0.2f + 0.707f * 0.3f + 0.707f * 0.5f}},
        {0x3F, AuMixBuffer{stereo.data(), 3, AU_DataReady, 256, 256},
         {0.25f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sinkMask);
        CAuSinkPortAudio sink(settings, 48000);
        ASSERT_EQ(sink.InitRing(row.sinkMask, CAuSinkPortAudio::kFloat32), AU_Success);
        std::vector<uint8_t> device(256 * sink.GetBlockAlign(), 0xFF);
        for (int i = 0; i < 16; ++i) sink.DeliverToDevice(device.data());
        ASSERT_EQ(sink.PassData(row.buffer), AU_Success);
        sink.DeliverToDevice(device.data());
        const auto* out = reinterpret_cast<const float*>(device.data());
        for (size_t c = 0; c < row.expected.size(); ++c) EXPECT_FLOAT_EQ(out[c], row.expected[c]) << c;
        // The second frame is silent in both: nothing past the first was set.
        EXPECT_EQ(out[row.expected.size()], 0.0f);
        sink.Term();
    }
}

class RingSink : public LowerEnginePool {
protected:
    void SetUp() override {
        LowerEnginePool::SetUp();
        g_fakeRing = &world;
        platform::SetRingDeviceFactory(CreateFakeRingDevice);
    }
    void TearDown() override {
        platform::SetRingDeviceFactory(nullptr);
        g_fakeRing = nullptr;
        LowerEnginePool::TearDown();
    }
    FakeRingWorld world;
    AuPlatformInitSettings settings;
};

TEST_F(RingSink, ChoosesItsLayoutFromTheSpeakers) {
    struct Row {
        uint8_t speakers;
        bool refuseSurround;
        AuChannelMask expected;
    };
    for (Row row : {Row{6, false, 0x3F}, Row{6, true, 3}, Row{2, false, 3}, Row{1, false, 3},
                    Row{3, false, 0x3F}}) {
        SCOPED_TRACE(static_cast<int>(row.speakers));
        world.speakerConfig = row.speakers;
        world.refuseSurround = row.refuseSurround;
        CAuSinkDirectSound sink(settings, 48000);
        ASSERT_EQ(sink.Init(nullptr), AU_Success);
        ASSERT_EQ(sink.Init(), AU_Success);
        EXPECT_EQ(sink.GetChannelMask(), row.expected);
        EXPECT_EQ(sink.GetBufferSize(),
                  4u * 1024 * 2 * static_cast<uint32_t>(__builtin_popcount(row.expected)));
        sink.Term();
    }
}

TEST(SinkWaveFormat, StereoIsPlainPcmAndOtherLayoutsTheExtensibleForm) {
    struct Row {
        AuChannelMask mask;
        uint32_t rate;
        uint16_t tag, channels, blockAlign;
        uint32_t bytesPerSecond;
        uint16_t extension, validBits;
        uint32_t speakers;
        bool pcmSubFormat;
    };
    const Row rows[] = {
        {3, 48000, 1, 2, 4, 192000, 0, 0, 0, false},
        {3, 24000, 1, 2, 4, 96000, 0, 0, 0, false},
        {0x3F, 48000, 0xFFFE, 6, 12, 576000, 22, 16, 0x3F, true},
        {0x4, 44100, 0xFFFE, 1, 2, 88200, 22, 16, 0x4, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        const AuSinkWaveFormat format = CAuSink::BuildWaveFormat(row.mask, row.rate);
        EXPECT_EQ(format.formatTag, row.tag);
        EXPECT_EQ(format.channels, row.channels);
        EXPECT_EQ(format.samplesPerSecond, row.rate);
        EXPECT_EQ(format.bitsPerSample, 16);
        EXPECT_EQ(format.blockAlign, row.blockAlign);
        EXPECT_EQ(format.avgBytesPerSecond, row.bytesPerSecond);
        EXPECT_EQ(format.extensionSize, row.extension);
        EXPECT_EQ(format.validBitsPerSample, row.validBits);
        EXPECT_EQ(format.channelMask, row.speakers);
        EXPECT_EQ(format.pcm16SubFormat, row.pcmSubFormat);
    }
}

TEST_F(RingSink, TheDeviceIsGivenTheWholeFormatRecordOfItsLayout) {
    struct Row {
        uint8_t speakers;
        uint16_t tag, channels, blockAlign, extension;
        uint32_t bytesPerSecond;
    };
    for (Row row : {Row{6, 0xFFFE, 6, 12, 22, 12u * 24000}, Row{4, 1, 2, 4, 0, 4u * 24000}}) {
        SCOPED_TRACE(static_cast<int>(row.speakers));
        world.speakerConfig = row.speakers;
        world.primaryFormat = platform::RingFormat{};
        world.bufferFormat = platform::RingFormat{};
        CAuSinkDirectSound sink(settings, 24000);
        ASSERT_EQ(sink.Init(nullptr), AU_Success);
        ASSERT_EQ(sink.Init(), AU_Success);
        for (const platform::RingFormat* format : {&world.primaryFormat, &world.bufferFormat}) {
            EXPECT_EQ(format->formatTag, row.tag);
            EXPECT_EQ(format->channels, row.channels);
            EXPECT_EQ(format->sampleRate, 24000u);
            EXPECT_EQ(format->blockAlign, row.blockAlign);
            EXPECT_EQ(format->avgBytesPerSecond, row.bytesPerSecond);
            EXPECT_EQ(format->extensionSize, row.extension);
            EXPECT_EQ(format->pcm16SubFormat, row.tag == 0xFFFE);
        }
        sink.Term();
    }
}

TEST_F(RingSink, CountsFreeBlocksFromTheCursors) {
    CAuSinkDirectSound sink(settings, 48000);
    ASSERT_EQ(sink.Init(nullptr), AU_Success);
    ASSERT_EQ(sink.Init(), AU_Success);
    uint32_t needed = 0;
    ASSERT_EQ(sink.IsDataNeeded(needed), AU_Success);
    EXPECT_EQ(needed, 16u);  // not moving yet: the whole ring is free
    for (int i = 0; i < 16; ++i) ASSERT_EQ(sink.PassSilence(256), AU_Success);
    EXPECT_EQ(sink.GetWriteOffset(), 0u);  // wrapped
    world.playCursor = 0;
    world.writeCursor = 1024;
    // Moving, with the write offset on the play cursor: a full ring.
    ASSERT_EQ(sink.IsDataNeeded(needed), AU_Success);
    EXPECT_EQ(needed, 0u);
    world.playCursor = 4096;
    world.writeCursor = 5120;
    ASSERT_EQ(sink.IsDataNeeded(needed), AU_Success);
    EXPECT_EQ(needed, 4u);
    EXPECT_FALSE(sink.IsStarved());
    // The device passed our offset since the last look: starved.
    world.playCursor = 12000;
    world.writeCursor = 2000;  // wrapped past 0, where we stand... behind it
    for (int i = 0; i < 2; ++i) sink.PassSilence(256);  // offset 2048
    world.playCursor = 3000;
    world.writeCursor = 4000;
    sink.IsDataNeeded(needed);
    EXPECT_TRUE(sink.IsStarved());
    world.lost = true;
    EXPECT_EQ(sink.IsDataNeeded(needed), AU_Fail);
    sink.Term();
}

TEST_F(RingSink, ConvertsBetweenLayouts) {
    world.speakerConfig = 6;
    CAuSinkDirectSound sink(settings, 48000);
    ASSERT_EQ(sink.Init(nullptr), AU_Success);
    ASSERT_EQ(sink.Init(), AU_Success);
    ASSERT_EQ(sink.GetChannelMask(), 0x3Fu);
    std::vector<float> stereo(256 * 2, 0.0f);
    stereo[0] = 1.5f;
    stereo[1] = -1.5f;
    stereo[3] = std::numeric_limits<float>::quiet_NaN();
    AuMixBuffer empty{stereo.data(), 3, AU_DataReady, 256, 0};
    ASSERT_EQ(sink.PassData(empty), AU_Success);
    EXPECT_EQ(sink.GetWriteOffset(), 0u);
    AuMixBuffer buffer{stereo.data(), 3, AU_DataReady, 256, 256};
    ASSERT_EQ(sink.PassData(buffer), AU_Success);
    auto* pcm = reinterpret_cast<const int16_t*>(world.ring.data());
    EXPECT_EQ(pcm[0], 32767);
    EXPECT_EQ(pcm[1], -32767);
    for (int c = 2; c < 6; ++c) EXPECT_EQ(pcm[c], 0);
    EXPECT_EQ(pcm[7], -32768) << "NaN converts as the processor converts it";
    EXPECT_EQ(sink.GetWriteOffset(), 256u * 12);
    sink.Term();

    // 5.1 into a stereo ring folds centre and rears into the front pair.
    world.speakerConfig = 4;
    CAuSinkDirectSound stereoSink(settings, 48000);
    ASSERT_EQ(stereoSink.Init(nullptr), AU_Success);
    ASSERT_EQ(stereoSink.Init(), AU_Success);
    std::vector<float> surround(256 * 6, 0.0f);
    const float frame[6] = {0.1f, 0.2f, 0.3f, 0.9f, 0.4f, 0.5f};
    std::memcpy(surround.data(), frame, sizeof(frame));
    AuMixBuffer wide{surround.data(), 0x3F, AU_DataReady, 256, 256};
    ASSERT_EQ(stereoSink.PassData(wide), AU_Success);
    pcm = reinterpret_cast<const int16_t*>(world.ring.data());
    EXPECT_EQ(pcm[0], static_cast<int16_t>((0.1f + 0.707f * 0.3f + 0.707f * 0.4f) * 32767.0f));
    EXPECT_EQ(pcm[1], static_cast<int16_t>((0.2f + 0.707f * 0.3f + 0.707f * 0.5f) * 32767.0f));
    stereoSink.Term();
}

// The engine on the fake ring device, with the audio thread running.
class SinkSwitching : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_fakeRing = &world;
        platform::SetRingDeviceFactory(CreateFakeRingDevice);
    }
    void TearDown() override {
        EngineTest::TearDown();
        platform::SetRingDeviceFactory(nullptr);
        g_fakeRing = nullptr;
        while (AuTakeDeviceNotification() != -1) {
        }
    }
    // Waits (capped) until the audio thread has run `passes` more buffers of
    // checks; the state is read under the global lock.
    template <typename Predicate>
    bool WaitUntil(Predicate predicate) {
        for (int i = 0; i < 5000; ++i) {
            {
                tov::ScopedLock guard(AuGlobalLock());
                if (predicate()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The audio thread calls the fake device under the global lock; the test
    // reads and changes the device's world under it too.
    template <typename Action>
    static auto Locked(Action action) {
        tov::ScopedLock guard(AuGlobalLock());
        return action();
    }
    FakeRingWorld world;
};

TEST_F(SinkSwitching, FocusReleaseAndRestoreMakeOneAttempt) {
    ASSERT_EQ(Start(), AU_Success);
    {
        tov::ScopedLock guard(AuGlobalLock());
        ASSERT_STREQ(CAuLowerEngine::GetSink()->GetName(), "Ring");
    }
    AU::ReleaseAudioSink();
    ASSERT_TRUE(WaitUntil([] { return CAuLowerEngine::IsDummyActive(); }));
    EXPECT_EQ(Locked([&] { return world.buffersPlaying; }), 0);
    AU::RestoreAudioSink();
    ASSERT_TRUE(WaitUntil([] { return !CAuLowerEngine::IsDummyActive(); }));
    EXPECT_EQ(Locked([&] { return world.buffersPlaying; }), 1);

    // A restore that fails leaves the silent sink until the next focus change.
    AU::ReleaseAudioSink();
    ASSERT_TRUE(WaitUntil([] { return CAuLowerEngine::IsDummyActive(); }));
    int calls = Locked([&] {
        world.present = false;
        return world.factoryCalls;
    });
    AU::RestoreAudioSink();
    ASSERT_TRUE(WaitUntil([] { return CAuLowerEngine::IsRestoreGivenUp(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Locked([&] { return world.factoryCalls; }), calls + 1);
    EXPECT_TRUE(Locked([] { return CAuLowerEngine::IsDummyActive(); }));
}

int g_prompts = 0;

TEST_F(SinkSwitching, ALostDeviceIsRetriedTenTimes) {
    ASSERT_EQ(Start(), AU_Success);
    g_prompts = 0;
    AuSetDeviceErrorHandler([](int32_t) -> int32_t { return ++g_prompts, 0; });
    int calls = Locked([&] {
        world.present = false;
        world.lost = true;
        return world.factoryCalls;
    });
    ASSERT_TRUE(WaitUntil([] { return CAuLowerEngine::IsRestoreGivenUp(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Locked([&] { return world.factoryCalls; }) - calls,
              CAuLowerEngine::kDeviceLossRetries);
    EXPECT_TRUE(Locked([] { return CAuLowerEngine::IsDummyActive(); }));
    // The game thread hears of it; the audio thread asked nobody.
    AuSetDeviceErrorHandler(nullptr);
    EXPECT_EQ(g_prompts, 0);
    EXPECT_EQ(AuTakeDeviceNotification(), AuPlaybackDeviceLost);
    // The silent sink keeps the engine running.
    uint32_t frames = 0;
    {
        tov::ScopedLock guard(AuGlobalLock());
        frames = CAuLowerEngine::GetFrameCount();
    }
    EXPECT_TRUE(WaitUntil([&] { return CAuLowerEngine::GetFrameCount() > frames + 3; }));
}

TEST_F(SinkSwitching, NoMemoryForTheSilentSinkKeepsTheCurrentOne) {
    ASSERT_EQ(Start(), AU_Success);
    std::vector<void*> taken;
    {
        tov::ScopedLock guard(AuGlobalLock());
        for (size_t size = 0x100000; size >= 16; size /= 2) {
            while (void* block = AU::MemoryMgr::Malloc(g_LEngineDefaultPoolId, size))
                taken.push_back(block);
        }
    }
    AU::ReleaseAudioSink();
    uint32_t frames = 0;
    {
        tov::ScopedLock guard(AuGlobalLock());
        frames = CAuLowerEngine::GetFrameCount();
    }
    // Passes go on with the ring sink in place, never with no sink.
    ASSERT_TRUE(WaitUntil([&] { return CAuLowerEngine::GetFrameCount() > frames + 2; }));
    {
        tov::ScopedLock guard(AuGlobalLock());
        ASSERT_NE(CAuLowerEngine::GetSink(), nullptr);
        EXPECT_STREQ(CAuLowerEngine::GetSink()->GetName(), "Ring");
        EXPECT_FALSE(CAuLowerEngine::IsDummyActive());
        for (void* block : taken) AU::MemoryMgr::Free(g_LEngineDefaultPoolId, block);
    }
    EXPECT_TRUE(WaitUntil([] { return CAuLowerEngine::IsDummyActive(); }));
}

TEST_F(SinkSwitching, WithoutAnyDeviceTheEngineRunsSilently) {
    world.present = false;
    ASSERT_EQ(Start(), AU_Success);
    tov::ScopedLock guard(AuGlobalLock());
    EXPECT_STREQ(CAuLowerEngine::GetSink()->GetName(), "Dummy");
    EXPECT_TRUE(CAuLowerEngine::IsRestoreGivenUp());
}

}  // namespace
