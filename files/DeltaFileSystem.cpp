// The patch delta file system and its member files.
#include "files/DeltaFileSystem.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <vector>

#include "files/PathRules.h"
#include "tov/Log/Log.h"

struct DeltaBlockRecord {
    uint32_t storedLength;
    uint32_t dataOffset;
};

struct DeltaMemberInfo {
    TOV_DECLARE_ALLOCATION

    uint32_t patchedLength = 0;
    // Keyed by block start.
    std::map<uint32_t, DeltaBlockRecord, std::less<uint32_t>,
             tov::StdAllocator<std::pair<const uint32_t, DeltaBlockRecord>>>
        records;
};

struct DeltaFileSystem::Members {
    TOV_DECLARE_ALLOCATION

    FileNameDigestMap<DeltaMemberInfo*> byDigest;

    ~Members() {
        for (auto& member : byDigest) delete member.second;
    }
};

namespace {

uint32_t LoadLittleEndian(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
           (uint32_t{bytes[3]} << 24);
}

class DeltaFile : public IFile {
public:
    DeltaFile(IFile* baseFile, const DeltaMemberInfo* member, DeltaFileSystem* fileSystem)
        : m_baseFile(baseFile), m_member(member), m_fileSystem(fileSystem) {}

    uint32_t Read(void* destination, uint32_t count) override;
    uint32_t GetSize() override { return m_baseFile ? m_member->patchedLength : 0; }
    uint32_t Tell() override { return m_baseFile ? m_position : 0; }
    bool Seek(uint32_t position) override {
        if (!m_baseFile || position >= m_member->patchedLength) return false;
        m_position = position;
        return true;
    }
    uint64_t GetModificationTime() override {
        return m_baseFile ? m_baseFile->GetModificationTime() : 0;
    }
    bool IsOpen() override { return static_cast<bool>(m_baseFile); }
    void Close() override {
        if (!m_baseFile) return;
        m_baseFile->Close();
        m_baseFile = nullptr;
    }
    bool Write(const void*, uint32_t) override { return false; }

private:
    IFilePtr m_baseFile;
    const DeltaMemberInfo* m_member;
    CountedPtr<DeltaFileSystem> m_fileSystem;
    uint32_t m_position = 0;
};

uint32_t DeltaFile::Read(void* destination, uint32_t count) {
    if (!m_baseFile) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    const uint32_t length = m_member->patchedLength;
    uint32_t total = 0;
    while (count != 0 && m_position < length) {
        uint32_t offsetInBlock = m_position % kDeltaBlockSize;
        bool lastBlock = m_position / kDeltaBlockSize == length / kDeltaBlockSize;
        uint32_t blockEnd = lastBlock ? length % kDeltaBlockSize : kDeltaBlockSize;
        uint32_t step = blockEnd - offsetInBlock;
        if (step > length - m_position) step = length - m_position;
        if (step > count) step = count;

        auto record = m_member->records.find(m_position - offsetInBlock);
        uint32_t obtained = 0;
        if (record == m_member->records.end()) {
            if (m_baseFile->Tell() == m_position || m_baseFile->Seek(m_position)) {
                obtained = m_baseFile->Read(out, step);
            }
        } else {
            obtained = m_fileSystem->ReadPatchedBlock(record->second.storedLength,
                                                      record->second.dataOffset, blockEnd,
                                                      offsetInBlock, step, out);
        }
        out += obtained;
        m_position += obtained;
        count -= obtained;
        total += obtained;
        if (obtained < step) break;
    }
    return total;
}

}  // namespace

