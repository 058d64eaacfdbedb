// Listing and pruning the replay files.
#include "Application/Win32/content/ReplayFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Application/Win32/content/FileCollection.h"
#include "Application/Win32/startup/NativePaths.h"
#include "tov/Files/NativePath.h"

namespace {

constexpr const char* kMainMark = ".rep0";

struct ReplayEntry {
    tov::utf8string path;    // the main file, Windows form
    uint64_t writeTime = 0;  // Windows file time; 0 when unreadable
};

// Every ".rep0" of the path replaced: the companions are named after the
// whole path, so a mark inside a folder name changes too.
tov::utf8string ReplaceMark(const tov::utf8string& path, const char* replacement) {
    std::string text = path.c_str();
    const std::string mark = kMainMark;
    const std::string with = replacement;
    for (size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + with.size())) {
        text.replace(at, mark.size(), with);
    }
    return tov::utf8string(text.c_str());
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
    const size_t separator = text.find_last_of("\\/");
    return tov::utf8string(separator == std::string::npos ? text.c_str()
                                                          : text.c_str() + separator + 1);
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
    CollectFilesFresh(folder, kMainMark, files);
    return Join(files);
}

tov::utf8string TQListReplayPaths() {
    return TQListReplayPaths(TQGetReplayFolder());
}

tov::utf8string TQListReplayCommands(const tov::utf8string& folder) {
    std::vector<tov::utf8string> files;
    CollectFilesFresh(folder, kMainMark, files);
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
    CollectFilesFresh(folder, kMainMark, files);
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
    CollectFilesFresh(folder, ".rew", files);
    for (const tov::utf8string& path : files) {
        if (keptCompanions.count(path.c_str()) == 0) DeleteNativeFile(path);
    }
}

void TQPruneReplays(int32_t keepCount) {
    // Before the program's folders are known the replay folder would be
    // relative to wherever the process stands: nothing is touched then.
    if (GetTemporaryFolder()[0] == '\0') return;
    TQPruneReplays(keepCount, TQGetReplayFolder());
}
