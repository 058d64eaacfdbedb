// The instrument as an engine source: the ring between the capture thread and
// the audio thread, and the source plug-in that plays what waits there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/tone/InstrumentInputSource.h"

namespace {

class HeapAllocator : public AU::IAuPluginMemAlloc {
public:
    void* Malloc(size_t size) override { return std::malloc(size); }
    void Free(void* memory) override { std::free(memory); }
};

// A voice's source as the engine makes it: the parameter object from the
// bank's block, then the plug-in.
struct InputVoice {
    explicit InputVoice(float input) {
        params = MakeParams(allocator);
        if (params != nullptr) params->SetParamsBlock(&input, sizeof input);
        source = AU::AuPluginNew<TQInstrumentInputSource>(&allocator);
        samples.assign(256, 99.0f);
        buffer.data = samples.data();
        buffer.channelMask = 0x4;
        buffer.maxFrames = 256;
    }
    ~InputVoice() {
        if (source != nullptr) source->Term(&allocator);
        if (params != nullptr) params->Term(&allocator);
    }
    static AU::IAuPluginParam* MakeParams(HeapAllocator& allocator);

    HeapAllocator allocator;
    AU::IAuPluginParam* params = nullptr;
    TQInstrumentInputSource* source = nullptr;
    std::vector<float> samples;
    AuMixBuffer buffer;
    AuAudioFormat format;
};

}  // namespace

AU::IAuPluginParam* InputVoice::MakeParams(HeapAllocator& allocator) {
    return TQInstrumentInputSourceParams(&allocator);
}

TEST(InstrumentInputRing, KeepsOrderAcrossTheWrapAndDropsWhatDoesNotFit) {
    TQInstrumentInputRing* ring = TQInstrumentInputRing::ForInput(3);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(TQInstrumentInputRing::ForInput(4), nullptr);
    EXPECT_EQ(TQInstrumentInputRing::ForInput(-1), nullptr);
    ring->Reset();
    std::vector<float> in(TQInstrumentInputRing::kCapacity - 100);
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(i);
    ASSERT_EQ(ring->Push(in.data(), in.size()), in.size());
    std::vector<float> out(in.size());
    ASSERT_EQ(ring->Pop(out.data(), in.size() - 10), in.size() - 10);
    // Past the end of the storage: 10 waiting, room for the rest.
    const float more[300] = {1.5f, 2.5f};
    EXPECT_EQ(ring->Push(more, 300), 300u);
    EXPECT_EQ(ring->GetFill(), 310u);
    ASSERT_EQ(ring->Pop(out.data(), 1000), 310u);
    EXPECT_EQ(out[0], float(in.size() - 10));
    EXPECT_EQ(out[10], 1.5f);
    EXPECT_EQ(out[11], 2.5f);
    // Full: the producer never overwrites what the consumer has not read.
    ring->Reset();
    std::vector<float> flood(TQInstrumentInputRing::kCapacity + 5, 0.25f);
    EXPECT_EQ(ring->Push(flood.data(), flood.size()), TQInstrumentInputRing::kCapacity);
    ring->Reset();
    EXPECT_EQ(ring->GetFill(), 0u);
}

TEST(InstrumentInputRing, OneProducerAndOneConsumerSeeEverySampleOnce) {
    TQInstrumentInputRing* ring = TQInstrumentInputRing::ForInput(2);
    ring->Reset();
    constexpr size_t kTotal = 400000;  // four times round the ring
    std::thread producer([ring] {
        std::vector<float> piece(777);
        size_t next = 0;
        while (next < kTotal) {
            size_t count = 0;
            for (; count < piece.size() && next + count < kTotal; ++count)
                piece[count] = float(next + count);
            size_t sent = 0;
            while (sent < count) sent += ring->Push(piece.data() + sent, count - sent);
            next += count;
        }
    });
    std::vector<float> got(256);
    size_t expected = 0;
    bool inOrder = true;
    while (expected < kTotal) {
        const size_t count = ring->Pop(got.data(), got.size());
        for (size_t i = 0; i < count; ++i) inOrder = inOrder && got[i] == float(expected + i);
        expected += count;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring->GetFill(), 0u);
}

TEST(InstrumentInputSource, PlaysItsInputAndSilenceWhileNothingWaits) {
    InputVoice voice(1.0f);
    ASSERT_NE(voice.params, nullptr);
    ASSERT_NE(voice.source, nullptr);
    TQInstrumentInputRing* ring = TQInstrumentInputRing::ForInput(1);
    const float stale[50] = {0.75f};
    ring->Push(stale, 50);  // before the voice: never heard
    ASSERT_EQ(voice.source->Init(&voice.allocator, nullptr, voice.params, voice.format),
              AU_Success);
    EXPECT_EQ(ring->GetFill(), 0u);
    const float played[100] = {0.5f, -0.5f, 0.25f};
    ring->Push(played, 100);
    voice.source->Execute(&voice.buffer);
    EXPECT_EQ(voice.buffer.state, AU_DataReady);  // an instrument never ends
    EXPECT_EQ(voice.buffer.validFrames, 256);
    EXPECT_EQ(voice.samples[0], 0.5f);
    EXPECT_EQ(voice.samples[1], -0.5f);
    EXPECT_EQ(voice.samples[2], 0.25f);
    EXPECT_EQ(voice.samples[100], 0.0f);  // the rest of the buffer is silence
    EXPECT_EQ(voice.samples[255], 0.0f);
    // A skip drops what waits instead of playing it late.
    ring->Push(played, 100);
    EXPECT_EQ(voice.source->TimeSkip(60), AU_DataReady);
    EXPECT_EQ(ring->GetFill(), 40u);
    ring->Reset();
}

TEST(InstrumentInputSource, RefusesAnInputOutsideTheFour) {
    for (float input : {-1.0f, 4.0f, 100.0f}) {
        InputVoice voice(input);
        EXPECT_EQ(voice.source->Init(&voice.allocator, nullptr, voice.params, voice.format),
                  AU_InvalidParameter)
            << input;
    }
}
