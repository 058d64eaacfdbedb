// Loops, markers, buffer submission, time skipping and seek positions of the
// decoding sources.
#include "audio/engine/objects/SrcBaseEx.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "audio/engine/core/PitchResampler.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/SourceDescriptor.h"

namespace {

// Keeps the playback position of the decoding sources and applies loops, markers and seeks to it.
// A source's StartStream takes the media through AcquireMedia, sets its total and then its loop;
// from there SubmitBuffer moves the current frame for frames handed out and TimeSkip for frames
// passed over, both wrapping at the loop end. ComputeSeekPosition turns the instance's request
// into a frame and a loop count through AuResolveLoopPosition. Loop count 0 loops forever and 1 is
// the last pass, which runs to the end of the media and not to the loop end.
constexpr uint32_t kMotionRate = 375;

}  // namespace

// Positions count frames as heard, with the loop's repeats laid end to end. Take a loop of 100 to
// 199 and a count of 3: position 350 is 2 passes in and gives frame 150 with count 1. Position 450
// is 3 passes in, so the loop is done; the 2 repeats are taken off, giving frame 250 in the tail.
void AuResolveLoopPosition(uint32_t position, uint32_t loopStart, uint32_t loopEnd,
                           uint16_t loopCount, uint32_t& outPosition, uint16_t& outLoopCount) {
    outPosition = position;
    outLoopCount = loopCount;
    // Past this test, position > loopEnd > loopStart, so the subtractions below cannot wrap. A
    // loop of a single frame is left unfolded.
    if (loopCount == 1 || position <= loopEnd || loopStart >= loopEnd) return;
    const uint32_t length = loopEnd - loopStart + 1;
    const uint32_t passes = (position - loopStart) / length;
    if (loopCount == 0 || passes < loopCount) {
        outPosition = loopStart + (position - loopStart) % length;
        outLoopCount = loopCount == 0 ? 0 : static_cast<uint16_t>(loopCount - passes);
    } else {
        outPosition = position - (loopCount - 1) * length;
        outLoopCount = 1;
    }
}

AuUniqueID MediaIdOf(const CAuPlaybackInstance* instance) {
    const CAuSourceDescriptor* source = instance != nullptr ? instance->SourceDescriptor() : nullptr;
    return source != nullptr ? source->MediaId() : 0;
}

AURESULT AuCheckWaveFormat(const AuWaveFormat& format) {
    if (format.channels == 0 || format.channels > 6) return AU_InvalidFile;
    if (static_cast<uint32_t>(std::popcount(format.channelMask)) != format.channels) {
        return AU_InvalidFile;
    }
    // The bit count alone is not enough: mask 0x103 names three speakers, as three channels need,
    // but has a bit above the low six.
    if ((format.channelMask & ~0x3Fu) != 0) return AU_InvalidFile;
    // Later code divides by both values.
    if (format.sampleRate == 0 || format.blockAlign == 0) return AU_InvalidFile;
    return AU_Success;
}

CAuSrcBaseEx::CAuSrcBaseEx(CAuPlaybackInstance* instance) : CAuVPLSrcNode(instance) {}

CAuSrcBaseEx::~CAuSrcBaseEx() {
    ReleaseMedia();
}

AURESULT CAuSrcBaseEx::AcquireMedia() {
    // Keeps one GetMedia to one ReleaseMedia, however often a start is tried. Success also means
    // that m_pInstance is set, which the StartStream methods rely on.
    if (m_holdsMedia) return AU_Success;
    const CAuSourceDescriptor* source =
        m_pInstance != nullptr ? m_pInstance->SourceDescriptor() : nullptr;
    if (source == nullptr) return AU_Fail;
    m_pMedia = source->GetMedia(m_mediaSize, m_pBank);
    if (m_pMedia == nullptr) {
        m_pBank = nullptr;
        return AU_Fail;
    }
    m_holdsMedia = true;
    m_pInstance->SetMediaBank(m_pBank);
    return AU_Success;
}

// Does nothing without a hold, so StopStream and the destructors can both call it. The hold goes
// back through the instance's source descriptor, which has to be there still.
void CAuSrcBaseEx::ReleaseMedia() {
    if (!m_holdsMedia) return;
    m_holdsMedia = false;
    const CAuSourceDescriptor* source =
        m_pInstance != nullptr ? m_pInstance->SourceDescriptor() : nullptr;
    if (source != nullptr) source->ReleaseMedia(m_pBank);
    // The instance's bank is cleared only if it is still the one set by this source.
    if (m_pInstance != nullptr && m_pInstance->MediaBank() == m_pBank) {
        m_pInstance->SetMediaBank(nullptr);
    }
    m_pMedia = nullptr;
    m_mediaSize = 0;
    m_pBank = nullptr;
}

