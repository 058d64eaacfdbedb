// Plays a WAV file through the capture path.
#include "audio/input/WavFileCapture.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "tov/Log/Log.h"
#include "tov/Services/RealTimeClock.h"
#include "tov/Threads/Thread.h"

// The body of the pacing thread: it only forwards to RunRealTime. It holds a plain reference, so
// the owner must outlive the thread, which Stop ensures by waiting for it.
class WavFileCapture::Runnable : public tov::ThreadRunnable {
public:
    explicit Runnable(WavFileCapture& owner) : m_owner(owner) {}
    uint32_t Execute(tov::Thread*) override {
        m_owner.RunRealTime();
        return 0;
    }
    TOV_DECLARE_ALLOCATION

private:
    WavFileCapture& m_owner;
};

WavFileCapture::~WavFileCapture() {
    // The pacing thread reads through m_samples, so it has to be finished before m_copy is freed
    // here and m_file is destroyed after this body.
    Stop();
    if (m_copy != nullptr) tov::Free(m_copy, m_copyCapacity * sizeof(float));
}

bool WavFileCapture::Open(const char* path, Pace pace, size_t pieceSize) {
    Stop();
    // Loading empties the file first, so the samples held so far are gone
    // whatever the outcome: a refused file must leave nothing to play.
    if (m_copy != nullptr) tov::Free(m_copy, m_copyCapacity * sizeof(float));
    m_copy = nullptr;
    m_copyCapacity = 0;
    m_samples = nullptr;
    m_length = 0;
    m_position.store(0, std::memory_order_release);
    if (!m_file.Load(path)) return false;
    if (m_file.GetSampleRate() != kSampleRate) {
        TOV_LOG(tov::kLogErr1, "WAV file %s is at %d Hz; instrument capture needs %d Hz", path,
                m_file.GetSampleRate(), kSampleRate);
        // m_samples and m_length are still null and 0 at this point, so dropping the decoded file
        // leaves nothing to play.
        m_file.Clear();
        return false;
    }
    m_samples = m_file.GetSamples();
    m_length = m_file.GetSampleCount();
    return Prepare(pace, pieceSize);
}

bool WavFileCapture::OpenSamples(const float* samples, size_t count, Pace pace, size_t pieceSize) {
    Stop();
    m_file.Clear();
    if (m_copy != nullptr) tov::Free(m_copy, m_copyCapacity * sizeof(float));
    m_copy = nullptr;
    m_copyCapacity = 0;
    m_length = 0;
    if (count > 0) {
        // The samples are copied, so the caller may release its own as soon as this returns.
        m_copy = static_cast<float*>(tov::Malloc(count * sizeof(float), tov::kMemHintSizeKnown));
        if (m_copy == nullptr) return false;
        m_copyCapacity = count;
        std::memcpy(m_copy, samples, count * sizeof(float));
    }
    m_samples = m_copy;
    m_length = count;
    return Prepare(pace, pieceSize);
}

bool WavFileCapture::Prepare(Pace pace, size_t pieceSize) {
    m_pace = pace;
    // A piece of 0 would keep DeliverUpTo from ever advancing and make RunRealTime divide by zero.
    if (pieceSize == 0) pieceSize = 1;
    m_pieceSize = pieceSize < kMaxDelivery ? pieceSize : kMaxDelivery;
    m_position.store(0, std::memory_order_release);
    return true;
}

bool WavFileCapture::Start() {
    // A pacing thread that has reached the end clears m_running, yet its object remains until
    // Stop. Testing m_thread as well keeps that pointer from being overwritten.
    if (IsRunning() || m_thread != nullptr) return true;
    m_stopRequested.store(false, std::memory_order_release);
    m_running.store(true, std::memory_order_release);
    m_started = true;
    if (m_pace != kRealTime) return true;

    // The file starts playing now, not when its thread first runs.
    m_startTime = tov::RealTimeClock::GetPreciseTime();

    if (m_runnable == nullptr) m_runnable = tov::NewObject<Runnable>(*this);
    if (m_runnable != nullptr)
        m_thread = tov::Thread::Create(m_runnable, tov::Thread::kDefaultStackSize, "WAV Capture");
    if (m_thread == nullptr) {
        TOV_LOG(tov::kLogErr1, "the WAV capture thread cannot be created");
        // The flags set above are taken back, so a failed start looks stopped. m_runnable stays
        // for the next Start to use or for Stop to delete.
        m_running.store(false, std::memory_order_release);
        m_started = false;
        return false;
    }
    m_thread->Resume();
    return true;
}

// The order matters: raise the flag, wait for the thread to see it, and only then delete the
// runnable it executes. Since it waits, the pacing thread must not call it. Position and samples
// are kept.
void WavFileCapture::Stop() {
    m_stopRequested.store(true, std::memory_order_release);
    if (m_thread != nullptr) {
        m_thread->WaitForCompletion();
        delete m_thread;
        m_thread = nullptr;
    }
    tov::DeleteObject(m_runnable);
    m_runnable = nullptr;
    m_running.store(false, std::memory_order_release);
    m_started = false;
}

