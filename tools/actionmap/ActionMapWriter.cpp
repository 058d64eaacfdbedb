// Writing action maps and input scripts; dumping maps.
#include "tools/actionmap/ActionMapWriter.h"

#include <cstdarg>
#include <cstdio>

#include "runtime/tiv/input/InputActionMap.h"
#include "runtime/tiv/input/InputMapText.h"
#include "runtime/tiv/input/InputNameTables.h"
#include "runtime/tiv/input/InputService.h"

namespace actionmap {

namespace {

constexpr uint32_t kKeySpace = 0x20000039;
constexpr uint32_t kKeyP = 0x20000019;
constexpr uint32_t kKeyQ = 0x20000010;
constexpr uint32_t kPadButtonFirst = 0x10000100;
constexpr uint32_t kPadRDown = 0x10000109;   // XInput's A
constexpr uint32_t kPadRRight = 0x1000010B;  // XInput's B
constexpr int32_t kLeftStick = 0x10000;

InputSemanticAction* MakeAction(uint32_t semantic, uint32_t flags, int32_t appData) {
    auto* action = new InputSemanticAction();
    action->SetSemantic(semantic);
    action->flags = flags;
    action->appData = appData;
    return action;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return text;
}

const char* ClassName(uint32_t classId) {
    switch (classId) {
        case InputAction::kSemanticClassID: return "ACTION";
        case InputAction::kDPadClassID: return "DPAD";
        case InputAction::kStickClassID: return "STICK";
        default: return "MOUSE";
    }
}

std::string Named(const InputNameTables::Table& table, uint32_t value) {
    const char* name = InputNameTables::NameOf(table, value);
    return name != nullptr ? Format("%s (0x%08X)", name, value) : Format("0x%08X", value);
}

void DumpMap(const InputActionMap& map, const char* role, const InputNameTables& tables,
             std::string& out) {
    const size_t events = map.GetEvents().size();
    out += Format("map \"%s\" (%s): %zu event%s\n", map.GetName().c_str(), role, events,
                  events == 1 ? "" : "s");
    for (const auto& [name, event] : map.GetEvents()) {
        const std::string flags = InputMapText::FlagListText(tables.eventFlags, event->eventFlags);
        out += Format("  event \"%s\": flags %s, category ", name.c_str(), flags.empty() ? "-" : flags.c_str());
        out += event->category != 0 ? Format("0x%016llX", static_cast<unsigned long long>(event->category))
                                    : std::string("none (listeners only)");
        const size_t actions = event->GetActions().size();
        out += Format(", timeout %g s, %zu action%s\n", static_cast<double>(event->timeout), actions,
                      actions == 1 ? "" : "s");
        for (const InputAction* action : event->GetActions()) {
            const std::string actionFlags = InputMapText::FlagListText(tables.flags, action->flags);
            const std::string modifiers = InputMapText::FlagListText(tables.modifiers, action->modifiers);
            out += Format("    %s flags %s, AppData %d, DeviceID %d, modifiers %s", ClassName(action->GetClassID()),
                          actionFlags.empty() ? "-" : actionFlags.c_str(), action->appData,
                          action->deviceId, modifiers.empty() ? "-" : modifiers.c_str());
            if (const auto* semantic = dynamic_cast<const InputSemanticAction*>(action)) {
                out += ", semantic " + Named(tables.semantics, semantic->GetSemantic()) +
                       Format(", control %d", semantic->GetControl());
            } else if (const auto* dpad = dynamic_cast<const InputDPadAction*>(action)) {
                out += ", type " + Named(tables.dpadTypes, static_cast<uint32_t>(dpad->dpadType));
            } else if (const auto* stick = dynamic_cast<const InputStickAction*>(action)) {
                out += ", stick " + Named(tables.stickTypes, static_cast<uint32_t>(stick->stickType));
            }
            out += Format(", key 0x%08X\n", action->GetKey());
        }
    }
}

}  // namespace

void FillDemoMap(InputActionMap& global) {
    auto* jump = new InputEvent();
    jump->AddAction(MakeAction(kKeySpace, InputAction::kOnActivate, 1));
    global.SetEvent("Jump", jump);

    auto* combo = new InputEvent();
    combo->eventFlags = InputEvent::kActionCombo;
    combo->timeout = 1.0f;
    combo->AddAction(MakeAction(kPadRDown, InputAction::kOnActivate, 2));
    combo->AddAction(MakeAction(kPadRRight, InputAction::kOnActivate, 3));
    global.SetEvent("PadCombo", combo);

    auto* steer = new InputEvent();
    steer->eventFlags = InputEvent::kReturnCoord;
    auto* stick = new InputStickAction();
    stick->flags = InputAction::kOnActivate;
    stick->appData = 4;
    stick->stickType = kLeftStick;
    steer->AddAction(stick);
    global.SetEvent("Steer", steer);
}

std::string WriteDemoActionMap() {
    InputActionMap global("Global");
    FillDemoMap(global);
    return WriteActionMapFile(global, {});
}

void FillSongKeysMap(InputActionMap& global) {
    auto* pause = new InputEvent();
    pause->AddAction(MakeAction(kKeyP, InputAction::kOnActivate, 1));
    global.SetEvent("PauseSong", pause);
    auto* quit = new InputEvent();
    quit->AddAction(MakeAction(kKeyQ, InputAction::kOnActivate, 2));
    global.SetEvent("QuitSong", quit);
}

std::string WriteSongKeysActionMap() {
    InputActionMap global("Global");
    FillSongKeysMap(global);
    return WriteActionMapFile(global, {});
}

std::string WriteDemoInputScript() {
    return "# The input demo's player: Space, the pad's A then B, and its left stick.\n"
           "# Polls count the input service's frames; the first sixty leave the\n"
           "# program time to load its action maps and its world.\n"
           "0 pad 0 connect\n"
           "60 key 0x39 down      # Space: Jump\n"
           "64 key 0x39 up\n"
           "70 pad 0 press A      # PadCombo's first step\n"
           "72 pad 0 release A\n"
           "76 pad 0 press B      # its second, within a second\n"
           "78 pad 0 release B\n"
           "84 pad 0 thumb left 20000 -12000   # Steer\n"
           "86 pad 0 thumb left 32767 0\n"
           "88 pad 0 thumb left 0 0\n";
}

std::string WriteBenchActionMap(uint32_t events) {
    InputActionMap global("Global");
    for (uint32_t i = 0; i < events; ++i) {
        auto* event = new InputEvent();
        const auto appData = static_cast<int32_t>(i);
        const uint32_t key = 0x20000002 + (i * 7) % 80;  // key codes 2-81
        switch (i % 7) {
            case 0:
                event->AddAction(MakeAction(key, InputAction::kOnActivate | InputAction::kOnDeactivate, appData));
                break;
            case 1: {
                InputSemanticAction* held = MakeAction(key, InputAction::kContinuous | InputAction::kUseModifiers, appData);
                held->modifiers = (i / 7) % 2 == 0 ? 0 : 0x40;
                event->AddAction(held);
                break;
            }
            case 2:
                event->AddAction(MakeAction(kPadButtonFirst + i % 16, InputAction::kOnActivate, appData));
                event->AddAction(MakeAction(key, InputAction::kOnActivate, appData));
                break;
            case 3: {
                event->eventFlags = InputEvent::kReturnCoord;
                auto* stick = new InputStickAction();
                stick->flags = InputAction::kOnActivate | InputAction::kOnDeactivate;
                stick->stickType = 0x10000 << (i % 2);
                stick->appData = appData;
                event->AddAction(stick);
                break;
            }
            case 4: {
                event->eventFlags = InputEvent::kReturnCoord;
                auto* cross = new InputDPadAction();
                cross->flags = InputAction::kContinuous;
                cross->dpadType = 2;
                cross->SetSemantics(0x20000079, 0x2000007E, 0x2000007B, 0x2000007C);
                event->AddAction(cross);
                break;
            }
            case 5:
                event->eventFlags = InputEvent::kActionCombo;
                event->AddAction(MakeAction(key, InputAction::kOnActivate, appData));
                event->AddAction(MakeAction(0x20000002 + (i * 11) % 80, InputAction::kOnActivate, appData));
                break;
            default: {
                event->eventFlags = InputEvent::kActionAnd | InputEvent::kReturnCoord;
                event->AddAction(MakeAction(kPadButtonFirst + (i + 3) % 16, InputAction::kContinuous, appData));
                auto* mouse = InputAction::Create(InputAction::kMouseClassID);
                mouse->appData = appData;
                event->AddAction(mouse);
                break;
            }
        }
        global.SetEvent(Format("Event%04u", i).c_str(), event);
    }
    return WriteActionMapFile(global, {});
}

std::string WriteBenchInputScript(uint32_t frames) {
    static constexpr const char* kButtons[] = {"A", "B", "X", "Y", "LB", "RB", "UP", "RIGHT"};
    std::string script = "0 pad 0 connect\n0 pad 1 connect\n";
    for (uint32_t frame = 1; frame <= frames; ++frame) {
        const uint32_t scan = 2 + (frame * 13) % 80;
        script += Format("%u key 0x%02X %s\n", frame, scan, frame % 2 == 0 ? "down" : "up");
        script += Format("%u key 0x%02X %s\n", frame, 2 + (frame * 29) % 80, frame % 3 == 0 ? "down" : "up");
        script += Format("%u pad %u %s %s\n", frame, frame % 2, frame % 4 < 2 ? "press" : "release",
                         kButtons[frame % 8]);
        const int32_t angle = static_cast<int32_t>((frame * 97) % 360);
        script += Format("%u pad 0 thumb left %d %d\n", frame, (angle - 180) * 180, (90 - angle % 180) * 360);
        script += Format("%u mouse move %d %d\n", frame, static_cast<int32_t>(frame % 5) - 2,
                         static_cast<int32_t>(frame % 3) - 1);
        if (frame % 10 == 0) script += Format("%u key 0xC8 %s\n", frame, frame % 20 == 0 ? "down" : "up");
    }
    return script;
}

std::string DumpActionMaps(InputService& service) {
    const InputNameTables tables;
    std::string out;
    DumpMap(service.GetGlobalMap(), "global", tables, out);
    const auto& stack = service.GetMapStack();
    for (size_t i = 0; i < stack.size(); ++i) {
        DumpMap(*stack[i], i + 1 == stack.size() ? "top of the stack" : "listed", tables, out);
    }
    return out;
}

}  // namespace actionmap
