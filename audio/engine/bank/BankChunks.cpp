// Reading a bank: the header, the chunk loop and each chunk's reader.
//
// [SECTION] Cursor     reads bounded by the chunk being read
// [SECTION] Loading    LoadBankChunks, opening, the header and the chunk loop
// [SECTION] Chunks     bank names, game syncs, curves, media index and data
// [SECTION] Items      the hierarchy chunk and its items
//
// Every count and length of a bank is checked against the chunk that holds
// it before anything is allocated or read for it: a hostile bank is refused
// with a result and a log line and never reads past its chunks.
#include <cstring>

#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/Curves.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/GlobalLimits.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/AudioNode.h"
#include "tov/Log/Log.h"

// ---------------------------------------------------------------- [SECTION] Cursor

// The reader seen through one chunk: nothing is read beyond the chunk's end.
class AuBankChunkCursor {
public:
    // Starts with the whole chunk unread. From then on Consumed() plus Left() equals Size(), and
    // the readers below keep that true by lowering m_left by what they took.
    AuBankChunkCursor(CAuBankStreamReader& reader, uint32_t size)
        : m_reader(reader), m_size(size), m_left(size) {}

    // AU_BankReadShort when the chunk or the bank ends first.
    AURESULT Read(void* destination, uint32_t size) {
        // Checked before the stream is touched, so a refused read leaves both the stream and
        // m_left where they were. With 3 bytes left, a U32 is refused and the 3 bytes can still be
        // skipped.
        if (size > m_left) return AU_BankReadShort;
        AURESULT result = m_reader.ReadExact(destination, size);
        // A failed read does not lower m_left although the stream may have moved, so the cursor's
        // position means nothing after an error. The chunk readers give up at that point instead
        // of reading on.
        if (result == AU_Success) m_left -= size;
        return result;
    }
    // Up to `size` bytes of the chunk, fewer at the bank's end.
    AURESULT ReadSome(void* destination, uint32_t size, uint32_t& got) {
        got = 0;
        // The request is cut to what the chunk still holds. A short result is not an error here:
        // the caller compares `got` with what it asked for.
        AURESULT result = m_reader.Read(destination, size < m_left ? size : m_left, got);
        // Counted before the result is looked at, so that bytes delivered ahead of an error are
        // still taken off the chunk.
        m_left -= got;
        return result;
    }
    AURESULT U8(uint8_t& value) { return Read(&value, 1); }
    // Puts the value together low byte first, whatever the machine's own order: 34 12 becomes
    // 0x1234. The value means something only when the result is AU_Success.
    AURESULT U16(uint16_t& value) {
        uint8_t bytes[2];
        AURESULT result = Read(bytes, 2);
        value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
        return result;
    }
    AURESULT U32(uint32_t& value) {
        uint8_t bytes[4];
        AURESULT result = Read(bytes, 4);
        // Each byte is widened before its shift. Left as a promoted int, a top byte of 0x80 or
        // more shifted by 24 would run into the sign bit.
        value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        return result;
    }
    AURESULT F32(float& value) {
        uint32_t bits = 0;
        AURESULT result = U32(bits);
        // The bits are copied, not converted: the bytes 00 00 80 3F give 0x3F800000, which is
        // 1.0f. After a failed read the value holds no number from the bank.
        std::memcpy(&value, &bits, sizeof(value));
        return result;
    }
    // Null with AU_BankReadShort past the chunk, AU_InvalidFile past the bank,
    // AU_InsufficientMemory when a copy cannot be made.
    const uint8_t* GetData(uint32_t size, AURESULT& result) {
        if (size > m_left) {
            result = AU_BankReadShort;
            return nullptr;
        }
        // The reader may answer with a pointer into a memory bank's image or with a copy of its
        // own, so the bytes must be used before FreeCopy().
        const uint8_t* data = m_reader.GetData(size, &result);
        if (data != nullptr) m_left -= size;
        return data;
    }
    // AU_InvalidFile when the bank ends first.
    AURESULT Skip(uint32_t size) {
        // A skip past the chunk gives AU_InvalidFile where Read gives AU_BankReadShort.
        // CopyMediaFromChunk translates the two separately for that reason.
        if (size > m_left) return AU_InvalidFile;
        uint32_t skipped = 0;
        AURESULT result = m_reader.Skip(size, skipped);
        // Lowered by what was really passed over, before the result is tested, so Consumed() stays
        // in step with the stream even when the bank ends early.
        m_left -= skipped;
        if (result != AU_Success) return result;
        return skipped < size ? AU_InvalidFile : AU_Success;
    }
    // Takes the stream to the first byte after the chunk. A chunk read to its end answers at once
    // without calling the reader.
    AURESULT SkipRest() { return m_left == 0 ? AU_Success : Skip(m_left); }
    void FreeCopy() { m_reader.FreeCopy(); }

    uint32_t Left() const { return m_left; }
    // The offset of the next unread byte from the start of the chunk's body, the same base the
    // media index uses for its offsets.
    uint32_t Consumed() const { return m_size - m_left; }
    uint32_t Size() const { return m_size; }

private:
    CAuBankStreamReader& m_reader;
    uint32_t m_size;
    // Bytes of the chunk not yet read, between 0 and m_size. The checks above rest on it, so it
    // must change with each move of the stream.
    uint32_t m_left;
};

