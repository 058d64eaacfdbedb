// Path bindings: resolution along the chain of objects and the handling of
// their member changes.
#include "data/json/JSONPathBinding.h"

#include <cstring>

#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"

namespace {

// Keeps one target value in step with a dotted path by listening to the objects it passes through.
// Construction splits the path into keys, and Resolve walks from the root, storing each object it
// reaches in m_chain and the final value in m_target. Later member events look up the sender's
// slot, compare the key, repair the chain from there on and pass the previous target to
// AnnounceTransition. Filled slots form an unbroken run from slot 0, which the clearing loops rely
// on.
constexpr size_t kNoSlot = static_cast<size_t>(-1);

}  // namespace

// The root goes into slot 0 before SplitPath appends one empty slot per dot, so the chain always
// has at least one slot, even for a null root or an empty path.
JSONPathBinding::JSONPathBinding(JSONObject* root, const char* path) : m_root(root) {
    m_chain.push_back(root);
    if (root != nullptr) root->AddListener(this);
    SplitPath(path);
    Resolve(0);
}

JSONPathBinding::JSONPathBinding(const JSONPathBinding& other)
    : JSONObjectListener(), m_root(other.m_root), m_keys(other.m_keys) {
    // Only the chain's length is taken from the source. The slots start out null so that Resolve
    // registers this binding with each object itself; the source's own listeners are not carried
    // over.
    m_chain.assign(other.m_chain.size(), nullptr);
    m_chain[0] = m_root;
    if (m_root != nullptr) m_root->AddListener(this);
    Resolve(0);
}

JSONPathBinding::~JSONPathBinding() {
    // Leaving the objects first means no member event can arrive while the listeners are being
    // told. Target, keys and root are released only afterwards, so a listener can still query them
    // in OnBindingDestroyed.
    for (JSONObject* object : m_chain) {
        if (object != nullptr) object->RemoveListener(this);
    }
    ListenerSet* live = &m_listeners;
    ListenerSet::Notify(
        live, [&](JSONPathBindingListener* listener) { listener->OnBindingDestroyed(this); });
    while (!m_keys.empty()) m_keys.pop_back();
    m_target = nullptr;
    m_root = nullptr;
}

JSONObject* JSONPathBinding::GetRoot() const {
    return m_root;
}

// "a.b.c" gives the keys a, b, c and the chain [root, null, null]; an empty
// text gives no keys and binds the root itself.
void JSONPathBinding::SplitPath(const char* path) {
    if (path == nullptr || *path == '\0') return;
    const char* piece = path;
    for (const char* dot = std::strchr(piece, '.'); dot != nullptr; dot = std::strchr(piece, '.')) {
        m_keys.push_back(JSONKey::Intern(piece, static_cast<size_t>(dot - piece)));
        m_chain.push_back(nullptr);
        piece = dot + 1;
    }
    m_keys.push_back(JSONKey::Intern(piece));
}

// Returns false when a member is absent or an intermediate value is not an object, leaving
// m_target untouched and the slots filled so far in place. Null slots are skipped, so with a null
// root and a non-empty path it returns true without setting a target.
bool JSONPathBinding::Resolve(size_t start) {
    if (m_keys.empty()) {
        m_target = m_root.Get();
        return true;
    }
    size_t last = m_chain.size() - 1;
    for (size_t i = start; i <= last; ++i) {
        if (m_chain[i] == nullptr) continue;
        JSONValuePtr value = m_chain[i]->GetMember(m_keys[i]);
        if (value == nullptr) return false;
        if (i == last) {
            m_target = value;
        } else {
            JSONObject* object = value->AsObject();
            if (object == nullptr) return false;
            SetChainSlot(i + 1, object);
        }
    }
    return true;
}

size_t JSONPathBinding::SlotOf(const JSONObject* object, size_t first) const {
    for (size_t i = first; i < m_chain.size(); ++i) {
        if (m_chain[i] == object) return i;
    }
    return kNoSlot;
}

// A slot that held another object leaves it first, so the binding never stays
// in the listener set of an object it no longer tracks.
void JSONPathBinding::SetChainSlot(size_t slot, JSONObject* object) {
    JSONObject* previous = m_chain[slot];
    if (previous == object) return;
    // If an earlier slot holds the same object, SlotOf returns that lower index and the
    // registration stays in place for it.
    if (previous != nullptr && SlotOf(previous, 0) == slot) previous->RemoveListener(this);
    m_chain[slot] = object;
    if (object != nullptr) object->AddListener(this);
}

