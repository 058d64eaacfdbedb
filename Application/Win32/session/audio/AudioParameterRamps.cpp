// Ramped audio parameters.
#include "Application/Win32/session/audio/AudioParameterRamps.h"

#include <algorithm>
#include <cmath>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

// A rate or a time from the scripts: one that is not a number is missing,
// and below 0 it is 0 (that way of ramping is off).
bool ReadRampFloat(tun::Entity& entity, uint32_t id, float& value) {
    float read = 0.0f;
    // Infinity is refused as well as NaN. `value` is written only after both checks, so a failed
    // read leaves it as it was.
    if (entity.GetPropertyValue(id, &read, tun::Float32Type::kDataType) != 0 ||
        !std::isfinite(read))
        return false;
    value = std::max(0.0f, read);
    return true;
}

}  // namespace

// All five properties are read into locals first, so a failure at any of them leaves m_ramps
// untouched. True means the entity was readable, even if a ramp of that name already existed and
// was kept.
bool TQAudioParameterRamps::RegisterRampEntity(tun::Entity& entity) {
    tov::utf8string name;
    Ramp ramp;
    if (entity.GetPropertyValue(kNameProperty, &name, tun::StringType::kDataType) != 0 ||
        !ReadRampFloat(entity, kUpRateProperty, ramp.upRate) ||
        !ReadRampFloat(entity, kDownRateProperty, ramp.downRate) ||
        !ReadRampFloat(entity, kUpTimeProperty, ramp.upTime) ||
        !ReadRampFloat(entity, kDownTimeProperty, ramp.downTime)) {
        return false;
    }
    AddRamp(name, ramp);
    return true;
}

void TQAudioParameterRamps::AddRamp(const tov::utf8string& name, const Ramp& ramp) {
    Ramp added = ramp;
    // Whatever `current` the caller passed, a new ramp starts unset, so its first stored value is
    // applied at once.
    added.current = kUnset;
    // emplace does nothing for a name already present, which keeps a running ramp's rates and
    // progress.
    m_ramps.emplace(name, added);
}

const TQAudioParameterRamps::Ramp* TQAudioParameterRamps::Find(const char* name) const {
    const auto found = m_ramps.find(tov::utf8string(name));
    // Map nodes do not move when others are added and no method here erases one, so the pointer
    // holds as long as this object.
    return found != m_ramps.end() ? &found->second : nullptr;
}

void TQAudioParameterRamps::SetStoredValue(const char* name, float value) {
    if (name == nullptr) return;
    const auto found = m_ramps.find(tov::utf8string(name));
    if (found == m_ramps.end()) {
        m_setter(name, value);
        return;
    }
    Ramp& ramp = found->second;
    ramp.target = value;
    // The first value has nothing to glide from, so it is applied directly; current then equals
    // target and Update leaves the ramp alone.
    if (ramp.current == kUnset) {
        m_setter(name, value);
        ramp.current = ramp.target;
    }
    // A new target in mid-glide starts from the value reached so far, and a timed ramp takes its
    // full time again for the remaining way.
    ramp.start = ramp.current;
}

void TQAudioParameterRamps::Reset(const char* name) {
    if (name == nullptr) return;
    const auto found = m_ramps.find(tov::utf8string(name));
    // The parameter itself keeps its last value; Update skips the ramp until SetStoredValue is
    // called again.
    if (found != m_ramps.end()) found->second.current = kUnset;
}

void TQAudioParameterRamps::Update(float dt) {
    for (auto& [name, ramp] : m_ramps) {
        if (ramp.current == kUnset || ramp.current == ramp.target) continue;
        const bool rising = ramp.target > ramp.current;
        // Rates win over times, and either pair is used only when both its values are above 0.
        if (ramp.upRate > 0.0f && ramp.downRate > 0.0f) {
            // The clamp lands exactly on the target, which lets the equality test above end the
            // glide: at 98 with target 100, rate 50 and dt 0.1, 103 becomes 100.
            ramp.current = rising ? std::min(ramp.target, ramp.current + ramp.upRate * dt)
                                  : std::max(ramp.target, ramp.current - ramp.downRate * dt);
        } else if (ramp.upTime > 0.0f && ramp.downTime > 0.0f) {
            // Measured from `start`, not `current`, so the speed stays constant. The step carries
            // its own sign: from 100 to 50 in 2 seconds with dt 0.5 it is -12.5, arriving after
            // four updates.
            const float step =
                dt * (ramp.target - ramp.start) / (rising ? ramp.upTime : ramp.downTime);
            ramp.current = rising ? std::min(ramp.target, ramp.current + step)
                                  : std::max(ramp.target, ramp.current + step);
        }
        m_setter(name.c_str(), ramp.current);
    }
}
