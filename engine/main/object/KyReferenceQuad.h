// KyReferenceQuad: a counted record that keeps four engine objects alive
// together, with a name slot; the fragment materials make them.
#pragma once

#include "engine/main/object/KySharedObject.h"
#include "tov/Strings/InternedString.h"

class KyReferenceQuad : public KySharedObject {
public:
    static constexpr uint32_t kCount = 4;

    // Each non-null object gains a reference, released with the record.
    KyReferenceQuad(KySharedObject* first, KySharedObject* second, KySharedObject* third,
                    KySharedObject* fourth)
        : m_references{first, second, third, fourth} {}

    // Null past the fourth.
    KySharedObject* GetAt(uint32_t index) const { return index < kCount ? m_references[index].Get() : nullptr; }
    const KyFixedString& GetName() const { return m_name; }
    void SetName(const KyFixedString& name) { m_name = name; }

private:
    KyPointer<KySharedObject> m_references[kCount];
    KyFixedString m_name;  // empty until set
};
