// Vorbis media in memory.
#include "audio/engine/objects/SrcBankVorbis.h"

#include <algorithm>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioLog.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/PlaybackInstance.h"

namespace {

// Plays a Vorbis stream held in memory. StartStream checks the media, feeds the decoder until the
// stream's headers are read and allocates the planar output; GetBuffer then has the decoder fill
// that output, pulling bytes through FeedNext as it needs them. The current frame, the read offset
// and the decoder must agree, so whatever moves the frame without decoding either calls RestartAt
// or sets m_restartPending for the next GetBuffer. A decode failure stays in m_failed until the
// next StartStream.
constexpr uint32_t kBankVorbisFrames = 1024;     // per buffer handed out
constexpr uint32_t kBankVorbisFeedBytes = 4096;  // about a page

}  // namespace

IAuSoftwareCodec* CAuSrcBankVorbis::Create(CAuPlaybackInstance* instance) {
    return AuNew<CAuSrcBankVorbis>(g_LEngineDefaultPoolId, instance);
}

CAuSrcBankVorbis::~CAuSrcBankVorbis() {
    StopStream();
}

AURESULT CAuSrcBankVorbis::StartStream() {
    if (AcquireMedia() != AU_Success) return AU_Fail;
    AuWaveHeader header;
    AuWaveFormat format;
    // The order of the checks matters: AuReadVorbisFormat fills in m_totalFrames, which the seek
    // table's Init then takes.
    if (AuParseWaveHeader(m_pMedia, m_mediaSize, header, &m_markers) != AU_Success ||
        AuReadWaveFormat(header, format) != AU_Success || AuCheckWaveFormat(format) != AU_Success ||
        AuReadVorbisFormat(header, format, m_totalFrames) != AU_Success ||
        header.dataSize > m_mediaSize - header.dataOffset ||
        m_seekTable.Init(header.seekTable, header.seekSize, header.dataSize, m_totalFrames) !=
            AU_Success) {
        AudioLogErrorPrintf("Vorbis media %u: WAVE header refused", MediaIdOf(m_pInstance));
        return AU_InvalidFile;
    }
    m_channels = format.channels;
    m_sampleRate = format.sampleRate;
    m_channelMask = format.channelMask;
    m_dataStart = header.dataOffset;
    m_dataSize = header.dataSize;
    SetLoop(header);
    // The data ends the media, but for the pad byte of an odd size.
    const uint32_t padded = header.dataSize + (header.dataSize & 1);
    if (!(m_loopStart <= m_loopEnd && m_loopEnd < m_totalFrames) ||
        (header.dataOffset + header.dataSize != m_mediaSize &&
         header.dataOffset + padded != m_mediaSize)) {
        return AU_Fail;
    }
    if (m_decoder.Init(m_channels, m_sampleRate, m_channelMask) != AU_Success) return AU_Fail;
    m_readByte = 0;
    AURESULT headers = m_decoder.ReadHeaders();
    // Feeds one chunk at a time until the headers are complete. If the data runs out first,
    // headers is still AU_NoDataReady and the media is refused below.
    while (headers == AU_NoDataReady && FeedNext(this, m_decoder) == AU_DataReady) {
        headers = m_decoder.ReadHeaders();
    }
    if (headers != AU_Success) {
        AudioLogErrorPrintf("Vorbis media %u: stream headers refused", MediaIdOf(m_pInstance));
        m_decoder.Term();
        return AU_InvalidFile;
    }
    m_pDecoded = static_cast<float*>(AU::MemoryMgr::Malloc(
        g_LEngineDefaultPoolId, kBankVorbisFrames * m_channels * sizeof(float)));
    if (m_pDecoded == nullptr) return AU_Fail;
    AuAudioFormat decoded;
    // Planar output: the block align of 4 is one float of one channel, whatever the channel count.
    // WriteFormat does not fit, as it describes interleaved integers.
    AuSampleFormat(decoded, m_sampleRate, m_channelMask, 32, 4, AU_FLOAT, AU_NONINTERLEAVED);
    m_pInstance->SetSourceFormat(decoded.sampleRate, decoded.packed);
    m_currentFrame = 0;
    m_dropFrames = 0;
    m_failed = false;
    if (m_pInstance->IsSeekPending()) return Seek();
    return AU_Success;
}

void CAuSrcBankVorbis::StopStream() {
    m_decoder.Term();
    m_seekTable.Term();
    if (m_pDecoded != nullptr) AU::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pDecoded);
    m_pDecoded = nullptr;
    m_markers.Term();
    ReleaseMedia();
}