namespace {

// Copied because the bytes may sit at an address not aligned for a 32-bit load. The caller
// guarantees four readable bytes.
uint32_t BankChunkWord(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// Bank names become file names: only a plain name below the stream
// manager's folders is taken.
bool IsPlainBankName(const char* name) {
    // An empty name would name no file. Together with the tests below, "music.bnk" passes, while
    // "sub/music.bnk", "c:music.bnk" and "a..b" are refused.
    if (name[0] == '\0') return false;
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr ||
        std::strchr(name, ':') != nullptr) {
        return false;
    }
    return std::strstr(name, "..") == nullptr;
}

// The definitions banks carry beside their items.
const AuBankDefinitionHandlers* g_bankDefinitionHandlers = nullptr;

// A default-pool block freed at the end of its scope.
class BankScratchBlock {
public:
    // Data() is null both for a size of 0 and when the pool has no room, so a caller who asked for
    // bytes must test it before use.
    explicit BankScratchBlock(uint32_t size)
        : m_data(size == 0 ? nullptr : AU::MemoryMgr::Malloc(g_DefaultPoolId, size)) {}
    ~BankScratchBlock() { AU::MemoryMgr::Free(g_DefaultPoolId, m_data); }
    // Copying is ruled out because two owners of one pointer would free it twice.
    BankScratchBlock(const BankScratchBlock&) = delete;
    BankScratchBlock& operator=(const BankScratchBlock&) = delete;
    void* Data() const { return m_data; }

private:
    // Owned by this object from construction to destruction; Data() only lends it.
    void* m_data;
};

// Reads `count` curve points into a scratch block; AU_Fail when it cannot
// be had, AU_BankReadShort when the chunk holds fewer.
AURESULT ReadBankCurvePoints(AuBankChunkCursor& chunk, uint32_t count, BankScratchBlock*& block) {
    block = nullptr;
    // Worked out in 64 bits so a large count cannot wrap. If a point took 8 bytes, 0x20000001
    // points would need 0x100000008 bytes, which 32 bits would cut down to 8 and let through the
    // test below.
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(AuCurvePoint);
    if (bytes > chunk.Left()) return AU_BankReadShort;
    // No points is a valid curve: the caller gets AU_Success with a null block and must allow for
    // it.
    if (count == 0) return AU_Success;
    block = AuNew<BankScratchBlock>(g_DefaultPoolId, static_cast<uint32_t>(bytes));
    // Two allocations can fail here, the holder and its payload, and one test covers both.
    if (block == nullptr || block->Data() == nullptr) {
        AuDelete(g_DefaultPoolId, block);
        block = nullptr;
        return AU_Fail;
    }
    // The points are read straight into memory as AuCurvePoint, so the struct's layout has to
    // match the bank's. On success the block belongs to the caller, who must give it to AuDelete.
    AURESULT result = chunk.Read(block->Data(), static_cast<uint32_t>(bytes));
    if (result != AU_Success) {
        AuDelete(g_DefaultPoolId, block);
        block = nullptr;
    }
    return result;
}

}  // namespace

// Keeps the pointer and not a copy, so the table must stay alive while banks load. With null, or
// with a null member, the chunks are still read in full and the definitions are dropped.
void CAuBankMgr::SetDefinitionHandlers(const AuBankDefinitionHandlers* handlers) {
    g_bankDefinitionHandlers = handlers;
}

AuMediaIndexEntry CAuBankRecord::MediaEntryAt(uint32_t index) const {
    AuMediaIndexEntry entry;
    // Copied out because the index may point into a caller's image at any alignment. The caller
    // keeps `index` below mediaCount; it is not checked here.
    std::memcpy(&entry, mediaIndex + static_cast<size_t>(index) * sizeof(entry), sizeof(entry));
    return entry;
}

// ---------------------------------------------------------------- [SECTION] Loading

