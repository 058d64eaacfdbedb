// Streamed Vorbis.
#include "audio/engine/objects/SrcFileVorbis.h"

#include <algorithm>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioLog.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/PlaybackInstance.h"

namespace {

// Decodes streamed Vorbis to float frames. StartStream lets the base class read the WAVE header,
// then feeds the decoder until its own headers are read; GetBuffer fails before that. During
// playback the decoder pulls bytes through FeedNext. Jumps go to an entry of the seek table at or
// before the target, and the decoder is restarted so that nothing from the old position is mixed
// in. Loops are turned in GetBuffer by frame, not in TakeBuffer by byte.
constexpr uint32_t kFileVorbisFrames = 1024;  // per buffer handed out

}  // namespace

IAuSoftwareCodec* CAuSrcFileVorbis::Create(CAuPlaybackInstance* instance) {
    return AuNew<CAuSrcFileVorbis>(g_LEngineDefaultPoolId, instance);
}

CAuSrcFileVorbis::~CAuSrcFileVorbis() {
    FreeDecodeBuffer();
}

// Ends the decoder and seek table as well as the buffer. StopStream and the destructor both come
// here, so the pointer is cleared to avoid a second free.
void CAuSrcFileVorbis::FreeDecodeBuffer() {
    m_decoder.Term();
    m_seekTable.Term();
    if (m_pDecoded != nullptr) AU::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pDecoded);
    m_pDecoded = nullptr;
}

void CAuSrcFileVorbis::StopStream() {
    FreeDecodeBuffer();
    CAuSrcFileBase::StopStream();
}

AURESULT CAuSrcFileVorbis::ParseHeader(const AuWaveHeader& header, const AuWaveFormat& format) {
    // The order matters: AuReadVorbisFormat fills m_totalFrames, which the seek table's Init then
    // takes.
    if (AuReadVorbisFormat(header, format, m_totalFrames) != AU_Success ||
        m_seekTable.Init(header.seekTable, header.seekSize, header.dataSize, m_totalFrames) !=
            AU_Success) {
        return AU_InvalidFile;
    }
    m_channels = format.channels;
    SetLoop(header);
    if (!(m_loopStart <= m_loopEnd && m_loopEnd < m_totalFrames)) return AU_InvalidFile;
    // The stream reads straight through; the source moves it at the loop end
    // frame, which no byte of the file marks.
    m_loopStartByte = header.dataOffset + m_seekTable[m_seekTable.Find(m_loopStart)].byteOffset;
    // Keeps TakeBuffer from cutting at a loop end. If the file's last buffer sets m_endOfData
    // while looping, MoveStream clears it again.
    m_loopEndByte = 0xFFFFFFFF;
    m_throughput = static_cast<float>(format.bytesPerSecond) / 1000.0f;
    m_minimalBuffer = 1;
    AuAudioFormat decoded;
    AuSampleFormat(decoded, m_sampleRate, m_channelMask, 32, 4, AU_FLOAT, AU_NONINTERLEAVED);
    m_pInstance->SetSourceFormat(decoded.sampleRate, decoded.packed);
    if (m_decoder.Init(m_channels, m_sampleRate, m_channelMask) != AU_Success) return AU_Fail;
    m_pDecoded = static_cast<float*>(AU::MemoryMgr::Malloc(
        g_LEngineDefaultPoolId, kFileVorbisFrames * m_channels * sizeof(float)));
    return m_pDecoded != nullptr ? AU_Success : AU_Fail;
}

// The entry may start before the frame; Reposition passes the difference to the instance as frames
// to skip.
void CAuSrcFileVorbis::FindFileOffset(uint32_t frame, uint32_t& outFrame, uint32_t& outByte) const {
    const AuVorbisSeekEntry& entry = m_seekTable[m_seekTable.Find(frame)];
    outFrame = entry.frame;
    outByte = m_dataStart + entry.byteOffset;
}

// Unlike Reposition, this moves only the bytes: the current frame, the loops completed and the
// instance's pending skip stay as they are.
void CAuSrcFileVorbis::MoveStream(uint32_t byteOffset) {
    ReleaseStreamBuffer();
    m_bridgeFill = 0;
    m_endOfData = false;
    int64_t reached = 0;
    if (m_pStream != nullptr) (void)m_pStream->SetPosition(byteOffset, AU::AuMoveBegin, &reached);
    reached = std::clamp<int64_t>(reached, 0, byteOffset);
    m_fileOffset = static_cast<uint64_t>(reached);
    m_skipBytes = byteOffset - static_cast<uint32_t>(reached);
}

AURESULT CAuSrcFileVorbis::FeedNext(void* context, CAuVorbisDecoder& decoder) {
    auto* self = static_cast<CAuSrcFileVorbis*>(context);
    const AURESULT bytes = self->NextBytes();
    if (bytes != AU_DataReady) return bytes;
    if (!decoder.Feed(self->m_pData, self->m_remaining)) return AU_Fail;
    // The decoder is given the whole buffer at once, so the next call fetches a new one.
    self->m_pData += self->m_remaining;
    self->m_dataByte += self->m_remaining;
    self->m_remaining = 0;
    return AU_DataReady;
}

