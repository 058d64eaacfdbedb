// 16-bit PCM media held in memory (a bank's data or prepared media): frames
// are handed out straight from the media.
//
// Thread safety: audio thread only.
#pragma once

#include "audio/engine/objects/SrcBaseEx.h"

class CAuSrcBankPCM : public CAuSrcBaseEx {
public:
    explicit CAuSrcBankPCM(CAuPlaybackInstance* instance) : CAuSrcBaseEx(instance) {}
    ~CAuSrcBankPCM() override;

    // The codec factory of the registry.
    static IAuSoftwareCodec* Create(CAuPlaybackInstance* instance);

    // AU_Fail without media or with loop or data bounds that do not fit;
    // AU_InvalidFile for a header the source cannot play.
    AURESULT StartStream() override;
    void StopStream() override;
    void GetBuffer(AuMixBuffer& buffer) override;
    AURESULT StopLooping() override;
    AURESULT Seek() override;
    AURESULT ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) override;

private:
    uint32_t m_blockAlign = 0;
};
