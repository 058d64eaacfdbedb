// What the streamed sources share: an automatic stream of the sound's file
// (or the bank's prefetched head of it), the header read from the first
// buffer, loops made by repositioning the stream at the loop end, seeks,
// virtual voices that stop the stream, and a bridge for the sample frame or
// block that straddles two stream buffers.
//
// Thread safety: audio thread only; the stream manager's I/O thread fills
// the stream behind its interface.
#pragma once

#include <cstdint>

#include "audio/engine/objects/SrcBaseEx.h"
#include "audio/engine/stream/AuStreamMgr.h"

class CAuSrcFileBase : public CAuSrcBaseEx {
public:
    explicit CAuSrcFileBase(CAuPlaybackInstance* instance) : CAuSrcBaseEx(instance) {}
    ~CAuSrcFileBase() override;

    // AU_Fail without a file to open; AU_FormatNotReady until the stream
    // delivered its first buffer; AU_InvalidFile for a header the source
    // cannot play.
    AURESULT StartStream() override;
    void StopStream() override;
    // A stream buffer used up goes back to the stream once the pitch stage
    // took its frames.
    void ReleaseBuffer() override;
    AURESULT StopLooping() override;
    AURESULT Seek() override;
    void SuspendForVirtual(AuVirtualQueueBehavior behavior) override;
    AURESULT ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) override;

    uint32_t LoopsCompleted() const { return m_loopsCompleted; }

protected:
    // The format chunk and sizes of the first buffer: sets the format, the
    // totals, the loop bytes, the throughput and the minimal buffer.
    virtual AURESULT ParseHeader(const AuWaveHeader& header, const AuWaveFormat& format) = 0;
    // The frame a read from `byteOffset` starts at, at or before `frame`.
    virtual void FindFileOffset(uint32_t frame, uint32_t& outFrame, uint32_t& outByte) const = 0;

    // Makes sure bytes of the current stream buffer are at hand: AU_DataReady
    // with some, AU_NoMoreData at the end of the data, AU_NoDataReady while
    // the stream has none, another failure from the stream.
    AURESULT NextBytes();
    // Moves the stream to the frame (a block start for ADPCM); the frames
    // between go to the instance as frames to skip.
    void Reposition(uint32_t frame);
    void ReleaseStreamBuffer();
    void UpdateHeuristics();

    AU::AutoStream* m_pStream = nullptr;
    const uint8_t* m_pData = nullptr;  // the unread part of the current stream buffer
    uint32_t m_remaining = 0;
    bool m_holdsBuffer = false;         // a buffer of the stream is granted to us
    bool m_bufferIsPrefetch = false;    // the bank's head of the file, not the stream's
    bool m_endOfData = false;
    bool m_headerParsed = false;
    uint64_t m_fileOffset = 0;  // where the stream reads next
    uint64_t m_dataByte = 0;    // the file offset of m_pData
    uint32_t m_skipBytes = 0;   // to drop at the start of the next buffer
    uint32_t m_loopStartByte = 0;
    uint32_t m_loopEndByte = 0;  // one past the loop's last byte
    uint32_t m_dataEndByte = 0;
    uint32_t m_loopsCompleted = 0;
    float m_throughput = 0.0f;  // bytes per millisecond
    uint32_t m_minimalBuffer = 0;
    uint32_t m_blockAlign = 0;
    // A frame (PCM) or block (ADPCM) that straddles two stream buffers.
    static constexpr uint32_t kBridgeBytes = 36 * 6;
    uint8_t m_bridge[kBridgeBytes] = {};
    uint32_t m_bridgeFill = 0;

private:
    AURESULT OpenStream();
    AURESULT ReadHeader(const uint8_t* data, uint32_t size);
    // Takes the data bytes of a buffer (skip dropped already) that start at
    // `start` in the file: cuts them at the pass's end and loops the stream.
    void TakeBuffer(const uint8_t* data, uint32_t size, uint64_t start, bool lastOfFile);
};
