// Vorbis streamed from a file: the stream's bytes go to the decoder as they
// arrive. The stream never loops by itself: at the loop end the source moves
// it to the seek table's page before the loop start and restarts the
// decoder there, as a seek does.
//
// Thread safety: audio thread only.
#pragma once

#include "audio/engine/objects/SrcFileBase.h"
#include "audio/engine/objects/VorbisDecoder.h"

class CAuSrcFileVorbis : public CAuSrcFileBase {
public:
    explicit CAuSrcFileVorbis(CAuPlaybackInstance* instance) : CAuSrcFileBase(instance) {}
    ~CAuSrcFileVorbis() override;

    static IAuSoftwareCodec* Create(CAuPlaybackInstance* instance);

    // The WAVE header, then the stream's Vorbis headers: AU_FormatNotReady
    // until the stream delivered them.
    AURESULT StartStream() override;
    void StopStream() override;
    // AU_Fail in the record once the stream does not decode.
    void GetBuffer(AuMixBuffer& buffer) override;
    AURESULT Seek() override;
    AURESULT ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) override;

protected:
    AURESULT ParseHeader(const AuWaveHeader& header, const AuWaveFormat& format) override;
    // The page of the seek table at or before the frame.
    void FindFileOffset(uint32_t frame, uint32_t& outFrame, uint32_t& outByte) const override;

private:
    static AURESULT FeedNext(void* context, CAuVorbisDecoder& decoder);
    // The stream reads on from the byte offset of the file.
    void MoveStream(uint32_t byteOffset);
    void FreeDecodeBuffer();

    CAuVorbisDecoder m_decoder;
    CAuVorbisSeekTable m_seekTable;
    uint32_t m_channels = 0;
    uint32_t m_dropFrames = 0;    // decoded frames before the current frame
    uint32_t m_deferredSeek = 0;  // a seek asked before the Vorbis headers were read
    bool m_seekDeferred = false;
    bool m_failed = false;
    float* m_pDecoded = nullptr;  // planar, lower-engine pool
};
