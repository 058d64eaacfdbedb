// The engine's two global limits, set directly rather than through the
// command queue: the volume threshold below which a voice goes virtual, and
// the maximum number of voices. Each remembers the priority of its setter:
// the game's value (0) always wins, a bank's (2) only until the game set
// one, and Init (3) lets the first value of either in.
//
// Thread safety: one thread at a time (the game thread, or the bank thread
// while it reads a bank); the audio thread reads the values.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

constexpr int32_t AU_SETTER_PRIORITY_GAME = 0;
constexpr int32_t AU_SETTER_PRIORITY_BANK = 2;
constexpr int32_t AU_SETTER_PRIORITY_INIT = 3;

// Both priorities back to AU_SETTER_PRIORITY_INIT; the values stay.
void AuResetSetterPriorities();
// Values and priorities back to what a fresh process has: a terminated
// engine must not hand the last session's limits to the next Init.
void AuResetGlobalLimits();

namespace AU::SoundEngine {

// AU_InvalidParameter outside -96.3..0 dB; a value refused by priority still
// answers AU_Success.
AURESULT SetVolumeThreshold(float decibels);
AURESULT SetVolumeThresholdInternal(float decibels, int32_t priority);
// AU_InvalidParameter for 0.
AURESULT SetMaxNumVoicesLimit(uint16_t voices);
AURESULT SetMaxNumVoicesLimitInternal(uint16_t voices, int32_t priority);

float GetVolumeThreshold();        // dB, -96.3 until set
float GetVolumeThresholdLinear();  // 1/65536 until set
uint16_t GetMaxNumVoicesLimit();   // 256 until set
// 0 for the threshold, 1 for the voice limit.
int32_t GetSetterPriority(uint32_t which);

}  // namespace AU::SoundEngine
