// The default file hooks over the operating system.
#include "tov/Files/DefaultFileHooks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tov/Files/File.h"
#include "tov/Files/NativePath.h"
#include "tov/Files/Win32File.h"

namespace tov {
namespace {

// Longest expanded path of the access test: its terminator must fit in a
// 260-character buffer too.
constexpr uint32_t kMaxAccessPath = File::kMaxPath - 2;
constexpr uint32_t kMaxDirectoryPath = File::kMaxPath - 1;

}  // namespace

File* DefaultGetFile(const char* path, int32_t kind, uint32_t bufferSize, bool flushEachWrite) {
    auto* file = new Win32File();
    if (!file->Open(path, kind, bufferSize, flushEachWrite)) {
        delete file;
        return nullptr;
    }
    return file;
}

bool DefaultAccess(const char* path, int32_t mode) {
    utf8string expanded;
    if (path == nullptr || !ExpandPathVariables(path, kMaxAccessPath, expanded)) return false;
    utf8string native = ToNativePath(expanded.c_str());
    bool reading = mode == kFileReadBinary || mode == kFileReadText;
    int descriptor = open(native.c_str(), (reading ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (descriptor < 0) {
        // A file that is missing, or whose folder is, can still be created.
        return !reading && (errno == ENOENT || errno == ENOTDIR);
    }
    struct stat status;
    bool isFile = fstat(descriptor, &status) == 0 && !S_ISDIR(status.st_mode);
    close(descriptor);
    return isFile;
}

bool DefaultDirectoryExists(const char* path) {
    utf8string expanded;
    if (path == nullptr || !ExpandPathVariables(path, kMaxDirectoryPath, expanded)) return false;
    struct stat status;
    return stat(ToNativePath(expanded.c_str()).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool DefaultCreateDirectory(const char* path) {
    utf8string expanded;
    if (path == nullptr || !ExpandPathVariables(path, kMaxDirectoryPath, expanded) ||
        expanded.empty()) {
        return false;
    }
    return mkdir(ToNativePath(expanded.c_str()).c_str(), 0777) == 0;
}

}  // namespace tov
