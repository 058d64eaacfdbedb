// The detection recorder: the block ring and its recording thread, ticks,
// queries and cued notes, and the files of a log.
#include "game/notedetect/DetectionRecorder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "game/notedetect/DetectionEnvironment.h"
#include "game/notedetect/JudgeNote.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteMapping.h"
#include "game/notedetect/RecordedFrame.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"
#include "tov/System/TextHelpers.h"
#include "tov/Threads/Thread.h"

namespace {

// Collects one log from several threads and writes it to disk. RecordFrame fills ring slots that
// the recording thread drains to the open file, with m_pushed and m_popped handing each slot over
// without a lock. Ticks, queries and cued notes gather in vectors under m_lock until WriteFiles
// saves them. StartRecording has to come first, since the recording calls return at once while
// m_active is false, and StopRecording must see the thread end before the main thread may drain
// the ring itself.
constexpr uint32_t kRecorderFileBuffer = 0x8000;
constexpr size_t kRecorderPathCapacity = 1024;
// Room for fourteen minutes of blocks.
constexpr double kQueryRoomSeconds = 840.0;
constexpr int32_t kRecorderPollMilliseconds = 2;
constexpr size_t kLogSongStem = 5;

void RecorderSleep(int32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The ".query" file's little-endian fields.
class QueryWriter {
public:
    // Lowest byte first whatever the machine's byte order: 840 (0x348) becomes 48 03 00 00.
    void U32(uint32_t value) {
        for (int32_t i = 0; i < 4; ++i) m_bytes.push_back(char((value >> (8 * i)) & 0xFF));
    }
    void F32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        U32(bits);
    }
    // A length, the bytes, and zeros up to a multiple of four; an empty
    // string writes nothing.
    void String(const char* text) {
        // Padding goes by the size of the whole buffer, which works because every other field is
        // four bytes long. "1.2" takes 4 + 3 bytes and one zero; "QUERY" takes 4 + 5 and three
        // zeros.
        const uint32_t length = uint32_t(std::strlen(text));
        if (length == 0) return;
        U32(length);
        m_bytes.insert(m_bytes.end(), text, text + length);
        while (m_bytes.size() % 4 != 0) m_bytes.push_back('\0');
    }
    const std::vector<char, tov::StdAllocator<char>>& Bytes() const { return m_bytes; }

private:
    std::vector<char, tov::StdAllocator<char>> m_bytes;
};

}  // namespace

// Lets the thread call the private RunRecording. The recorder owns this object and uses it again
// for each log's thread, so it has to outlive them.
class TQDetectionRecorder::Runnable : public tov::ThreadRunnable {
public:
    explicit Runnable(TQDetectionRecorder* recorder) : m_recorder(recorder) {}
    uint32_t Execute(tov::Thread*) override {
        m_recorder->RunRecording();
        return 0;
    }
    TOV_DECLARE_ALLOCATION

private:
    TQDetectionRecorder* m_recorder;
};

TQDetectionRecorder::TQDetectionRecorder(TQNoteDetectionHost* host) : m_host(host) {
    m_runnable = tov::NewObject<Runnable>(this);
    // Raw memory with no constructors run; RecordFrame clears a slot before filling it. If the
    // allocation fails, no blocks are recorded, but ticks, queries and cued notes still are.
    m_ring = static_cast<TQRecordedFrame*>(
        tov::Malloc(sizeof(TQRecordedFrame) * kRingCapacity, tov::kMemHintSizeKnown));
    if (m_ring == nullptr) TOV_LOG(tov::kLogErr1, "the detection recorder has no ring");
}

TQDetectionRecorder::~TQDetectionRecorder() {
    // The thread uses both the runnable and the ring, so it has to end before either is freed.
    if (m_active.load() || m_thread != nullptr) StopRecording();
    tov::DeleteObject(m_runnable);
    if (m_ring != nullptr) tov::Free(m_ring, sizeof(TQRecordedFrame) * kRingCapacity);
}

int32_t TQDetectionRecorder::GetRingCount() const {
    // When the consumer calls this, the count can only be too low, as the producer alone may move
    // its counter meanwhile. A record that was counted is therefore there to read.
    return int32_t(m_pushed.load(std::memory_order_acquire) -
                   m_popped.load(std::memory_order_acquire));
}

