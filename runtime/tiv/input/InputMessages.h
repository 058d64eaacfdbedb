// The messages of the input service: raw key and mouse messages (posted only
// with raw input on), the messages of fired input events, and the answer to
// the action-map asset. Their stream forms carry the words listed with each
// class; the action and maps-loaded messages carry their name, values and
// URN only within the process.
#pragma once

#include <cstdint>

#include "tov/Messages/IMessage.h"
#include "tov/Strings/utf8string.h"

// A key went down (codes 1-144).
class KeyDownMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(KeyDownMessage, 0x3100)
public:
    explicit KeyDownMessage(int32_t keyCode = 0) : m_keyCode(keyCode) {}
    // The key code.
    void ToStream(tov::DataStream& stream) override;
    bool FromStream(tov::DataStream& stream) override;
    int32_t GetKeyCode() const { return m_keyCode; }

private:
    int32_t m_keyCode;
};

class KeyUpMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(KeyUpMessage, 0x3101)
public:
    explicit KeyUpMessage(int32_t keyCode = 0) : m_keyCode(keyCode) {}
    void ToStream(tov::DataStream& stream) override;
    bool FromStream(tov::DataStream& stream) override;
    int32_t GetKeyCode() const { return m_keyCode; }

private:
    int32_t m_keyCode;
};

// The base of the mouse messages; never posted on its own.
class MouseMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(MouseMessage, 0x3102)
public:
    int32_t fieldA = 0;  // 0 as the service makes them
    int32_t fieldB = 0;
};

// Shares its class id with its base: a query for 0x3102 finds either.
class MouseMoveMessage : public MouseMessage {
    TOV_DECLARE_CLASS(MouseMoveMessage, 0x3102)
public:
    MouseMoveMessage(int32_t x = 0, int32_t y = 0, int32_t wheel = 0) : x(x), y(y), wheel(wheel) {}
    // The two base fields, x, y, wheel.
    void ToStream(tov::DataStream& stream) override;
    bool FromStream(tov::DataStream& stream) override;

    int32_t x;      // the mouse's motion of the poll
    int32_t y;
    int32_t wheel;
};

class MouseDownMessage : public MouseMessage {
    TOV_DECLARE_CLASS(MouseDownMessage, 0x3103)
public:
    explicit MouseDownMessage(int32_t button = 0) : button(button) {}
    // The button, then the two base fields.
    void ToStream(tov::DataStream& stream) override;
    bool FromStream(tov::DataStream& stream) override;

    int32_t button;  // 0 left, 1 right, 2 middle
};

class MouseUpMessage : public MouseMessage {
    TOV_DECLARE_CLASS(MouseUpMessage, 0x3104)
public:
    explicit MouseUpMessage(int32_t button = 0) : button(button) {}
    void ToStream(tov::DataStream& stream) override;
    bool FromStream(tov::DataStream& stream) override;

    int32_t button;
};

// An event without coordinates fired.
class InputActionMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(InputActionMessage, 0x3105)
public:
    InputActionMessage() = default;
    InputActionMessage(const tov::utf8string& name, int32_t appData, float value, int32_t extra)
        : m_name(name), m_appData(appData), m_value(value), m_extra(extra) {}
    // Nothing: the name and values stay within the process.
    void ToStream(tov::DataStream&) override {}
    bool FromStream(tov::DataStream&) override { return true; }

    const tov::utf8string& GetName() const { return m_name; }
    int32_t GetAppData() const { return m_appData; }
    float GetValue() const { return m_value; }

private:
    tov::utf8string m_name;
    int32_t m_appData = 0;
    float m_value = 0.0f;
    int32_t m_extra = 0;  // 0 as the service makes them
};

// An event with coordinates fired.
class InputStickMessage : public InputActionMessage {
    TOV_DECLARE_CLASS(InputStickMessage, 0xE0020000)
public:
    InputStickMessage() = default;
    InputStickMessage(const tov::utf8string& name, int32_t appData, float value, float x, float y,
                      float z, int32_t extra)
        : InputActionMessage(name, appData, value, extra), x(x), y(y), z(z) {}
    // x, y and z.
    void ToStream(tov::DataStream& stream) override;
    bool FromStream(tov::DataStream& stream) override;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The action-map asset was handled, on the service's own category.
class InputActionMapsLoaded : public tov::IMessage {
    TOV_DECLARE_CLASS(InputActionMapsLoaded, 0x3106)
public:
    InputActionMapsLoaded() = default;
    InputActionMapsLoaded(const tov::utf8string& urn, bool success) : m_urn(urn), m_success(success) {}
    // The base form only.

    const tov::utf8string& GetURN() const { return m_urn; }
    bool GetSuccess() const { return m_success; }
    void SetSuccess(bool success) { m_success = success; }

private:
    tov::utf8string m_urn;
    bool m_success = false;
};
