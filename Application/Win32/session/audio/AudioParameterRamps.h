// Global audio parameters that glide: a scripts' entity names a parameter and
// how fast it may rise and fall (units per second, or seconds for the whole
// way); setting its stored value then moves it there frame by frame. A
// parameter without a ramp is set at once.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>

#include "tov/Strings/utf8string.h"

namespace tun {
class Entity;
}

class TQAudioParameterRamps {
public:
    // Sets the parameter for every game object and the service's own.
    using Setter = void (*)(const char* name, float value);

    // Properties of a ramp entity.
    static constexpr uint32_t kNameProperty = 0xA6DCA883;      // String
    static constexpr uint32_t kUpRateProperty = 0xAF07C768;    // Float32, units per second
    static constexpr uint32_t kDownRateProperty = 0xA14EA693;  // Float32
    static constexpr uint32_t kUpTimeProperty = 0x034737EE;    // Float32, seconds
    static constexpr uint32_t kDownTimeProperty = 0x09322358;  // Float32
    // The value of a ramp that has applied nothing yet.
    static constexpr float kUnset = -1.0f;

    struct Ramp {
        float upRate = 0.0f;
        float downRate = 0.0f;
        float upTime = 0.0f;
        float downTime = 0.0f;
        float target = 0.0f;
        float current = kUnset;  // last applied
        float start = 0.0f;      // when the target was set
    };

    explicit TQAudioParameterRamps(Setter setter) : m_setter(setter) {}

    // Reads the entity's five properties; false when one is missing. An
    // existing ramp of the name stays as it is.
    bool RegisterRampEntity(tun::Entity& entity);
    void AddRamp(const tov::utf8string& name, const Ramp& ramp);
    void SetStoredValue(const char* name, float value);
    // The next stored value is applied at once.
    void Reset(const char* name);
    // Moves every ramp that has applied a value towards its target.
    void Update(float frameDelta);

    const Ramp* Find(const char* name) const;

private:
    Setter m_setter;
    std::map<tov::utf8string, Ramp> m_ramps;
};
