// The folders the program works in, each replaceable by a path hook.
#include "tov/Files/PathHooks.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "tov/Files/FilePath.h"

namespace tov {
namespace {

// Installed once by the program's entry point; atomics keep a late reader on
// another thread well defined.
std::atomic<PathBufferCallback> s_logDirectory{nullptr};
std::atomic<PathTextCallback> s_unusedFirst{nullptr};
std::atomic<PathBufferCallback> s_currentDirectory{nullptr};
std::atomic<PathTextCallback> s_workingDirectory{nullptr};
std::atomic<PathBufferCallback> s_executableDirectory{nullptr};
std::atomic<PathTextCallback> s_unusedSecond{nullptr};

// The folders of the operating system in the program's Windows form.
void ToWindowsSeparators(char* path) {
    for (char* c = path; *c != '\0'; ++c) {
        if (*c == '/') *c = '\\';
    }
}

}  // namespace

void InstallPathHooks(PathBufferCallback logDirectory, PathTextCallback unusedFirst,
                      PathBufferCallback currentDirectory, PathTextCallback workingDirectory,
                      PathBufferCallback executableDirectory, PathTextCallback unusedSecond) {
    s_logDirectory.store(logDirectory);
    s_unusedFirst.store(unusedFirst);
    s_currentDirectory.store(currentDirectory);
    s_workingDirectory.store(workingDirectory);
    s_executableDirectory.store(executableDirectory);
    s_unusedSecond.store(unusedSecond);
}

namespace FilePath {

bool GetCurrentDirectory(char* buffer, uint32_t size) {
    if (PathBufferCallback hook = s_currentDirectory.load()) return hook(buffer, size);
    if (buffer == nullptr || size == 0 || getcwd(buffer, size) == nullptr) return false;
    ToWindowsSeparators(buffer);
    return true;
}

bool GetExecutableDirectory(char* buffer, uint32_t size) {
    if (PathBufferCallback hook = s_executableDirectory.load()) return hook(buffer, size);
    if (buffer == nullptr || size == 0) return false;
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    // A path that fills the buffer may have been cut.
    if (length <= 0 || static_cast<size_t>(length) >= size) return false;
    path[length] = '\0';
    char* cut = std::strrchr(path, '\\');
    if (cut == nullptr) cut = std::strrchr(path, '/');
    if (cut == nullptr) return false;
    cut[1] = '\0';
    Standardize(path);
    std::memcpy(buffer, path, std::strlen(path) + 1);
    return true;
}

bool GetLogDirectory(char* buffer, uint32_t size) {
    if (PathBufferCallback hook = s_logDirectory.load()) return hook(buffer, size);
    return GetExecutableDirectory(buffer, size);
}

utf8string GetWorkingDirectory() {
    if (PathTextCallback hook = s_workingDirectory.load()) return utf8string(hook());
    // Linux folders may be deeper than the 260 characters of Windows.
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof(buffer)) == nullptr) return utf8string();
    ToWindowsSeparators(buffer);
    return utf8string(buffer);
}

}  // namespace FilePath
}  // namespace tov
