// Sink creation with the game's prompt, the dummy sink and the device-problem
// notifications.
#include "audio/engine/core/Sink.h"

#include <atomic>
#include <bit>
#include <mutex>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AuThread.h"
#include "audio/engine/core/AudioLog.h"
#include "audio/engine/core/SinkPortAudio.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/SinkDirectSound.h"

namespace {

std::atomic<AuDeviceErrorHandler> g_deviceErrorHandler{nullptr};
// The user is asked once per process whether to go on without a proper device.
std::atomic<bool> g_userAsked{false};

// Notifications from the audio thread, oldest first; a small fixed ring so
// that posting never allocates.
std::mutex g_notificationLock;
int32_t g_notifications[8];
uint32_t g_notificationHead = 0;   // guarded by g_notificationLock
uint32_t g_notificationCount = 0;  // same

void NotifyGameThread(int32_t kind) {
    std::lock_guard<std::mutex> guard(g_notificationLock);
    if (g_notificationCount == 8) return;  // the game has not looked for a while; one is enough
    g_notifications[(g_notificationHead + g_notificationCount) % 8] = kind;
    ++g_notificationCount;
}

int32_t Ask(int32_t kind, bool fromAudioThread) {
    if (fromAudioThread) {
        NotifyGameThread(kind);
        return 0;
    }
    AuDeviceErrorHandler handler = g_deviceErrorHandler.load(std::memory_order_acquire);
    return handler != nullptr ? handler(kind) : 0;
}

}  // namespace

void AuSetDeviceErrorHandler(AuDeviceErrorHandler handler) {
    g_deviceErrorHandler.store(handler, std::memory_order_release);
}

void AuForgetDevicePromptAnswer() {
    g_userAsked.store(false);
}

int32_t AuTakeDeviceNotification() {
    std::lock_guard<std::mutex> guard(g_notificationLock);
    if (g_notificationCount == 0) return -1;
    int32_t kind = g_notifications[g_notificationHead];
    g_notificationHead = (g_notificationHead + 1) % 8;
    --g_notificationCount;
    return kind;
}

void AuNotifyDeviceLost() {
    NotifyGameThread(AuPlaybackDeviceLost);
}

void AuFoldToStereo(const float* frame, float& left, float& right) {
    // Interleaved FL FR C LFE RL RR.
    const float gain = 0.707f;
    left = frame[0] + gain * frame[2] + gain * frame[4];
    right = frame[1] + gain * frame[2] + gain * frame[5];
}

void AuRemapInterleaved(const float* source, uint32_t sourceChannels, float* out,
                        uint32_t outChannels, uint32_t frames) {
    for (uint32_t f = 0; f < frames; ++f) {
        const float* in = source + f * sourceChannels;
        float* to = out + f * outChannels;
        if (outChannels == 2 && sourceChannels >= 6) {
            AuFoldToStereo(in, to[0], to[1]);
            continue;
        }
        for (uint32_t c = 0; c < outChannels; ++c) to[c] = c < sourceChannels ? in[c] : 0.0f;
    }
}

AuSinkWaveFormat CAuSink::BuildWaveFormat(AuChannelMask mask, uint32_t sampleRate) {
    AuSinkWaveFormat format;
    format.channels = static_cast<uint16_t>(std::popcount(mask));
    format.samplesPerSecond = sampleRate;
    format.bitsPerSample = 16;
    format.blockAlign = static_cast<uint16_t>(format.channels * 2);
    format.avgBytesPerSecond = format.blockAlign * sampleRate;
    if (mask == 3) {
        format.formatTag = AuSinkWaveFormat::kTagPCM;
        return format;
    }
    format.formatTag = AuSinkWaveFormat::kTagExtensible;
    format.extensionSize = AuSinkWaveFormat::kExtensionSize;
    format.validBitsPerSample = 16;
    // The layout's own speakers: a record whose mask names other speakers
    // than it has channels would be refused or played misplaced.
    format.channelMask = mask;
    format.pcm16SubFormat = true;
    return format;
}

uint32_t AuPollingInterval(uint32_t sampleRate) {
    return static_cast<uint32_t>(256000.0 / static_cast<double>(sampleRate) * 0.25);
}

CAuSinkDummy::CAuSinkDummy(uint32_t sampleRate) : m_sampleRate(sampleRate) {
    m_channelMask = 3;
    m_blockAlign = 2 * 2;
    m_period = 1000 / (sampleRate / AU_NUM_SAMPLES_PER_FRAME);
    if (m_period == 0) m_period = 1;
    m_lastDelivery = AuGetTickCount();
}

uint32_t CAuSinkDummy::GetWaitTime() {
    // Nothing is due before the next buffer's period has passed: a thread
    // woken at the polling interval would spend a good part of a core on
    // its wake-ups while nothing is heard.
    const uint32_t elapsed = AuGetTickCount() - m_lastDelivery;
    return elapsed < m_period ? m_period - elapsed : 1;
}

AURESULT CAuSinkDummy::IsDataNeeded(uint32_t& buffersNeeded) {
    uint32_t now = AuGetTickCount();
    if (now < m_lastDelivery) {  // the tick count wrapped
        buffersNeeded = 1;
        m_lastDelivery = now;
        return AU_Success;
    }
    buffersNeeded = (now - m_lastDelivery) / m_period;
    if (buffersNeeded != 0) m_lastDelivery = now;
    return AU_Success;
}

void CAuSink::Destroy(CAuSink* sink) {
    if (sink == nullptr) return;
    sink->Term();
    AuDelete(g_LEngineDefaultPoolId, sink);
}

CAuSink* CAuSink::Create(const AuPlatformInitSettings& settings, uint32_t sampleRate,
                         bool fromAudioThread, bool& userRefused) {
    userRefused = false;
    if (!settings.forceDirectSound) {
        auto* portAudio =
            AuNewAligned<CAuSinkPortAudio>(g_LEngineDefaultPoolId, 16, settings, sampleRate);
        if (portAudio == nullptr) {
            Ask(AuNoPlaybackDevice, fromAudioThread);
            return nullptr;
        }
        if (portAudio->Init() == AU_Success) {
            AudioLogPrintf("pSinkVista->Init() == AU_Success\n");
            return portAudio;
        }
        AudioLogErrorPrintf("pSinkVista->Init() != AU_Success");
        if (!g_userAsked.load()) {
            if (Ask(AuDeviceNotConfigured, fromAudioThread) == kDeviceAnswerNo) {
                userRefused = true;
                CAuSink::Destroy(portAudio);
                return nullptr;
            }
            g_userAsked.store(true);
        }
        CAuSink::Destroy(portAudio);
    }
    auto* ring = AuNew<CAuSinkDirectSound>(g_LEngineDefaultPoolId, settings, sampleRate);
    if (ring == nullptr) return nullptr;
    if (ring->Init(settings.window) == AU_Success && ring->Init() == AU_Success) {
        AudioLogPrintf("pSinkDS->Init() == AU_Success\n");
        return ring;
    }
    CAuSink::Destroy(ring);
    AudioLogErrorPrintf("pSinkDS->Init() != AU_Success\n");
    Ask(AuNoPlaybackDevice, fromAudioThread);
    return nullptr;
}
