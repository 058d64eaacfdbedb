// The emit-particles controller: channels, emission windows, the sequence
// path and the file form.
#include "engine/particles/controllers/KyPSEmitParticlesCtlr.h"

#include <cmath>
#include <cstring>

#include "engine/animation/blends/KyTypedBlendInterpolators.h"
#include "engine/animation/curves/KyBoolEvaluator.h"
#include "engine/animation/curves/KyBoolInterpolator.h"
#include "engine/animation/curves/KyConstBoolEvaluator.h"
#include "engine/animation/curves/KyConstFloatEvaluator.h"
#include "engine/animation/curves/KyFloatEvaluator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/keys/KyBoolKey.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/core/KyPSParticleSystem.h"

// Turns a birth rate channel and an on/off channel into particle births on the target system's
// emitter. Each update gathers both channels into a Channels value, either from the controller's
// own interpolators (Update) or from evaluators handed in one at a time by a sequence
// (UpdateValue, then SequenceUpdate). Both paths meet in EmissionUpdate, which walks the time
// since the last emission and passes each stretch to EmitParticlesInWindow. The last emission time
// and the last activity carry over between updates, so the first update after a reset only records
// them and emits nothing.
KY_IMPLEMENT_RTTI(KyPSEmitParticlesCtlr, KyPSEmitterCtlr)
KY_IMPLEMENT_CLONING(KyPSEmitParticlesCtlr)

namespace {

// The position is the channel index used throughout: 0 is the rate, 1 the activity. Lookups by
// name compare against these exact strings.
const char* const kChannelNames[2] = {"BirthRate", "EmitterActive"};

// The interpolator a channel reads: the plain one, or a blend's single
// active item; null when there is none.
template <typename Plain, typename Blend>
KyInterpolator* SourceOf(KyInterpolator* interpolator, float* itemTime) {
    if (KyIsKindOf(&Plain::ms_RTTI, interpolator)) return interpolator;
    auto* blend = KyDynamicCast<Blend>(interpolator);
    if (blend == nullptr) return nullptr;
    // The weights are worked out before the single index is read, since the choice of item rests
    // on them. With no single item there is no one key list to walk, so the channel counts as
    // having no source.
    blend->ComputeNormalizedWeights();
    const uint8_t single = blend->GetSingleIdx();
    if (single == KyBlendInterpolator::kInvalidIndex) return nullptr;
    // The item runs on its own time, which the caller needs in place of the controller's scaled
    // time.
    if (itemTime != nullptr) *itemTime = blend->GetTime(single);
    KyInterpolator* item = blend->GetInterpolator(single);
    return KyIsKindOf(&Plain::ms_RTTI, item) ? item : nullptr;
}

}  // namespace

void KyPSEmitParticlesCtlr::CopyMembers(KyPSEmitParticlesCtlr* clone, KyCloneContext& context) {
    KyPSEmitterCtlr::CopyMembers(clone, context);
    // The clone carries the time controller's last time, so it carries the
    // emission time and activity that go with it: otherwise its next update
    // only starts the emission and the clone runs a frame behind.
    clone->m_fLastEmissionTime = m_fLastEmissionTime;
    clone->m_bActive = m_bActive;
    if (m_spActiveInterpolator)
        clone->m_spActiveInterpolator = static_cast<KyInterpolator*>(m_spActiveInterpolator->CreateClone(context));
}

// An interpolator of the wrong type is stored as null rather than refused, so a bad argument also
// drops the one held before. Update relies on this filter for its casts.
void KyPSEmitParticlesCtlr::SetEmitterActiveInterpolator(KyInterpolator* interpolator) {
    if (interpolator != nullptr && !InterpolatorIsCorrectType(interpolator, 1)) interpolator = nullptr;
    m_spActiveInterpolator = interpolator;
}

// ---- Channels

const char* KyPSEmitParticlesCtlr::GetInterpolatorID(uint16_t index) const {
    return index < 2 ? kChannelNames[index] : nullptr;
}

uint16_t KyPSEmitParticlesCtlr::GetInterpolatorIndex(const char* id) const {
    for (uint16_t i = 0; i < 2; ++i)
        if (id != nullptr && std::strcmp(id, kChannelNames[i]) == 0) return i;
    return kInvalidIndex;
}

