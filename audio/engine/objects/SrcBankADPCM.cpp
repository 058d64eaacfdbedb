// ADPCM media in memory.
#include "audio/engine/objects/SrcBankADPCM.h"

#include <algorithm>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioLog.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/AdpcmDecoder.h"
#include "audio/engine/objects/PlaybackInstance.h"

namespace {

// Plays block-compressed ADPCM media held in memory. StartStream takes the media, checks its
// header and sets the format, length and loop; GetBuffer then decodes the blocks around the
// current frame into one reused 16-bit buffer and passes it to SubmitBuffer, which moves the frame
// and wraps loops. Decoding has to begin at a block's start, so seeks and resumes by elapsed time
// step back to one through AlignToBlock and leave the remainder to the instance as a pending skip.
constexpr uint32_t kAdpcmDecodeFrames = 256;

}  // namespace

IAuSoftwareCodec* CAuSrcBankADPCM::Create(CAuPlaybackInstance* instance) {
    return AuNew<CAuSrcBankADPCM>(g_LEngineDefaultPoolId, instance);
}

CAuSrcBankADPCM::~CAuSrcBankADPCM() {
    StopStream();
}

AURESULT CAuSrcBankADPCM::StartStream() {
    if (AcquireMedia() != AU_Success) return AU_Fail;
    AuWaveHeader header;
    AuWaveFormat format;
    if (AuParseWaveHeader(m_pMedia, m_mediaSize, header, &m_markers) != AU_Success ||
        AuReadWaveFormat(header, format) != AU_Success || format.formatTag != AU_WAVE_TAG_ADPCM ||
        AuCheckWaveFormat(format) != AU_Success ||
        format.blockAlign != AU_ADPCM_BLOCK_BYTES * format.channels ||
        header.dataSize > m_mediaSize - header.dataOffset) {
        AudioLogErrorPrintf("ADPCM media %u: WAVE header refused", MediaIdOf(m_pInstance));
        return AU_InvalidFile;
    }
    m_channels = format.channels;
    m_blockAlign = format.blockAlign;
    m_sampleRate = format.sampleRate;
    m_channelMask = format.channelMask;
    // Whole blocks only: a partial last block is not played.
    m_totalFrames = header.dataSize / m_blockAlign * AU_ADPCM_BLOCK_FRAMES;
    m_dataStart = header.dataOffset;
    // Comes after m_totalFrames is set: without a header loop the region ends at m_totalFrames -
    // 1.
    SetLoop(header);
    if (!(m_loopStart <= m_loopEnd && m_loopEnd < m_totalFrames) ||
        header.dataOffset + header.dataSize != m_mediaSize) {
        return AU_Fail;
    }
    // Describes the decoded samples, not the blocks: stereo gives a block align of 4 here, against
    // 72 in the media.
    WriteFormat(16, 2 * m_channels);
    m_currentFrame = 0;
    if (m_pInstance->IsSeekPending()) return Seek();
    return AU_Success;
}

void CAuSrcBankADPCM::StopStream() {
    if (m_pDecoded != nullptr) AU::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pDecoded);
    m_pDecoded = nullptr;
    m_markers.Term();
    ReleaseMedia();
}

void CAuSrcBankADPCM::GetBuffer(AuMixBuffer& buffer) {
    const uint32_t end = PassEnd();
    buffer.data = nullptr;
    buffer.validFrames = 0;
    if (m_pMedia == nullptr || m_currentFrame >= end) {
        buffer.state = m_pMedia == nullptr ? AU_Fail : AU_NoMoreData;
        return;
    }
    // Allocated on first use and kept until StopStream. The next call decodes over it, so frames
    // handed out last only until then.
    if (m_pDecoded == nullptr) {
        m_pDecoded = static_cast<int16_t*>(AU::MemoryMgr::Malloc(
            g_LEngineDefaultPoolId, kAdpcmDecodeFrames * m_channels * sizeof(int16_t)));
        if (m_pDecoded == nullptr) {
            buffer.state = AU_Fail;
            return;
        }
    }
    // The current frame sits on a block's start unless a time skip left it
    // inside one; a loop end inside a block ends the pass there.
    const uint32_t first = m_currentFrame % AU_ADPCM_BLOCK_FRAMES;
    // Leaves room for the frames decoded ahead of the current one: with first at 10 and no tighter
    // limit, 256 - 10 = 246 frames go out.
    const uint32_t frames =
        std::min<uint32_t>({buffer.maxFrames, end - m_currentFrame, kAdpcmDecodeFrames - first});
    const uint32_t firstBlock = m_currentFrame / AU_ADPCM_BLOCK_FRAMES;
    // Rounds up to whole blocks. The decode buffer must therefore hold a whole number of blocks,
    // or the last one would run past its end.
    const uint32_t blocks = (first + frames + AU_ADPCM_BLOCK_FRAMES - 1) / AU_ADPCM_BLOCK_FRAMES;
    for (uint32_t b = 0; b < blocks; ++b) {
        AuDecodeAdpcmBlock(m_pMedia + m_dataStart + (firstBlock + b) * m_blockAlign, m_channels,
                           m_pDecoded + b * AU_ADPCM_BLOCK_FRAMES * m_channels);
    }
    SubmitBuffer(m_pDecoded + first * m_channels, frames, buffer);
}

AURESULT CAuSrcBankADPCM::StopLooping() {
    m_loopCount = 1;
    return AU_Success;
}

void CAuSrcBankADPCM::AlignToBlock() {
    const uint32_t skip = m_currentFrame % AU_ADPCM_BLOCK_FRAMES;
    m_currentFrame -= skip;
    if (m_pInstance != nullptr) m_pInstance->SetPendingSkip(skip);
}

// A target past the media gives m_totalFrames, itself a multiple of the block length, so alignment
// leaves it there and the next GetBuffer answers AU_NoMoreData.
AURESULT CAuSrcBankADPCM::Seek() {
    m_currentFrame = ComputeSeekPosition();
    AlignToBlock();
    return AU_Success;
}

AURESULT CAuSrcBankADPCM::ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) {
    if (behavior == AuVirtualQueue_FromBeginning) {
        m_currentFrame = 0;
        m_loopCount = m_pInstance->LoopCount();
    } else if (behavior == AuVirtualQueue_FromElapsedTime) {
        if (seekPending) return Seek();
        // Time skips move the frame without regard to blocks, so it can stand inside one here.
        AlignToBlock();
    }
    return AU_Success;
}
