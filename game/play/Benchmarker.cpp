// The benchmark job: loading the cue description and the recording, the
// block-by-block analysis on the worker and the report.
//
//   [SECTION] Names and texts
//   [SECTION] Worker
//   [SECTION] Loading
//   [SECTION] Analysis
#include "game/play/Benchmarker.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"
#include "tov/System/XmlText.h"
#include "tov/Threads/Thread.h"

namespace {

// Open pitches of string 0, the string every cued note's gem is put on.
constexpr int32_t kGuitarLowString = 40;
// Chosen in LoadCuedNotes when the bass flag is set. MIDI note 33 is then fret 5, while the same
// note counted from 40 would give fret -7.
constexpr int32_t kBassLowString = 28;
// The recording is read this many samples at a time.
constexpr uint32_t kReadPieceSamples = 64 * 1024;
constexpr uint32_t kFileBufferSize = 64 * 1024;
// The cue description is small; anything larger is not one.
constexpr uint64_t kMaxDescriptionBytes = 64ull * 1024 * 1024;

// The format must hold exactly one %s. Names and paths go in as its argument, not as the format,
// so a percent sign in them stays plain text.
tov::utf8string Formatted(const char* format, const char* path) {
    return tov::utf8string(tov::utf8string::kFormatted, format, path);
}

}  // namespace

// ===========================================================================
// [SECTION] Names and texts

bool TQBenchmarker::IsPlainName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    if (std::strpbrk(name, "\\/:") != nullptr) return false;
    // Two dots in a row are refused wherever they stand: "take..2" fails, "take.2" passes.
    return std::strstr(name, "..") == nullptr;
}

// Works from the status passed in, not the current one. The done and failed cases read plain
// members that the worker writes, so the main thread has to see IsFinished() return true before it
// asks for them.
tov::utf8string TQBenchmarker::GetStatusText(int32_t status) const {
    switch (status) {
        case kBenchmarkLoadingAudio:
            return "Loading Audio";
        case kBenchmarkLoadingNotes:
            return "Loading Note Data";
        case kBenchmarkAnalyzing:
            return tov::utf8string(tov::utf8string::kFormatted, "Analyzing %.0f%%",
                                   double(GetProgress()));
        case kBenchmarkGettingResults:
            return "Getting results";
        case kBenchmarkDone: {
            tov::utf8string text(tov::utf8string::kFormatted, "NumNotes: %d\n",
                                 int32_t(m_results.size()));
            text += tov::utf8string(tov::utf8string::kFormatted, "PercentPlayed: %.2f\n",
                                    double(m_percentPlayed));
            for (size_t i = 0; i < m_results.size(); ++i) {
                const TQCuedNoteResult& result = m_results[i];
                // Only disagreements are listed. A note judged hit while recording but missed now
                // prints "hit" but benchd "miss" with chunk -1, because JudgeChunk sets the chunk
                // only on a find. The printed number is the index in file order, from 0.
                if (result.recordedHit == result.benchmarkHit) continue;
                text += tov::utf8string(
                    tov::utf8string::kFormatted,
                    "Note #%d (midi %d) time %.2f \"%s\" but benchd \"%s\" chunk %d\n", int32_t(i),
                    result.note, double(result.microphoneTime),
                    result.recordedHit ? "hit" : "not hit", result.benchmarkHit ? "hit" : "miss",
                    result.chunk);
            }
            return text;
        }
        case kBenchmarkFailed:
            return m_message;
        default:
            return tov::utf8string();
    }
}

// The message is written before the release store, so a thread that reads status 6 through
// GetStatus() also sees the finished text. Callers return right after this call; nothing here ends
// the run by itself.
void TQBenchmarker::Fail(const tov::utf8string& message) {
    m_message = message;
    TOV_LOG(tov::kLogErr1, "%s", message.c_str());
    m_status.store(kBenchmarkFailed, std::memory_order_release);
}

// ===========================================================================
// [SECTION] Worker

class TQBenchmarker::Worker : public tov::ThreadRunnable {
public:
    // The job is borrowed. It outlives this object, since the job's destructor joins the thread
    // before it deletes the worker.
    explicit Worker(TQBenchmarker* job) : m_job(job) {}
    uint32_t Execute(tov::Thread*) override {
        m_job->RunList();
        return 0;
    }

private:
    TQBenchmarker* m_job;
};