void JSONPathBinding::ClearChainAfter(size_t slot) {
    for (size_t i = slot + 1; i < m_chain.size() && m_chain[i] != nullptr; ++i) {
        m_chain[i]->RemoveListener(this);
        m_chain[i] = nullptr;
    }
}

// Only transitions are announced; the old target stays referenced until the
// announcement is over.
void JSONPathBinding::AnnounceTransition(JSONValue* oldTarget) {
    // Both ends are fixed here, so every listener is given the same pair. Null to X is found, X to
    // null is lost, X to Y is changed; a change that ends at the same value is silent.
    JSONValue* newTarget = m_target;
    if (oldTarget == newTarget) return;
    ListenerSet* live = &m_listeners;
    if (oldTarget == nullptr) {
        ListenerSet::Notify(live, [&](JSONPathBindingListener* listener) {
            listener->OnBindingTargetFound(this, newTarget);
        });
    } else if (newTarget == nullptr) {
        ListenerSet::Notify(live, [&](JSONPathBindingListener* listener) {
            listener->OnBindingTargetLost(this, oldTarget);
        });
    } else {
        ListenerSet::Notify(live, [&](JSONPathBindingListener* listener) {
            listener->OnBindingTargetChanged(this, newTarget, oldTarget);
        });
    }
}

void JSONPathBinding::OnMemberAdded(JSONObject* object, JSONKey* key, JSONValue* value) {
    size_t slot = SlotOf(object, 0);
    // Keys are interned, so comparing pointers is enough. The empty check must come before the
    // indexing, because an empty path has one slot but no keys.
    if (slot == kNoSlot || m_keys.empty() || m_keys[slot].Get() != key) return;
    JSONValuePtr old = m_target;
    if (slot == m_chain.size() - 1) {
        m_target = value;
    } else {
        JSONObject* next = value != nullptr ? value->AsObject() : nullptr;
        if (next == nullptr) return;
        SetChainSlot(slot + 1, next);
        // For a.b.c, adding a = {b: {c: 1}} to the root fills slots 1 and 2 and finds 1. Adding a
        // = {} stops here without an announcement, but slot 1 now listens, so a later b continues
        // the walk.
        if (!Resolve(slot)) return;
    }
    AnnounceTransition(old);
}

void JSONPathBinding::OnMemberRemoved(JSONObject* object, JSONKey* key, JSONValue*) {
    size_t slot = SlotOf(object, 0);
    if (slot == kNoSlot || m_keys.empty() || m_keys[slot].Get() != key) return;
    JSONValuePtr old = std::move(m_target);
    // The sender's own slot is kept, so adding the key again is noticed. Removing b under a.b.c
    // clears slot 2 and keeps slots 0 and 1.
    ClearChainAfter(slot);
    AnnounceTransition(old);
}

// The announced old value is the previous target as this binding saw it (a
// member stored as a binding value was read through its target).
void JSONPathBinding::OnMemberChanged(JSONObject* object, JSONKey* key, JSONValue* newValue,
                                      JSONValue*) {
    size_t slot = SlotOf(object, 0);
    if (slot == kNoSlot || m_keys.empty() || m_keys[slot].Get() != key) return;
    JSONValuePtr old = std::move(m_target);
    if (slot == m_chain.size() - 1) {
        m_target = newValue;
    } else {
        // The old branch is left before the new one is entered. With a.b.c, replacing b = {c: 1}
        // by {c: 2} refills slot 2 and announces a change from 1 to 2; replacing it by a number
        // leaves no target, so the loss is announced.
        ClearChainAfter(slot);
        JSONObject* next = newValue != nullptr ? newValue->AsObject() : nullptr;
        if (next != nullptr) {
            SetChainSlot(slot + 1, next);
            if (!Resolve(slot + 1)) m_target = nullptr;
        }
    }
    AnnounceTransition(old);
}

void JSONPathBinding::OnObjectDestroyed(JSONObject* object) {
    // The search starts at 1 because m_root holds the root. Unlike ClearChainAfter, the loop below
    // also empties the slot of the dying object itself, so no raw pointer to it remains.
    size_t slot = SlotOf(object, 1);
    if (slot == kNoSlot) return;
    for (size_t i = slot; i < m_chain.size() && m_chain[i] != nullptr; ++i) {
        m_chain[i]->RemoveListener(this);
        m_chain[i] = nullptr;
    }
    JSONValuePtr old = std::move(m_target);
    AnnounceTransition(old);
}
