// Shader description records: file form, equality, copies.
#include "engine/main/shaders/KyShaderDescEntry.h"

#include <vector>

#include "engine/main/shaders/KyShaderFileReader.h"

namespace {

// The smallest stored item: an empty name's length, index, value and kind.
constexpr uint32_t kSmallestItem = 16;

}  // namespace

// Copies, loads and compares description records. Assignment clears the items held before copying,
// so it must turn away self-assignment or it would empty its own source. Load instead adds to the
// items held, reading everything into locals first and storing it only once the whole record has
// been read.
KyShaderDescEntry& KyShaderDescEntry::operator=(const KyShaderDescEntry& other) {
    if (&other == this) return *this;
    m_kName = other.m_kName;
    m_uiFirstValue = other.m_uiFirstValue;
    m_uiSecondValue = other.m_uiSecondValue;
    m_kItems.RemoveAll();
    for (uint32_t i = 0; i < other.m_kItems.GetSize(); ++i) m_kItems.Append(other.m_kItems.GetAt(i));
    return *this;
}

bool KyShaderDescEntry::Load(tov::File& file) {
    KyShaderFileReader reader(file);
    KyFixedString name;
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t count = 0;
    reader.ReadText(name);
    reader.ReadUInt32(first);
    reader.ReadUInt32(second);
    // The items join those held, so together they must fit the 16-bit array.
    reader.ReadCount(count, kSmallestItem, KyTSlotArray<KyShaderDescItem>::kMaxSize - m_kItems.GetSize());
    // Items wait here so that a record cut short halfway leaves this one untouched.
    std::vector<KyShaderDescItem, tov::StdAllocator<KyShaderDescItem>> items;
    // The reader is asked before each item, so a failed read ends the loop at once instead of
    // running on to the stored count.
    for (uint32_t i = 0; reader.IsGood() && i < count; ++i) {
        KyShaderDescItem item;
        reader.ReadText(item.m_kName);
        reader.ReadInt32(item.m_iIndex);
        reader.ReadUInt32(item.m_uiValue);
        reader.ReadUInt32(item.m_uiKind);
        items.push_back(item);
    }
    // One check covers the reads above, including the name and the two values; nothing has been
    // stored yet.
    if (!reader.IsGood()) return false;
    m_kName = name;
    m_uiFirstValue = first;
    m_uiSecondValue = second;
    for (const KyShaderDescItem& item : items)
        if (!m_kItems.Append(item)) return false;
    return true;
}

// Items are compared by position, so the same items in another order are unequal. Sizes are
// compared first, which keeps the loop's index within both arrays.
bool KyShaderDescEntry::IsEqual(const KyShaderDescEntry& other) const {
    if (!(m_kName == other.m_kName) || m_uiFirstValue != other.m_uiFirstValue ||
        m_uiSecondValue != other.m_uiSecondValue || m_kItems.GetSize() != other.m_kItems.GetSize())
        return false;
    for (uint32_t i = 0; i < m_kItems.GetSize(); ++i)
        if (!(m_kItems.GetAt(i) == other.m_kItems.GetAt(i))) return false;
    return true;
}
