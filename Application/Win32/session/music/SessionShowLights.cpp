// The session's show-light port and tick.
#include "Application/Win32/session/music/SessionShowLights.h"

#include <memory>

#include "game/play/SongGame.h"
#include "game/presentation/showlights/ShowLightSets.h"
#include "game/presentation/showlights/ShowLightsRenderer.h"
#include "game/presentation/showlights/SongGameShowLights.h"
#include "runtime/tiv/camera/CameraService.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "tov/Services/ServiceManager.h"

namespace {

// The lights' actors are the animation service's: sequence ids and the
// sequences played come from there.
class LightsSessionPort : public ITQShowLightsSession {
public:
    bool IsPaused() const override { return paused; }
    tun::EntityManager* GetEntityManager() const override { return entities; }
    // Looks the service up on each call instead of keeping it, and gives null when there is no
    // service manager or the service is of another type.
    tun::IAnimationService* GetAnimationService() const override {
        tov::IBase* service = services != nullptr ? services->GetSystemService(tun::kAnimationServiceClassID) : nullptr;
        return dynamic_cast<tun::IAnimationService*>(service);
    }
    bool paused = false;
    tun::EntityManager* entities = nullptr;
    tov::ServiceManager* services = nullptr;
};

// A function-local static, so the raw pointer handed to SetSession stays valid between songs; the
// start and the tick only refill its fields.
LightsSessionPort& LightsPort() {
    static LightsSessionPort port;
    return port;
}

// The lights' scenes from the scene-graph service; the camera of the
// render frame's background view is the camera background's scene camera.
class LightsScenePort : public ITQShowLightsScene {
public:
    KyAVObject* GetSceneRoot(tun::EntityID light) override {
        auto* scenes = services != nullptr ? services->GetSystemServiceAs<SceneGraphService>() : nullptr;
        return scenes != nullptr ? scenes->GetSceneGraphFromEntity(light) : nullptr;
    }
    KyCamera* GetBackgroundCamera() override {
        // A background id of 0 stands for no camera background, and the lights then get no camera.
        if (services == nullptr || background == 0) return nullptr;
        auto* cameras = dynamic_cast<CameraService*>(services->GetSystemService(CameraService::kClassID));
        CameraService::CameraDataPointer record = cameras != nullptr ? cameras->FindCameraData(background) : nullptr;
        return record != nullptr ? record->GetCamera() : nullptr;
    }
    tov::ServiceManager* services = nullptr;
    tun::EntityID background = 0;
};

LightsScenePort& LightsScene() {
    static LightsScenePort scene;
    return scene;
}

// Made with the system's first show and dropped with the system.
std::unique_ptr<TQShowLightsRenderer>& LightsRenderer() {
    // The system gets only a raw pointer to this renderer, so the owner here must not let go of it
    // while the system lives.
    static std::unique_ptr<TQShowLightsRenderer> renderer;
    return renderer;
}

TQSongGameShowLights& LightsGame() {
    static TQSongGameShowLights game;
    return game;
}

// Wires the system to its two ports and its renderer before a show. It runs for each song start,
// so it has to be repeatable: the ports are refilled and the presenter is set again.
TQShowLightsSystem* AttachLights(tov::ServiceManager* services, tun::EntityManager* entities) {
    TQShowLightsSystem* system = TQShowLightsSystem::GetInstance();
    if (system == nullptr) return nullptr;
    LightsPort().entities = entities;
    LightsPort().services = services;
    system->SetSession(&LightsPort());
    LightsScene().services = services;
    // The renderer is made once and reused by later songs. Its scene is set only here, which is
    // enough because the scene port is a static whose address does not change.
    if (LightsRenderer() == nullptr) {
        LightsRenderer() = std::make_unique<TQShowLightsRenderer>();
        LightsRenderer()->SetScene(&LightsScene());
    }
    system->SetPresenter(LightsRenderer().get());
    return system;
}

// Runs a component's ResolveReferences the way the venue's set-up does.
template <typename Component>
void ResolveLightReferences(tun::Entity* entity) {
    // Entities without the component are passed over silently, so the callers can run this over
    // the whole entity list without sorting it first.
    tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(Component::kClassID);
    if (Component* component = tov::QueryInterfaceAs<Component>(found.Get())) {
        // The two component types name their resolve step differently. With if constexpr only the
        // branch that fits is instantiated, so a component needs just the method of its own
        // branch.
        if constexpr (std::is_same_v<Component, TQSLSequence>) {
            component->ResolveBehaviors();
        } else {
            component->ResolveSequences();
        }
    }
}

}  // namespace

// Refreshes all that the system reads through its ports, then steps it. The refresh comes first so
// that Update works with this frame's pause flag, services and camera.
void TQTickSessionShowLights(bool paused, tov::ServiceManager* services, tun::EntityManager* entities,
                             TQGame* current, tun::EntityID backgroundCamera, float timeStep) {
    TQShowLightsSystem* system = TQShowLightsSystem::FindInstance();
    if (system == nullptr) return;
    LightsPort().paused = paused;
    LightsPort().entities = entities;
    LightsPort().services = services;
    system->SetSession(&LightsPort());
    LightsScene().services = services;
    LightsScene().background = backgroundCamera;
    // The cast gives null for a game of another kind as well as for no game. The system is then
    // told there is no current game, instead of being given the adapter with an empty song behind
    // it.
    auto* song = dynamic_cast<TQGame_PlaySong*>(current);
    LightsGame().SetGame(song);
    system->SetCurrentGame(song != nullptr ? &LightsGame() : nullptr);
    system->Update(timeStep);
}

void TQStartSessionShowLights(tov::ServiceManager* services, tun::EntityManager* entities) {
    // The ports are wired even when entities is null; only the resolving and the show itself are
    // left out then.
    TQShowLightsSystem* system = AttachLights(services, entities);
    if (system == nullptr || entities == nullptr) return;
    // Sequences first: a set keeps the sequences it resolves.
    for (tun::Entity* e = entities->GetFirstEntity(); e != nullptr; e = entities->GetNextEntity(e)) {
        ResolveLightReferences<TQSLSequence>(e);
    }
    // A second full walk is needed because the entity order is arbitrary: in a single walk a set
    // could come up before a sequence it refers to had been resolved.
    for (tun::Entity* e = entities->GetFirstEntity(); e != nullptr; e = entities->GetNextEntity(e)) {
        ResolveLightReferences<TQSLSectionSet>(e);
    }
    // Init and StartShow come after both walks, when sequences and sets have their references.
    system->Init();
    system->StartShow();
}

void TQClearSessionShowLights() {
    if (TQShowLightsSystem* system = TQShowLightsSystem::FindInstance()) {
        // The show is stopped before its content is cleared. The system and its renderer stay,
        // ready for the next song.
        system->StopShow();
        system->Clear();
    }
}

void TQDestroySessionShowLights() {
    LightsGame().SetGame(nullptr);
    // The system goes before the renderer, since it holds the renderer's raw pointer as its
    // presenter. Clearing the services afterwards makes the ports answer null to service lookups
    // until a new start fills them.
    TQShowLightsSystem::DestroyInstance();
    LightsRenderer().reset();
    LightsScene().services = nullptr;
    LightsPort().services = nullptr;
}
