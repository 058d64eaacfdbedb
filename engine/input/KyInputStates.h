// The state of one button and of one axis, for this update and the one
// before, so that callers can ask for the state and for its edges.
#pragma once

#include <cstdint>

struct KyInputButtonState {
    uint8_t value = 0;             // 0-255: pressure, or 255 / 0 for digital buttons
    bool down = false;
    uint8_t previousValue = 0;
    bool previousDown = false;
    uint32_t modifiers = 0;          // the device's modifiers when the button last changed
    uint32_t previousModifiers = 0;

    // Down now and not before; outputs the modifiers when not null.
    bool WasPressed(uint32_t* outModifiers = nullptr) const {
        if (!down || previousDown) return false;
        if (outModifiers != nullptr) *outModifiers = modifiers;
        return true;
    }
    // Up now and down before; outputs the previous modifiers when not null.
    bool WasReleased(uint32_t* outModifiers = nullptr) const {
        if (down || !previousDown) return false;
        if (outModifiers != nullptr) *outModifiers = previousModifiers;
        return true;
    }
    void SaveLast() {
        previousValue = value;
        previousDown = down;
        previousModifiers = modifiers;
    }
};

struct KyInputAxisState {
    // The fraction of the raw range around the centre that reads as rest.
    static constexpr float kDeadZone = 0.2f;

    int32_t raw = 0;
    int32_t mapped = 0;
    int32_t previousRaw = 0;
    int32_t previousMapped = 0;
    int32_t rawMin = 0;
    int32_t rawMax = 255;
    int32_t mappedMin = -1;
    int32_t mappedMax = 1;

    // Stores the raw value and maps it onto the mapped range with the dead
    // zone around the centre (edges included) at rest. Inverted axes are
    // mapped from the mirrored value. A raw range of zero width maps to rest.
    void SetRaw(int32_t value, bool inverted, float deadZone = kDeadZone);
    void SaveLast() {
        previousRaw = raw;
        previousMapped = mapped;
    }
};
