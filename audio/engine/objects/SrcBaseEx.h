// What every decoding source shares, whether its media is held in memory or
// streamed: the loop region and the loop count, the markers, buffer
// submission, time skipping of virtual voices, durations and the position
// arithmetic of seeks.
//
// Thread safety: audio thread only.
#pragma once

#include <cstdint>

#include "audio/engine/objects/VPLSrcNode.h"
#include "audio/engine/objects/WaveHeader.h"

class CAuBankRecord;

// Folds a position past the loop end back into the loop region and answers
// the loop count left there. Loop count 0 loops forever, 1 is the last pass.
void AuResolveLoopPosition(uint32_t position, uint32_t loopStart, uint32_t loopEnd,
                           uint16_t loopCount, uint32_t& outPosition, uint16_t& outLoopCount);

// The checks every source makes of a format chunk: 1 to 6 channels whose
// mask names as many speakers, a rate and a block align; AU_InvalidFile
// otherwise.
AURESULT AuCheckWaveFormat(const AuWaveFormat& format);

// The media id of the instance's source, for log lines.
AuUniqueID MediaIdOf(const CAuPlaybackInstance* instance);

class CAuSrcBaseEx : public CAuVPLSrcNode {
public:
    explicit CAuSrcBaseEx(CAuPlaybackInstance* instance);
    ~CAuSrcBaseEx() override;

    // Moves the current frame without decoding; markers passed are told.
    AURESULT TimeSkip(uint32_t& frames) override;
    // Milliseconds of the passes left, or 0 when looping forever.
    float GetDuration() const override;
    bool FramesLeft(uint32_t& frames) const override;
    // The end of a pass: a loop count above 1 goes down; the last pass
    // answers AU_NoMoreData, the others AU_DataReady.
    virtual AURESULT OnLoopComplete(bool last);

    uint32_t TotalFrames() const { return m_totalFrames; }
    uint32_t CurrentFrame() const { return m_currentFrame; }
    uint32_t LoopStart() const { return m_loopStart; }
    uint32_t LoopEnd() const { return m_loopEnd; }
    uint16_t LoopCount() const { return m_loopCount; }
    const CAuMarkerList& Markers() const { return m_markers; }

protected:
    // The loop of the header, or the whole media when it has none or plays
    // once; the loop count from the instance.
    void SetLoop(const AuWaveHeader& header);
    // The first frame past this pass: the total on the last pass, else one
    // past the loop end.
    uint32_t PassEnd() const { return m_loopCount == 1 ? m_totalFrames : m_loopEnd + 1; }
    // The frame a pending seek of the instance asks for, folded into the
    // loop; sets the loop count left there and clears the request.
    uint32_t ComputeSeekPosition();
    // Hands `frames` frames at `data` out in the record, with the markers and
    // position the posting asked for, and moves the current frame.
    void SubmitBuffer(const void* data, uint32_t frames, AuMixBuffer& buffer);
    // The media of an in-memory source; AU_Fail when there is none.
    AURESULT AcquireMedia();
    void ReleaseMedia();
    void WriteFormat(uint32_t bitsPerSample, uint32_t blockAlign) const;

    uint32_t m_totalFrames = 0;
    uint32_t m_currentFrame = 0;
    uint32_t m_loopStart = 0;
    uint32_t m_loopEnd = 0;  // inclusive
    uint16_t m_loopCount = 1;
    CAuMarkerList m_markers;
    uint32_t m_dataStart = 0;  // the first sample's offset in the media
    uint32_t m_sampleRate = 0;
    AuChannelMask m_channelMask = 0;
    const uint8_t* m_pMedia = nullptr;
    uint32_t m_mediaSize = 0;
    CAuBankRecord* m_pBank = nullptr;
    bool m_holdsMedia = false;
};
