// KyShaderMacroMap: macro names and values of shader compiles. 37 buckets by
// the address of the name's interned text; a new name goes to the head of
// its bucket, a present one takes the new value.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTHashMap.h"
#include "tov/Strings/InternedString.h"

class KyShaderMacroMap {
public:
    KyShaderMacroMap() : m_macros(37) {}

    // False for an empty name, or when memory is out.
    bool Insert(const KyFixedString& name, const KyFixedString& value) {
        return name.Exists() && m_macros.SetAt(name, value);
    }
    bool Find(const KyFixedString& name, KyFixedString& value) const { return m_macros.GetAt(name, value); }
    bool Contains(const KyFixedString& name) const {
        KyFixedString unused;
        return m_macros.GetAt(name, unused);
    }
    bool Remove(const KyFixedString& name) { return m_macros.RemoveAt(name); }
    // Releases every name and value.
    void RemoveAll() { m_macros.RemoveAll(); }
    uint32_t GetCount() const { return m_macros.GetCount(); }
    // Bucket by bucket, newest first.
    template <typename F>
    void ForEach(F&& visit) const {
        m_macros.ForEach(visit);
    }

private:
    KyTHashMap<KyFixedString, KyFixedString, KyHandleHashTraits> m_macros;
};
