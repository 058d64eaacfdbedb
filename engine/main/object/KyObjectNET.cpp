// Names, extra data and controller chains of named scene objects.
#include "engine/main/object/KyObjectNET.h"

#include <cstring>

#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/stream/KyStream.h"
#include "tov/System/TextHelpers.h"

// Keeps an object's extra data in a counted array sorted by name handle, and its controllers in a
// chain held by one counted head pointer. AddExtraData names an unnamed item and hands it to
// InsertExtraData, which keeps the order that the binary search in GetExtraData depends on.
// Loading takes three steps: LoadBinary reads the name and link ids, ResolveLinks turns the ids
// into pointers in the order read, and FinishLinks cuts a ringed chain and drops old vertex
// weights. Saving registers first and writes afterwards, with the same streamable filter both
// times.
KY_IMPLEMENT_RTTI(KyObjectNET, KyObject)

int32_t KyObjectNET::ms_defaultCopyType = 1;

namespace {

constexpr uint32_t kVersionNameIndex = 0x14010001;  // 20.1.0.1

// Interned texts order by address: handles compare without reading text.
bool Below(const KyFixedString& a, const KyFixedString& b) {
    // Compared as integers because C++ leaves the order of unrelated pointers unspecified. The
    // order is not alphabetical and can differ from run to run.
    return reinterpret_cast<uintptr_t>(a.GetText()) < reinterpret_cast<uintptr_t>(b.GetText());
}

}  // namespace

KyObjectNET::KyObjectNET() = default;

KyObjectNET::~KyObjectNET() {
    // The array is a raw allocation holding raw references, so it must be released by hand; the
    // controller head releases itself as a member.
    RemoveAllExtraData();
}

// ---- Extra data

bool KyObjectNET::AddExtraData(KyExtraData* extra) {
    if (extra == nullptr) return false;
    const char* className = extra->GetRTTI()->GetName();
    if (!extra->GetName().Exists() && className != nullptr && className[0] != '\0') {
        char suffix[6];
        tov::Snprintf(suffix, sizeof(suffix), "ED%03d", static_cast<int>(m_extraDataCount));
        // The search starts at the second character, which exists because the name is not empty.
        // "KyStringExtraData" matches at 8, giving the prefix "KyString"; with no match the prefix
        // is empty and the name is the suffix alone.
        const char* found = std::strstr(className + 1, "ExtraData");
        const size_t prefixLength = found != nullptr ? static_cast<size_t>(found - className) : 0;
        char name[256];
        tov::Snprintf(name, sizeof(name), "%.*s%s", static_cast<int>(prefixLength), className, suffix);
        extra->SetName(KyFixedString(name));
    }
    return InsertExtraData(extra);
}

bool KyObjectNET::InsertExtraData(KyExtraData* extra) {
    if (extra == nullptr) return false;
    // Holds the item for the whole call. On a refusal the item outlives the array's own reference
    // until the return, and one that nobody else references is then deleted.
    KyPointer<KyExtraData> hold(extra);
    if (m_extraDataCount == m_extraDataCapacity) {
        // Capacity grows 0, 1, 3, 7, 15 and so on. The sum is made in 32 bits, so a result too
        // large for the 16-bit fields is seen and refused instead of wrapping.
        const uint32_t capacity = 2u * m_extraDataCapacity + 1;
        if (capacity > 0xFFFF || !SetExtraDataSize(static_cast<uint16_t>(capacity))) return false;
    }
    extra->IncRefCount();
    uint16_t index = m_extraDataCount++;
    m_extraData[index] = extra;
    // The new item starts at the end and swaps downwards until the name before it is lower.
    // Renaming an item already in the array would break this order and make searches miss.
    while (index > 0) {
        const KyFixedString& before = m_extraData[index - 1]->GetName();
        if (before == extra->GetName()) {
            // The items above have already moved up by one, so removing at this index restores the
            // old array: 10, 20, 30 plus a second 20 becomes 10, 20, 20, 30 and then 10, 20, 30
            // again.
            RemoveExtraDataAt(index);
            return false;
        }
        if (Below(before, extra->GetName())) break;
        m_extraData[index] = m_extraData[index - 1];
        m_extraData[index - 1] = extra;
        --index;
    }
    return true;
}

