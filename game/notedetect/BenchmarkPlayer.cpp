// The benchmark frame player and its read-ahead thread.
#include "game/notedetect/BenchmarkPlayer.h"

#include <chrono>
#include <thread>

#include "game/notedetect/RecordedFrame.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"
#include "tov/Threads/Thread.h"

namespace {

// Keeps a three-record window over a file of fixed-size records, so that a consumer can copy a
// frame without reading the file itself. StartPlayback fills the window before its thread exists.
// After that TakeFrame copies the next record and raises m_advanceRequested, and RunPlayback
// answers by shifting the window one record and lowering the flag. The flag passes the turn
// between the two threads under m_mutex. StopPlayback ends the thread before it closes the file.
constexpr uint32_t kPlaybackFileBuffer = 0x8000;
constexpr int32_t kCurrent = 0;
constexpr int32_t kNext = 1;
constexpr int32_t kAfterNext = 2;

}  // namespace

class TQBenchmarkPlayer::Runnable : public tov::ThreadRunnable {
public:
    explicit Runnable(TQBenchmarkPlayer* player) : m_player(player) {}
    uint32_t Execute(tov::Thread*) override {
        m_player->RunPlayback();
        return 0;
    }
    TOV_DECLARE_ALLOCATION

private:
    TQBenchmarkPlayer* m_player;
};

TQBenchmarkPlayer::TQBenchmarkPlayer() {
    m_runnable = tov::NewObject<Runnable>(this);
    m_records = static_cast<TQRecordedFrame*>(
        tov::Malloc(sizeof(TQRecordedFrame) * 3, tov::kMemHintSizeKnown));
    if (m_records != nullptr)
        for (int32_t i = 0; i < 3; ++i) m_records[i].Clear();
}

TQBenchmarkPlayer::~TQBenchmarkPlayer() {
    // The thread runs through both this object and m_runnable, so it has to be finished before
    // either goes.
    StopPlayback();
    tov::DeleteObject(m_runnable);
    if (m_records != nullptr) tov::Free(m_records, sizeof(TQRecordedFrame) * 3);
}

bool TQBenchmarkPlayer::IsRunning() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_running;
}

bool TQBenchmarkPlayer::HasFile() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_file != nullptr;
}

bool TQBenchmarkPlayer::StartPlayback(const char* path) {
    StopPlayback();
    if (m_records == nullptr || m_runnable == nullptr) return false;
    bool opened = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_file = path != nullptr ? tov::File::GetFile(path, tov::kFileReadBinary,
                                                      kPlaybackFileBuffer, false)
                                 : nullptr;
        opened = m_file != nullptr;
        if (!opened) TOV_LOG(tov::kLogErr1, "no benchmark playback: cannot read \"%s\"", path);
        // Set before the thread exists, because RunPlayback leaves its loop at once when it finds
        // this false. It becomes true without a file too: a false result can still mean a running
        // player that has no frames to give.
        m_running = true;
        m_advanceRequested = false;
        for (int32_t i = 0; i < 3; ++i) m_records[i].Clear();
        m_nextFilled = m_afterNextFilled = false;
        // The next record is the file's first, the one after it its second.
        AdvanceLocked();
        AdvanceLocked();
    }
    m_thread = tov::Thread::Create(m_runnable, tov::Thread::kDefaultStackSize,
                                   "DEBUG Playback Thread");
    if (m_thread == nullptr || m_thread->Resume() < 0) {
        TOV_LOG(tov::kLogErr1, "the playback thread cannot start");
        delete m_thread;
        m_thread = nullptr;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_running = false;
        return false;
    }
    return opened;
}

void TQBenchmarkPlayer::StopPlayback() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Changed under the mutex so that it cannot fall between a waiter's test of its condition
        // and its sleep, which would lose the wake-up.
        m_running = false;
    }
    m_wake.notify_all();
    if (m_thread != nullptr) {
        // Until it completes, the thread may still be inside AdvanceLocked, reading from the file
        // deleted below.
        while (m_thread->GetState() != tov::Thread::kComplete)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        delete m_thread;
        m_thread = nullptr;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    delete m_file;
    m_file = nullptr;
    m_advanceRequested = false;
}

void TQBenchmarkPlayer::Advance() {
    std::lock_guard<std::mutex> guard(m_mutex);
    AdvanceLocked();
}

void TQBenchmarkPlayer::AdvanceLocked() {
    // Lowered before the early return, since a flag left raised would keep TakeFrame waiting.
    m_advanceRequested = false;
    if (m_file == nullptr || m_records == nullptr) return;
    m_records[kCurrent] = m_records[kNext];
    m_records[kNext] = m_records[kAfterNext];
    // The fill flags move with the records. With a file of two records, TakeFrame gives both; the
    // shift after the second brings an unfilled slot into `next`, and the third call returns
    // false.
    m_nextFilled = m_afterNextFilled;
    TQRecordedFrame& incoming = m_records[kAfterNext];
    incoming.Clear();
    // A record cut short by the end of the file keeps its initial state
    // beyond what was read, and does not count as one.
    m_afterNextFilled = m_file->Read(&incoming, sizeof(incoming)) == sizeof(incoming);
}

bool TQBenchmarkPlayer::TakeFrame(TQRecordedFrame& out) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waiting out the pending shift keeps the same record from being handed out twice.
    m_wake.wait(lock, [this] { return !m_advanceRequested || !m_running; });
    if (!m_running || m_file == nullptr || !m_nextFilled) return false;
    out = m_records[kNext];
    m_advanceRequested = true;
    lock.unlock();
    m_wake.notify_all();
    return true;
}

void TQBenchmarkPlayer::RunPlayback() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_running) {
        m_wake.wait(lock, [this] { return m_advanceRequested || !m_running; });
        if (!m_running) break;
        AdvanceLocked();
        lock.unlock();
        m_wake.notify_all();
        lock.lock();
    }
}
