// The volume threshold and the voice limit with their setter priorities.
#include "audio/engine/core/GlobalLimits.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "audio/engine/core/AuMath.h"

namespace {

// Keeps the volume threshold, in decibels and as a linear factor, and the voice limit in one
// process-wide record. A setter checks the value first, lets it in only when its priority number
// is not above the stored one, and then stores that number to judge the next call. The values are
// atomic so that another thread may read them while a setter runs; the priorities are plain and
// rely on one setting thread at a time.
struct GlobalLimits {
    std::atomic<float> thresholdDecibels{-96.3f};
    std::atomic<float> thresholdLinear{1.0f / 65536.0f};
    std::atomic<uint16_t> maxVoices{256};
    int32_t priorities[2] = {AU_SETTER_PRIORITY_INIT, AU_SETTER_PRIORITY_INIT};
};

GlobalLimits g_limits;

}  // namespace

void AuResetSetterPriorities() {
    g_limits.priorities[0] = AU_SETTER_PRIORITY_INIT;
    g_limits.priorities[1] = AU_SETTER_PRIORITY_INIT;
}

void AuResetGlobalLimits() {
    // A default-built record supplies the start values, so they are written down only in the
    // struct.
    const GlobalLimits fresh;
    g_limits.thresholdDecibels = fresh.thresholdDecibels.load();
    g_limits.thresholdLinear = fresh.thresholdLinear.load();
    g_limits.maxVoices = fresh.maxVoices.load();
    AuResetSetterPriorities();
}

namespace AU::SoundEngine {

AURESULT SetVolumeThreshold(float decibels) {
    return SetVolumeThresholdInternal(decibels, AU_SETTER_PRIORITY_GAME);
}

AURESULT SetVolumeThresholdInternal(float decibels, int32_t priority) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(decibels >= -96.3f && decibels <= 0.0f)) return AU_InvalidParameter;
    // An equal priority passes: a bank (2) may replace a bank's value, but not the game's (0).
    if (priority > g_limits.priorities[0]) return AU_Success;
    g_limits.priorities[0] = priority;
    g_limits.thresholdDecibels = decibels;
    const float exact = static_cast<float>(std::pow(10.0, decibels / 20.0));
    // The larger of the two conversions is kept, so the linear threshold is never below the exact
    // one; -20 dB gives at least 0.1.
    g_limits.thresholdLinear = std::max(exact, AuMath::DbToLinear(decibels));
    return AU_Success;
}

AURESULT SetMaxNumVoicesLimit(uint16_t voices) {
    return SetMaxNumVoicesLimitInternal(voices, AU_SETTER_PRIORITY_GAME);
}

AURESULT SetMaxNumVoicesLimitInternal(uint16_t voices, int32_t priority) {
    if (voices == 0) return AU_InvalidParameter;
    if (priority > g_limits.priorities[1]) return AU_Success;
    g_limits.priorities[1] = priority;
    g_limits.maxVoices = voices;
    return AU_Success;
}

float GetVolumeThreshold() {
    return g_limits.thresholdDecibels;
}

float GetVolumeThresholdLinear() {
    return g_limits.thresholdLinear;
}

uint16_t GetMaxNumVoicesLimit() {
    return g_limits.maxVoices;
}

int32_t GetSetterPriority(uint32_t which) {
    return which < 2 ? g_limits.priorities[which] : 0;
}

}  // namespace AU::SoundEngine
