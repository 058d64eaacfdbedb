// The game objects: one record per id the game registered, with what the
// mixer needs of an emitter (positions, listeners, environment sends, dry
// level, attenuation scaling, obstruction and occlusion per listener) and
// the sound objects that keep data of their own for it.
//
// Thread safety: changed only by the audio thread (command handlers) under
// the engine's global lock; queries from game threads take the same lock.
// Reference counts are plain for that reason.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/SpatialTypes.h"

class CAuRegisteredObj;

// What the registry tells the rest of the engine when a game object goes:
// a sound object drops its data for it; the game-parameter manager its
// values and transitions. Set before the engine runs; may be null.
struct AuRegistryObjectGoneHooks {
    void (*nodeDropsObject)(AuUniqueID node, CAuRegisteredObj* object);
    void (*parametersDropObject)(CAuRegisteredObj* object);
};

class CAuRegisteredObj {
public:
    explicit CAuRegisteredObj(AuGameObjectID id);
    ~CAuRegisteredObj();
    CAuRegisteredObj(const CAuRegisteredObj&) = delete;
    CAuRegisteredObj& operator=(const CAuRegisteredObj&) = delete;

    void AddRef() { ++m_refCount; }
    // The last reference destroys the object (and tells the hooks).
    void Release();
    int32_t RefCount() const { return m_refCount; }

    AuGameObjectID ID() const { return m_id; }
    const AuSoundPosition* Positions() const { return m_positions; }
    uint16_t NumPositions() const { return m_positionCount; }
    MultiPositionType PositionType() const {
        return static_cast<MultiPositionType>(m_positionFlags & 7);
    }
    // The listener the positions are meant for; -1 for every listener.
    int32_t PositionListener() const;
    uint8_t ListenerMask() const { return m_listenerMask; }
    const AuEnvironmentValue* EnvironmentValues() const { return m_environments; }
    float DryLevel() const { return m_dryLevel; }
    float AttenuationScaling() const { return m_attenuationScaling; }
    // Back from the stored byte: 0.5 reads as 127/255.
    float Obstruction(uint32_t listener) const;
    float Occlusion(uint32_t listener) const;

    // Remembers once that the node keeps data for this object; AU_Fail when
    // the list cannot grow.
    AURESULT AddModifiedNode(AuUniqueID node);
    uint32_t NumModifiedNodes() const { return m_modifiedNodes.Length(); }

private:
    friend class CAuRegistryMgr;
    struct PerNodeRecord {
        AuUniqueID node;
        uint32_t first;   // switch containers: the last value played
        uint32_t second;  // and how many times in a row
    };

    AuArray<AuUniqueID> m_modifiedNodes;     // created on first use
    AuSoundPosition* m_positions = nullptr;  // default pool
    uint16_t m_positionCount = 0;
    uint8_t m_listenerMask = 1;
    uint8_t m_positionFlags = 0xF8;  // bits 0-2 type, 3-7 listener (31: every)
    AuEnvironmentValue m_environments[AU_MAX_ENVIRONMENTS_PER_OBJECT] = {};
    AuArray<PerNodeRecord> m_perNode;
    uint8_t m_obstruction[AU_MAX_LISTENERS] = {};  // value x 255
    uint8_t m_occlusion[AU_MAX_LISTENERS] = {};
    float m_dryLevel = 1.0f;
    float m_attenuationScaling = 1.0f;
    AuGameObjectID m_id;
    int32_t m_refCount = 1;  // the registry's own
};

class CAuRegistryMgr {
public:
    static constexpr uint32_t kBuckets = 193;

    CAuRegistryMgr() = default;
    ~CAuRegistryMgr() { Term(); }
    CAuRegistryMgr(const CAuRegistryMgr&) = delete;
    CAuRegistryMgr& operator=(const CAuRegistryMgr&) = delete;

    // Registers object 0, the object of global operations, with one position
    // at the origin for listener 0. Registers the command handlers.
    AURESULT Init();
    // Drops every registration, object 0 included.
    void Term();

    // The existing object, or a new one; null when it cannot be made.
    CAuRegisteredObj* RegisterObject(AuGameObjectID id);
    // With one more reference; null when the id is not registered.
    CAuRegisteredObj* GetObjAndAddref(AuGameObjectID id);
    // The registry's reference goes; sounds still playing keep the object.
    void UnregisterObject(AuGameObjectID id);
    // Every object but 0.
    void UnregisterAll();

    // AU_Fail for an unknown id. A position array that cannot be allocated
    // leaves the object without positions.
    AURESULT SetObjectPosition(AuGameObjectID id, const AuSoundPosition* positions, uint16_t count,
                               MultiPositionType type, int32_t listener);
    AURESULT SetActiveListeners(AuGameObjectID id, uint32_t mask);
    AURESULT SetDryLevel(AuGameObjectID id, float value);
    AURESULT SetAttenuationScaling(AuGameObjectID id, float factor);
    // AU_Fail for more than four; sends without an environment or with a
    // value of 0 or less are dropped and the rest packed to the front.
    AURESULT SetEnvironmentValues(AuGameObjectID id, const AuEnvironmentValue* values,
                                  uint32_t count);
    // AU_Fail for a listener above 7.
    AURESULT SetObstructionOcclusion(AuGameObjectID id, uint32_t listener, float obstruction,
                                     float occlusion);

    // Registered and used by something besides the registry.
    bool IsObjectActive(AuGameObjectID id);
    // AU_InsufficientMemory when the array cannot grow.
    AURESULT GetActiveObjects(AuArray<AuGameObjectID>& ids);
    uint32_t NumObjects() const { return m_count; }

    // The nodes that keep per-object data for some object.
    AURESULT AddModifiedNode(AuUniqueID node);
    // Appends, once each, the nodes with values of one registered object,
    // or (AU_INVALID_GAME_OBJECT) those with global values and those of
    // every object. AU_InsufficientMemory when `nodes` cannot grow.
    AURESULT GetModifiedNodes(AuGameObjectID object, AuArray<AuUniqueID>& nodes) const;
    static void GetPerNodeRecord(const CAuRegisteredObj* object, AuUniqueID node, uint32_t& first,
                                 uint32_t& second);
    static AURESULT SetPerNodeRecord(CAuRegisteredObj* object, AuUniqueID node, uint32_t first,
                                     uint32_t second);
    // From one object, or from every object when null.
    void RemovePerNodeRecords(AuUniqueID node, CAuRegisteredObj* object);

    static void ReleaseObject(CAuRegisteredObj* object) { object->Release(); }
    static void SetObjectGoneHooks(const AuRegistryObjectGoneHooks* hooks);

private:
    struct Entry {
        Entry* next;
        AuGameObjectID id;
        CAuRegisteredObj* object;
    };
    Entry* Find(AuGameObjectID id) const;
    void Unlink(Entry* entry);

    Entry* m_buckets[kBuckets] = {};
    uint32_t m_count = 0;
    AuArray<AuUniqueID> m_modifiedNodes;
};

// The engine's registry; null outside Init and Term.
extern CAuRegistryMgr* g_pRegistryMgr;