AURESULT CAuBankMgr::LoadBankChunks(const AuBankRequest& request, AuBankLoadMode mode, bool byApi,
                                    CAuBankRecord*& record) {
    // Stays null when the bank is already loaded or no record could be made. After a later failure
    // it still names the record, because it is set before the bank is opened, and the caller has
    // to deal with it.
    record = nullptr;
    {
        // Covers the lookup and the counts, not the reading, so other users of the bank list do
        // not wait for file access.
        tov::ScopedLock guard(m_bankLock);
        CAuBankRecord* existing = FindBankLocked(request.bankId);
        if (existing != nullptr && (existing->flags & CAuBankRecord::kLoaded) != 0) {
            return AU_BankAlreadyLoaded;
        }
        if (existing != nullptr) {
            // A bank loaded on top of its preparation keeps its payload while
            // sources still use it: the load is one more user.
            if (mode == AuBankLoad_Normal) existing->users.fetch_add(1);
            record = existing;
        } else {
            // The new record is not put in the manager's list here; the caller gets it through
            // `record`. A load starts it with one user and kLoaded, a preparation with one prepare
            // count instead.
            record = AuNew<CAuBankRecord>(g_DefaultPoolId);
            if (record == nullptr) return AU_Fail;
            record->bankId = request.bankId;
            record->requestPool = request.poolId;
            record->objects.SetPool(g_DefaultPoolId);
            if (mode == AuBankLoad_Normal) {
                record->users = 1;
                record->flags = CAuBankRecord::kLoaded;
            } else {
                record->prepareCount = 1;
            }
            record->apiPrepareCount = byApi ? 1 : 0;
        }
    }
    // The one reader serves every load, so two calls must not overlap between this line and the
    // Close() below.
    m_reader.Reset();
    // Until the first bus bank is in, a motion bus the bank brings must
    // become master: the one there steps aside while the bank reads, and
    // comes back when the bank brought none.
    CAuAudioNode* previousMotionBus = m_firstBusLoaded ? nullptr : AuTakeDefaultMotionBus();
    AURESULT result = OpenBank(request, mode);
    if (result == AU_Success) result = ReadChunks(record, mode);
    // Done whatever the result was, so a failed load leaves no copy and no open bank for the next
    // one.
    m_reader.FreeCopy();
    m_reader.Close();
    if (previousMotionBus != nullptr) {
        tov::ScopedLock global(AuGlobalLock());
        (void)AuSetDefaultMotionBusIfEmpty(previousMotionBus);
        previousMotionBus->Release();
    }
    return result;
}

AURESULT CAuBankMgr::OpenBank(const AuBankRequest& request, AuBankLoadMode mode) {
    // The file layer may tell requests apart by this value.
    const auto requestValue = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(request.cookie));
    // An image is read in place only by a normal load. A preparation of a memory bank falls
    // through to the branch below and is looked up by name or id like any other.
    if (request.source == AuBankSource_Memory && mode == AuBankLoad_Normal) {
        m_reader.SetMemoryBank(request.image, request.imageSize);
        return AU_Success;
    }
    if (mode != AuBankLoad_Normal || request.source == AuBankSource_ByName) {
        char name[AU::SoundEngine::kMaxIDNameLength + 8];
        // If no name is known for the id, control falls out of this branch and the bank is opened
        // by its id.
        if (GetBankFileName(request.bankId, name, sizeof(name))) {
            return m_reader.OpenByName(name, requestValue, 0);
        }
    }
    return m_reader.OpenById(request.bankId, 0, requestValue, true, 0);
}

// Reads straight from the stream, since no chunk cursor exists yet, and leaves it at the first
// chunk after the header. It must run once, before the chunk loop.
AURESULT CAuBankMgr::ProcessBankHeader() {
    uint8_t head[8];
    // Any failure on these first 8 bytes, tag and size, is reported as AU_InvalidFile, whatever
    // the reader said.
    if (m_reader.ReadExact(head, sizeof(head)) != AU_Success) return AU_InvalidFile;
    if (BankChunkWord(head) != AuBankChunk_Header) return AU_InvalidFile;
    const uint32_t size = BankChunkWord(head + 4);
    if (size < AU_BANK_HEADER_BODY) {
        TOV_LOG(tov::kLogErr1, "sound bank: a header of %u bytes is too short", size);
        return AU_InvalidFile;
    }
    uint8_t body[AU_BANK_HEADER_BODY];
    AURESULT result = m_reader.ReadExact(body, sizeof(body));
    if (result != AU_Success) return result;
    // A header longer than the part read here is accepted and its tail passed over. If the size
    // were 8 bytes above AU_BANK_HEADER_BODY, those 8 would be skipped; without that the next
    // chunk head would be read from inside the header.
    if (size > AU_BANK_HEADER_BODY) {
        uint32_t skipped = 0;
        result = m_reader.Skip(size - AU_BANK_HEADER_BODY, skipped);
        if (result != AU_Success) return result;
        if (skipped < size - AU_BANK_HEADER_BODY) return AU_BankReadShort;
    }
    // The words used are the version at offset 0, the bank's id at 4 and this flag at 12. The flag
    // is stored before the version is tested, so it changes even when the bank is then refused.
    m_motionData = BankChunkWord(body + 12) != 0;
    const uint32_t version = BankChunkWord(body);
    if (version != AU_BANK_VERSION) {
        TOV_LOG(tov::kLogErr1, "sound bank %u: version %u, this engine reads %u",
                BankChunkWord(body + 4), version, AU_BANK_VERSION);
        return AU_WrongBankVersion;
    }
    return AU_Success;
}

