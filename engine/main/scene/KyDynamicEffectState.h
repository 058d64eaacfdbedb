// The dynamic effects that apply to one object, and the engine-wide cache
// that makes equal states one shared record. Lights and projected textures
// are kept in lists sorted by the effects' serial index; the sum of the
// effects' addresses is the state's hash.
#pragma once

#include <cstdint>

#include "engine/main/object/KySharedObject.h"

class KyDynamicEffect;

class KyDynamicEffectState : public KySharedObject {
public:
    struct ListNode {
        ListNode* next;
        KyDynamicEffect* effect;
    };

    KyDynamicEffectState() = default;
    ~KyDynamicEffectState() override;
    // Under the cache's lock: a state another thread took from the cache in
    // the meantime survives.
    void DeleteThis() override;
    // The count falls under the cache's lock as well, so that Share never
    // takes a state whose last reference is being dropped. Counted pointers
    // of states call this one.
    void DecRefCount();

    KyDynamicEffectState* Clone() const;
    bool IsEqual(const KyDynamicEffectState* other) const;
    void AddEffect(KyDynamicEffect* effect);
    void RemoveEffect(KyDynamicEffect* effect);
    // Whether the effect is in any list or slot.
    bool Holds(const KyDynamicEffect* effect) const;

    const ListNode* GetLights() const { return m_lights; }
    const ListNode* GetProjectedLights() const { return m_projectedLights; }
    const ListNode* GetProjectedShadows() const { return m_projectedShadows; }
    KyDynamicEffect* GetEnvironmentMap() const { return m_environmentMap; }
    KyDynamicEffect* GetFogMap() const { return m_fogMap; }
    uintptr_t GetHash() const { return m_hash; }

private:
    static bool Insert(ListNode*& list, KyDynamicEffect* effect);
    static bool Remove(ListNode*& list, KyDynamicEffect* effect);
    static void FreeList(ListNode*& list);
    static bool CopyList(ListNode*& to, const ListNode* from);

    ListNode* m_lights = nullptr;
    ListNode* m_projectedLights = nullptr;
    ListNode* m_projectedShadows = nullptr;
    KyDynamicEffect* m_environmentMap = nullptr;
    KyDynamicEffect* m_fogMap = nullptr;
    // Pointer-sized: the sum of the addresses of the effects held.
    uintptr_t m_hash = 0;
    bool m_hasTextureEffects = false;
};

// The cache of shared states. Any thread; one lock serialises it.
class KyDynamicEffectStateManager {
public:
    static constexpr uint32_t kBucketCount = 257;

    // Created and deleted by the module start-up and shutdown.
    static bool Create();
    static void Destroy();
    // Null outside start-up and shutdown.
    static KyDynamicEffectStateManager* Get();

    // Replaces the state with an equal registered one, or registers it.
    void Share(KyPointer<KyDynamicEffectState>& state);
    // Unlinks exactly this state; false when it is not held.
    bool Remove(KyDynamicEffectState* state);
    uint32_t GetStateCount() const { return m_count; }
    void Lock();
    void Unlock();

    TOV_DECLARE_ALLOCATION

private:
    KyDynamicEffectStateManager();
    ~KyDynamicEffectStateManager();
    struct Impl;
    Impl* m_impl;
    uint32_t m_count = 0;
};
