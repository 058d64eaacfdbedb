// Pools of despawned entities, one queue per flat model: game code and
// scripts make and remove note gems, effects and props every few frames, and
// an entity of a poolable model (its Boolean property 0xEE542887 defaults to
// true) is reset and kept for the next spawn instead of being destroyed and
// made again through the entity framework. The pool may be limited; at the
// limit the model despawned least recently loses its oldest entity.
//
// The music service holds one TQEntityPools for the session. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

#include "Application/Win32/session/entities/EntityServices.h"
#include "runtime/tun/Ids.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

namespace tun {
class Entity;
class EntityManager;
class FlatModel;
class FlatModelManager;
class Scheduler;
}  // namespace tun

class TQEntityPools {
public:
    // The framework's services; any may be null (no spawning without the
    // flat-model manager, destruction through the entity manager without the
    // scheduler); null services stand for none. The services object must
    // outlive the pools.
    TQEntityPools(tun::FlatModelManager* models, tun::EntityManager* entities,
                  tun::Scheduler* scheduler, ITQEntityServices* services);
    ~TQEntityPools();
    TQEntityPools(const TQEntityPools&) = delete;
    TQEntityPools& operator=(const TQEntityPools&) = delete;

    // ---- Spawning. A missing model falls back to model 0xC88D91DA (by id)
    // or 0xB9EBC5D6 (by name); null when the fallback is missing too.
    tov::SmartPointer<tun::Entity> SpawnEntity(tun::FlatModelID modelId);
    tov::SmartPointer<tun::Entity> SpawnEntityWithLog(tun::FlatModelID modelId);
    tov::SmartPointer<tun::Entity> SpawnEntityByModelName(const tov::utf8string& name);
    // True when the entity went into the pool; false when it was destroyed
    // (or was null).
    bool DespawnEntity(tun::Entity* entity, bool forcePool);

    // ---- Pre-warming, from the requests that the script module and the
    // highway make while recording.
    void StartSpawnRecording();
    void StopSpawnRecording();
    bool IsRecording() const { return m_recording; }
    // `value` travels with the request and is not read here.
    void AddSpawnRequest(tun::FlatModelID modelId, uint32_t value, uint32_t count);
    void AddSpawnRequestByName(const tov::utf8string& modelName, uint32_t count);
    void PrewarmPools();

    // Destroys every pooled entity and the instance groups; the session
    // calls it when a game stops and at shutdown.
    void ReleasePools();

    // The loaded model of the name, else a load request for it (null then).
    tun::FlatModel* ResolveFlatModel(const tov::utf8string& name);

    // A negative limit is unlimited.
    void SetPoolLimit(int32_t limit) { m_limit = limit; }
    void ResetPoolLimit() { m_limit = -1; }
    int32_t GetPooledCount() const { return m_pooledCount; }
    size_t GetPoolSize() const { return m_poolSize; }
    size_t GetPoolSize(tun::FlatModelID modelId) const;
    // Models from the most to the least recently despawned.
    const std::list<tun::FlatModelID>& GetRecencyList() const { return m_recency; }

    // 0 outside split play; 1 or 2 while the split game works on a half.
    void SetSplitHalf(int32_t half) { m_splitHalf = half; }

private:
    struct ModelRequest {
        tun::FlatModelID modelId = 0;
        uint32_t value = 0;  // not read by the pre-warm
        uint32_t count = 0;
    };
    struct NameRequest {
        tov::utf8string modelName;
        uint32_t count = 0;
    };
    // Per model, the earliest despawned entity first. A queue per model
    // rather than one multimap: the nodes are not made and freed with every
    // despawn and spawn.
    using Pool = std::map<tun::FlatModelID, std::deque<tov::SmartPointer<tun::Entity>>>;

    // What the pool asks of a model on every spawn and despawn, found once
    // for the model as its tables stand: each answer is a descriptor look-up,
    // and a pooled gem's round asked nine of them.
    struct ModelFlags {
        const tun::FlatModel* model = nullptr;  // only compared
        uint64_t layoutStamp = 0;
        bool poolable = false;
        bool keepDefined = false;      // has the keep-true property
        bool suspendsInPool = false;   // has either suspend property
        bool hasSpawnedFlag = false;
    };
    // The flags of the model, found again when they were found for another
    // model or before its tables last changed.
    const ModelFlags& FlagsOf(const tun::FlatModel* model);

    tov::SmartPointer<tun::Entity> CreatePooledEntity(tun::FlatModel* model);
    // Model defaults again, keeping the keep-true property when it was true.
    void ResetForPool(tun::Entity* entity, tun::FlatModel* model);
    // Destroys the oldest entity of the least recently despawned model that
    // still has one; false when no model has one.
    bool EvictOne();
    bool IsPooled(tun::FlatModelID modelId, const tun::Entity* entity) const;
    // Enters the entity in m_queued (or gives its entry the model id), and
    // takes it out again.
    void Queue(const tun::Entity* entity, tun::FlatModelID modelId);
    void Unqueue(const tun::Entity* entity);
    void MoveToFrontOfRecency(tun::FlatModelID modelId);
    void DestroyEntity(tun::Entity* entity);
    bool IsFull() const { return m_limit >= 0 && m_pooledCount >= m_limit; }
    // Says once per half which render group the half's things went to.
    void LogSplitGroup(tun::Entity* entity);

    tun::FlatModelManager* m_models;
    tun::EntityManager* m_entities;
    tun::Scheduler* m_scheduler;
    ITQEntityServices* m_services;

    Pool m_pool;
    // Each entity in the queues, with the model whose queue holds it: a
    // despawn asks whether its entity is already pooled without walking the
    // queue, which would make despawning a pool's worth O(n^2).
    using QueuedMap = std::unordered_map<const tun::Entity*, tun::FlatModelID>;
    using QueuedNode = QueuedMap::node_type;
    QueuedMap m_queued;
    // The entries of entities that left the queues, kept for the next ones
    // that come: a spawn and a despawn then make and free no entry.
    std::vector<QueuedNode> m_freeNodes;
    size_t m_poolSize = 0;  // entities in all queues
    int32_t m_limit = -1;
    int32_t m_pooledCount = 0;
    std::list<tun::FlatModelID> m_recency;
    std::vector<ModelRequest> m_modelRequests;
    std::vector<NameRequest> m_nameRequests;
    bool m_recording = false;
    int32_t m_splitHalf = 0;
    bool m_splitGroupLogged[2] = {false, false};
    // The last model asked about: spawns and despawns come in runs of one
    // model (a register's gems, an effect's sparks).
    ModelFlags m_flags;
};

// True when the model's default of property 0xEE542887 is a Boolean true.
bool TQIsPoolableModel(const tun::FlatModel* model);
