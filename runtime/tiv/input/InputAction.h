// One way to make an input event happen: a control of a device (ACTION), a
// four-direction pad (DPAD), a stick (STICK) or the mouse's motion (MOUSE).
// Actions are read from and written to the action-map file, identify the
// physical control they read (GetKey), and decide each frame whether they
// fire, with which AppData, value and coordinates.
#pragma once

#include <cstdint>

#include "tov/Memory/Memory.h"

class InputNameTables;
class KyInputSystem;
class TiXmlElement;

class InputAction {
public:
    TOV_DECLARE_ALLOCATION

    // "ActionClsID" values.
    static constexpr uint32_t kSemanticClassID = 0xEDA1;
    static constexpr uint32_t kDPadClassID = 0xEDA2;
    static constexpr uint32_t kStickClassID = 0xEDA3;
    static constexpr uint32_t kMouseClassID = 0xEDA4;

    // "Flags".
    static constexpr uint32_t kOnActivate = 0x1;
    static constexpr uint32_t kOnDeactivate = 0x2;
    static constexpr uint32_t kContinuous = 0x4;
    static constexpr uint32_t kAnalog = 0x8;
    static constexpr uint32_t kRanged = 0x10;
    static constexpr uint32_t kSphericCoords = 0x20;
    static constexpr uint32_t kDeviceSpecific = 0x40;
    static constexpr uint32_t kUseModifiers = 0x80;
    static constexpr uint32_t kReverseXAxis = 0x100;
    static constexpr uint32_t kReverseYAxis = 0x200;
    static constexpr uint32_t kReverseZAxis = 0x400;

    // What an evaluation hands out. AppData is written only when the action
    // fires; value and coordinates as each class says.
    struct Outputs {
        int32_t appData = 0;
        float value = 0.0f;
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };

    virtual ~InputAction() = default;
    InputAction(const InputAction&) = delete;
    InputAction& operator=(const InputAction&) = delete;

    // ---- Operations, in their order.

    // Whether the action fires in this frame, from the devices' current and
    // previous poll (a null system fires nothing).
    virtual bool Evaluate(KyInputSystem* system, Outputs& outputs) = 0;
    // The physical control, so that one control used by several events of a
    // map is recognised.
    virtual uint32_t GetKey() const;
    // Writes the attributes that Load reads.
    virtual bool Save(TiXmlElement& element, const InputNameTables& tables) const;
    // False rejects the action (the caller drops it).
    virtual bool Load(const TiXmlElement& element, const InputNameTables& tables);

    // An action of the class, or null for another id.
    static InputAction* Create(uint32_t classId);
    uint32_t GetClassID() const { return m_classId; }

    // ON_ACTIVATE on a press (value 1), else ON_DEACTIVATE on a release
    // (value 0), else CONTINUOUS while held (value 1); otherwise no fire and
    // the value unchanged.
    bool EvaluateDigital(bool wentActive, bool wentInactive, bool isActive, float& value) const;

    uint32_t flags = 0;     // "Flags"
    int32_t appData = 0;    // "AppData"
    int32_t deviceId = 0;   // "DeviceID": the pad port for pad semantics
    uint32_t modifiers = 0; // "Modifiers"

protected:
    explicit InputAction(uint32_t classId) : m_classId(classId) {}
    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
    // ((flags & 0xFF) ^ (DeviceID << 8)) << 16.
    uint32_t KeyBase() const;
    // Negates the coordinates of the REVERSE flags.
    void Reverse(Outputs& outputs) const;

private:
    uint32_t m_classId;
};

// A control of the keyboard, the mouse or a pad named by its semantic.
class InputSemanticAction final : public InputAction {
public:
    InputSemanticAction() : InputAction(kSemanticClassID) {}
    bool Evaluate(KyInputSystem* system, Outputs& outputs) override;
    uint32_t GetKey() const override;
    bool Save(TiXmlElement& element, const InputNameTables& tables) const override;
    bool Load(const TiXmlElement& element, const InputNameTables& tables) override;

    // With RANGED: entering or leaving [MinRange, MaxRange], or inside it
    // with CONTINUOUS; without it CONTINUOUS fires, else a mouse axis fires
    // on any motion and any other value on any change (above 1e-6).
    bool EvaluateAnalog(float value, float previous) const;
    void SetSemantic(uint32_t semantic);
    uint32_t GetSemantic() const { return m_semantic; }
    int32_t GetControl() const { return m_control; }

    float minRange = 0.0f;  // "MinRange"
    float maxRange = 1.0f;  // "MaxRange"

private:
    bool EvaluateKeyboard(KyInputSystem& system, Outputs& outputs) const;
    bool EvaluateMouse(KyInputSystem& system, Outputs& outputs) const;
    bool EvaluatePad(KyInputSystem& system, int32_t port, Outputs& outputs) const;

    uint32_t m_semantic = 0;
    int32_t m_control = -1;
};

// Four directions of a pad's cross or of four keys, as x and y in -1..1.
class InputDPadAction final : public InputAction {
public:
    InputDPadAction() : InputAction(kDPadClassID) {}
    bool Evaluate(KyInputSystem* system, Outputs& outputs) override;
    uint32_t GetKey() const override;
    bool Save(TiXmlElement& element, const InputNameTables& tables) const override;
    bool Load(const TiXmlElement& element, const InputNameTables& tables) override;

    // Up, down, left, right.
    void SetSemantics(uint32_t up, uint32_t down, uint32_t left, uint32_t right);

    int32_t dpadType = -1;  // "DPadType": 0-1 pad crosses, 2-4 key sets, 5 custom
    float lastX = 0.0f;
    float lastY = 0.0f;

private:
    uint32_t m_semantics[4] = {};
    int32_t m_controls[4] = {-1, -1, -1, -1};
};

// A stick of a pad, or three axes of one (CUSTOM_STICK), as x, y and z.
class InputStickAction final : public InputAction {
public:
    static constexpr int32_t kCustomStick = 0x80001;

    InputStickAction() : InputAction(kStickClassID) {}
    bool Evaluate(KyInputSystem* system, Outputs& outputs) override;
    uint32_t GetKey() const override;
    bool Save(TiXmlElement& element, const InputNameTables& tables) const override;
    bool Load(const TiXmlElement& element, const InputNameTables& tables) override;

    // Each range test passes when its minimum equals its maximum; with
    // SPHERIC_COORDS the tests are on the radius, the azimuth and the polar
    // angle.
    bool InRange(float radius, float x, float y, float z) const;
    void SetAxisSemantics(uint32_t x, uint32_t y, uint32_t z);

    int32_t stickType = -1;  // "StickType": a stick code, or CUSTOM_STICK
    float ranges[6] = {};    // "XMinRange", "XMaxRange", "YMinRange" ... "ZMaxRange"

private:
    uint32_t m_semantics[3] = {};
    int32_t m_controls[3] = {-1, -1, -1};
};

// The mouse's motion of the poll, as x, y and z (the wheel).
class InputMouseAction final : public InputAction {
public:
    InputMouseAction() : InputAction(kMouseClassID) {}
    bool Evaluate(KyInputSystem* system, Outputs& outputs) override;
};
