// The ring sink: format negotiation, free space and starvation from the
// device's cursors, and the float to 16-bit conversions.
#include "audio/engine/objects/SinkDirectSound.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "audio/engine/core/AudioLog.h"
#include "audio/engine/objects/Mixer.h"

// Keeps a ring of 16-bit samples filled ahead of an output device. Init(void*) creates the one
// device shared through this static pointer and settles on stereo or 5.1; Init() then sizes and
// creates the ring from that mask, and Play starts it. After that the caller asks IsDataNeeded how
// many blocks fit and hands over audio with PassData or silence with PassSilence. Both go through
// WriteBlock, which moves the write offset that the next IsDataNeeded compares with the device's
// cursors.
platform::IRingOutputDevice* CAuSinkDirectSound::s_device = nullptr;

namespace {

constexpr uint32_t kRingBlockFrames = AU_NUM_SAMPLES_PER_FRAME;
constexpr AuChannelMask kMaskStereo = 3;
constexpr AuChannelMask kMask51 = 0x3F;

// Clamped, scaled and truncated toward zero; NaN as the rounding conversion
// takes it.
int16_t Truncate(float sample) {
    // NaN fails every comparison, so it would pass through the clamp below, and casting it to an
    // integer is undefined.
    if (!(sample == sample)) return AuFloatToInt16(sample);
    float clamped = sample > 1.0f ? 1.0f : (sample < -1.0f ? -1.0f : sample);
    // 0.5 gives 16383.5 and so 16383; -1.0 gives -32767, so -32768 is never produced.
    return static_cast<int16_t>(clamped * 32767.0f);
}

}  // namespace

CAuSinkDirectSound::CAuSinkDirectSound(const AuPlatformInitSettings& settings, uint32_t sampleRate)
    : m_settings(settings), m_sampleRate(sampleRate) {
    // The count multiplies every ring size, so 0 would ask for an empty buffer.
    if (m_settings.refillBufferCount == 0) m_settings.refillBufferCount = 4;
}

CAuSinkDirectSound::~CAuSinkDirectSound() {
    Term();
}

platform::RingFormat CAuSinkDirectSound::FormatFor(AuChannelMask mask) const {
    const AuSinkWaveFormat wave = BuildWaveFormat(mask, m_sampleRate);
    platform::RingFormat format;
    format.formatTag = wave.formatTag;
    format.channels = wave.channels;
    format.sampleRate = wave.samplesPerSecond;
    format.avgBytesPerSecond = wave.avgBytesPerSecond;
    format.blockAlign = wave.blockAlign;
    format.bitsPerSample = wave.bitsPerSample;
    format.extensionSize = wave.extensionSize;
    format.validBitsPerSample = wave.validBitsPerSample;
    // Plain PCM carries no speakers; the device takes stereo for it.
    format.channelMask = mask;
    format.pcm16SubFormat = wave.pcm16SubFormat;
    return format;
}

uint32_t CAuSinkDirectSound::BufferFlags() const {
    return m_settings.globalFocus ? platform::kRingBufferGlobalFocus : 0;
}

AURESULT CAuSinkDirectSound::Init(void*) {
    // This sink has not set m_ownsDevice yet, so its Term leaves the other sink's device alone.
    if (s_device != nullptr) return AU_Fail;  // one ring sink at a time
    s_device = platform::CreateRingDevice();
    if (s_device == nullptr) return AU_Fail;
    // Set before anything below can fail, so that Term still releases the device after a partial
    // start.
    m_ownsDevice = true;
    uint8_t config = 0;
    if (!s_device->GetSpeakerConfig(config)) return AU_Fail;
    AURESULT result = SetPrimaryFormat(config);
    // 4 falls outside the surround values, so this retry asks for stereo. It covers a device that
    // refuses the 5.1 primary format outright, where the loop in SetPrimaryFormat returns without
    // trying stereo.
    if (result != AU_Success) result = SetPrimaryFormat(4);
    if (result != AU_Success) return result;
    m_ready = true;
    return AU_Success;
}

