// ADPCM media held in memory: whole blocks are decoded into a buffer of the
// source's own, 256 frames at most per call.
//
// Thread safety: audio thread only.
#pragma once

#include "audio/engine/objects/SrcBaseEx.h"

class CAuSrcBankADPCM : public CAuSrcBaseEx {
public:
    explicit CAuSrcBankADPCM(CAuPlaybackInstance* instance) : CAuSrcBaseEx(instance) {}
    ~CAuSrcBankADPCM() override;

    static IAuSoftwareCodec* Create(CAuPlaybackInstance* instance);

    AURESULT StartStream() override;
    void StopStream() override;
    // AU_Fail in the record when the decode buffer cannot be had.
    void GetBuffer(AuMixBuffer& buffer) override;
    void ReleaseBuffer() override {}
    AURESULT StopLooping() override;
    // Lands on the block that holds the target; the frames before it are
    // left for the instance to skip.
    AURESULT Seek() override;
    AURESULT ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) override;

private:
    void AlignToBlock();

    uint32_t m_blockAlign = 0;  // 36 bytes per channel
    uint32_t m_channels = 0;
    int16_t* m_pDecoded = nullptr;  // 256 frames, lower-engine pool
};
