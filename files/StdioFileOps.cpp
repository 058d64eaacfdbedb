// Native file functions over stdio: regular files only, read-only.
#include "files/StdioFileOps.h"

#include <sys/stat.h>

#include <cstdio>

#include "files/FileString.h"

namespace {

// Works on a copy, so the caller's string stays as it was: "maps\a.bin" becomes "maps/a.bin", and
// nothing else in the path changes.
FileString ToOsPath(const char* path) {
    FileString osPath(path);
    for (char& c : osPath) {
        if (c == '\\') c = '/';
    }
    return osPath;
}

// stat follows symbolic links, so a link to a regular file passes, while a directory or a missing
// path fails. StdioOpen needs the check because fopen on Linux can open a directory for reading.
bool IsRegularFile(const FileString& osPath) {
    struct stat status;
    return stat(osPath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

FILE* AsStream(uintptr_t handle) {
    return reinterpret_cast<FILE*>(handle);
}

bool StdioOpen(const char* path, void*, uintptr_t* handle) {
    FileString osPath = ToOsPath(path);
    if (!IsRegularFile(osPath)) return false;
    FILE* stream = std::fopen(osPath.c_str(), "rb");
    if (stream == nullptr) return false;
    *handle = reinterpret_cast<uintptr_t>(stream);
    return true;
}

bool StdioExists(const char* path, int32_t) {
    return IsRegularFile(ToOsPath(path));
}

void StdioClose(uintptr_t handle) {
    std::fclose(AsStream(handle));
}

// The item size of 1 makes fread's result a byte count; it is below count at the end of the file
// or on an error.
uint32_t StdioRead(uintptr_t handle, void* destination, uint32_t count) {
    return static_cast<uint32_t>(std::fread(destination, 1, count, AsStream(handle)));
}

// Zero can mean an empty file, a failed fstat or a size above UINT32_MAX; the caller cannot tell
// them apart.
uint32_t StdioSize(uintptr_t handle) {
    struct stat status;
    if (fstat(fileno(AsStream(handle)), &status) != 0 || status.st_size > UINT32_MAX) return 0;
    return static_cast<uint32_t>(status.st_size);
}

uint32_t StdioTell(uintptr_t handle) {
    long position = std::ftell(AsStream(handle));
    return position >= 0 && position <= UINT32_MAX ? static_cast<uint32_t>(position) : 0;
}

bool StdioSeek(uintptr_t handle, uint32_t position) {
    return std::fseek(AsStream(handle), static_cast<long>(position), SEEK_SET) == 0;
}

uint64_t StdioModificationTime(uintptr_t handle) {
    struct stat status;
    if (fstat(fileno(AsStream(handle)), &status) != 0) return 0;
    return static_cast<uint64_t>(status.st_mtime);
}

// Filled by position, so the order must follow the members of NativeFileOps.
const NativeFileOps kStdioFileOps = {
    &StdioOpen, &StdioExists, &StdioClose, &StdioRead,
    &StdioSize, &StdioTell,   &StdioSeek,  &StdioModificationTime,
};

}  // namespace

const NativeFileOps* GetStdioFileOps() {
    return &kStdioFileOps;
}
