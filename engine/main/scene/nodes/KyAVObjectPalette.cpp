// The default object palette.
#include "engine/main/scene/nodes/KyAVObjectPalette.h"

#include <cstring>

#include "engine/main/scene/KyAVObject.h"
#include "engine/main/stream/KyStream.h"

// Looks objects up by name in a map that fills itself, since a lookup that misses asks the scene
// and stores the answer. The keys are heap copies owned by the palette, so an entry's key must be
// freed when the entry goes, while the objects are left alone. Loading takes two steps: LoadBinary
// reads names and link ids, and ResolveLinks then turns them into map entries and frees the names.
// Cloning is split as well: CopyMembers hands over the scene, and FixUpClone adds the entries once
// clones can be looked up.
KY_IMPLEMENT_RTTI(KyAVObjectPalette, KyObject)
KY_IMPLEMENT_RTTI(KyDefaultAVObjectPalette, KyAVObjectPalette)
KY_IMPLEMENT_CLONING(KyDefaultAVObjectPalette)

namespace {

// The caller owns the result and releases it with tov::Free; null means that memory ran out.
// "Door" has length 4, so 5 bytes are taken to include the terminator.
char* CopyName(const char* name) {
    const size_t length = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(tov::Malloc(length));
    if (copy != nullptr) std::memcpy(copy, name, length);
    return copy;
}

// An entry in a file: a name's length and a link id at the least.
constexpr uint32_t kEntrySize = 8;

}  // namespace

KyDefaultAVObjectPalette::KyDefaultAVObjectPalette(KyAVObject* scene) : m_pkScene(scene) {}

KyDefaultAVObjectPalette::~KyDefaultAVObjectPalette() {
    RemoveAll();
    // Names are left here only if ResolveLinks has not run since loading; it resets the count and
    // the pointer, so nothing is freed twice.
    for (uint32_t i = 0; i < m_uiLoadedCount; ++i) tov::Free(m_ppcLoadedNames[i]);
    tov::Free(m_ppcLoadedNames);
}

void KyDefaultAVObjectPalette::RemoveAll() {
    m_kMap.ForEach([](const char* key, KyAVObject*) { tov::Free(const_cast<char*>(key)); });
    m_kMap.RemoveAll();
}

// A stored entry is returned without asking the scene again, so it stays in force until
// SetAVObject replaces or removes it. A name the scene does not know is not stored, and the next
// lookup asks again.
KyAVObject* KyDefaultAVObjectPalette::GetAVObject(const char* name) {
    if (name == nullptr) return nullptr;
    KyAVObject* object = nullptr;
    if (m_kMap.GetAt(name, object)) return object;
    if (m_pkScene == nullptr) return nullptr;
    object = m_pkScene->GetObjectByName(KyFixedString(name));
    if (object != nullptr) SetAVObject(name, object);
    return object;
}

void KyDefaultAVObjectPalette::SetAVObject(const char* name, KyAVObject* object) {
    if (name == nullptr) return;
    KyAVObject* present = nullptr;
    const bool known = m_kMap.GetAt(name, present);
    if (object == nullptr) {
        if (!known) return;
        // The key is the map's copy: find it before the entry goes.
        const char* key = nullptr;
        m_kMap.ForEach([&](const char* k, KyAVObject*) {
            if (std::strcmp(k, name) == 0) key = k;
        });
        // The caller's name may be the map's own key, so the entry is removed while that memory is
        // still valid and the key is freed afterwards.
        m_kMap.RemoveAt(name);
        tov::Free(const_cast<char*>(key));
        return;
    }
    if (known) {
        m_kMap.SetAt(name, object);
        return;
    }
    char* copy = CopyName(name);
    // When SetAt returns false the map has not taken the key, so the copy is released here.
    if (copy != nullptr && !m_kMap.SetAt(copy, object)) tov::Free(copy);
}

void KyDefaultAVObjectPalette::CopyMembers(KyDefaultAVObjectPalette* clone, KyCloneContext& context) {
    KyAVObjectPalette::CopyMembers(clone, context);
    // The scene stays unless FixUpClone finds its clone.
    clone->m_pkScene = m_pkScene;
}

