// Streamed PCM.
#include "audio/engine/objects/SrcFilePCM.h"

#include <algorithm>
#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"

// Hands out 16-bit PCM frames straight from the stream's buffers, without a decode buffer.
// ParseHeader turns the loop frames into byte offsets for the base class, and GetBuffer takes what
// NextBytes offers, one run of frames per call. A frame split between two stream buffers is put
// together in the bridge and submitted alone.
IAuSoftwareCodec* CAuSrcFilePCM::Create(CAuPlaybackInstance* instance) {
    return AuNew<CAuSrcFilePCM>(g_LEngineDefaultPoolId, instance);
}

AURESULT CAuSrcFilePCM::ParseHeader(const AuWaveHeader& header, const AuWaveFormat& format) {
    if (format.formatTag != AU_WAVE_TAG_EXTENSIBLE || format.bitsPerSample != 16 ||
        format.blockAlign != format.channels * 2u) {
        return AU_InvalidFile;
    }
    m_totalFrames = header.dataSize / m_blockAlign;
    SetLoop(header);
    if (!(m_loopStart <= m_loopEnd && m_loopEnd < m_totalFrames)) return AU_InvalidFile;
    m_loopStartByte = header.dataOffset + m_blockAlign * m_loopStart;
    // m_loopEnd is the last frame played, hence the + 1: with 4-byte frames, loop end 999 gives
    // 4000 bytes past the data start.
    m_loopEndByte = header.dataOffset + m_blockAlign * (m_loopEnd + 1);
    // Bytes per millisecond: 4-byte frames at 48000 Hz give 192.
    m_throughput = static_cast<float>(m_blockAlign) * static_cast<float>(m_sampleRate) * 0.001f;
    m_minimalBuffer = m_blockAlign;
    WriteFormat(16, m_blockAlign);
    return AU_Success;
}

void CAuSrcFilePCM::FindFileOffset(uint32_t frame, uint32_t& outFrame, uint32_t& outByte) const {
    outFrame = frame;
    outByte = m_dataStart + frame * m_blockAlign;
}

void CAuSrcFilePCM::GetBuffer(AuMixBuffer& buffer) {
    buffer.data = nullptr;
    buffer.validFrames = 0;
    const uint32_t end = PassEnd();
    if (m_currentFrame >= end) {
        buffer.state = AU_NoMoreData;
        return;
    }
    for (;;) {
        const AURESULT bytes = NextBytes();
        if (bytes != AU_DataReady) {
            buffer.state = bytes;
            return;
        }
        if (m_bridgeFill > 0 || m_remaining < m_blockAlign) {
            // A frame split between two buffers goes out alone once whole.
            const uint32_t take = std::min(m_blockAlign - m_bridgeFill, m_remaining);
            std::memcpy(m_bridge + m_bridgeFill, m_pData, take);
            m_bridgeFill += take;
            m_pData += take;
            m_remaining -= take;
            // The current buffer is empty now, so NextBytes fetches the one with the rest of the
            // frame.
            if (m_bridgeFill < m_blockAlign) continue;
            m_bridgeFill = 0;
            SubmitBuffer(m_bridge, 1, buffer);
            return;
        }
        // At least one whole frame is left here; a shorter tail stays in m_remaining for the
        // bridge on the next call.
        const uint32_t frames =
            std::min<uint32_t>({m_remaining / m_blockAlign, buffer.maxFrames, end - m_currentFrame});
        SubmitBuffer(m_pData, frames, buffer);
        m_pData += frames * m_blockAlign;
        m_remaining -= frames * m_blockAlign;
        return;
    }
}
