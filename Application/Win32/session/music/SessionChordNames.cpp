// The minigame port's chord names in 3D letters: TQChordName3DUI over the
// session's files (the program folder is the working folder), its scene
// graphs, entities and animation actors.
#include <map>
#include <memory>
#include <vector>

#include "Application/Win32/session/music/MinigameServices.h"
#include "Application/Win32/session/music/MusicService.h"
#include "game/presentation/render/ChordName3D.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Answers the chord names' questions by finding the scene-graph, entity and animation services
// anew on each call, so a missing service gives 0, null or no effect. Its only state is m_sets,
// which ties the one handle the chord names hold to the scene graphs of the single letters; it
// must therefore live as long as any of those handles is in use.
class SessionChordNameWorld final : public ITQChordNameWorld {
public:
    bool ReadSceneFile(const std::string& path,
                       std::vector<KyPointer<KyObject>>& objects) override {
        return TQReadChordSceneFile(path, objects);
    }
    uint32_t CreateSceneGraph(const std::vector<KyAVObject*>& models) override {
        SceneGraphService* scenes = Scenes();
        // 0 means "no scene graph" throughout this class, so it is the result for an empty chord
        // as well as for a missing service.
        if (scenes == nullptr || models.empty()) return 0;
        // Hidden and drawn, in the game's own view: bound under the owner's
        // node, the letters are passed by when the owner's graph is culled
        // and drawn as scene graphs of their own. The service draws only a
        // scene graph's first root, so each letter is one; the first's
        // handle stands for the set.
        std::vector<uint32_t> handles;
        for (KyAVObject* model : models) {
            const uint32_t handle =
                scenes->CreateSceneGraph(SceneGraphService::Roots{model}, false, true, true, true, true);
            // A letter whose scene graph could not be made is left out and the others are kept;
            // the chord fails only when no letter got a handle.
            if (handle != 0) handles.push_back(handle);
        }
        if (handles.empty()) return 0;
        // The first handle is copied before the vector is moved into the map, since the vector may
        // not be read for it afterwards. Handles 7, 8 and 9 are stored as m_sets[7] = {7, 8, 9},
        // and the caller gets 7.
        const uint32_t first = handles.front();
        m_sets[first] = std::move(handles);
        return first;
    }
    void RemoveSceneGraph(uint32_t handle) override {
        const auto set = m_sets.find(handle);
        // The handles are copied out because erasing the entry destroys its vector. A handle that
        // heads no set is removed as a single scene graph.
        const std::vector<uint32_t> handles =
            set != m_sets.end() ? set->second : std::vector<uint32_t>{handle};
        // The entry goes before the service is looked up, so the record is dropped even when there
        // is no service left to remove the graphs from.
        if (set != m_sets.end()) m_sets.erase(set);
        if (SceneGraphService* scenes = Scenes())
            for (uint32_t each : handles) scenes->RemoveSceneGraph(each);
    }
    // The id is returned only when the entity it names can be found now, so the caller never gets
    // a reference to something already gone. GetPropertyValue returns 0 for success; a failed
    // read, a null reference and a dead target all give 0.
    TQChordNameEntity GetEntityRef(TQChordNameEntity entity, uint32_t property) override {
        tun::Entity* found = Find(entity);
        tun::EntityID id = 0;
        if (found == nullptr ||
            found->GetPropertyValue(property, &id, tun::EntityRefType::kDataType) != 0)
            return 0;
        return Find(id) != nullptr ? id : 0;
    }
    KyAVObject* GetSceneGraphOfEntity(TQChordNameEntity entity) override {
        SceneGraphService* scenes = Scenes();
        return scenes != nullptr && Find(entity) != nullptr
                   ? scenes->GetSceneGraphFromEntity(entity)
                   : nullptr;
    }
    void ResetActor(TQChordNameEntity entity) override {
        if (tun::IActorAnimation* actor = Actor(entity)) actor->Reset();
    }
    void SetTargetAnimation(TQChordNameEntity entity, const char* animation) override {
        tun::IActorAnimation* actor = Actor(entity);
        if (actor == nullptr || animation == nullptr) return;
        // An animation name the actor has no sequence for leaves its present target in place.
        const uint32_t id = actor->GetSequenceID(tov::utf8string(animation));
        if (id != tun::kNoSequence) actor->SetTargetAnimation(id);
    }

private:
    // The handles of each chord's letters, under the first one's.
    std::map<uint32_t, std::vector<uint32_t>> m_sets;

    static tov::ServiceManager* Services() { return TQMusicService::GetServiceManager(); }
    static SceneGraphService* Scenes() {
        tov::ServiceManager* services = Services();
        return services != nullptr ? services->GetSystemServiceAs<SceneGraphService>() : nullptr;
    }
    // The id 0 stands for "none" and is not looked up.
    static tun::Entity* Find(TQChordNameEntity entity) {
        tov::ServiceManager* services = Services();
        auto* entities =
            services != nullptr ? services->GetSystemServiceAs<tun::EntityManager>() : nullptr;
        return entities != nullptr && entity != 0 ? entities->LookupEntity(tun::EntityID(entity))
                                                  : nullptr;
    }
    // The service is fetched by class id as a plain base pointer, so the cast checks that it
    // really is an animation service. The entity must exist before its actor is asked for.
    static tun::IActorAnimation* Actor(TQChordNameEntity entity) {
        tov::ServiceManager* services = Services();
        tov::IBase* service = services != nullptr
                                  ? services->GetSystemService(tun::kAnimationServiceClassID)
                                  : nullptr;
        auto* animation = dynamic_cast<tun::IAnimationService*>(service);
        return animation != nullptr && Find(entity) != nullptr
                   ? animation->GetActorAnimation(entity)
                   : nullptr;
    }
};

}  // namespace

// Handled in two steps: load and release change m_chordNames itself and work whether or not names
// are loaded, while the other kinds need loaded names and do nothing without them.
void TQSessionMinigameServices::ChordName3D(const MinigameChordNameCall& call) {
    switch (call.kind) {
        case MinigameChordNameCall::kLoad:
            if (call.chords == nullptr) return;
            // The world is made at the first load and is kept on release. The chord names get it
            // by reference, so it must not be replaced while they exist, and its handle sets have
            // to outlast them.
            if (!m_chordWorld) m_chordWorld = std::make_unique<SessionChordNameWorld>();
            // The new names are built before the assignment replaces the old ones, so during a
            // reload both can have scene graphs at once; m_sets keeps them apart by handle.
            m_chordNames = new TQChordName3DUI(*m_chordWorld, call.game, *call.chords);
            return;
        case MinigameChordNameCall::kRelease:
            m_chordNames = nullptr;
            return;
        default:
            break;
    }
    if (m_chordNames == nullptr) return;
    switch (call.kind) {
        case MinigameChordNameCall::kBind:
            // A null name is bound as an empty one, so the string is not built from a null
            // pointer.
            m_chordNames->BindChordName(tov::utf8string(call.name != nullptr ? call.name : ""));
            break;
        case MinigameChordNameCall::kShow:
            m_chordNames->ShowChord();
            break;
        case MinigameChordNameCall::kFlyAway:
            m_chordNames->FlyAway();
            break;
        case MinigameChordNameCall::kFinish:
            m_chordNames->FinishChord();
            break;
        case MinigameChordNameCall::kStep:
            m_chordNames->Update(call.frameTime);
            break;
        default:
            break;
    }
}
