// One behaviour of a flat model: its id, name, kind, traits, where its code
// lives and, for a virtual behaviour, the models whose behaviours it runs.
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/RefCounted.h"
#include "runtime/tun/TextList.h"
#include "tov/Object/SmartPointer.h"

namespace tov {
class DataStream;
}

namespace tun {

class Entity;

// A native behaviour: runs with the entity and the argument stream (may be
// null); it cannot fail.
using NativeBehaviorFunction = void (*)(Entity* entity, tov::DataStream* args);

class BehaviorDescriptor : public RefCounted {
public:
    BehaviorDescriptor(BehaviorID id, const tov::utf8string& name, const tov::utf8string& source,
                       uint32_t type, uint32_t traits)
        : m_id(id),
          m_traits(traits),
          m_name(name),
          m_source(source),
          m_scriptModuleName("Ese" + source),
          m_type(type) {}

    BehaviorID GetID() const { return m_id; }
    const tov::utf8string& GetName() const { return m_name; }
    // Lua: the model whose script holds the function; C and Cpp: the module
    // part of the native key; empty for Virtual and Remote.
    const tov::utf8string& GetSource() const { return m_source; }
    void SetSource(const tov::utf8string& source) {
        m_source = source;
        m_scriptModuleName = "Ese" + source;
        m_scriptNames = ScriptNames{};
    }
    // Lua: the module the script defines, "Ese" and the source. Kept with
    // the behaviour so every call looks the same text up: Lua's cache of C
    // strings is keyed by their address, and a name built anew per call
    // never hits it.
    const tov::utf8string& GetScriptModuleName() const { return m_scriptModuleName; }
    // A script runtime's handles for the module and behaviour names (Lua:
    // registry references to the interned strings, so a call pushes them
    // without looking a C string up), valid only for the runtime state whose
    // token set them; a new source drops them.
    struct ScriptNames {
        uint32_t owner = 0;
        int module = 0;
        int name = 0;
    };
    ScriptNames& GetScriptNames() const { return m_scriptNames; }
    uint32_t GetType() const { return m_type; }
    void SetType(uint32_t type) { m_type = type; }
    uint32_t GetTraits() const { return m_traits; }
    // True when every bit of the mask is set.
    bool ContainsTrait(uint32_t mask) const { return (m_traits & mask) == mask; }
    void SetTrait(uint32_t mask, bool on) {
        m_traits = on ? (m_traits | mask) : (m_traits & ~mask);
    }

    const TextList& GetInvocationOrder() const { return m_invocationOrder; }
    void AddInvocationModel(const tov::utf8string& modelName) {
        m_invocationOrder.push_back(modelName);
    }
    void ClearInvocationOrder() { m_invocationOrder.clear(); }

    // Prepares the behaviour before it first runs: C and Cpp look their
    // function up in the native registry; Virtual and Invalid never resolve.
    // Once it took, the trait answers at once.
    bool Resolve() { return ContainsTrait(BehaviorTrait_Init) || ResolveFirst(); }
    // Set by Resolve for C and Cpp behaviours.
    NativeBehaviorFunction GetFunction() const { return m_function; }

    bool IsValid() const;

private:
    bool ResolveFirst();

    BehaviorID m_id;
    uint32_t m_traits;
    tov::utf8string m_name;
    tov::utf8string m_source;
    tov::utf8string m_scriptModuleName;
    mutable ScriptNames m_scriptNames;
    uint32_t m_type;
    TextList m_invocationOrder;
    NativeBehaviorFunction m_function = nullptr;
};

using BehaviorDescriptorPtr = tov::SmartPointer<BehaviorDescriptor>;

// The process-wide registry of native behaviours, keyed "source!name". The
// game registers none; natives of other libraries and tests may.
bool RegisterNativeBehavior(const tov::utf8string& source, const tov::utf8string& name,
                            NativeBehaviorFunction function);
bool UnregisterNativeBehavior(const tov::utf8string& source, const tov::utf8string& name);
// Null when nothing is registered under the key.
NativeBehaviorFunction FindNativeBehavior(const tov::utf8string& key);

}  // namespace tun
