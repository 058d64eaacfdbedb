// The 7z archive file system over libarchive's 7z reader. The reader walks an
// archive from its start, so it is kept between extractions: members opened in
// archive order are reached by reading on, and a solid block is decoded once
// rather than once per member. An earlier member starts a fresh reader.
#include "files/SevenZipFileSystem.h"

#include <archive.h>
#include <archive_entry.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "files/MemoryFile.h"
#include "files/PathRules.h"
#include "tov/Log/Log.h"

namespace {

const char* ReaderError(struct archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr ? text : "cut short or damaged";
}

std::atomic<uint32_t> g_memberSizeLimit{SevenZipFileSystem::kDefaultMemberSizeLimit};

constexpr size_t kReadAheadSize = 16 * 1024;
constexpr uint32_t kFirstExtractCapacity = 4u << 20;

// The reader's view of the archive file.
struct ArchiveStream {
    IFile* file;
    uint8_t buffer[kReadAheadSize];
};

la_ssize_t StreamRead(archive*, void* client, const void** data) {
    auto* stream = static_cast<ArchiveStream*>(client);
    *data = stream->buffer;
    return static_cast<la_ssize_t>(stream->file->Read(stream->buffer, kReadAheadSize));
}

la_int64_t StreamSeek(archive* reader, void* client, la_int64_t offset, int whence) {
    auto* stream = static_cast<ArchiveStream*>(client);
    int64_t target = offset;
    if (whence == SEEK_CUR) target += stream->file->Tell();
    if (whence == SEEK_END) target += stream->file->GetSize();
    if (target < 0 || target > stream->file->GetSize() ||
        !stream->file->Seek(static_cast<uint32_t>(target))) {
        archive_set_error(reader, EINVAL, "seek outside the archive");
        return ARCHIVE_FATAL;
    }
    return stream->file->Tell();
}

la_int64_t StreamSkip(archive*, void* client, la_int64_t request) {
    auto* stream = static_cast<ArchiveStream*>(client);
    int64_t target = int64_t{stream->file->Tell()} + request;
    if (request < 0 || target > stream->file->GetSize()) return 0;
    return stream->file->Seek(static_cast<uint32_t>(target)) ? request : 0;
}

// A reader over the archive file from its start; null when it is not a 7z
// archive.
struct archive* OpenReader(ArchiveStream* stream) {
    if (!stream->file->Seek(0)) return nullptr;
    struct archive* reader = archive_read_new();
    if (reader == nullptr) return nullptr;
    archive_read_support_format_7zip(reader);
    archive_read_set_read_callback(reader, &StreamRead);
    archive_read_set_seek_callback(reader, &StreamSeek);
    archive_read_set_skip_callback(reader, &StreamSkip);
    archive_read_set_callback_data(reader, stream);
    if (archive_read_open1(reader) != ARCHIVE_OK) {
        TOV_LOG(tov::kLogErr1, "7z archive refused: %s", ReaderError(reader));
        archive_read_free(reader);
        return nullptr;
    }
    return reader;
}

constexpr size_t kReadThroughSize = 64 * 1024;

// Reads the current member's data to its end. The installed reader's skip
// fails every later member of a solid block whose skipped member is a whole
// number of 64 KiB ("Truncated 7-Zip file body"); reading through never
// asks it to skip.
bool ReadThrough(struct archive* reader, uint8_t* scratch) {
    for (;;) {
        la_ssize_t bytes = archive_read_data(reader, scratch, kReadThroughSize);
        if (bytes == 0) return true;
        if (bytes < 0) return false;
    }
}

}  // namespace

struct SevenZipFileSystem::Members {
    TOV_DECLARE_ALLOCATION

    ~Members() { DropReader(); }

    // Stops reading on: the next extraction starts from the archive's start.
    void DropReader() {
        if (reader != nullptr) archive_read_free(reader);
        reader = nullptr;
        tov::DeleteObject(stream);
        stream = nullptr;
        tov::Free(scratch);
        scratch = nullptr;
        nextHeader = 0;
    }

