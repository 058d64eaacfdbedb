// The PortAudio sink: format and device choice, the ring of buffers and the
// stream callback.
//
// On this system the two ranked host interfaces are ALSA (in place of the
// shared/exclusive one) and JACK (in place of kernel streaming); PulseAudio
// reaches PortAudio through ALSA's default device. PortAudio has no exclusive
// stream information for either, so "exclusive" only orders the attempts.
#include "audio/engine/core/SinkPortAudio.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "audio/engine/core/AuThread.h"
#include "audio/engine/core/AudioLog.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/Mixer.h"
#include "platform/audio/SoundServerDevices.h"
#include "platform/system/QuietStandardError.h"
#include "platform/system/SoundLibraryLeaks.h"
#include "tov/Log/Log.h"

namespace {

// Each stream callback takes exactly one ring slot because Pa_OpenStream is given this same count
// as its buffer size. DeliverToDevice copies a whole slot without checking the size, so the two
// must stay equal.
constexpr uint32_t kPortAudioFrames = AU_NUM_SAMPLES_PER_FRAME;

// Clamped to -1..1; NaN, which no clamp stops, becomes silence.
float ClampSample(float sample) {
    if (!(sample == sample)) return 0.0f;
    return sample > 1.0f ? 1.0f : (sample < -1.0f ? -1.0f : sample);
}

// Runs on PortAudio's thread. The user data is the sink that TryFormat passed to Pa_OpenStream, so
// the sink must outlive the stream. The answer is paContinue even when the ring was empty, so a
// dry ring gives silence and does not end the stream.
int StreamCallback(const void*, void* output, unsigned long, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* userData) {
    static_cast<CAuSinkPortAudio*>(userData)->DeliverToDevice(output);
    // Comes after the delivery has released the ring lock, so the woken thread finds the slot
    // already free and need not wait for the lock.
    AuWakeAudioThread();
    return paContinue;
}

void LogSelection(int32_t device, const AuOutputDeviceInfo& info) {
    AudioLogPrintf("Selected PortAudio Device Id %d API %d : %s\n", device, info.hostApiIndex,
                   info.name);
}

}  // namespace

// The default device may be taken whatever its interface, but then holds only rank -1 if that
// interface is not the preferred one. Example: with ALSA (8) preferred and a default device of
// another type, the first ALSA device with enough channels has rank 1 and replaces it. A later
// ALSA device replaces that one only if it is its interface's default or matches the name, so the
// last such match wins.
int32_t AuSelectOutputDevice(const AuOutputDeviceInfo* devices, int32_t count,
                             int32_t defaultDevice, uint32_t channels, int32_t preferredHostType,
                             const char* deviceName,
                             void (*log)(int32_t device, const AuOutputDeviceInfo& info)) {
    auto rankOf = [&](const AuOutputDeviceInfo& info) {
        return info.hostApiType == preferredHostType ? 1 : -1;
    };
    int32_t taken = -1;
    int32_t takenRank = -1;
    // The index can be negative when there is no default device, or lie past a list that the
    // caller cut short, so both ends are checked before it is used.
    if (defaultDevice >= 0 && defaultDevice < count &&
        devices[defaultDevice].maxOutputChannels >= static_cast<int32_t>(channels)) {
        taken = defaultDevice;
        takenRank = rankOf(devices[defaultDevice]);
    }
    // strstr finds an empty string in every name, so an empty setting has to count as no name at
    // all.
    bool named = deviceName != nullptr && deviceName[0] != '\0';
    for (int32_t i = 0; i < count; ++i) {
        const AuOutputDeviceInfo& info = devices[i];
        int32_t rank = rankOf(info);
        if (info.maxOutputChannels < static_cast<int32_t>(channels) || rank < 0) continue;
        bool preferred = info.isHostApiDefault || (named && info.name != nullptr &&
                                                   std::strstr(info.name, deviceName) != nullptr);
        if (taken < 0 || rank > takenRank || (rank == takenRank && preferred)) {
            taken = i;
            takenRank = rank;
            if (log != nullptr) log(i, info);
        }
    }
    return taken;
}

