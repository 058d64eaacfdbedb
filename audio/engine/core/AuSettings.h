// The two settings records of the sound engine's start-up, passed in by the
// game and written back with the values in effect.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuThread.h"
#include "audio/engine/core/AuTypes.h"

using AuAssertHook = void (*)(const char* expression, const char* fileName, int lineNumber);

struct AuInitSettings {
    AuAssertHook assertHook = nullptr;       // published as g_pAssertHook
    uint32_t pathCapacity = 255;             // active position paths; 0 means 255
    uint32_t transitionCapacity = 255;       // each transition list; 0 means 255
    uint32_t defaultPoolSize = 0x400000;     // 64 or less means 0x400000
    float defaultPoolStealThreshold = 1.0f;  // 1.0 and more: never steal
    uint32_t commandQueueSize = 0x40000;     // bytes of the game-to-audio queue
    AuMemPoolId bankPoolId = -1;             // -1: the default pool
    bool gameSyncPreparation = false;
    uint32_t reserved[2] = {0x40000, 0x10000};  // carried, never read
};

struct AuPlatformInitSettings {
    void* window = nullptr;  // the game window (the ring sink's owner)
    AuThreadProperties audioThread{1, 0, 8192};
    AuThreadProperties bankThread{0, 0, 8192};
    uint32_t lowerEnginePoolSize = 0x1000000;  // 64 or less means 0x1000000
    float lowerEnginePoolStealThreshold = 1.0f;
    uint16_t refillBufferCount = 4;                 // 256-frame buffers kept queued; 0 means 4
    uint32_t sampleRateOption = 0;                  // 1: 24000 Hz, else 48000 Hz
    bool exclusiveOutput = true;                    // try exclusive formats first
    bool preferKernelStreaming = false;             // prefer the second host interface
    bool forceDirectSound = false;                  // skip PortAudio, use the ring sink only
    char outputDeviceName[128] = {};                // preferred device name part, may be empty
    bool globalFocus = true;                        // the ring sink keeps playing without focus
    AuThreadProperties reservedThread{1, 0, 8192};  // carried, never read
};

// The output's rate in Hz. The resampler, the transition clock and the
// sink must agree on it, so all three take it from here.
inline uint32_t AuOutputSampleRate(const AuPlatformInitSettings& settings) {
    return settings.sampleRateOption == 1 ? 24000 : 48000;
}
