// Listing and pruning the replay files.
#include "Application/Win32/content/ReplayFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "Application/Win32/content/FileCollection.h"
#include "Application/Win32/startup/NativePaths.h"
#include "game/play/Replay.h"
#include "tov/Files/File.h"
#include "tov/Files/NativePath.h"

namespace {

constexpr const char* kMainMark = ".rep0";

struct ReplayEntry {
    tov::utf8string path;    // the main file, Windows form
    uint64_t writeTime = 0;  // Windows file time; 0 when unreadable
};

// Where the file name starts in a path.
size_t FileNameStart(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? 0 : separator + 1;
}

// Every ".rep0" of the file name replaced: the companions are named after
// the main file's name. The folders stay as they are, whatever they are
// called (an install folder named "my.rewind" holds no companion).
tov::utf8string ReplaceMark(const tov::utf8string& path, const char* replacement) {
    std::string text = path.c_str();
    const std::string mark = kMainMark;
    const std::string with = replacement;
    for (size_t at = text.find(mark, FileNameStart(text)); at != std::string::npos;
         at = text.find(mark, at + with.size())) {
        text.replace(at, mark.size(), with);
    }
    return tov::utf8string(text.c_str());
}

// The files below the folder whose name (not whose folders) holds the mark.
void CollectNamed(const tov::utf8string& folder, const char* mark,
                  std::vector<tov::utf8string>& files) {
    CollectFilesFresh(folder, mark, files);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [mark](const tov::utf8string& path) {
                                   const std::string text = path.c_str();
                                   return text.find(mark, FileNameStart(text)) ==
                                          std::string::npos;
                               }),
                files.end());
}

// The last-write time in 100-nanosecond steps since 1601, as the scripts'
// side has always compared them; a file that does not open gives 0.
uint64_t LastWriteTime(const tov::utf8string& path) {
    const int descriptor = open(tov::ToNativePath(path.c_str()).c_str(), O_RDONLY | O_NOFOLLOW);
    if (descriptor < 0) return 0;
    struct stat status = {};
    const bool known = fstat(descriptor, &status) == 0;
    close(descriptor);
    if (!known) return 0;
    constexpr uint64_t kEpochDifference = 116444736000000000ull;  // 1601 to 1970
    const uint64_t seconds = uint64_t(status.st_mtim.tv_sec);
    return kEpochDifference + seconds * 10000000ull + uint64_t(status.st_mtim.tv_nsec) / 100u;
}

tov::utf8string FileName(const tov::utf8string& path) {
    const std::string text = path.c_str();
    return tov::utf8string(text.c_str() + FileNameStart(text));
}

tov::utf8string Join(const std::vector<tov::utf8string>& parts) {
    tov::utf8string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += "|";
        joined += parts[i];
    }
    return joined;
}

}  // namespace

tov::utf8string TQGetReplayFolder() {
    return tov::utf8string(GetTemporaryFolder()) + "Replays\\";
}

tov::utf8string TQListReplayPaths(const tov::utf8string& folder) {
    std::vector<tov::utf8string> files;
    CollectNamed(folder, kMainMark, files);
    return Join(files);
}

tov::utf8string TQListReplayPaths() {
    return TQListReplayPaths(TQGetReplayFolder());
}

tov::utf8string TQListReplayCommands(const tov::utf8string& folder) {
    std::vector<tov::utf8string> files;
    CollectNamed(folder, kMainMark, files);
    std::vector<tov::utf8string> commands;
    commands.reserve(files.size());
    for (const tov::utf8string& path : files) {
        commands.push_back("AddReplay(" + FileName(path) + "," + path + ")");
    }
    return Join(commands);
}

tov::utf8string TQListReplayCommands() {
    return TQListReplayCommands(TQGetReplayFolder());
}

void TQPruneReplays(int32_t keepCount, const tov::utf8string& folder) {
    std::vector<tov::utf8string> files;
    CollectNamed(folder, kMainMark, files);
    std::vector<ReplayEntry> entries;
    entries.reserve(files.size());
    for (const tov::utf8string& path : files) entries.push_back({path, LastWriteTime(path)});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ReplayEntry& a, const ReplayEntry& b) {
                         return a.writeTime > b.writeTime;
                     });

    const size_t keep = keepCount > 0 ? size_t(keepCount) : 0;
    while (entries.size() > keep) {
        const tov::utf8string& path = entries.back().path;
        // A missing companion is normal; a file that will not go stays.
        DeleteNativeFile(path);
        DeleteNativeFile(ReplaceMark(path, ".rew"));
        DeleteNativeFile(ReplaceMark(path, ".rep1"));
        entries.pop_back();
    }

    std::set<std::string> keptCompanions;
    for (const ReplayEntry& entry : entries) {
        keptCompanions.insert(ReplaceMark(entry.path, ".rew").c_str());
    }
    CollectNamed(folder, ".rew", files);
    for (const tov::utf8string& path : files) {
        if (keptCompanions.count(path.c_str()) == 0) DeleteNativeFile(path);
    }
}

tov::utf8string TQWriteReplayFile(const TQReplay& replay, const tov::utf8string& folder,
                                  std::string* failure) {
    // The temporary folder exists from the start; the replay folder in it
    // is made on the first replay.
    tov::File::CreateDirectory(folder.c_str());
    // Named after the arrangement and the moment, so a new play of the same
    // arrangement is a replay of its own.
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    const tov::utf8string base = folder + (replay.GetName().empty() ? "Replay" : replay.GetName()) +
                                 "_" + stamp;
    tov::utf8string path = base + kMainMark;
    for (int32_t n = 2; access(tov::ToNativePath(path.c_str()).c_str(), F_OK) == 0 && n < 100; ++n)
        path = base + "_" + std::to_string(n).c_str() + kMainMark;
    const tov::utf8string native = tov::ToNativePath(path.c_str());
    errno = 0;
    if (!replay.WriteToFile(native.c_str())) {
        if (failure != nullptr)
            *failure = std::string(native.c_str()) + " (" +
                       (errno != 0 ? std::strerror(errno) : "it cannot be written") + ")";
        return tov::utf8string();
    }
    return path;
}

void TQPruneReplays(int32_t keepCount) {
    // Before the program's folders are known the replay folder would be
    // relative to wherever the process stands: nothing is touched then.
    if (GetTemporaryFolder()[0] == '\0') return;
    TQPruneReplays(keepCount, TQGetReplayFolder());
}