// The floor applies to sound server devices only: a default of 0.010 s becomes 0.060 there, while
// 0.100 stays. A negative or NaN default counts as 0.
double AuSuggestedOutputLatency(const char* deviceName, double defaultLowLatency) {
    const double low = defaultLowLatency > 0.0 ? defaultLowLatency : 0.0;
    if (!platform::IsSoundServerDevice(deviceName)) return low;
    return low > kSoundServerOutputLatency ? low : kSoundServerOutputLatency;
}

// Example: 0.060 s at 48000 Hz is 2880 frames, or 11.25 buffers, rounded up to 12. With 4 asked
// the result is 12; with 20 asked it is 16, the whole ring.
uint32_t AuQueuedBuffersFor(uint32_t asked, double deviceLatency, uint32_t sampleRate) {
    constexpr uint32_t kMost = CAuSinkPortAudio::kNumSlots;
    uint32_t queued = asked == 0 ? 4 : std::min(asked, kMost);  // 0 means 4, as the settings say
    // NaN and negative latencies add nothing; the ring caps what is huge.
    if (sampleRate == 0 || !(deviceLatency > 0.0)) return queued;
    // The small subtraction keeps a rounding error from adding a buffer: a latency of exactly four
    // buffers may compute as a hair over 4, which ceil would turn into 5.
    const double deviceBuffers = std::ceil(deviceLatency * sampleRate / kPortAudioFrames - 1e-9);
    // Compared as a double before the cast, because converting a value too large for uint32_t, or
    // infinity, is undefined.
    if (deviceBuffers >= double(kMost)) return kMost;
    return std::max(queued, static_cast<uint32_t>(deviceBuffers));
}

CAuSinkPortAudio::CAuSinkPortAudio(const AuPlatformInitSettings& settings, uint32_t sampleRate)
    : m_settings(settings), m_sampleRate(sampleRate) {}

CAuSinkPortAudio::~CAuSinkPortAudio() {
    Term();
}

// Example: mask 63 has six bits set, so a frame is 12 bytes in 16-bit and 24 in float. The widest
// mask Init tries, 1599, has eight, which is what m_convert has room for.
void CAuSinkPortAudio::SetFormat(AuChannelMask mask, SubFormat format) {
    m_channelMask = mask;
    m_subFormat = format;
    m_channels = static_cast<uint16_t>(__builtin_popcount(mask));
    m_blockAlign = static_cast<uint16_t>(m_channels * (format == kFloat32 ? 4 : 2));
}

// The format members are set before anything is opened and stay set on failure; the next attempt
// overwrites them. After a success they describe the open stream, and Init builds the ring from
// them.
bool CAuSinkPortAudio::TryFormat(AuChannelMask mask, SubFormat format) {
    SetFormat(mask, format);
    int32_t count = Pa_GetDeviceCount();
    if (count < 0) return false;
    AuOutputDeviceInfo devices[64];
    if (count > 64) count = 64;
    for (int32_t i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        devices[i] = AuOutputDeviceInfo{};
        // The entry keeps its place with zero output channels, so it is never chosen and the array
        // index remains PortAudio's device id.
        if (info == nullptr) continue;
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        devices[i].name = info->name;
        devices[i].hostApiIndex = info->hostApi;
        devices[i].hostApiType = api != nullptr ? api->type : -1;
        devices[i].maxOutputChannels = info->maxOutputChannels;
        devices[i].isHostApiDefault = api != nullptr && api->defaultOutputDevice == i;
    }
    int32_t preferredType = m_preferKernelStreaming ? kPaHostTypeJACK : kPaHostTypeALSA;
    int32_t device = AuSelectOutputDevice(devices, count, Pa_GetDefaultOutputDevice(), m_channels,
                                          preferredType, m_settings.outputDeviceName, LogSelection);
    if (device < 0) return false;
    // The default device can be chosen from another interface when no device of the preferred one
    // fits.
    if (devices[device].hostApiType != kPaHostTypeALSA) m_exclusive = false;

    PaStreamParameters output{};
    output.device = device;
    output.channelCount = m_channels;
    output.sampleFormat = format == kFloat32 ? paFloat32 : paInt16;
    // The device info cannot be null here: a chosen device has enough channels, and an entry
    // without info has none.
    output.suggestedLatency = AuSuggestedOutputLatency(
        devices[device].name, Pa_GetDeviceInfo(device)->defaultLowOutputLatency);
    PaStream* stream = nullptr;
    // The null parameters mean no input. The stream is opened but not started, so no callback
    // comes before Play and Init still has time to build the ring.
    PaError error = Pa_OpenStream(&stream, nullptr, &output, m_sampleRate, kPortAudioFrames,
                                  paNoFlag, StreamCallback, this);
    if (error != paNoError) return false;
    m_stream = stream;
    return true;
}