AURESULT CAuSrcFileVorbis::StartStream() {
    const AURESULT header = CAuSrcFileBase::StartStream();
    // Once the Vorbis headers are read, further calls end here.
    if (header != AU_Success || m_decoder.HeadersRead()) return header;
    // The Vorbis headers open the data: a seek asked with the start waits
    // for them.
    AURESULT headers = m_decoder.ReadHeaders();
    while (headers == AU_NoDataReady) {
        const AURESULT fed = FeedNext(this, m_decoder);
        // The headers may span several stream buffers. What was fed so far counts, and the next
        // call continues from there.
        if (fed == AU_NoDataReady) return AU_FormatNotReady;
        // Leaves headers at AU_NoDataReady, so data that ends or fails too early is refused below.
        if (fed != AU_DataReady) break;
        headers = m_decoder.ReadHeaders();
    }
    if (headers != AU_Success) {
        AudioLogErrorPrintf("streamed Vorbis media %u: stream headers refused",
                            MediaIdOf(m_pInstance));
        return AU_InvalidFile;
    }
    m_failed = false;
    if (m_seekDeferred) {
        m_seekDeferred = false;
        Reposition(m_deferredSeek);
        m_decoder.Restart();
        // Reposition has already given the instance the frames to skip; dropping them in the
        // decoder too would count them twice.
        m_dropFrames = 0;
    }
    return AU_Success;
}

AURESULT CAuSrcFileVorbis::Seek() {
    if (!m_headerParsed) return AU_Fail;
    if (!m_decoder.HeadersRead()) {
        // Asked before the decoder is set up: the stream goes back for the
        // headers first.
        m_deferredSeek = ComputeSeekPosition();
        m_seekDeferred = true;
        MoveStream(m_dataStart);
        return AU_Success;
    }
    const AURESULT result = CAuSrcFileBase::Seek();
    // The decoder still holds data from the old position, so it starts afresh on the bytes at the
    // new one.
    m_decoder.Restart();
    m_dropFrames = 0;
    return result;
}

AURESULT CAuSrcFileVorbis::ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) {
    const AURESULT result = CAuSrcFileBase::ResumeFromVirtual(behavior, seekPending);
    // Resume keeps the unread bytes, so the decoder's state still fits them; the other behaviors
    // have moved the stream.
    if (behavior != AuVirtualQueue_Resume && m_decoder.HeadersRead()) {
        m_decoder.Restart();
        m_dropFrames = 0;
    }
    return result;
}

void CAuSrcFileVorbis::GetBuffer(AuMixBuffer& buffer) {
    buffer.data = nullptr;
    buffer.validFrames = 0;
    if (m_pDecoded == nullptr || m_failed || !m_decoder.HeadersRead()) {
        buffer.state = AU_Fail;
        return;
    }
    const uint32_t end = PassEnd();
    if (m_currentFrame >= end) {
        buffer.state = AU_NoMoreData;
        return;
    }
    // Ending at the pass end keeps frames past the loop end out of the buffer.
    const uint32_t wanted =
        std::min<uint32_t>({buffer.maxFrames, kFileVorbisFrames, end - m_currentFrame});
    uint32_t filled = 0;
    const AURESULT result =
        m_decoder.Fill(m_pDecoded, wanted, filled, m_dropFrames, FeedNext, this);
    if (result == AU_NoDataReady) {
        if (filled == 0) {
            buffer.state = AU_NoDataReady;
            return;
        }
    } else if (result != AU_DataReady) {
        AudioLogErrorPrintf("streamed Vorbis media %u: the stream does not decode at frame %u",
                            MediaIdOf(m_pInstance), m_currentFrame + filled);
        // Frames decoded before the failure still go out; the next call then answers AU_Fail at
        // the top.
        m_failed = true;
        if (filled == 0) {
            buffer.state = AU_Fail;
            return;
        }
    }
    // Worked out before SubmitBuffer, from the position and loop count this buffer was decoded
    // for. With loop end 999 and current frame 500, 500 frames wrap and 499 do not.
    const bool wraps = m_loopCount != 1 && m_currentFrame + filled > m_loopEnd;
    SubmitBuffer(m_pDecoded, filled, buffer);
    if (wraps && buffer.state == AU_DataReady) {
        const AuVorbisSeekEntry& entry = m_seekTable[m_seekTable.Find(m_loopStart)];
        MoveStream(m_dataStart + entry.byteOffset);
        m_decoder.Restart();
        // The seek entry may lie before the loop start: for loop start 1000 and an entry at 896,
        // the decoder is given 104 frames to drop.
        m_dropFrames = m_loopStart - entry.frame;
        ++m_loopsCompleted;
    }
}