// Runs on the original and finds its own clone in the context. An entry is carried over only if
// its object was cloned too: of three entries with two cloned objects, the clone receives two,
// under key copies of its own.
void KyDefaultAVObjectPalette::FixUpClone(KyCloneContext& context) {
    KyAVObjectPalette::FixUpClone(context);
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found)) return;
    auto* clone = static_cast<KyDefaultAVObjectPalette*>(found);
    KyObject* sceneClone = nullptr;
    if (m_pkScene != nullptr && context.m_cloneMap.GetAt(m_pkScene, sceneClone))
        clone->m_pkScene = static_cast<KyAVObject*>(sceneClone);
    m_kMap.ForEach([&](const char* name, KyAVObject* object) {
        KyObject* objectClone = nullptr;
        if (context.m_cloneMap.GetAt(object, objectClone)) clone->SetAVObject(name, static_cast<KyAVObject*>(objectClone));
    });
}

void KyDefaultAVObjectPalette::LoadBinary(KyStream& stream) {
    KyAVObjectPalette::LoadBinary(stream);
    // Links resolve after every record is read, so that the scene and the
    // objects may come later in the file than the palette.
    stream.ReadLinkID();
    uint32_t count = stream.ReadCount(kEntrySize);
    if (count > 0xFFFF) {
        stream.MarkDamaged("a palette holds more than 65,535 entries");
        count = 0;
    }
    // This count leaves out the scene's link, which ResolveLinks takes before the entries.
    stream.SetLinkIDCount(count);
    if (count > 0) {
        m_ppcLoadedNames = static_cast<char**>(tov::Malloc(sizeof(char*) * count));
        if (m_ppcLoadedNames == nullptr) {
            stream.MarkDamaged("palette names cannot be held");
            return;
        }
    }
    m_uiLoadedCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        m_ppcLoadedNames[i] = stream.LoadCString();
        stream.ReadLinkID();
    }
}

void KyDefaultAVObjectPalette::ResolveLinks(KyStream& stream) {
    KyAVObjectPalette::ResolveLinks(stream);
    m_pkScene = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
    const uint32_t count = stream.GetLinkIDCount();
    for (uint32_t i = 0; i < count; ++i) {
        // The link is taken even when the entry has no name, because skipping it would pair the
        // links after it with the wrong names.
        KyAVObject* object = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
        const char* name = i < m_uiLoadedCount ? m_ppcLoadedNames[i] : nullptr;
        // A null object must not get through, since SetAVObject would take it as a request to
        // remove the name.
        if (name != nullptr && object != nullptr) SetAVObject(name, object);
    }
    for (uint32_t i = 0; i < m_uiLoadedCount; ++i) tov::Free(m_ppcLoadedNames[i]);
    tov::Free(m_ppcLoadedNames);
    m_ppcLoadedNames = nullptr;
    m_uiLoadedCount = 0;
}

bool KyDefaultAVObjectPalette::RegisterForSave(KyStream& stream) {
    if (!KyAVObjectPalette::RegisterForSave(stream)) return false;
    if (m_pkScene != nullptr) m_pkScene->RegisterForSave(stream);
    // Objects in the map are registered along with the scene, because SaveBinary writes a link to
    // each of them.
    m_kMap.ForEach([&stream](const char*, KyAVObject* object) { object->RegisterForSave(stream); });
    return true;
}

void KyDefaultAVObjectPalette::SaveBinary(KyStream& stream) {
    KyAVObjectPalette::SaveBinary(stream);
    stream.SaveLinkID(m_pkScene);
    // The order of scene link, count, then name and link pairs is the one LoadBinary reads back.
    stream.Write(m_kMap.GetCount());
    m_kMap.ForEach([&stream](const char* name, KyAVObject* object) {
        stream.SaveCString(name);
        stream.SaveLinkID(object);
    });
}

bool KyDefaultAVObjectPalette::IsEqual(const KyObject* other) const {
    if (!KyAVObjectPalette::IsEqual(other)) return false;
    const auto* palette = static_cast<const KyDefaultAVObjectPalette*>(other);
    if (m_kMap.GetCount() != palette->m_kMap.GetCount()) return false;
    bool equal = true;
    // Only names are compared, not the objects behind them. Equal counts plus each name being
    // found means that both palettes hold the same set of names, whatever the order.
    m_kMap.ForEach([&](const char* name, KyAVObject*) {
        KyAVObject* found = nullptr;
        if (!palette->m_kMap.GetAt(name, found)) equal = false;
    });
    return equal;
}

void KyDefaultAVObjectPalette::GetDebugStrings(KyDebugStringArray& strings) const {
    KyAVObjectPalette::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyDefaultAVObjectPalette::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPointer("m_pkScene", m_pkScene));
    m_kMap.ForEach([&strings](const char* name, KyAVObject* object) { strings.Add(KyGetDebugStringPointer(name, object)); });
}