// An index past the two channels gives null, the same answer as a channel that has no
// interpolator.
KyInterpolator* KyPSEmitParticlesCtlr::GetInterpolator(uint16_t index) const {
    if (index == 0) return m_spInterpolator;
    if (index == 1) return m_spActiveInterpolator;
    return nullptr;
}

void KyPSEmitParticlesCtlr::SetInterpolator(KyInterpolator* interpolator, uint16_t index) {
    if (index == 0) KyPSEmitterCtlr::SetInterpolator(interpolator, 0);
    else if (index == 1) SetEmitterActiveInterpolator(interpolator);
}

// A channel accepts its plain interpolator or the matching blend, the two kinds that SourceOf can
// read.
bool KyPSEmitParticlesCtlr::InterpolatorIsCorrectType(KyInterpolator* interpolator, uint16_t index) const {
    if (index == 0)
        return KyIsKindOf(&KyFloatInterpolator::ms_RTTI, interpolator) ||
               KyIsKindOf(&KyBlendFloatInterpolator::ms_RTTI, interpolator);
    if (index == 1)
        return KyIsKindOf(&KyBoolInterpolator::ms_RTTI, interpolator) ||
               KyIsKindOf(&KyBlendBoolInterpolator::ms_RTTI, interpolator);
    return false;
}

// Sets the key range to cover both channels: a rate over 0 to 2 and an activity over 1 to 5 give 0
// to 5. The range starts as 0 to 0, so without a rate interpolator it still includes 0. Under a
// manager the range is left alone.
bool KyPSEmitParticlesCtlr::ResetTimeExtrema() {
    if (IsManagerControlled()) return true;
    float low = 0.0f;
    float high = 0.0f;
    if (m_spInterpolator) m_spInterpolator->GetActiveTimeRange(low, high);
    if (m_spActiveInterpolator) {
        float begin = 0.0f;
        float end = 0.0f;
        m_spActiveInterpolator->GetActiveTimeRange(begin, end);
        if (begin < low) low = begin;
        if (end > high) high = end;
    }
    SetKeyRange(low, high);
    return false;
}

void KyPSEmitParticlesCtlr::GuaranteeTimeRange(float start, float end) {
    if (m_spInterpolator) m_spInterpolator->GuaranteeTimeRange(start, end);
    if (m_spActiveInterpolator) m_spActiveInterpolator->GuaranteeTimeRange(start, end);
}

// The pose defaults are a rate of 0 and an activity of off, so a channel filled in this way emits
// nothing until it is given other values.
KyEvaluator* KyPSEmitParticlesCtlr::CreatePoseEvaluator(uint16_t index) {
    if (index == 0) return new (std::nothrow) KyConstFloatEvaluator(0.0f);
    if (index == 1) return new (std::nothrow) KyConstBoolEvaluator(0.0f);
    return nullptr;
}

KyInterpolator* KyPSEmitParticlesCtlr::CreatePoseInterpolator(uint16_t index) {
    if (index == 0) return new (std::nothrow) KyFloatInterpolator(0.0f);
    if (index == 1) return new (std::nothrow) KyBoolInterpolator(false);
    return nullptr;
}

KyBlendInterpolator* KyPSEmitParticlesCtlr::CreateBlendInterpolator(uint16_t index, bool managerControlled,
                                                                    float weightThreshold, uint8_t arraySize) const {
    if (index == 0) return new (std::nothrow) KyBlendFloatInterpolator(managerControlled, weightThreshold, arraySize);
    if (index == 1) return new (std::nothrow) KyBlendBoolInterpolator(managerControlled, weightThreshold, arraySize);
    return nullptr;
}

// ---- Updates

void KyPSEmitParticlesCtlr::Stop() {
    // Forgetting the emission time makes the next update start afresh, so the time spent stopped
    // yields no births.
    m_fLastEmissionTime = kNone;
    KyPSEmitterCtlr::Stop();
}

float KyPSEmitParticlesCtlr::KeyTime(const KyAnimationKey* keys, uint8_t stride, uint32_t index) const {
    return KyAnimationKey::GetKeyAt(keys, index, stride)->m_time;
}