namespace {

// PortAudio's probe of the sound systems (ALSA, JACK) writes pages of its
// own to the terminal when they have no device; that text belongs in the
// log, and once is enough.
PaError InitialisePortAudio() {
    win32::QuietStandardError quiet;
    const PaError error = Pa_Initialize();
    // The probe loaded ALSA's plug-ins; they stay until the process ends.
    win32::KeepSoundLibraryModulesLoaded();
    const std::string probe = quiet.Release();
    static std::atomic<bool> logged{false};
    // The flag is exchanged only when there is text, so a silent first probe does not use up the
    // one log entry.
    if (!probe.empty() && !logged.exchange(true))
        TOV_LOG(tov::kLogLvl1, "sound output: PortAudio's device probe said:\n%s", probe.c_str());
    return error;
}

}  // namespace

// The ring is built last, because its slot size depends on the format that opened and its queue
// length on the latency the open stream reports. After a failure PortAudio may still be
// initialised; Term, which Destroy calls, undoes that.
AURESULT CAuSinkPortAudio::Init() {
    // Creation initialises the sink and the lower engine asks again when it
    // installs it; the second call finds the stream open.
    if (m_stream != nullptr) return AU_Success;
    AudioLogPrintf("=====================================\n");
    AudioLogPrintf("CAuSinkPortAudio::Init\n");
    if (InitialisePortAudio() != paNoError) return AU_Fail;
    m_paInitialised = true;
    m_ready = true;
    m_exclusive = m_settings.exclusiveOutput;
    m_preferKernelStreaming = m_settings.preferKernelStreaming;

    struct Attempt {
        AuChannelMask mask;
        SubFormat format;
    };
    static const Attempt kExclusive[] = {{3, kPCM16},    {3, kFloat32},  {63, kPCM16},
                                         {63, kFloat32}, {1599, kPCM16}, {1599, kFloat32}};
    static const Attempt kShared[] = {{63, kPCM16}, {63, kFloat32}, {3, kPCM16}, {3, kFloat32}};
    bool opened = false;
    for (const Attempt& attempt : kExclusive) {
        // The assignment is intended. The loop must stop at the first success, since another one
        // would overwrite m_stream and leave the earlier stream open.
        if ((opened = TryFormat(attempt.mask, attempt.format))) break;
    }
    if (!opened) {
        AudioLogPrintf("CAuSinkPortAudio::Init - Falling back to m_bExclusiveSink = FALSE\n");
        m_exclusive = false;
        for (const Attempt& attempt : kShared) {
            if ((opened = TryFormat(attempt.mask, attempt.format))) break;
        }
    }
    if (!opened) {
        AudioLogPrintf("CAuSinkPortAudio::Init - Failed to create PortAudio output sink!\n");
        AudioLogPrintf("=====================================\n");
        return AU_Fail;
    }
    AudioLogPrintf("CAuSinkPortAudio::Init - Output Sink created!\n");
    AudioLogPrintf("     %d / %d / %d / Excl:%d\n", static_cast<int>(m_sampleRate),
                   m_subFormat == kFloat32 ? 32 : 16, m_channels, m_exclusive ? 1 : 0);
    AudioLogPrintf("=====================================\n");
    const PaStreamInfo* info = Pa_GetStreamInfo(static_cast<PaStream*>(m_stream));
    return InitRing(m_channelMask, m_subFormat,
                    info != nullptr && info->outputLatency > 0.0 ? info->outputLatency : 0.0);
}