    FileNameDigestMap<uint32_t> indexes;  // never changes after creation
    uint32_t count = 0;                   // headers in the archive
    // Guarded by the file system's lock:
    std::unordered_map<uint32_t, MemoryBufferPtr, std::hash<uint32_t>, std::equal_to<uint32_t>,
                       tov::StdAllocator<std::pair<const uint32_t, MemoryBufferPtr>>>
        decoded;
    // The reader kept between extractions, standing before header nextHeader
    // with every earlier member's data read; null when none is kept.
    ArchiveStream* stream = nullptr;
    struct archive* reader = nullptr;
    uint8_t* scratch = nullptr;  // kReadThroughSize bytes for reading through
    uint32_t nextHeader = 0;
};

namespace {

class SevenZipFile : public MemoryFile {
public:
    SevenZipFile(MemoryBuffer* buffer, SevenZipFileSystem* fileSystem, uint32_t memberIndex)
        : MemoryFile(buffer), m_fileSystem(fileSystem), m_memberIndex(memberIndex) {}
    ~SevenZipFile() override {
        Close();  // our hold on the buffer goes first, so the cache sees the truth
        m_fileSystem->ReleaseMember(m_memberIndex);
    }

private:
    CountedPtr<SevenZipFileSystem> m_fileSystem;
    uint32_t m_memberIndex;
};

}  // namespace

SevenZipFileSystem* SevenZipFileSystem::Create(IFile* archive, uint32_t priority) {
    if (archive == nullptr) return nullptr;
    IFilePtr hold(archive);
    auto* stream = tov::NewObject<ArchiveStream>();
    stream->file = archive;
    struct archive* reader = OpenReader(stream);
    if (reader == nullptr) {
        tov::DeleteObject(stream);
        return nullptr;
    }
    Members* members = new Members;
    struct archive_entry* entry = nullptr;
    int result = ARCHIVE_OK;
    for (uint32_t index = 0; (result = archive_read_next_header(reader, &entry)) == ARCHIVE_OK;
         members->count = ++index) {
        const char* name = archive_entry_pathname_utf8(entry);
        if (name == nullptr) name = archive_entry_pathname(entry);
        if (name == nullptr) continue;
        FileString path(name);
        // Directory entries come with a trailing separator; they are found
        // by their bare name.
        while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
        members->indexes[ArchivePathDigest(path.c_str(), true)] = index;  // the later one wins
    }
    bool complete = result == ARCHIVE_EOF;
    if (!complete) {
        TOV_LOG(tov::kLogErr1, "7z archive refused: %s", ReaderError(reader));
    }
    archive_read_free(reader);
    tov::DeleteObject(stream);
    if (!complete) {
        delete members;
        return nullptr;
    }
    return new SevenZipFileSystem(archive, priority, members);
}

SevenZipFileSystem::SevenZipFileSystem(IFile* archive, uint32_t priority, Members* members)
    : m_archive(archive),
      m_priority(priority),
      m_modificationTime(archive->GetModificationTime()),
      m_members(members) {}

SevenZipFileSystem::~SevenZipFileSystem() {
    delete m_members;
}

bool SevenZipFileSystem::QueryFile(const char* path) {
    return path != nullptr && m_members->indexes.count(ArchivePathDigest(path, true)) != 0;
}

bool SevenZipFileSystem::OpenFile(const char* path, IFile** out) {
    if (path == nullptr) return false;
    auto found = m_members->indexes.find(ArchivePathDigest(path, true));
    if (found == m_members->indexes.end()) return false;
    uint32_t memberIndex = found->second;

    tov::ScopedLock lock(m_lock);
    auto cached = m_members->decoded.find(memberIndex);
    MemoryBuffer* buffer = cached != m_members->decoded.end() ? cached->second.Get() : nullptr;
    if (buffer == nullptr) {
        buffer = Extract(memberIndex);
        if (buffer == nullptr) return false;
        m_members->decoded.emplace(memberIndex, buffer);
    }
    *out = new SevenZipFile(buffer, this, memberIndex);
    return true;
}

