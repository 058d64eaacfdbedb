// The benchmark frame player of one host: it replays a recorded
// ".transdata" file (the song's "_playback" recording) through the
// detector. The "DEBUG Playback Thread" keeps the next records read ahead;
// the detection thread takes one per block in place of captured samples.
//
// Threads: StartPlayback and StopPlayback on the main thread; TakeFrame on
// the detection thread (or a driver's); the playback thread reads the file.
// The three records and the file are guarded by m_mutex; the playback thread
// sleeps on m_wake until an advance is asked for.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "tov/Memory/Memory.h"

namespace tov {
class File;
class Thread;
}
struct TQRecordedFrame;

class TQBenchmarkPlayer {
public:
    TQBenchmarkPlayer();
    ~TQBenchmarkPlayer();
    TQBenchmarkPlayer(const TQBenchmarkPlayer&) = delete;
    TQBenchmarkPlayer& operator=(const TQBenchmarkPlayer&) = delete;

    TOV_DECLARE_ALLOCATION

    // Opens the playback file (false when it cannot be opened; the player
    // then runs without one) and reads its first two records ahead.
    bool StartPlayback(const char* path);
    void StopPlayback();
    bool IsRunning() const;
    bool HasFile() const;

    // Current <- next <- after next <- the file's next record (a record in
    // its initial state once the file ends).
    void Advance();
    // Copies the next record and asks the playback thread to read ahead;
    // waits while an earlier read is still pending. False once the file is
    // used up, or without a file.
    bool TakeFrame(TQRecordedFrame& out);

private:
    class Runnable;

    void RunPlayback();
    void AdvanceLocked();

    Runnable* m_runnable = nullptr;
    tov::Thread* m_thread = nullptr;  // main thread

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    tov::File* m_file = nullptr;         // m_mutex
    TQRecordedFrame* m_records = nullptr;  // current, next, after next; m_mutex
    bool m_running = false;              // m_mutex
    bool m_advanceRequested = false;     // m_mutex
    bool m_nextFilled = false;           // m_mutex: `next` holds a record of the file
    bool m_afterNextFilled = false;      // m_mutex
};
