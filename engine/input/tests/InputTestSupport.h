// What the input tests share (header only, so that the input service's and
// the benchmarks' tests use it too): a focused window on the test's thread,
// the input layer's machine fed by a script, the back end created over it,
// and a pad without hardware for the state rules.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input/KyInputGamePad.h"
#include "engine/input/di8/KyDI8InputSystem.h"
#include "platform/input/InputHardware.h"
#include "platform/input/ScriptedInput.h"
#include "platform/window/Focus.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"

namespace inputtest {

inline win32::LResult TestWindowProcedure(win32::WindowHandle window, uint32_t message,
                                          win32::WParam wParam, win32::LParam lParam) {
    return win32::DefWindowProcA(window, message, wParam, lParam);
}

// The game's window, shown (so it has the keyboard), and the machine playing
// `script`; both gone with the object. Without `withWindow` the caller brings
// the window (a platform service's).
class ScriptedMachine {
public:
    explicit ScriptedMachine(const std::string& script = "", bool withWindow = true) {
        m_instance = win32::GetModuleHandleA(nullptr);
        auto source = std::make_unique<inputlayer::ScriptedSource>(script, &problems);
        m_source = source.get();
        inputlayer::Hardware::Get().Install(std::move(source));
        if (!withWindow) return;
        win32::WindowClassEx windowClass;
        windowClass.size = sizeof(windowClass);
        windowClass.windowProcedure = &TestWindowProcedure;
        windowClass.instance = m_instance;
        windowClass.className = "InputTestWindow";
        win32::RegisterClassExA(&windowClass);
        m_window = win32::CreateWindowExA(0, "InputTestWindow", "input", 0, 0, 0, 320, 240,
                                          win32::kNoWindow, 0, m_instance, nullptr);
        win32::ShowWindow(m_window, win32::SW_SHOWNORMAL);
        win32::SetFocus(m_window);
    }
    ~ScriptedMachine() {
        inputlayer::Hardware::Get().Install(nullptr);
        if (m_window == win32::kNoWindow) return;
        win32::DestroyWindow(m_window);
        win32::UnregisterClassA("InputTestWindow", m_instance);
    }
    ScriptedMachine(const ScriptedMachine&) = delete;
    ScriptedMachine& operator=(const ScriptedMachine&) = delete;

    // The back end as the input service makes it: foreground, non-exclusive.
    KyInputSystemPtr CreateSystem(int32_t axisMin = -127, int32_t axisMax = 127,
                                  KyInputBindingMap* map = nullptr) {
        KyDI8InputSystem::DI8CreateParams params;
        params.bindingMap = map;
        params.keyboardFlags = 0x90000000;
        params.mouseFlags = 0x90000000;
        params.gamePadCount = 4;
        params.axisMin = axisMin;
        params.axisMax = axisMax;
        params.instance = m_instance;
        params.window = m_window;
        return KyDI8InputSystem::Create(&params);
    }
    // Created, acknowledged, with the keyboard and the mouse open.
    KyInputSystemPtr OpenSystem(KyInputBindingMap* map = nullptr) {
        KyInputSystemPtr system = CreateSystem(-127, 127, map);
        EXPECT_NE(system, nullptr);
        if (system == nullptr) return system;
        EXPECT_EQ(system->CheckEnumeration(), kKyInputSuccess);
        EXPECT_NE(system->OpenMouse(), nullptr);
        EXPECT_NE(system->OpenKeyboard(), nullptr);
        return system;
    }

    win32::WindowHandle Window() const { return m_window; }
    inputlayer::ScriptedSource& Source() { return *m_source; }

    std::vector<std::string> problems;

private:
    win32::ModuleHandle m_instance{};
    win32::WindowHandle m_window = win32::kNoWindow;
    inputlayer::ScriptedSource* m_source = nullptr;
};

// A pad of the base class: its state rules without a back end.
class TestPad final : public KyInputGamePad {
public:
    TestPad() : KyInputGamePad(nullptr, -127, 127) {
        for (int32_t axis = 0; axis < kAxisCount; ++axis) SetAxisRawRange(axis, -32768, 32767);
    }
    int32_t GetMotorCount() override { return 0; }
    uint32_t GetMotorMaximum(int32_t) override { return 0; }
    void SetMotorValue(int32_t, uint32_t, bool) override {}
    bool GetMotorValue(int32_t, uint32_t&) override { return false; }
    void ApplyRumble() override {}
    void StopRumble(bool) override {}
    // Starts an update as the back end does: the previous state is taken,
    // then the caller sets this update's changes.
    void BeginUpdate() {
        Update();
        SaveLastState();
    }
};

}  // namespace inputtest