bool KyPSEmitParticlesCtlr::KeyValue(const Channels& c, uint32_t index) const {
    return static_cast<const KyBoolKey*>(KyAnimationKey::GetKeyAt(c.activeKeys, index, c.activeStride))->m_bValue;
}

// Reads the rate from whichever source the channels carry. With an evaluator, a posed value comes
// first and a sampled one needs its scratch data; otherwise the interpolator is asked. On false
// the callers emit nothing for that stretch.
bool KyPSEmitParticlesCtlr::RateAt(const Channels& c, float time, float& rate) const {
    if (c.rateEvaluator != nullptr) {
        if (c.rateEvaluator->GetChannelPosedValue(0, &rate)) return true;
        return c.rateData != nullptr && c.rateEvaluator->UpdateChannel(time, 0, c.rateData, &rate);
    }
    if (c.rateInterpolator == nullptr) return false;
    return c.rateInterpolator->Update(time, m_pkTarget, rate);
}

bool KyPSEmitParticlesCtlr::ActivityAt(const Channels& c, float time) const {
    if (c.activeCount == 0) return c.activeValue;
    // The search hint is a fresh local, so every lookup starts from the first key. The times asked
    // for do not always increase, which a kept hint would have to allow for.
    uint32_t last = 0;
    return KyBoolKey::GenInterp(time, c.activeKeys, static_cast<KyAnimationKey::KeyType>(c.activeType),
                                c.activeCount, last, c.activeStride);
}

void KyPSEmitParticlesCtlr::Update(float time) {
    // Controller time running backwards counts as a restart. When only the scaled time goes back,
    // the emission time is kept and the emit methods treat it as a wrap.
    if (time < m_fLastTime) m_fLastEmissionTime = kNone;
    KyPSParticleSystem* system = GetTargetSystem();
    // Under a manager the values arrive through UpdateValue instead, so this path must not emit as
    // well.
    if (system == nullptr || m_pkEmitter == nullptr || IsManagerControlled()) return;
    float scaled = time;
    if (!ShouldUpdate(time, scaled)) return;

    float t = scaled;
    float itemTime = 0.0f;
    bool rateIsBlendItem = false;
    KyInterpolator* rate = m_spInterpolator;
    // Only a blend supplies an item time. The flag is set only when the blend yielded an item, so
    // a time of 0 left from the start is not mistaken for one.
    if (KyIsKindOf(&KyBlendFloatInterpolator::ms_RTTI, rate)) {
        rate = SourceOf<KyFloatInterpolator, KyBlendFloatInterpolator>(rate, &itemTime);
        rateIsBlendItem = rate != nullptr;
    } else {
        rate = SourceOf<KyFloatInterpolator, KyBlendFloatInterpolator>(rate, nullptr);
    }
    float activeItemTime = 0.0f;
    bool activeIsBlendItem = false;
    KyInterpolator* active = m_spActiveInterpolator;
    if (KyIsKindOf(&KyBlendBoolInterpolator::ms_RTTI, active)) {
        active = SourceOf<KyBoolInterpolator, KyBlendBoolInterpolator>(active, &activeItemTime);
        activeIsBlendItem = active != nullptr;
    } else {
        active = SourceOf<KyBoolInterpolator, KyBlendBoolInterpolator>(active, nullptr);
    }
    if (rate == nullptr || active == nullptr) return;
    // Both channels are walked on one time. When both are blend items, the rate's item time wins.
    if (rateIsBlendItem) t = itemTime;
    // Only the activity a blend item: its item's time is the time there is.
    else if (activeIsBlendItem) t = activeItemTime;

    Channels c;
    auto* rates = static_cast<KyFloatInterpolator*>(rate);
    KyAnimationKey::KeyType rateType = KyAnimationKey::KEY_NONE;
    c.rateKeys = rates->GetKeys(c.rateCount, rateType, c.rateStride);
    // A missing key array forces the count to 0, so the code that follows can test the count alone
    // before it touches keys.
    if (c.rateKeys == nullptr) c.rateCount = 0;
    c.rateConstant = c.rateCount == 0 && rates->GetChannelPosed(0);
    c.rateValue = rates->GetPoseValue();
    c.rateInterpolator = rate;
    auto* actives = static_cast<KyBoolInterpolator*>(active);
    KyAnimationKey::KeyType activeType = KyAnimationKey::KEY_NONE;
    c.activeKeys = actives->GetKeys(c.activeCount, activeType, c.activeStride);
    if (c.activeKeys == nullptr) c.activeCount = 0;
    c.activeType = activeType;
    c.activeConstant = c.activeCount == 0 && actives->GetChannelPosed(0);
    // The pose value counts only when the channel really is constant, so a channel with neither
    // keys nor a pose reads as off.
    c.activeValue = actives->GetPoseValue() != 0 && c.activeConstant;
    EmissionUpdate(c, t);
}

