// The session's ITQFlowWorld.
#include "Application/Win32/session/career/SessionFlowWorld.h"

#include <map>

#include "Application/Win32/session/entities/EntityPools.h"
#include "Application/Win32/session/music/MusicService.h"
#include "data/database/DatabaseService.h"
#include "data/modules/TQRewards.h"
#include "game/ui/service/GFxActionscript.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Assets/AssetID.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Property of the registry entity, keyed by menu name, with an entity reference under each key.
constexpr tun::PropertyID kMenusProperty = 0x1E3B2F43;
// Property that names a spawned model's animation asset. Its declared type differs between models,
// so SpawnModelEntity asks for the type before writing.
constexpr tun::PropertyID kKfmAssetProperty = 0x12383CEA;

// Asked for anew at each use, so this world keeps no session pointer between calls. The result can
// be null, and callers check it.
TQMusicService* Session() {
    return TQMusicService::GetSession();
}

// Id 0 stands for no entity and is not looked up. No session and no entity manager give null as
// well, so the accessors below test only the entity.
tun::Entity* Find(uint64_t id) {
    TQMusicService* session = Session();
    tun::EntityManager* entities = session != nullptr ? session->GetEntityManager() : nullptr;
    return entities != nullptr && id != 0 ? entities->LookupEntity(id) : nullptr;
}

tun::IAnimationService* Animation() {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    tov::IBase* service =
        services != nullptr ? services->GetSystemService(tun::kAnimationServiceClassID) : nullptr;
    // A dynamic_cast of a null pointer yields null, so a missing service and one of another type
    // look the same to callers.
    return dynamic_cast<tun::IAnimationService*>(service);
}

tun::IActorAnimation* ActorOf(uint64_t id) {
    tun::IAnimationService* animation = Animation();
    return animation != nullptr && id != 0 ? animation->GetActorAnimation(id) : nullptr;
}

DatabaseService* Database() {
    return DatabaseService::Find(TQMusicService::GetServiceManager());
}

