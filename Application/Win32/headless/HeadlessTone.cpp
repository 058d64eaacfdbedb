// The instrument through its tone, rendered frame by frame into a WAV file.
#include "Application/Win32/headless/HeadlessTone.h"

#include <string>

#include "Application/Win32/session/audio/ToneSystem.h"
#include "Application/Win32/session/music/MusicService.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/input/WavFileCapture.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

TOV_IMPLEMENT_CLASS(HeadlessToneService, tov::ISystemService)

namespace {

constexpr int32_t kInputSlot = 0;

WavFileCapture* InputFile() {
    return dynamic_cast<WavFileCapture*>(SoundInputMgr::GetInstance().GetSlotDevice(kInputSlot));
}

}  // namespace

HeadlessToneService::HeadlessToneService(tov::utf8string capturePath)
    : m_capturePath(std::move(capturePath)) {
    m_priority = kPriority;
}

HeadlessToneService::~HeadlessToneService() = default;

int32_t HeadlessToneService::OnInit() {
    if (!AU::SoundEngine::IsInitialized()) return tov::kStepPending;
    // The audio service loads the tone's bank into the engine; what the
    // engine renders goes to the file.
    std::string reason;
    if (!m_render.Start(m_capturePath, 0.0, reason)) {
        ReportCaptureRefused("Headless.ToneCapture", m_capturePath, reason);
        return tov::kStepFailed;
    }
    TOV_LOG(tov::kLogLvl0, "headless tone: the engine's output goes to %s", m_capturePath.c_str());
    return tov::kStepComplete;
}

int32_t HeadlessToneService::OnTick() {
    if (m_finished) return tov::kStepPending;
    WavFileCapture* input = InputFile();
    if (input == nullptr) {
        Finish("no instrument in capture slot 0 (Headless.Input)");
        return tov::kStepPending;
    }
    // Nothing is fed before the tone has started the input's events: the
    // samples would wait with no voice to take them. The tone waits for its
    // bank, which the engine's bank thread loads at its own pace; the frames
    // are counted once the tone was tried.
    if (!SoundInputMgr::GetInstance().AreEventsRunning(kInputSlot)) {
        const TQToneSystem* tones = TQToneSystem::Get();
        const bool tonePending = tones != nullptr && tones->IsHeadlessTonePending();
        if (!tonePending && ++m_waitedFrames >= kStartFrames)
            Finish("the tone never started the input");
        return tov::kStepPending;
    }
    // The first buffer starts the input's voice, which hears the cable from
    // then on; it is not counted against the file.
    if (!m_voiceStarted) {
        m_render.RenderBuffer();
        m_voiceStart = m_render.GetRenderedFrames();
        m_voiceStarted = true;
    }
    if (!input->IsFinished()) {
        m_fed += input->Pump(kSamplesPerFrame);
        Render(m_fed);
        return tov::kStepPending;
    }
    Render(m_fed + kTailSamples);
    Finish(nullptr);
    return tov::kStepPending;
}

void HeadlessToneService::Render(uint64_t untilSample) {
    m_render.RenderTo(m_voiceStart + untilSample);
}

void HeadlessToneService::Finish(const char* why) {
    m_finished = true;
    const uint32_t frames = m_render.StopCapture();
    if (m_render.CaptureFailed()) {
        ReportCaptureFailure("Headless.ToneCapture", m_capturePath, m_render.GetCaptureFailure(),
                             GetManager());
    } else if (frames > 0) {
        TOV_LOG(tov::kLogLvl0, "headless tone: %u frames of %llu input samples written to %s",
                frames, static_cast<unsigned long long>(m_fed), m_capturePath.c_str());
    }
    if (why != nullptr) TOV_LOG(tov::kLogErr0, "headless tone: %s", why);
    if (TQMusicService* session = TQMusicService::GetSession()) session->RequestQuit();
}

int32_t HeadlessToneService::OnShutdown() {
    (void)m_render.StopCapture();
    return tov::kStepComplete;
}
