// A headless run that plays the instrument through its tone
// ("Headless.Tone=<key>" with "Headless.Input=<wav>"): the sound engine's
// output is written to a WAV file ("Headless.ToneCapture", "ToneCapture.wav"
// by default) that a person can listen to.
//
// Nothing is paced by a device: the engine renders on the main thread only,
// and each frame the service hands the engine one frame's worth of the
// file's samples (16 ms) and renders them, so the file comes out the same
// however fast the machine is. Once the file is played and a short tail
// rendered, the run ends.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "Application/Win32/headless/HeadlessMix.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

class HeadlessToneService : public tov::ISystemService {
    TOV_DECLARE_CLASS(HeadlessToneService, 0x0100FFF6)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr const char* kCaptureSetting = "Headless.ToneCapture";
    static constexpr const char* kDefaultCapture = "ToneCapture.wav";
    // After the sound engine (2000) and before the audio service (1100).
    static constexpr int32_t kPriority = 1200;
    static constexpr uint32_t kSamplesPerFrame = 768;  // a frame, 16 ms at 48 kHz
    static constexpr uint32_t kTailSamples = 24000;
    // Frames the run waits for the tone to start the input before it gives up.
    static constexpr uint32_t kStartFrames = 600;

    explicit HeadlessToneService(tov::utf8string capturePath);
    ~HeadlessToneService() override;

    int32_t OnInit() override;
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "HeadlessTone"; }

private:
    void Render(uint64_t untilSample);
    void Finish(const char* why);

    tov::utf8string m_capturePath;
    TQHeadlessRender m_render;
    uint64_t m_fed = 0;           // samples of the file handed to the input
    uint64_t m_voiceStart = 0;    // frames rendered when the input's voice had started
    bool m_voiceStarted = false;  // the buffer that starts the input's voice was rendered
    uint32_t m_waitedFrames = 0;
    bool m_finished = false;
};
