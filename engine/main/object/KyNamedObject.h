// KyNamedObject: a counted engine object that owns a copy of its name. The
// GPU program caches are such objects; shader attribute descriptions name
// themselves with the same copy rule (CopyName).
#pragma once

#include "engine/main/object/KySharedObject.h"

class KyNamedObject : public KySharedObject {
public:
    explicit KyNamedObject(const char* name = nullptr) { SetName(name); }
    ~KyNamedObject() override;

    // Null when unnamed.
    const char* GetName() const { return m_name; }
    // Frees the old name and keeps a copy of the new one; a null or empty
    // name leaves the object unnamed.
    void SetName(const char* name) { CopyName(m_name, name); }

    // The name rule on any owned text: the old text (tov::Malloc) is freed,
    // then `storage` holds a copy of `text`, or null for a null or empty one.
    static void CopyName(char*& storage, const char* text);

private:
    char* m_name = nullptr;
};