size_t WavFileCapture::Pump(size_t maxSamples) {
    if (!IsRunning() || m_pace != kAsFastAsPossible) return 0;
    size_t start = GetPosition();
    // Comparing with what is left avoids overflow in start + maxSamples, so a huge maxSamples
    // simply means the rest. With 1000 samples, 900 of them played, a request for 256 delivers
    // 100.
    size_t end = maxSamples < m_length - start ? start + maxSamples : m_length;
    size_t delivered = DeliverUpTo(end);
    if (IsFinished()) m_running.store(false, std::memory_order_release);
    return delivered;
}

// Only the end of the take moves; the position stays, so the next Pump goes on where the last one
// stopped. samples must not point into the take itself, because growing frees the old buffer
// before they are copied.
bool WavFileCapture::Append(const float* samples, size_t count) {
    if (m_pace != kAsFastAsPossible || m_thread != nullptr) return false;
    if (count == 0) return true;
    // The division by 4 leaves headroom for the doubling below, so neither the capacity nor its
    // size in bytes can overflow.
    if (samples == nullptr || count > SIZE_MAX / sizeof(float) / 4 - m_length) return false;
    // After Open the samples belong to m_file, so the first Append moves them into m_copy even
    // though nothing was outgrown.
    if (m_samples != m_copy || m_length + count > m_copyCapacity) {
        // Doubling keeps a take that grows by a frame at a time from being
        // copied whole each frame.
        const size_t capacity = std::max(m_length + count, m_copyCapacity * 2);
        auto* grown =
            static_cast<float*>(tov::Malloc(capacity * sizeof(float), tov::kMemHintSizeKnown));
        if (grown == nullptr) return false;
        // Must come before m_file.Clear and the Free, either of which may release what m_samples
        // points to.
        if (m_length > 0) std::memcpy(grown, m_samples, m_length * sizeof(float));
        if (m_copy != nullptr) tov::Free(m_copy, m_copyCapacity * sizeof(float));
        m_file.Clear();
        m_copy = grown;
        m_copyCapacity = capacity;
        m_samples = m_copy;
    }
    std::memcpy(m_copy + m_length, samples, count * sizeof(float));
    m_length += count;
    // Stop leaves this flag raised until the next Start, so a stopped capture takes the samples
    // without running again.
    if (!m_stopRequested.load(std::memory_order_acquire))
        m_running.store(true, std::memory_order_release);
    return true;
}

bool WavFileCapture::Seek(size_t position) {
    if (!m_started || m_pace != kAsFastAsPossible || position >= m_length) return false;
    m_position.store(position, std::memory_order_release);
    // A take pumped to its end stopped running there; a player who plays
    // the part again plays it from the new place.
    m_running.store(true, std::memory_order_release);
    return true;
}

bool WavFileCapture::SeekToEnd() {
    if (!m_started || m_pace != kAsFastAsPossible) return false;
    m_position.store(m_length, std::memory_order_release);
    m_running.store(false, std::memory_order_release);
    return true;
}

size_t WavFileCapture::DeliverUpTo(size_t end) {
    size_t start = GetPosition();
    size_t position = start;
    while (position < end) {
        size_t piece = end - position < m_pieceSize ? end - position : m_pieceSize;
        Deliver(m_samples + position, piece);
        position += piece;
        // Published after each piece, so a reader of GetPosition never sees samples counted that
        // Deliver has not yet been given. From 0 to 600 in pieces of 256, it steps through 256,
        // 512 and 600.
        m_position.store(position, std::memory_order_release);
    }
    return position - start;
}

void WavFileCapture::RunRealTime() {
    const double startTime = m_startTime;
    while (!m_stopRequested.load(std::memory_order_acquire) && !IsFinished()) {
        // Measured from the start rather than from the last pass, so a late wake-up is caught up
        // on the next pass and delays do not add up.
        double elapsed = tov::RealTimeClock::GetPreciseTime() - startTime;
        size_t due = elapsed > 0.0 ? size_t(elapsed * kSampleRate) : 0;
        if (due > m_length) due = m_length;
        // Only whole pieces go out, except the file's last.
        size_t position = GetPosition();
        // With 600 samples due, position 0 and pieces of 256, due drops to 512 and the other 88
        // wait. Once due reaches m_length the rest goes out, whatever its size.
        if (due > position && due < m_length)
            due = position + (due - position) / m_pieceSize * m_pieceSize;
        if (due > position) DeliverUpTo(due);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reached at the end of the take as well as on a stop; the thread object itself is left for
    // Stop to delete.
    m_running.store(false, std::memory_order_release);
}
