// Streamed ADPCM.
#include "audio/engine/objects/SrcFileADPCM.h"

#include <algorithm>
#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/AdpcmDecoder.h"

namespace {

// Turns streamed ADPCM blocks into interleaved 16-bit frames. ParseHeader converts the loop from
// frames to whole-block byte offsets, which the base class uses to cut and turn the stream.
// GetBuffer then pulls bytes with NextBytes, joins a split block in the bridge, decodes into
// m_pDecoded and submits only the frames that belong to the current pass.
constexpr uint32_t kFileAdpcmFrames = 256;

}  // namespace

IAuSoftwareCodec* CAuSrcFileADPCM::Create(CAuPlaybackInstance* instance) {
    return AuNew<CAuSrcFileADPCM>(g_LEngineDefaultPoolId, instance);
}

CAuSrcFileADPCM::~CAuSrcFileADPCM() {
    FreeDecodeBuffer();
}

// Clearing the pointer lets StopStream and the destructor both call this without a double free,
// and makes GetBuffer allocate again.
void CAuSrcFileADPCM::FreeDecodeBuffer() {
    if (m_pDecoded != nullptr) AU::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pDecoded);
    m_pDecoded = nullptr;
}

void CAuSrcFileADPCM::StopStream() {
    FreeDecodeBuffer();
    CAuSrcFileBase::StopStream();
}

// Relies on ReadHeader having set m_blockAlign and m_sampleRate already.
AURESULT CAuSrcFileADPCM::ParseHeader(const AuWaveHeader& header, const AuWaveFormat& format) {
    if (format.formatTag != AU_WAVE_TAG_ADPCM ||
        format.blockAlign != AU_ADPCM_BLOCK_BYTES * format.channels) {
        return AU_InvalidFile;
    }
    m_channels = format.channels;
    // The division comes first, so a partial last block adds no frames: 100 bytes of 36-byte
    // blocks give 2 blocks, 128 frames.
    m_totalFrames = header.dataSize / m_blockAlign * AU_ADPCM_BLOCK_FRAMES;
    SetLoop(header);
    if (!(m_loopStart <= m_loopEnd && m_loopEnd < m_totalFrames)) return AU_InvalidFile;
    // Whole blocks: the loop's last block is read whole and cut in frames.
    const uint32_t firstBlock = m_loopStart / AU_ADPCM_BLOCK_FRAMES;
    // m_loopEnd is the last frame played, so this is one past its block: frame 63 gives 1, frame
    // 64 gives 2.
    const uint32_t endBlock = (m_loopEnd + AU_ADPCM_BLOCK_FRAMES) / AU_ADPCM_BLOCK_FRAMES;
    m_loopStartByte = header.dataOffset + firstBlock * m_blockAlign;
    m_loopEndByte = header.dataOffset + endBlock * m_blockAlign;
    // A block lasts 64 frames, so this is bytes per millisecond: 36 bytes at 48000 Hz give 27.
    m_throughput = static_cast<float>(m_blockAlign) * static_cast<float>(m_sampleRate) / 64000.0f;
    m_minimalBuffer = m_blockAlign;
    WriteFormat(16, 2 * m_channels);
    return AU_Success;
}

// Frame 100 lies in block 1, so the answer is frame 64; Reposition passes on the other 36 as
// frames to skip.
void CAuSrcFileADPCM::FindFileOffset(uint32_t frame, uint32_t& outFrame,
                                     uint32_t& outByte) const {
    const uint32_t block = frame / AU_ADPCM_BLOCK_FRAMES;
    outFrame = block * AU_ADPCM_BLOCK_FRAMES;
    outByte = m_dataStart + block * m_blockAlign;
}

void CAuSrcFileADPCM::GetBuffer(AuMixBuffer& buffer) {
    buffer.data = nullptr;
    buffer.validFrames = 0;
    const uint32_t end = PassEnd();
    if (m_currentFrame >= end) {
        buffer.state = AU_NoMoreData;
        return;
    }
    if (m_pDecoded == nullptr) {
        m_pDecoded = static_cast<int16_t*>(AU::MemoryMgr::Malloc(
            g_LEngineDefaultPoolId, kFileAdpcmFrames * m_channels * sizeof(int16_t)));
        if (m_pDecoded == nullptr) {
            buffer.state = AU_Fail;
            return;
        }
    }
    // The frames of the first block before the current frame: a loop that
    // starts inside a block comes back to that block's start in the file.
    uint32_t skip = 0;
    uint32_t blocksWanted = 0;
    uint32_t decoded = 0;
    for (;;) {
        const AURESULT bytes = NextBytes();
        if (bytes != AU_DataReady) {
            // Blocks decoded before the stream ran dry still go out.
            if (decoded > 0) break;
            buffer.state = bytes;
            return;
        }
        const uint8_t* block = nullptr;
        uint64_t blockByte = 0;
        if (m_bridgeFill > 0 || m_remaining < m_blockAlign) {
            // m_dataByte moves on with the next stream buffer, so the split block's start is kept
            // here. A half-filled bridge also survives a return without data.
            if (m_bridgeFill == 0) m_bridgeByte = m_dataByte;
            const uint32_t take = std::min(m_blockAlign - m_bridgeFill, m_remaining);
            std::memcpy(m_bridge + m_bridgeFill, m_pData, take);
            m_bridgeFill += take;
            m_pData += take;
            m_remaining -= take;
            m_dataByte += take;
            if (m_bridgeFill < m_blockAlign) continue;
            m_bridgeFill = 0;
            block = m_bridge;
            blockByte = m_bridgeByte;
        } else {
            block = m_pData;
            blockByte = m_dataByte;
            m_pData += m_blockAlign;
            m_remaining -= m_blockAlign;
            m_dataByte += m_blockAlign;
        }
        if (decoded == 0) {
            const uint32_t blockFrame = static_cast<uint32_t>((blockByte - m_dataStart) / m_blockAlign) *
                                        AU_ADPCM_BLOCK_FRAMES;
            // With frame 100 current and a block that starts at 64, skip is 36. The cap of 63
            // leaves at least one frame of the block, so decoded - skip cannot wrap below zero.
            skip = m_currentFrame > blockFrame ? std::min<uint32_t>(m_currentFrame - blockFrame, 63) : 0;
            // Whole blocks for the frames asked, rounded down, at least one.
            blocksWanted = std::clamp<uint32_t>((buffer.maxFrames + skip) / AU_ADPCM_BLOCK_FRAMES, 1,
                                                kFileAdpcmFrames / AU_ADPCM_BLOCK_FRAMES);
        }
        AuDecodeAdpcmBlock(block, m_channels, m_pDecoded + decoded * m_channels);
        decoded += AU_ADPCM_BLOCK_FRAMES;
        // Decoding must stop at the pass end, because while looping the next bytes come from the
        // loop start.
        if (decoded / AU_ADPCM_BLOCK_FRAMES >= blocksWanted ||
            decoded - skip >= end - m_currentFrame) {
            break;
        }
    }
    // Cuts the frames of the last block that lie past the pass end.
    const uint32_t frames = std::min(decoded - skip, end - m_currentFrame);
    SubmitBuffer(m_pDecoded + skip * m_channels, frames, buffer);
}
