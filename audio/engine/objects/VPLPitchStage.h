// The pitch stage of a voice: pulls interleaved frames from the voice's
// source and turns them into planar float frames at the output rate and the
// voice's pitch. It also places the first frame sample-accurately (the start
// offset), drops the frames a seek landed before its target, and hands over
// to the next sound of a sequence without a gap.
//
// One record travels through a buffer's pull: the voice sets its capacity and
// asks GetBuffer; while the state says AU_DataNeeded it lets Source() fill
// the same record and hands it back through ConsumeInput. The record then
// holds the stage's output and its state.
//
// Thread safety: audio thread only.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/PitchResampler.h"
#include "audio/engine/objects/VPLNode.h"

class CAuPlaybackInstance;
class CAuVPLSrcNode;

// What the pitch stage and its voice share about the sound that follows.
struct AuPitchVoiceContext {
    // Set by the voice for a sample-accurate hand-over; cleared when the
    // stage took it.
    CAuVPLSrcNode* nextSource = nullptr;
    // Set by the stage when it moved to nextSource: the source it left,
    // which the voice stops and frees.
    CAuVPLSrcNode* finishedSource = nullptr;
    AuAudioFormat format;  // the current source's
};

class CAuVPLPitchStage : public CAuVPLNode {
public:
    CAuVPLPitchStage() = default;
    ~CAuVPLPitchStage() override;
    CAuVPLPitchStage(const CAuVPLPitchStage&) = delete;
    CAuVPLPitchStage& operator=(const CAuVPLPitchStage&) = delete;

    // The format is the source's; AU_InvalidFile when no kernel reads it or a
    // rate is 0.
    [[nodiscard]] AURESULT Init(const AuAudioFormat& format, CAuPlaybackInstance* instance,
                                uint32_t outputRate);
    // Gives back the output storage and forgets the instance.
    void Term();
    void SetSource(CAuVPLSrcNode* source);
    void SetContext(AuPitchVoiceContext* context) { m_pContext = context; }

    // Sets the record's state: produces output when input is buffered,
    // AU_NoMoreData once the source finished and nothing is left, else
    // AU_DataNeeded with the record ready for the source.
    void GetBuffer(AuMixBuffer& request);
    // The record as the source filled it.
    void ConsumeInput(AuMixBuffer& sourceBuffer) { Process(sourceBuffer); }
    void ReleaseInput();
    void ReleaseOutput();

    // Chain calls: the output goes back; time skips, virtual suspends and
    // resumes, and restarts reach the source.
    void ReleaseBuffer() override { ReleaseOutput(); }
    AURESULT TimeSkip(uint32_t& frames) override;
    void SuspendForVirtual(AuVirtualQueueBehavior behavior) override;
    AURESULT ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) override;
    AURESULT Restart() override;
    // The source is set with SetSource; nothing else is linked before it.
    void SetInput(CAuVPLNode* /*input*/) final {}

    CAuVPLSrcNode* Source() const { return m_pSource; }
    CAuPlaybackInstance* Instance() const { return m_pInstance; }
    bool SourceFinished() const { return m_sourceFinished; }
    bool IsFirstBuffer() const { return m_firstBuffer; }

private:
    void Process(AuMixBuffer& record);
    // The record back in the shape the source fills: empty, at capacity.
    void ResetRequest(AuMixBuffer& record, AURESULT state) const;
    AURESULT HandOver();

    CAuVPLSrcNode* m_pSource = nullptr;
    CAuPlaybackInstance* m_pInstance = nullptr;
    AuPitchVoiceContext* m_pContext = nullptr;
    CAuPitchResampler m_resampler;
    AuMixBuffer m_input;   // the source's buffer being consumed
    AuMixBuffer m_output;  // storage from the buffer cache while it holds frames
    uint32_t m_inputConsumed = 0;  // frames of m_input used (skipped included)
    uint32_t m_outputRate = 48000;
    bool m_sourceFinished = false;
    bool m_positionCaptured = false;
    bool m_firstBuffer = true;
};