TQBenchmarker::TQBenchmarker() = default;

// The thread executes the worker object, so it must be joined before that object is deleted.
TQBenchmarker::~TQBenchmarker() {
    StopThread();
    delete m_worker;
}

// The old worker is joined first because everything cleared below is shared with it without a
// lock. The stop flag is lowered only after that join: lowered earlier, the old run could miss its
// request, and left raised, RunList would quit before its first name.
bool TQBenchmarker::StartBenchmark(const char* name) {
    StopThread();
    m_results.clear();
    m_gems.clear();
    m_message.clear();
    m_percentPlayed = 0.0f;
    m_progress.store(0.0f);
    m_stop.store(false);
    if (!IsPlainName(name)) {
        Fail(Formatted("Benchmarker refuses the benchmark name \"%s\": plain names only",
                       name != nullptr ? name : ""));
        return false;
    }
    m_names.assign(1, tov::utf8string(name));
    // One worker object serves all runs. It carries no state of its own beyond the job pointer.
    if (m_worker == nullptr) m_worker = new Worker(this);
    // Cleared before the thread is resumed. If this came afterwards, a short run could already
    // have stored true, and overwriting it would leave IsFinished() false for good.
    m_workerDone.store(false, std::memory_order_release);
    m_thread = tov::Thread::Create(m_worker, tov::Thread::kDefaultStackSize, "Benchmarker Thread");
    if (m_thread == nullptr || m_thread->Resume() < 0) {
        delete m_thread;
        m_thread = nullptr;
        // No worker will set this flag when the thread did not start, so it is raised here.
        // Otherwise the failure text would be held back by callers that wait for IsFinished().
        m_workerDone.store(true, std::memory_order_release);
        Fail("Benchmarker could not start its thread");
        return false;
    }
    return true;
}

// May be called at any time on the main thread, also twice or before the first start; without a
// thread it returns at once. It blocks until the worker leaves its current block or read, and the
// worker's last act is to raise the done flag.
void TQBenchmarker::StopThread() {
    if (m_thread == nullptr) return;
    m_stop.store(true);
    // Joins the worker; it looks at the stop flag between blocks.
    delete m_thread;
    m_thread = nullptr;
}

// Run stores status 5 shortly before RunList raises the done flag, so for a moment this is already
// false while IsFinished() is false too. Wait for IsFinished() before touching results.
bool TQBenchmarker::IsRunning() const {
    return m_thread != nullptr && !m_workerDone.load(std::memory_order_acquire) &&
           GetStatus() != kBenchmarkDone;
}

// The acquire load pairs with the release store at the end of RunList, which makes the results,
// message and percentage visible to the caller.
bool TQBenchmarker::IsFinished() const {
    return m_workerDone.load(std::memory_order_acquire);
}

void TQBenchmarker::RunList() {
    for (const tov::utf8string& name : m_names) {
        if (m_stop.load()) break;
        m_progress.store(0.0f);
        m_message.clear();
        m_status.store(kBenchmarkIdle, std::memory_order_release);
        Run(name.c_str());
    }
    // Has to stay the last statement: once it is stored, the main thread may read the job's plain
    // members, so the worker must not write them any more.
    m_workerDone.store(true, std::memory_order_release);
}

// ===========================================================================
// [SECTION] Loading

