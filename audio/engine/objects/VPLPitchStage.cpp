// The pitch stage: source frames in, planar float frames at the output rate
// and the voice's pitch out.
#include "audio/engine/objects/VPLPitchStage.h"

#include <algorithm>
#include <cstring>

#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/PitchKernels.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/VPLSrcNode.h"

namespace {

// Turns source buffers into output buffers through one record that shuttles between voice, source
// and stage. GetBuffer starts a pull and Process does the work, keeping unread source frames in
// m_input and unfinished output in m_output, so a pull may need several source buffers and a
// source buffer may serve several pulls. When a source runs dry, HandOver may switch to the next
// one in the middle of an output buffer. The output storage stays with the stage until
// ReleaseOutput, which must follow each delivered buffer.
constexpr uint32_t kMaxInterleavedFrames = 512;  // the de-interleaving scratch

}  // namespace

CAuVPLPitchStage::~CAuVPLPitchStage() {
    Term();
}

AURESULT CAuVPLPitchStage::Init(const AuAudioFormat& format, CAuPlaybackInstance* instance,
                                uint32_t outputRate) {
    m_pInstance = instance;
    m_sourceFinished = false;
    m_firstBuffer = true;
    m_positionCaptured = false;
    m_outputRate = outputRate;
    m_inputConsumed = 0;
    // The context gets the format only if SetContext came before Init.
    if (m_pContext != nullptr) m_pContext->format = format;
    return m_resampler.Init(format, outputRate);
}

void CAuVPLPitchStage::Term() {
    m_input.FreeMarkers();
    m_output.FreeMarkers();
    if (m_output.data != nullptr) m_output.Release();
    m_output = AuMixBuffer{};
    m_input = AuMixBuffer{};
    m_pInstance = nullptr;
}

void CAuVPLPitchStage::SetSource(CAuVPLSrcNode* source) {
    m_pSource = source;
    // SetInput does nothing here, so this line alone keeps Input() in step with Source(), also
    // after a hand-over.
    m_pInput = source;
}

void CAuVPLPitchStage::ResetRequest(AuMixBuffer& record, AURESULT state) const {
    record = AuMixBuffer{};
    record.maxFrames = static_cast<uint16_t>(m_resampler.framesWanted);
    record.state = state;
}

void CAuVPLPitchStage::GetBuffer(AuMixBuffer& request) {
    // Remembered because the record is wiped between source calls; ResetRequest restores its
    // capacity from here.
    m_resampler.framesWanted = request.maxFrames;
    m_positionCaptured = false;
    if (m_pInstance != nullptr) m_resampler.SetPitch(m_pInstance->GetEffectivePitch());
    // Buffered frames go first, even when the source has finished; otherwise the tail of the sound
    // would be cut off.
    if (m_input.validFrames > 0) {
        Process(request);
    } else if (m_sourceFinished) {
        request.state = AU_NoMoreData;
    } else {
        ResetRequest(request, AU_DataNeeded);
    }
}