void TQDetectionRecorder::BuildLogName() {
    char song[256];
    GetDetectionEnvironment().GetSongName(song, sizeof(song));
    std::tm now{};
    GetDetectionEnvironment().GetLocalTime(now);
    char stamp[sizeof(m_logName)];
    char songStem[kLogSongStem + 1];
    MakeSafeFileStem(song, kLogSongStem, songStem, sizeof(songStem));
    // tm_mon counts from 0 and tm_year from 1900, so 2 prints as 03 and 124 as 24. The spaces and
    // colons are turned into dashes below, giving a tail such as "-03-07-24-14-05-09".
    tov::Snprintf(stamp, sizeof(stamp), "%s-%02d-%02d-%02d %02d:%02d:%02d", songStem,
                  now.tm_mon + 1, now.tm_mday, now.tm_year % 100, now.tm_hour, now.tm_min,
                  now.tm_sec);
    for (char* c = stamp; *c != '\0'; ++c)
        if (*c == ' ' || *c == ':') *c = '-';
    MakeSafeFileStem(stamp, sizeof(m_logName) - 1, m_logName, sizeof(m_logName));
}

void TQDetectionRecorder::StartRecording() {
    const double rate = m_host != nullptr ? m_host->GetSampleRate() : 48000.0;
    const double window = m_host != nullptr ? m_host->GetWindowSize() : 2048.0;
    {
        tov::ScopedLock guard(m_lock);
        m_cuedNotes.clear();
        m_ticks.clear();
        m_queries.clear();
        // One query per block plus ten spare: at 48000 Hz with a window of 2048, 840 * 48000 /
        // 2048 gives 19687, so the room is 19697. Reserving it now spares LogQuery from
        // reallocating while it holds the lock.
        m_queryRoom = 10 + size_t(kQueryRoomSeconds * rate / window);
        m_queries.reserve(m_queryRoom);
    }
    // Without a recording thread nothing consumes the ring: what is in it
    // belongs to no log. (A running thread keeps consuming it.)
    if (m_thread == nullptr)
        m_popped.store(m_pushed.load(std::memory_order_acquire), std::memory_order_release);
    m_inputTime.store(0.0);
    // Has to be cleared before the thread starts, or RunRecording would return at once.
    m_stopRequested.store(false);
    m_active.store(true);
    // With a thread still running, a second start only empties the lists: the log name and the
    // open file stay.
    if (m_thread != nullptr) return;

    BuildLogName();
    char folder[kRecorderPathCapacity];
    GetBenchmarkFolder(folder, sizeof(folder));
    char path[kRecorderPathCapacity];
    tov::Snprintf(path, sizeof(path), "%s%s.transdata", folder, m_logName);
    // The failure paths from here on leave m_active set and the log name chosen, so WriteFiles
    // still works. With nothing draining it, the ring takes 20 blocks and later ones are counted
    // as dropped.
    if (!tov::File::CreateDirectoryRecursive(folder)) {
        TOV_LOG(tov::kLogErr1, "cannot make the benchmark folder \"%s\"", folder);
        return;
    }
    m_file = tov::File::GetFile(path, tov::kFileWriteBinary, kRecorderFileBuffer, false);
    if (m_file == nullptr) {
        TOV_LOG(tov::kLogErr1, "cannot write the recording \"%s\"", path);
        return;
    }
    m_thread = m_runnable != nullptr
                   ? tov::Thread::Create(m_runnable, tov::Thread::kDefaultStackSize,
                                         "DEBUG Recording Thread")
                   : nullptr;
    if (m_thread == nullptr || m_thread->Resume() < 0) {
        TOV_LOG(tov::kLogErr1, "the recording thread cannot start");
        delete m_thread;
        m_thread = nullptr;
        delete m_file;
        m_file = nullptr;
    }
}

void TQDetectionRecorder::StopRecording() {
    m_inputTime.store(-1.0);
    m_stopRequested.store(true);
    m_active.store(false);
    // Waiting for kComplete makes this thread the ring's only consumer and the file's only user
    // before the drain below.
    if (m_thread != nullptr) {
        while (m_thread->GetState() != tov::Thread::kComplete) RecorderSleep(1);
        delete m_thread;
        m_thread = nullptr;
    }
    // The last records, fewer than a batch, belong to the recording too.
    if (m_file != nullptr) {
        WriteRingRecords(kRingCapacity);
        m_file->Flush();
        delete m_file;
        m_file = nullptr;
    }
}