void KyPSEmitParticlesCtlr::EmissionUpdate(const Channels& c, float t) {
    // No keys and no constant means the activity is unknown, and nothing is emitted or recorded.
    if (c.activeCount == 0 && !c.activeConstant) return;
    if (c.activeCount == 0) EmitConstantActivity(c, t);
    else EmitKeyedActivity(c, t);
}

void KyPSEmitParticlesCtlr::EmitConstantActivity(const Channels& c, float t) {
    // On the first call last equals t, so the window is empty and the call only sets the starting
    // point.
    if (m_fLastEmissionTime == kNone) m_fLastEmissionTime = t;
    if (!c.activeValue) return;
    float last = m_fLastEmissionTime;
    const float systemTime = GetTargetSystem()->GetLastUpdateTime();
    // The time moves on before the rate is read, so a stretch whose rate cannot be read is
    // skipped, not made up later.
    m_fLastEmissionTime = t;
    if (c.rateCount == 0) {
        if (!c.rateConstant) return;
        float dt = t - last;
        // Time went back with no rate keys to wrap around: births are counted from 0 to t only,
        // and the stretch before the jump adds none.
        if (last > t) {
            last = 0.0f;
            dt = t;
        }
        // Births are counted from origin 0 rather than from last, which keeps the fraction of a
        // birth left over from one update for the next.
        EmitParticlesInWindow(systemTime + dt, t, last, 0.0f, t, c.rateValue);
        return;
    }
    const float first = KeyTime(c.rateKeys, c.rateStride, 0);
    const float end = KeyTime(c.rateKeys, c.rateStride, c.rateCount - 1);
    float wrapped = 0.0f;
    float rate = 0.0f;
    // A wrap is split in two: last to the final key, then the first key to t, each with the rate
    // at its own midpoint. With keys over 0 to 2, last 1.8 and t 0.3, the first part samples at
    // 1.9 and sets wrapped to 0.2. The second samples at 0.15 and ends 0.3 + 0.2 = 0.5 after the
    // system's last update.
    if (t < last) {
        if (RateAt(c, last + (end - last) * 0.5f, rate)) {
            wrapped = end - last;
            EmitParticlesInWindow(systemTime + wrapped, end, last, first, end, rate);
        } else {
            wrapped = end - last;
        }
        last = first;
    }
    if (RateAt(c, last + (t - last) * 0.5f, rate))
        EmitParticlesInWindow(systemTime + (t - last) + wrapped, t, last, first, t, rate);
}

