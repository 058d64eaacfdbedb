// Bindings of the input system's mapped mode: a binding map lists bindings
// from semantics to application data; the system binds each to a control of
// its devices and turns the bound controls' changes into binding events.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KySharedObject.h"
#include "tov/Memory/Memory.h"

class KyInputBinding {
public:
    TOV_DECLARE_ALLOCATION

    // Flags.
    static constexpr uint32_t kRange = 0x40;          // report entering and leaving [low, high]
    static constexpr uint32_t kEveryPadChange = 0x80;  // pad buttons report every value change
    static constexpr uint32_t kBoolean = 0x100;       // report 1 / 0 instead of the value
    static constexpr uint32_t kModifierQualified = 0x200;
    static constexpr uint32_t kDeviceSpecific = 0x400;
    static constexpr uint32_t kEveryEvaluation = 0x1000;  // no change needed

    enum State : int32_t { kUnbound = 0, kBound = 2, kBindingFailed = 4, kAny = 6 };

    uint32_t appData = 0;      // copied into every event
    uint32_t semantic = 0;
    uint32_t flags = 0;
    uint32_t deviceId = 0;     // slot << 16 | port, for device-specific bindings
    int32_t rangeLow = 0;
    int32_t rangeHigh = 0;
    uint32_t context = 0;      // copied into every event
    uint32_t keyboardModifiers = 0;
    uint32_t mouseModifiers = 0;
    uint32_t padModifiers = 0;
    int32_t controlIndex = 0;  // set when bound
    int32_t bindState = kUnbound;

    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
};

// The bindings in order; counted, held by the system while installed.
// Devices keep pointers to the map's bindings: add every binding before the
// map is installed.
class KyInputBindingMap : public KySharedObject {
public:
    // Answers the map's copy.
    KyInputBinding* AddBinding(const KyInputBinding& binding) {
        m_bindings.push_back(binding);
        return &m_bindings.back();
    }
    uint32_t GetBindingCount() const { return static_cast<uint32_t>(m_bindings.size()); }
    // Null past the end.
    KyInputBinding* GetBinding(uint32_t index) {
        return index < m_bindings.size() ? &m_bindings[index] : nullptr;
    }

private:
    std::vector<KyInputBinding, tov::StdAllocator<KyInputBinding>> m_bindings;
};

using KyInputBindingMapPtr = KyPointer<KyInputBindingMap>;

// The event value of an axis binding for the current and previous mapped
// values (pad axes and mouse axes alike); false when the binding does not
// report. A ranged binding reports entering and leaving its range (with the
// boolean flag as 1 / 0), any other a change (1 / 0: moved off rest or not).
inline bool KyInputAxisBindingValue(const KyInputBinding& binding, int32_t current,
                                    int32_t previous, int32_t& value) {
    const bool always = binding.Has(KyInputBinding::kEveryEvaluation);
    if (!always && current == previous) return false;
    if (binding.Has(KyInputBinding::kRange)) {
        const bool in = binding.rangeLow <= current && current <= binding.rangeHigh;
        const bool was = binding.rangeLow <= previous && previous <= binding.rangeHigh;
        if (!always && in == was) return false;
        value = binding.Has(KyInputBinding::kBoolean) ? (in ? 1 : 0) : current;
    } else {
        value = binding.Has(KyInputBinding::kBoolean) ? (current != 0 ? 1 : 0) : current;
    }
    return true;
}

// One queued change of a bound control.
struct KyInputBindingEvent {
    uint32_t appData = 0;
    uint32_t deviceId = 0xFFFFFFFF;  // the device info's slot << 16 | port
    int32_t value = 0;
    uint32_t context = 0;
    uint32_t sequence = 0;  // from one counter of the process
};
