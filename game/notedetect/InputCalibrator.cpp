// The calibration sequence and its per-block measurement.
#include "game/notedetect/InputCalibrator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "game/notedetect/DetectionEnvironment.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "tov/Log/Log.h"
#include "tov/Threads/Thread.h"

namespace {

// Indexed by step number, so entry and step must stay aligned: RunSequence shows kStepTexts[step],
// and MeasureBlock reacts to the same numbers. The empty last entry belongs to kLastStep, which
// has no wait and is at once replaced by the idle text.
const char* const kStepTexts[TQInputCalibrator::kLastStep + 1] = {
    "Starting calibration sequence, get ready play all of the strings at the same time",
    "Calibrating gain... Play all of the strings at the same time",
    "...adjusting gain",
    "Next calibration step, get ready to be quiet",
    "Calibrating... Be Quiet",
    "Next calibration step, get ready play to the low E string! (lowest string)\n"
    "Play at normal volume",
    "Calibrating... Play the low E string (lowest string)",
    "Next calibration step, get ready play all of the strings at the same time\n"
    "Play at normal volume",
    "Calibrating... Play all of the strings at the same time",
    "CALIBRATION DONE!  GOOD JOB!",
    "",
};
const char kIdleText[] = "Press A or ENTER to start calibration, START to adjust thresh";
// Appended to the text of the adjusting step, hence the leading full stop.
const char kGainTooHigh[] =
    ".  GAIN TOO HIGH, get ready play all of the strings at the same time again";
const char kFailedText[] =
    "CALIBRATION FAILED!  Gain was too high.\n"
    "Please turn down the volume on the guitar and try again (press A or ENTER)";

// The steps the measurement acts on.
constexpr int32_t kSetGainStep = 1;
constexpr int32_t kAdjustGainStep = 2;
constexpr int32_t kQuietStep = 4;
// The three "after" steps give MeasureBlock a moment to publish what the step before them
// collected, so a measuring step needs a non-measuring one behind it.
constexpr int32_t kAfterQuietStep = 5;
constexpr int32_t kLowStringStep = 6;
constexpr int32_t kAfterLowStringStep = 7;
constexpr int32_t kAllStringsStep = 8;
constexpr int32_t kAfterAllStringsStep = 9;
// How often a wait looks at the clock.
constexpr int32_t kPollMilliseconds = 10;

// Waits in real time, independent of the environment's clock and Sleep that WaitStep uses.
void SleepMillisecondsOnTheClock(int32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

class TQInputCalibrator::Runnable : public tov::ThreadRunnable {
public:
    explicit Runnable(TQInputCalibrator* calibrator) : m_calibrator(calibrator) {}
    uint32_t Execute(tov::Thread*) override {
        m_calibrator->RunSequence();
        return 0;
    }
    TOV_DECLARE_ALLOCATION

private:
    TQInputCalibrator* m_calibrator;
};

TQInputCalibrator::TQInputCalibrator(TQNoteDetectionHost* host) : m_host(host) {
    m_runnable = tov::NewObject<Runnable>(this);
    SetIdleStatus(-1);
}

// The thread runs code of this object through m_runnable, so both must outlive it. The abort flag
// makes WaitStep return within about one poll, and only a completed thread is deleted.
TQInputCalibrator::~TQInputCalibrator() {
    m_abort.store(true);
    if (m_thread != nullptr) {
        while (m_thread->GetState() != tov::Thread::kComplete) SleepMillisecondsOnTheClock(1);
        delete m_thread;
    }
    tov::DeleteObject(m_runnable);
}

bool TQInputCalibrator::IsRunning() const {
    return m_thread != nullptr && m_thread->GetState() != tov::Thread::kComplete;
}

// A completed calibration cannot be started again, but one that was aborted or failed on gain
// leaves m_done false and may be repeated. The thread object of such an earlier run is kept until
// here and deleted before a new one is made.
bool TQInputCalibrator::Start() {
    if (m_done.load() || IsRunning() || m_runnable == nullptr) return false;
    delete m_thread;
    m_thread = nullptr;
    // Cleared before the new thread exists; a flag left over from an earlier abort would end the
    // new sequence at its first wait.
    m_abort.store(false);
    m_thread = tov::Thread::Create(m_runnable, tov::Thread::kDefaultStackSize, nullptr);
    if (m_thread == nullptr || m_thread->Resume() < 0) {
        TOV_LOG(tov::kLogErr1, "the calibration thread cannot start");
        delete m_thread;
        m_thread = nullptr;
        return false;
    }
    return true;
}

void TQInputCalibrator::SetStatus(const char* text) {
    tov::ScopedLock guard(m_lock);
    // The text goes in as an argument and not as the format, because it may hold a percent sign,
    // as in "gain: 50%". Longer texts are cut to the buffer.
    std::snprintf(m_status, sizeof(m_status), "%s", text);
}

void TQInputCalibrator::SetIdleStatus(int32_t gain) {
    // Formatted in a local buffer first, so m_lock is held only for the copy in SetStatus.
    char text[kStatusCapacity];
    std::snprintf(text, sizeof(text), "%s\ngain: %d%%", kIdleText, gain);
    SetStatus(text);
}

void TQInputCalibrator::ResetStatus() {
    SetIdleStatus(-1);
}

void TQInputCalibrator::GetStatusText(char* out, size_t capacity) const {
    if (out == nullptr || capacity == 0) return;
    tov::ScopedLock guard(m_lock);
    std::snprintf(out, capacity, "%s", m_status);
}

TQCalibrationValues TQInputCalibrator::GetValues() const {
    // One lock for the whole copy keeps values that were published together, such as the quiet
    // mean and its deviation, from being mixed with older ones.
    tov::ScopedLock guard(m_lock);
    return m_values;
}

float TQInputCalibrator::GetThresh() const {
    tov::ScopedLock guard(m_lock);
    return m_values.thresh;
}

float TQInputCalibrator::GetThresh2() const {
    tov::ScopedLock guard(m_lock);
    return m_values.thresh2;
}

void TQInputCalibrator::ApplyGain(int32_t gain) {
    m_gain.store(gain);
    if (m_host != nullptr) m_host->SetInputGain(gain);
}

// Time is the environment's master clock, so the wait lasts longer if that clock stands still; an
// abort still ends it. The check after the loop catches an abort that arrived during the last
// poll.
bool TQInputCalibrator::WaitStep() {
    IDetectionEnvironment& environment = GetDetectionEnvironment();
    const double start = environment.GetMasterTime();
    while (environment.GetMasterTime() - start < kStepSeconds) {
        if (m_abort.load()) return false;
        environment.Sleep(kPollMilliseconds);
    }
    return !m_abort.load();
}

// Without clipping, steps 0 to 9 take five seconds each, about 50 seconds in all. Each clipped
// strum adds the wait of the adjusting step and another strumming step.
void TQInputCalibrator::RunSequence() {
    int32_t gain = kStartGain;
    ApplyGain(gain);
    char text[kStatusCapacity];
    for (int32_t step = 0; step <= kLastStep; ++step) {
        m_step.store(step);
        // Switching the watch on also forgets earlier clipping, and switching it off keeps the
        // result. IsClipped below therefore answers for the strumming step.
        if (step == kSetGainStep && m_host != nullptr) m_host->SetClipWatch(true);
        if (step == kAdjustGainStep && m_host != nullptr) m_host->SetClipWatch(false);
        if (step == kSetGainStep || step == kAdjustGainStep) {
            int32_t length =
                std::snprintf(text, sizeof(text), "%s\ngain: %d%%", kStepTexts[step], gain);
            if (step == kAdjustGainStep && m_host != nullptr && m_host->IsClipped()) {
                // Writes over the terminator of the first part. The text names the gain that
                // clipped, while the lower one is already applied when it is shown.
                std::snprintf(text + length, sizeof(text) - size_t(length), "%s", kGainTooHigh);
                gain -= kGainDecrement;
                // Starting at 50 and going down by 10, strums at 50, 40, 30, 20 and 10 may clip;
                // the fifth clip brings the gain to 0 and ends the sequence without setting
                // m_done.
                if (gain <= 0) {
                    SetStatus(kFailedText);
                    m_step.store(0);
                    return;
                }
                ApplyGain(gain);
                SetStatus(text);
                if (!WaitStep()) break;
                // The loop's increment turns this 0 into step 1.
                step = kSetGainStep - 1;  // strum again at the lower gain
                continue;
            }
            SetStatus(text);
        } else {
            SetStatus(kStepTexts[step]);
        }
        if (step != kLastStep && !WaitStep()) {
            SetIdleStatus(-1);
            m_step.store(0);
            return;
        }
    }
    if (m_abort.load()) {
        SetIdleStatus(-1);
        m_step.store(0);
        return;
    }
    SetIdleStatus(gain);
    m_step.store(0);
    m_done.store(true);
}

void TQInputCalibrator::MeasureBlock() {
    TQNoteDetector* detector = m_host != nullptr ? m_host->GetDetector() : nullptr;
    if (detector == nullptr) return;
    // Read once, so that the whole block counts for one step even if the calibration thread moves
    // on meanwhile.
    const int32_t step = m_step.load();
    const TQNoteFrame frame = detector->CopyCurrentFrame();
    const bool entered = step != m_previousStep;

    // A step's collection starts with the step, so an aborted calibration
    // leaves nothing behind for the next one.
    if (step == kQuietStep) {
        if (entered) m_quietCount = 0;
        // Blocks beyond the capacity are ignored, so the statistics then cover the first
        // kQuietCapacity blocks of the step.
        if (m_quietCount < kQuietCapacity) m_quiet[m_quietCount++] = frame.meanSalience;
    }
    if (step == kLowStringStep || step == kAllStringsStep) {
        // Both measuring steps share this maximum; without the reset the strum could inherit the
        // peak of the low string.
        if (entered) m_runningMax = kUnmeasured;
        m_runningMax = std::max(m_runningMax, frame.maxSalience);
    }

    // Each measuring step is published on the first block of the step after
    // it. A step that saw no block keeps the previous values.
    if (entered && step == kAfterQuietStep) {
        if (m_quietCount > 0) {
            double sum = 0.0;
            for (int32_t i = 0; i < m_quietCount; ++i) sum += m_quiet[i];
            const double mean = sum / m_quietCount;
            double squares = 0.0;
            // Population deviation, dividing by the count: saliences 1 and 3 have mean 2, squares
            // 1 + 1, and deviation 1. A single block gives 0.
            for (int32_t i = 0; i < m_quietCount; ++i)
                squares += (m_quiet[i] - mean) * (m_quiet[i] - mean);
            tov::ScopedLock guard(m_lock);
            m_values.quietMeanSalience = float(mean);
            m_values.quietSalienceDeviation = float(std::sqrt(squares / m_quietCount));
        }
        m_quietCount = 0;
    }
    if (entered && (step == kAfterLowStringStep || step == kAfterAllStringsStep)) {
        if (m_runningMax > kUnmeasured) {
            tov::ScopedLock guard(m_lock);
            (step == kAfterLowStringStep ? m_values.lowStringPeakSalience
                                         : m_values.allStringsPeakSalience) = m_runningMax;
        }
        m_runningMax = kUnmeasured;
    }
    // Must stay last, since every test of `entered` above compares with the step of the previous
    // block.
    m_previousStep = step;
}
