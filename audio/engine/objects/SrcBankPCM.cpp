// PCM media in memory.
#include "audio/engine/objects/SrcBankPCM.h"

#include <algorithm>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioLog.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/PlaybackInstance.h"

// Plays 16-bit PCM media held in memory without decoding or copying it. StartStream takes the
// media, accepts the header only if the samples can be read in place, and sets the format and
// loop; GetBuffer then points the mix buffer into the media at the current frame, and SubmitBuffer
// moves that frame and wraps loops. The media must stay held while a buffer handed out is in use,
// since StopStream lets it go. Any frame can start a buffer, so seeks and resumes just set the
// current frame.
IAuSoftwareCodec* CAuSrcBankPCM::Create(CAuPlaybackInstance* instance) {
    return AuNew<CAuSrcBankPCM>(g_LEngineDefaultPoolId, instance);
}

CAuSrcBankPCM::~CAuSrcBankPCM() {
    m_markers.Term();
}

AURESULT CAuSrcBankPCM::StartStream() {
    if (AcquireMedia() != AU_Success) return AU_Fail;
    AuWaveHeader header;
    AuWaveFormat format;
    if (AuParseWaveHeader(m_pMedia, m_mediaSize, header, &m_markers) != AU_Success ||
        AuReadWaveFormat(header, format) != AU_Success ||
        format.formatTag != AU_WAVE_TAG_EXTENSIBLE || AuCheckWaveFormat(format) != AU_Success ||
        format.bitsPerSample != 16 || format.blockAlign != format.channels * 2u ||
        header.dataSize > m_mediaSize - header.dataOffset ||
        // The kernels read the samples in place, as 16-bit words.
        reinterpret_cast<uintptr_t>(m_pMedia + header.dataOffset) % alignof(int16_t) != 0) {
        AudioLogErrorPrintf("PCM media %u: WAVE header refused", MediaIdOf(m_pInstance));
        return AU_InvalidFile;
    }
    m_blockAlign = format.blockAlign;
    m_sampleRate = format.sampleRate;
    m_channelMask = format.channelMask;
    m_totalFrames = header.dataSize / m_blockAlign;
    m_dataStart = header.dataOffset;
    SetLoop(header);
    // Empty media fails here too: with no frames, no loop end is below m_totalFrames.
    if (!(m_loopStart <= m_loopEnd && m_loopEnd < m_totalFrames) ||
        header.dataOffset + header.dataSize != m_mediaSize) {
        return AU_Fail;
    }
    WriteFormat(16, m_blockAlign);
    m_currentFrame = 0;
    if (m_pInstance->IsSeekPending()) return Seek();
    return AU_Success;
}

void CAuSrcBankPCM::StopStream() {
    m_markers.Term();
    ReleaseMedia();
}

void CAuSrcBankPCM::GetBuffer(AuMixBuffer& buffer) {
    const uint32_t end = PassEnd();
    if (m_pMedia == nullptr || m_currentFrame >= end) {
        buffer.validFrames = 0;
        buffer.data = nullptr;
        buffer.state = m_pMedia == nullptr ? AU_Fail : AU_NoMoreData;
        return;
    }
    const uint32_t frames = std::min<uint32_t>(buffer.maxFrames, end - m_currentFrame);
    // Frames turn into bytes through the block align: in stereo, frame 1000 lies 4000 bytes into
    // the data.
    SubmitBuffer(m_pMedia + m_dataStart + m_currentFrame * m_blockAlign, frames, buffer);
}

// With the count at 1, PassEnd becomes m_totalFrames, so play runs on past the loop end to the end
// of the media.
AURESULT CAuSrcBankPCM::StopLooping() {
    m_loopCount = 1;
    return AU_Success;
}

AURESULT CAuSrcBankPCM::Seek() {
    m_currentFrame = ComputeSeekPosition();
    return AU_Success;
}

AURESULT CAuSrcBankPCM::ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) {
    if (behavior == AuVirtualQueue_FromBeginning) {
        m_currentFrame = 0;
        m_loopCount = m_pInstance->LoopCount();
    } else if (behavior == AuVirtualQueue_FromElapsedTime && seekPending) {
        return Seek();
    }
    return AU_Success;
}