// The ring starts full of silence with both indices at 0. Example with a target of 4: the first 12
// callbacks play silence and nothing is asked for; after the 13th three slots remain filled and
// IsDataNeeded asks for one. That buffer goes into slot 0, which the reader reaches right after
// slot 15, so the order holds.
AURESULT CAuSinkPortAudio::InitRing(AuChannelMask mask, SubFormat format, double deviceLatency) {
    SetFormat(mask, format);
    tov::ScopedLock guard(m_ringLock);
    m_deviceLatency = deviceLatency > 0.0 ? deviceLatency : 0.0;
    m_queuedTarget = AuQueuedBuffersFor(m_settings.refillBufferCount, m_deviceLatency, m_sampleRate);
    uint32_t bytes = static_cast<uint32_t>(m_blockAlign) * kPortAudioFrames;
    for (Slot& slot : m_slots) {
        slot.data =
            static_cast<uint8_t*>(AU::MemoryMgr::Malign(g_LEngineDefaultPoolId, bytes, 128));
        if (slot.data == nullptr) {
            // Slots not reached yet are still null and FreeRing passes over them, so a partial
            // ring is released whole.
            FreeRing();
            return AU_Fail;
        }
        std::memset(slot.data, 0, bytes);
        slot.filled = true;
    }
    m_writeIndex = 0;
    m_readIndex = 0;
    m_lastDelivery = AuGetTickCount();
    return AU_Success;
}

// The caller holds the ring lock, as InitRing and Term do.
void CAuSinkPortAudio::FreeRing() {
    for (Slot& slot : m_slots) {
        if (slot.data != nullptr) AU::MemoryMgr::Falign(g_LEngineDefaultPoolId, slot.data);
        slot = Slot{nullptr, false};
    }
    m_writeIndex = 0;
    m_readIndex = 0;
}

AURESULT CAuSinkPortAudio::Play() {
    if (m_stream == nullptr) return AU_Fail;
    if (Pa_StartStream(static_cast<PaStream*>(m_stream)) != paNoError) return AU_Fail;
    tov::ScopedLock guard(m_ringLock);
    // Restarts the stall clock, so time spent between building the ring and starting the stream is
    // not taken for a stalled device.
    m_lastDelivery = AuGetTickCount();
    // IsDataNeeded asks PortAudio about the stream only once this is set, because a stream not yet
    // started is not active and would look lost.
    m_playing = true;
    return AU_Success;
}

// May run more than once, as Destroy calls it and the destructor calls it again; the flag and the
// null pointers make the second pass do nothing.
void CAuSinkPortAudio::Term() {
    if (m_paInitialised) {
        // The stream is stopped before the ring goes, so the callback never
        // reads a freed buffer.
        if (m_stream != nullptr) {
            Pa_AbortStream(static_cast<PaStream*>(m_stream));
            Pa_CloseStream(static_cast<PaStream*>(m_stream));
            m_stream = nullptr;
        }
        m_playing = false;
        Pa_Terminate();
        m_paInitialised = false;
    }
    // Taken only after the stream is closed. The callback needs this lock too, so holding it while
    // waiting for the stream to stop could deadlock.
    tov::ScopedLock guard(m_ringLock);
    FreeRing();
}

// Example: 12 queued buffers at 48000 Hz are 0.064 s, and with a device latency of 0.060 the
// answer is 0.124. Without a ring it is 0.
double CAuSinkPortAudio::GetOutputLatency() const {
    if (m_slots[0].data == nullptr || m_sampleRate == 0) return 0.0;
    return m_deviceLatency + double(m_queuedTarget) * kPortAudioFrames / m_sampleRate;
}

bool CAuSinkPortAudio::IsStarved() {
    tov::ScopedLock guard(m_ringLock);
    return m_starved;
}

// The flag stays set after a single dry callback, even once the ring has refilled, until this
// clears it.
void CAuSinkPortAudio::ResetStarvation() {
    tov::ScopedLock guard(m_ringLock);
    m_starved = false;
}

