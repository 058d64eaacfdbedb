// The show-light behaviours: the common claim and report, and each class's
// step.
#include "game/presentation/showlights/ShowLightBehaviors.h"

#include <algorithm>
#include <cmath>

#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Streams/DataStream.h"

TOV_IMPLEMENT_CLASS(TQSLBehaviorColor, ITQSLBehavior)
TOV_IMPLEMENT_CLASS(TQSLBehaviorFading, ITQSLBehavior)

namespace {
bool Contains(tun::Entity& entity, uint32_t model) {
    return entity.GetModel() != nullptr && entity.GetModel()->ContainsModel(model);
}

bool Finite(float value) {
    return std::isfinite(value);
}

bool Finite(const tov::Color& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b);
}
}  // namespace

//===-- Common --------------------------------------------------------------===//

bool ITQSLBehavior::ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) {
    if (descriptor == nullptr) return false;
    switch (descriptor->GetID()) {
        case kResolveReferences:
        case kResolveReferencesAlso:
        case kNothing: return true;
        case kUpdate: Update(arguments); return true;
        case kResetBehavior: ResetBehavior(); return true;
        default: return false;
    }
}

void ITQSLBehavior::Update(tov::DataStream* arguments) {
    if (arguments == nullptr) return;
    float dt = 0.0f;
    uint32_t light = 0;
    uint32_t behavior = 0;
    uint64_t sequence = 0;
    if (!arguments->ReadFloat32(dt) || !arguments->ReadUInt32(light) || !arguments->ReadUInt32(behavior) ||
        !arguments->ReadUInt64(sequence)) {
        return;
    }
    Update(dt, light, behavior, sequence);
}

void ITQSLBehavior::Update(float dt, uint32_t light, uint32_t behavior, tun::EntityID sequence) {
    m_running = true;
    TQShowLightsSystem* system = TQShowLightsSystem::FindInstance();
    if (system == nullptr) return;
    TQShowLightRecord* record = system->GetRecord(light);
    if (record == nullptr) return;
    if (ClaimedFlag(*record) && !Claims(light)) return;
    ClaimLight(light, *record);
    tun::Entity* entity = system->LookupEntity(system->GetLight(light));
    if (entity == nullptr) return;
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    if (!Step(*system, *record, *entity, dt)) return;
    ReleaseLight(light, *record);
    tun::Entity* target = system->LookupEntity(sequence);
    if (target == nullptr) return;
    tov::SmartPointer<tov::DataStream> arguments(new tov::DataStream(1024));
    arguments->WriteInt32(m_repeats.Get());
    arguments->WriteUInt32(behavior);
    arguments->Reset();
    const tun::FlatModelID model = target->GetModel() != nullptr ? target->GetModel()->GetID() : 0;
    target->CallImmediateBehavior(kBehaviorDone, model, arguments.Get(), 0, 0);
}

void ITQSLBehavior::ResetBehavior() {
    if (!m_running) return;
    m_claims.clear();
    m_running = false;
}

void ITQSLBehavior::ClaimLight(uint32_t light, TQShowLightRecord& record) {
    if (light >= m_claims.size()) m_claims.resize(light + 1, false);
    m_claims[light] = true;
    ClaimedFlag(record) = true;
}

void ITQSLBehavior::ReleaseLight(uint32_t light, TQShowLightRecord& record) {
    if (light < m_claims.size()) m_claims[light] = false;
    ClaimedFlag(record) = false;
}

//===-- Colour --------------------------------------------------------------===//

const tun::PropertyAccessorMap& TQSLBehaviorColor::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddCommon<TQSLBehaviorColor>(*map);
        TQSLAddField(*map, kColorA, &TQSLBehaviorColor::m_colorA);
        TQSLAddField(*map, kColorB, &TQSLBehaviorColor::m_colorB);
        TQSLAddField(*map, kHoldRate, &TQSLBehaviorColor::m_holdRate);
        TQSLAddField(*map, kFadeRate, &TQSLBehaviorColor::m_fadeRate);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

namespace {
// One blend from `from` to `to` after `elapsed` beats of rate; true on arrival.
bool Blend(const tov::Color& from, const tov::Color& to, float f, tov::Color& out) {
    const float* a = &from.r;
    const float* b = &to.r;
    float* o = &out.r;
    bool arrived = true;
    for (int i = 0; i < 3; ++i) {
        float v = a[i] + (b[i] - a[i]) * f;
        if (v > 1.0f) v = 1.0f;
        o[i] = v;
        const bool reached = b[i] >= a[i] ? v >= b[i] : v <= b[i];
        arrived = arrived && reached;
    }
    if (arrived) out = to;
    return arrived;
}

// The end of a hold: true when the hold is over.
bool HoldOver(float& timer, float dt, float rate, float period) {
    timer += dt;
    if (rate == 0.0f || timer * rate / period >= 1.0f) {
        timer = 0.0f;
        return true;
    }
    return false;
}
}  // namespace

