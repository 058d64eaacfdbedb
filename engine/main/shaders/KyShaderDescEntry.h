// KyShaderDescEntry: a small named record that shaders keep beside their
// descriptions, and that binary shader files carry: a name, two values and
// an array of items. Counted, but no scene object: it has no type record and
// never goes into a scene-graph file. What the values and item fields mean
// is the shaders' business; the record stores, reads, compares, copies and
// clears them.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTSlotArray.h"
#include "engine/main/object/KySharedObject.h"
#include "tov/Files/File.h"
#include "tov/Strings/InternedString.h"

struct KyShaderDescItem {
    uint32_t m_uiKind = 3;
    uint32_t m_uiValue = 0;
    KyFixedString m_kName;  // compared by handle
    int32_t m_iIndex = -1;
    bool operator==(const KyShaderDescItem& other) const {
        return m_uiKind == other.m_uiKind && m_uiValue == other.m_uiValue && m_kName == other.m_kName &&
               m_iIndex == other.m_iIndex;
    }
};

class KyShaderDescEntry : public KySharedObject {
public:
    KyShaderDescEntry() = default;
    KyShaderDescEntry(const KyShaderDescEntry&) = delete;
    // Name and values, then the other's items appended after clearing ours.
    KyShaderDescEntry& operator=(const KyShaderDescEntry& other);

    // Reads one stored record (name, two values, item count, items as name,
    // index, value, kind) and appends its items to those held. A length or
    // count beyond the bytes left or the 16-bit array answers false and
    // changes nothing.
    bool Load(tov::File& file);
    // Same name handle, values, used sizes and items below the used size.
    bool IsEqual(const KyShaderDescEntry& other) const;
    bool operator==(const KyShaderDescEntry& other) const { return IsEqual(other); }
    bool operator!=(const KyShaderDescEntry& other) const { return !IsEqual(other); }

    const KyFixedString& GetName() const { return m_kName; }
    void SetName(const KyFixedString& name) { m_kName = name; }
    uint32_t GetFirstValue() const { return m_uiFirstValue; }

    KyTSlotArray<KyShaderDescItem>& GetItems() { return m_kItems; }
    const KyTSlotArray<KyShaderDescItem>& GetItems() const { return m_kItems; }

private:
    KyFixedString m_kName;
    uint32_t m_uiFirstValue = 0;
    uint32_t m_uiSecondValue = 6;
    KyTSlotArray<KyShaderDescItem> m_kItems{0, 1};
};
