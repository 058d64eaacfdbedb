// The benchmarker game: its start and stop around the detection host, its
// commands, and the texts of the job's status.
#include "game/play/BenchmarkerGame.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/input/BufferCapture.h"
#include "audio/input/SoundInputMgr.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/play/MovieTextPort.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Files/File.h"
#include "tov/Files/NativePath.h"
#include "tov/Log/Log.h"
#include "tov/Streams/DataStream.h"

namespace {

// Entity references of the game entity: the two movies of the game's pair.
constexpr uint32_t kMovieProperties[2] = {0xD3FB9FD6, 0xA12CA83C};
// The mode numbers passed to the host's Start. Start() also derives the job's bass flag from them,
// so gems and detection agree on the instrument.
constexpr int32_t kGuitarMode = 1;
constexpr int32_t kBassMode = 2;
constexpr uint64_t kMaxSetFileBytes = 1024 * 1024;

// Borrowed, not owned. While it is null, movie texts go to the log.
ITQMovieTextPort* s_moviePort = nullptr;

// Builds one string from the list: "a\b" and "c" become "a/b|c". An empty list gives an empty
// string.
tov::utf8string JoinForScripts(const std::vector<std::string>& names) {
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) joined += '|';
        joined += names[i];
    }
    std::replace(joined.begin(), joined.end(), '\\', '/');
    return tov::utf8string(joined.c_str());
}

}  // namespace

void SetMovieTextPort(ITQMovieTextPort* port) {
    s_moviePort = port;
}

void TQSetMovieMainText(tun::EntityID movie, const char* text) {
    if (s_moviePort != nullptr) {
        s_moviePort->SetMainText(movie, text);
        return;
    }
    TOV_LOG(tov::kLogLvl0, "movie text: %s", text);
}

// The worker drives the host, so it must have ended before the host is handed back. After a
// regular Stop() both calls find nothing left to do.
TQGame_Benchmarker::~TQGame_Benchmarker() {
    m_job.StopThread();
    ReleaseHost();
}

bool TQGame_Benchmarker::Init() {
    for (int32_t i = 0; i < 2; ++i) {
        // Zero stays in place when there is no game entity, so the movie ids are defined either
        // way.
        m_movies[i] = 0;
        if (tun::Entity* entity = GetGameEntity()) {
            entity->GetPropertyValue(kMovieProperties[i], &m_movies[i],
                                     tun::EntityRefType::kDataType);
        }
    }
    return true;
}

bool TQGame_Benchmarker::Start() {
    // Taking over the current status keeps ShowStatus quiet until the job moves on, except during
    // analysis.
    m_shownStatus = m_job.GetStatus();
    m_host = TQNoteDetectionHost::FromInputID(GetInputCode());
    if (m_host == nullptr) m_host = TQNoteDetectionHost::GetByIndex(TQNoteDetectionHost::kDefaultHost);
    if (m_host != nullptr) {
        // Index and slot are copied because ReleaseHost may run after the host object is gone and
        // must not read them through the pointer.
        m_hostIndex = m_host->GetIndex();
        m_hostSlot = m_host->GetInputSlot();
        // Benchmarking: the job drives the host's analysis, so the host's own
        // detection thread must not run meanwhile. A start and stop builds
        // the analysis objects for the mode.
        m_hostModeToRestart = m_host->IsRunning() ? m_host->GetMode() : 0;
        // Detection looks for notes only on a slot with a device; without
        // the player's instrument the recording stands in for one.
        SoundInputMgr& input = SoundInputMgr::GetInstance();
        if (!m_installedDevice && input.GetSlotDevice(m_host->GetInputSlot()) == nullptr) {
            input.SetSlotCapture(m_host->GetInputSlot(), new BufferCapture());
            m_installedDevice = input.GetSlotDevice(m_host->GetInputSlot()) != nullptr;
        }
        // A host that was running in bass mode is prepared for bass. One that was stopped, or ran
        // in another mode, gets guitar.
        const int32_t mode = m_hostModeToRestart == kBassMode ? kBassMode : kGuitarMode;
        m_host->Start(mode);
        m_host->Stop();
        m_job.SetBass(mode == kBassMode);
    }
    m_job.SetHost(m_host);
    SendGameEvent("OnGameStart");
    return true;
}

void TQGame_Benchmarker::Stop() {
    Show("Quiting...");
    // The order matters: the worker ends first, then the host goes back to its earlier mode, and
    // the end event is sent when both are done.
    m_job.StopThread();
    ReleaseHost();
    SendGameEvent("OnGameEnd");
    TQGame::Stop();
}