// Tries the wanted layout and drops from 5.1 to stereo when a buffer of that format cannot be
// created. m_channelMask changes only on success, and Init() depends on it.
AURESULT CAuSinkDirectSound::SetPrimaryFormat(uint8_t speakerConfig) {
    bool surround = speakerConfig == 3 || (speakerConfig >= 5 && speakerConfig <= 9);
    AuChannelMask mask = surround ? kMask51 : kMaskStereo;
    for (;;) {
        // The size Init() will ask for: 1024 frames of 12 bytes in 5.1 or 4 bytes in stereo, per
        // refill buffer. With 4 refill buffers that is 49152 or 16384 bytes.
        uint32_t testSize = m_settings.refillBufferCount * (mask == kMask51 ? 12288u : 4096u);
        s_device->StopPrimary();
        if (!s_device->SetPrimaryFormat(FormatFor(mask))) return AU_Fail;
        if (!s_device->PlayPrimary()) return AU_Fail;
        platform::IRingOutputBuffer* probe =
            s_device->CreateBuffer(FormatFor(mask), testSize, BufferFlags());
        if (probe != nullptr) {
            delete probe;
            m_channelMask = mask;
            return AU_Success;
        }
        // Stereo is the last resort; without this exit the loop would repeat forever.
        if (mask == kMaskStereo) return AU_FormatRefused;
        mask = kMaskStereo;
    }
}

AURESULT CAuSinkDirectSound::Init() {
    if (m_buffer != nullptr) return AU_Success;  // already made at creation
    if (s_device == nullptr || (m_channelMask != kMaskStereo && m_channelMask != kMask51)) {
        return AU_Fail;
    }
    uint16_t channels = static_cast<uint16_t>(std::popcount(m_channelMask));
    m_bytesPerFrame = static_cast<uint16_t>(channels * 2);
    m_bufferSize = m_settings.refillBufferCount * 1024u * m_bytesPerFrame;
    m_bytesToEnd = m_bufferSize;
    m_buffer = s_device->CreateBuffer(FormatFor(m_channelMask), m_bufferSize, BufferFlags());
    if (m_buffer == nullptr) return AU_Fail;
    uint32_t play = 0;
    uint32_t write = 0;
    void* first = nullptr;
    uint32_t firstBytes = 0;
    void* second = nullptr;
    uint32_t secondBytes = 0;
    if (!m_buffer->GetCurrentPosition(play, write) ||
        !m_buffer->Lock(write, m_bufferSize, &first, &firstBytes, &second, &secondBytes)) {
        // Back to null, or a later Init() would take the early return and report success.
        delete m_buffer;
        m_buffer = nullptr;
        return AU_Fail;
    }
    std::memset(first, 0, firstBytes);
    m_buffer->Unlock(first, firstBytes, second, secondBytes);
    m_buffer->SetVolume(0);
    return AU_Success;
}

AURESULT CAuSinkDirectSound::Play() {
    if (m_buffer == nullptr) return AU_Fail;
    return m_buffer->Play() ? AU_Success : AU_Fail;
}

// Can be called repeatedly, and the destructor relies on that. The buffer goes before the device
// that created it.
void CAuSinkDirectSound::Term() {
    if (m_buffer != nullptr) {
        m_buffer->Stop();
        delete m_buffer;
        m_buffer = nullptr;
    }
    if (m_ownsDevice) {
        s_device->StopPrimary();
        delete s_device;
        s_device = nullptr;
        m_ownsDevice = false;
        m_ready = false;
    }
}

// Never 0, so a caller sleeping for this time does not spin.
uint32_t CAuSinkDirectSound::GetWaitTime() {
    uint32_t wait = AuPollingInterval(m_sampleRate);
    return wait == 0 ? 1 : wait;
}

