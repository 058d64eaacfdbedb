// The engine rendered on the main thread.
#include "Application/Win32/headless/HeadlessMix.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Application/Win32/startup/StartUpFailure.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/Sink.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/WavCapture.h"
#include "audio/engine/stream/StreamMgr.h"
#include "tools/common/ToolCli.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

// Renders the sound engine's mix in step with the master clock and can tap it into a WAV file.
// OnInit waits for the engine and starts the render; OnTick turns the time since m_start into a
// frame count, and RenderTo performs buffers until it is reached; OnShutdown completes the file
// and reports a failure. SetClock stores the time in s_renderTicks, which the engine's play
// positions read back through RenderCounter. On a device the engine keeps its own sink, and the
// tick only watches the file's size.
TOV_IMPLEMENT_CLASS(HeadlessMixService, tov::ISystemService)

namespace {

// Buffers go to the main thread alone: the engine's own thread never
// renders.
class MainThreadSink final : public CAuThreadSink {
public:
    MainThreadSink() : CAuThreadSink("Headless", std::this_thread::get_id()) {}
};

// The play positions' clock in the engine's counter ticks; written on the
// main thread, read there and by the audio thread's idle passes.
std::atomic<int64_t> s_renderTicks{0};

int64_t RenderCounter() {
    return s_renderTicks.load(std::memory_order_acquire);
}

// A streamed song starts and plays on the buffers alone: what a buffer reads
// is read when it asks, never left to the stream thread, which a render
// without a device outruns.
void ReadStreamsOnCaller(bool on) {
    // The cast gives null when there is no stream manager or it is of another class; the switch is
    // then skipped.
    if (auto* streams = dynamic_cast<CAuStreamMgr*>(AU::IAuStreamMgr::m_pStreamMgr))
        streams->SetReadsOnCaller(on);
}

}  // namespace

//===-- The render ---------------------------------------------------------===//

TQHeadlessRender::TQHeadlessRender() = default;

TQHeadlessRender::~TQHeadlessRender() {
    (void)StopCapture();
    // Only Start takes the clock, so a render on the device, or one never started, leaves the
    // engine's counter source alone.
    if (m_ownsClock) {
        CAuPlayPositionMgr::SetCounterSource(nullptr);
        ReadStreamsOnCaller(false);
    }
}

void TQHeadlessRender::SetClock(uint64_t frame) const {
    // With a start at 2.0 s and 48000 Hz, frame 24000 is 2.5 s, stored as 2500 ms times the ticks
    // in a millisecond.
    const double seconds = m_startSeconds + double(frame) / CAuLowerEngine::GetSampleRate();
    s_renderTicks.store(
        int64_t(std::llround(seconds * 1000.0 * CAuPlayPositionMgr::TicksPerMillisecond())),
        std::memory_order_release);
}

bool TQHeadlessRender::Start(const tov::utf8string& capturePath, double startSeconds,
                             std::string& reason) {
    if (!AU::SoundEngine::IsInitialized()) return false;
    m_startSeconds = startSeconds;
    // The clock gets its start time before the engine is pointed at it, so no position is read
    // from a stale value.
    SetClock(0);
    CAuPlayPositionMgr::SetCounterSource(&RenderCounter);
    ReadStreamsOnCaller(true);
    // Set before the sink is made: if that or the capture fails, the destructor still gives the
    // clock and the stream reads back.
    m_ownsClock = true;
    {
        tov::ScopedLock guard(AuGlobalLock());
        MainThreadSink* sink = AuNew<MainThreadSink>(g_LEngineDefaultPoolId);
        if (sink == nullptr) return false;
        // The exchange hands back the sink it replaced, which is destroyed while the lock is still
        // held.
        CAuSink::Destroy(CAuLowerEngine::ExchangeSink(sink));
    }
    return StartOnDevice(capturePath, reason);
}

bool TQHeadlessRender::StartOnDevice(const tov::utf8string& capturePath, std::string& reason) {
    if (!AU::SoundEngine::IsInitialized()) return false;
    if (capturePath.empty()) return true;
    m_output.reset(new toolcli::Output(capturePath.c_str()));
    m_capture.reset(new AuWavCapture());
    // Cleared first, so that a value found after a failed start belongs to this attempt and not to
    // an earlier call.
    errno = 0;
    if (!m_capture->Start(m_output->Path().c_str(), CAuLowerEngine::GetSampleRate(),
                          CAuLowerEngine::GetChannelMask())) {
        reason = errno != 0 ? std::strerror(errno) : "it cannot be opened";
        TOV_LOG(tov::kLogErr0, "headless: cannot write %s (%s)", capturePath.c_str(),
                reason.c_str());
        // With both dropped, a later StopCapture finds no capture and commits nothing.
        m_capture.reset();
        m_output.reset();
        return false;
    }
    return true;
}

void TQHeadlessRender::RenderBuffer() {
    // One frame past the count makes the loop run exactly once: from 512 the target is 513, and
    // m_rendered ends at 768.
    RenderTo(m_rendered + 1);
}

