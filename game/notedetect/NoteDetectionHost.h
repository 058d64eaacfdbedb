// The note-detection unit of one instrument input. Five hosts live in one
// global array: hosts 0 to 3 serve the instrument input slots, host 4 the
// default input. A host receives its input's samples on the capture thread,
// buffers them in its FIFO and runs a "Note Detection Thread" that, hop by
// hop, slides the analysis window and runs the detector and the matcher.
//
// Threads: the capture thread (the analysis callback) produces into the
// FIFO; the detection thread consumes it and alone touches the windows and
// the analysis state; the main thread starts, stops and queries. The flags
// and times that cross threads are atomics. Stop clears `running`, removes
// the callback, then waits for the detection thread and for any callback in
// progress to leave.
#pragma once

#include <atomic>
#include <cstdint>

#include "game/notedetect/DebugOverlay.h"
#include "game/notedetect/FloatArray.h"
#include "game/notedetect/SampleFifo.h"
#include "tov/Memory/Memory.h"

namespace tov {
class Thread;
}
class TQBenchmarkPlayer;
class TQDetectionRecorder;
class TQInputCalibrator;
struct TQRecordedFrame;
class TQNoteDetector;
class TQNoteMatcher;
class TQPrecisionTuner;
class TQNoteDetectionHost;

class TQNoteDetectionHost {
public:
    static constexpr int32_t kHostCount = 5;
    static constexpr int32_t kDefaultHost = 4;
    static constexpr int32_t kDefaultInputId = 5;
    static constexpr int32_t kHop = 2048;

    explicit TQNoteDetectionHost(int32_t index);
    ~TQNoteDetectionHost();
    TQNoteDetectionHost(const TQNoteDetectionHost&) = delete;
    TQNoteDetectionHost& operator=(const TQNoteDetectionHost&) = delete;

    TOV_DECLARE_ALLOCATION

    // Builds the buffers and analysis objects once; answers the tuner.
    TQPrecisionTuner* Init();
    // Stops detection first: the thread uses the analysis objects it frees.
    void Release();
    // Starts detection for mode 1 (guitar) or 2 (bass). Another mode on a
    // running host stops it, rebuilds it and starts it again.
    void Start(int32_t mode);
    void Stop();

    void SetTunerFeed(bool on);
    // Playback of the song's benchmark recording replaces the input between
    // StartLog and StopLog; the first switch creates the player.
    void SetPlaybackAllowed(bool on);
    // While the watch is on, a delivered sample at full scale raises
    // `clipped`; switching it on clears it.
    void SetClipWatch(bool on);
    void SetClipped() { m_clipped.store(true); }
    // The input gain in percent that the calibration chose (-1 before one);
    // the capture callback scales each delivery by it, 50 (the calibration's
    // start) being the input as it comes.
    void SetInputGain(int32_t percent) { m_inputGain.store(percent); }
    int32_t GetInputGain() const { return m_inputGain.load(); }
    // Starts the calibration thread (refused after a completed calibration
    // or while one runs).
    bool StartCalibration();
    void SetNoInstrument(bool on) { m_noInstrument.store(on); }
    void SetTuningCode(int32_t code) { m_tuningCode.store(code); }
    void SetRecordingAllowed(bool on) { m_recordingAllowed.store(on); }
    // Set by the session in a unit-test run; main thread writes it.
    void SetUnitTest(bool on) { m_unitTest.store(on); }
    bool IsUnitTest() const { return m_unitTest.load(); }

    // Main thread: creates the detection recorder when missing.
    void EnsureRecorder();
    // Main thread: starts a log (benchmark playback when allowed; recording
    // when allowed and a recorder exists) and stops it, writing the log's
    // files.
    void StartLog();
    void StopLog();
    // Master-clock time at which the current log started; -1 without one.
    double GetLogStartTime() const { return m_logStartTime.load(); }
    // The debug overlay, rebuilt after every block while enabled.
    void SetOverlayEnabled(bool on) { m_overlayEnabled.store(on); }
    void GetOverlayText(char* out, size_t capacity) const { m_overlay.GetText(out, capacity); }
    // For drivers that run the analysis themselves: one block of the
    // running benchmark playback (with its recorded input time); false when
    // none is left.
    bool ProcessPlaybackBlock();

    // The analysis callback registered with the sound-input manager.
    static int NoteDetectionInputCallback(unsigned slot, const float* samples, unsigned count);
    // Body of the detection thread.
    void Run();
    // One analysis step over a block of `length` samples that ends at the
    // host's input time (drivers set it first).
    void ProcessBlock(const float* block, int32_t length);

    // The host of an input id (the default host for 5 and for ids no host
    // serves); null without the host array.
    static TQNoteDetectionHost* FromInputID(int32_t inputId);
    // Null without the host array; indexes above 3 give the default host.
    static TQNoteDetectionHost* GetByIndex(unsigned index);
    static TQNoteDetectionHost* GetByIndexUnchecked(unsigned index);
    static bool HostsExist();