// Adapts the flows' interface to the session. Its own state is the two tables of entity references
// at the end; the rest is fetched per call. Where the session or a service is missing, a method
// answers with a neutral value (0, false, null) or does nothing, so flows need not ask whether a
// session runs.
class SessionFlowWorld final : public ITQFlowWorld {
public:
    double GetTime() override {
        TQMusicService* session = Session();
        return session != nullptr ? session->GetMasterTime() : 0.0;
    }
    void AddEntityToList(uint64_t entity) override {
        if (TQMusicService* session = Session()) session->AddEntityToList(entity);
    }
    void RemoveEntityFromList(uint64_t entity) override {
        if (TQMusicService* session = Session()) session->RemoveEntityFromList(entity);
    }
    bool HasMenuRegistry() override { return Registry() != nullptr; }
    bool SetMenuEntry(const tov::utf8string& name, uint64_t entity) override {
        tun::Entity* registry = Registry();
        tun::EntityID value = entity;
        // Property calls return 0 for success, so the comparison turns that into true. A missing
        // registry gives false.
        return registry != nullptr &&
               registry->SetPropertyValueByKey(kMenusProperty, name, &value,
                                               tun::EntityRefType::kDataType) == 0;
    }
    uint64_t GetMenuEntry(const tov::utf8string& name) override {
        tun::Entity* registry = Registry();
        tun::EntityID value = 0;
        // Returns 0 both for a missing registry and for a name without a readable entry; callers
        // that must tell these apart can ask HasMenuRegistry.
        if (registry == nullptr ||
            registry->GetPropertyValueByKey(kMenusProperty, name, &value,
                                            tun::EntityRefType::kDataType) != 0)
            return 0;
        return value;
    }
    void RemoveMenuEntry(const tov::utf8string& name) override {
        if (tun::Entity* registry = Registry()) registry->RemovePropertyKey(kMenusProperty, name);
    }
    void ResolveFlatModel(const tov::utf8string& model) override {
        TQMusicService* session = Session();
        if (session != nullptr && session->GetEntityPools() != nullptr)
            session->GetEntityPools()->ResolveFlatModel(model);
    }
    bool HasFlatModel(const tov::utf8string& model) override {
        TQMusicService* session = Session();
        tun::FlatModelManager* models =
            session != nullptr ? session->GetFlatModelManager() : nullptr;
        return models != nullptr && models->FindModel(model) != nullptr;
    }
    // Makes an entity of the model, gives it its animation asset and adds it to the entity
    // manager. Returns its id, or 0 if any step but the asset write fails; that write's result is
    // not looked at.
    uint64_t SpawnModelEntity(const tov::utf8string& model, const tov::utf8string& kfm) override {
        TQMusicService* session = Session();
        tun::FlatModelManager* models =
            session != nullptr ? session->GetFlatModelManager() : nullptr;
        tun::EntityManager* entities = session != nullptr ? session->GetEntityManager() : nullptr;
        if (models == nullptr || entities == nullptr) return 0;
        tov::SmartPointer<tun::Entity> entity = models->FactoryEntity(model, 0, true);
        if (entity == nullptr) return 0;
        // Models declare the animation asset as an asset id or as a string.
        tov::ClassID type = 0;
        // The string branch is taken only if the type was read and is a string. An unreadable type
        // falls to the asset id branch with the others.
        if (entity->GetPropertyDataType(kKfmAssetProperty, type) == 0 &&
            type == tun::StringType::kDataType) {
            tov::utf8string text = kfm;
            entity->SetPropertyValue(kKfmAssetProperty, &text, type);
        } else {
            const tov::AssetID asset(kfm);
            entity->SetPropertyValue(kKfmAssetProperty, &asset, tun::AssetIDType::kDataType);
        }
        // The asset is already set when the entity is added. If adding fails, nothing is recorded
        // and the local reference is dropped on return.
        if (!entities->AddEntity(entity, nullptr)) return 0;
        // Keeps a reference under the entity's id. DespawnEntity works from this table, so only
        // entities spawned here can be despawned through it.
        m_spawned[entity->GetID()] = entity;
        return entity->GetID();
    }
    void DespawnEntity(uint64_t entity) override {
        const auto found = m_spawned.find(entity);
        // An id that was not spawned here, or was already despawned, is ignored.
        if (found == m_spawned.end()) return;
        TQMusicService* session = Session();
        if (session != nullptr && session->GetEntityPools() != nullptr)
            session->GetEntityPools()->DespawnEntity(found->second.Get(), false);
        // Erased last, because the pool call above uses the pointer held by this entry.
        m_spawned.erase(found);
    }
    void SetEntityShown(uint64_t entity, bool shown) override {
        if (TQMusicService* session = Session()) session->SetEntityShown(entity, shown);
    }
    bool AcquireEntity(uint64_t entity) override {
        tun::Entity* found = Find(entity);
        if (found == nullptr) return false;
        // A multimap keeps one reference per call: an entity acquired twice stays held until it is
        // released twice. When the method returns false nothing was stored, so no release is owed.
        m_held.emplace(entity, tov::SmartPointer<tun::Entity>(found));
        return true;
    }
    void ReleaseEntity(uint64_t entity) override {
        const auto found = m_held.find(entity);
        // Erasing by iterator removes a single reference. Erasing by the key would drop every hold
        // on the entity at once.
        if (found != m_held.end()) m_held.erase(found);
    }
    bool EntityExists(uint64_t entity) override { return Find(entity) != nullptr; }
    bool CallBehavior(uint64_t entity, uint32_t behavior) override {
        tun::Entity* found = Find(entity);
        const tun::FlatModel* model = found != nullptr ? found->GetModel() : nullptr;
        // The behavior is called with the id of the entity's own model, so an entity without a
        // model gives false.
        return model != nullptr &&
               found->CallImmediateBehavior(behavior, model->GetID(), nullptr, 0, 0);
    }
    bool GetBool(uint64_t entity, uint32_t property, bool& out) override {
        tun::Entity* found = Find(entity);
        // If the entity is missing, out is not touched. In this and the accessors below, the data
        // type constant must match the C++ type behind the pointer, since the value passes through
        // its address.
        return found != nullptr &&
               found->GetPropertyValue(property, &out, tun::BooleanType::kDataType) == 0;
    }
    bool SetBool(uint64_t entity, uint32_t property, bool value) override {
        tun::Entity* found = Find(entity);
        return found != nullptr &&
               found->SetPropertyValue(property, &value, tun::BooleanType::kDataType) == 0;
    }
    bool GetPoint3(uint64_t entity, uint32_t property, tov::Point3& out) override {
        tun::Entity* found = Find(entity);
        return found != nullptr &&
               found->GetPropertyValue(property, &out, tun::Point3Type::kDataType) == 0;
    }
    bool SetPoint3(uint64_t entity, uint32_t property, const tov::Point3& value) override {
        tun::Entity* found = Find(entity);
        return found != nullptr &&
               found->SetPropertyValue(property, &value, tun::Point3Type::kDataType) == 0;
    }
    bool GetString(uint64_t entity, uint32_t property, tov::utf8string& out) override {
        tun::Entity* found = Find(entity);
        return found != nullptr &&
               found->GetPropertyValue(property, &out, tun::StringType::kDataType) == 0;
    }
    bool GetUInt32(uint64_t entity, uint32_t property, uint32_t& out) override {
        tun::Entity* found = Find(entity);
        return found != nullptr &&
               found->GetPropertyValue(property, &out, tun::UInt32Type::kDataType) == 0;
    }
    bool HasActor(uint64_t entity) override { return ActorOf(entity) != nullptr; }
    int32_t GetSequenceID(uint64_t entity, const tov::utf8string& name) override {
        tun::IActorAnimation* actor = ActorOf(entity);
        const uint32_t id = actor != nullptr ? actor->GetSequenceID(name) : tun::kNoSequence;
        // The animation service marks a missing sequence with its own unsigned constant, while the
        // flows use the signed kTQNoSequence. The marker is translated here, and the methods below
        // test for it before casting back.
        return id == tun::kNoSequence ? kTQNoSequence : static_cast<int32_t>(id);
    }
    void ResetActor(uint64_t entity) override {
        if (tun::IActorAnimation* actor = ActorOf(entity)) actor->Reset();
    }
    void StartSequence(uint64_t entity, int32_t sequence, float weight) override {
        tun::IAnimationService* animation = Animation();
        if (animation == nullptr || sequence == kTQNoSequence) return;
        // With the end flag the sequence's "end" key deactivates it: a shot
        // that held its last frame would never count as done.
        animation->ActivateSequence(entity, static_cast<uint32_t>(sequence), true, 0, weight, 0.0f,
                                    0.0f, tun::kNoSequence, 1.0f, 0.0f, false, 0.0f);
    }
    bool IsSequenceDone(uint64_t entity, int32_t sequence) override {
        tun::IActorAnimation* actor = ActorOf(entity);
        // A sequence no longer active has ended (or never started).
        return actor == nullptr || sequence == kTQNoSequence ||
               actor->GetActiveSequence(static_cast<uint32_t>(sequence)) == nullptr;
    }
    bool ActorTargets(uint64_t entity, int32_t sequence) override {
        tun::IActorAnimation* actor = ActorOf(entity);
        // A sequence counts when it is the actor's target, even if it is not active yet, or when
        // it is active. Without an actor the answer is false, the reverse of IsSequenceDone.
        return actor != nullptr && sequence != kTQNoSequence &&
               (actor->GetTargetSequenceID() == static_cast<uint32_t>(sequence) ||
                actor->GetActiveSequence(static_cast<uint32_t>(sequence)) != nullptr);
    }
    void ResetAnimation(uint64_t entity) override { ResetActor(entity); }
    bool InvokeActionscript(uint64_t movie, const char* function, const char* argument) override {
        return toskGFx::InvokeActionscript(movie, function, argument);
    }
    JSONArrayPtr GetPendingRewards() override {
        DatabaseService* database = Database();
        return database != nullptr ? TQRewards::GetPendingRewards(*database) : nullptr;
    }
    bool HasPendingRewards() override {
        DatabaseService* database = Database();
        return database != nullptr && TQRewards::HasPendingRewards(*database);
    }
    void HideMenu(const tov::utf8string& name) override { TQRewards::HideMenu(name.c_str()); }
    int32_t Random() override { return tov::Rand(); }
    // The line is passed as an argument, not as the format, so percent signs in it print as they
    // are.
    void Log(const char* line) override { TOV_LOG(tov::kLogLvl0, "%s", line); }

    // Only drops the references; unlike DespawnEntity it does not call the entity pools.
    void Clear() {
        m_held.clear();
        m_spawned.clear();
    }

private:
    // The menu registry is the session's second entity; null without a session.
    static tun::Entity* Registry() {
        TQMusicService* session = Session();
        return session != nullptr ? session->GetSecondEntity() : nullptr;
    }

    std::multimap<uint64_t, tov::SmartPointer<tun::Entity>> m_held;  // one per acquire
    std::map<uint64_t, tov::SmartPointer<tun::Entity>> m_spawned;    // reward models
};

// Static, so it outlives any one session. Entity references left in it would last until the
// program ends, which is why removal clears it.
SessionFlowWorld g_flowWorld;

}  // namespace

void TQInstallSessionFlowWorld() {
    TQSetFlowWorld(&g_flowWorld);
}

void TQRemoveSessionFlowWorld() {
    // The pointer is withdrawn before the tables are emptied, so the flows cannot reach this world
    // through it while its references go.
    TQSetFlowWorld(nullptr);
    g_flowWorld.Clear();
}

ITQFlowWorld& TQGetSessionFlowWorld() {
    return g_flowWorld;
}