void TQDetectionRecorder::RunRecording() {
    while (!m_stopRequested.load()) {
        // Fewer than ten records wait for the next poll or for the stop: of 23 blocks, 20 go out
        // in two batches and StopRecording writes the last 3. m_file is set here because the
        // thread is created only after the file has opened.
        if (GetRingCount() >= kBatch && WriteRingRecords(kBatch) > 0) m_file->Flush();
        RecorderSleep(kRecorderPollMilliseconds);
    }
}

int32_t TQDetectionRecorder::WriteRingRecords(int32_t most) {
    int32_t written = 0;
    while (written < most && GetRingCount() > 0) {
        // Relaxed is enough, as only the consumer changes this counter.
        const uint64_t index = m_popped.load(std::memory_order_relaxed);
        const TQRecordedFrame& record = m_ring[index % kRingCapacity];
        // A record that fails to write is logged and still popped, so a bad disk cannot jam the
        // ring. The returned number therefore counts records taken, while m_written counts those
        // that reached the file.
        if (m_file->Write(&record, sizeof(record)) != sizeof(record)) {
            TOV_LOG(tov::kLogErr1, "a recorded block could not be written");
        } else {
            m_written.fetch_add(1);
        }
        // Gives the slot back to the producer, so it must follow the last read of `record`.
        m_popped.store(index + 1, std::memory_order_release);
        ++written;
    }
    return written;
}

void TQDetectionRecorder::RecordFrame(int32_t windowSize) {
    if (!m_active.load() || m_ring == nullptr || m_host == nullptr) return;
    TQNoteDetector* detector = m_host->GetDetector();
    if (detector == nullptr) return;
    const uint64_t pushed = m_pushed.load(std::memory_order_relaxed);
    // With 25 pushed and 5 popped the ring is full: slot 25 % 20 = 5 still holds unread record 5,
    // so the new block is dropped and not written over it.
    if (pushed - m_popped.load(std::memory_order_acquire) >= uint64_t(kRingCapacity)) {
        m_dropped.fetch_add(1);
        return;
    }
    TQRecordedFrame& record = m_ring[pushed % kRingCapacity];
    // Slots are reused, so without this the notes above the detector's highest, or the samples
    // beyond a short window, would keep values from an older block.
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.longWindow = windowSize > TQRecordedFrame::kSamples ? 1 : 0;
    record.inputTime = float(m_host->GetInputTime());
    record.gameTime = GetDetectionEnvironment().GetGameTime();
    // The arrays are indexed by note from 0, hence the + 1; the cap keeps the copies inside the
    // record's spectra.
    const int32_t notes = std::min(detector->GetHighestNote() + 1, TQRecordedFrame::kSpectrumNotes);
    std::copy(detector->GetPeakStepSalience(), detector->GetPeakStepSalience() + notes,
              record.salience);
    std::copy(detector->GetAveragedSalience(), detector->GetAveragedSalience() + notes,
              record.averagedSalience);
    std::copy(detector->GetSummedSalience(), detector->GetSummedSalience() + notes,
              record.summedSalience);
    const int32_t window = m_host->GetWindowSize();
    const int32_t samples = std::min(window, TQRecordedFrame::kSamples);
    // A window longer than the record keeps its newest samples: one twice as long loses its first
    // half.
    const float* newest = m_host->GetWindow() + (window - samples);
    std::copy(newest, newest + samples, record.samples);
    record.frame = detector->CopyCurrentFrame();
    // Publishes the slot. The release order makes the whole record visible to a consumer that sees
    // the new count, so nothing may be written to `record` after this.
    m_pushed.store(pushed + 1, std::memory_order_release);
}

void TQDetectionRecorder::LogTick(double value) {
    if (!m_active.load()) return;
    tov::ScopedLock guard(m_lock);
    m_ticks.push_back({float(m_inputTime.load(std::memory_order_relaxed)), float(value)});
}

void TQDetectionRecorder::LogQuery(bool result, int32_t frameId, float gameTime, int32_t tag) {
    if (!m_active.load()) return;
    tov::ScopedLock guard(m_lock);
    // Queries past the reserved room are dropped without a count; ticks have no such limit.
    if (m_queries.size() >= m_queryRoom) return;
    TQQueryRecord record{};
    record.inputTime = float(m_inputTime.load(std::memory_order_relaxed));
    record.gameTime = gameTime;
    record.frameId = frameId;
    record.tag = tag;
    record.result = result ? 1 : 0;
    m_queries.push_back(record);
}

