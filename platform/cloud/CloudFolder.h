// The platform's cloud files, kept in a folder of this machine: one folder
// per user, one file per cloud name. The online service reads and writes the
// players' saves through it; nothing above it knows there is no remote store.
//
// Writes never leave a file half-written: the bytes go to a hidden file
// beside it, are flushed to the disk and then renamed over the old file, so a
// crash or a full disk keeps the old file whole. Only plain names are stored
// (no folder can be named through them), and a read never takes more than
// kMaxCloudFileSize bytes.
//
// Paths are the operating system's own. Any thread, but one folder is not
// meant to be written by two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A stored file larger than this is refused whole by Read.
inline constexpr uint64_t kMaxCloudFileSize = 64ull << 20;
inline constexpr size_t kMaxCloudNameLength = 255;

// 1 to kMaxCloudNameLength characters of [A-Za-z0-9._-], not starting with
// '.': such a name cannot leave the folder, and the hidden files of a write
// in progress are never taken for cloud files.
bool IsPlainCloudName(const char* name);

class CloudFolder {
public:
    // The folder is made, with its parents, by the first write.
    explicit CloudFolder(std::string folder);

    const std::string& GetPath() const { return m_folder; }

    // False when the name is not plain, the folder cannot be made, or the
    // bytes could not all reach the disk; the old file is then unchanged.
    bool Write(const char* name, const void* bytes, size_t size);
    // The whole file; false (and `bytes` empty) when the name is not plain,
    // the file is missing, unreadable or above kMaxCloudFileSize.
    bool Read(const char* name, std::vector<uint8_t>& bytes) const;
    bool Exists(const char* name) const;
    // The stored size; false when the name is not plain or nothing is stored.
    bool GetSize(const char* name, uint64_t& size) const;
    // Up to `capacity` bytes from the start of the file into `buffer`; the
    // count read, 0 when the name is not plain or the file is missing.
    size_t ReadBounded(const char* name, void* buffer, size_t capacity) const;
    // False when the name is not plain or nothing was deleted.
    bool Delete(const char* name);

    // The stored files, by name in byte order; the index is valid until the
    // folder changes.
    int32_t GetFileCount() const;
    bool GetFileNameAndSize(int32_t index, std::string& name, uint64_t& size) const;

private:
    struct Entry {
        std::string name;
        uint64_t size = 0;
    };
    std::vector<Entry> List() const;
    std::string PathOf(const char* name) const;

    std::string m_folder;  // with a trailing '/'
};

// For tests of full disks: from now on the writes of every cloud folder may
// put at most `bytes` bytes on the disk in total, then fail as a full disk
// does; a negative value lifts the limit.
void SimulateCloudDiskSpace(int64_t bytes);

}  // namespace platform