void CAuVPLPitchStage::Process(AuMixBuffer& record) {
    // Noted first, because the record's state is overwritten further down.
    if (record.state == AU_NoMoreData) m_sourceFinished = true;

    if (m_input.validFrames == 0) {
        // An empty record with AU_NoMoreData passes on, so that output already made is still
        // delivered and a hand-over can happen.
        if (record.validFrames == 0 && record.state != AU_NoMoreData) {
            // Nothing came: a source that answered "ready" with no frames
            // wants to be asked again; any other answer ends this pull.
            record.FreeMarkers();
            ResetRequest(record, record.state == AU_DataReady ? AU_DataNeeded : record.state);
            return;
        }
        m_input.FreeMarkers();
        m_input = record;
        m_inputConsumed = 0;
        m_resampler.inputOffset = 0;
        // The markers now belong to m_input; a pointer left in the record could get them freed
        // twice.
        record.markers = nullptr;
        record.markerCount = 0;
    }

    // Storage from an earlier round of the same pull is kept, since it may already hold frames.
    if (m_output.data == nullptr) {
        if (m_output.Allocate(static_cast<uint16_t>(m_resampler.framesWanted),
                              m_input.channelMask) != AU_Success) {
            ResetRequest(record, AU_Fail);
            return;
        }
    }
    if (m_firstBuffer) {
        // Frames of silence before the sound, for a start inside this buffer;
        // both layouts, as the kernel may write either.
        m_output.ZeroPlanar(m_output.maxFrames);
        m_output.ZeroInterleaved(m_output.maxFrames);
        uint32_t offset = 0;
        if (m_pInstance != nullptr) {
            offset = std::min<uint32_t>(m_pInstance->StartDelay(),
                                        m_resampler.framesWanted > 0 ? m_resampler.framesWanted - 1
                                                                     : 0);
            m_pInstance->SetStartDelay(0);
        }
        m_resampler.outputOffset = offset;
        // The silence counts as output already made: with a delay of 100 and 512 frames wanted,
        // the first 100 frames stay zero and the sound starts at index 100. The clamp above leaves
        // room for at least one frame of sound.
        m_output.validFrames = static_cast<uint16_t>(offset);
        m_firstBuffer = false;
    }

    // While a seek is still pending the source has not moved yet, so the skip waits. A skip of
    // 1000 against 400 buffered frames drops them all and leaves 600; a following buffer of 1024
    // then starts at frame 600 with 424 valid.
    if (m_pInstance != nullptr && !m_pInstance->IsSeekPending()) {
        const uint32_t skip = m_pInstance->GetPendingSkip();
        if (skip > 0) {
            m_pInstance->ClearSeekRequest();
            if (m_input.validFrames <= skip) {
                m_pInstance->SetPendingSkip(skip - m_input.validFrames);
                ReleaseInput();
                ResetRequest(record, m_sourceFinished ? AU_NoMoreData : AU_DataNeeded);
                return;
            }
            m_resampler.inputOffset += skip;
            m_input.validFrames = static_cast<uint16_t>(m_input.validFrames - skip);
            m_inputConsumed += skip;
            m_pInstance->SetPendingSkip(0);
        }
    }

    const uint32_t validBefore = m_input.validFrames;
    // Counted from the start of the source buffer, skipped frames included, which places markers
    // and position correctly when the buffer is used up over several runs.
    const uint32_t consumedBefore = m_inputConsumed;
    AURESULT result = m_resampler.Execute(m_input, m_output);
    const uint32_t consumed = validBefore - m_input.validFrames;
    (void)m_output.AppendMarkers(m_input.markers, m_input.markerCount, consumedBefore, consumed);
    m_inputConsumed += consumed;

    // The first input with a position decides for the whole pull. If 724 frames of a buffer at
    // position 5000 were used before, the output reports 5724.
    if (AuHasPosition(m_input.position) && !m_positionCaptured) {
        m_output.position = m_input.position;
        m_output.position.position += consumedBefore;
        m_positionCaptured = true;
    }
    m_output.position.rate = m_resampler.GetPitchRatio();

    // Must come before HandOver, which replaces m_pSource: the buffer has to go back to the source
    // that lent it.
    if (m_input.validFrames == 0) ReleaseInput();
    const bool moreToCome = m_input.validFrames > 0 || !m_sourceFinished;
    if (moreToCome) {
        // The output is not full yet: its frames stay in m_output while the record goes back to be
        // filled again.
        if (result != AU_DataReady && result != AU_NoMoreData) {
            ResetRequest(record, result);
            return;
        }
    } else {
        // The source is drained, so a partly filled buffer goes out as the last one unless the
        // next sound continues it.
        result = AU_NoMoreData;
        if (m_pContext != nullptr && m_pContext->nextSource != nullptr) result = HandOver();
        if (result != AU_DataReady && result != AU_NoMoreData) {
            ResetRequest(record, result);
            return;
        }
    }

    // The 16-bit copy of 3 to 6 channels writes interleaved frames.
    const bool interleaved = m_resampler.state == AU_PITCH_STATE_COPY &&
                             m_resampler.channelCount > 2 && m_resampler.formatIndex < 4;
    if (interleaved && m_output.validFrames > 0 && m_output.validFrames <= kMaxInterleavedFrames) {
        float scratch[kMaxInterleavedFrames * 6];
        const uint32_t samples = m_output.validFrames * m_resampler.channelCount;
        // De-interleaving within the same storage would overwrite samples not yet read, hence the
        // copy.
        std::memcpy(scratch, m_output.data, samples * sizeof(float));
        AuDeinterleaveFloat(scratch, m_output, m_output.validFrames);
    }
    record = m_output;
    record.state = result;
    // The record lends the markers; ReleaseOutput frees them.
    m_resampler.outputOffset = 0;
}

// Tries to continue the current output buffer with the next source. AU_NoMoreData means the
// current sound simply ends here, AU_DataNeeded that the new source must fill the rest, and
// AU_DataReady that the buffer is already full. The context changes only after the checks have
// passed, so a declined hand-over leaves nextSource in place.
AURESULT CAuVPLPitchStage::HandOver() {
    CAuVPLSrcNode* next = m_pContext->nextSource;
    CAuPlaybackInstance* nextInstance = next->Instance();
    if (nextInstance == nullptr) return AU_Fail;
    if (const uint32_t delay = nextInstance->StartDelay(); delay > 0) {
        // With 512 frames wanted and 200 made, 312 remain; a delay of 1000 becomes 688 for the
        // buffers after this one.
        const uint32_t room = m_resampler.framesWanted - std::min<uint32_t>(
                                                              m_output.validFrames,
                                                              m_resampler.framesWanted);
        nextInstance->SetStartDelay(delay > room ? delay - room : 0);
        return AU_NoMoreData;
    }
    const AURESULT started = next->EnsureStarted();
    if (started == AU_FormatNotReady) return AU_NoMoreData;
    if (started != AU_Success) return AU_Fail;
    const AuAudioFormat& format = nextInstance->SourceFormat();
    // The output storage was allocated for the current channel mask, so only a sound with the same
    // mask can go on in it.
    if (m_pInstance == nullptr ||
        format.GetChannelMask() != m_pInstance->SourceFormat().GetChannelMask()) {
        return AU_NoMoreData;  // the voice starts it as a voice of its own
    }
    m_pContext->finishedSource = m_pSource;
    m_pContext->nextSource = nullptr;
    m_pContext->format = format;
    SetSource(next);
    m_pInstance = nextInstance;
    m_sourceFinished = false;
    if (m_resampler.ChangeFormat(format, nextInstance->GetEffectivePitch(), m_output,
                                 m_outputRate) != AU_Success) {
        return AU_Fail;
    }
    // The new sound begins right behind the old one's last frame, which makes the change gapless.
    m_resampler.outputOffset = m_output.validFrames;
    return m_output.validFrames >= m_resampler.framesWanted ? AU_DataReady : AU_DataNeeded;
}