void TQHeadlessRender::RenderTo(uint64_t frames) {
    if (g_pAudioMgr == nullptr) return;
    // One batch: the frame's commands reach the first buffer.
    (void)AU::SoundEngine::RenderAudio();
    // Buffers are whole, so the count may pass the target: 800 frames from 0 take four buffers and
    // leave 1024, and a next target of 1000 renders none.
    while (m_rendered < frames) {
        SetClock(m_rendered);
        g_pAudioMgr->Perform();
        m_rendered += kBufferFrames;
    }
    SetClock(frames);
    LimitCapture();
}

void TQHeadlessRender::LimitCapture() {
    // A WAV file holds at most 2 GB here (a run that never ends would pass
    // it in minutes on a stepped clock): the file ends whole before that.
    if (m_capture != nullptr) {
        uint32_t written = 0;
        {
            // On a device the tap writes on the audio thread, under this lock.
            tov::ScopedLock guard(AuGlobalLock());
            written = m_capture->GetFramesWritten();
        }
        // Two bytes a sample, widened before the product so that it cannot wrap at 32 bits. In
        // stereo the limit comes at 536608768 frames, about three hours at 48000 Hz.
        const uint64_t bytes =
            uint64_t(written) * AuChannelCount(CAuLowerEngine::GetChannelMask()) * 2;
        if (bytes >= kMaxCaptureBytes) {
            TOV_LOG(tov::kLogErr1, "headless: the mix's WAV file is full; it ends here");
            (void)StopCapture();
        }
    }
}

uint32_t TQHeadlessRender::StopCapture() {
    // Makes a repeated stop harmless: the shutdown and the destructor may both follow a file that
    // LimitCapture already ended.
    if (m_capture == nullptr) return m_captured;
    errno = 0;
    if (!m_capture->Stop()) {
        m_captureFailed = true;
        if (errno != 0) m_captureFailure = std::strerror(errno);
    }
    // Read before the reset, since the count lives in the capture.
    m_captured = m_capture->GetFramesWritten();
    m_capture.reset();
    // Only a whole file takes the real name; a failed one is removed.
    if (!m_captureFailed && m_output != nullptr && !m_output->Commit(&m_captureFailure))
        m_captureFailed = true;
    m_output.reset();
    return m_captured;
}

//===-- The service --------------------------------------------------------===//

HeadlessMixService::HeadlessMixService(tov::utf8string capturePath, bool onDevice)
    : m_capturePath(std::move(capturePath)), m_onDevice(onDevice) {
    m_priority = kPriority;
}

HeadlessMixService::~HeadlessMixService() = default;

double HeadlessMixService::Now() const {
    return GetManager() != nullptr ? GetManager()->GetMasterClock().GetCurrentTime() : 0.0;
}

int32_t HeadlessMixService::OnInit() {
    // Pending leaves the set-up to a later step, once the engine is up.
    if (!AU::SoundEngine::IsInitialized()) return tov::kStepPending;
    m_start = Now();
    std::string reason;
    const bool started = m_onDevice ? m_render.StartOnDevice(m_capturePath, reason)
                                    : m_render.Start(m_capturePath, m_start, reason);
    if (!started) {
        if (!m_capturePath.empty()) ReportCaptureRefused(kCaptureSetting, m_capturePath, reason);
        return tov::kStepFailed;
    }
    if (!m_capturePath.empty())
        TOV_LOG(tov::kLogLvl0, "headless: the sound engine's mix goes to %s%s",
                m_capturePath.c_str(), m_onDevice ? " and on to the output device" : "");
    return tov::kStepComplete;
}

int32_t HeadlessMixService::OnTick() {
    if (m_onDevice) {
        m_render.LimitCapture();
        return tov::kStepPending;
    }
    // A clock behind the start counts as zero; a negative value would not convert to an unsigned
    // frame count.
    const double seconds = std::max(0.0, Now() - m_start);
    // The target is the total since the start, not this tick's share, so rounding does not add up
    // over a long run.
    m_render.RenderTo(uint64_t(std::llround(seconds * CAuLowerEngine::GetSampleRate())));
    return tov::kStepPending;
}

int32_t HeadlessMixService::OnShutdown() {
    const uint32_t frames = m_render.StopCapture();
    // Also true when the file failed earlier, as LimitCapture closed it; the failure is kept until
    // here.
    if (m_render.CaptureFailed()) {
        ReportCaptureFailure(kCaptureSetting, m_capturePath, m_render.GetCaptureFailure(),
                             GetManager());
    } else if (!m_capturePath.empty()) {
        TOV_LOG(tov::kLogLvl0, "headless: %u frames of the mix written to %s", frames,
                m_capturePath.c_str());
    }
    return tov::kStepComplete;
}

void ReportCaptureFailure(const char* setting, const tov::utf8string& path,
                          const std::string& reason, tov::ServiceManager* manager) {
    const std::string why = reason.empty() ? "is the disk full?" : reason;
    TOV_LOG(tov::kLogErr0, "headless: %s: %s could not be written whole (%s)", setting,
            path.c_str(), why.c_str());
    std::fprintf(stderr, "fretvault: %s: %s could not be written whole (%s)\n", setting,
                 path.c_str(), why.c_str());
    if (manager != nullptr) manager->ReportFailure();
}

void ReportCaptureRefused(const char* setting, const tov::utf8string& path,
                          const std::string& reason) {
    SayStartUpFailure("%s: %s cannot be written (%s)", setting, path.c_str(), reason.c_str());
}