// Gives the decoder its next chunk, shorter at the end of the data. The read offset moves only
// once Feed has taken the bytes.
AURESULT CAuSrcBankVorbis::FeedNext(void* context, CAuVorbisDecoder& decoder) {
    auto* self = static_cast<CAuSrcBankVorbis*>(context);
    if (self->m_readByte >= self->m_dataSize) return AU_NoMoreData;
    const uint32_t size = std::min(kBankVorbisFeedBytes, self->m_dataSize - self->m_readByte);
    if (!decoder.Feed(self->m_pMedia + self->m_dataStart + self->m_readByte, size)) return AU_Fail;
    self->m_readByte += size;
    return AU_DataReady;
}

// The current frame is set to the target at once, while the decoder starts at the earlier page:
// for frame 5000 and a page at 4096, m_dropFrames is 904.
void CAuSrcBankVorbis::RestartAt(uint32_t frame) {
    const AuVorbisSeekEntry& entry = m_seekTable[m_seekTable.Find(frame)];
    m_decoder.Restart();
    m_readByte = entry.byteOffset;
    m_currentFrame = frame;
    m_dropFrames = frame > entry.frame ? frame - entry.frame : 0;
    m_restartPending = false;
}

void CAuSrcBankVorbis::GetBuffer(AuMixBuffer& buffer) {
    buffer.data = nullptr;
    buffer.validFrames = 0;
    if (m_pDecoded == nullptr || m_failed) {
        buffer.state = AU_Fail;
        return;
    }
    const uint32_t end = PassEnd();
    if (m_currentFrame >= end) {
        buffer.state = AU_NoMoreData;
        return;
    }
    // Restarting here rather than at each skip means that a run of time skips costs a single
    // restart.
    if (m_restartPending) RestartAt(m_currentFrame);
    const uint32_t wanted =
        std::min<uint32_t>({buffer.maxFrames, kBankVorbisFrames, end - m_currentFrame});
    uint32_t filled = 0;
    const AURESULT result =
        m_decoder.Fill(m_pDecoded, wanted, filled, m_dropFrames, FeedNext, this);
    if (result != AU_DataReady) {
        // Damaged, or shorter than its header says: the frames decoded go
        // out, and the next call ends the voice.
        AudioLogErrorPrintf("Vorbis media %u: the stream does not decode at frame %u",
                            MediaIdOf(m_pInstance), m_currentFrame + filled);
        m_failed = true;
        if (filled == 0) {
            buffer.state = AU_Fail;
            return;
        }
    }
    // Worked out before SubmitBuffer, which changes both the frame and the count. With a count of
    // 2 it goes down to 1 at the wrap, and a later test would miss that the decoder has to return
    // to the loop start.
    const bool wraps = m_loopCount != 1 && m_currentFrame + filled > m_loopEnd;
    SubmitBuffer(m_pDecoded, filled, buffer);
    if (wraps && buffer.state == AU_DataReady) RestartAt(m_loopStart);
}

// The base class moves only the frame, perhaps back to the loop start; the decoder is still at the
// old place.
AURESULT CAuSrcBankVorbis::TimeSkip(uint32_t& frames) {
    const AURESULT result = CAuSrcBaseEx::TimeSkip(frames);
    m_restartPending = true;
    return result;
}

AURESULT CAuSrcBankVorbis::StopLooping() {
    m_loopCount = 1;
    return AU_Success;
}

AURESULT CAuSrcBankVorbis::Seek() {
    // Refused before ComputeSeekPosition runs, so the instance's seek request stays pending.
    if (!m_decoder.HeadersRead()) return AU_Fail;
    const uint32_t target = ComputeSeekPosition();
    // Lands on the page's own frame, so the decoder drops nothing. For a target of 5000 and a page
    // at 4096, the current frame is 4096 and the instance gets 904 to skip.
    RestartAt(m_seekTable[m_seekTable.Find(target)].frame);
    m_pInstance->SetPendingSkip(target - m_currentFrame);
    return AU_Success;
}

AURESULT CAuSrcBankVorbis::ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) {
    if (behavior == AuVirtualQueue_FromBeginning) {
        m_loopCount = m_pInstance->LoopCount();
        m_currentFrame = 0;
        m_restartPending = true;
    } else if (behavior == AuVirtualQueue_FromElapsedTime) {
        if (seekPending) return Seek();
        m_restartPending = true;
    }
    return AU_Success;
}
