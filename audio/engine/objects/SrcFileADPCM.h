// ADPCM streamed from a file: up to four blocks per call are decoded into a
// buffer of the source's own; a block split between two stream buffers is
// put together in the bridge first.
//
// Thread safety: audio thread only.
#pragma once

#include "audio/engine/objects/SrcFileBase.h"

class CAuSrcFileADPCM : public CAuSrcFileBase {
public:
    explicit CAuSrcFileADPCM(CAuPlaybackInstance* instance) : CAuSrcFileBase(instance) {}
    ~CAuSrcFileADPCM() override;

    static IAuSoftwareCodec* Create(CAuPlaybackInstance* instance);

    void GetBuffer(AuMixBuffer& buffer) override;
    void StopStream() override;

protected:
    AURESULT ParseHeader(const AuWaveHeader& header, const AuWaveFormat& format) override;
    // The start of the block that holds the frame.
    void FindFileOffset(uint32_t frame, uint32_t& outFrame, uint32_t& outByte) const override;

private:
    void FreeDecodeBuffer();

    uint32_t m_channels = 0;
    int16_t* m_pDecoded = nullptr;  // 256 frames, lower-engine pool
    uint64_t m_bridgeByte = 0;      // where the block in the bridge starts in the file
};