// Puts the host back as Start() found it. Call it only once the worker has ended, as the job loses
// its host here. Stop, UnloadSong and the destructor all come through; the fields reset at the end
// make a repeated call harmless.
void TQGame_Benchmarker::ReleaseHost() {
    m_job.SetHost(nullptr);
    // The session may have destroyed the hosts before it deletes the game;
    // the host is then looked up again rather than trusted.
    TQNoteDetectionHost* host =
        m_host != nullptr && TQNoteDetectionHost::HostsExist()
            ? TQNoteDetectionHost::GetByIndexUnchecked(unsigned(m_hostIndex))
            : nullptr;
    // The host is stopped before its capture device is taken away, and restarted below only after
    // that. The slot is cleared even when the host no longer exists.
    if (m_host != nullptr && m_installedDevice) {
        if (host != nullptr) host->Stop();
        SoundInputMgr::GetInstance().SetSlotCapture(m_hostSlot, nullptr);
    }
    if (host != nullptr && m_hostModeToRestart != 0) host->Start(m_hostModeToRestart);
    m_host = nullptr;
    m_hostModeToRestart = 0;
    m_installedDevice = false;
}

int32_t TQGame_Benchmarker::UnloadSong() {
    m_job.StopThread();
    ReleaseHost();
    return kGameStepDone;
}

bool TQGame_Benchmarker::Tick() {
    ShowStatus();
    return TQGame::Tick();
}

void TQGame_Benchmarker::ShowStatus() {
    const int32_t status = m_job.GetStatus();
    // The report and the error are the worker's to write until it ends.
    if ((status == kBenchmarkDone || status == kBenchmarkFailed) && !m_job.IsFinished()) return;
    // During analysis the status stays the same while the percentage moves, so that one status
    // passes every frame. Show then drops texts that have not changed, such as two frames that
    // both round to 12%.
    if (status == m_shownStatus && status != kBenchmarkAnalyzing) return;
    m_shownStatus = status;
    Show(m_job.GetStatusText(status));
}

void TQGame_Benchmarker::Show(const tov::utf8string& text) {
    if (text == m_shownText) return;
    m_shownText = text;
    TQSetMovieMainText(m_movies[0], text.c_str());
}

bool TQGame_Benchmarker::BenchmarkSong(const char* name) {
    const bool started = m_job.StartBenchmark(name);
    if (!started) ShowStatus();
    return started;
}

void TQGame_Benchmarker::HandleCommand(tov::DataStream* arguments, int32_t player) {
    if (arguments == nullptr) return;
    tov::utf8string command;
    tov::utf8string argument;
    if (!arguments->ReadString(command)) return;
    arguments->ReadString(argument);
    if (command == "BenchmarkSong") {
        BenchmarkSong(argument.c_str());
    } else if (command == "GetFilesOfType") {
        // The list goes back to the script as an event rather than as a return value, also when it
        // is empty.
        const tov::utf8string files = GetFilesOfType(argument.c_str());
        tov::DataStream answer;
        answer << files;
        SendEventWithArgs("OnFilesOfType", answer);
    }
}

// Lists names for a script in one of two ways. "BenchmarkSet" returns the lines of the set file in
// their written order; any other type is taken as a file extension, and the matching names come
// back sorted and without it.
tov::utf8string TQGame_Benchmarker::GetFilesOfType(const char* type) const {
    // The type becomes part of a file name comparison, so it has to pass the same check as a
    // benchmark name. A null or empty type gives an empty list.
    if (!TQBenchmarker::IsPlainName(type)) return tov::utf8string();
    const tov::utf8string folder = m_job.GetFolder();
    std::vector<std::string> names;
    if (std::string(type) == "BenchmarkSet") {
        const tov::utf8string path = folder + "BenchmarkSet.bset";
        tov::File* file = tov::File::GetFile(path.c_str(), tov::kFileReadBinary, 4096, false);
        if (file == nullptr) return tov::utf8string();
        std::string text;
        const uint64_t size = file->GetSize64();
        if (size <= kMaxSetFileBytes) {
            text.resize(size_t(size));
            if (size > 0 && file->Read(text.data(), uint32_t(size)) != uint32_t(size)) text.clear();
        }
        delete file;
        size_t start = 0;
        // Splits at line feeds and drops a carriage return before them, so both line ending styles
        // work. Empty lines are skipped. A last line without a line feed runs to the end of the
        // text, and start then lies past it, which ends the loop.
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) names.push_back(line);
            start = end + 1;
        }
        return JoinForScripts(names);
    }
    const std::string native = tov::ToNativePath(folder.c_str()).c_str();
    const std::string extension = std::string(".") + type;
    if (DIR* directory = opendir(native.c_str())) {
        while (dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            // The name must be longer than the extension: for type "xml", "take.xml" yields "take"
            // and a file called just ".xml" is passed over. The comparison is case-sensitive.
            if (name.size() <= extension.size() ||
                name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
                continue;
            }
            struct stat status = {};
            // Plain files only: a link is never taken for what it points at.
            if (lstat((native + "/" + name).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
                continue;
            names.push_back(name.substr(0, name.size() - extension.size()));
        }
        closedir(directory);
    }
    // readdir promises no order, so sorting gives scripts the same list each time. A folder that
    // cannot be opened ends here with an empty one.
    std::sort(names.begin(), names.end());
    return JoinForScripts(names);
}