bool TQSLBehaviorColor::Step(TQShowLightsSystem& system, TQShowLightRecord& record, tun::Entity& light, float dt) {
    const bool full = Contains(light, kTQFullShowLightModel);
    const bool direct = Contains(light, kTQDirectShowLightModel);
    if (!full && !direct) return false;
    const float period = system.GetBeatPeriod();
    const float fadeRate = m_fadeRate.Get();
    const float holdRate = m_holdRate.Get();
    if (!(period > 0.0f) || !Finite(fadeRate) || !Finite(holdRate) || !Finite(m_colorA.Get()) ||
        !Finite(m_colorB.Get())) {
        return false;
    }
    tov::Color out;
    light.GetPropertyValue(full ? kTQLightBaseColorProperty : kTQLightColorProperty, &out, tun::ColorType::kDataType);
    bool done = false;
    if (record.colorState == 0 || record.colorState == 1) {
        const bool forward = record.colorState == 0;
        record.colorBlendTimer += dt;
        const float f = record.colorBlendTimer * fadeRate / period;
        if (Blend(forward ? m_colorA.Get() : m_colorB.Get(), forward ? m_colorB.Get() : m_colorA.Get(), f, out)) {
            record.colorBlendTimer = 0.0f;
            record.previousColorState = record.colorState;
            done = !forward;
            record.colorState = 2;
        }
    } else if (HoldOver(record.colorHoldTimer, dt, holdRate, period)) {
        if (record.previousColorState == 0) record.colorState = 1;
        if (record.previousColorState == 1) record.colorState = 0;
        record.previousColorState = 2;
    }
    light.SetPropertyValue(kTQLightColorProperty, &out, tun::ColorType::kDataType);
    if (full) light.SetPropertyValue(kTQLightBaseColorProperty, &out, tun::ColorType::kDataType);
    record.color = out;
    return done;
}

//===-- Fading --------------------------------------------------------------===//

const tun::PropertyAccessorMap& TQSLBehaviorFading::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddCommon<TQSLBehaviorFading>(*map);
        TQSLAddField(*map, kFadeUpRate, &TQSLBehaviorFading::m_fadeUpRate);
        TQSLAddField(*map, kFadeDownRate, &TQSLBehaviorFading::m_fadeDownRate);
        TQSLAddField(*map, kHoldRate, &TQSLBehaviorFading::m_holdRate);
        TQSLAddField(*map, kIntensityRange, &TQSLBehaviorFading::m_intensityRange);
        TQSLAddField(*map, kDoneAtTop, &TQSLBehaviorFading::m_doneAtTop);
        TQSLAddField(*map, kDoneAtBottom, &TQSLBehaviorFading::m_doneAtBottom);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

bool TQSLBehaviorFading::Step(TQShowLightsSystem& system, TQShowLightRecord& record, tun::Entity& light, float dt) {
    const bool full = Contains(light, kTQFullShowLightModel);
    const bool direct = Contains(light, kTQDirectShowLightModel);
    if (!full && !direct) return false;
    const float period = system.GetBeatPeriod();
    const float low = m_intensityRange.Get().x;
    const float high = m_intensityRange.Get().y;
    const float up = m_fadeUpRate.Get();
    const float down = m_fadeDownRate.Get();
    const float hold = m_holdRate.Get();
    if (!(period > 0.0f) || !Finite(low) || !Finite(high) || !Finite(up) || !Finite(down) || !Finite(hold)) {
        return false;
    }
    const float range = std::fabs(high - low);
    float out = 0.0f;
    light.GetPropertyValue(full ? kTQLightBaseIntensityProperty : kTQLightIntensityProperty, &out,
                           tun::Float32Type::kDataType);
    bool done = false;
    if (record.fadingState == 0) {
        record.fadingRampTimer += dt;
        out += record.fadingRampTimer * up * range / period;
        if (out >= high) {
            out = high;
            record.previousFadingState = 0;
            record.fadingRampTimer = 0.0f;
            record.fadingState = 2;
            done = m_doneAtTop.Get();
        }
    } else if (record.fadingState == 1) {
        record.fadingRampTimer += dt;
        out -= record.fadingRampTimer * down * range / period;
        if (out <= low) {
            out = low;
            record.previousFadingState = 1;
            record.fadingRampTimer = 0.0f;
            record.fadingState = 2;
            done = m_doneAtBottom.Get();
        }
    } else if (HoldOver(record.fadingHoldTimer, dt, hold, period)) {
        if (record.previousFadingState == 0) record.fadingState = 1;
        if (record.previousFadingState == 1) record.fadingState = 0;
        record.previousFadingState = 2;
    }
    light.SetPropertyValue(kTQLightIntensityProperty, &out, tun::Float32Type::kDataType);
    if (full) light.SetPropertyValue(kTQLightBaseIntensityProperty, &out, tun::Float32Type::kDataType);
    record.intensity = out;
    return done;
}