void CAuSrcBaseEx::WriteFormat(uint32_t bitsPerSample, uint32_t blockAlign) const {
    if (m_pInstance == nullptr) return;
    AuAudioFormat format;
    AuSampleFormat(format, m_sampleRate, m_channelMask, bitsPerSample, blockAlign, AU_INT,
                   AU_INTERLEAVED);
    m_pInstance->SetSourceFormat(format.sampleRate, format.packed);
}

// Takes the header's loop as it stands; the caller checks the bounds afterwards. m_totalFrames
// must be set before the call.
void CAuSrcBaseEx::SetLoop(const AuWaveHeader& header) {
    m_loopCount = m_pInstance != nullptr ? m_pInstance->LoopCount() : 1;
    if (header.hasLoop && m_loopCount != 1) {
        m_loopStart = header.loopStart;
        m_loopEnd = header.loopEnd;
    } else {
        m_loopStart = 0;
        m_loopEnd = m_totalFrames - 1;  // wraps for empty media: the bounds check refuses it
    }
}

// Counts whole passes, whatever the current frame. With 1000 frames at 48000 Hz, a loop of 100 to
// 199 and a count of 3, that is 100 * 2 + 1000 = 1200 frames, or 25 ms.
float CAuSrcBaseEx::GetDuration() const {
    if (m_loopCount == 0 || m_sampleRate == 0) return 0.0f;
    const double loop = static_cast<double>(m_loopEnd - m_loopStart + 1);
    const double frames = loop * (m_loopCount - 1) + m_totalFrames;
    return static_cast<float>(frames * 1000.0 / m_sampleRate);
}

// Answers only on the last pass; otherwise it returns false and leaves frames untouched.
bool CAuSrcBaseEx::FramesLeft(uint32_t& frames) const {
    if (m_loopCount != 1 || m_totalFrames == 0) return false;
    frames = m_totalFrames > m_currentFrame ? m_totalFrames - m_currentFrame : 0;
    return true;
}

AURESULT CAuSrcBaseEx::OnLoopComplete(bool last) {
    // A count of 1 stays at 1: going down to 0 would mean looping forever.
    if (m_loopCount > 1) --m_loopCount;
    return last ? AU_NoMoreData : AU_DataReady;
}

uint32_t CAuSrcBaseEx::ComputeSeekPosition() {
    if (m_pInstance == nullptr || m_sampleRate == 0) return 0;
    const uint16_t loopCount = m_pInstance->LoopCount();
    double position = 0.0;
    if (m_pInstance->IsSeekByPercent()) {
        float percent = 0.0f;
        const uint32_t bits = m_pInstance->SeekTarget();
        // In this mode the 32-bit seek target holds the bits of a float, where 0.5 means half the
        // duration.
        std::memcpy(&percent, &bits, sizeof(percent));
        const uint16_t saved = m_loopCount;
        // GetDuration reads m_loopCount, which may have gone down already. The instance's full
        // count is put in for the call, so that the fraction applies to the whole sound; an
        // endless loop uses one run through the media instead.
        m_loopCount = loopCount;
        const double duration = loopCount != 0
                                    ? GetDuration()
                                    : static_cast<double>(m_totalFrames) * 1000.0 / m_sampleRate;
        m_loopCount = saved;
        position = percent * duration * m_sampleRate * 0.001;
    } else {
        const uint32_t outputRate = m_pInstance->IsMotion()
                                        ? kMotionRate
                                        : CAuPitchResampler::OutputRate().sampleRate;
        // The target is in frames at the output rate: 24000 at 48000 Hz becomes frame 22050 of
        // 44100 Hz media.
        position = static_cast<double>(m_pInstance->SeekTarget()) * m_sampleRate / outputRate;
    }
    // Converting a double outside the range of uint32_t is undefined, so the clamp has to come
    // before the cast.
    position = std::clamp(position, 0.0, 4294967295.0);
    uint32_t frame = 0;
    uint16_t left = loopCount;
    AuResolveLoopPosition(static_cast<uint32_t>(position), m_loopStart, m_loopEnd, loopCount,
                          frame, left);
    if (m_pInstance->SeekSnapsToMarker() && m_markers.Count() > 0) {
        uint32_t best = m_markers[0].position;
        uint32_t bestDistance = 0xFFFFFFFF;
        for (uint32_t i = 0; i < m_markers.Count(); ++i) {
            const uint32_t at = m_markers[i].position;
            const uint32_t distance = at > frame ? at - frame : frame - at;
            // The strict comparison keeps the first marker in the list when two are equally near.
            if (distance < bestDistance) {
                best = at;
                bestDistance = distance;
            }
        }
        // Replaces the loop count found for the target with the one that belongs to the marker's
        // position.
        AuResolveLoopPosition(best, m_loopStart, m_loopEnd, loopCount, frame, left);
    }
    m_loopCount = left;
    m_pInstance->ClearSeekRequest();
    // A target past the media ends the sound rather than reading past it.
    return std::min(frame, m_loopCount == 1 ? m_totalFrames : m_loopEnd + 1);
}