// Runs through the bank once, front to back. The media index has to come before the media data: a
// preparation that meets the data first finds mediaCount at 0 and copies nothing.
AURESULT CAuBankMgr::ReadChunks(CAuBankRecord* bank, AuBankLoadMode mode) {
    AURESULT result = ProcessBankHeader();
    if (result != AU_Success) return result;
    for (;;) {
        uint8_t head[8];
        uint32_t got = 0;
        result = m_reader.Read(head, sizeof(head), got);
        if (result != AU_Success) return result;
        // Nothing read at a chunk boundary is the normal end of the bank. From 1 to 7 bytes is a
        // head cut in two and makes the bank invalid.
        if (got == 0) return AU_Success;
        if (got != sizeof(head)) return AU_InvalidFile;
        const uint32_t tag = BankChunkWord(head);
        // A fresh cursor per chunk, sized by the head, holds the reader of that chunk to its own
        // bytes.
        AuBankChunkCursor chunk(m_reader, BankChunkWord(head + 4));
        switch (tag) {
            case AuBankChunk_Strings:
                result = ReadStidChunk(chunk);
                break;
            case AuBankChunk_GameSyncs:
                result = ReadStmgChunk(chunk);
                break;
            case AuBankChunk_Environments:
                result = ReadEnvsChunk(chunk);
                break;
            case AuBankChunk_Hierarchy:
                result = ReadHircChunk(chunk, bank);
                break;
            case AuBankChunk_MediaIndex:
                // Preparing the structure alone wants no media, so the index and the data are both
                // left unread and SkipRest passes over them.
                result =
                    mode == AuBankLoad_PrepareStructure ? AU_Success : ReadDidxChunk(chunk, bank);
                break;
            case AuBankChunk_MediaData:
                // A normal load takes the payload whole. The remaining preparation modes copy each
                // medium into a block of its own, which can outlive the other media of the bank.
                if (mode == AuBankLoad_Normal)
                    result = ReadDataChunk(chunk, bank);
                else if (mode != AuBankLoad_PrepareStructure)
                    result = CopyMediaFromChunk(chunk, bank);
                break;
            default:
                break;
        }
        if (result != AU_Success) return result;
        // What a reader left of its chunk (an unknown chunk, a skipped one, a
        // longer body) is passed over so the next head is where it belongs.
        result = chunk.SkipRest();
        if (result != AU_Success) return result;
    }
}

// ---------------------------------------------------------------- [SECTION] Chunks

AURESULT CAuBankMgr::ReadStidChunk(AuBankChunkCursor& chunk) {
    // The chunk may hold several lists one after another, each with a kind and a count, so reading
    // goes on until the chunk is used up.
    while (chunk.Left() != 0) {
        uint32_t kind = 0;
        uint32_t count = 0;
        AURESULT result = chunk.U32(kind);
        if (result == AU_Success) result = chunk.U32(count);
        if (result != AU_Success) return result;
        // The count is not compared with the chunk first. Each name takes at least 5 bytes through
        // the cursor, so a count that is too large ends in AU_BankReadShort.
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t bankId = 0;
            uint8_t length = 0;
            // The length is one byte, at most 255, so 256 leaves room for the terminator added
            // below.
            char name[256];
            result = chunk.U32(bankId);
            if (result == AU_Success) result = chunk.U8(length);
            if (result == AU_Success) result = chunk.Read(name, length);
            if (result != AU_Success) return result;
            name[length] = '\0';
            if (!IsPlainBankName(name)) {
                TOV_LOG(tov::kLogErr1, "sound bank: refused the bank name \"%s\" of bank %u", name,
                        bankId);
                // The entry's bytes are already consumed, so one refused name costs only itself
                // and the next entry is read from the right place.
                continue;
            }
            if (!SetBankFileName(bankId, name)) return AU_InsufficientMemory;
        }
    }
    return AU_Success;
}

