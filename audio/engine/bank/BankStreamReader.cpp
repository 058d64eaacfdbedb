// Bank bytes from a stream or an image.
#include "audio/engine/bank/BankStreamReader.h"

#include <cstring>

#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/stream/AuStreamMgr.h"

// Serves a bank as one forward run of bytes, taken from a stream opened by name or id or from a
// memory image. Both open calls end in PrepareStream, which sizes the buffer and moves to the
// start offset. Read, Skip and GetData test m_memory first, so an image wins over a stream;
// otherwise they use up the m_remaining bytes at m_readPointer before touching the stream, whose
// own position already lies past those bytes. Init comes first, then an open call or
// SetMemoryBank; Close ends a bank but keeps the buffer for the next one.
AURESULT CAuBankStreamReader::Init() {
    if (m_initialised) return AU_Fail;
    m_buffer = nullptr;
    m_readPointer = nullptr;
    m_remaining = 0;
    m_capacity = 0;
    m_throughput = kDefaultThroughput;
    m_priority = kDefaultPriority;
    m_initialised = true;
    return AU_Success;
}

// The destructor calls this as well, so a second run must do no harm: each pointer is nulled once
// its memory is given back.
void CAuBankStreamReader::Term() {
    Close();
    FreeCopy();
    if (m_buffer != nullptr) AU::MemoryMgr::Falign(g_DefaultPoolId, m_buffer);
    m_buffer = nullptr;
    m_readPointer = nullptr;
    // Goes to 0 together with the buffer, because PrepareStream decides by the capacity alone
    // whether to allocate.
    m_capacity = 0;
    m_initialised = false;
}

AURESULT CAuBankStreamReader::SetIOSettings(float throughput, uint8_t priority) {
    if (throughput < 0.0f || priority > 100) return AU_InvalidParameter;
    // Two separate atomics: a read that starts between the two stores pairs the new throughput
    // with the old priority.
    m_throughput = throughput;
    m_priority = priority;
    return AU_Success;
}

AURESULT CAuBankStreamReader::OpenByName(const char* name, uint32_t recordValue,
                                         uint32_t startOffset) {
    if (AU::IAuStreamMgr::m_pStreamMgr == nullptr) return AU_StreamMgrNotInitialized;
    AU::AuFileSystemFlags flags;
    flags.secondValue = recordValue;
    flags.flag = true;
    AU::StdStream* stream = nullptr;
    AURESULT result =
        AU::IAuStreamMgr::m_pStreamMgr->CreateStdByName(name, &flags, 0, stream, true);
    if (result != AU_Success) {
        // Any failure leads to the retry, and the caller sees only the second result.
        flags.flag = false;
        result = AU::IAuStreamMgr::m_pStreamMgr->CreateStdByName(name, &flags, 0, stream, true);
        if (result != AU_Success) return result;
    }
    return PrepareStream(stream, startOffset);
}

AURESULT CAuBankStreamReader::OpenById(uint32_t fileId, uint32_t firstValue, uint32_t secondValue,
                                       bool flag, uint32_t startOffset) {
    if (AU::IAuStreamMgr::m_pStreamMgr == nullptr) return AU_StreamMgrNotInitialized;
    AU::AuFileSystemFlags flags;
    flags.firstValue = firstValue;
    flags.secondValue = secondValue;
    flags.flag = flag;
    AU::StdStream* stream = nullptr;
    AURESULT result =
        AU::IAuStreamMgr::m_pStreamMgr->CreateStdByID(fileId, &flags, 0, stream, true);
    if (result != AU_Success && flag) {
        flags.flag = false;
        result = AU::IAuStreamMgr::m_pStreamMgr->CreateStdByID(fileId, &flags, 0, stream, true);
    }
    if (result != AU_Success) return result;
    return PrepareStream(stream, startOffset);
}

