// Window classes and the resources a class names: registration, lookup, and
// the program's own module.
#pragma once

#include <cstdint>

#include "platform/window/WindowTypes.h"

namespace win32 {

// The extended class record. `size` must hold sizeof(WindowClassEx), so that a
// caller built against another layout is refused rather than misread.
struct WindowClassEx {
    uint32_t size = 0;
    uint32_t style = 0;
    WindowProcedure windowProcedure = nullptr;
    int32_t classExtraBytes = 0;
    int32_t windowExtraBytes = 0;
    ModuleHandle instance = kSystemModule;
    IconHandle icon;
    CursorHandle cursor;
    // A system colour + 1, or 0 for none.
    uintptr_t background = 0;
    const char* menuName = nullptr;
    const char* className = nullptr;
    IconHandle smallIcon;
};

// The program's module for a null name; no other module is loaded (0).
ModuleHandle GetModuleHandleA(const char* moduleName);

// The new class's atom; 0 when the record is malformed (wrong size, no
// procedure, no name) or the module already has a class of that name. Class
// names compare without regard to ASCII case.
Atom RegisterClassExA(const WindowClassEx* windowClass);
// False when the module has no such class or a window of it still exists.
bool UnregisterClassA(const char* className, ModuleHandle instance);
// Copies the class record (name and menu name point into the layer's copy,
// valid while the class stays registered); false when there is no such class.
bool GetClassInfoExA(ModuleHandle instance, const char* className, WindowClassEx* out);

// With the system module only the system's icons (IDI_*) and cursors (IDC_*)
// exist; a program module has every resource id but 0. Null when absent.
IconHandle LoadIconA(ModuleHandle instance, uint32_t resourceId);
CursorHandle LoadCursorA(ModuleHandle instance, uint32_t resourceId);

}  // namespace win32
