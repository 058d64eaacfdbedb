// Resolution and validity of behaviour descriptors, and the registry of
// native behaviours.
#include "runtime/tun/Models/BehaviorDescriptor.h"

#include <map>

#include "runtime/tun/Models/ModelTraits.h"
#include "tov/Threads/CriticalSection.h"

namespace tun {

namespace {

using NativeMap =
    std::map<tov::utf8string, NativeBehaviorFunction, std::less<>,
             tov::StdAllocator<std::pair<const tov::utf8string, NativeBehaviorFunction>>>;

// Registrations come from start-up code, lookups from the main thread and
// the asset loader thread.
struct NativeRegistry {
    tov::CriticalSection lock;
    NativeMap functions;  // guarded by lock
};

// Never destroyed, for the same reason as every registry of the allocator's
// containers: exit-time destructors may run after the allocator is gone.
NativeRegistry& GetNativeRegistry() {
    static NativeRegistry* registry = tov::NewObject<NativeRegistry>();
    return *registry;
}

tov::utf8string NativeKey(const tov::utf8string& source, const tov::utf8string& name) {
    return tov::utf8string(tov::utf8string::kFormatted, "%s!%s", source.c_str(), name.c_str());
}

}  // namespace

bool RegisterNativeBehavior(const tov::utf8string& source, const tov::utf8string& name,
                            NativeBehaviorFunction function) {
    if (function == nullptr) return false;
    NativeRegistry& registry = GetNativeRegistry();
    tov::ScopedLock hold(registry.lock);
    return registry.functions.emplace(NativeKey(source, name), function).second;
}

bool UnregisterNativeBehavior(const tov::utf8string& source, const tov::utf8string& name) {
    NativeRegistry& registry = GetNativeRegistry();
    tov::ScopedLock hold(registry.lock);
    return registry.functions.erase(NativeKey(source, name)) != 0;
}

NativeBehaviorFunction FindNativeBehavior(const tov::utf8string& key) {
    NativeRegistry& registry = GetNativeRegistry();
    tov::ScopedLock hold(registry.lock);
    auto found = registry.functions.find(key);
    return found != registry.functions.end() ? found->second : nullptr;
}

bool BehaviorDescriptor::ResolveFirst() {
    switch (m_type) {
        case BehaviorType_C:
        case BehaviorType_Cpp:
            m_function = FindNativeBehavior(NativeKey(m_source, m_name));
            if (m_function == nullptr) return false;
            SetTrait(BehaviorTrait_Init, true);
            return true;
        case BehaviorType_Builtin:
        case BehaviorType_Remote:
        case BehaviorType_Lua:
        case BehaviorType_Python:
        case BehaviorType_Abstract:
            SetTrait(BehaviorTrait_Init, true);
            return true;
        default:
            // Virtual never runs itself; Invalid and unknown kinds never run.
            return false;
    }
}

bool BehaviorDescriptor::IsValid() const {
    if (m_id == 0 || m_name.empty()) return false;
    switch (m_type) {
        case BehaviorType_Invalid:
        case BehaviorType_Abstract:
            return false;
        case BehaviorType_Virtual:
            return !m_invocationOrder.empty();
        case BehaviorType_Remote:
            return true;
        case BehaviorType_C:
        case BehaviorType_Cpp:
        case BehaviorType_Builtin:
        case BehaviorType_Lua:
        case BehaviorType_Python:
            return !m_source.empty();
        default:
            return false;
    }
}

}  // namespace tun