AURESULT CAuSinkDirectSound::IsDataNeeded(uint32_t& buffersNeeded) {
    buffersNeeded = 0;
    if (m_buffer == nullptr) return AU_Fail;
    // Kept before the member is overwritten: the starvation test needs the stretch between the
    // last look and this one.
    uint32_t previous = m_playCursor;
    uint32_t play = 0;
    uint32_t write = 0;
    if (!m_buffer->GetCurrentPosition(play, write)) return AU_Fail;
    m_playCursor = play;
    m_writeCursor = write;
    m_bytesToEnd = m_bufferSize - m_writeOffset;
    uint32_t freeBytes;
    if (play + write == 0) {
        freeBytes = m_bufferSize;  // the ring has not started moving
    } else {
        // In a ring of 16384 bytes, a last play cursor of 1000, an offset of 4000 and a write
        // cursor of 5000 mean starved. The other two cases are the same test when the cursor has
        // wrapped: the offset lies past the old position, or before the new one.
        uint32_t offset = m_writeOffset;
        // The device overtook us when our offset lies strictly inside what it
        // passed since the last look.
        m_starved = (previous < offset && offset < write) ||
                    (write < previous && previous < offset) || (offset < write && write < previous);
        // Free space runs from our offset forward to the play cursor. With a ring of 16384, offset
        // 12288 and play 4096, it is 4096 to the end plus 4096 from the start, 8192 bytes or 2048
        // stereo frames. An offset equal to the play cursor counts as full.
        freeBytes = offset <= play ? play - offset : m_bufferSize - offset + play;
    }
    m_freeFrames = freeBytes / m_bytesPerFrame;
    // Rounds down, so a partly free block is not offered.
    buffersNeeded = m_freeFrames / kRingBlockFrames;
    return AU_Success;
}

// Locks the ring at the write offset and calls `fill` once with the first region. The offset
// advances by that region's size, even when the unlock then fails, and returns to 0 at the end of
// the ring.
template <typename Fill>
AURESULT CAuSinkDirectSound::WriteBlock(uint32_t bytes, Fill fill) {
    void* first = nullptr;
    uint32_t firstBytes = 0;
    void* second = nullptr;
    uint32_t secondBytes = 0;
    if (!m_buffer->Lock(m_writeOffset, bytes, &first, &firstBytes, &second, &secondBytes)) {
        return AU_Fail;
    }
    fill(first, firstBytes);
    m_writeOffset += firstBytes;
    if (m_writeOffset >= m_bufferSize) m_writeOffset = 0;
    return m_buffer->Unlock(first, firstBytes, second, secondBytes) ? AU_Success : AU_Fail;
}

AURESULT CAuSinkDirectSound::PassData(const AuMixBuffer& buffer) {
    if (m_buffer == nullptr) return AU_Fail;
    // Nothing is written and the offset stays. Any other count writes a whole block, so the data
    // must hold kRingBlockFrames frames whatever validFrames says.
    if (buffer.validFrames == 0) return AU_Success;
    uint32_t channels = static_cast<uint32_t>(std::popcount(m_channelMask));
    return WriteBlock(channels * 2 * kRingBlockFrames, [&](void* region, uint32_t regionBytes) {
        auto* out = static_cast<int16_t*>(region);
        uint32_t samples = regionBytes / 2;
        if (buffer.channelMask == m_channelMask) {
            AuFloatToInt16(samples, out, buffer.data);
        } else if (buffer.channelMask == kMaskStereo && m_channelMask == kMask51) {
            // Clears all six channels first, since the loop fills just the first two of each
            // frame.
            std::memset(out, 0, regionBytes);
            for (uint32_t frame = 0; frame < samples / 6; ++frame) {
                out[frame * 6 + 0] = Truncate(buffer.data[frame * 2 + 0]);
                out[frame * 6 + 1] = Truncate(buffer.data[frame * 2 + 1]);
            }
        } else if (buffer.channelMask == kMask51 && m_channelMask == kMaskStereo) {
            for (uint32_t frame = 0; frame < samples / 2; ++frame) {
                float left = 0.0f;
                float right = 0.0f;
                AuFoldToStereo(&buffer.data[frame * 6], left, right);
                out[frame * 2 + 0] = Truncate(left);
                out[frame * 2 + 1] = Truncate(right);
            }
        } else {
            // Any other pair of layouts has no conversion here and plays as silence, keeping the
            // ring moving.
            std::memset(out, 0, regionBytes);
        }
    });
}

AURESULT CAuSinkDirectSound::PassSilence(uint32_t frames) {
    if (m_buffer == nullptr) return AU_Fail;
    if (frames == 0) return AU_Success;
    return WriteBlock(frames * m_bytesPerFrame, [](void* region, uint32_t regionBytes) {
        std::memset(region, 0, regionBytes);
    });
}
