// The keyboard: the set of keys down in this update and in the one before,
// the modifier keys held, and the Caps Lock toggle. Key codes run from 1 to
// 144 (0 is no key); a key's semantic is 0x20000000 plus its code.
#pragma once

#include <cstdint>

#include "engine/input/KyInputDevice.h"

class KyInputKeyboard : public KyInputDevice {
    KY_DECLARE_RTTI
public:
    static constexpr int32_t kMaxKeyCode = 144;
    static constexpr int32_t kCapsLock = 58;
    static constexpr int32_t kTab = 15;
    static constexpr int32_t kLeftShift = 42;
    static constexpr int32_t kRightShift = 54;
    static constexpr int32_t kLeftWindows = 130;
    static constexpr int32_t kRightWindows = 131;

    explicit KyInputKeyboard(KyInputDeviceInfo* info) : KyInputDevice(info) {}

    // The base keyboard reads nothing: it only moves this update's keys to
    // the previous update.
    KyInputResult Update() override {
        SaveLastState();
        return kKyInputSuccess;
    }
    void SaveLastState() override;
    bool IsControlBound(int32_t control, uint32_t semantic, bool useModifiers,
                        uint32_t modifiers, bool useRange, int32_t low, int32_t high) override;

    // Key 0 and codes beyond the set are never down.
    bool IsKeyDown(int32_t code) const { return TestBit(m_keys, code); }
    bool WasKeyDown(int32_t code) const { return TestBit(m_previousKeys, code); }
    bool IsKeyPressed(int32_t code) const { return IsKeyDown(code) && !WasKeyDown(code); }
    bool IsKeyReleased(int32_t code) const { return !IsKeyDown(code) && WasKeyDown(code); }
    bool GetCapsLockToggle() const { return m_capsLockToggle; }

    // The modifier bit of a key: Ctrl 0x1 / 0x2, Alt 0x4 / 0x8, Windows
    // 0x10 / 0x20, Shift 0x40 / 0x80 (left / right), Caps Lock 0x100; 0 for
    // every other key.
    static uint32_t ModifierOfKey(int32_t code);

protected:
    // A press of a key that is up sets it and its modifier (Caps Lock flips
    // the toggle); a release of a key that is down clears them. Anything
    // else changes nothing.
    void SetKey(int32_t code, bool down);
    // Every key up, no modifiers, the toggle clear.
    void ClearKeys();
    KyInputResult EvaluateBindings(KyInputSystem* system) override;

private:
    static bool TestBit(const uint8_t (&bits)[32], int32_t code) {
        return code > 0 && code < 256 && (bits[code / 8] & (1u << (code % 8))) != 0;
    }

    bool m_capsLockToggle = false;
    uint8_t m_keys[32] = {};          // key k is bit k % 8 of byte k / 8
    uint8_t m_previousKeys[32] = {};
};
