// Effect states and their sharing cache.
#include "engine/main/scene/KyDynamicEffectState.h"

#include <initializer_list>

#include "engine/main/containers/KyBlockPool.h"
#include "engine/main/containers/KyTHashMap.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "tov/Threads/CriticalSection.h"

namespace {

// Gathers the lights and projected textures that act on an object into one record, and keeps equal
// records shared through a single table. A state adjusts its hash as it gains or loses effects,
// and Share uses that hash to find the chain of registered states worth comparing. The table
// counts no references, so a dying state unlinks itself in its destructor. Dropping a reference,
// deleting and sharing meet at one lock, which the same thread takes again while holding it, so it
// has to be re-entrant.
KyDynamicEffectStateManager* s_manager = nullptr;

using ListNode = KyDynamicEffectState::ListNode;

// Builds the node in a pool block; null when the pool has none. The node takes no reference on the
// effect.
ListNode* NewNode(ListNode* next, KyDynamicEffect* effect) {
    void* block = KyBlockPool::Allocate();
    return block != nullptr ? new (block) ListNode{next, effect} : nullptr;
}

// As an unsigned integer the address can be summed with wrap-around, so a subtraction undoes an
// earlier addition exactly.
uintptr_t Address(const KyDynamicEffect* effect) {
    return reinterpret_cast<uintptr_t>(effect);
}

}  // namespace

// ---- States

KyDynamicEffectState::~KyDynamicEffectState() {
    // Remove finds the chain by this state's hash. After Destroy the pointer is null and there is
    // nothing to leave.
    if (s_manager != nullptr) s_manager->Remove(this);
    FreeList(m_lights);
    FreeList(m_projectedLights);
    FreeList(m_projectedShadows);
}

void KyDynamicEffectState::DeleteThis() {
    if (s_manager == nullptr) {
        delete this;
        return;
    }
    s_manager->Lock();
    // Looked at again under the lock, because Share may have handed the state to a new holder
    // after the count reached zero.
    const bool unused = GetRefCount() == 0;
    if (unused) delete this;
    s_manager->Unlock();
}

void KyDynamicEffectState::DecRefCount() {
    // Kept in a local because the state may be deleted inside the base call; the unlock must not
    // touch any member.
    KyDynamicEffectStateManager* manager = s_manager;
    if (manager == nullptr) {
        KySharedObject::DecRefCount();
        return;
    }
    manager->Lock();
    KySharedObject::DecRefCount();
    manager->Unlock();
}

// Keeps the list ascending by index. With 2, 5, 9 in the list, inserting 7 stops at the link that
// points to 9 and puts 7 there. False for a duplicate or when no node can be had, and the caller
// then leaves the hash alone.
bool KyDynamicEffectState::Insert(ListNode*& list, KyDynamicEffect* effect) {
    ListNode** link = &list;
    while (*link != nullptr && (*link)->effect->GetIndex() < effect->GetIndex()) link = &(*link)->next;
    if (*link != nullptr && (*link)->effect->GetIndex() == effect->GetIndex()) return false;
    ListNode* node = NewNode(*link, effect);
    if (node == nullptr) return false;
    *link = node;
    return true;
}

bool KyDynamicEffectState::Remove(ListNode*& list, KyDynamicEffect* effect) {
    for (ListNode** link = &list; *link != nullptr; link = &(*link)->next) {
        if ((*link)->effect->GetIndex() != effect->GetIndex()) continue;
        ListNode* node = *link;
        *link = node->next;
        KyBlockPool::Release(node);
        return true;
    }
    return false;
}

void KyDynamicEffectState::FreeList(ListNode*& list) {
    while (list != nullptr) {
        ListNode* node = list;
        list = node->next;
        KyBlockPool::Release(node);
    }
}

// Expects `to` to be empty. After a failure the part copied so far is still a well-ended list,
// which the owner's destructor frees.
bool KyDynamicEffectState::CopyList(ListNode*& to, const ListNode* from) {
    ListNode** tail = &to;
    for (; from != nullptr; from = from->next) {
        *tail = NewNode(nullptr, from->effect);
        if (*tail == nullptr) return false;
        tail = &(*tail)->next;
    }
    return true;
}