bool TQBenchmarker::LoadCuedNotes(const tov::utf8string& path) {
    std::string text;
    tov::File* file = tov::File::GetFile(path.c_str(), tov::kFileReadBinary, kFileBufferSize, false);
    // Stays false for a file that is missing, too large or read short; all three end in the same
    // load error, and partial text is not parsed.
    bool read = false;
    if (file != nullptr) {
        const uint64_t size = file->GetSize64();
        if (size <= kMaxDescriptionBytes) {
            text.resize(size_t(size));
            // The size limit keeps the narrowing to 32 bits lossless. An empty file counts as read
            // and is turned down later, by the parser or by the root check.
            read = size == 0 || file->Read(text.data(), uint32_t(size)) == uint32_t(size);
        }
        delete file;
    }
    TiXmlDocument document;
    if (!read || !tov::ParseXmlText(document, text.c_str(), path.c_str())) {
        Fail(Formatted("Benchmarker could not load: %s", path.c_str()));
        return false;
    }
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr || std::strcmp(root->Value(), "RecordedSongData") != 0) {
        Fail(Formatted("Benchmarker could not read: %s (No root element.)", path.c_str()));
        return false;
    }
    const TiXmlElement* cued = root->FirstChildElement("CuedNotes");
    if (cued == nullptr) {
        Fail(Formatted("Benchmarker could not read: %s (No CuedNotes element.)", path.c_str()));
        return false;
    }
    int length = 0;
    // A missing attribute and one that is no integer both fail. A length of 0 or below is accepted
    // and takes no notes, which still counts as a successful load.
    if (cued->QueryIntAttribute("Length", &length) != TIXML_SUCCESS) {
        Fail(Formatted("Benchmarker could not read: %s (No CuedNotes::length attribute.)",
                       path.c_str()));
        return false;
    }

    TQGemWindowOffsets offsets;
    const int32_t lowString = m_bass ? kBassLowString : kGuitarLowString;
    // The file's count bounds the notes taken, so a count that disagrees
    // with the elements cannot make more records than there are notes.
    for (const TiXmlElement* element = cued->FirstChildElement("CuedNote");
         element != nullptr && int(m_results.size()) < length;
         element = element->NextSiblingElement("CuedNote")) {
        TQCuedNoteResult result;
        // TinyXML leaves these variables alone when an attribute is missing, so the defaults
        // stand: note -1, times -1 and not hit.
        int note = -1;
        double cueTime = -1.0, clockTime = -1.0, microphoneTime = -1.0;
        int wasHit = 0;
        element->QueryIntAttribute("Note", &note);
        element->QueryDoubleAttribute("CueTime", &cueTime);
        element->QueryDoubleAttribute("ClockTime", &clockTime);
        element->QueryDoubleAttribute("MicrophoneTime", &microphoneTime);
        element->QueryIntAttribute("WasHit", &wasHit);
        result.note = note;
        result.cueTime = float(cueTime);
        result.clockTime = float(clockTime);
        result.microphoneTime = float(microphoneTime);
        result.recordedHit = wasHit != 0;
        // The result and its gem are appended in the same pass, so index i means the same note in
        // both lists. JudgeChunk relies on that.
        m_results.push_back(result);

        TQGem gem;
        // The window is placed by the microphone time, which runs from the start of the recording
        // just like the block times computed in Run. The cue and clock times are only carried
        // along.
        gem.InitOther(result.microphoneTime, offsets.singleEarly, offsets.singleLate);
        gem.isOtherGem = false;
        gem.isSingleNote = true;
        gem.expectedNote = note;
        // On guitar, note 45 gives fret 5 and note 40 gives fret 0, the open string. Every note is
        // put on the one string, so high notes get frets beyond a real neck.
        gem.fret = note - lowString;
        gem.isOpenString = gem.fret == 0;
        gem.instrumentClass = m_bass ? 2 : 1;
        m_gems.push_back(gem);
    }
    return true;
}

bool TQBenchmarker::LoadAudio(const tov::utf8string& path) {
    m_samples.clear();
    tov::File* file = tov::File::GetFile(path.c_str(), tov::kFileReadBinary, kFileBufferSize, false);
    if (file == nullptr) {
        Fail(Formatted("Benchmarker could not read file: %s", path.c_str()));
        return false;
    }
    // Bytes after the last whole float are ignored: 4098 bytes give 1024 samples.
    const uint64_t count = file->GetSize64() / sizeof(float);
    if (count > kMaxRawSamples) {
        delete file;
        TOV_LOG(tov::kLogErr1, "%s holds more than an hour of samples", path.c_str());
        Fail(Formatted("Benchmarker could not read file: %s", path.c_str()));
        return false;
    }
    m_samples.resize(size_t(count));
    bool read = true;
    // Reads in pieces so that a stop takes effect between them. 150000 samples are read as 65536,
    // 65536 and 18928. A stop leaves the loop without an error; Run then returns at its first
    // block check, provided there is a whole block.
    for (uint64_t done = 0; done < count && read && !m_stop.load();) {
        const uint32_t piece = uint32_t(std::min<uint64_t>(kReadPieceSamples, count - done));
        const uint32_t bytes = piece * uint32_t(sizeof(float));
        read = file->Read(m_samples.data() + done, bytes) == bytes;
        done += piece;
    }
    delete file;
    if (!read) {
        m_samples.clear();
        Fail(Formatted("Benchmarker could not read file: %s", path.c_str()));
        return false;
    }
    return true;
}

