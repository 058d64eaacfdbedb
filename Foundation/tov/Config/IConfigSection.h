// The counted base of configuration sections: sections are shared between
// their parent, links that stand for them and readers holding them.
#pragma once

#include <cstdint>

#include "tov/Memory/Memory.h"

namespace tov {

// Counted plainly: the configuration tree belongs to the main thread.
class IConfigSection {
public:
    TOV_DECLARE_ALLOCATION

    IConfigSection() = default;
    virtual ~IConfigSection() = default;
    IConfigSection(const IConfigSection&) = delete;
    IConfigSection& operator=(const IConfigSection&) = delete;

    void IncRefCount() { ++m_refCount; }
    void DecRefCount() {
        if (--m_refCount == 0) delete this;
    }
    int32_t GetRefCount() const { return m_refCount; }

private:
    int32_t m_refCount = 0;
};

}  // namespace tov
