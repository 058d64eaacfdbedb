// The meter of a music node in samples (beat, bar, grid), how it comes from
// the tempo and time signature of a music item, which meter a node actually
// plays by, and the millisecond/sample conversions of the music engine.
//
// Thread safety: pure functions on plain records; the owner of a meter
// guards it (the engine's global lock for the meters of nodes).
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

class AuItemCursor;

// All durations in samples at the output rate.
struct AuMusicMeter {
    int32_t beatDuration = 0;  // >= 1 once set
    int32_t barDuration = 0;   // beatDuration x beats per bar, >= 1 once set
    int32_t gridPeriod = 0;    // >= 1 once set
    int32_t gridOffset = 0;    // where the first grid line lies, from the entry cue
    bool hasOwnMeter = false;  // false: the node plays by its nearest ancestor's
};

// The meter fields of a music item as the bank stores them.
struct AuMusicMeterFields {
    double gridPeriodMs = 0.0;
    double gridOffsetMs = 0.0;
    float tempo = 0.0f;         // beats per minute
    uint8_t beatsPerBar = 0;    // time signature numerator
    uint8_t beatValue = 0;      // time signature denominator
    uint8_t overrideMeter = 0;  // non-zero: the node has a meter of its own
};

// Reads the 23 bytes of the fields; AU_BankReadShort (nothing read) when the
// item ends before them.
[[nodiscard]] AURESULT AuReadMeterFields(AuItemCursor& cursor, AuMusicMeterFields& fields);

// Computes `meter` from the fields at `sampleRate` and sets hasOwnMeter.
// AU_InvalidParameter for a tempo <= 0, a zero numerator or denominator, a
// grid period <= 0 ms, or any duration that rounds below one sample or does
// not fit in 32 bits: `meter` then keeps its durations and loses its own
// flag, so the node plays by its ancestor's meter and the grid never divides
// by zero.
[[nodiscard]] AURESULT AuSetMusicMeter(AuMusicMeter& meter, const AuMusicMeterFields& fields,
                                       uint32_t sampleRate);

// 120 beats per minute in 4/4 with the bar as grid: the meter of a node for
// which no ancestor has a valid meter of its own.
AuMusicMeter AuDefaultMusicMeter(uint32_t sampleRate);

// The meter a node plays by: the first of `fromNodeUp` (the node's own, then
// its parent's, and so on up; null entries are skipped) that has its own
// meter, else the default meter.
AuMusicMeter AuEffectiveMusicMeter(const AuMusicMeter* const* fromNodeUp, uint32_t count,
                                   uint32_t sampleRate);

// round(ms x rate / 1000), halves away from zero; saturates at the 32-bit
// limits, and a value that is not a number gives 0 (bank values are outside
// input).
int32_t AuMusicMsToSamples(double milliseconds, uint32_t sampleRate);
// round(samples x 1000 / rate), halves away from zero, saturating; 0 at a
// rate of 0.
int32_t AuMusicSamplesToMs(int32_t samples, uint32_t sampleRate);
// `value` clamped to the 32-bit range: positions and delays are kept in 32
// bits while their sums and differences are worked out in 64.
int32_t AuMusicSaturate(int64_t value);
// milliseconds x whole samples of one millisecond (rate / 1000), saturated:
// the bank's fade and offset times and the seek times are whole
// milliseconds counted this way.
int32_t AuMusicWholeMsToSamples(int64_t milliseconds, uint32_t sampleRate);