void TQDetectionRecorder::AddCuedNote(const TQJudgeNote& note, const int32_t* chordData,
                                      const char* chordName) {
    // A note with a negative microphone time is left out of the log.
    if (!m_active.load() || note.microphoneTime < 0.0) return;
    IDetectionEnvironment& environment = GetDetectionEnvironment();
    TQCuedNote cued;
    cued.noteId = note.noteId;
    cued.microphoneTime = note.microphoneTime;
    cued.cueTime = note.noteTime;
    cued.wasHit = note.wasHit ? 1 : 0;
    cued.note = note.expectedNote;
    cued.isChord = note.isChord ? 1 : 0;
    if (note.isChord && chordData != nullptr && chordName != nullptr) {
        cued.chordNotes[0] = chordData[0];
        cued.SetChordName(chordName);
    }
    const double logStart = m_host != nullptr ? m_host->GetLogStartTime() : -1.0;
    cued.clockTime = environment.GetMasterTime() - logStart;
    cued.gameTime = environment.GetGameTime();
    cued.percentComplete = note.completion * 100.0f;
    if (note.hasTechnique) {
        const TQJudgeTechnique& technique = note.technique;
        cued.tremolo = technique.tremolo ? 1 : 0;
        // Sustain, bend and slide are set only when the technique has them; otherwise the defaults
        // of TQCuedNote stay.
        if (technique.sustain > 0.0f) cued.length = technique.sustain;
        if (technique.bend > 0) cued.bend = technique.bend;
        // The slide's end is a fret, with -1 for no slide. It is stored as a MIDI note, worked out
        // from the arrangement, the string and the host's tuning code (0 without a host).
        if (technique.slideTo != -1) {
            const int32_t tuning = m_host != nullptr ? m_host->GetTuningCode() : 0;
            cued.slideTarget =
                TQGetMidiNote(note.arrangement, technique.string, technique.slideTo, tuning);
        }
    }
    // Taken only for the append, so other threads do not wait while the record is built.
    tov::ScopedLock guard(m_lock);
    m_cuedNotes.push_back(cued);
}

TQCuedNoteList TQDetectionRecorder::GetCuedNotes() const {
    tov::ScopedLock guard(m_lock);
    return m_cuedNotes;
}

bool TQDetectionRecorder::WriteQueryFile(const char* path) {
    QueryWriter writer;
    // The layout is a version, then two named sections, each with a count before its records. A
    // tick takes 8 bytes and a query 20, since its one-byte result is widened to four.
    writer.String("1.2");
    {
        tov::ScopedLock guard(m_lock);
        writer.String("TICK");
        writer.U32(uint32_t(m_ticks.size()));
        for (const TQTickRecord& tick : m_ticks) {
            writer.F32(tick.inputTime);
            writer.F32(tick.value);
        }
        writer.String("QUERY");
        writer.U32(uint32_t(m_queries.size()));
        for (const TQQueryRecord& query : m_queries) {
            writer.F32(query.inputTime);
            writer.F32(query.gameTime);
            writer.U32(uint32_t(query.frameId));
            writer.U32(uint32_t(query.tag));
            writer.U32(query.result);
        }
    }
    // The lock is already released: the file is written from the writer's own bytes, so slow disk
    // work does not hold up threads that log.
    tov::File* file = tov::File::GetFile(path, tov::kFileWriteBinary, kRecorderFileBuffer, false);
    if (file == nullptr) return false;
    const uint32_t size = uint32_t(writer.Bytes().size());
    const bool written = file->Write(writer.Bytes().data(), size) == size && file->Flush();
    delete file;
    return written;
}

bool TQDetectionRecorder::WriteFiles() {
    // No log has been started yet, so there is no name to write under.
    if (m_logName[0] == '\0') return false;
    char folder[kRecorderPathCapacity];
    GetBenchmarkFolder(folder, sizeof(folder));
    char path[kRecorderPathCapacity];
    char song[256];
    GetDetectionEnvironment().GetSongName(song, sizeof(song));
    tov::Snprintf(path, sizeof(path), "%s%s.xml", folder, m_logName);
    // Works on a copy of the notes, outside the lock. If the XML fails the query file is still
    // tried, and the answer is true only when both succeed.
    bool written = WriteRecordedSongData(GetCuedNotes(), song, path);
    tov::Snprintf(path, sizeof(path), "%s%s.query", folder, m_logName);
    if (!WriteQueryFile(path)) {
        TOV_LOG(tov::kLogErr1, "cannot write the queries \"%s\"", path);
        written = false;
    }
    return written;
}