AURESULT CAuBankMgr::ReadStmgChunk(AuBankChunkCursor& chunk) {
    // An empty chunk defines nothing and is accepted, unlike an empty environments chunk, which
    // fails.
    if (chunk.Left() == 0) return AU_Success;
    const AuBankDefinitionHandlers* handlers = g_bankDefinitionHandlers;
    float threshold = 0.0f;
    uint16_t voices = 0;
    AURESULT result = chunk.F32(threshold);
    if (result == AU_Success) result = chunk.U16(voices);
    if (result != AU_Success) return result;
    // Values out of range are refused by the setters; the load goes on.
    (void)AU::SoundEngine::SetVolumeThresholdInternal(threshold, AU_SETTER_PRIORITY_BANK);
    (void)AU::SoundEngine::SetMaxNumVoicesLimitInternal(voices, AU_SETTER_PRIORITY_BANK);

    // Three lists follow in a fixed order: state groups with their transitions, switch groups with
    // their curves, then parameter defaults. None carries a tag, so each must be read to its end
    // even when no handler wants it.
    uint32_t groups = 0;
    result = chunk.U32(groups);
    if (result != AU_Success) return result;
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t groupId = 0;
        uint32_t defaultTime = 0;
        uint32_t transitions = 0;
        result = chunk.U32(groupId);
        if (result == AU_Success) result = chunk.U32(defaultTime);
        if (result == AU_Success) result = chunk.U32(transitions);
        if (result != AU_Success) return result;
        if (handlers != nullptr && handlers->addStateGroup != nullptr) {
            // The state manager's tables are the audio thread's too.
            tov::ScopedLock global(AuGlobalLock());
            // A group that cannot be added ends the load. The transitions and defaults have no
            // result to test, so nothing about them can stop it.
            if (handlers->addStateGroup(groupId, defaultTime) != AU_Success) return AU_Fail;
        }
        for (uint32_t t = 0; t < transitions; ++t) {
            uint32_t from = 0;
            uint32_t to = 0;
            uint32_t time = 0;
            result = chunk.U32(from);
            if (result == AU_Success) result = chunk.U32(to);
            if (result == AU_Success) result = chunk.U32(time);
            if (result != AU_Success) return result;
            if (handlers != nullptr && handlers->addStateTransition != nullptr) {
                // The lock is taken for each call and not around the loop, so the audio thread
                // does not wait while this one reads from the bank.
                tov::ScopedLock global(AuGlobalLock());
                handlers->addStateTransition(groupId, from, to, time);
            }
        }
    }

    uint32_t switchGroups = 0;
    result = chunk.U32(switchGroups);
    if (result != AU_Success) return result;
    for (uint32_t s = 0; s < switchGroups; ++s) {
        uint32_t groupId = 0;
        uint32_t parameter = 0;
        uint32_t points = 0;
        result = chunk.U32(groupId);
        if (result == AU_Success) result = chunk.U32(parameter);
        if (result == AU_Success) result = chunk.U32(points);
        if (result != AU_Success) return result;
        BankScratchBlock* block = nullptr;
        result = ReadBankCurvePoints(chunk, points, block);
        if (result != AU_Success) return result;
        // The test on points also guards the block, which is null for an empty curve. A switch
        // group without points is therefore read but not bound.
        if (points != 0 && handlers != nullptr && handlers->bindSwitchToParameter != nullptr) {
            tov::ScopedLock global(AuGlobalLock());
            result = handlers->bindSwitchToParameter(
                groupId, parameter, static_cast<const AuCurvePoint*>(block->Data()), points);
        }
        // Freed before the result is tested, so a refused binding does not leak the points.
        AuDelete(g_DefaultPoolId, block);
        if (result != AU_Success) return AU_Fail;
    }

    uint32_t defaults = 0;
    result = chunk.U32(defaults);
    if (result != AU_Success) return result;
    for (uint32_t d = 0; d < defaults; ++d) {
        uint32_t parameter = 0;
        float value = 0.0f;
        result = chunk.U32(parameter);
        if (result == AU_Success) result = chunk.F32(value);
        if (result != AU_Success) return result;
        if (handlers != nullptr && handlers->setParameterDefault != nullptr) {
            tov::ScopedLock global(AuGlobalLock());
            handlers->setParameterDefault(parameter, value);
        }
    }
    return AU_Success;
}

AURESULT CAuBankMgr::ReadEnvsChunk(AuBankChunkCursor& chunk) {
    // The curves have no count in the bank: exactly AuNumObstructionCurves must be present, so an
    // empty chunk is an error and a shorter one fails in the cursor.
    if (chunk.Left() == 0) return AU_Fail;
    const AuBankDefinitionHandlers* handlers = g_bankDefinitionHandlers;
    for (uint32_t curve = 0; curve < AuNumObstructionCurves; ++curve) {
        uint8_t enabled = 0;
        uint8_t scaling = 0;
        uint16_t points = 0;
        AURESULT result = chunk.U8(enabled);
        if (result == AU_Success) result = chunk.U8(scaling);
        if (result == AU_Success) result = chunk.U16(points);
        if (result != AU_Success) return result;
        BankScratchBlock* block = nullptr;
        result = ReadBankCurvePoints(chunk, points, block);
        if (result != AU_Success) return result;
        // Called for an empty curve too, with a null pointer and 0 points, so the handler also
        // learns of curves that are switched off or have no shape.
        if (handlers != nullptr && handlers->setObstructionCurve != nullptr) {
            tov::ScopedLock global(AuGlobalLock());
            handlers->setObstructionCurve(
                curve, enabled != 0, scaling,
                block != nullptr ? static_cast<const AuCurvePoint*>(block->Data()) : nullptr,
                points);
        }
        AuDelete(g_DefaultPoolId, block);
    }
    return AU_Success;
}

AURESULT CAuBankMgr::ReadDidxChunk(AuBankChunkCursor& chunk, CAuBankRecord* bank) {
    // One index per bank: a second one (or one met again by a later load of
    // a prepared bank) is passed over.
    if (bank->mediaIndex != nullptr || bank->mediaRegistered != 0) return AU_Success;
    // Rounds down to whole entries. If an entry took 12 bytes, 30 bytes would give 2 entries and 6
    // stray bytes, which are logged and later passed over by the chunk loop.
    const uint32_t count = chunk.Left() / sizeof(AuMediaIndexEntry);
    if (chunk.Left() % sizeof(AuMediaIndexEntry) != 0) {
        TOV_LOG(tov::kLogErr2, "sound bank %u: %u stray bytes after the media index", bank->bankId,
                chunk.Left() % static_cast<uint32_t>(sizeof(AuMediaIndexEntry)));
    }
    if (count == 0) return AU_Success;
    const uint32_t bytes = count * static_cast<uint32_t>(sizeof(AuMediaIndexEntry));
    if (m_reader.IsMemoryBank()) {
        AURESULT result = AU_Success;
        const uint8_t* entries = chunk.GetData(bytes, result);
        if (entries == nullptr) return result == AU_InvalidFile ? AU_BankReadShort : result;
        // Points into the caller's image, so the image must outlive the record. No kIndexOwned
        // flag is set, which tells this case from the copy made below.
        bank->mediaIndex = entries;
    } else {
        auto* copy = static_cast<uint8_t*>(AU::MemoryMgr::Malloc(g_DefaultPoolId, bytes));
        if (copy == nullptr) return AU_InsufficientMemory;
        AURESULT result = chunk.Read(copy, bytes);
        if (result != AU_Success) {
            AU::MemoryMgr::Free(g_DefaultPoolId, copy);
            return result;
        }
        bank->mediaIndex = copy;
        bank->flags |= CAuBankRecord::kIndexOwned;
    }
    // Set last, after the pointer, so a count other than 0 goes with an index that is really
    // there.
    bank->mediaCount = count;
    return AU_Success;
}

