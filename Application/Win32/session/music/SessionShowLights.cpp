// The session's show-light port and tick.
#include "Application/Win32/session/music/SessionShowLights.h"

#include "game/play/SongGame.h"
#include "game/presentation/showlights/ShowLightSets.h"
#include "game/presentation/showlights/SongGameShowLights.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"

namespace {

class SessionPort : public ITQShowLightsSession {
public:
    bool IsPaused() const override { return paused; }
    tun::EntityManager* GetEntityManager() const override { return entities; }
    bool paused = false;
    tun::EntityManager* entities = nullptr;
};

SessionPort& Port() {
    static SessionPort port;
    return port;
}

TQSongGameShowLights& Game() {
    static TQSongGameShowLights game;
    return game;
}

TQShowLightsSystem* Attach(tun::EntityManager* entities) {
    TQShowLightsSystem* system = TQShowLightsSystem::GetInstance();
    if (system == nullptr) return nullptr;
    Port().entities = entities;
    system->SetSession(&Port());
    return system;
}

// Runs a component's ResolveReferences the way the venue's set-up does.
template <typename Component>
void Resolve(tun::Entity* entity) {
    tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(Component::kClassID);
    if (Component* component = tov::QueryInterfaceAs<Component>(found.Get())) {
        if constexpr (std::is_same_v<Component, TQSLSequence>) {
            component->ResolveBehaviors();
        } else {
            component->ResolveSequences();
        }
    }
}

}  // namespace

void TQTickSessionShowLights(bool paused, tun::EntityManager* entities, TQGame* current, float timeStep) {
    TQShowLightsSystem* system = TQShowLightsSystem::FindInstance();
    if (system == nullptr) return;
    Port().paused = paused;
    Port().entities = entities;
    system->SetSession(&Port());
    auto* song = dynamic_cast<TQGame_PlaySong*>(current);
    Game().SetGame(song);
    system->SetCurrentGame(song != nullptr ? &Game() : nullptr);
    system->Update(timeStep);
}

void TQStartSessionShowLights(tun::EntityManager* entities) {
    TQShowLightsSystem* system = Attach(entities);
    if (system == nullptr || entities == nullptr) return;
    // Sequences first: a set keeps the sequences it resolves.
    for (tun::Entity* e = entities->GetFirstEntity(); e != nullptr; e = entities->GetNextEntity(e)) {
        Resolve<TQSLSequence>(e);
    }
    for (tun::Entity* e = entities->GetFirstEntity(); e != nullptr; e = entities->GetNextEntity(e)) {
        Resolve<TQSLSectionSet>(e);
    }
    system->Init();
    system->StartShow();
}

void TQClearSessionShowLights() {
    if (TQShowLightsSystem* system = TQShowLightsSystem::FindInstance()) {
        system->StopShow();
        system->Clear();
    }
}

void TQDestroySessionShowLights() {
    Game().SetGame(nullptr);
    TQShowLightsSystem::DestroyInstance();
}
