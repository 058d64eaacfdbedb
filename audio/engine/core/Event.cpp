// Events and dialogue events: their bank items and their actions.
#include "audio/engine/core/Event.h"

#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/objects/Action.h"

namespace {

// Made outside the engine's global lock and registered only once read.
CAuIndexedObject* CreateEvent(AuUniqueID id) {
    CAuEvent* event = AuNew<CAuEvent>(g_DefaultPoolId, id);
    // Gives the caller a reference to hold through the read. When the allocation failed, null goes
    // back instead.
    if (event != nullptr) event->AddRef();
    return event;
}

AURESULT ReadEventItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size, bool) {
    return static_cast<CAuEvent*>(object)->ReadEvent(body, size);
}

CAuIndexedObject* CreateDialogueEvent(AuUniqueID id) {
    CAuDialogueEvent* event = AuNew<CAuDialogueEvent>(g_DefaultPoolId, id);
    if (event == nullptr) return nullptr;
    event->AddRef();
    // Unlike an event, a dialogue event enters the index before its body is read, so a lookup can
    // find it while its arguments and tree are still empty.
    g_pIndex->Insert(event);
    return event;
}

AURESULT ReadDialogueEventItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size, bool) {
    return static_cast<CAuDialogueEvent*>(object)->ReadDialogueEvent(body, size);
}

const AuBankItemReader kEventReader{AuIdxEvent, CreateEvent, ReadEventItem, nullptr, true};
const AuBankItemReader kDialogueEventReader{AuIdxDialogueEvent, CreateDialogueEvent,
                                            ReadDialogueEventItem, nullptr, false};

template <typename Char>
AURESULT NamesToIds(const AuArray<AuUniqueID>& arguments, const Char* const* names, AuUniqueID* ids,
                    uint32_t count) {
    // A wrong count fails before anything is written to ids. Names and arguments are paired by
    // position alone.
    if (count != arguments.Length()) return AU_Fail;
    for (uint32_t i = 0; i < count; ++i) {
        const Char* name = names[i];
        // A null name counts as an empty one. Both get 0, the default branch, without being
        // hashed.
        ids[i] = name == nullptr || name[0] == 0 ? 0 : AU::SoundEngine::GetIDFromString(name);
    }
    return AU_Success;
}

}  // namespace

void AuInstallEventReaders() {
    CAuBankMgr::SetItemReader(AuBankItem_Event, &kEventReader);
    CAuBankMgr::SetItemReader(AuBankItem_DialogueEvent, &kDialogueEventReader);
}

// ---------------------------------------------------------------- events

CAuEvent::~CAuEvent() {
    ReleaseActions();
}

void CAuEvent::ReleaseActions() {
    // Actions never take the event table's lock, so releasing them here,
    // under it, cannot turn the lock order around.
    for (CAuAction* action : m_actions) action->Release();
    m_actions.Term();
}

AURESULT CAuEvent::ReadEvent(const uint8_t* body, uint32_t size) {
    AuItemCursor cursor(body, size);
    uint32_t id = 0;
    uint32_t count = 0;
    // Dividing the bytes left, and not multiplying count, keeps a huge count from wrapping: with 8
    // bytes left at most 2 ids pass, whereas 0x40000001 times 4 is 4 in 32 bits. After this test
    // the id reads in the loop cannot run short, which is why their results are ignored.
    if (!cursor.Read(id) || !cursor.Read(count) || count > cursor.Left() / sizeof(AuUniqueID))
        return AU_BankReadShort;
    // Reading again replaces the list and does not add to it. This comes after the size test, so
    // an item that is too short leaves the earlier actions in place.
    ReleaseActions();
    m_actions.SetPool(g_DefaultPoolId);
    // Room for every id is reserved at once, so AddLast in the loop can be written through without
    // a test.
    if (count != 0 && !m_actions.Reserve(count)) return AU_InsufficientMemory;
    for (uint32_t i = 0; i < count; ++i) {
        AuUniqueID actionId = 0;
        (void)cursor.Read(actionId);
        if (actionId == 0) return AU_InvalidID;
        // The list keeps the reference this lookup adds. When a later id fails, the actions
        // already added stay in m_actions, and the destructor or the next read releases them.
        auto* action = static_cast<CAuAction*>(g_pIndex->GetPtrAndAddRef(AuIdxAction, actionId));
        if (action == nullptr) return AU_Fail;
        *m_actions.AddLast() = action;
    }
    g_pIndex->Insert(this);
    return AU_Success;
}