KyExtraData* KyObjectNET::GetExtraData(const KyFixedString& name) const {
    if (!name.Exists() || m_extraDataCount == 0) return nullptr;
    // Signed, because high becomes -1 when the name sorts below the first item.
    int32_t low = 0;
    int32_t high = m_extraDataCount - 1;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        const KyFixedString& found = m_extraData[middle]->GetName();
        if (found == name) return m_extraData[middle];
        if (Below(found, name)) low = middle + 1;
        else high = middle - 1;
    }
    return nullptr;
}

bool KyObjectNET::RemoveExtraData(const KyFixedString& name) {
    KyExtraData* extra = GetExtraData(name);
    if (extra == nullptr) return false;
    // The search gives only the pointer, so a scan finds the index that removal needs.
    for (uint16_t i = 0; i < m_extraDataCount; ++i) {
        if (m_extraData[i] == extra) {
            RemoveExtraDataAt(i);
            return true;
        }
    }
    return false;
}

// The answer 0 also comes from removing the last remaining item, so it does not by itself mean a
// bad index.
uint16_t KyObjectNET::RemoveExtraDataAt(uint16_t index) {
    if (index >= m_extraDataCount) return 0;
    KyExtraData* extra = m_extraData[index];
    for (uint16_t i = index; i + 1 < m_extraDataCount; ++i) m_extraData[i] = m_extraData[i + 1];
    m_extraData[--m_extraDataCount] = nullptr;
    // Released last: this may delete the item, and by now the array and count no longer mention
    // it.
    extra->DecRefCount();
    return m_extraDataCount;
}

void KyObjectNET::RemoveAllExtraData() {
    while (m_extraDataCount > 0) RemoveExtraDataAt(m_extraDataCount - 1);
    tov::Free(m_extraData);
    m_extraData = nullptr;
    m_extraDataCapacity = 0;
}

// Moves the items to a new array, growing or shrinking it. The references move with the pointers,
// so no count changes, and a failed allocation leaves the old array in use.
bool KyObjectNET::SetExtraDataSize(uint16_t capacity) {
    if (capacity == 0 || capacity < m_extraDataCount) return false;
    auto** items = static_cast<KyExtraData**>(tov::Malloc(sizeof(KyExtraData*) * capacity));
    if (items == nullptr) return false;
    for (uint16_t i = 0; i < capacity; ++i) items[i] = i < m_extraDataCount ? m_extraData[i] : nullptr;
    tov::Free(m_extraData);
    m_extraData = items;
    m_extraDataCapacity = capacity;
    return true;
}

// ---- Controllers

void KyObjectNET::SetControllers(KyTimeController* controller) {
    if (controller == m_spControllers) return;
    m_spControllers = controller;
    OnControllersChanged();
}

void KyObjectNET::PrependController(KyTimeController* controller) {
    if (controller == nullptr) return;
    // Linked before the head moves, so the old chain hangs from the new head by the time this
    // object lets go of it. Any next link the controller had is replaced.
    if (controller->GetNext() != m_spControllers) controller->SetNext(m_spControllers);
    m_spControllers = controller;
    OnControllersChanged();
}

void KyObjectNET::RemoveController(KyTimeController* controller) {
    if (controller == nullptr || !m_spControllers) return;
    if (controller == m_spControllers) {
        // The counted pointer takes the next controller before it releases the old head, so the
        // rest of the chain survives even if the old head is deleted here.
        m_spControllers = controller->GetNext();
        OnControllersChanged();
        return;
    }
    for (KyTimeController* walk = m_spControllers; walk != nullptr; walk = walk->GetNext()) {
        if (walk->GetNext() == controller) {
            walk->SetNext(controller->GetNext());
            OnControllersChanged();
            return;
        }
    }
}

