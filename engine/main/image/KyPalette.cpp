// Palettes: entries, the global list and the scene-graph record.
#include "engine/main/image/KyPalette.h"

#include <cstring>

#include "engine/main/stream/KyStream.h"
#include "tov/Threads/CriticalSection.h"

// Keeps an owned array of colour entries per object and links every object into one doubly linked
// list shared by the process. Each constructor joins the list and the destructor leaves it, both
// under the same lock. Resize is the one place that replaces the array; it keeps m_count at 0
// whenever m_entries is null, and the copy, save and compare paths rely on that.
KY_IMPLEMENT_RTTI(KyPalette, KyObject)

namespace {

// Built on first use, so a palette constructed during static initialisation of another file still
// finds a constructed lock.
tov::CriticalSection& PaletteListLock() {
    static tov::CriticalSection lock;
    return lock;
}
KyPalette* s_first = nullptr;
KyPalette* s_last = nullptr;

}  // namespace

KyPalette::KyPalette() {
    AddToList();
}

KyPalette::KyPalette(bool hasAlpha, uint32_t count, const Entry* entries) : m_hasAlpha(hasAlpha) {
    AddToList();
    // A failed Resize leaves the palette empty; null entries leave it zeroed at the requested
    // size.
    if (Resize(count) && entries != nullptr) std::memcpy(m_entries, entries, sizeof(Entry) * count);
    CreateRendererData();
}

KyPalette::KyPalette(const KyPalette& other) : KyObject(), m_hasAlpha(other.m_hasAlpha) {
    AddToList();
    if (Resize(other.m_count) && m_count != 0) std::memcpy(m_entries, other.m_entries, sizeof(Entry) * m_count);
    CreateRendererData();
}

KyPalette::~KyPalette() {
    // Unlinked before anything is freed, so a walk that starts later cannot reach released
    // entries.
    RemoveFromList();
    delete m_rendererData;
    tov::Free(m_entries);
}

KyPalette& KyPalette::operator=(const KyPalette& other) {
    if (this == &other) return *this;
    SetRendererData(nullptr);
    m_hasAlpha = other.m_hasAlpha;
    // Equal counts reuse the array. After a failed Resize m_count is 0, so the copy below is
    // skipped instead of writing through null.
    if (m_count != other.m_count) Resize(other.m_count);
    if (m_count != 0) std::memcpy(m_entries, other.m_entries, sizeof(Entry) * m_count);
    m_revision = 1;
    return *this;
}

// Old entries are not carried over: the result is either `count` zeroed entries or an empty
// palette.
bool KyPalette::Resize(uint32_t count) {
    tov::Free(m_entries);
    m_entries = nullptr;
    m_count = 0;
    if (count == 0) return true;
    m_entries = static_cast<Entry*>(tov::Malloc(sizeof(Entry) * count));
    if (m_entries == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) m_entries[i] = Entry{};
    m_count = count;
    return true;
}

void KyPalette::SetRendererData(KyPaletteRendererData* data) {
    if (data == m_rendererData) return;
    delete m_rendererData;
    m_rendererData = data;
}

void KyPalette::CreateRendererData() {
    // Renderers keep nothing per palette yet; the hook lands with them.
}

KY_IMPLEMENT_CLONING(KyPalette)

void KyPalette::CopyMembers(KyPalette* clone, KyCloneContext& context) {
    // operator= does not touch the base part, so the base class has to copy its own.
    KyObject::CopyMembers(clone, context);
    *clone = *this;
}

// ---- Global list

void KyPalette::AddToList() {
    tov::ScopedLock hold(PaletteListLock());
    m_previous = s_last;
    m_next = nullptr;
    // With no tail to hang from, the new palette is the first as well as the last.
    if (s_last != nullptr) s_last->m_next = this;
    else s_first = this;
    s_last = this;
}

void KyPalette::RemoveFromList() {
    tov::ScopedLock hold(PaletteListLock());
    if (m_previous != nullptr) m_previous->m_next = m_next;
    else s_first = m_next;
    if (m_next != nullptr) m_next->m_previous = m_previous;
    else s_last = m_previous;
    m_previous = m_next = nullptr;
}

KyPalette* KyPalette::GetFirstPalette() {
    tov::ScopedLock hold(PaletteListLock());
    return s_first;
}

// ---- File record

void KyPalette::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    stream.Read(m_hasAlpha);
    const uint32_t count = stream.ReadCount(sizeof(Entry));
    // A record with the present count is read over the existing array without a new allocation.
    if (count != m_count && !Resize(count)) {
        stream.MarkDamaged("palette entries");
        return;
    }
    if (count != 0) stream.ReadBytes(m_entries, sizeof(Entry) * count);
    CreateRendererData();
}

void KyPalette::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.Write(m_hasAlpha);
    stream.Write(m_count);
    if (m_count != 0) stream.WriteBytes(m_entries, sizeof(Entry) * m_count);
}

bool KyPalette::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* palette = static_cast<const KyPalette*>(other);
    return palette->m_hasAlpha == m_hasAlpha && palette->m_count == m_count &&
           (m_count == 0 || std::memcmp(palette->m_entries, m_entries, sizeof(Entry) * m_count) == 0);
}

void KyPalette::GetDebugStrings(KyDebugStringArray& strings) const {
    strings.Add(KyGetDebugStringHeader(ms_RTTI.GetName()));
}
