// Window class registration and the resources of modules.
#include "platform/window/WindowClass.h"

#include "platform/window/WindowSystem.h"

namespace win32 {

using detail::ClassRecord;
using detail::WindowSystem;

namespace {

// The address of a private object: a value no other module handle can have.
const char s_programModule = 0;

// The system's icons IDI_APPLICATION..IDI_SHIELD and its cursors
// IDC_ARROW..IDC_HELP share this range.
constexpr uint32_t kFirstSystemResource = 32512;
// Both ends belong to the range, so IDC_HAND (32649) is still found.
constexpr uint32_t kLastSystemResource = 32651;

// The handle only pairs the module with the id; no resource is opened. With the system module
// 32512 gives a handle and 32511 a null one, while another module gets a handle even for id 1.
ResourceHandle LoadResource(ModuleHandle instance, uint32_t resourceId) {
    if (resourceId == 0) return {};
    if (instance == kSystemModule &&
        (resourceId < kFirstSystemResource || resourceId > kLastSystemResource)) {
        return {};
    }
    return ResourceHandle{instance, resourceId};
}

}  // namespace

// The address taken is never 0, so the program's module cannot be mistaken for kSystemModule.
ModuleHandle GetModuleHandleA(const char* moduleName) {
    if (moduleName != nullptr) return kSystemModule;
    return static_cast<ModuleHandle>(reinterpret_cast<uintptr_t>(&s_programModule));
}

Atom RegisterClassExA(const WindowClassEx* windowClass) {
    if (windowClass == nullptr || windowClass->size != sizeof(WindowClassEx) ||
        windowClass->windowProcedure == nullptr || windowClass->className == nullptr ||
        windowClass->className[0] == '\0') {
        return 0;
    }
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    // Atoms are never handed out twice; wrapping would collide with live ones.
    if (system.nextAtom == 0xFFFF) return 0;
    const std::string key = detail::ClassKey(windowClass->instance, windowClass->className);
    // try_emplace leaves an existing class untouched, so a second registration fails without
    // harming the first and without using up an atom.
    const auto [entry, added] = system.classes.try_emplace(key);
    if (!added) return 0;
    ClassRecord& record = entry->second;
    record.info = *windowClass;
    record.className = windowClass->className;
    // The copied record still points at the caller's string, which may be gone after this call. It
    // is redirected to the record's own copy, and only once the record sits in its map node,
    // because moving a string can move its characters.
    record.info.className = record.className.c_str();
    if (windowClass->menuName != nullptr) {
        record.menuName = windowClass->menuName;
        record.info.menuName = record.menuName.c_str();
    }
    return system.nextAtom++;
}

bool UnregisterClassA(const char* className, ModuleHandle instance) {
    if (className == nullptr) return false;
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    const std::string key = detail::ClassKey(instance, className);
    const auto found = system.classes.find(key);
    if (found == system.classes.end()) return false;
    // This walks the table itself rather than asking FindWindow, so a window being destroyed still
    // holds its class until its record is erased.
    for (const auto& [id, window] : system.windows) {
        if (window.classKey == key) return false;
    }
    system.classes.erase(found);
    return true;
}

bool GetClassInfoExA(ModuleHandle instance, const char* className, WindowClassEx* out) {
    if (className == nullptr || out == nullptr) return false;
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    // The key includes the module, so a class registered by one module is not found through
    // another.
    const auto found = system.classes.find(detail::ClassKey(instance, className));
    if (found == system.classes.end()) return false;
    *out = found->second.info;
    return true;
}

IconHandle LoadIconA(ModuleHandle instance, uint32_t resourceId) {
    return LoadResource(instance, resourceId);
}

CursorHandle LoadCursorA(ModuleHandle instance, uint32_t resourceId) {
    return LoadResource(instance, resourceId);
}

}  // namespace win32