// Gives the range for GetPlayAction: valid indices run from 0 to one less than this count.
uint32_t CAuEvent::NumPlayActions() const {
    uint32_t count = 0;
    for (const CAuAction* action : m_actions) {
        if (action->Kind() == AuActionType_Play) ++count;
    }
    return count;
}

void CAuEvent::GetPlayAction(uint32_t index, AuBankID& bankId, AuUniqueID& node) const {
    for (const CAuAction* action : m_actions) {
        if (action->Kind() != AuActionType_Play) continue;
        // The index counts down over play actions only. For 1, the first play action sees 1 and is
        // passed over, and the second sees 0 and is returned. An index past the last one leaves
        // bankId and node untouched.
        if (index-- != 0) continue;
        bankId = static_cast<const CAuActionPlay*>(action)->BankID();
        node = action->TargetID();
        return;
    }
}

// ---------------------------------------------------------------- dialogue events

AURESULT CAuDecisionTree::Init(uint32_t treeDepth, const uint8_t* bytes, uint32_t bytesSize,
                               uint16_t eventProbability, uint8_t treeMode) {
    // The new copy is made before the old tree is dropped, so running out of memory leaves the old
    // tree and its settings as they were.
    uint8_t* copy = nullptr;
    if (bytesSize != 0) {
        copy = static_cast<uint8_t*>(AU::MemoryMgr::Malloc(g_DefaultPoolId, bytesSize));
        if (copy == nullptr) return AU_InsufficientMemory;
        std::memcpy(copy, bytes, bytesSize);
    }
    Term();
    depth = treeDepth;
    tree = copy;
    size = bytesSize;
    probability = eventProbability;
    mode = treeMode;
    return AU_Success;
}

// May be called again, since tree is null afterwards. The depth, probability and mode keep their
// values; the null pointer and the size of 0 mark the tree as empty.
void CAuDecisionTree::Term() {
    if (tree != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, tree);
    tree = nullptr;
    size = 0;
}

CAuDialogueEvent::~CAuDialogueEvent() {
    // CAuDecisionTree has no destructor of its own, so its owner has to free the copy here.
    m_tree.Term();
    m_arguments.Term();
}

AURESULT CAuDialogueEvent::ReadDialogueEvent(const uint8_t* body, uint32_t size) {
    AuItemCursor cursor(body, size);
    uint32_t id = 0;
    uint32_t count = 0;
    if (!cursor.Read(id) || !cursor.Read(count) || count > cursor.Left() / sizeof(AuUniqueID))
        return AU_BankReadShort;
    // Only the position is noted for now. The ids are copied once the whole layout has been
    // checked, so a short item does not disturb the arguments already held.
    const uint8_t* argumentIds = cursor.Here();
    uint32_t treeSize = 0;
    uint8_t probability = 0;
    uint8_t mode = 0;
    // The product cannot wrap, as count was held to the bytes left divided by the id size. Has
    // covers the tree's bytes, which CheckTree and Init then read in place.
    if (!cursor.Skip(count * static_cast<uint32_t>(sizeof(AuUniqueID))) || !cursor.Read(treeSize) ||
        !cursor.Read(probability) || !cursor.Read(mode) || !cursor.Has(treeSize)) {
        return AU_BankReadShort;
    }

    m_arguments.Term();
    m_arguments.SetPool(g_DefaultPoolId);
    if (count != 0 && !m_arguments.Reserve(count)) return AU_InsufficientMemory;
    for (uint32_t i = 0; i < count; ++i) {
        // Copied bytewise because an item's bytes need not be aligned for an AuUniqueID.
        std::memcpy(m_arguments.AddLast(), argumentIds + i * sizeof(AuUniqueID),
                    sizeof(AuUniqueID));
    }
    // The tree has one level per argument, so count is also its depth. The check comes before
    // Init, so a tree with children outside itself is never copied.
    const AURESULT checked = CAuDecisionTree::CheckTree(count, cursor.Here(), treeSize);
    if (checked != AU_Success) return checked;
    return m_tree.Init(count, cursor.Here(), treeSize, probability, mode);
}

AURESULT CAuDialogueEvent::ArgumentNamesToIds(const char* const* names, AuUniqueID* ids,
                                              uint32_t count) const {
    return NamesToIds(m_arguments, names, ids, count);
}

AURESULT CAuDialogueEvent::ArgumentNamesToIds(const wchar_t* const* names, AuUniqueID* ids,
                                              uint32_t count) const {
    return NamesToIds(m_arguments, names, ids, count);
}
