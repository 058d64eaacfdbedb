// Vorbis media held in memory: the Ogg stream of the data chunk is fed to
// the decoder a page's worth at a time and decoded into a planar float
// buffer of the source's own; loops and seeks restart the decoder at a page
// of the seek table.
//
// Thread safety: audio thread only.
#pragma once

#include "audio/engine/objects/SrcBaseEx.h"
#include "audio/engine/objects/VorbisDecoder.h"

class CAuSrcBankVorbis : public CAuSrcBaseEx {
public:
    explicit CAuSrcBankVorbis(CAuPlaybackInstance* instance) : CAuSrcBaseEx(instance) {}
    ~CAuSrcBankVorbis() override;

    static IAuSoftwareCodec* Create(CAuPlaybackInstance* instance);

    // Reads the header and the stream's Vorbis headers and sets the decoder
    // up: AU_InvalidFile for media it cannot play, AU_Fail for none.
    AURESULT StartStream() override;
    void StopStream() override;
    // AU_Fail in the record once the stream does not decode.
    void GetBuffer(AuMixBuffer& buffer) override;
    void ReleaseBuffer() override {}
    AURESULT TimeSkip(uint32_t& frames) override;
    AURESULT StopLooping() override;
    // Restarts at the table's page before the target; the frames between
    // are left for the instance to skip.
    AURESULT Seek() override;
    AURESULT ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) override;

private:
    static AURESULT FeedNext(void* context, CAuVorbisDecoder& decoder);
    // The decoder goes on from the frame: it restarts at the page before it
    // and drops the frames between.
    void RestartAt(uint32_t frame);

    CAuVorbisDecoder m_decoder;
    CAuVorbisSeekTable m_seekTable;
    uint32_t m_dataSize = 0;
    uint32_t m_readByte = 0;    // of the data, fed next
    uint32_t m_dropFrames = 0;  // decoded frames before the current frame
    uint32_t m_channels = 0;
    float* m_pDecoded = nullptr;    // planar, lower-engine pool
    bool m_restartPending = false;  // the current frame moved without decoding
    bool m_failed = false;
};