// ===========================================================================
// [SECTION] Analysis

void TQBenchmarker::JudgeChunk(double time, int32_t chunk) {
    TQNoteDetector* detector = m_host != nullptr ? m_host->GetDetector() : nullptr;
    if (detector == nullptr) return;
    const float t = float(time);
    for (size_t i = 0; i < m_gems.size(); ++i) {
        TQGem& gem = m_gems[i];
        // A note found once is skipped from then on, so its time and chunk are those of the first
        // block that found it.
        if (m_results[i].benchmarkHit || !gem.IsInWindow(t)) continue;
        if (!TQNoteDetector::CheckNoteInWindow(gem.expectedNote, *detector, 0, -1.0f, -1.0f))
            continue;
        gem.hitTime = t;
        gem.isHit = gem.isJudged = true;
        m_results[i].benchmarkHit = true;
        m_results[i].chunk = chunk;
    }
}

void TQBenchmarker::Run(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        Fail("Benchmarker::DoBenchmark(): No project loaded!");
        return;
    }
    if (!IsPlainName(name)) {
        Fail(Formatted("Benchmarker refuses the benchmark name \"%s\": plain names only", name));
        return;
    }
    // Needed for direct calls, which do not pass through StartBenchmark. LoadCuedNotes appends and
    // compares the list's size with the file's count, so leftovers would crowd out new notes.
    m_results.clear();
    m_gems.clear();
    m_percentPlayed = 0.0f;
    // Plain joining, which is why the folder has to end in a separator.
    const tov::utf8string base = m_folder + name;

    m_status.store(kBenchmarkLoadingNotes, std::memory_order_release);
    if (!LoadCuedNotes(base + ".xml")) return;
    m_status.store(kBenchmarkLoadingAudio, std::memory_order_release);
    if (!LoadAudio(base + ".raw")) return;

    m_status.store(kBenchmarkAnalyzing, std::memory_order_release);
    const int32_t block = m_host != nullptr ? m_host->GetHop() : TQNoteDetectionHost::kHop;
    const double rate = m_host != nullptr ? double(m_host->GetSampleRate()) : 48000.0;
    // Only whole blocks are analysed. With a block of 1024, 5000 samples give 4 blocks and the
    // last 904 are left out.
    const size_t chunks = m_samples.size() / size_t(block);
    if (m_host != nullptr && m_host->GetDetector() != nullptr) {
        m_host->GetDetector()->ResetForStart();
    }
    for (size_t j = 0; j < chunks; ++j) {
        // A stop leaves the status at "Analyzing": the run did not end.
        if (m_stop.load()) return;
        // Counts the blocks finished before this one, so the last of 200 blocks shows 99.5 and 100
        // is not reached.
        m_progress.store(float(double(j) / double(chunks) * 100.0));
        // The time at the end of the block, when all its samples have been heard. At 48000 Hz with
        // a block of 1024, block 0 is judged at about 0.021 s. The host gets the time before the
        // samples, and judging comes after both.
        const double time = double((j + 1) * size_t(block)) / rate;
        if (m_host != nullptr) {
            m_host->SetInputTime(time);
            m_host->ProcessBlock(m_samples.data() + j * size_t(block), block);
        }
        JudgeChunk(time, int32_t(j));
    }

    m_status.store(kBenchmarkGettingResults, std::memory_order_release);
    int32_t hits = 0;
    // Counts what this run found, regardless of how the notes were judged while recording. With 3
    // of 8 notes found the result is 37.5.
    for (const TQGem& gem : m_gems) hits += gem.isHit ? 1 : 0;
    // No cued note played nothing: 0 %, not a division by zero.
    m_percentPlayed = m_results.empty() ? 0.0f : float(hits) / float(m_results.size()) * 100.0f;
    m_samples.clear();
    m_samples.shrink_to_fit();
    // Stored after the percentage is final, so the done status does not precede the numbers it
    // announces.
    m_status.store(kBenchmarkDone, std::memory_order_release);
}
