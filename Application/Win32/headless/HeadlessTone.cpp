// The instrument through its tone, rendered frame by frame into a WAV file.
#include "Application/Win32/headless/HeadlessTone.h"

#include <thread>

#include "Application/Win32/session/MusicService.h"
#include "Application/Win32/headless/SongPlayerAudioService.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/Sink.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/WavCapture.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/input/WavFileCapture.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

TOV_IMPLEMENT_CLASS(HeadlessToneService, tov::ISystemService)

namespace {

constexpr int32_t kInputSlot = 0;
constexpr uint32_t kBufferFrames = 256;

// Buffers go to the main thread alone: the engine's own thread never
// renders, so what is heard depends only on what was fed.
class MainThreadSink final : public CAuThreadSink {
public:
    MainThreadSink() : CAuThreadSink("Headless", std::this_thread::get_id()) {}
};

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
    auto* audio = dynamic_cast<SongPlayerAudioService*>(TQMusicService::GetAudioService());
    if (audio == nullptr) {
        tov::ServiceManager* manager = GetManager();
        audio = manager != nullptr ? manager->GetSystemServiceAs<SongPlayerAudioService>() : nullptr;
    }
    if (audio == nullptr) {
        TOV_LOG(tov::kLogErr0, "headless tone: no audio service to hear the engine through");
        return tov::kStepFailed;
    }
    audio->HearThroughEngine(kBankFolder);
    {
        tov::ScopedLock guard(AuGlobalLock());
        MainThreadSink* sink = AuNew<MainThreadSink>(g_LEngineDefaultPoolId);
        if (sink == nullptr) return tov::kStepFailed;
        CAuSink::Destroy(CAuLowerEngine::ExchangeSink(sink));
    }
    m_capture.reset(new AuWavCapture());
    if (!m_capture->Start(m_capturePath.c_str(), CAuLowerEngine::GetSampleRate(),
                          CAuLowerEngine::GetChannelMask())) {
        TOV_LOG(tov::kLogErr0, "headless tone: cannot write %s", m_capturePath.c_str());
        m_capture.reset();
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
    // samples would wait with no voice to take them.
    if (!SoundInputMgr::GetInstance().AreEventsRunning(kInputSlot)) {
        if (++m_waitedFrames >= kStartFrames) Finish("the tone never started the input");
        return tov::kStepPending;
    }
    // The first buffer starts the input's voice, which hears the cable from
    // then on; it is not counted against the file.
    if (!m_voiceStarted && g_pAudioMgr != nullptr) {
        (void)AU::SoundEngine::RenderAudio();
        g_pAudioMgr->Perform();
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
    if (g_pAudioMgr == nullptr) return;
    (void)AU::SoundEngine::RenderAudio();
    while (m_rendered < untilSample) {
        g_pAudioMgr->Perform();
        m_rendered += kBufferFrames;
    }
}

void HeadlessToneService::Finish(const char* why) {
    m_finished = true;
    if (m_capture != nullptr) {
        TOV_LOG(tov::kLogLvl0, "headless tone: %u frames of %llu input samples written to %s",
                m_capture->GetFramesWritten(), static_cast<unsigned long long>(m_fed),
                m_capturePath.c_str());
        m_capture->Stop();
    }
    if (why != nullptr) TOV_LOG(tov::kLogErr0, "headless tone: %s", why);
    if (TQMusicService* session = TQMusicService::GetSession()) session->RequestQuit();
}

int32_t HeadlessToneService::OnShutdown() {
    if (m_capture != nullptr) m_capture->Stop();
    m_capture.reset();
    return tov::kStepComplete;
}
