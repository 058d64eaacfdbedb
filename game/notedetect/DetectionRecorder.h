// The detection recorder of one host: while a log runs it records every
// analysis block (".transdata", written by the "DEBUG Recording Thread"),
// the notes the game cued with how they were judged (the "RecordedSongData"
// XML file) and the game's ticks and the note tests' answers (".query").
//
// Threads: the detection thread pushes block records into a ring of 20 that
// the recording thread drains in batches of ten; the ring never blocks the
// detection thread: a push into a full ring drops the record and counts it.
// Ticks, queries and cued notes are appended under m_lock (queries also
// come from the detection thread's matcher); start, stop and the files are
// the main thread's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/notedetect/BenchmarkRecording.h"
#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

namespace tov {
class File;
class Thread;
}
class TQNoteDetectionHost;
struct TQJudgeNote;
struct TQRecordedFrame;

// A tick of the game: {the host's input time, the game's value}.
struct TQTickRecord {
    float inputTime;
    float value;
};

// A note test's answer, 20 bytes in the ".query" file.
struct TQQueryRecord {
    float inputTime;
    float gameTime;
    int32_t frameId;
    int32_t tag;
    uint8_t result;
    uint8_t padding[3];
};

class TQDetectionRecorder {
public:
    static constexpr int32_t kRingCapacity = 20;
    static constexpr int32_t kBatch = 10;

    explicit TQDetectionRecorder(TQNoteDetectionHost* host);
    // Stops a running recording (without writing its files).
    ~TQDetectionRecorder();
    TQDetectionRecorder(const TQDetectionRecorder&) = delete;
    TQDetectionRecorder& operator=(const TQDetectionRecorder&) = delete;

    TOV_DECLARE_ALLOCATION

    // Main thread. Empties what the last log collected, picks a new log
    // name and starts the recording thread on its ".transdata" file (none
    // when the folder or file cannot be made: the rest is still collected).
    void StartRecording();
    // Main thread: stops collecting, writes the ring's last records and
    // waits for the recording thread.
    void StopRecording();
    // Main thread: the ".xml" and ".query" files of the last log.
    bool WriteFiles();

    // Detection thread, after the detector's analysis.
    void RecordFrame(int32_t windowSize);
    // Capture thread: the host's input time.
    void SetInputTime(double seconds) { m_inputTime.store(seconds, std::memory_order_relaxed); }

    // Any thread, while recording.
    void LogTick(double value);
    void LogQuery(bool result, int32_t frameId, float gameTime, int32_t tag);
    // A note the game cued, with its chord (the first value of chordData,
    // and at most eight characters of the name) when given.
    void AddCuedNote(const TQJudgeNote& note, const int32_t* chordData, const char* chordName);

    bool IsActive() const { return m_active.load(); }
    bool HasRecordingThread() const { return m_thread != nullptr; }
    // The name stem of the last log ("" before one).
    const char* GetLogName() const { return m_logName; }
    uint64_t GetDroppedFrames() const { return m_dropped.load(); }
    int32_t GetRingCount() const;
    // Copies of what the current log collected.
    TQCuedNoteList GetCuedNotes() const;

private:
    class Runnable;

    void RunRecording();
    // Recording thread (and StopRecording once it has ended).
    int32_t WriteRingRecords(int32_t most);
    void BuildLogName();
    bool WriteQueryFile(const char* path);

    TQNoteDetectionHost* m_host;
    Runnable* m_runnable = nullptr;
    tov::Thread* m_thread = nullptr;  // main thread
    tov::File* m_file = nullptr;      // the recording thread's while it runs
    char m_logName[64] = {};          // main thread

    std::atomic<bool> m_active{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<double> m_inputTime{-1.0};

    // The ring: one producer (detection thread), one consumer (recording
    // thread, or the main thread once that has ended). The counters only
    // grow; their difference is the fill.
    TQRecordedFrame* m_ring = nullptr;
    std::atomic<uint64_t> m_pushed{0};
    std::atomic<uint64_t> m_popped{0};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_written{0};

    mutable tov::CriticalSection m_lock;
    TQCuedNoteList m_cuedNotes;                                            // m_lock
    std::vector<TQTickRecord, tov::StdAllocator<TQTickRecord>> m_ticks;    // m_lock
    std::vector<TQQueryRecord, tov::StdAllocator<TQQueryRecord>> m_queries;  // m_lock
    size_t m_queryRoom = 0;                                                // m_lock
};