// Walks the on periods between the last emission time l and t. An on period runs from key s, where
// it starts, to key e, the first off key from there or else the last key. Each round finds one
// period, emits the part not yet covered and moves l on.
void KyPSEmitParticlesCtlr::EmitKeyedActivity(const Channels& c, float t) {
    const bool now = ActivityAt(c, t);
    if (m_fLastEmissionTime == kNone) {
        m_fLastEmissionTime = t;
        m_bActive = now;
        return;
    }
    // The previous time and activity are copied out before the members are overwritten, because
    // the walk starts from the old pair.
    float l = m_fLastEmissionTime;
    bool a = m_bActive;
    m_bActive = now;
    m_fLastEmissionTime = t;
    const uint32_t n = c.activeCount;
    const float firstTime = KeyTime(c.activeKeys, c.activeStride, 0);
    const float lastTime = KeyTime(c.activeKeys, c.activeStride, n - 1);
    // Each round either ends the walk or moves l to a later key's time or
    // to t, so the walk ends within n + 1 rounds.
    for (uint32_t round = 0; round <= n + 1; ++round) {
        // w marks a wrap: t has come round past the end of the keys and lies before l.
        const bool w = l > t;
        uint32_t s = 0;
        bool found = false;
        if (a) {
            // Already on at l: the period began just after the latest off key at or before l. With
            // on at 0, off at 1, on at 2, off at 3 and l = 2.5, the off key at 1 gives s = 2. The
            // true start is needed because births are counted from it.
            for (uint32_t k = 0; k < n; ++k)
                if (KeyTime(c.activeKeys, c.activeStride, k) <= l && !KeyValue(c, k)) s = k + 1;
            found = s < n;
        } else {
            // Off at l: the period starts at the next on key after l. Without a wrap that key must
            // not lie beyond t; with one, any later key will do.
            for (uint32_t k = 0; k < n && !found; ++k) {
                const float time = KeyTime(c.activeKeys, c.activeStride, k);
                if (time > l && KeyValue(c, k) && (w || time <= t)) {
                    s = k;
                    found = true;
                }
            }
            if (!found && w) {
                // After a wrap with no on key left before the end, the search starts again from
                // the first key and stops short of t.
                for (uint32_t k = 0; k < n && !found; ++k) {
                    if (KeyTime(c.activeKeys, c.activeStride, k) < t && KeyValue(c, k)) {
                        s = k;
                        found = true;
                    }
                }
            }
        }
        if (!found) return;
        uint32_t e = n - 1;
        for (uint32_t k = s; k < n; ++k) {
            if (!KeyValue(c, k)) {
                e = k;
                break;
            }
        }
        const float S = KeyTime(c.activeKeys, c.activeStride, s);
        const float E = KeyTime(c.activeKeys, c.activeStride, e);
        float sample;
        float endA;
        float doneUntil = l;
        float endB = E;
        float nextL;
        // The period is still on at t: it is emitted up to t with the rate read there. With S = 2,
        // E = 3, l = 2.5, t = 2.75 and a rate of 8, births 5 and 6 of the period fall in this
        // update.
        if (!w && E >= t) {
            sample = t;
            endA = t;
            // The period ended before t: its remainder is emitted with the rate at its midpoint,
            // and the walk resumes from the off key.
            nextL = t;
        } else if (!w) {
            sample = S + (E - S) * 0.5f;
            endA = E;
            // Wrapped, and the period reaches past l, so this is the stretch before the end of the
            // keys.
            nextL = E;
        } else if (E > l) {
            sample = S + (E - S) * 0.5f;
            endA = lastTime;
            nextL = lastTime;
        } else {
            const float m = t < E ? t : E;
            sample = S + (m - S) * 0.5f;
            endA = t;
            doneUntil = firstTime;
            endB = m;
            nextL = t;
        }
        float rate = 0.0f;
        float systemTime = GetTargetSystem()->GetLastUpdateTime();
        // After a wrap t - l is negative; adding the length of the key range makes it the time
        // that really passed. With a range of 2, l = 1.8 and t = 0.3 it comes to 0.5.
        if (w) systemTime += m_fHiKeyTime - m_fLoKeyTime;
        if (RateAt(c, sample, rate)) EmitParticlesInWindow(systemTime + t - l, endA, doneUntil, S, endB, rate);
        // The walk goes on only when the period ended before t and on a key other than the last.
        if (t <= E || e == n - 1) return;
        l = nextL;
        // The activity is read again at the new l, since it decides which of the two searches the
        // next round uses.
        a = ActivityAt(c, l);
    }
}