KyDynamicEffectState* KyDynamicEffectState::Clone() const {
    auto* copy = new (std::nothrow) KyDynamicEffectState();
    if (copy == nullptr) return nullptr;
    if (!CopyList(copy->m_lights, m_lights) || !CopyList(copy->m_projectedLights, m_projectedLights) ||
        !CopyList(copy->m_projectedShadows, m_projectedShadows)) {
        // The copy was never registered, so its destructor's Remove finds no entry to unlink.
        delete copy;
        return nullptr;
    }
    copy->m_environmentMap = m_environmentMap;
    copy->m_fogMap = m_fogMap;
    copy->m_hash = m_hash;
    copy->m_hasTextureEffects = m_hasTextureEffects;
    return copy;
}

// The hash is a quick refusal, not a proof: addresses 0x10 + 0x40 and 0x20 + 0x30 both sum to
// 0x50. Since the lists are sorted by index, equal sets line up node by node.
bool KyDynamicEffectState::IsEqual(const KyDynamicEffectState* other) const {
    if (other == nullptr) return false;
    if (other == this) return true;
    if (m_hash != other->m_hash || m_environmentMap != other->m_environmentMap || m_fogMap != other->m_fogMap)
        return false;
    auto same = [](const ListNode* a, const ListNode* b) {
        for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
            if (a->effect != b->effect) return false;
        return a == nullptr && b == nullptr;
    };
    return same(m_lights, other->m_lights) && same(m_projectedLights, other->m_projectedLights) &&
           same(m_projectedShadows, other->m_projectedShadows);
}

void KyDynamicEffectState::AddEffect(KyDynamicEffect* effect) {
    if (effect == nullptr) return;
    const uint8_t type = effect->GetEffectType();
    if (type <= KyDynamicEffect::kLastLightType) {
        if (Insert(m_lights, effect)) m_hash += Address(effect);
        return;
    }
    switch (effect->GetTextureType()) {
        case KyDynamicEffect::kProjectedLight:
            if (Insert(m_projectedLights, effect)) m_hash += Address(effect);
            break;
        case KyDynamicEffect::kProjectedShadow:
            if (Insert(m_projectedShadows, effect)) m_hash += Address(effect);
            break;
        case KyDynamicEffect::kEnvironmentMap:
            // There is one slot, so a new map replaces the old one and its address leaves the sum.
            // With an empty slot 0 is subtracted; adding the same map twice changes nothing.
            m_hash += Address(effect) - Address(m_environmentMap);
            m_environmentMap = effect;
            break;
        case KyDynamicEffect::kFogMap:
            m_hash += Address(effect) - Address(m_fogMap);
            m_fogMap = effect;
            break;
        default:
            break;
    }
    if (type == KyDynamicEffect::kTextureEffectType) m_hasTextureEffects = true;
}

void KyDynamicEffectState::RemoveEffect(KyDynamicEffect* effect) {
    if (effect == nullptr) return;
    if (effect->GetEffectType() <= KyDynamicEffect::kLastLightType) {
        if (Remove(m_lights, effect)) m_hash -= Address(effect);
        return;
    }
    bool removed = false;
    switch (effect->GetTextureType()) {
        case KyDynamicEffect::kProjectedLight:
            removed = Remove(m_projectedLights, effect);
            break;
        case KyDynamicEffect::kProjectedShadow:
            removed = Remove(m_projectedShadows, effect);
            break;
        case KyDynamicEffect::kEnvironmentMap:
            removed = m_environmentMap == effect;
            if (removed) m_environmentMap = nullptr;
            break;
        case KyDynamicEffect::kFogMap:
            removed = m_fogMap == effect;
            if (removed) m_fogMap = nullptr;
            break;
        default:
            break;
    }
    // Subtracted only if the effect was really held, otherwise the hash would no longer match the
    // contents.
    if (removed) m_hash -= Address(effect);
    m_hasTextureEffects = m_projectedLights != nullptr || m_projectedShadows != nullptr ||
                          m_environmentMap != nullptr || m_fogMap != nullptr;
}

bool KyDynamicEffectState::Holds(const KyDynamicEffect* effect) const {
    for (const ListNode* list : {m_lights, m_projectedLights, m_projectedShadows})
        for (; list != nullptr; list = list->next)
            if (list->effect == effect) return true;
    // Without the null test a null effect would match an empty slot.
    return effect != nullptr && (m_environmentMap == effect || m_fogMap == effect);
}