void KyObjectNET::RemoveAllControllers() {
    // Unlike SetControllers with null, this reports a change even if the chain was already empty.
    m_spControllers = nullptr;
    OnControllersChanged();
}

KyTimeController* KyObjectNET::GetController(const KyRTTI* rtti) const {
    for (KyTimeController* walk = m_spControllers; walk != nullptr; walk = walk->GetNext())
        if (KyIsKindOf(rtti, walk)) return walk;
    return nullptr;
}

// ---- Cloning

void KyObjectNET::CopyMembers(KyObjectNET* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    if (context.m_copyType == KyCloneContext::kCopyExact) {
        clone->m_kName = m_kName;
    } else if (context.m_copyType == KyCloneContext::kCopyUnique && m_kName.Exists()) {
        // The name "Door" with the append character '$' becomes "Door$". An unnamed object skips
        // this, and other copy types leave the clone's name alone.
        char name[1024];
        tov::Snprintf(name, sizeof(name), "%s%c", m_kName.GetText(), context.m_appendChar);
        clone->m_kName = KyFixedString(name);
    }
    for (uint16_t i = 0; i < m_extraDataCount; ++i) {
        if (!m_extraData[i]->IsCloneable()) continue;
        KyPointer<KyObject> copy = m_extraData[i]->CreateClone(context);
        // Goes through AddExtraData because the copies may carry new names and must be sorted
        // afresh. The local pointer keeps the copy alive until the clone holds it, and frees it if
        // refused.
        clone->AddExtraData(static_cast<KyExtraData*>(copy.Get()));
    }
    if (m_spControllers) {
        clone->SetControllers(static_cast<KyTimeController*>(m_spControllers->CreateClone(context)));
    }
}

void KyObjectNET::FixUpClone(KyCloneContext& context) {
    KyObject::FixUpClone(context);
    for (uint16_t i = 0; i < m_extraDataCount; ++i) m_extraData[i]->FixUpClone(context);
    if (m_spControllers) m_spControllers->FixUpClone(context);
}

// ---- Equality and debug strings

bool KyObjectNET::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* named = static_cast<const KyObjectNET*>(other);
    if (ms_defaultCopyType == 1 && !(m_kName == named->m_kName)) return false;
    uint16_t mine = 0;
    uint16_t theirs = 0;
    // Two cursors pass over items that are not streamable, so A, x, B equals A, B when x is not
    // streamable. Both sides must run out together.
    while (true) {
        while (mine < m_extraDataCount && !m_extraData[mine]->IsStreamable()) ++mine;
        while (theirs < named->m_extraDataCount && !named->m_extraData[theirs]->IsStreamable()) ++theirs;
        const bool mineDone = mine >= m_extraDataCount;
        const bool theirsDone = theirs >= named->m_extraDataCount;
        if (mineDone || theirsDone) {
            if (mineDone != theirsDone) return false;
            break;
        }
        if (!m_extraData[mine]->IsEqual(named->m_extraData[theirs])) return false;
        ++mine;
        ++theirs;
    }
    const KyTimeController* a = m_spControllers;
    const KyTimeController* b = named->m_spControllers;
    for (; a != nullptr && b != nullptr; a = a->GetNext(), b = b->GetNext())
        if (!a->IsEqual(b)) return false;
    // Equal only if both chains ended at the same step; a longer chain is a difference.
    return a == nullptr && b == nullptr;
}

void KyObjectNET::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringText("m_kName", m_kName.GetText()));
    for (uint16_t i = 0; i < m_extraDataCount; ++i) m_extraData[i]->GetDebugStrings(strings);
    for (const KyTimeController* walk = m_spControllers; walk != nullptr; walk = walk->GetNext())
        walk->GetDebugStrings(strings);
}

// ---- Streaming