// Emits the births between doneUntil and the earlier of endA and endB, with birth k falling k /
// rate after origin. With origin 0, doneUntil 0.25, an end of 0.5 and a rate of 10, the whole
// counts are 2 and 5. Births 3, 4 and 5 are made, aged about 0.2, 0.1 and 0.
void KyPSEmitParticlesCtlr::EmitParticlesInWindow(float systemTime, float endA, float doneUntil, float origin,
                                                  float endB, float rate) {
    // A rate that is not a number fails every comparison: nothing.
    if (!(rate > 0.0f) || !std::isfinite(rate) || !(endB > origin) || !(endA > origin) || !(doneUntil < endB))
        return;
    const float end = endA < endB ? endA : endB;
    const float T = end - origin;
    // A period that began after doneUntil has no births behind it, so its count starts at 0.
    const float U = origin <= doneUntil ? doneUntil - origin : 0.0f;
    const double firstValue = std::trunc(static_cast<double>(U * rate));
    const double lastValue = std::trunc(static_cast<double>(T * rate));
    // No whole birth falls in the window. The fraction is not lost, since the next window counts
    // from the same origin.
    if (!(lastValue > firstValue)) return;
    KyPSParticleSystem* system = GetTargetSystem();
    // The window's count is bounded by the target's free room: a long gap
    // at a high rate would otherwise ask for any number of ages.
    const uint64_t room =
        uint64_t{system->GetMaxNumParticles()} - system->GetNumParticles() - system->GetPendingCount();
    const double wanted = lastValue - firstValue;
    // When room is short the oldest births are kept and the rest dropped. They are not tried
    // again, as the callers have already moved the emission time on.
    const uint32_t count = static_cast<uint32_t>(wanted < static_cast<double>(room) ? wanted : room);
    // The births counted so far stay a double: a high rate over a long
    // window counts more than any integer type holds.
    const float step = 1.0f / rate;
    m_ages.clear();
    // The ages are relative to the window's end and run from oldest to youngest, one for each of
    // the count particles.
    for (uint32_t k = 1; k <= count; ++k)
        m_ages.push_back(T - static_cast<float>(firstValue + static_cast<double>(k)) * step);
    m_pkEmitter->EmitParticles(system, systemTime, count, m_ages.data());
}

// ---- Sequences

bool KyPSEmitParticlesCtlr::UpdateValue(float time, KyControllerSequence* sequence, KyEvaluator* evaluator,
                                        KyScratchPad::SegmentHeader** headers, uint16_t index) {
    // The two channels arrive in separate calls, in either order. The first stores its evaluator
    // and leaves the time pending; the other channel at exactly the same time triggers the
    // emission. A repeat of the same channel only renews the wait.
    if (index > 1) return false;
    m_apkEvaluators[index] = evaluator;
    m_apkEvaluatorData[index] = headers != nullptr ? headers[0] : nullptr;
    const int16_t other = static_cast<int16_t>(1 - index);
    if (m_fPendingTime == time && m_sPendingChannel == other) {
        // Clearing the pending time stops a further call at this time from emitting twice.
        m_fPendingTime = kNone;
        if (sequence != m_pkLastSequence) {
            // A new sequence forces a fresh start even if it brings the same rate evaluator, since
            // the old emission time belongs to the other sequence.
            m_pkLastBirthRateEvaluator = nullptr;
            m_pkLastSequence = sequence;
        }
        m_fLastScaledTime = time;
        SequenceUpdate(time);
    } else {
        m_fPendingTime = time;
        m_sPendingChannel = static_cast<int16_t>(index);
    }
    return true;
}

