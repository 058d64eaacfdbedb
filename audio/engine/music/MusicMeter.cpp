// Meters of music nodes and the music engine's time conversions.
#include "audio/engine/music/MusicMeter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "audio/engine/core/ItemCursor.h"

namespace {

// Turns the bank's tempo, time signature and millisecond grid into sample counts, and picks the
// meter a node plays by. AuReadMeterFields fills a raw record, AuSetMusicMeter checks and converts
// it, and AuEffectiveMusicMeter later searches the stored meters and falls back on
// AuDefaultMusicMeter. Two policies for large values live side by side: the meter setup rejects a
// duration that does not fit in 32 bits, while the conversion functions at the end saturate.
constexpr double kInt32Max = std::numeric_limits<int32_t>::max();
constexpr double kInt32Min = std::numeric_limits<int32_t>::min();

// round() of a finite value that fits in 32 bits; false otherwise.
bool RoundToSamples(double value, int32_t& samples) {
    if (!std::isfinite(value)) return false;
    double rounded = std::round(value);
    if (rounded > kInt32Max || rounded < kInt32Min) return false;
    samples = static_cast<int32_t>(rounded);
    return true;
}

}  // namespace

AURESULT AuReadMeterFields(AuItemCursor& cursor, AuMusicMeterFields& fields) {
    constexpr uint32_t kBytes = 8 + 8 + 4 + 1 + 1 + 1;
    if (!cursor.Has(kBytes)) return AU_BankReadShort;
    // Read into a local, so that `fields` keeps its old contents when a read fails.
    AuMusicMeterFields read;
    bool ok = cursor.Read(read.gridPeriodMs) && cursor.Read(read.gridOffsetMs) &&
              cursor.Read(read.tempo) && cursor.Read(read.beatsPerBar) &&
              cursor.Read(read.beatValue) && cursor.Read(read.overrideMeter);
    if (!ok) return AU_BankReadShort;
    fields = read;
    return AU_Success;
}

AURESULT AuSetMusicMeter(AuMusicMeter& meter, const AuMusicMeterFields& fields,
                         uint32_t sampleRate) {
    // Cleared before the checks, so a rejected meter also switches off one that was valid before.
    meter.hasOwnMeter = false;
    // Written so that NaN fails too.
    if (!(fields.tempo > 0.0f) || fields.beatsPerBar == 0 || fields.beatValue == 0 ||
        !(fields.gridPeriodMs > 0.0)) {
        return AU_InvalidParameter;
    }
    // 60 / tempo is a quarter note in seconds, and 4 / beatValue scales it to the note the
    // signature counts. At tempo 120 with denominator 8 that is 0.5 x 0.5 = 0.25 s, or 12000
    // samples at 48000 Hz.
    double seconds = (1.0 / static_cast<double>(fields.tempo) * 60.0) *
                     (4.0 / static_cast<double>(fields.beatValue));
    int32_t beat = 0;
    int32_t gridPeriod = 0;
    int32_t gridOffset = 0;
    double rate = static_cast<double>(sampleRate);
    if (!RoundToSamples(rate * seconds, beat) ||
        !RoundToSamples(fields.gridPeriodMs * rate / 1000.0, gridPeriod) ||
        !RoundToSamples(fields.gridOffsetMs * rate / 1000.0, gridOffset)) {
        return AU_InvalidParameter;
    }
    // Worked out in 64 bits, because a beat near the 32-bit limit times up to 255 beats would
    // overflow.
    int64_t bar = static_cast<int64_t>(beat) * fields.beatsPerBar;
    // Every grid computation divides by these three.
    if (beat < 1 || gridPeriod < 1 || bar > std::numeric_limits<int32_t>::max()) {
        return AU_InvalidParameter;
    }
    // Stored after the last check, so old and new durations never mix.
    meter.beatDuration = beat;
    meter.barDuration = static_cast<int32_t>(bar);
    meter.gridPeriod = gridPeriod;
    meter.gridOffset = gridOffset;
    meter.hasOwnMeter = true;
    return AU_Success;
}

AuMusicMeter AuDefaultMusicMeter(uint32_t sampleRate) {
    AuMusicMeter meter;
    // Half a second a beat.
    meter.beatDuration = AuMusicMsToSamples(500.0, sampleRate);
    meter.barDuration = meter.beatDuration * 4;
    if (meter.beatDuration < 1) {
        // Only a rate below 2 Hz gets here; keep the divisions safe.
        meter.beatDuration = 1;
        meter.barDuration = 4;
    }
    meter.gridPeriod = meter.barDuration;
    meter.gridOffset = 0;
    meter.hasOwnMeter = false;
    return meter;
}

AuMusicMeter AuEffectiveMusicMeter(const AuMusicMeter* const* fromNodeUp, uint32_t count,
                                   uint32_t sampleRate) {
    for (uint32_t i = 0; i < count; ++i) {
        if (fromNodeUp[i] != nullptr && fromNodeUp[i]->hasOwnMeter) return *fromNodeUp[i];
    }
    return AuDefaultMusicMeter(sampleRate);
}

int32_t AuMusicMsToSamples(double milliseconds, uint32_t sampleRate) {
    if (std::isnan(milliseconds)) return 0;
    double rounded = std::round(milliseconds * static_cast<double>(sampleRate) / 1000.0);
    // An infinite product ends at these limits too; casting it directly would be undefined.
    if (rounded >= kInt32Max) return std::numeric_limits<int32_t>::max();
    if (rounded <= kInt32Min) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

int32_t AuMusicSaturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int32_t AuMusicWholeMsToSamples(int64_t milliseconds, uint32_t sampleRate) {
    // The integer division drops part of the rate: at 44100 Hz a millisecond counts as 44 samples,
    // so 1000 ms give 44000, where AuMusicMsToSamples gives 44100. The two are not
    // interchangeable.
    return AuMusicSaturate(milliseconds * (sampleRate / 1000));
}

int32_t AuMusicSamplesToMs(int32_t samples, uint32_t sampleRate) {
    if (sampleRate == 0) return 0;
    double rounded = std::round(static_cast<double>(samples) * 1000.0 / sampleRate);
    if (rounded >= kInt32Max) return std::numeric_limits<int32_t>::max();
    if (rounded <= kInt32Min) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}
