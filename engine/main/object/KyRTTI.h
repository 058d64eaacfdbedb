// The engine's type records: one static record per class with its class name
// (also the name under which the file stream creates the class) and its base
// class's record. Kind tests compare records by identity.
#pragma once

#include <cstdint>

class KyRTTI {
public:
    constexpr KyRTTI(const char* name, const KyRTTI* baseRTTI) : m_name(name), m_baseRTTI(baseRTTI) {}

    const char* GetName() const { return m_name; }
    // Copies the name, cut to the buffer; false (and "" in a given buffer)
    // without a name, false without a buffer.
    bool CopyName(char* buffer, uint32_t size) const;
    // Whether this record or one of its base records is `other`.
    bool IsKindOf(const KyRTTI* other) const {
        for (const KyRTTI* record = this; record != nullptr; record = record->m_baseRTTI)
            if (record == other) return true;
        return false;
    }

private:
    const char* m_name;
    const KyRTTI* m_baseRTTI;
};

// In a class body: the class's record and its accessor.
#define KY_DECLARE_RTTI                                    \
public:                                                    \
    static const KyRTTI ms_RTTI;                           \
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

#define KY_IMPLEMENT_RTTI(classname, baseclass) \
    const KyRTTI classname::ms_RTTI(#classname, &baseclass::ms_RTTI);
