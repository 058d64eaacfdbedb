// The shared true and false values.
#include "data/json/JSONBoolean.h"

#include <atomic>

JSONBoolean::JSONBoolean(bool value) : JSONValue(kJSONTypeBoolean), m_value(value) {
    m_refCount = 1;
}

JSONBoolean* JSONBoolean::Get(bool value) {
    // Built on first use, whichever thread asks first, in static storage that
    // is never destroyed: trees released by exit-time destructors still hold them.
    alignas(JSONBoolean) static unsigned char s_storage[2][sizeof(JSONBoolean)];
    static JSONBoolean* const s_true = new (s_storage[0]) JSONBoolean(true);
    static JSONBoolean* const s_false = new (s_storage[1]) JSONBoolean(false);
    return value ? s_true : s_false;
}

int32_t JSONBoolean::AddRef() const {
    return std::atomic_ref<int32_t>(m_refCount).fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t JSONBoolean::Release() const {
    return std::atomic_ref<int32_t>(m_refCount).fetch_sub(1, std::memory_order_relaxed) - 1;
}

void JSONBoolean::ReleaseCount(uint32_t count) const {
    std::atomic_ref<int32_t>(m_refCount)
        .fetch_sub(static_cast<int32_t>(count), std::memory_order_relaxed);
}

JSONValuePtr JSONBoolean::Clone() const {
    return JSONValuePtr(const_cast<JSONBoolean*>(this));
}

void JSONBoolean::WriteText(JSONWriteFunc write, JSONIndentFunc, void* userData, int32_t) const {
    write(userData, "%s", m_value ? "true" : "false");
}