// Steps the kept reader, or a fresh one, to the member; its header, or null
// (with no reader kept).
struct archive_entry* SevenZipFileSystem::StepTo(uint32_t memberIndex) {
    Members& members = *m_members;
    if (members.reader != nullptr && memberIndex < members.nextHeader) members.DropReader();
    if (members.reader == nullptr) {
        members.stream = tov::NewObject<ArchiveStream>();
        members.scratch = static_cast<uint8_t*>(tov::Malloc(kReadThroughSize));
        if (members.stream == nullptr || members.scratch == nullptr) {
            members.DropReader();
            return nullptr;
        }
        members.stream->file = m_archive;
        members.reader = OpenReader(members.stream);
        if (members.reader == nullptr) {
            members.DropReader();
            return nullptr;
        }
    }
    struct archive_entry* entry = nullptr;
    while (members.nextHeader <= memberIndex) {
        if (archive_read_next_header(members.reader, &entry) != ARCHIVE_OK ||
            (++members.nextHeader <= memberIndex &&
             !ReadThrough(members.reader, members.scratch))) {
            TOV_LOG(tov::kLogErr1, "7z member %u cannot be reached: %s", memberIndex,
                    ReaderError(members.reader));
            members.DropReader();
            return nullptr;
        }
    }
    return entry;
}

MemoryBuffer* SevenZipFileSystem::Extract(uint32_t memberIndex) {
    struct archive_entry* entry = StepTo(memberIndex);
    struct archive* reader = m_members->reader;
    uint8_t* data = nullptr;
    uint32_t wanted = 0;
    bool decoded = false;
    if (entry != nullptr) {
        int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        const uint32_t limit = GetMemberSizeLimit();
        if (size < 0 || size >= UINT32_MAX || size > int64_t{limit}) {
            TOV_LOG(tov::kLogErr1, "7z member %u refused: %lld bytes, the limit is %u", memberIndex,
                    static_cast<long long>(size), limit);
        } else {
            wanted = static_cast<uint32_t>(size);
            // Past a first 4 MiB (enough for most members, which then never
            // move) the buffer grows with what really decodes, so a declared
            // size alone never decides how much memory is taken.
            uint32_t capacity = wanted < kFirstExtractCapacity ? wanted : kFirstExtractCapacity;
            data = static_cast<uint8_t*>(tov::Malloc(size_t{capacity} + 1));
            uint32_t got = 0;
            while (data != nullptr && got < wanted) {
                if (got == capacity) {
                    capacity = wanted - capacity < capacity ? wanted : capacity * 2;
                    auto* grown = static_cast<uint8_t*>(tov::Realloc(data, size_t{capacity} + 1));
                    if (grown == nullptr) break;
                    data = grown;
                }
                la_ssize_t bytes = archive_read_data(reader, data + got, capacity - got);
                if (bytes <= 0) break;
                got += static_cast<uint32_t>(bytes);
            }
            // The declared size must come out exactly, and nothing beyond it.
            uint8_t extra;
            decoded = data != nullptr && got == wanted && archive_read_data(reader, &extra, 1) == 0;
            if (!decoded) {
                TOV_LOG(tov::kLogErr1, "7z member %u cannot be decoded: %s", memberIndex,
                        ReaderError(reader));
            }
        }
    }
    MemoryBuffer* buffer = nullptr;
    if (decoded) {
        buffer = MemoryBuffer::Create(data, wanted, m_modificationTime,
                                      &MemoryBuffer::FreeMallocedData, nullptr);
    } else {
        tov::Free(data);
    }
    // A member left unread, a failure, or nothing left to read on: the next
    // extraction starts afresh, and the reader's memory goes now.
    if (!decoded || m_members->nextHeader >= m_members->count) m_members->DropReader();
    return buffer;
}

void SevenZipFileSystem::SetMemberSizeLimit(uint32_t bytes) {
    g_memberSizeLimit.store(bytes, std::memory_order_relaxed);
}

uint32_t SevenZipFileSystem::GetMemberSizeLimit() {
    return g_memberSizeLimit.load(std::memory_order_relaxed);
}

void SevenZipFileSystem::ReleaseMember(uint32_t memberIndex) {
    MemoryBufferPtr released;  // freed after the lock
    tov::ScopedLock lock(m_lock);
    auto cached = m_members->decoded.find(memberIndex);
    if (cached == m_members->decoded.end()) return;
    // Only the cache holds it: no open file of the member is left.
    if (cached->second->GetRefCount() == 1) {
        released = std::move(cached->second);
        m_members->decoded.erase(cached);
    }
}
