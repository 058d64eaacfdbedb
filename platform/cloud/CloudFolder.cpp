// Cloud files in a local folder, written through a hidden file and a rename.
#include "platform/cloud/CloudFolder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {
namespace {

// Bytes a write may still put on the disk; negative: no limit.
std::atomic<int64_t> s_simulatedSpace{-1};

bool MakeFolders(const std::string& path) {
    std::string partial;
    partial.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        partial.push_back(path[i]);
        if (path[i] != '/' || partial.size() == 1) continue;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Takes what the simulated disk has left; false once it is full.
bool TakeSpace(size_t bytes) {
    int64_t left = s_simulatedSpace.load();
    while (left >= 0) {
        if (static_cast<uint64_t>(left) < bytes) {
            s_simulatedSpace.store(0);
            return false;
        }
        if (s_simulatedSpace.compare_exchange_weak(left, left - static_cast<int64_t>(bytes)))
            return true;
    }
    return true;
}

bool WriteAll(int descriptor, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        // A full disk takes part of a piece, as the real one does.
        const size_t piece = std::min<size_t>(size, 1 << 16);
        if (!TakeSpace(piece)) {
            errno = ENOSPC;
            return false;
        }
        const ssize_t written = write(descriptor, bytes, piece);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void SyncFolder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

}  // namespace

bool IsPlainCloudName(const char* name) {
    if (name == nullptr || name[0] == '\0' || name[0] == '.') return false;
    size_t length = 0;
    for (const char* c = name; *c != '\0'; ++c, ++length) {
        const bool plain = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') ||
                           (*c >= '0' && *c <= '9') || *c == '.' || *c == '_' || *c == '-';
        if (!plain || length >= kMaxCloudNameLength) return false;
    }
    return true;
}

CloudFolder::CloudFolder(std::string folder) : m_folder(std::move(folder)) {
    if (m_folder.empty() || m_folder.back() != '/') m_folder.push_back('/');
}

std::string CloudFolder::PathOf(const char* name) const {
    return m_folder + name;
}

bool CloudFolder::Write(const char* name, const void* bytes, size_t size) {
    if (!IsPlainCloudName(name) || (bytes == nullptr && size > 0)) return false;
    if (!MakeFolders(m_folder)) return false;
    const std::string target = PathOf(name);
    // Hidden: never listed, never read, never taken for the file itself.
    const std::string partial = m_folder + "." + name + ".partial";
    const int descriptor =
        open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) return false;
    bool written = WriteAll(descriptor, static_cast<const uint8_t*>(bytes), size);
    // The bytes are on the disk before the name points at them.
    written = fsync(descriptor) == 0 && written;
    written = close(descriptor) == 0 && written;
    if (!written || rename(partial.c_str(), target.c_str()) != 0) {
        unlink(partial.c_str());
        return false;
    }
    SyncFolder(m_folder);
    return true;
}

bool CloudFolder::Read(const char* name, std::vector<uint8_t>& bytes) const {
    bytes.clear();
    if (!IsPlainCloudName(name)) return false;
    const int descriptor = open(PathOf(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat info;
    bool ok = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<uint64_t>(info.st_size) <= kMaxCloudFileSize;
    if (ok) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = read(descriptor, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        // A file that changed size while it was read is not taken.
        ok = done == bytes.size();
    }
    close(descriptor);
    if (!ok) bytes.clear();
    return ok;
}

bool CloudFolder::Exists(const char* name) const {
    if (!IsPlainCloudName(name)) return false;
    struct stat info;
    return stat(PathOf(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool CloudFolder::GetSize(const char* name, uint64_t& size) const {
    size = 0;
    if (!IsPlainCloudName(name)) return false;
    struct stat info;
    if (stat(PathOf(name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

size_t CloudFolder::ReadBounded(const char* name, void* buffer, size_t capacity) const {
    if (!IsPlainCloudName(name) || (buffer == nullptr && capacity > 0)) return 0;
    const int descriptor = open(PathOf(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return 0;
    size_t done = 0;
    while (done < capacity) {
        const ssize_t got = read(descriptor, static_cast<uint8_t*>(buffer) + done, capacity - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    close(descriptor);
    return done;
}

bool CloudFolder::Delete(const char* name) {
    if (!IsPlainCloudName(name)) return false;
    if (unlink(PathOf(name).c_str()) != 0) return false;
    SyncFolder(m_folder);
    return true;
}

std::vector<CloudFolder::Entry> CloudFolder::List() const {
    std::vector<Entry> entries;
    DIR* folder = opendir(m_folder.c_str());
    if (folder == nullptr) return entries;
    while (const dirent* item = readdir(folder)) {
        if (!IsPlainCloudName(item->d_name)) continue;
        struct stat info;
        if (stat(PathOf(item->d_name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        entries.push_back(Entry{item->d_name, static_cast<uint64_t>(info.st_size)});
    }
    closedir(folder);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

int32_t CloudFolder::GetFileCount() const {
    return static_cast<int32_t>(List().size());
}

bool CloudFolder::GetFileNameAndSize(int32_t index, std::string& name, uint64_t& size) const {
    const std::vector<Entry> entries = List();
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return false;
    name = entries[static_cast<size_t>(index)].name;
    size = entries[static_cast<size_t>(index)].size;
    return true;
}

void SimulateCloudDiskSpace(int64_t bytes) {
    s_simulatedSpace.store(bytes < 0 ? -1 : bytes);
}

}  // namespace platform
