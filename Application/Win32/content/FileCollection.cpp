// The folder walk behind CollectFiles.
#include "Application/Win32/content/FileCollection.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tov/Files/NativePath.h"
#include "tov/Log/Log.h"

namespace {

// Deeper folders than this are left out (with a log line) rather than
// walked on a stack that a made-up tree could exhaust.
constexpr uint32_t kMaxFolderDepth = 64;

uint32_t CollectBelow(const tov::utf8string& folder, const std::string& nativeFolder,
                      std::vector<tov::utf8string>& files, const char* filter, uint32_t depth) {
    if (depth > kMaxFolderDepth) {
        TOV_LOG(tov::kLogErr2, "%s is nested too deep; its files are left out", folder.c_str());
        return 0;
    }
    DIR* directory = opendir(nativeFolder.c_str());
    if (directory == nullptr) return 0;
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        names.emplace_back(entry->d_name);
    }
    closedir(directory);
    // The system's order differs between file systems; this one does not.
    std::sort(names.begin(), names.end());

    uint32_t added = 0;
    for (const std::string& name : names) {
        const std::string nativePath = nativeFolder + "/" + name;
        struct stat status = {};
        // lstat: a link is never taken for what it points at.
        if (lstat(nativePath.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) continue;
        const tov::utf8string path = folder + name.c_str();
        if (S_ISDIR(status.st_mode)) {
            added += CollectBelow(path + "\\", nativePath, files, filter, depth + 1);
        } else if (S_ISREG(status.st_mode)) {
            if (filter != nullptr && path.find(filter) == tov::utf8string::npos) continue;
            files.push_back(path);
            ++added;
        }
    }
    return added;
}

}  // namespace

uint32_t CollectFiles(const tov::utf8string& folder, std::vector<tov::utf8string>& files,
                      const char* filter) {
    if (folder.empty()) return 0;
    tov::utf8string start = folder;
    const char last = start[start.size() - 1];
    if (last != '\\' && last != '/') start += "\\";
    std::string nativeFolder = tov::ToNativePath(start.c_str()).c_str();
    while (nativeFolder.size() > 1 && nativeFolder.back() == '/') nativeFolder.pop_back();
    return CollectBelow(start, nativeFolder, files, filter, 0);
}

uint32_t CollectFilesFresh(const tov::utf8string& folder, const char* filter,
                           std::vector<tov::utf8string>& files) {
    files.clear();
    return CollectFiles(folder, files, filter);
}