// Asks for what is missing up to the target: with a target of 12 and 9 slots filled, 3. At or
// above the target it asks for none, and the test before the subtraction keeps the unsigned result
// from wrapping.
AURESULT CAuSinkPortAudio::IsDataNeeded(uint32_t& buffersNeeded) {
    buffersNeeded = 0;
    // A stream that stopped (its device vanished, or it failed) takes no
    // buffer again: that is the device lost, not a ring that is full.
    if (m_playing && Pa_IsStreamActive(static_cast<PaStream*>(m_stream)) != 1) return AU_Fail;
    tov::ScopedLock guard(m_ringLock);
    uint32_t filled = 0;
    // The flags are counted because equal indices can mean either a full ring or an empty one.
    for (const Slot& slot : m_slots) filled += slot.filled ? 1 : 0;
    // Nor does one whose callback stopped coming while it reports active.
    if (filled == kNumSlots && AuGetTickCount() - m_lastDelivery > kStallMs) return AU_Fail;
    const uint32_t target = m_queuedTarget;
    buffersNeeded = filled < target ? target - filled : 0;
    return AU_Success;
}

// The slot is written without a look at its filled flag, so the caller must pass no more buffers
// than IsDataNeeded asked for; extra ones would overwrite sound not yet played.
AURESULT CAuSinkPortAudio::PassData(const AuMixBuffer& buffer) {
    tov::ScopedLock guard(m_ringLock);
    Slot& slot = m_slots[m_writeIndex];
    if (slot.data != nullptr) {
        const uint32_t frames =
            buffer.validFrames < kPortAudioFrames ? buffer.validFrames : kPortAudioFrames;
        const uint32_t samples = static_cast<uint32_t>(m_channels) * frames;
        // A sink restored with another layout than the engine's output takes
        // the engine's buffers in its own.
        if (buffer.channelMask == m_channelMask) {
            for (uint32_t i = 0; i < samples; ++i) m_convert[i] = ClampSample(buffer.data[i]);
        } else {
            // Clamping has to follow the remap, since folding to stereo can exceed the range:
            // front, centre and rear all at 1.0 add up to 2.414.
            AuRemapInterleaved(buffer.data, buffer.NumChannels(), m_convert, m_channels, frames);
            for (uint32_t i = 0; i < samples; ++i) m_convert[i] = ClampSample(m_convert[i]);
        }
        if (m_subFormat == kFloat32)
            std::memcpy(slot.data, m_convert, samples * sizeof(float));
        else
            AuFloatToInt16(samples, reinterpret_cast<int16_t*>(slot.data), m_convert);
        slot.filled = true;
    }
    m_writeIndex = (m_writeIndex + 1) % kNumSlots;
    return AU_Success;
}

// Fills one whole slot whatever frame count is given. The slot counts as filled, so the callback
// plays it without reporting starvation.
AURESULT CAuSinkPortAudio::PassSilence(uint32_t) {
    tov::ScopedLock guard(m_ringLock);
    Slot& slot = m_slots[m_writeIndex];
    if (slot.data != nullptr) {
        std::memset(slot.data, 0, static_cast<size_t>(m_blockAlign) * kPortAudioFrames);
        slot.filled = true;
    }
    m_writeIndex = (m_writeIndex + 1) % kNumSlots;
    return AU_Success;
}

void CAuSinkPortAudio::DeliverToDevice(void* output) {
    tov::ScopedLock guard(m_ringLock);
    Slot& slot = m_slots[m_readIndex];
    // Set even when the ring is empty, because the call itself shows that the device is still
    // taking buffers.
    m_lastDelivery = AuGetTickCount();
    if (slot.filled && slot.data != nullptr && output != nullptr) {
        std::memcpy(output, slot.data, static_cast<size_t>(m_blockAlign) * kPortAudioFrames);
        slot.filled = false;
        m_readIndex = (m_readIndex + 1) % kNumSlots;
    } else {
        // The read index stays where it is, so the next buffer written is the next one played and
        // none is skipped.
        m_starved = true;
        // The device must not replay whatever its buffer held before.
        if (output != nullptr)
            std::memset(output, 0, static_cast<size_t>(m_blockAlign) * kPortAudioFrames);
    }
}