void KyPSEmitParticlesCtlr::SequenceUpdate(float t) {
    KyEvaluator* rate = m_apkEvaluators[0];
    KyEvaluator* active = m_apkEvaluators[1];
    if (rate == nullptr || active == nullptr || GetTargetSystem() == nullptr || m_pkEmitter == nullptr) return;
    float constant = 0.0f;
    const bool activeConstant = active->GetChannelPosedValue(0, &constant);
    // The activity comes as a float here, and 0.5 divides off from on. A constant off ends the
    // update before any state changes.
    if (activeConstant && constant < 0.5f) return;
    if (!activeConstant && m_apkEvaluatorData[1] == nullptr) return;
    // A new rate evaluator starts the emission: the time and activity at t are recorded, and
    // births begin with the next update. For a constant activity the value is already in hand, so
    // only a keyed one is sampled.
    if (rate != m_pkLastBirthRateEvaluator) {
        m_fLastEmissionTime = t;
        float value = constant;
        if (!activeConstant) active->UpdateChannel(t, 0, m_apkEvaluatorData[1], &value);
        m_bActive = value >= 0.5f;
        m_pkLastBirthRateEvaluator = rate;
        return;
    }
    float rateConstant = 0.0f;
    const bool ratePosed = rate->GetChannelPosedValue(0, &rateConstant);
    if (!ratePosed && m_apkEvaluatorData[0] == nullptr) return;

    Channels c;
    c.rateEvaluator = rate;
    c.rateData = m_apkEvaluatorData[0];
    c.activeEvaluator = active;
    c.activeData = m_apkEvaluatorData[1];
    if (activeConstant) {
        c.activeConstant = true;
        c.activeValue = constant >= 0.5f;
    } else {
        // A keyed activity is walked key by key, so an evaluator that cannot show its bool keys
        // emits nothing.
        auto* bools = KyDynamicCast<KyBoolEvaluator>(active);
        if (bools == nullptr) return;
        c.activeKeys = bools->GetKeyArray(0);
        c.activeCount = c.activeKeys != nullptr ? bools->GetKeyCount(0) : 0;
        c.activeStride = bools->GetKeyStride(0);
        c.activeType = bools->GetKeyType(0);
        if (c.activeCount == 0) return;
    }
    if (ratePosed) {
        c.rateConstant = true;
        c.rateValue = rateConstant;
    } else {
        // The keys give the constant-activity path its first and last times for a wrap; the rate
        // itself is still read through the evaluator in RateAt.
        auto* floats = KyDynamicCast<KyFloatEvaluator>(rate);
        if (floats == nullptr) return;
        c.rateKeys = floats->GetKeyArray(0);
        c.rateCount = c.rateKeys != nullptr ? floats->GetKeyCount(0) : 0;
        c.rateStride = floats->GetKeyStride(0);
    }
    EmissionUpdate(c, t);
}

// ---- File form

void KyPSEmitParticlesCtlr::LoadBinary(KyStream& stream) {
    KyPSEmitterCtlr::LoadBinary(stream);
    // The link is read after the base's data, matching the order in SaveBinary, and is turned into
    // a pointer only in ResolveLinks.
    stream.ReadLinkID();
}

void KyPSEmitParticlesCtlr::ResolveLinks(KyStream& stream) {
    KyPSEmitterCtlr::ResolveLinks(stream);
    // Going through the setter applies the type check to loaded data too, so a link to an object
    // of another kind ends up as null.
    SetEmitterActiveInterpolator(KyDynamicCast<KyInterpolator>(stream.ResolveLinkID()));
}

bool KyPSEmitParticlesCtlr::RegisterForSave(KyStream& stream) {
    if (!KyPSEmitterCtlr::RegisterForSave(stream)) return false;
    // The interpolator is registered along with the controller because SaveBinary writes a link to
    // it. Its own result does not change the answer.
    if (m_spActiveInterpolator) m_spActiveInterpolator->RegisterForSave(stream);
    return true;
}

void KyPSEmitParticlesCtlr::SaveBinary(KyStream& stream) {
    KyPSEmitterCtlr::SaveBinary(stream);
    stream.SaveLinkID(m_spActiveInterpolator);
}

bool KyPSEmitParticlesCtlr::IsEqual(const KyObject* other) const {
    if (!KyPSEmitterCtlr::IsEqual(other)) return false;
    // The cast holds only if the base comparison has already ruled out objects of another class,
    // so the base must be asked first.
    const auto* ctlr = static_cast<const KyPSEmitParticlesCtlr*>(other);
    // Two missing interpolators are equal and one missing is not. When both exist they are
    // compared by content, not by address.
    if (!m_spActiveInterpolator || !ctlr->m_spActiveInterpolator)
        return !m_spActiveInterpolator && !ctlr->m_spActiveInterpolator;
    return m_spActiveInterpolator->IsEqual(ctlr->m_spActiveInterpolator);
}

void KyPSEmitParticlesCtlr::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSEmitterCtlr::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSEmitParticlesCtlr"));
    strings.Add(KyGetDebugStringPointer("Emitter Active Interpolator", m_spActiveInterpolator));
}
