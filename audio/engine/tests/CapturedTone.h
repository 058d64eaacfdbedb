// Tests that hear the engine: a fixture that loads a bank from the bank
// writer and renders buffers on the test's own thread into the engine's WAV
// capture, and the measurements of what the capture wrote (the left channel
// of its 16-bit stereo data, the pitch and level of a tone in it, and the
// gain a centred mono 2-D voice reaches the left speaker with).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "TestPlugins.h"
#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/EventPosting.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/Sink.h"
#include "audio/engine/core/SpeakerPan.h"
#include "audio/engine/core/WavCapture.h"
#include "audio/engine/music/MusicRenderer.h"
#include "tools/bankgen/BankWriter.h"

namespace fv_captured_tone {

// The capture's header is the plain 44-byte one.
inline std::vector<float> LeftChannel(const std::string& wavBytes) {
    std::vector<float> left;
    for (size_t at = 44; at + 4 <= wavBytes.size(); at += 4) {
        int16_t sample = 0;
        std::memcpy(&sample, wavBytes.data() + at, 2);
        left.push_back(sample / 32768.0f);
    }
    return left;
}

// Rising zero crossings, placed between samples, over the window.
// A window past the end of the capture is the test's own mistake: the bytes
// there are whatever the vector's spare room held.
inline bool WindowFits(const std::vector<float>& samples, size_t from, size_t count) {
    if (from + count <= samples.size()) return true;
    ADD_FAILURE() << "samples " << from << " to " << from + count << " are past the capture's "
                  << samples.size();
    return false;
}

inline double MeasureHertz(const std::vector<float>& samples, size_t from, size_t count,
                           double rate) {
    if (!WindowFits(samples, from, count)) return 0.0;
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < from + count; ++i) {
        if (!(samples[i - 1] < 0.0f && samples[i] >= 0.0f)) continue;
        const double at = static_cast<double>(i - 1) +
                          samples[i - 1] / static_cast<double>(samples[i - 1] - samples[i]);
        if (first < 0.0) first = at;
        last = at;
        ++crossings;
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

inline double RmsDb(const std::vector<float>& samples, size_t from, size_t count) {
    if (!WindowFits(samples, from, count)) return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i) sum += double(samples[i]) * samples[i];
    return 10.0 * std::log10(sum / static_cast<double>(count));
}

// The pan law's gains folded to two speakers keeping power.
inline float LeftGainOfCentredMono() {
    AuSpeakerVector gains;
    CAuSpeakerPan::Pan2D(0.5f, 0.5f, 0.0f, gains);
    const float front = gains.values[AuSpeaker_FrontLeft];
    const float centre = gains.values[AuSpeaker_Center];
    const float rear = gains.values[AuSpeaker_RearLeft];
    return std::sqrt(front * front + (centre * centre + rear * rear) / 2.0f);
}

// A capture's left channel and the first buffer that holds sound.
struct Tone {
    std::vector<float> left;
    size_t start = 0;
    bool heard = false;
};

// The test's thread runs the engine's passes itself; the engine's audio
// thread is granted no buffer, so a post before a render is heard in the
// first buffer rendered whatever the machine's load.
class CapturedEngineTest : public EngineTest {
protected:
    class CountingSink final : public CAuThreadSink {
    public:
        CountingSink() : CAuThreadSink("Captured", std::this_thread::get_id()) {}
        std::atomic<uint32_t> rendered{0};

    private:
        AURESULT Rendered() override {
            rendered.fetch_add(1);
            return AU_Success;
        }
    };