// Stores the payload for a normal load, in place or as a copy, and registers its media at the end.
// The result is then that of RegisterMedia.
AURESULT CAuBankMgr::ReadDataChunk(AuBankChunkCursor& chunk, CAuBankRecord* bank) {
    // One payload per bank, as for the index.
    if (bank->data != nullptr || bank->mediaRegistered != 0) return AU_Success;
    const uint32_t size = chunk.Left();
    const uint8_t* inImage = nullptr;
    if (m_reader.IsMemoryBank()) {
        AURESULT result = AU_Success;
        inImage = chunk.GetData(size, result);
        if (inImage == nullptr) return result == AU_BankReadShort ? AU_InvalidFile : result;
    }
    // The media stay in the caller's image for as long as the bank lives,
    // unless the image leaves them unaligned: sources read their samples as
    // 16-bit words, so such a payload is copied like one read from a file.
    if (inImage != nullptr && (reinterpret_cast<uintptr_t>(inImage) & 15) == 0) {
        bank->data = const_cast<uint8_t*>(inImage);
        bank->dataSize = size;
        // No pool stands behind this pointer; the memory remains the caller's.
        bank->dataPool = AU_INVALID_POOL_ID;
    } else {
        if (size == 0) return AU_Success;
        AuMemPoolId pool = bank->requestPool;
        if (pool == AU_INVALID_POOL_ID) {
            // With no pool asked for, one is made for this payload alone. Its blocks are exactly
            // the payload's size, so the GetBlock below fits.
            pool = AU::MemoryMgr::CreatePool(
                nullptr, size, size,
                AU::MemoryMgr::AuMemAttrAllocated | AU::MemoryMgr::AuMemAttrFixedBlocks, 16);
            if (pool == AU_INVALID_POOL_ID) return AU_Fail;
            bank->ownsPool = true;
        } else {
            AURESULT check = AU::MemoryMgr::CheckPoolId(pool);
            if (check != AU_Success) return check;
        }
        bank->dataPool = pool;
        uint8_t* payload = nullptr;
        if ((AU::MemoryMgr::GetPoolAttributes(pool) & AU::MemoryMgr::AuMemAttrFixedBlocks) != 0) {
            // A block smaller than the payload cannot hold it.
            if (AU::MemoryMgr::GetBlockSize(pool) >= size) {
                payload = static_cast<uint8_t*>(AU::MemoryMgr::GetBlock(pool));
                // A pool block and a Malloc from a pool are given back in different ways, so the
                // record remembers which one it holds.
                if (payload != nullptr) bank->flags |= CAuBankRecord::kPayloadIsBlock;
            }
        } else {
            payload = static_cast<uint8_t*>(AU::MemoryMgr::Malloc(pool, size));
        }
        if (payload == nullptr) return AU_Fail;
        // Recorded before the read. If the read fails this function frees nothing, and the record
        // is what still leads to the payload.
        bank->data = payload;
        bank->dataSize = size;
        if (inImage != nullptr) {
            std::memcpy(payload, inImage, size);
        } else {
            uint32_t got = 0;
            AURESULT result = chunk.ReadSome(payload, size, got);
            if (result != AU_Success) return result;
            // The chunk promised more than the bank holds. Registering now would offer media whose
            // samples were never read.
            if (got < size) return AU_InvalidFile;
        }
    }
    return RegisterMedia(bank);
}

