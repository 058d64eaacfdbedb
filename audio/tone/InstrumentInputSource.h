// The instrument as a sound of the engine: a source plug-in that plays what
// arrives at one instrument input, so the player's tone chain (the effects in
// the player audio nodes above the input's sound) hears the cable. Whoever
// captures the input pushes its samples into the input's ring; a voice of the
// plug-in takes them buffer by buffer and plays silence while none wait.
// Registered as a source under company 256, plug-in 111; its parameter block
// is one 32-bit float, the input (0-3). A voice hears the cable from its
// start on: what waited before is dropped.
//
// Thread safety: one producer per input (the capture thread) and one
// consumer (the audio thread) meet at two counters; Reset runs on either
// side only while the other is idle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio/engine/plugin/AuPlugin.h"

class TQInstrumentInputRing {
public:
    // Two seconds at 48 kHz: a consumer that falls that far behind hears the
    // newest samples.
    static constexpr size_t kCapacity = 96000;
    static constexpr int32_t kInputCount = 4;

    // The ring of input 0-3, or null.
    static TQInstrumentInputRing* ForInput(int32_t input);

    // Producer: writes what fits and drops the rest; answers the count written.
    size_t Push(const float* samples, size_t count);
    // Consumer: up to `count` samples; answers the count read.
    size_t Pop(float* out, size_t count);
    size_t GetFill() const;
    // Forgets what waits: the consumer's step (or anyone's while no voice
    // plays the input).
    void Reset();

private:
    float m_samples[kCapacity] = {};
    std::atomic<uint64_t> m_written{0};  // producer's
    std::atomic<uint64_t> m_read{0};     // consumer's
};

class TQInstrumentInputSource final : public AU::IAuSourcePlugin {
public:
    static constexpr uint32_t kCompanyId = 256;
    static constexpr uint32_t kPluginId = 111;

    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override;
    AURESULT Reset() override { return AU_Success; }
    AURESULT GetPluginInfo(AU::AuPluginInfo& info) override;
    // One channel at the engine's rate; AU_InvalidParameter for an input
    // outside 0-3.
    AURESULT Init(AU::IAuPluginMemAlloc* allocator, AU::IAuSourcePluginContext* context,
                  AU::IAuPluginParam* params, AuAudioFormat& format) override;
    float GetDuration() const override { return 0.0f; }  // endless
    AURESULT StopLooping() override { return AU_Success; }
    AURESULT Seek(uint32_t) override { return AU_Success; }
    // The cable cannot be skipped: what waits is dropped instead.
    AURESULT TimeSkip(uint32_t frames) override;
    void Execute(AuMixBuffer* buffer) override;

private:
    TQInstrumentInputRing* m_ring = nullptr;
};

// A parameter object of the plug-in, as the engine's factory makes it.
AU::IAuPluginParam* TQInstrumentInputSourceParams(AU::IAuPluginMemAlloc* allocator);

// Registers the plug-in with the running engine.
AURESULT RegisterInstrumentInputSource();
