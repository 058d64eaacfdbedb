// 16-bit PCM streamed from a file: frames are handed out from the stream's
// buffers, a frame split between two buffers through the bridge.
//
// Thread safety: audio thread only.
#pragma once

#include "audio/engine/objects/SrcFileBase.h"

class CAuSrcFilePCM : public CAuSrcFileBase {
public:
    explicit CAuSrcFilePCM(CAuPlaybackInstance* instance) : CAuSrcFileBase(instance) {}

    static IAuSoftwareCodec* Create(CAuPlaybackInstance* instance);

    void GetBuffer(AuMixBuffer& buffer) override;
    uint32_t GetBlockAlign() const { return m_blockAlign; }

protected:
    AURESULT ParseHeader(const AuWaveHeader& header, const AuWaveFormat& format) override;
    void FindFileOffset(uint32_t frame, uint32_t& outFrame, uint32_t& outByte) const override;
};
