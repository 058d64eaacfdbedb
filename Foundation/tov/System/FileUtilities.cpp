// Path text tests, last-write times and directory creation over the native
// path form of tov/Files/NativePath.h.
#include "tov/System/FileUtilities.h"

#include <sys/stat.h>

#include <cstring>

#include "tov/Files/NativePath.h"

namespace tov::FilePath {
namespace {

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

// "C:" is absolute, while a lone "/" or "C" is relative because the length test comes first.
bool IsRelative(const char* path, size_t length) {
    if (length <= 1) return true;
    if (IsPathSeparator(path[0])) return false;
    return !(IsDriveLetter(path[0]) && path[1] == ':');
}

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ull;
constexpr uint64_t kStepsPerSecond = 10000000ull;
// Paths of more UTF-16 units than this fail, as they would on Windows.
constexpr uint32_t kMaxWidePath = 260;

// Each lead byte counts one unit, or two from 0xF0 up, where UTF-16 needs a surrogate pair. A
// two-byte "é" gives 1, a four-byte emoji 2.
uint32_t Utf16Length(const char* text) {
    uint32_t units = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        if ((*c & 0xC0) == 0x80) continue;  // continuation byte
        units += *c >= 0xF0 ? 2 : 1;
    }
    return units;
}

}  // namespace

const char* SkipRoot(const char* path) {
    if (path == nullptr) return nullptr;
    // Tested before the single backslash, which would match server paths too. "\\server\share\a"
    // yields "share\a"; without a backslash after the server name the result is the empty end of
    // the text.
    if (path[0] == '\\' && path[1] == '\\') {
        const char* share = std::strchr(path + 2, '\\');
        return share != nullptr ? share + 1 : path + std::strlen(path);
    }
    if (path[0] == '\\') return path + 1;
    if (IsDriveLetter(path[0]) && path[1] == ':') return path[2] == '\\' ? path + 3 : path + 2;
    return path;
}

bool IsRelative(const char* path) {
    return path == nullptr || IsRelative(path, std::strlen(path));
}

bool IsRelative(const utf8string& path) {
    return IsRelative(path.c_str(), path.size());
}

bool IsNetworkPath(const utf8string& path) {
    return path.size() > 1 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
}

bool GetLastWriteTime(const char* path, uint64_t* out) {
    if (out == nullptr) return false;
    *out = 0;
    // The limit applies to the text as passed in, before conversion to the native form.
    if (path == nullptr || Utf16Length(path) > kMaxWidePath) return false;
    utf8string native = ToNativePath(path);
    struct stat status;
    if (stat(native.c_str(), &status) != 0) return false;
    // The Unix epoch itself becomes 116444736000000000 steps. A time before 1970 has negative
    // seconds, and the unsigned addition wraps back to the right value as far as 1601.
    uint64_t seconds = static_cast<uint64_t>(status.st_mtim.tv_sec) + kEpochDifference;
    *out = seconds * kStepsPerSecond + static_cast<uint64_t>(status.st_mtim.tv_nsec) / 100;
    return true;
}

}  // namespace tov::FilePath

namespace tov {

int MakeDirectory(const char* path) {
    if (path == nullptr) return -1;
    utf8string native = ToNativePath(path);
    // Parents are not created, and a directory that already exists also gives -1. The process's
    // umask narrows the 0777 mode.
    return mkdir(native.c_str(), 0777) == 0 ? 0 : -1;
}

}  // namespace tov
