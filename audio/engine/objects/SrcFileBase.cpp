// Streamed sources: the stream, its buffers, loops, seeks and virtual voices.
#include "audio/engine/objects/SrcFileBase.h"

#include <algorithm>
#include <cwchar>

#include "audio/engine/core/AudioLog.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/SourceDescriptor.h"
#include "tov/Log/Log.h"

namespace {

// Feeds the derived sources the data bytes of a streamed file in playing order. StartStream opens
// the stream and reads the header from the bank's prefetched head or the first stream buffer.
// After that NextBytes fetches buffers and TakeBuffer cuts them at the pass end, sending the
// stream back to the loop start while passes remain. A stream may land before the position asked
// for, so m_fileOffset records where it really is and m_skipBytes how much to drop; the two must
// change together. Seeks and most returns from virtual go through Reposition, which discards
// buffered bytes first.
constexpr uint32_t kStreamBufferBytes = 2048;
constexpr uint32_t kMaxNameBytes = 260;

// Our stream manager takes narrow names; the game's are wide. Characters
// outside ASCII are written as UTF-8. False when the name does not fit.
bool NarrowFileName(const wchar_t* wide, char* out, uint32_t capacity) {
    uint32_t used = 0;
    for (; *wide != 0; ++wide) {
        const uint32_t c = static_cast<uint32_t>(*wide);
        char bytes[4];
        uint32_t count = 0;
        if (c < 0x80) {
            bytes[count++] = static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte takes the upper bits and the next byte the lower six: 0xE9 becomes C3
            // A9.
            bytes[count++] = static_cast<char>(0xC0 | (c >> 6));
            bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes[count++] = static_cast<char>(0xE0 | (c >> 12));
            bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes[count++] = static_cast<char>(0xF0 | ((c >> 18) & 0x07));
            bytes[count++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        // The extra 1 keeps room for the closing zero, so 260 bytes hold at most 259 of name. The
        // test covers the whole character, so none is written in part.
        if (used + count + 1 > capacity) return false;
        for (uint32_t i = 0; i < count; ++i) out[used++] = bytes[i];
    }
    out[used] = 0;
    return true;
}

// A streamed file the game named (an external source's) that cannot play
// is said in the program's log by its name; the engine's own media only in
// the audio log.
void SayRefusedFile(const CAuPlaybackInstance* instance, const char* why) {
    const CAuSourceDescriptor* source = instance != nullptr ? instance->SourceDescriptor() : nullptr;
    const wchar_t* name = source != nullptr ? source->FileName() : nullptr;
    char narrow[kMaxNameBytes];
    if (name == nullptr || !NarrowFileName(name, narrow, kMaxNameBytes)) return;
    TOV_LOG(tov::kLogErr1, "sound engine: the file \"%s\" does not play: %s", narrow, why);
}

}  // namespace

// Covers a source destroyed without StopStream; a granted buffer goes back before the stream is
// destroyed.
CAuSrcFileBase::~CAuSrcFileBase() {
    if (m_pStream != nullptr) {
        ReleaseStreamBuffer();
        m_pStream->Destroy();
        m_pStream = nullptr;
    }
}

AURESULT CAuSrcFileBase::OpenStream() {
    const CAuSourceDescriptor* source =
        m_pInstance != nullptr ? m_pInstance->SourceDescriptor() : nullptr;
    AU::IAuStreamMgr* manager = AU::IAuStreamMgr::m_pStreamMgr;
    if (source == nullptr || manager == nullptr) return AU_Fail;
    AU::AuFileSystemFlags flags;
    flags.codecId = source->CodecId();
    flags.sourceFlags = source->Flags();
    AU::AuAutoStmHeuristics heuristics;
    // Still 0 when a new source first opens its stream, since the header is unread;
    // UpdateHeuristics sends the real figure after ParseHeader.
    heuristics.throughput = m_throughput;
    // Clamped before the cast, because converting a float outside the range of uint8_t is
    // undefined.
    heuristics.priority = static_cast<uint8_t>(std::clamp(m_pInstance->Priority(), 0.0f, 100.0f));
    AU::AuAutoStmBufSettings buffers;
    buffers.minBufferSize = kStreamBufferBytes;
    AURESULT result = AU_Fail;
    // A file name wins over a file id. With neither, result stays AU_Fail.
    if (const wchar_t* name = source->FileName(); name != nullptr) {
        char narrow[kMaxNameBytes];
        if (!NarrowFileName(name, narrow, kMaxNameBytes)) return AU_Fail;
        result = manager->CreateAutoByName(narrow, &flags, heuristics, &buffers, m_pStream, false);
    } else if (source->SourceType() == AuSourceType_File &&
               source->FileId() != CAuSourceDescriptor::kUnset) {
        result = manager->CreateAutoByID(source->FileId(), &flags, heuristics, &buffers, m_pStream,
                                         false);
    }
    if (result != AU_Success || m_pStream == nullptr) {
        // StartStream tests this pointer to decide whether to open, so it must be null after a
        // failure for a later call to try again.
        m_pStream = nullptr;
        return AU_Fail;
    }
    return AU_Success;
}

AURESULT CAuSrcFileBase::ReadHeader(const uint8_t* data, uint32_t size) {
    AuWaveHeader header;
    AuWaveFormat format;
    if (AuParseWaveHeader(data, size, header, &m_markers) != AU_Success ||
        AuReadWaveFormat(header, format) != AU_Success || AuCheckWaveFormat(format) != AU_Success) {
        AudioLogErrorPrintf("streamed media %u: WAVE header refused", MediaIdOf(m_pInstance));
        SayRefusedFile(m_pInstance, "its WAVE header is refused");
        return AU_InvalidFile;
    }
    // These fields are set before ParseHeader because the derived sources compute sizes, loop
    // bytes and throughput from them.
    m_dataStart = header.dataOffset;
    m_dataEndByte = header.dataOffset + header.dataSize;
    m_sampleRate = format.sampleRate;
    m_channelMask = format.channelMask;
    m_blockAlign = format.blockAlign;
    const AURESULT result = ParseHeader(header, format);
    if (result != AU_Success) {
        AudioLogErrorPrintf("streamed media %u: format or loop refused", MediaIdOf(m_pInstance));
        SayRefusedFile(m_pInstance, "its format or loop is refused");
        return result;
    }
    m_headerParsed = true;
    m_currentFrame = 0;
    (void)m_pStream->SetMinimalBufferSize(m_minimalBuffer);
    // Comes after ParseHeader, which sets the throughput and loop bytes sent here.
    UpdateHeuristics();
    return AU_Success;
}

void CAuSrcFileBase::UpdateHeuristics() {
    if (m_pStream == nullptr) return;
    AU::AuAutoStmHeuristics heuristics;
    m_pStream->GetHeuristics(heuristics);
    heuristics.throughput = m_throughput;
    // A count of 1 is the last pass; any other value, 0 included, counts as looping. Without a
    // loop both bounds go out as 0.
    const bool loops = m_loopCount != 1;
    heuristics.loopStart = loops ? m_loopStartByte : 0;
    heuristics.loopEnd = loops ? m_loopEndByte : 0;
    m_pStream->SetHeuristics(heuristics);
}

// Can be called again after AU_FormatNotReady: the open stream is kept and only the wait for the
// header is repeated.
AURESULT CAuSrcFileBase::StartStream() {
    if (m_pStream == nullptr) {
        const AURESULT opened = OpenStream();
        if (opened != AU_Success) return opened;
        const CAuSourceDescriptor* source = m_pInstance->SourceDescriptor();
        // With a seek pending the head is not used, since playback will not begin at the file's
        // start.
        if (source->HasPrefetch() && !m_pInstance->IsSeekPending() &&
            AcquireMedia() == AU_Success) {
            // The bank holds the file's head: its first buffer, read already.
            const AURESULT header = ReadHeader(m_pMedia, m_mediaSize);
            if (header != AU_Success) return header;
            // The stream carries on where the head ends. If the head is 5000 bytes and the stream
            // lands at 4096, the first 904 bytes it delivers are dropped.
            int64_t reached = 0;
            (void)m_pStream->SetPosition(m_mediaSize, AU::AuMoveBegin, &reached);
            reached = std::clamp<int64_t>(reached, 0, m_mediaSize);
            m_fileOffset = static_cast<uint64_t>(reached);
            m_skipBytes = m_mediaSize - static_cast<uint32_t>(reached);
            if (m_dataStart < m_mediaSize) {
                // Called after m_fileOffset and m_skipBytes are set, because a loop that ends
                // inside the head makes TakeBuffer move the stream and replace both.
                TakeBuffer(m_pMedia + m_dataStart, m_mediaSize - m_dataStart, m_dataStart, false);
            }
            // These bytes belong to the bank, so m_holdsBuffer stays false and ReleaseStreamBuffer
            // returns nothing to the stream for them.
            m_bufferIsPrefetch = true;
            m_pStream->Start();
            return AU_Success;
        }
        m_pStream->Start();
    }
    if (m_headerParsed) return AU_Success;
    void* data = nullptr;
    uint32_t size = 0;
    const AURESULT got = m_pStream->GetBuffer(data, size, false);
    if (got == AU_NoDataReady) return AU_FormatNotReady;
    if (got != AU_DataReady && got != AU_NoMoreData) return AU_Fail;
    // Set before the header is read, so that a refused header still gives the buffer back.
    m_holdsBuffer = true;
    const AURESULT header = ReadHeader(static_cast<const uint8_t*>(data), size);
    if (header != AU_Success) {
        ReleaseStreamBuffer();
        return header;
    }
    if (m_pInstance->IsSeekPending()) {
        ReleaseStreamBuffer();
        m_fileOffset = size;
        // Seek is virtual: the Vorbis source first sends the stream back for its own headers and
        // seeks later.
        return Seek();
    }
    m_fileOffset = size;
    const uint32_t skip = std::min(m_dataStart, size);
    // The data may begin beyond this buffer: with a data start of 3000 and 2048 bytes read, 952
    // more are dropped from what follows.
    m_skipBytes = m_dataStart - skip;
    TakeBuffer(static_cast<const uint8_t*>(data) + skip, size - skip, skip,
               got == AU_NoMoreData);
    return AU_Success;
}

void CAuSrcFileBase::TakeBuffer(const uint8_t* data, uint32_t size, uint64_t start,
                                bool lastOfFile) {
    const bool lastPass = m_loopCount == 1;
    // The last pass runs to the end of the data, earlier ones to the loop end.
    const uint64_t limit = lastPass ? m_dataEndByte : m_loopEndByte;
    if (start + size >= limit) {
        // With a limit of 10000, a buffer of 2048 bytes from 9000 keeps 1000. A start at or past
        // the limit gives 0 instead of a wrapped unsigned difference.
        size = start < limit ? static_cast<uint32_t>(limit - start) : 0;
        if (lastPass) {
            // NextBytes looks at this flag only after the remaining bytes are used up, so the cut
            // buffer still plays.
            m_endOfData = true;
        } else {
            // Loop here, not at the end of the buffer: what follows the loop
            // end in the file is never heard while looping.
            int64_t reached = 0;
            (void)m_pStream->SetPosition(m_loopStartByte, AU::AuMoveBegin, &reached);
            // The clamp keeps the subtraction below from wrapping, whatever position is reported.
            reached = std::clamp<int64_t>(reached, 0, m_loopStartByte);
            m_fileOffset = static_cast<uint64_t>(reached);
            m_skipBytes = m_loopStartByte - static_cast<uint32_t>(reached);
            // Counts when the stream is turned, which is before the bytes up to the loop end are
            // played.
            ++m_loopsCompleted;
            if (m_loopCount == 2) {
                // The next pass is the last: the stream need not read around
                // the loop any more.
                AU::AuAutoStmHeuristics heuristics;
                m_pStream->GetHeuristics(heuristics);
                heuristics.loopStart = heuristics.loopEnd = 0;
                m_pStream->SetHeuristics(heuristics);
            }
        }
    } else if (lastOfFile) {
        m_endOfData = true;  // the file is shorter than its header says
    }
    m_pData = data;
    m_remaining = size;
    m_dataByte = start;
}

AURESULT CAuSrcFileBase::NextBytes() {
    // A stream may hand back buffers emptied by the skip or the cut: a few
    // in a row are taken, then the buffer is given up for this call.
    for (uint32_t attempt = 0; attempt < 8; ++attempt) {
        // Bytes in hand come before the end flag and before a new request, so a partly read buffer
        // is finished first.
        if (m_remaining > 0) return AU_DataReady;
        if (m_endOfData) return AU_NoMoreData;
        if (m_pStream == nullptr) return AU_Fail;
        ReleaseStreamBuffer();
        void* data = nullptr;
        uint32_t size = 0;
        const AURESULT got = m_pStream->GetBuffer(data, size, false);
        if (got == AU_NoDataReady) return AU_NoDataReady;
        // AU_NoMoreData here can come with the file's last bytes, so it is handled as a buffer and
        // passed on as lastOfFile.
        if (got != AU_DataReady && got != AU_NoMoreData) return AU_Fail;
        m_holdsBuffer = true;
        const uint64_t start = m_fileOffset;
        // Advanced before TakeBuffer, which overwrites m_fileOffset and m_skipBytes when it turns
        // the loop.
        m_fileOffset += size;
        // A skip may outlast the buffer: 3000 bytes to drop and 2048 delivered leave 952 and an
        // empty buffer, so the loop asks again.
        const uint32_t skip = std::min(m_skipBytes, size);
        m_skipBytes -= skip;
        TakeBuffer(static_cast<const uint8_t*>(data) + skip, size - skip, start + skip,
                   got == AU_NoMoreData);
    }
    return m_remaining > 0 ? AU_DataReady : AU_NoDataReady;
}

// Harmless when no buffer is held. The bridge is left alone, because NextBytes calls this while
// half a frame or block waits there; callers that change position clear m_bridgeFill themselves.
void CAuSrcFileBase::ReleaseStreamBuffer() {
    if (m_holdsBuffer && m_pStream != nullptr) m_pStream->ReleaseBuffer();
    m_holdsBuffer = false;
    m_bufferIsPrefetch = false;
    m_pData = nullptr;
    m_remaining = 0;
}

void CAuSrcFileBase::ReleaseBuffer() {
    // A partly read buffer stays, since the next GetBuffer continues from m_pData.
    if (m_remaining == 0) ReleaseStreamBuffer();
}

void CAuSrcFileBase::StopStream() {
    if (m_pStream != nullptr) {
        // Drops m_pData before ReleaseMedia below, as it may point into the bank's head.
        ReleaseStreamBuffer();
        m_pStream->Destroy();
        m_pStream = nullptr;
    }
    m_markers.Term();
    ReleaseMedia();
}

AURESULT CAuSrcFileBase::StopLooping() {
    // Must come before UpdateHeuristics, which then sends no loop range; TakeBuffer also switches
    // to the end of the data.
    m_loopCount = 1;
    UpdateHeuristics();
    // Buffers read ahead around the loop are dropped: the stream reads on
    // from where this pass goes next.
    if (m_pStream != nullptr) {
        int64_t reached = 0;
        (void)m_pStream->SetPosition(static_cast<int64_t>(m_fileOffset), AU::AuMoveBegin, &reached);
        reached = std::clamp<int64_t>(reached, 0, static_cast<int64_t>(m_fileOffset));
        // Added, not assigned, because an earlier skip may be unfinished: 100 bytes still to drop
        // plus a landing 100 bytes early make 200.
        m_skipBytes += static_cast<uint32_t>(m_fileOffset - static_cast<uint64_t>(reached));
        m_fileOffset = static_cast<uint64_t>(reached);
    }
    return AU_Success;
}

// Two corrections apply here: m_skipBytes makes up for the stream landing early, in bytes, and the
// pending skip for the source starting early, in frames.
void CAuSrcFileBase::Reposition(uint32_t frame) {
    uint32_t reachedFrame = frame;
    uint32_t byteOffset = 0;
    FindFileOffset(frame, reachedFrame, byteOffset);
    ReleaseStreamBuffer();
    // Half a frame or block from the old position must not be joined to bytes from the new one.
    m_bridgeFill = 0;
    m_endOfData = false;
    int64_t reached = 0;
    if (m_pStream != nullptr) {
        (void)m_pStream->SetPosition(byteOffset, AU::AuMoveBegin, &reached);
    }
    reached = std::clamp<int64_t>(reached, 0, byteOffset);
    m_fileOffset = static_cast<uint64_t>(reached);
    m_skipBytes = byteOffset - static_cast<uint32_t>(reached);
    m_loopsCompleted = 0;
    UpdateHeuristics();
    m_currentFrame = reachedFrame;
    // If an ADPCM seek to frame 100 starts at frame 64, the instance is told to skip 36.
    if (m_pInstance != nullptr) m_pInstance->SetPendingSkip(frame - reachedFrame);
}

AURESULT CAuSrcFileBase::Seek() {
    Reposition(ComputeSeekPosition());
    return AU_Success;
}

void CAuSrcFileBase::SuspendForVirtual(AuVirtualQueueBehavior behavior) {
    if (m_pStream != nullptr) m_pStream->Stop();
    // Resume continues at the exact byte, so it keeps the buffer and the bridge. The other
    // behaviors reposition on return and can give the buffer back now.
    if (behavior != AuVirtualQueue_Resume) {
        ReleaseStreamBuffer();
        m_bridgeFill = 0;
    }
}

AURESULT CAuSrcFileBase::ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) {
    if (behavior == AuVirtualQueue_FromBeginning) {
        // Passes already played have used up the count. It is restored before Reposition, which
        // sends the loop range based on it.
        m_loopCount = m_pInstance->LoopCount();
        Reposition(0);
    } else if (behavior == AuVirtualQueue_FromElapsedTime) {
        if (seekPending) {
            (void)Seek();
        } else {
            Reposition(m_currentFrame);
        }
    }
    // Started only after any move, so reading begins at the new position; for Resume this is the
    // only step.
    if (m_pStream != nullptr) m_pStream->Start();
    return AU_Success;
}