    // Starts the engine on the test's sink with the test plug-ins, loads the
    // bank and registers the game object events are posted on.
    void StartWithBank(const bankgen::BankDescription& description, AuGameObjectID posting) {
        object = posting;
        ASSERT_EQ(Start(), AU_Success);
        {
            tov::ScopedLock guard(AuGlobalLock());
            sink = AuNew<CountingSink>(g_LEngineDefaultPoolId);
            ASSERT_NE(sink, nullptr);
            CAuSink::Destroy(CAuLowerEngine::ExchangeSink(sink));
        }
        ASSERT_TRUE(fv_test_plugins::RegisterTestPlugins());
        const std::vector<uint8_t> bytes = bankgen::WriteBank(description);
        bank = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16));
        ASSERT_NE(bank, nullptr);
        std::memcpy(bank, bytes.data(), bytes.size());
        AuBankID id = 0;
        ASSERT_EQ(AU::SoundEngine::LoadBank(bank, static_cast<uint32_t>(bytes.size()), id),
                  AU_Success);
        ASSERT_EQ(AU::SoundEngine::RegisterGameObj(object, "listener"), AU_Success);
    }
    void TearDown() override {
        EngineTest::TearDown();
        std::free(bank);
    }
    // Stops all music, lets this thread's passes (at most eight) release its
    // contexts and ends the music engine. The top-level music that was still
    // left then; 0 without a music engine.
    static uint32_t EndMusic() {
        if (CAuMusicRenderer::Get() == nullptr) return 0;
        AU::SoundEngine::StopAll();
        AU::SoundEngine::RenderAudio();
        for (int i = 0; i < 8 && CAuMusicRenderer::Get()->TopLevelCount() != 0; ++i)
            g_pAudioMgr->Perform();
        const uint32_t left = CAuMusicRenderer::Get()->TopLevelCount();
        AU::MusicEngine::Term();
        return left;
    }

    // Runs the engine's passes here until `buffers` more buffers are
    // rendered, one a pass.
    void Render(uint32_t buffers) {
        const uint32_t target = sink->rendered.load() + buffers;
        for (uint32_t pass = 0; pass <= buffers && sink->rendered.load() < target; ++pass)
            g_pAudioMgr->Perform();
        EXPECT_EQ(sink->rendered.load(), target);
    }
    // Unloads the bank with the callback form and renders here, a buffer a
    // pass, until it is gone (a waiting unload on this thread, which renders,
    // is refused). Between buffers the bank thread is given its turn. False
    // when the bank is still there after `buffers` buffers.
    bool UnloadRendering(AuBankID bankId, uint32_t buffers) {
        AuEvent unloaded(true);
        const auto done = [](AuBankID, AURESULT, AuMemPoolId, void* cookie) {
            static_cast<AuEvent*>(cookie)->Set();
        };
        if (AU::SoundEngine::UnloadBank(bankId, done, &unloaded) != AU_Success) return false;
        for (uint32_t i = 0; i < buffers; ++i) {
            if (unloaded.WaitFor(20)) return true;
            Render(1);
        }
        return unloaded.WaitFor(20);
    }
    void Post(const char* event) {
        EXPECT_NE(AU::SoundEngine::PostEvent(event, object), 0u);
        AU::SoundEngine::RenderAudio();
    }
    bool StartCapture() {
        return capture.Start(folder.Windows("tone.wav").c_str(), CAuLowerEngine::GetSampleRate(),
                             CAuLowerEngine::GetChannelMask());
    }
    // Posts the event and captures `buffers` buffers from then on.
    Tone Capture(const char* event, uint32_t buffers) {
        if (!StartCapture()) {
            ADD_FAILURE() << "no capture";
            return Tone{};
        }
        Post(event);
        Render(buffers);
        return StopCapture();
    }
    Tone StopCapture() {
        Tone tone;
        capture.Stop();
        tone.left = LeftChannel(folder.Read("tone.wav"));
        for (size_t i = 0; i < tone.left.size() && !tone.heard; ++i) {
            if (tone.left[i] == 0.0f) continue;
            tone.heard = true;
            tone.start = i / AU_NUM_SAMPLES_PER_FRAME * AU_NUM_SAMPLES_PER_FRAME;
        }
        return tone;
    }

    AuGameObjectID object = 0;
    CountingSink* sink = nullptr;
    uint8_t* bank = nullptr;
    fv_test::TempFolder folder;
    AuWavCapture capture;
};

}  // namespace fv_captured_tone