AURESULT CAuBankStreamReader::PrepareStream(AU::StdStream* stream, uint32_t startOffset) {
    m_stream = stream;
    // An image left set would win over the new stream, and a leftover count would serve old buffer
    // bytes as the new bank's.
    m_memory = nullptr;
    m_remaining = 0;
    const uint32_t blockSize = stream->GetBlockSize();
    if (blockSize == 0) return AU_Fail;
    m_blockSize = blockSize;
    // A buffer that is large enough is kept from bank to bank. Blocks of 2048 bytes give a
    // capacity of 32768, blocks of 65536 give 65536; it is at least one block, which FillBuffer
    // relies on.
    if (m_capacity < blockSize) {
        if (m_buffer != nullptr) AU::MemoryMgr::Falign(g_DefaultPoolId, m_buffer);
        m_capacity = blockSize > kMinimumBuffer ? blockSize : kMinimumBuffer;
        m_buffer = static_cast<uint8_t*>(AU::MemoryMgr::Malign(g_DefaultPoolId, m_capacity, 32));
        if (m_buffer == nullptr) {
            m_capacity = 0;
            return AU_InsufficientMemory;
        }
    }
    m_readPointer = m_buffer;
    if (startOffset != 0) {
        // The stream may stop at a block boundary before the offset; the rest
        // is read and dropped.
        int64_t reached = 0;
        AURESULT result = stream->SetPosition(startOffset, 0, AU::AuMoveBegin, &reached);
        if (result != AU_Success) return result;
        // Skip can only go forward, so a stop past the offset cannot be made good, and the
        // unsigned subtraction below would wrap.
        if (reached < 0 || reached > static_cast<int64_t>(startOffset)) return AU_Fail;
        // With blocks of 2048 and an offset of 5000, a stream that stops at 4096 leaves 904 bytes
        // to skip through the buffer.
        const uint32_t rest = startOffset - static_cast<uint32_t>(reached);
        uint32_t skipped = 0;
        result = Skip(rest, skipped);
        if (result != AU_Success) return result;
        if (skipped < rest) return AU_Fail;
    }
    return AU_Success;
}

void CAuBankStreamReader::SetMemoryBank(const void* image, uint32_t size) {
    // The image is not copied: it must outlive the reads and every pointer that GetData hands out
    // from it.
    m_memory = static_cast<const uint8_t*>(image);
    m_remaining = size;
}

void CAuBankStreamReader::Reset() {
    // Drops buffered bytes but leaves the stream open where it stands, so the next read goes on
    // after the last block fetched.
    m_remaining = 0;
    m_readPointer = m_buffer;
    m_memory = nullptr;
}

void CAuBankStreamReader::Close() {
    if (m_stream != nullptr) m_stream->Destroy();
    m_stream = nullptr;
    m_memory = nullptr;
    m_remaining = 0;
}

AURESULT CAuBankStreamReader::ReadBlocks(void* destination, uint32_t size, uint32_t& bytesRead) {
    bytesRead = 0;
    // Loaded once, so the test against zero and the division see the same value even if
    // SetIOSettings runs in between.
    const float throughput = m_throughput.load();
    // Bytes over bytes per millisecond: 32768 / 1048.576 gives 31.25 ms. A throughput of 0 gives a
    // deadline of 0 instead of a division by zero.
    const float deadline = throughput > 0.0f ? static_cast<float>(size) / throughput : 0.0f;
    AURESULT result =
        m_stream->Read(destination, size, true, m_priority.load(), deadline, bytesRead);
    if (result != AU_Success) return result;
    return m_stream->GetStatus();
}

AURESULT CAuBankStreamReader::FillBuffer(uint32_t& bytesRead) {
    // Rounds down to whole blocks: a capacity of 32768 with blocks of 3000 asks for 30000. Call
    // this only when m_remaining is 0, as unread bytes would be overwritten.
    const uint32_t asked = m_capacity - m_capacity % m_blockSize;
    AURESULT result = ReadBlocks(m_buffer, asked, bytesRead);
    m_readPointer = m_buffer;
    m_remaining = result == AU_Success ? bytesRead : 0;
    return result;
}

AURESULT CAuBankStreamReader::Read(void* destination, uint32_t size, uint32_t& bytesRead) {
    bytesRead = 0;
    auto* out = static_cast<uint8_t*>(destination);
    if (m_memory != nullptr) {
        const uint32_t count = size < m_remaining ? size : m_remaining;
        std::memcpy(out, m_memory, count);
        m_memory += count;
        m_remaining -= count;
        bytesRead = count;
        return AU_Success;
    }
    if (m_stream == nullptr) return AU_Fail;
    while (size > 0) {
        // Buffered bytes go out first; they come before the stream's position, so reading directly
        // ahead of them would break the order.
        if (m_remaining > 0) {
            const uint32_t count = size < m_remaining ? size : m_remaining;
            std::memcpy(out, m_readPointer, count);
            m_readPointer += count;
            m_remaining -= count;
            out += count;
            size -= count;
            bytesRead += count;
        } else if (size < m_capacity) {
            uint32_t filled = 0;
            AURESULT result = FillBuffer(filled);
            if (result != AU_Success) return result;
            if (filled == 0) return AU_Success;  // the end of the file
        } else {
            // Large reads bypass the buffer, still in whole blocks.
            const uint32_t asked = size - size % m_blockSize;
            // With a capacity of 32768 and blocks of 2048, a request for 70000 reads 69632 bytes
            // straight into the destination; the last 368 then come through the buffer.
            uint32_t got = 0;
            AURESULT result = ReadBlocks(out, asked, got);
            if (result != AU_Success) return result;
            out += got;
            size -= got;
            bytesRead += got;
            if (size >= m_capacity) {
                bool endOfStream = false;
                m_stream->GetPosition(&endOfStream);
                return AU_Fail;
            }
        }
    }
    return AU_Success;
}