void CAuVPLPitchStage::ReleaseInput() {
    if (m_pSource != nullptr) m_pSource->ReleaseBuffer();
    m_input.FreeMarkers();
    m_input = AuMixBuffer{};
    m_input.state = AU_DataNeeded;
    m_inputConsumed = 0;
    m_resampler.inputOffset = 0;
}

void CAuVPLPitchStage::ReleaseOutput() {
    m_output.FreeMarkers();
    if (m_output.data != nullptr) m_output.Release();
    m_output.validFrames = 0;
    m_output.state = AU_DataNeeded;
    // Keeps the next buffer from reporting this one's position when its input has none.
    m_output.position = AU_NO_POSITION;
}

AURESULT CAuVPLPitchStage::TimeSkip(uint32_t& frames) {
    // The step may not be known yet: a voice can go virtual before its first
    // rendered buffer.
    if (m_pInstance != nullptr) m_resampler.SetPitch(m_pInstance->GetEffectivePitch());
    // The loop counts source frames, because buffered input and the source both deal in them; the
    // total is turned back into output frames at the end. At double speed, 512 output frames need
    // about 1024 source frames: 300 buffered ones go first, then the source is asked for the other
    // 724.
    const uint32_t wanted = m_resampler.OutputToInputFrames(frames);
    uint32_t consumed = 0;
    AURESULT result = AU_DataReady;
    while (consumed < wanted) {
        if (m_input.validFrames > 0) {
            const uint32_t take = std::min<uint32_t>(m_input.validFrames, wanted - consumed);
            m_input.validFrames = static_cast<uint16_t>(m_input.validFrames - take);
            m_resampler.inputOffset += take;
            consumed += take;
            if (m_input.validFrames == 0) ReleaseInput();
            continue;
        }
        if (m_sourceFinished || m_pSource == nullptr) {
            result = AU_NoMoreData;
            break;
        }
        uint32_t skipped = wanted - consumed;
        const AURESULT answer = m_pSource->TimeSkip(skipped);
        if (answer == AU_NoMoreData) {
            m_sourceFinished = true;
        } else if (answer != AU_DataReady) {
            return answer;
        }
        if (m_pInstance != nullptr) {
            // Frames a seek left to drop are part of what the source skipped.
            const uint32_t pending = m_pInstance->GetPendingSkip();
            // If the source skipped 500 frames and 200 were still to drop, only 300 count as time
            // passed, and the loop goes on for the rest.
            const uint32_t dropped = std::min(pending, skipped);
            m_pInstance->SetPendingSkip(pending - dropped);
            skipped -= dropped;
        }
        consumed += skipped;
        // Without this exit, a source that keeps answering zero frames would hold the audio thread
        // in the loop.
        if (skipped == 0 && !m_sourceFinished) break;  // a stream with nothing ready yet
    }
    frames = m_resampler.InputToOutputFrames(consumed);
    return result;
}

void CAuVPLPitchStage::SuspendForVirtual(AuVirtualQueueBehavior behavior) {
    // Resume keeps the buffered input and the resampler's positions, so playback can go on from
    // the very frame where it stopped.
    if (behavior != AuVirtualQueue_Resume) {
        ReleaseInput();
        m_resampler.ResetPositions();
    }
    // Cleared before the test below, which would otherwise leave a finished source out of the
    // suspend.
    if (behavior == AuVirtualQueue_FromBeginning) m_sourceFinished = false;
    if (!m_sourceFinished && m_pSource != nullptr) m_pSource->SuspendForVirtual(behavior);
}

AURESULT CAuVPLPitchStage::ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) {
    // Makes the next GetBuffer turn to the source instead of playing frames from before the jump
    // in time.
    if (behavior == AuVirtualQueue_FromElapsedTime) m_input.validFrames = 0;
    if (m_sourceFinished || m_pSource == nullptr) return AU_Success;
    return m_pSource->ResumeFromVirtual(behavior, seekPending);
}

AURESULT CAuVPLPitchStage::Restart() {
    if (m_pSource == nullptr) return AU_Fail;
    m_pSource->ReleaseBuffer();
    m_input.FreeMarkers();
    m_input = AuMixBuffer{};
    m_inputConsumed = 0;
    // m_firstBuffer stays as it is, so a restart after the first buffer adds no leading silence.
    m_resampler.ResetPositions();
    m_sourceFinished = false;
    return m_pSource->ApplyStartSeek();
}
