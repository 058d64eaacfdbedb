// What the judging and bookkeeping objects of the song game say to the
// outside: events and properties of the game entity, and the string effects
// of the highway. The song game installs adapters over its entity and
// highway; each port does nothing by default, and tests record the calls.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tov {
class DataStream;
}

// The arguments of one script event, in order.
class TQEventArgs {
public:
    enum class Kind : uint8_t { kBool, kInt, kFloat, kString };
    struct Value {
        Kind kind = Kind::kBool;
        bool boolValue = false;
        int32_t intValue = 0;
        float floatValue = 0.0f;
        std::string text;
    };

    TQEventArgs& Bool(bool value);
    TQEventArgs& Int(int32_t value);
    TQEventArgs& Float(float value);
    TQEventArgs& String(const char* text);
    // Strings go out as a 32-bit byte length and the bytes.
    bool WriteTo(tov::DataStream& stream) const;

    std::vector<Value> values;
};

class ITQGameEntityPort {
public:
    virtual ~ITQGameEntityPort() = default;
    // A behaviour call by name on the game entity; null arguments: none.
    virtual void SendEvent(const char* /*name*/, const TQEventArgs* /*arguments*/) {}
    // A call with the shared "TQGame" owner (the difficulty events).
    virtual void SendGameEvent(const char* /*name*/, const TQEventArgs& /*arguments*/) {}
    virtual void SetFloatProperty(uint32_t /*id*/, float /*value*/) {}
    virtual void SetDoubleProperty(uint32_t /*id*/, double /*value*/) {}
    virtual void SetIntProperty(uint32_t /*id*/, int32_t /*value*/) {}
    virtual void SetStringProperty(uint32_t /*id*/, const char* /*value*/) {}
    virtual double ReadDoubleProperty(uint32_t /*id*/) { return 0.0; }
    // Back to the model's default value.
    virtual void ResetProperty(uint32_t /*id*/) {}
};

// The highway's per-string effects that the technique events drive.
class ITQStringEffectsPort {
public:
    virtual ~ITQStringEffectsPort() = default;
    virtual void StartSustainEffect(int32_t /*string*/, float /*intensity*/) {}
    virtual void ResetSustainEffect(int32_t /*string*/) {}
    // mode 1 shows the target, mode 0 the bend reached so far.
    virtual void ShowBend(int32_t /*string*/, int32_t /*fret*/, float /*value*/, int32_t /*mode*/,
                          float /*time*/) {}
    virtual bool IsBendDisplayActive(int32_t /*string*/) { return false; }
    virtual void SetBendDisplay(int32_t /*string*/, float /*value*/, float /*time*/) {}
};

// Sound events and stored parameters of the music service.
class ITQSoundPort {
public:
    virtual ~ITQSoundPort() = default;
    virtual void PostEvent(const char* /*name*/) {}
    virtual void SetStoredRTPCValue(const char* /*name*/, float /*value*/) {}
};

// Shared do-nothing ports for objects built without one.
ITQGameEntityPort& TQNullGameEntityPort();
ITQStringEffectsPort& TQNullStringEffectsPort();
ITQSoundPort& TQNullSoundPort();