AURESULT CAuBankStreamReader::ReadExact(void* destination, uint32_t size) {
    uint32_t bytesRead = 0;
    AURESULT result = Read(destination, size, bytesRead);
    // The bytes that did arrive are already in the destination and consumed; nothing is rewound.
    if (result == AU_Success && bytesRead < size) return AU_BankReadShort;
    return result;
}

AURESULT CAuBankStreamReader::Skip(uint32_t size, uint32_t& bytesSkipped) {
    bytesSkipped = 0;
    if (m_memory != nullptr) {
        const uint32_t count = size < m_remaining ? size : m_remaining;
        m_memory += count;
        m_remaining -= count;
        bytesSkipped = count;
        return AU_Success;
    }
    if (m_stream == nullptr) return AU_Fail;
    while (size > 0) {
        if (m_remaining > 0) {
            const uint32_t count = size < m_remaining ? size : m_remaining;
            m_readPointer += count;
            m_remaining -= count;
            size -= count;
            bytesSkipped += count;
        } else if (size <= m_capacity) {
            uint32_t filled = 0;
            AURESULT result = FillBuffer(filled);
            if (result != AU_Success) return result;
            if (filled == 0)
                return AU_Success;  // the end of the file: the caller sees the shortfall
        } else {
            // The buffer is empty here, so the stream's position is also the reader's, and a
            // relative move starts from the right byte.
            const uint64_t before = m_stream->GetPosition(nullptr);
            int64_t reached = 0;
            AURESULT result = m_stream->SetPosition(size, 0, AU::AuMoveCurrent, &reached);
            if (result != AU_Success) return result;
            // The move may stop short at a block boundary. From 65536, skipping 100000 with blocks
            // of 2048 may reach 163840: 98304 bytes are done and the last 1696 go through the
            // buffer.
            const int64_t moved = reached - static_cast<int64_t>(before);
            if (moved <= 0) return AU_Success;  // nothing more to skip: the end of the file
            // Capped so that the unsigned size cannot wrap below zero.
            const uint32_t count = moved > size ? size : static_cast<uint32_t>(moved);
            size -= count;
            bytesSkipped += count;
        }
    }
    return AU_Success;
}

const uint8_t* CAuBankStreamReader::GetData(uint32_t size, AURESULT* result) {
    if (result != nullptr) *result = AU_Success;
    if (m_memory != nullptr) {
        // An image hands out its own bytes, and only bytes it has.
        if (size > m_remaining) {
            if (result != nullptr) *result = AU_InvalidFile;
            return nullptr;
        }
        const uint8_t* data = m_memory;
        m_memory += size;
        m_remaining -= size;
        return data;
    }
    if (m_remaining >= size) {
        // Points into the reusable buffer, so the bytes last only until the next FillBuffer or
        // Term.
        const uint8_t* data = m_readPointer;
        m_readPointer += size;
        m_remaining -= size;
        return data;
    }
    // Only one copy exists at a time: a pointer from an earlier copy dies here.
    FreeCopy();
    // The copy keeps the stream's 32-byte phase, so reads into it stay
    // aligned as they would in the buffer.
    const uint32_t phase = m_remaining % 32;
    // The m_remaining buffered bytes are copied first, and the lead puts the byte after them on a
    // 32-byte boundary. With 40 left, phase is 8 and lead 24, and 24 + 40 = 64. The lead is at
    // most 31, hence the extra 31 bytes.
    const uint32_t lead = phase == 0 ? 0 : 32 - phase;
    m_copy = static_cast<uint8_t*>(
        AU::MemoryMgr::Malign(g_DefaultPoolId, size + (phase == 0 ? 0 : 31), 32));
    if (m_copy == nullptr) {
        if (result != nullptr) *result = AU_InsufficientMemory;
        return nullptr;
    }
    uint8_t* data = m_copy + lead;
    uint32_t bytesRead = 0;
    // A read error and a short bank both end as AU_InvalidFile, and the bytes read so far stay
    // consumed.
    if (Read(data, size, bytesRead) != AU_Success || bytesRead < size) {
        FreeCopy();
        if (result != nullptr) *result = AU_InvalidFile;
        return nullptr;
    }
    return data;
}

void CAuBankStreamReader::FreeCopy() {
    if (m_copy != nullptr) AU::MemoryMgr::Falign(g_DefaultPoolId, m_copy);
    m_copy = nullptr;
}