// ---- Cache

namespace {

struct ChainNode {
    ChainNode* next;
    KyDynamicEffectState* state;  // not counted: a state leaves when it dies
};

ChainNode* NewChainNode(KyDynamicEffectState* state) {
    void* block = KyBlockPool::Allocate();
    return block != nullptr ? new (block) ChainNode{nullptr, state} : nullptr;
}

}  // namespace

// Maps a hash to the chain of registered states that have it; states that differ but sum alike sit
// in the same chain.
struct KyDynamicEffectStateManager::Impl {
    KyTHashMap<uintptr_t, ChainNode*> chains{kBucketCount};
    tov::CriticalSection lock;
};

KyDynamicEffectStateManager::KyDynamicEffectStateManager() : m_impl(new Impl()) {}

KyDynamicEffectStateManager::~KyDynamicEffectStateManager() {
    if (m_impl == nullptr) return;
    // States still alive forget the cache (s_manager is already null).
    m_impl->chains.ForEach([](uintptr_t, ChainNode* chain) {
        while (chain != nullptr) {
            ChainNode* next = chain->next;
            KyBlockPool::Release(chain);
            chain = next;
        }
    });
    delete m_impl;
}

bool KyDynamicEffectStateManager::Create() {
    if (s_manager == nullptr) s_manager = new KyDynamicEffectStateManager();
    // Destroy nulls the global again, so a manager without its table makes Create answer false.
    if (s_manager != nullptr && s_manager->m_impl == nullptr) Destroy();
    return s_manager != nullptr;
}

void KyDynamicEffectStateManager::Destroy() {
    KyDynamicEffectStateManager* manager = s_manager;
    // Nulled before the delete, so a state that dies later skips the table and deletes itself
    // directly.
    s_manager = nullptr;
    delete manager;
}

KyDynamicEffectStateManager* KyDynamicEffectStateManager::Get() {
    return s_manager;
}

void KyDynamicEffectStateManager::Lock() {
    m_impl->lock.Lock();
}

void KyDynamicEffectStateManager::Unlock() {
    m_impl->lock.Unlock();
}

// If A is registered and an equal B comes in, the caller's pointer moves to A and B loses that
// holder. A state with no equal is appended to its chain.
void KyDynamicEffectStateManager::Share(KyPointer<KyDynamicEffectState>& state) {
    if (!state) return;
    tov::ScopedLock hold(m_impl->lock);
    ChainNode* chain = nullptr;
    m_impl->chains.GetAt(state->GetHash(), chain);
    ChainNode* last = nullptr;
    for (ChainNode* node = chain; node != nullptr; node = node->next) {
        auto* known = node->state;
        if (known == state.Get()) return;
        if (known->IsEqual(state.Get())) {
            // This may delete the caller's former state, whose destructor enters Remove under the
            // same lock; the walk ends here, so the chain is not read afterwards.
            state = known;
            return;
        }
        last = node;
    }
    ChainNode* node = NewChainNode(state.Get());
    // Without a node the state stays valid for its holder, just unshared.
    if (node == nullptr) return;
    // Appending at the tail leaves the mapped head as it is; only the first node of a chain needs
    // a map entry.
    if (last != nullptr) last->next = node;
    else m_impl->chains.SetAt(state->GetHash(), node);
    ++m_count;
}

bool KyDynamicEffectStateManager::Remove(KyDynamicEffectState* state) {
    tov::ScopedLock hold(m_impl->lock);
    ChainNode* chain = nullptr;
    if (!m_impl->chains.GetAt(state->GetHash(), chain)) return false;
    // The walk starts at the local copy of the head, so unlinking the first node changes `chain`
    // and not the map. Compared by identity: an unregistered equal copy must not unlink the
    // registered state.
    for (ChainNode** link = &chain; *link != nullptr; link = &(*link)->next) {
        if ((*link)->state != state) continue;
        ChainNode* node = *link;
        *link = node->next;
        KyBlockPool::Release(node);
        // Writes the head back. Removing A from A, B stores B; removing the last node drops the
        // key.
        if (chain == nullptr) m_impl->chains.RemoveAt(state->GetHash());
        else m_impl->chains.SetAt(state->GetHash(), chain);
        --m_count;
        return true;
    }
    return false;
}