void KyObjectNET::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    if (stream.GetFileVersion() >= kVersionNameIndex) stream.LoadFixedString(m_kName);
    else stream.LoadCStringToFixedString(m_kName);
    // The extra data ids come first and the controller id last; ResolveLinks must take them in
    // this same order.
    stream.ReadLinkIDList();
    stream.ReadLinkID();
}

void KyObjectNET::ResolveLinks(KyStream& stream) {
    KyObject::ResolveLinks(stream);
    const uint32_t count = stream.GetLinkIDCount();
    // Sizing once avoids repeated growth. The result can be ignored because InsertExtraData grows
    // the array itself when it is full.
    if (count > 0 && count <= 0xFFFF && count > m_extraDataCapacity)
        SetExtraDataSize(static_cast<uint16_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        // A link to something that is no extra data is dropped.
        AddExtraData(KyDynamicCast<KyExtraData>(stream.ResolveLinkID()));
    }
    // This takes the id after the list, so the loop above must resolve every extra data id, even
    // those it drops.
    SetControllers(KyDynamicCast<KyTimeController>(stream.ResolveLinkID()));
}

void KyObjectNET::FinishLinks(KyStream& stream) {
    KyObject::FinishLinks(stream);
    // A file's controllers may name one another as the next in a ring: every
    // walk along the chain (each update, each search) would then never end.
    // Found without a list of those seen (a step and two steps at a time meet
    // only inside a ring), the chain is cut before the first controller it
    // meets again and the file is refused.
    KyTimeController* slow = m_spControllers;
    KyTimeController* fast = m_spControllers;
    // For A, B, C with C leading back to B, the two pointers meet at C after two steps.
    while (fast != nullptr && fast->GetNext() != nullptr) {
        slow = slow->GetNext();
        fast = fast->GetNext()->GetNext();
        if (slow != fast) continue;
        KyTimeController* start = m_spControllers;
        // At the meeting the slow pointer has walked a whole number of rings, so equal steps from
        // the head and from there meet at the ring's entry. In the example both reach B, and C's
        // link is cut.
        while (start != slow) {
            start = start->GetNext();
            slow = slow->GetNext();
        }
        KyTimeController* last = start;
        while (last->GetNext() != start) last = last->GetNext();
        stream.MarkDamaged("a controller chain that comes back to one of its controllers");
        last->SetNext(nullptr);
        break;
    }
    // Vertex weights are a relic of older files: they go once linked.
    for (uint16_t i = 0; i < m_extraDataCount;) {
        if (KyIsExactKindOf(&KyVertWeightsExtraData::ms_RTTI, m_extraData[i])) {
            RemoveExtraDataAt(i);
            // Removal moves later items down, so the scan starts over; it ends because each
            // restart has one item fewer.
            i = 0;
        } else {
            ++i;
        }
    }
}

bool KyObjectNET::RegisterForSave(KyStream& stream) {
    if (!KyObject::RegisterForSave(stream)) return false;
    stream.RegisterFixedString(m_kName);
    for (uint16_t i = 0; i < m_extraDataCount; ++i)
        if (m_extraData[i]->IsStreamable()) m_extraData[i]->RegisterForSave(stream);
    // SaveBinary writes a link to this same controller, so both must choose it the same way.
    KyTimeController* first = KyTimeController::FirstStreamable(m_spControllers);
    if (first != nullptr) first->RegisterForSave(stream);
    return true;
}

void KyObjectNET::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.SaveFixedString(m_kName);
    // The count precedes the ids in the file, so it is taken beforehand with the filter of the
    // writing loop. A mismatch would shift the controller link on loading.
    uint32_t streamable = 0;
    for (uint16_t i = 0; i < m_extraDataCount; ++i)
        if (m_extraData[i]->IsStreamable()) ++streamable;
    stream.Write(streamable);
    for (uint16_t i = 0; i < m_extraDataCount; ++i)
        if (m_extraData[i]->IsStreamable()) stream.SaveLinkID(m_extraData[i]);
    stream.SaveLinkID(KyTimeController::FirstStreamable(m_spControllers));
}