// Frames must not reach past PassEnd, as a wrap goes straight to the loop start and forgets any
// excess, and must fit the record's 16-bit counts.
void CAuSrcBaseEx::SubmitBuffer(const void* data, uint32_t frames, AuMixBuffer& buffer) {
    if (frames == 0) {
        buffer.state = AU_NoDataReady;
        return;
    }
    // The pointer type says nothing of the samples, which may be 16-bit integers; the format set
    // on the instance does.
    buffer.data = static_cast<float*>(const_cast<void*>(data));
    buffer.maxFrames = static_cast<uint16_t>(frames);
    buffer.validFrames = static_cast<uint16_t>(frames);
    buffer.channelMask = m_channelMask;
    buffer.markers = nullptr;
    buffer.markerCount = 0;
    const uint32_t flags = m_pInstance != nullptr ? m_pInstance->CallbackFlags() : 0;
    if ((flags & AU_Marker) != 0 && m_markers.Count() > 0) {
        // Counts first, so that the list is allocated at its exact size. For a buffer of 256
        // frames at frame 1000, a marker at 1100 gets offset 100, and one at 1256 belongs to the
        // next buffer.
        uint32_t inRange = 0;
        for (uint32_t i = 0; i < m_markers.Count(); ++i) {
            const uint32_t at = m_markers[i].position;
            if (at >= m_currentFrame && at < m_currentFrame + frames) ++inRange;
        }
        if (inRange > 0) {
            auto* list = static_cast<AuBufferMarker*>(AU::MemoryMgr::Malloc(
                g_LEngineDefaultPoolId, inRange * sizeof(AuBufferMarker)));
            // If the list cannot be had, the audio still goes out, without markers.
            if (list != nullptr) {
                uint32_t next = 0;
                for (uint32_t i = 0; i < m_markers.Count(); ++i) {
                    const uint32_t at = m_markers[i].position;
                    if (at < m_currentFrame || at >= m_currentFrame + frames) continue;
                    list[next].source = m_pInstance;
                    list[next].offsetInBuffer = at - m_currentFrame;
                    list[next].marker = m_markers[i];
                    ++next;
                }
                buffer.markers = list;
                buffer.markerCount = inRange;
            }
        }
    }
    // Filled in before the current frame moves, so it names the buffer's first frame.
    if ((flags & AU_EnableGetSourcePlayPosition) != 0) {
        buffer.position = AuPositionInfo{m_currentFrame, 1.0f, m_totalFrames, m_sampleRate};
    } else {
        buffer.position = AU_NO_POSITION;
    }
    m_currentFrame += frames;
    if (m_loopCount == 1) {
        // The final frames and AU_NoMoreData go out in the same record.
        buffer.state = m_currentFrame < m_totalFrames ? AU_DataReady : OnLoopComplete(true);
    } else if (m_currentFrame > m_loopEnd) {
        m_currentFrame = m_loopStart;
        buffer.state = OnLoopComplete(false);
    } else {
        buffer.state = AU_DataReady;
    }
}

AURESULT CAuSrcBaseEx::TimeSkip(uint32_t& frames) {
    const uint32_t from = m_currentFrame;
    const uint32_t end = PassEnd();
    // A skip stops at the end of the pass, and frames tells the caller how many were taken. In a
    // loop of 100 to 199, asking for 100 at frame 150 takes 50 and lands on frame 100.
    const uint32_t skipped = std::min(frames, end > from ? end - from : 0);
    frames = skipped;
    m_currentFrame = from + skipped;
    AURESULT result = AU_DataReady;
    if (m_loopCount == 1) {
        if (m_currentFrame >= m_totalFrames) result = AU_NoMoreData;
    } else if (m_currentFrame > m_loopEnd) {
        m_currentFrame = m_loopStart;
        if (m_loopCount > 1) --m_loopCount;
    }
    if (m_pInstance == nullptr) return result;
    const uint32_t flags = m_pInstance->CallbackFlags();
    if ((flags & AU_Marker) != 0 && g_pPlayingMgr != nullptr) {
        for (uint32_t i = 0; i < m_markers.Count(); ++i) {
            const uint32_t at = m_markers[i].position;
            // Tests against the old position, as the current frame may have wrapped by now.
            if (at >= from && at < from + skipped) {
                g_pPlayingMgr->NotifyMarker(m_pInstance->PlayingID(), m_markers[i]);
            }
        }
    }
    // No buffer goes out to carry the position, so it is written to the repository directly.
    if ((flags & AU_EnableGetSourcePlayPosition) != 0 && g_pPositionRepository != nullptr) {
        const AuPositionInfo info{m_currentFrame, 1.0f, m_totalFrames, m_sampleRate};
        (void)g_pPositionRepository->SetPosition(m_pInstance->PlayingID(), info, this);
    }
    return result;
}