// Leaves each medium of the index with one reference held for this bank and a prepared copy, or
// else gives back every reference it took. It walks forward through the chunk, so media that must
// be read have to be indexed in order of offset.
AURESULT CAuBankMgr::CopyMediaFromChunk(AuBankChunkCursor& chunk, CAuBankRecord* bank) {
    if (chunk.Size() == 0) return AU_Success;
    const uint32_t size = chunk.Size();
    for (uint32_t i = 0; i < bank->mediaCount; ++i) {
        const AuMediaIndexEntry entry = bank->MediaEntryAt(i);
        if (entry.mediaId != 0 &&
            static_cast<uint64_t>(entry.offset) + entry.size > static_cast<uint64_t>(size)) {
            TOV_LOG(tov::kLogErr1, "sound bank %u: media %u lies past the bank's media data",
                    bank->bankId, entry.mediaId);
            return AU_InvalidFile;
        }
    }
    AURESULT result = AU_Success;
    uint32_t handled = 0;  // index entries whose reference this call holds
    for (; handled < bank->mediaCount; ++handled) {
        const AuMediaIndexEntry entry = bank->MediaEntryAt(handled);
        if (entry.mediaId == 0) continue;
        tov::ScopedLock guard(m_mediaLock);
        MediaEntry* media = FindMediaLocked(entry.mediaId);
        if (media == nullptr) {
            // A new entry comes with this call's reference already counted, which is why only the
            // other branch adds one.
            media = CreateMediaLocked(entry.mediaId);
            if (media == nullptr) {
                result = AU_Fail;
                break;
            }
        } else {
            ++media->references;
        }
        // An earlier preparation already made the copy. The reference is kept and the bytes stay
        // in the chunk; the skip for a later entry covers them.
        if (media->prepared != nullptr) continue;
        // An empty medium still gets one byte, so that its prepared pointer is not null and it
        // counts as prepared.
        auto* copy = static_cast<uint8_t*>(
            AU::MemoryMgr::Malign(m_bankPool, entry.size == 0 ? 1 : entry.size, 16));
        if (copy == nullptr) {
            DropMediaReferenceLocked(media);
            result = AU_InsufficientMemory;
            break;
        }
        const AuMediaSource* loaded = nullptr;
        // A loaded bank may already have the samples in memory, which spares the read. A bank
        // being unloaded is passed by because its data is about to go.
        for (const AuMediaSource& source : media->sources) {
            if ((source.bank->flags & CAuBankRecord::kUnloading) == 0) {
                loaded = &source;
                break;
            }
        }
        if (loaded != nullptr) {
            std::memcpy(copy, loaded->data, entry.size < loaded->size ? entry.size : loaded->size);
        } else {
            // The read happens without the media lock; the reference taken
            // above keeps the entry.
            m_mediaLock.Unlock();
            if (entry.offset < chunk.Consumed()) {
                result = AU_InvalidFile;  // the index goes back in the data
            } else {
                // Closes the gap up to the medium. After one at offset 0 with 100 bytes,
                // Consumed() is 100, so one at offset 112 skips 12. The test above keeps this
                // subtraction from wrapping below zero.
                result = chunk.Skip(entry.offset - chunk.Consumed());
                if (result == AU_InvalidFile) result = AU_Fail;
                if (result == AU_Success) {
                    result = chunk.Read(copy, entry.size);
                    if (result == AU_BankReadShort) result = AU_Fail;
                }
            }
            // Taken again before anything of the entry is touched, and because the guard of this
            // scope will unlock it on the way out.
            m_mediaLock.Lock();
            if (result != AU_Success) {
                AU::MemoryMgr::Falign(m_bankPool, copy);
                DropMediaReferenceLocked(media);
                break;
            }
        }
        // Only possible after the lock was let go for a read. The first copy stays, since others
        // may already use it, and this one is freed.
        if (media->prepared != nullptr) {
            AU::MemoryMgr::Falign(m_bankPool, copy);  // another preparation was faster
        } else {
            media->prepared = copy;
            media->preparedSize = entry.size;
        }
    }
    if (result == AU_Success) {
        result = chunk.SkipRest();
        if (result == AU_InvalidFile) result = AU_Fail;
        if (result != AU_Success) handled = bank->mediaCount;
    }
    if (result != AU_Success) {
        // After a break, `handled` is the index of the entry that failed, whose own reference is
        // already dropped or was never taken. Only the entries before it are given back.
        UnprepareBankMedia(bank, handled);
        return result;
    }
    bank->flags |= CAuBankRecord::kMediaPrepared;
    return AU_Success;
}

// ---------------------------------------------------------------- [SECTION] Items

namespace {

// Indexed by item type; null means that no part of the engine has offered to read that type.
const AuBankItemReader* g_bankItemReaders[AuBankItem_NumTypes] = {};

}  // namespace

void CAuBankMgr::SetItemReader(uint8_t itemType, const AuBankItemReader* reader) {
    // A type outside the table is ignored. The pointer is kept as it is, so the reader must stay
    // alive while banks load, and null takes a reader away.
    if (itemType < AuBankItem_NumTypes) g_bankItemReaders[itemType] = reader;
}