DeltaFileSystem* DeltaFileSystem::Create(IFile* deltaFile, IFileSystem* base, uint32_t priority) {
    if (deltaFile == nullptr || base == nullptr) return nullptr;
    IFilePtr hold(deltaFile);
    const uint32_t fileSize = deltaFile->GetSize();

    uint8_t header[kDeltaHeaderSize];
    if (deltaFile->Read(header, kDeltaHeaderSize) != kDeltaHeaderSize ||
        LoadLittleEndian(header) != kDeltaMagic0 || LoadLittleEndian(header + 4) != kDeltaMagic1 ||
        LoadLittleEndian(header + 8) != kDeltaVersion) {
        TOV_LOG(tov::kLogErr1, "Patch delta refused: not a version %u delta file", kDeltaVersion);
        return nullptr;
    }
    uint32_t entryCount = LoadLittleEndian(header + 12);
    uint64_t entryBytes = uint64_t{entryCount} * kDeltaEntrySize;
    if (entryBytes > fileSize) {
        TOV_LOG(tov::kLogErr1, "Patch delta refused: %u entries do not fit its %u bytes",
                entryCount, fileSize);
        return nullptr;
    }
    std::vector<uint8_t, tov::StdAllocator<uint8_t>> entries(static_cast<size_t>(entryBytes));
    if (entryBytes != 0 &&
        deltaFile->Read(entries.data(), static_cast<uint32_t>(entryBytes)) != entryBytes) {
        TOV_LOG(tov::kLogErr1, "Patch delta refused: its entry table is cut short");
        return nullptr;
    }

    Members* members = new Members;
    // Records of all entries together must fit the file: entries that share
    // one run of records would otherwise cost entries x records to read and keep.
    uint64_t recordBytes = 0;
    for (uint32_t i = 0; i < entryCount; ++i) {
        const uint8_t* bytes = entries.data() + size_t{i} * kDeltaEntrySize;
        FileNameDigest digest;
        std::memcpy(digest.bytes, bytes, sizeof(digest.bytes));
        DeltaMemberInfo* member = new DeltaMemberInfo;
        member->patchedLength = LoadLittleEndian(bytes + 16);
        uint32_t recordCount = LoadLittleEndian(bytes + 20);
        uint32_t recordsOffset = LoadLittleEndian(bytes + 24);
        recordBytes += uint64_t{recordCount} * kDeltaRecordSize;
        bool ok = recordBytes <= fileSize && (recordCount == 0 || deltaFile->Seek(recordsOffset));
        if (!ok) {
            TOV_LOG(tov::kLogErr1,
                    "Patch delta refused: the records of entry %u lie outside it or repeat others",
                    i);
        }
        for (uint32_t r = 0; ok && r < recordCount; ++r) {
            uint8_t record[kDeltaRecordSize];
            if (deltaFile->Read(record, kDeltaRecordSize) != kDeltaRecordSize) {
                TOV_LOG(tov::kLogErr1, "Patch delta refused: the records of entry %u are cut short",
                        i);
                ok = false;
                break;
            }
            uint32_t blockStart = LoadLittleEndian(record);
            uint32_t storedLength = LoadLittleEndian(record + 4);
            if (blockStart % kDeltaBlockSize != 0 || storedLength > kDeltaBlockSize) {
                TOV_LOG(tov::kLogErr1,
                        "Patch delta refused: block at %u with %u stored bytes does not fit its "
                        "64 KiB buffers",
                        blockStart, storedLength);
                ok = false;
                break;
            }
            member->records.emplace(blockStart,
                                    DeltaBlockRecord{storedLength, LoadLittleEndian(record + 8)});
        }
        if (!ok) {
            delete member;
            delete members;
            return nullptr;
        }
        // The first of two entries with one digest is kept.
        if (!members->byDigest.emplace(digest, member).second) delete member;
    }
    return new DeltaFileSystem(deltaFile, base, priority, members);
}

DeltaFileSystem::DeltaFileSystem(IFile* deltaFile, IFileSystem* base, uint32_t priority,
                                 Members* members)
    : m_deltaFile(deltaFile),
      m_base(base),
      m_priority(priority),
      m_members(members),
      m_inputBuffer(static_cast<uint8_t*>(tov::Malloc(kDeltaBlockSize))),
      m_blockBuffer(static_cast<uint8_t*>(tov::Malloc(kDeltaBlockSize))) {}

DeltaFileSystem::~DeltaFileSystem() {
    tov::Free(m_inputBuffer);
    tov::Free(m_blockBuffer);
    delete m_members;
}

bool DeltaFileSystem::QueryFile(const char* path) {
    return path != nullptr && m_members->byDigest.count(ArchivePathDigest(path, true)) != 0;
}

bool DeltaFileSystem::OpenFile(const char* path, IFile** out) {
    if (path == nullptr) return false;
    IFilePtr baseFile = OpenFileCounted(m_base, path);
    if (!baseFile) return false;
    auto found = m_members->byDigest.find(ArchivePathDigest(path, true));
    if (found == m_members->byDigest.end()) return false;
    *out = new DeltaFile(baseFile, found->second, this);
    return true;
}

uint32_t DeltaFileSystem::ReadPatchedBlock(uint32_t storedLength, uint32_t dataOffset,
                                           uint32_t blockEnd, uint32_t offsetInBlock, uint32_t step,
                                           uint8_t* destination) {
    tov::ScopedLock lock(m_lock);
    if (m_inputBuffer == nullptr || m_blockBuffer == nullptr) return 0;
    if (m_cachedDataOffset != int64_t{dataOffset} || m_cachedStoredLength != storedLength ||
        m_cachedBlockEnd != blockEnd) {
        m_cachedDataOffset = -1;
        if (!m_deltaFile->Seek(dataOffset)) return 0;
        if (storedLength == 0) {
            if (m_deltaFile->Read(m_blockBuffer, blockEnd) != blockEnd) return 0;
        } else {
            if (m_deltaFile->Read(m_inputBuffer, storedLength) != storedLength) return 0;
            uLongf produced = blockEnd;
            int result = uncompress(m_blockBuffer, &produced, m_inputBuffer, storedLength);
            // A block that inflates to another size than its place in the
            // member would serve bytes that were never written.
            if (result != Z_OK) {
                TOV_LOG(tov::kLogErr1, "Patch delta block at %u does not inflate (zlib %d)",
                        dataOffset, result);
                return 0;
            }
            if (produced != blockEnd) {
                TOV_LOG(tov::kLogErr1,
                        "Patch delta block at %u inflates to %lu bytes where %u belong", dataOffset,
                        static_cast<unsigned long>(produced), blockEnd);
                return 0;
            }
        }
        m_cachedDataOffset = dataOffset;
        m_cachedStoredLength = storedLength;
        m_cachedBlockEnd = blockEnd;
    }
    std::memcpy(destination, m_blockBuffer + offsetInBlock, step);
    return step;
}