    int32_t GetIndex() const { return m_index; }
    int32_t GetInputSlot() const { return m_inputSlot; }
    // The session's input id of this host (5 for the default host).
    int32_t GetInputId() const;
    int32_t GetMode() const { return m_mode.load(); }
    int32_t GetWindowSize() const { return m_windowSize; }
    int32_t GetHop() const { return m_hop; }
    int32_t GetSampleRate() const { return m_sampleRate; }
    int32_t GetTuningCode() const { return m_tuningCode.load(); }
    double GetInputTime() const { return m_inputTime.load(std::memory_order_acquire); }
    // For drivers that call ProcessBlock themselves instead of feeding the
    // callback (replays of recorded input, tests).
    void SetInputTime(double seconds) { m_inputTime.store(seconds, std::memory_order_release); }
    double GetAnalysedTime() const { return m_analysedTime.load(std::memory_order_acquire); }
    // Input time of the last sample of the block being analysed (or last
    // analysed): its place in the capture, however long it waited in the
    // FIFO.
    double GetBlockInputTime() const { return m_blockInputTime.load(std::memory_order_acquire); }
    uint64_t GetSampleCount() const { return m_sampleCount.load(std::memory_order_acquire); }
    // Samples a full FIFO turned away: counted, never analysed.
    uint64_t GetDroppedSampleCount() const {
        return m_droppedSamples.load(std::memory_order_acquire);
    }
    size_t GetFifoFill() const { return m_fifo.GetFill(); }
    size_t GetFifoCapacity() const { return m_fifo.GetCapacity(); }
    bool IsInitialised() const { return m_initialised; }
    bool IsRunning() const { return m_running.load(); }
    bool IsThreadActive() const { return m_threadActive.load(); }
    bool HasThread() const { return m_thread != nullptr; }
    bool IsTunerFed() const { return m_tunerFeed.load(); }
    bool IsPlaybackAllowed() const { return m_playbackAllowed.load(); }
    bool IsRecordingAllowed() const { return m_recordingAllowed.load(); }
    bool IsLoggingActive() const { return m_loggingActive.load(); }
    bool IsClipWatchOn() const { return m_clipWatch.load(); }
    bool IsClipped() const { return m_clipped.load(); }
    // Detection thread: the current window and the one before the last slide.
    const float* GetWindow() const { return m_window.data(); }
    const float* GetPreviousWindow() const { return m_previousWindow.data(); }

    TQNoteDetector* GetDetector() const { return m_detector; }
    TQNoteMatcher* GetMatcher() const { return m_matcher; }
    TQPrecisionTuner* GetTuner() const { return m_tuner; }
    TQInputCalibrator* GetCalibrator() const { return m_calibrator; }
    TQDetectionRecorder* GetRecorder() const { return m_recorder.load(); }
    TQBenchmarkPlayer* GetPlayer() const { return m_player.load(); }

private:
    class Runnable;

    void WaitForThreadAndCallbacks();
    // The analysis of a block whose last sample lies at `blockInputTime`.
    void AnalyseBlock(const float* block, int32_t length, double blockInputTime);
    // Where the block just taken from the FIFO ends in the capture.
    double TakenInputTime() const;
    // The running playback's next block into `block` (hop samples), with its
    // input time; false without one.
    bool TakePlaybackBlock(float* block);
    void DestroyAnalysisObjects();

    const int32_t m_index;
    const int32_t m_inputSlot;

    // Detection thread (sized while it does not run).
    FloatArray m_window;
    FloatArray m_previousWindow;
    // Capture thread.
    FloatArray m_staging;
    TQSampleFifo m_fifo;

    // Main thread; the detection thread only uses them between Start and Stop.
    tov::Thread* m_thread = nullptr;
    Runnable* m_runnable = nullptr;
    TQNoteDetector* m_detector = nullptr;
    TQNoteMatcher* m_matcher = nullptr;
    TQPrecisionTuner* m_tuner = nullptr;
    TQInputCalibrator* m_calibrator = nullptr;
    // Created on the main thread while the capture and detection threads
    // may look at them; destroyed only with the host.
    std::atomic<TQDetectionRecorder*> m_recorder{nullptr};
    std::atomic<TQBenchmarkPlayer*> m_player{nullptr};
    TQRecordedFrame* m_playbackRecord = nullptr;  // the detection thread's
    TQDebugOverlay m_overlay;
    bool m_initialised = false;
    int32_t m_sampleRate = 48000;
    int32_t m_windowSize = 2048;
    int32_t m_hop = kHop;

    std::atomic<int32_t> m_mode{1};
    std::atomic<int32_t> m_tuningCode{0};
    std::atomic<double> m_inputTime{0.0};
    std::atomic<uint64_t> m_sampleCount{0};
    std::atomic<double> m_analysedTime{0.0};
    std::atomic<double> m_blockInputTime{0.0};
    // Samples taken from the FIFO (detection thread) and samples a full FIFO
    // turned away (capture thread): together, where the FIFO's next sample
    // lies in the capture.
    uint64_t m_takenSamples = 0;
    std::atomic<uint64_t> m_droppedSamples{0};
    std::atomic<bool> m_blockReady{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_inCallback{false};
    std::atomic<bool> m_threadActive{false};
    std::atomic<bool> m_tunerFeed{false};
    std::atomic<bool> m_noInstrument{false};
    std::atomic<bool> m_recordingAllowed{false};
    std::atomic<bool> m_unitTest{false};
    std::atomic<bool> m_playbackAllowed{false};
    std::atomic<bool> m_loggingActive{false};
    std::atomic<bool> m_clipWatch{false};
    std::atomic<bool> m_clipped{false};
    std::atomic<int32_t> m_inputGain{-1};
    std::atomic<bool> m_overlayEnabled{false};
    std::atomic<double> m_logStartTime{-1.0};
};

void TQCreateNoteDetectionHosts();
void TQDestroyNoteDetectionHosts();
void TQResetInputTimes();
// Diagnostics: the sample count of the most recent analysis callback.
uint64_t TQGetLastCallbackSampleCount();