AURESULT CAuBankMgr::ReadHircChunk(AuBankChunkCursor& chunk, CAuBankRecord* bank) {
    uint32_t count = 0;
    AURESULT result = chunk.U32(count);
    if (result != AU_Success) return result;
    // Refuses a count the chunk cannot hold before Reserve allocates for it. With 500 bytes left,
    // a count of 1000 is turned down here however small the items are.
    if (count > chunk.Left() / AU_BANK_ITEM_HEAD) {
        TOV_LOG(tov::kLogErr1, "sound bank %u: %u items cannot fit in %u bytes", bank->bankId,
                count, chunk.Left());
        return AU_InvalidFile;
    }
    // Room for all items is made ahead, on top of what an earlier load or chunk added, because
    // AddToObjectList does not grow the list and releases an object that finds no room.
    if (count != 0 && !bank->objects.Reserve(bank->objects.Length() + count)) return AU_Fail;
    const AU::SoundEngine::AuBankItemHook hook = AU::SoundEngine::GetBankItemHook();
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t type = 0;
        uint32_t length = 0;
        result = chunk.U8(type);
        if (result == AU_Success) result = chunk.U32(length);
        if (result != AU_Success) return result;
        if (length > chunk.Left()) {
            TOV_LOG(tov::kLogErr1, "sound bank %u: item %u of %u bytes overruns its chunk",
                    bank->bankId, i, length);
            return AU_InvalidFile;
        }
        const AuBankItemReader* reader =
            type < AuBankItem_NumTypes ? g_bankItemReaders[type] : nullptr;
        const bool music = type >= AuBankItem_MusicSegment && type <= AuBankItem_MusicRanSeq;
        // Without a reader, a known type that is not music is skipped. Music types and types
        // outside the known range go to the hook, if one is set, so an item can be handled outside
        // this table.
        const bool known = type >= AuBankItem_State && type < AuBankItem_NumTypes && !music;
        if (reader == nullptr && (known || hook == nullptr)) {
            result = chunk.Skip(length);
            if (result != AU_Success) return result;
            continue;
        }
        const uint8_t* body = chunk.GetData(length, result);
        // The length already fits the chunk, so a null here means that no copy could be made or
        // that the bank ended early.
        if (body == nullptr) return result == AU_InsufficientMemory ? AU_Fail : AU_InvalidFile;
        if (reader != nullptr) {
            result = ReadItem(type, body, length, bank);
        } else {
            result = hook(type, body, length, bank);
            if (result == AU_PartialSuccess) result = AU_Success;  // not the hook's item
        }
        // The body may be the reader's own copy, so it is given back before the next item asks for
        // one, and before the result is tested so that a refused item does not keep it. Readers
        // must not hold on to the body.
        chunk.FreeCopy();
        if (result != AU_Success) {
            TOV_LOG(tov::kLogErr1, "sound bank %u: item %u of type %u refused (%d)", bank->bankId,
                    i, type, static_cast<int>(result));
            // Items read before this one stay in the bank's object list with their references;
            // nothing is undone here.
            return result;
        }
    }
    return AU_Success;
}

AURESULT CAuBankMgr::ReadItem(uint8_t type, const uint8_t* body, uint32_t size,
                              CAuBankRecord* bank) {
    // The caller must have found a reader for the type; the table is not tested again.
    return ReadItemWith(*g_bankItemReaders[type], type, body, size, bank);
}

AURESULT CAuBankMgr::ReadItemWith(const AuBankItemReader& reader, uint8_t type,
                                  const uint8_t* body, uint32_t size, CAuBankRecord* bank) {
    // An item's body starts with its 4-byte id, which is read before the type's own reader sees
    // anything.
    if (size < sizeof(AuUniqueID)) return AU_InvalidFile;
    const AuUniqueID id = BankChunkWord(body);
    // An object found here comes with one more reference. A created one has its first, so both
    // branches leave exactly one for the bank to hold or to give back.
    CAuIndexedObject* object = g_pIndex->GetPtrAndAddRef(reader.table, id);
    AURESULT result = AU_Success;
    if (object != nullptr) {
        // An object another bank brought is shared as it stands, unless its reader asks for the
        // new body to be read over it. The last argument of read tells the two cases apart.
        if (reader.readAgain != nullptr && reader.readAgain(object, body, size)) {
            tov::ScopedLock global(AuGlobalLock());
            result = reader.read(object, body, size, true);
        }
    } else {
        const bool firstBus = type == AuBankItem_Bus && !m_firstBusLoaded;
        // Set after firstBus is worked out and before the bus is created, so one bus at most takes
        // the first place even if its creation fails.
        if (type == AuBankItem_Bus) m_firstBusLoaded = true;
        auto create = [&]() {
            // Whatever still names a master from before (a bus the output
            // mixes for, or a slot an earlier engine left) gives way: the
            // first bus since the start, or since the master went, is the
            // master.
            if (firstBus) {
                AuSetMasterBus(nullptr);
                CAuLowerEngine::UnbindMasterBus();
            }
            return reader.createFromBody != nullptr ? reader.createFromBody(body, size)
                                                    : reader.create(id);
        };
        // The reader says whether its creation has to run without the global lock. In both cases
        // the read that follows takes the lock itself.
        if (reader.createOutsideGlobalLock) {
            object = create();
        } else {
            tov::ScopedLock global(AuGlobalLock());
            object = create();
        }
        if (object == nullptr) return AU_Fail;
        tov::ScopedLock global(AuGlobalLock());
        result = reader.read(object, body, size, false);
    }
    if (result != AU_Success) {
        tov::ScopedLock global(AuGlobalLock());
        // Gives up the one reference held, so an object created here goes away and one found in
        // the index returns to its earlier count.
        object->Release();
        return result;
    }
    AddToObjectList(bank, object);
    return AU_Success;
}

void CAuBankMgr::AddToObjectList(CAuBankRecord* bank, CAuIndexedObject* object) {
    // On success the list takes over the caller's reference. In either case the caller no longer
    // owns one after this call and must not release the object.
    if (bank->objects.Length() < bank->objects.Reserved()) {
        *bank->objects.AddLast() = object;
    } else {
        // No room was reserved for it: the bank cannot hold its reference.
        tov::ScopedLock global(AuGlobalLock());
        object->Release();
    }
}
