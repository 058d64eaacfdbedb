// The note-detection hosts, their analysis callback and detection thread.
#include "game/notedetect/NoteDetectionHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/input/SoundInputMgr.h"
#include "game/notedetect/BenchmarkPlayer.h"
#include "game/notedetect/BenchmarkRecording.h"
#include "game/notedetect/DetectionEnvironment.h"
#include "game/notedetect/DetectionRecorder.h"
#include "game/notedetect/InputCalibrator.h"
#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteMapping.h"
#include "game/notedetect/NoteMatcher.h"
#include "game/notedetect/PrecisionTuner.h"
#include "game/notedetect/RecordedFrame.h"
#include "tov/Log/Log.h"
#include "tov/Threads/CriticalSection.h"
#include "tov/Threads/Thread.h"

namespace {

// Read by the capture threads, created and destroyed by the main thread.
std::atomic<TQNoteDetectionHost**> g_hosts{nullptr};
// Shared by all hosts: each accepted delivery overwrites it with its own host's total.
std::atomic<uint64_t> g_lastCallbackSampleCount{0};

// Both sizes are in analysis windows. With a window of 2048 the FIFO holds 20480 samples, about
// 0.43 seconds at 48000 Hz, and the staging buffer 16384.
constexpr int32_t kFifoWindows = 10;
constexpr int32_t kStagingWindows = 8;
constexpr int32_t kAboveNormalPriority = 4;

void SleepMilliseconds(int32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// A converter at full scale: 16-bit input peaks at 32767/32768.
constexpr float kClipLevel = 0.999f;

// Looks at magnitudes, so either polarity counts, and one sample is enough. For 16-bit input the
// limit lies between 32735 and 32736.
bool ReachesFullScale(const float* samples, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (std::fabs(samples[i]) >= kClipLevel) return true;
    return false;
}

// The calibration starts at 50 percent, which is the input as it comes (and
// what detection hears before any calibration, gain -1); each lower step
// scales it down.
float InputGainScale(int32_t percent) {
    // 50 gives 1.0, 40 gives 0.8 and 10 gives 0.2; a negative gain means not calibrated and leaves
    // the samples unchanged.
    return percent < 0 ? 1.0f : float(percent) / float(TQInputCalibrator::kStartGain);
}

}  // namespace

class TQNoteDetectionHost::Runnable : public tov::ThreadRunnable {
public:
    explicit Runnable(TQNoteDetectionHost* host) : m_host(host) {}
    uint32_t Execute(tov::Thread*) override {
        m_host->Run();
        return 0;
    }
    TOV_DECLARE_ALLOCATION

