// The base of every stage of a voice's pipeline (source, pitch, effects,
// low-pass): each stage pulls buffers from the stage before it, its input,
// and passes the virtual-voice and restart calls up the chain.
//
// Thread safety: audio thread only; stages belong to one voice.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuTypes.h"

// What a voice does with its chain while it is virtual, and where it picks
// up again when it becomes audible.
enum AuVirtualQueueBehavior : uint8_t {
    AuVirtualQueue_FromBeginning = 0,    // restart from the first frame
    AuVirtualQueue_FromElapsedTime = 1,  // continue where the time would have taken it
    AuVirtualQueue_Resume = 2,           // resume where it stopped
};

class CAuVPLNode {
public:
    virtual ~CAuVPLNode() = default;

    // Called by the voice once a buffer went through the whole chain; only
    // stages that keep their own output (out-of-place effects) use it.
    virtual void AfterProcessing(AuMixBuffer& /*buffer*/) {}
    // Gives back the buffer the last GetBuffer handed out. The base passes
    // it to the input; nothing without one.
    virtual void ReleaseBuffer();
    // In: output frames to skip without rendering; out: frames skipped. The
    // base passes the call to the input; without one nothing is skipped and
    // the answer is AU_Fail.
    virtual AURESULT TimeSkip(uint32_t& frames);
    // The base passes these up the chain; without an input they answer
    // nothing, AU_Success and AU_Fail.
    virtual void SuspendForVirtual(AuVirtualQueueBehavior behavior);
    virtual AURESULT ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending);
    virtual AURESULT Restart();
    // The voice links its chain through this; a source has no input and
    // ignores it.
    virtual void SetInput(CAuVPLNode* input) { m_pInput = input; }

    CAuVPLNode* Input() const { return m_pInput; }

protected:
    CAuVPLNode* m_pInput = nullptr;  // not owned: the voice owns every stage
};
