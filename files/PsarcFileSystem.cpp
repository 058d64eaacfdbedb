// The package archive reader: tables checked once at creation, blocks read and
// inflated on demand under the archive lock.
#include "files/PsarcFileSystem.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "files/PathRules.h"
#include "files/PsarcBlockPool.h"
#include "tov/Log/Log.h"

namespace {

// Reads members out of one archive file whose big-endian table lists entries and stored block
// sizes. Create parses and checks the table once; it does not change afterwards, so FindEntry
// needs no lock. OpenFile gives a PsarcFile a pointer to its entry and a block buffer; Read then
// goes through ReadMember to ReadEntryBytes, which walks the blocks and fetches them with
// ReadBlock. Members share the archive's single position, so ReadMember holds m_lock for the whole
// read. An open member keeps the file system alive, and the count of open members decides when an
// idle archive is closed.
uint32_t LoadBigEndian(const uint8_t* bytes, uint32_t width) {
    uint32_t value = 0;
    // Most significant byte first: 01 02 with width 2 gives 0x0102, or 258. A width above 4 would
    // lose the high bytes.
    for (uint32_t i = 0; i < width; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Low 32 bits of a five-byte number; false when the high byte is set, since
// positions and sizes are 32-bit.
bool LoadBigEndian40(const uint8_t* bytes, uint32_t* value) {
    *value = LoadBigEndian(bytes + 1, 4);
    // The low part is stored even when the answer is false, so callers must test the result before
    // using it.
    return bytes[0] == 0;
}

// Brings the archive file to the position and reads one block: inflated
// through the input buffer when one is given, raw otherwise.
uint32_t ReadBlock(uint8_t* destination, uint32_t expectedSize, uint64_t position, IFile* archive,
                   uint32_t storedSize, uint8_t* input) {
    if (position > UINT32_MAX) return 0;
    if (archive->Tell() != position && !archive->Seek(static_cast<uint32_t>(position))) return 0;
    if (input == nullptr) return archive->Read(destination, storedSize);
    if (archive->Read(input, storedSize) != storedSize) return 0;
    // On entry the room in destination, which zlib will not exceed; on return the bytes written.
    uLongf produced = expectedSize;
    int result = uncompress(destination, &produced, input, storedSize);
    if (result != Z_OK) {
        TOV_LOG(tov::kLogErr1, "Package archive block at %u does not inflate (zlib %d)",
                static_cast<uint32_t>(position), result);
        return 0;
    }
    return static_cast<uint32_t>(produced);
}

class PsarcFile : public IFile {
public:
    PsarcFile(PsarcFileSystem* fileSystem, const PsarcEntry* entry, uint8_t* blockBuffer)
        : m_fileSystem(fileSystem),
          m_entry(entry),
          m_modificationTime(fileSystem->GetModificationTime()) {
        m_cache.buffer = blockBuffer;
    }
    ~PsarcFile() override { Close(); }

    uint32_t Read(void* destination, uint32_t count) override {
        if (m_entry == nullptr) return 0;
        // The buffer is null when the archive's block size is 0; ReadEntryBytes then reads
        // straight into the destination and needs no cache.
        uint32_t bytes = m_fileSystem->ReadMember(*m_entry, m_position, destination, count,
                                                  m_cache.buffer != nullptr ? &m_cache : nullptr);
        m_position += bytes;
        return bytes;
    }
    uint32_t GetSize() override { return m_entry != nullptr ? m_entry->length : 0; }
    uint32_t Tell() override { return m_entry != nullptr ? m_position : 0; }
    // The end itself is refused.
    bool Seek(uint32_t position) override {
        if (m_entry == nullptr || position >= m_entry->length) return false;
        m_position = position;
        return true;
    }
    uint64_t GetModificationTime() override { return m_modificationTime; }
    bool IsOpen() override { return m_entry != nullptr; }
    void Close() override {
        if (m_entry == nullptr) return;
        m_fileSystem->OnMemberClosed();
        // Must follow OnMemberClosed: this may drop the last reference and destroy the file
        // system.
        m_fileSystem = nullptr;
        tov::Free(m_cache.buffer);
        m_cache = PsarcBlockCache{};
        m_entry = nullptr;
    }
    bool Write(const void*, uint32_t) override { return false; }

private:
    CountedPtr<PsarcFileSystem> m_fileSystem;
    // Points into the file system's table, kept alive by m_fileSystem; null marks a closed file.
    const PsarcEntry* m_entry;
    uint32_t m_position = 0;
    uint64_t m_modificationTime;
    PsarcBlockCache m_cache;
};

}  // namespace

struct PsarcFileSystem::Table {
    TOV_DECLARE_ALLOCATION

    PsarcHeader header;
    std::vector<uint8_t, tov::StdAllocator<uint8_t>> blockSizes;  // the raw numbers
    uint32_t width = 2;
    uint32_t blockCount = 0;  // numbers in blockSizes
    // Sized once in Create and not resized afterwards, since open files hold pointers to its
    // elements.
    std::vector<PsarcEntry, tov::StdAllocator<PsarcEntry>> entries;
    FileNameDigestMap<uint32_t> members;  // digest -> entry index, entries 1 on

    // Gives the number as stored. Callers read 0 as a raw block of full size: two bytes reach only
    // 65535, so 65536 has no number of its own.
    uint32_t StoredSize(uint32_t index) const {
        return LoadBigEndian(blockSizes.data() + size_t{index} * width, width);
    }
};

PsarcFileSystem* PsarcFileSystem::Create(IFile* archive, uint32_t priority, ReopenCallback reopen,
                                         void* context, DestroyCallback destroy) {
    if (archive == nullptr) return nullptr;
    IFilePtr hold(archive);
    uint32_t start = archive->Tell();
    // Guards the subtraction: a position past the size would wrap to a huge count.
    uint64_t available = archive->GetSize() >= start ? archive->GetSize() - start : 0;

    uint8_t headerBytes[kPsarcHeaderSize];
    if (archive->Read(headerBytes, kPsarcHeaderSize) != kPsarcHeaderSize) {
        archive->Seek(start);
        TOV_LOG(tov::kLogErr1, "Package archive refused: shorter than its header");
        return nullptr;
    }
    PsarcHeader header;
    uint32_t* fields[] = {&header.magic,       &header.version,   &header.compression,
                          &header.tableLength, &header.entrySize, &header.entryCount,
                          &header.blockSize,   &header.flags};
    for (int i = 0; i < 8; ++i) *fields[i] = LoadBigEndian(headerBytes + 4 * i, 4);

    // Multiplied in 64 bits: 65536 entries of 65536 bytes would wrap to 0 in 32 bits and pass the
    // size test below.
    uint64_t entryBytes = uint64_t{header.entryCount} * header.entrySize;
    // Larger entries are accepted and their extra bytes skipped, since the loop below steps by
    // entrySize. Testing the length against what is available also bounds the table's allocation.
    if (header.entrySize < kPsarcEntrySize || header.entryCount == 0 ||
        kPsarcHeaderSize + entryBytes > header.tableLength || header.tableLength > available) {
        TOV_LOG(tov::kLogErr1,
                "Package archive refused: table of %u bytes (%u entries of %u bytes) does not fit "
                "the archive's %u bytes",
                header.tableLength, header.entryCount, header.entrySize,
                static_cast<uint32_t>(available));
        return nullptr;
    }
    // The block size sets the size of the buffer allocated for each open member, so it is capped
    // here.
    if (header.blockSize > kPsarcMaxBlockSize) {
        TOV_LOG(tov::kLogErr1, "Package archive refused: block size %u above %u", header.blockSize,
                kPsarcMaxBlockSize);
        return nullptr;
    }

    std::vector<uint8_t, tov::StdAllocator<uint8_t>> tableBytes(header.tableLength);
    if (!archive->Seek(start) ||
        archive->Read(tableBytes.data(), header.tableLength) != header.tableLength) {
        TOV_LOG(tov::kLogErr1, "Package archive refused: its table of %u bytes cannot be read",
                header.tableLength);
        return nullptr;
    }

    Table* table = new Table;
    table->header = header;
    table->width = PsarcBlockSizeWidth(header.blockSize);
    size_t blockTableStart = kPsarcHeaderSize + static_cast<size_t>(entryBytes);
    table->blockSizes.assign(tableBytes.begin() + static_cast<ptrdiff_t>(blockTableStart),
                             tableBytes.end());
    table->blockCount = static_cast<uint32_t>(table->blockSizes.size() / table->width);
    table->entries.resize(header.entryCount);
    for (uint32_t i = 0; i < header.entryCount; ++i) {
        const uint8_t* bytes = tableBytes.data() + kPsarcHeaderSize + size_t{i} * header.entrySize;
        PsarcEntry& entry = table->entries[i];
        std::memcpy(entry.digest.bytes, bytes, sizeof(entry.digest.bytes));
        // The block index sits at byte 16, the length at 20 and the offset at 25, the last two
        // five bytes wide; 30 bytes are used in all.
        entry.firstBlock = LoadBigEndian(bytes + 16, 4);
        bool fits = LoadBigEndian40(bytes + 20, &entry.length) &&
                    LoadBigEndian40(bytes + 25, &entry.offset);
        // Rounds up: 200000 bytes in blocks of 65536 need 4, the last holding 3392. The sum is
        // 64-bit, as a length near 4 GiB would wrap.
        uint64_t blocks = header.blockSize == 0
                              ? 0
                              : (uint64_t{entry.length} + header.blockSize - 1) / header.blockSize;
        // A member stored whole is raw bytes of the file: one that leaves it
        // would claim a size nothing backs, and readers size buffers by it.
        if (fits && header.blockSize == 0 &&
            uint64_t{entry.offset} + entry.length > archive->GetSize()) {
            TOV_LOG(tov::kLogErr1,
                    "Package archive refused: entry %u of %u bytes at %u leaves the archive's %u "
                    "bytes",
                    i, entry.length, entry.offset, archive->GetSize());
            delete table;
            return nullptr;
        }
        // ReadEntryBytes indexes the block table without a check of its own and relies on this
        // one.
        if (!fits || (blocks != 0 && entry.firstBlock + blocks > table->blockCount)) {
            TOV_LOG(tov::kLogErr1,
                    "Package archive refused: entry %u lies outside 32 bits or its %u blocks from "
                    "%u leave the block table of %u",
                    i, static_cast<uint32_t>(blocks), entry.firstBlock, table->blockCount);
            delete table;
            return nullptr;
        }
        // Entry 0, the manifest, gets no name here, so OpenFile does not reach it through its own
        // digest; ReadManifest does.
        if (i != 0) table->members.emplace(entry.digest, i);  // the first of equal digests wins
    }

    // The manifest must yield bytes; its first block shows that as well as
    // the whole would, without a buffer of a size the archive dictates.
    const PsarcEntry& manifest = table->entries[0];
    uint32_t probe = manifest.length < 65536 ? manifest.length : 65536;
    std::vector<uint8_t, tov::StdAllocator<uint8_t>> probeBytes(size_t{probe} + 1);
    if (probe == 0 ||
        ReadEntryBytes(probeBytes.data(), probe, 0, *table, manifest, archive, nullptr) == 0) {
        TOV_LOG(tov::kLogErr1, "Package archive refused: its manifest yields no bytes");
        delete table;
        return nullptr;
    }
    return new PsarcFileSystem(archive, priority, table, reopen, context, destroy);
}

PsarcFileSystem::PsarcFileSystem(IFile* archive, uint32_t priority, Table* table,
                                 ReopenCallback reopen, void* context, DestroyCallback destroy)
    : m_archive(archive),
      m_modificationTime(archive->GetModificationTime()),
      m_header(table->header),
      m_table(table),
      m_priority(priority),
      m_reopen(reopen),
      m_context(context),
      m_destroy(destroy) {}

// Runs only when no member is open, as each holds a reference until closed. The callback gets its
// context while the archive is still held.
PsarcFileSystem::~PsarcFileSystem() {
    delete m_table;
    if (m_destroy != nullptr) m_destroy(m_context);
    m_archive = nullptr;
}

void PsarcFileSystem::EnableIdleClose() {
    tov::ScopedLock lock(m_lock);
    // Without a callback to reopen the archive, closing it would make later opens fail, so the
    // request is ignored.
    if (m_reopen != nullptr) m_idleClose = true;
    if (m_idleClose && m_openMembers == 0 && m_archive) {
        m_archive->Close();
        m_archive = nullptr;
    }
}

const PsarcEntry* PsarcFileSystem::FindEntry(const char* path) const {
    if (path == nullptr) return nullptr;
    // Archives keyed by lower-cased paths say so in their flags; the digest must be made the same
    // way or lookups miss.
    FileNameDigest digest =
        ArchivePathDigest(path, (m_header.flags & kPsarcFlagLowerCasePaths) != 0);
    auto found = m_table->members.find(digest);
    return found != m_table->members.end() ? &m_table->entries[found->second] : nullptr;
}

bool PsarcFileSystem::OpenFile(const char* path, IFile** out) {
    const PsarcEntry* entry = FindEntry(path);
    if (entry == nullptr) return false;
    tov::ScopedLock lock(m_lock);
    // Reopens an archive that idle closing let go; if the callback yields nothing, the open fails
    // below.
    if (!m_archive && m_idleClose && m_reopen != nullptr) m_archive = m_reopen(m_context);
    if (!m_archive || !m_archive->IsOpen()) return false;
    uint8_t* blockBuffer = nullptr;
    if (m_header.blockSize != 0) {
        blockBuffer = static_cast<uint8_t*>(tov::Malloc(m_header.blockSize));
        if (blockBuffer == nullptr) return false;
    }
    *out = new PsarcFile(this, entry, blockBuffer);
    ++m_openMembers;
    return true;
}

void PsarcFileSystem::OnMemberClosed() {
    tov::ScopedLock lock(m_lock);
    // The decrement stands first in the condition, since && would skip a later one whenever idle
    // closing is off.
    if (--m_openMembers == 0 && m_idleClose && m_archive) {
        m_archive->Close();
        m_archive = nullptr;
    }
}

uint32_t PsarcFileSystem::ReadMember(const PsarcEntry& entry, uint32_t offset, void* destination,
                                     uint32_t count, PsarcBlockCache* cache) {
    tov::ScopedLock lock(m_lock);
    if (!m_archive) return 0;
    return ReadEntryBytes(destination, count, offset, *m_table, entry, m_archive, cache);
}

bool PsarcFileSystem::ReadManifest(std::string* text) {
    const PsarcEntry& manifest = m_table->entries[0];
    // Caps the allocation at 64 MiB (67108864 bytes). The text is left untouched on this refusal,
    // but not on a failed read.
    if (manifest.length > (64u << 20)) return false;
    text->resize(manifest.length);
    return ReadMember(manifest, 0, text->data(), manifest.length, nullptr) == manifest.length;
}

uint32_t PsarcFileSystem::ReadEntryBytes(void* destination, uint32_t count, uint32_t offset,
                                         const Table& table, const PsarcEntry& entry,
                                         IFile* archive, PsarcBlockCache* cache) {
    const uint32_t length = entry.length;
    if (offset >= length) return 0;
    if (count > length - offset) count = length - offset;
    if (count == 0) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    uint64_t position = entry.offset;
    const uint32_t blockSize = table.header.blockSize;
    if (blockSize == 0) return ReadBlock(out, count, position + offset, archive, count, nullptr);

    uint32_t tableIndex = entry.firstBlock;
    uint32_t blockStart = 0;
    // Starts from the block used last when it lies at or before the offset, which spares adding up
    // stored sizes from the first block again. A seek back past it falls back to the entry's
    // start.
    if (cache != nullptr && cache->hasResume && cache->resumeStart <= offset) {
        tableIndex = cache->resumeIndex;
        blockStart = cache->resumeStart;
        position = cache->resumePosition;
    }
    // The table holds block sizes, not positions, so skipped blocks are summed. Offset 150000 with
    // blocks of 65536 skips two, leaving blockStart at 131072 and 18928 bytes to pass over in the
    // third.
    while (offset - blockStart >= blockSize) {
        uint32_t stored = table.StoredSize(tableIndex);
        position += stored != 0 ? stored : blockSize;
        blockStart += blockSize;
        ++tableIndex;
    }

    uint8_t* temporary = nullptr;
    if (cache == nullptr) {
        temporary = static_cast<uint8_t*>(tov::Malloc(PsarcBlockPool::GetCapacity(blockSize)));
        if (temporary == nullptr) return 0;
    }
    uint8_t* input = nullptr;
    const uint32_t inputCapacity = PsarcBlockPool::GetCapacity(blockSize);
    uint32_t remaining = count;
    uint32_t startInBlock = offset - blockStart;
    while (remaining != 0) {
        // Creation checked that every block of every member has its number.
        uint32_t number = table.StoredSize(tableIndex);
        // The last block may be shorter: for a length of 200000, the block at 196608 gives 3392
        // bytes.
        uint32_t expected = length - blockStart < blockSize ? length - blockStart : blockSize;
        uint32_t stored = number != 0 ? number : blockSize;
        // A number equal to the block's own size, or to the whole member's, marks raw bytes, as
        // does 0; any other is taken as a zlib stream.
        bool compressed = number != 0 && number != length && number != expected;

        const uint8_t* block = nullptr;
        // The archive position identifies the cached block, so small reads within one block
        // inflate it once.
        if (cache != nullptr && cache->blockOffset == static_cast<int64_t>(position)) {
            block = cache->buffer;
        } else {
            uint8_t* target = cache != nullptr ? cache->buffer : temporary;
            // Cleared before the read overwrites the buffer; if that fails, the old position must
            // not vouch for half-written bytes.
            if (cache != nullptr) cache->blockOffset = -1;
            uint32_t produced = 0;
            if (compressed) {
                if (input == nullptr)
                    input = PsarcBlockPool::Acquire(table.header.compression, blockSize);
                if (input == nullptr) {
                    TOV_LOG(tov::kLogErr1, "Package archive: no decoder for compression %08X",
                            table.header.compression);
                } else if (stored > inputCapacity) {
                    TOV_LOG(tov::kLogErr1,
                            "Package archive: stored block of %u bytes exceeds its buffer of %u",
                            stored, inputCapacity);
                } else {
                    produced = ReadBlock(target, expected, position, archive, stored, input);
                }
            } else if (stored != expected) {
                // A raw block is the block itself: any other size cannot be right,
                // and a larger one would overrun the block buffer.
                TOV_LOG(tov::kLogErr1, "Package archive: raw block of %u bytes where %u belong",
                        stored, expected);
            } else {
                produced = ReadBlock(target, expected, position, archive, stored, nullptr);
            }
            // Stops at the first bad block; the bytes copied so far still count, so callers see a
            // short read.
            if (produced != expected) break;
            if (cache != nullptr) cache->blockOffset = static_cast<int64_t>(position);
            block = target;
        }
        if (cache != nullptr) {
            // Records this block, not the next, because the next read may begin inside it.
            cache->hasResume = true;
            cache->resumeIndex = tableIndex;
            cache->resumeStart = blockStart;
            cache->resumePosition = position;
        }
        // In the same example, a read of 50000 bytes at 150000 takes 65536 - 18928 = 46608 here,
        // then 3392 from the last block.
        uint32_t step = expected - startInBlock < remaining ? expected - startInBlock : remaining;
        std::memcpy(out, block + startInBlock, step);
        out += step;
        remaining -= step;
        startInBlock = 0;
        position += stored;
        blockStart += expected;
        ++tableIndex;
    }
    tov::Free(temporary);
    PsarcBlockPool::Release(input);
    return count - remaining;
}
