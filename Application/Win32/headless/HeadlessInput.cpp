// The WAV file in capture slot 0 and its frame-by-frame feeder.
#include "Application/Win32/headless/HeadlessInput.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "Application/Win32/session/MusicService.h"
#include "Application/Win32/session/SessionDetectionEnvironment.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/input/WavFile.h"
#include "audio/input/WavFileCapture.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "platform/time/MultimediaTime.h"
#include "tov/Log/Log.h"
#include "tov/Services/RealTimeClock.h"

TOV_IMPLEMENT_CLASS(HeadlessInputService, tov::ISystemService)

namespace {

constexpr int32_t kInputSlot = 0;

// Read by every thread that measures time; written by the main thread once
// per frame.
std::atomic<double> g_steppedTime{0.0};
// The precise time when the clock was taken over.
double g_steppedBase = 0.0;

double ReadSteppedTime() {
    return g_steppedTime.load(std::memory_order_acquire);
}

WavFileCapture* SlotCapture() {
    // Only this file's code puts a WAV capture in the slot during a headless
    // input run.
    return dynamic_cast<WavFileCapture*>(SoundInputMgr::GetInstance().GetSlotDevice(kInputSlot));
}

}  // namespace

bool InstallHeadlessInput(const char* path, tov::utf8string& error) {
    char text[512];
    WavFile file;
    if (path == nullptr || !file.Load(path)) {
        std::snprintf(text, sizeof(text), "Headless.Input: %s is not a readable WAV file",
                      path != nullptr ? path : "");
        error = text;
        return false;
    }
    if (file.GetSampleRate() != SoundCapture::kSampleRate || file.GetSourceChannels() != 1) {
        std::snprintf(text, sizeof(text),
                      "Headless.Input: %s has %d channel(s) at %d Hz; the instrument input "
                      "takes mono at %d Hz",
                      path, file.GetSourceChannels(), file.GetSampleRate(),
                      SoundCapture::kSampleRate);
        error = text;
        return false;
    }
    auto* capture = new WavFileCapture();
    if (!capture->OpenSamples(file.GetSamples(), file.GetSampleCount(),
                              WavFileCapture::kAsFastAsPossible) ||
        !capture->Start()) {
        delete capture;
        error = "Headless.Input: the file's capture could not start";
        return false;
    }
    SoundInputMgr::GetInstance().SetSlotCapture(kInputSlot, capture);
    TOV_LOG(tov::kLogLvl0, "headless: %s (%zu samples) is the instrument of capture slot %d", path,
            file.GetSampleCount(), kInputSlot);
    return true;
}

HeadlessInputService::HeadlessInputService() {
    m_priority = kPriority;
    g_steppedBase = tov::RealTimeClock::GetPreciseTime();
    g_steppedTime.store(g_steppedBase, std::memory_order_release);
    tov::RealTimeClock::SetTimeSource(&ReadSteppedTime);
    m_timerStart = win32::timeGetTime();
    win32::UseManualMultimediaTime(m_timerStart);
}

HeadlessInputService::~HeadlessInputService() {
    tov::RealTimeClock::SetTimeSource(nullptr);
    win32::UseSystemMultimediaTime();
}

int32_t HeadlessInputService::OnTick() {
    Feed();
    StepClock();
    return tov::kStepPending;
}

int32_t HeadlessInputService::OnShutdown() {
    TQSessionDetectionEnvironment::Get().ReleaseHost(kInputSlot);
    if (SlotCapture() != nullptr) SoundInputMgr::GetInstance().SetSlotCapture(kInputSlot, nullptr);
    return tov::kStepComplete;
}

void HeadlessInputService::Feed() {
    TQMusicService* session = TQMusicService::GetSession();
    WavFileCapture* capture = SlotCapture();
    if (session == nullptr || capture == nullptr || !session->IsGameRunning()) return;
    // The position the game reads in this frame's tick: what it judges then
    // was played up to there.
    int32_t milliseconds = 0;
    if (!TQMusicService::GetSongPlayPosition(milliseconds) || milliseconds <= 0) return;
    const float songTime = float(milliseconds) / 1000.0f;
    // The frames analysed now carry the song time: the matcher and the
    // window tests compare them with note times.
    TQSessionDetectionEnvironment::Get().PublishFrame(songTime, true);
    // Whole hops only, on the song's own grid: the host analyses nothing
    // less, and its blocks then start at the same song times however late
    // in the song the game started its input.
    const uint64_t hop = uint64_t(TQNoteDetectionHost::kHop);
    const uint64_t due = uint64_t(milliseconds) * SoundCapture::kSampleRate / 1000 / hop * hop;
    // The file's time is the song's: its samples are analysed as played at
    // the song time where they lie, however the hops fall.
    if (TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(kInputSlot)) {
        TQSessionDetectionEnvironment::Get().AnchorFedHost(
            kInputSlot, host->GetInputTime(), double(m_fed) / SoundCapture::kSampleRate);
    }
    // A song that moved back (a seek, a restart) cannot take its input back.
    if (due > m_fed) m_fed += capture->Pump(size_t(due - m_fed));
    WaitForAnalysis();
}

void HeadlessInputService::WaitForAnalysis() {
    TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(kInputSlot);
    if (host == nullptr || !host->IsRunning()) return;
    const uint64_t hop = uint64_t(host->GetHop());
    const double rate = double(host->GetSampleRate());
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kAnalysisWaitSeconds);
    for (;;) {
        // Hops taken for the tuner or replaced by a playback are not
        // analysed: for those, taken is enough.
        const bool analysing = !host->IsTunerFed() && !host->IsPlaybackAllowed();
        const uint64_t wholeHops = host->GetSampleCount() / hop * hop;
        const uint64_t analysed = uint64_t(std::llround(host->GetAnalysedTime() * rate));
        const bool done = analysing ? analysed >= wholeHops : host->GetFifoFill() < hop;
        if (done || !host->IsRunning()) return;
        if (std::chrono::steady_clock::now() > deadline) {
            if (!m_waitExceeded)
                TOV_LOG(tov::kLogErr1, "headless: host %d left hops unanalysed for %.0f s",
                        host->GetIndex(), kAnalysisWaitSeconds);
            m_waitExceeded = true;
            return;
        }
        std::this_thread::yield();
    }
}

void HeadlessInputService::StepClock() {
    ++m_frames;
    win32::StepMultimediaTime(kFrameMs);
    // From the frame count, so that no rounding adds up over a long run.
    g_steppedTime.store(g_steppedBase + double(m_frames * kFrameMs) / 1000.0,
                        std::memory_order_release);
}
