// The benchmark job: replays a recorded instrument take (a ".raw" file of
// float samples) through a note-detection host, block by block on a worker
// thread, and checks for every note that was cued while recording (the
// ".xml" description) whether detection finds it again. The benchmarker
// game owns one.
//
// Threads: the main thread starts and stops the worker, reads the status and
// progress (atomics) every frame and everything else only after the worker
// has finished. The worker alone drives the host's analysis while it runs,
// so the host must not run its own detection thread meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "game/play/NoteGem.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class Thread;
}
class TQNoteDetectionHost;

// The job's status codes, as the movie's text shows them.
enum TQBenchmarkStatus : int32_t {
    kBenchmarkIdle = 0,
    kBenchmarkLoadingAudio = 1,
    kBenchmarkLoadingNotes = 2,
    kBenchmarkAnalyzing = 3,
    kBenchmarkGettingResults = 4,
    kBenchmarkDone = 5,
    kBenchmarkFailed = 6,
};

// One cued note of the recording and what the benchmark made of it.
struct TQCuedNoteResult {
    int32_t note = -1;              // MIDI
    float cueTime = -1.0f;          // seconds, from the file
    float clockTime = -1.0f;        // seconds, from the file
    float microphoneTime = -1.0f;   // seconds into the recording
    bool recordedHit = false;       // judged hit while recording
    bool benchmarkHit = false;      // found again by this run
    int32_t chunk = -1;             // the block that found it
};

class TQBenchmarker {
public:
    // The recording holds at most an hour at 48 kHz: a longer file is not a
    // take of one song, and reading it would exhaust memory.
    static constexpr uint64_t kMaxRawSamples = uint64_t(3600) * 48000;
    // "Data\benchmarker\" of the content.
    static constexpr const char* kDefaultFolder = "Data\\benchmarker\\";

    TQBenchmarker();
    // Stops the worker.
    ~TQBenchmarker();
    TQBenchmarker(const TQBenchmarker&) = delete;
    TQBenchmarker& operator=(const TQBenchmarker&) = delete;

    // ---- Main thread, while no worker runs.

    // The folder the names are looked up in (a file-layer path ending in a
    // separator).
    void SetFolder(const tov::utf8string& folder) { m_folder = folder; }
    const tov::utf8string& GetFolder() const { return m_folder; }
    // The host whose analysis the worker drives; null: no analysis, every
    // note is missed. The host's analysis objects must exist.
    void SetHost(TQNoteDetectionHost* host) { m_host = host; }
    // Bass gems are fretted from 28 instead of 40.
    void SetBass(bool bass) { m_bass = bass; }

    // Runs the named benchmark on the worker (stopping one that still runs).
    // False, with status 6, for a name that is not a plain file name: names
    // come from scripts and must not pick a folder.
    bool StartBenchmark(const char* name);
    // Sets the stop flag and waits for the worker to end.
    void StopThread();
    // A worker exists, has not finished and the status is not 5.
    bool IsRunning() const;
    // The worker has ended (or none was started): the results may be read.
    bool IsFinished() const;

    // ---- Any thread.

    int32_t GetStatus() const { return m_status.load(std::memory_order_acquire); }
    float GetProgress() const { return m_progress.load(std::memory_order_relaxed); }

    // ---- After the worker finished (or on the thread that ran Run).

    // The text of a status: the done report with its mismatch lines, the
    // error message, or the step's name.
    tov::utf8string GetStatusText(int32_t status) const;
    const tov::utf8string& GetMessage() const { return m_message; }
    const std::vector<TQCuedNoteResult>& GetResults() const { return m_results; }
    float GetPercentPlayed() const { return m_percentPlayed; }

    // The whole job for one name on the calling thread (the worker's body;
    // tests call it directly).
    void Run(const char* name);
    // Plain file names only: not empty, no separator, no "..", no drive.
    static bool IsPlainName(const char* name);

private:
    class Worker;

    bool LoadCuedNotes(const tov::utf8string& path);
    bool LoadAudio(const tov::utf8string& path);
    void JudgeChunk(double time, int32_t chunk);
    void Fail(const tov::utf8string& message);
    void RunList();

    tov::utf8string m_folder = kDefaultFolder;
    TQNoteDetectionHost* m_host = nullptr;
    bool m_bass = false;

    // Written by the main thread while no worker runs; read by the worker.
    std::vector<tov::utf8string> m_names;
    // Written by the worker; the main thread reads them after it finished.
    std::vector<float> m_samples;
    std::vector<TQGem> m_gems;
    std::vector<TQCuedNoteResult> m_results;
    tov::utf8string m_message;
    float m_percentPlayed = 0.0f;

    std::atomic<int32_t> m_status{kBenchmarkIdle};
    std::atomic<float> m_progress{0.0f};  // percent
    std::atomic<bool> m_stop{false};      // main thread asks, worker obeys
    std::atomic<bool> m_workerDone{true};

    Worker* m_worker = nullptr;  // main thread
    tov::Thread* m_thread = nullptr;
};