    TQNoteDetectionHost* m_host;
    // One hop, or one window when the matcher's reference tone is fed.
    FloatArray m_block;
};

TQNoteDetectionHost::TQNoteDetectionHost(int32_t index) : m_index(index), m_inputSlot(index) {}

TQNoteDetectionHost::~TQNoteDetectionHost() {
    // Clearing m_running makes new callbacks turn back and lets Run leave its loop. Everything the
    // two work with is deleted only after the wait below.
    m_blockReady.store(false);
    m_running.store(false);
    // No delivery may reach this host once it is gone.
    SoundInputMgr::GetInstance().SetAnalysisCallback(m_inputSlot, nullptr);
    WaitForThreadAndCallbacks();
    delete m_thread;
    m_thread = nullptr;
    tov::DeleteObject(m_player.exchange(nullptr));
    if (m_playbackRecord != nullptr) tov::Free(m_playbackRecord, sizeof(TQRecordedFrame));
    tov::DeleteObject(m_recorder.exchange(nullptr));
    DestroyAnalysisObjects();
    tov::DeleteObject(m_runnable);
}

// The detection thread must be gone before this is called. The pointers are cleared because other
// methods test them for null, and Init may fill them again.
void TQNoteDetectionHost::DestroyAnalysisObjects() {
    // First: a running calibration thread still calls into the host.
    tov::DeleteObject(m_calibrator);
    m_calibrator = nullptr;
    tov::DeleteObject(m_detector);
    tov::DeleteObject(m_matcher);
    tov::DeleteObject(m_tuner);
    m_detector = nullptr;
    m_matcher = nullptr;
    m_tuner = nullptr;
}

int32_t TQNoteDetectionHost::GetInputId() const {
    // Only the indices below kDefaultHost stand for inputs with an id of their own; the
    // environment is asked each time, so a changed assignment shows at once.
    if (m_index < 0 || m_index >= kDefaultHost) return kDefaultInputId;
    return GetDetectionEnvironment().GetInputId(m_index);
}

// Expects m_windowSize and m_hop to be set, since every buffer and the detector are sized from
// them. A second call changes nothing and returns the existing tuner.
TQPrecisionTuner* TQNoteDetectionHost::Init() {
    if (m_initialised) return m_tuner;
    m_window.assign(size_t(m_windowSize), 0.0f);
    m_previousWindow.assign(size_t(m_windowSize), 0.0f);

    SoundInputMgr& input = SoundInputMgr::GetInstance();
    m_sampleRate = input.GetSampleRate(m_inputSlot);
    // The rate is a divisor in all the time computations, so it must be positive.
    if (m_sampleRate <= 0) m_sampleRate = 48000;
    // Deliveries that arrive now are turned away by the callback, which accepts samples only once
    // Start has set m_running.
    input.SetAnalysisCallback(m_inputSlot, &NoteDetectionInputCallback);

    m_fifo.SetCapacity(size_t(kFifoWindows) * size_t(m_windowSize));
    m_staging.assign(size_t(kStagingWindows) * size_t(m_windowSize), 0.0f);
    if (m_runnable == nullptr) m_runnable = tov::NewObject<Runnable>(this);
    // Large enough for either use of the block: a hop from the input or a whole window of the
    // matcher's tone.
    if (m_runnable != nullptr)
        m_runnable->m_block.assign(size_t(std::max(m_hop, m_windowSize)), 0.0f);

    m_detector = tov::NewObject<TQNoteDetector>(this, float(m_sampleRate), m_windowSize);
    if (m_detector != nullptr) m_detector->SetHop(m_hop);
    m_calibrator = tov::NewObject<TQInputCalibrator>(this);
    m_matcher = tov::NewObject<TQNoteMatcher>(this);
    m_tuner = tov::NewObject<TQPrecisionTuner>(this);
    // Set even if an object could not be created; Start checks for the detector, the matcher and
    // the runnable before it goes on.
    m_initialised = true;
    return m_tuner;
}

void TQNoteDetectionHost::Release() {
    if (!m_initialised) return;
    // The detection thread works with the analysis objects until it is gone.
    Stop();
    DestroyAnalysisObjects();
    m_initialised = false;
}

// Starting again in the same mode while the thread runs is a no-op. A different mode stops the
// thread, rebuilds the buffers and analysis objects, and starts afresh.
void TQNoteDetectionHost::Start(int32_t mode) {
    if (m_initialised && mode != m_mode.load()) {
        // The detection thread uses the analysis objects: it must be gone
        // before they are rebuilt for the new window size.
        Stop();
        Release();
    }
    m_mode.store(mode);
    if (!m_initialised) {
        // At 48000 Hz the bass window lasts about 85 milliseconds and the other about 43. The
        // detector gets this size when it is constructed, which is why a change of mode rebuilds
        // it.
        m_windowSize = mode == kInstrumentBass ? 4096 : 2048;
        m_hop = kHop;
        Init();
    }
    if (m_thread != nullptr || m_threadActive.load()) return;
    if (m_detector == nullptr || m_matcher == nullptr || m_runnable == nullptr) {
        TOV_LOG(tov::kLogErr1, "note detection host %d cannot start: analysis objects missing",
                m_index);
        return;
    }

    // Delivered samples (m_inputTime) and consumed samples (m_takenSamples plus m_droppedSamples)
    // are two views of one time line. They must start from zero together, or block times would be
    // offset from the input time.
    m_sampleCount.store(0);
    m_analysedTime.store(0.0);
    m_inputTime.store(0.0);
    m_blockInputTime.store(0.0);
    m_takenSamples = 0;
    m_droppedSamples.store(0);
    // Reset before the thread exists, so that nothing analyses meanwhile.
    if (m_calibrator != nullptr) m_calibrator->ResetStatus();
    m_detector->ResetForStart();
    if (mode == kInstrumentBass) m_detector->SetHop(m_hop);
    m_matcher->ResetAllRecords();

    // Emptied while m_running is still false; once it is true the callback may push at any moment.
    m_fifo.Clear();
    m_overlay.Clear();
    m_blockReady.store(false);
    // Must be true before the thread runs, because Run leaves at once when it finds it false.
    m_running.store(true);
    // Needed on a restart, since Stop took the callback away.
    SoundInputMgr::GetInstance().SetAnalysisCallback(m_inputSlot, &NoteDetectionInputCallback);

    m_thread =
        tov::Thread::Create(m_runnable, tov::Thread::kDefaultStackSize, "Note Detection Thread");
    if (m_thread == nullptr) {
        TOV_LOG(tov::kLogErr1, "note detection host %d: the detection thread cannot be created",
                m_index);
        m_running.store(false);
        return;
    }
    // Best effort: the analysis fits a hop at normal priority as well.
    if (!m_thread->SetPriority(kAboveNormalPriority))
        TOV_LOG(tov::kLogLvl0, "note detection host %d runs at normal priority", m_index);
    // A thread that never ran would never reach kComplete, and WaitForThreadAndCallbacks would
    // wait for it forever. Deleting it here also lets a later Start try again.
    if (m_thread->Resume() < 0) {
        TOV_LOG(tov::kLogErr1, "note detection host %d: the detection thread did not start",
                m_index);
        m_running.store(false);
        delete m_thread;
        m_thread = nullptr;
    }
}

// Callers clear m_running first, otherwise the waits may not end. The last wait is not redundant:
// m_threadActive is still false when a resumed thread has not reached Run yet, and already false
// while it is on its way out.
void TQNoteDetectionHost::WaitForThreadAndCallbacks() {
    while (m_threadActive.load()) SleepMilliseconds(1);
    while (m_inCallback.load()) SleepMilliseconds(1);
    if (m_thread != nullptr)
        while (m_thread->GetState() != tov::Thread::kComplete) SleepMilliseconds(1);
}

// Does nothing without a thread. The order matters: first the flag that turns callbacks and the
// loop away, then the callback's removal, then the wait, and only then the FIFO, the history and
// the thread object, which nobody else uses any more.
void TQNoteDetectionHost::Stop() {
    if (!m_initialised || m_thread == nullptr) return;
    m_blockReady.store(false);
    m_running.store(false);
    SoundInputMgr::GetInstance().SetAnalysisCallback(m_inputSlot, nullptr);
    WaitForThreadAndCallbacks();
    m_fifo.Clear();
    if (m_detector != nullptr) m_detector->ClearHistory();
    delete m_thread;
    m_thread = nullptr;
    m_overlay.Clear();
}

// While the feed is on, Run gives the FIFO's samples to the tuner and skips the detector's
// analysis. A size of 0 makes Run's tuner branch take nothing.
void TQNoteDetectionHost::SetTunerFeed(bool on) {
    m_tunerFeed.store(on);
    if (m_tuner != nullptr) m_tuner->SetSize(on ? TQPrecisionTuner::kFedSize : 0);
}

// The player is built on first use and kept when playback is switched off, so the detection thread
// never loses a player it has just loaded.
void TQNoteDetectionHost::SetPlaybackAllowed(bool on) {
    m_playbackAllowed.store(on);
    if (!on || m_player.load() != nullptr) return;
    // Allocated before the player is stored: the detection thread looks at m_player first and must
    // find the record ready behind it.
    m_playbackRecord = static_cast<TQRecordedFrame*>(
        tov::Malloc(sizeof(TQRecordedFrame), tov::kMemHintSizeKnown));
    if (m_playbackRecord != nullptr) m_player.store(tov::NewObject<TQBenchmarkPlayer>());
}

void TQNoteDetectionHost::EnsureRecorder() {
    // An existing recorder is never replaced here, because the callback and the detection thread
    // may be using the pointer they loaded.
    if (m_recorder.load() == nullptr) m_recorder.store(tov::NewObject<TQDetectionRecorder>(this));
}

// Playback and recording are independent: either, both or neither may be allowed.
void TQNoteDetectionHost::StartLog() {
    TQBenchmarkPlayer* player = m_player.load();
    if (m_playbackAllowed.load() && player != nullptr) {
        char path[1024];
        GetPlaybackPath(path, sizeof(path));
        player->StartPlayback(path);
    }
    TQDetectionRecorder* recorder = m_recorder.load();
    if (m_recordingAllowed.load() && recorder != nullptr) {
        m_loggingActive.store(true);
        recorder->StartRecording();
        m_logStartTime.store(GetDetectionEnvironment().GetMasterTime());
        // The sample count and the input time restart with the log, so that the times handed to
        // the recorder by the callback count from its beginning.
        m_sampleCount.store(0);
        m_inputTime.store(0.0);
        if (m_detector != nullptr) m_detector->ResetTiming();
    }
}

void TQNoteDetectionHost::StopLog() {
    // Cleared before the recorder stops, and the files are written only after recording has ended.
    m_loggingActive.store(false);
    TQDetectionRecorder* recorder = m_recorder.load();
    if (m_recordingAllowed.load() && recorder != nullptr) {
        recorder->StopRecording();
        recorder->WriteFiles();
        m_logStartTime.store(-1.0);
    }
    TQBenchmarkPlayer* player = m_player.load();
    if (m_playbackAllowed.load() && player != nullptr) player->StopPlayback();
}

// Returns false and leaves the block as it was when no frame is available. A frame shorter than a
// hop is filled up with zeros, so that the caller always gets a full hop.
bool TQNoteDetectionHost::TakePlaybackBlock(float* block) {
    TQBenchmarkPlayer* player = m_player.load();
    if (player == nullptr || m_playbackRecord == nullptr || !player->TakeFrame(*m_playbackRecord))
        return false;
    const int32_t count = std::min(m_hop, TQRecordedFrame::kSamples);
    std::copy(m_playbackRecord->samples, m_playbackRecord->samples + count, block);
    std::fill(block + count, block + m_hop, 0.0f);
    // The recorded time replaces the live one, so the analysis of a played-back block is stamped
    // as it was when recorded.
    m_inputTime.store(m_playbackRecord->inputTime, std::memory_order_release);
    return true;
}

// Takes one recorded hop through the same analysis that Run uses, for a caller that drives
// playback itself. It writes into the block buffer Run works in, so the two must not be active at
// once.
bool TQNoteDetectionHost::ProcessPlaybackBlock() {
    if (m_runnable == nullptr || !TakePlaybackBlock(m_runnable->m_block.data())) return false;
    ProcessBlock(m_runnable->m_block.data(), m_hop);
    return true;
}

bool TQNoteDetectionHost::StartCalibration() {
    return m_calibrator != nullptr && m_calibrator->Start();
}

void TQNoteDetectionHost::SetClipWatch(bool on) {
    m_clipWatch.store(on);
    // Switching off leaves the flag alone, so the calibration can still ask about the strum that
    // just ended.
    if (on) m_clipped.store(false);
}

// Runs on a capture thread. The result is the FIFO's fill after the push, or 0 when the delivery
// was not accepted.
int TQNoteDetectionHost::NoteDetectionInputCallback(unsigned slot, const float* samples,
                                                    unsigned count) {
    // Pairs with the release store in TQCreateNoteDetectionHosts: whoever sees the array also sees
    // fully initialised hosts.
    TQNoteDetectionHost** hosts = g_hosts.load(std::memory_order_acquire);
    if (hosts == nullptr) return 0;
    // Slots 0 to 3 index the array directly; any higher one, such as 7, goes to the default host.
    TQNoteDetectionHost* host = hosts[slot > 3 ? kDefaultHost : slot];
    if (host == nullptr || count == 0) return 0;
    // Announce the callback before looking at `running`: Stop clears
    // `running` before it looks at `inCallback`, so one of the two sees the
    // other.
    host->m_inCallback.store(true);
    if (!host->m_running.load()) {
        host->m_inCallback.store(false);
        return 0;
    }
    // fetch_add returns the value before the addition, so the count is added again to get the new
    // total: 1000 before and 512 delivered give 1512. The input time below works the same way.
    uint64_t total = host->m_sampleCount.fetch_add(count) + count;
    const double inputTime =
        host->m_inputTime.fetch_add(double(count) / host->m_sampleRate) +
        double(count) / host->m_sampleRate;
    if (TQDetectionRecorder* recorder = host->m_recorder.load()) recorder->SetInputTime(inputTime);
    g_lastCallbackSampleCount.store(total, std::memory_order_relaxed);

    // Deliveries are at most 4096 samples; anything beyond the staging
    // buffer is dropped.
    size_t n = std::min(size_t(count), host->m_staging.size());
    // The samples arrive read-only, so the gain is applied to this copy.
    std::copy(samples, samples + n, host->m_staging.begin());
    // The calibrated gain scales what detection hears (and what the clip
    // watch sees), so a gain lowered by the calibration takes a loud input
    // out of clipping.
    const float scale = InputGainScale(host->m_inputGain.load(std::memory_order_relaxed));
    if (scale != 1.0f) {
        for (size_t i = 0; i < n; ++i) host->m_staging[i] *= scale;
    }
    // The calibration's gain step asks whether the input clipped meanwhile.
    if (host->m_clipWatch.load(std::memory_order_relaxed) &&
        ReachesFullScale(host->m_staging.data(), n))
        host->m_clipped.store(true);
    // Counts both kinds of loss, what did not fit the staging buffer and what the FIFO refused. If
    // 3000 of 4096 samples get in, 1096 are recorded as dropped, which TakenInputTime needs to
    // stay in step with the delivered time.
    const size_t pushed = host->m_fifo.Push(host->m_staging.data(), n);
    if (pushed < count)
        host->m_droppedSamples.fetch_add(count - pushed, std::memory_order_relaxed);
    size_t fill = host->m_fifo.GetFill();
    // Small deliveries add up in the FIFO until a hop is complete; only then is the detection
    // thread told.
    if (fill >= size_t(host->m_hop)) host->m_blockReady.store(true);
    // The last access to the host. Once this is false, a waiting Stop or destructor may go on and
    // take the host apart.
    host->m_inCallback.store(false);
    return int(fill);
}

// Polls every two milliseconds for a ready block, chooses where its samples come from, and passes
// it to AnalyseBlock unless the tuner is being fed.
void TQNoteDetectionHost::Run() {
    m_threadActive.store(true);
    FloatArray& block = m_runnable->m_block;
    std::fill(block.begin(), block.end(), 0.0f);
    IDetectionEnvironment& environment = GetDetectionEnvironment();
    SoundInputMgr& input = SoundInputMgr::GetInstance();
    const size_t hop = size_t(m_hop);
    const double hopSeconds = double(m_hop) / m_sampleRate;
    double lastTick = 0.0;

    while (m_running.load()) {
        if (m_noInstrument.load()) {
            if (input.IsInputRunning(m_inputSlot)) {
                // The stream's samples are not the instrument's: drain them.
                if (m_fifo.GetFill() > hop) m_takenSamples += m_fifo.Pop(block.data(), hop);
            } else {
                double now = environment.GetMasterTime();
                // With no running input nothing delivers samples, so the master clock stands in:
                // one block per hop duration keeps the input time and the analysis moving.
                if (now - lastTick > hopSeconds) {
                    m_inputTime.fetch_add(hopSeconds);
                    m_blockReady.store(true);
                    lastTick = now;
                }
            }
        }
        // Reads and clears in one step, before the FIFO is looked at. A delivery that arrives
        // afterwards sets the flag again and is not missed.
        if (m_blockReady.exchange(false)) {
            int32_t length = m_hop;
            bool drained = false;
            double blockInputTime = GetInputTime();
            // Read once: the main thread may switch the feed at any moment,
            // and a block taken for the tuner must not then be analysed again
            // by the detector as if it were a new hop.
            const bool tunerFeed = m_tunerFeed.load();
            TQNoteMatcher* matcher = m_matcher;
            if (m_noInstrument.load() && environment.HasCurrentGame() &&
                !environment.IsCurrentGameMinigame() && matcher != nullptr) {
                // The tone's length is the matcher's choice; the limit keeps it inside the block
                // buffer.
                length = std::min(matcher->GetSyntheticLength(), int32_t(block.size()));
                std::copy(matcher->GetSyntheticSignal(), matcher->GetSyntheticSignal() + length,
                          block.begin());
            } else if (m_playbackAllowed.load()) {
                // The input waits; a running playback supplies the block,
                // else it keeps its previous content.
                TakePlaybackBlock(block.data());
                blockInputTime = GetInputTime();
            } else if (tunerFeed && m_tuner != nullptr) {
                // Filled and analysed in one hold of the tuner's lock: the
                // main thread may resize (and so clear) its input meanwhile.
                tov::ScopedLock guard(m_tuner->GetLock());
                int32_t size = m_tuner->GetSize();
                size_t popped = 0;
                // The tuner gets a full input or nothing; a partial fill waits in the FIFO for
                // further deliveries.
                if (size > 0 && m_fifo.GetFill() >= size_t(size))
                    popped = m_fifo.Pop(m_tuner->GetInput(), size_t(size));
                m_takenSamples += popped;
                if (popped > 0) m_tuner->Analyse();
                drained = true;
            } else {
                size_t popped = m_fifo.Pop(block.data(), hop);
                m_takenSamples += popped;
                // The time at the end of the samples just taken, not of the latest delivery. If a
                // delivery brought two hops, the first is stamped one hop earlier than the second.
                blockInputTime = TakenInputTime();
                drained = true;
            }
            // A delivery may bring more than one hop: keep draining instead
            // of waiting for the next delivery while the FIFO fills up.
            if (drained && m_fifo.GetFill() >= hop) m_blockReady.store(true);

            // Uses the value read above, so a block is treated consistently even if the feed is
            // switched while it is being processed.
            if (!tunerFeed) AnalyseBlock(block.data(), length, blockInputTime);
        }
        SleepMilliseconds(2);
    }
    // Must be the last thing the thread does with the host, because WaitForThreadAndCallbacks
    // waits for it.
    m_threadActive.store(false);
}

double TQNoteDetectionHost::TakenInputTime() const {
    // Dropped samples passed in real time although nobody analysed them. At 48000 Hz, 9600 taken
    // and 4800 dropped give 0.3 seconds; without the dropped ones every later block would be
    // stamped 0.1 seconds too early.
    const uint64_t samples = m_takenSamples + m_droppedSamples.load(std::memory_order_relaxed);
    return double(samples) / m_sampleRate;
}

void TQNoteDetectionHost::ProcessBlock(const float* block, int32_t length) {
    // For blocks that do not come from the FIFO: the current input time is the right stamp, as
    // TakePlaybackBlock has just set it.
    AnalyseBlock(block, length, GetInputTime());
}

// Slides the window on by one hop and runs every consumer on it in turn. The block must hold at
// least the smaller of a hop and a window; `length` only advances the analysed time.
void TQNoteDetectionHost::AnalyseBlock(const float* block, int32_t length, double blockInputTime) {
    if (m_window.empty()) return;
    // Published before the analysis, so that whatever runs below finds the time of this block and
    // not of the one before.
    m_blockInputTime.store(blockInputTime, std::memory_order_release);
    std::copy(m_window.begin(), m_window.end(), m_previousWindow.begin());
    const int32_t window = m_windowSize;
    if (m_hop < window) {
        // Moves the newer part to the front and appends the hop. With a window of 2048 and a hop
        // of 512, samples 512 to 2047 move to 0 to 1535 and the new ones fill 1536 to 2047. The
        // ranges overlap, which std::copy permits when the destination begins before the source.
        std::copy(m_window.begin() + m_hop, m_window.end(), m_window.begin());
        std::copy(block, block + m_hop, m_window.begin() + (window - m_hop));
    } else {
        std::copy(block, block + window, m_window.begin());
    }
    // The detector comes first: the calibrator and the overlay below copy its current frame and
    // would otherwise see the previous block.
    if (m_detector != nullptr) m_detector->Analyse(this);
    if (TQDetectionRecorder* recorder = m_recorder.load()) recorder->RecordFrame(window);
    if (m_calibrator != nullptr) m_calibrator->MeasureBlock();
    if (m_matcher != nullptr) m_matcher->Update();
    if (m_overlayEnabled.load() && m_detector != nullptr)
        m_overlay.Rebuild(m_detector->CopyCurrentFrame(), *m_detector, m_calibrator);
    m_analysedTime.fetch_add(double(length) / m_sampleRate);
}

// ---------------------------------------------------------------------------
// The host array

void TQCreateNoteDetectionHosts() {
    // A second call keeps the existing hosts.
    if (g_hosts.load() != nullptr) return;
    auto** hosts = static_cast<TQNoteDetectionHost**>(tov::Malloc(
        sizeof(TQNoteDetectionHost*) * TQNoteDetectionHost::kHostCount, tov::kMemHintSizeKnown));
    if (hosts == nullptr) return;
    for (int32_t i = 0; i < TQNoteDetectionHost::kHostCount; ++i) {
        hosts[i] = new TQNoteDetectionHost(i);
        if (hosts[i] != nullptr) hosts[i]->Init();
    }
    // Published last, after every Init, because the capture threads may use the array as soon as
    // they can see it.
    g_hosts.store(hosts, std::memory_order_release);
}

void TQDestroyNoteDetectionHosts() {
    TQNoteDetectionHost** hosts = g_hosts.load();
    if (hosts == nullptr) return;
    for (int32_t i = 0; i < TQNoteDetectionHost::kHostCount; ++i) {
        if (hosts[i] == nullptr) continue;
        // Ends the detection thread while the host is still whole; for a host that was never
        // started this does nothing and the destructor does the rest.
        hosts[i]->Stop();
        // The destructor removes the analysis callback and waits for a
        // delivery in progress before the host goes.
        delete hosts[i];
        hosts[i] = nullptr;
    }
    // The pointer goes before the memory does, so a later lookup finds no array instead of a freed
    // one.
    g_hosts.store(nullptr, std::memory_order_release);
    tov::Free(hosts, sizeof(TQNoteDetectionHost*) * TQNoteDetectionHost::kHostCount);
}

void TQResetInputTimes() {
    TQNoteDetectionHost** hosts = g_hosts.load();
    if (hosts == nullptr) return;
    // The default host, at index kDefaultHost, keeps its input time.
    for (int32_t i = 0; i < TQNoteDetectionHost::kDefaultHost; ++i)
        if (hosts[i] != nullptr) hosts[i]->SetInputTime(0.0);
}

bool TQNoteDetectionHost::HostsExist() {
    return g_hosts.load() != nullptr;
}

TQNoteDetectionHost* TQNoteDetectionHost::GetByIndexUnchecked(unsigned index) {
    // The hosts must exist, as the array pointer is not tested. Indices above 3 mean the default
    // host, as in the input callback.
    return g_hosts.load()[index > 3 ? kDefaultHost : index];
}

TQNoteDetectionHost* TQNoteDetectionHost::GetByIndex(unsigned index) {
    return HostsExist() ? GetByIndexUnchecked(index) : nullptr;
}

TQNoteDetectionHost* TQNoteDetectionHost::FromInputID(int32_t inputId) {
    TQNoteDetectionHost** hosts = g_hosts.load();
    if (hosts == nullptr) return nullptr;
    // Answered without asking the environment, which is consulted only for the hosts before the
    // default one.
    if (inputId == kDefaultInputId) return hosts[kDefaultHost];
    IDetectionEnvironment& environment = GetDetectionEnvironment();
    for (int32_t i = 0; i < kDefaultHost; ++i)
        if (environment.GetInputId(i) == inputId) return hosts[i];
    // An id that matches no input is served by the default host, so with hosts created an unknown
    // id does not yield null by itself.
    return hosts[kDefaultHost];
}

uint64_t TQGetLastCallbackSampleCount() {
    // The total of whichever host accepted a delivery last, counted since its last Start or
    // StartLog.
    return g_lastCallbackSampleCount.load();
}
