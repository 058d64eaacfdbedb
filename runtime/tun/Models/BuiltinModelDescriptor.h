// A builtin model that a flat model mixes in: native components implement its
// properties and behaviours on each entity.
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/RefCounted.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

namespace tun {

class BuiltinModelDescriptor : public RefCounted {
public:
    // Flags: ModelTrait_BuiltinModel (owned entities get a component) and
    // ModelTrait_ReplicaBuiltinModel (replicas get one); nothing else stays.
    BuiltinModelDescriptor(const tov::utf8string& name, FlatModelID id, uint32_t flags)
        : m_name(name), m_id(id), m_flags(flags) {}

    const tov::utf8string& GetName() const { return m_name; }
    FlatModelID GetID() const { return m_id; }
    uint32_t GetFlags() const { return m_flags; }
    bool HasFlag(uint32_t flag) const { return (m_flags & flag) == flag; }

private:
    tov::utf8string m_name;
    FlatModelID m_id;
    uint32_t m_flags;
};

using BuiltinModelDescriptorPtr = tov::SmartPointer<BuiltinModelDescriptor>;

}  // namespace tun
