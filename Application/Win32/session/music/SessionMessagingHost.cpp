// The highway messaging component's host in the session: the entity's movie
// through the Flash UI service; the entity list and shown state through the
// music service.
#include "Application/Win32/session/music/SessionMessagingHost.h"

#include "Application/Win32/session/commands/SessionRegistries.h"
#include "Application/Win32/session/music/MusicService.h"
#include "game/ui/service/GFxActionscript.h"
#include "game/ui/service/GFxModels.h"
#include "runtime/tun/Behavior/BehaviorAPI.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Log/Log.h"

double TQSessionMessagingHost::GetGameTime() {
    return BehaviorAPI::GetGameTime();
}

ITQMessagingHost::MovieState TQSessionMessagingHost::PrepareMovie(tun::Entity& owner) {
    // The model loads its movie once its asset is answered; until then the
    // messages wait.
    auto* model = dynamic_cast<GFxMovieModel*>(owner.GetBuiltinModel(GFxMovieModel::kModelID));
    if (model == nullptr) return kNoMovie;
    return model->GetMovie() != nullptr ? kMovieLoaded : kMovieLoading;
}

bool TQSessionMessagingHost::InvokeActionscript(tun::EntityID entity, const char* function,
                                               const char* argument) {
    return toskGFx::InvokeActionscript(entity, function, argument);
}

void TQSessionMessagingHost::ShowEntity(tun::Entity& owner, bool shown) {
    if (TQMusicService* session = TQMusicService::GetSession())
        session->SetEntityShown(owner.GetID(), shown);
}

void TQSessionMessagingHost::JoinEntityList(tun::Entity& owner) {
    if (TQMusicService* session = TQMusicService::GetSession())
        session->GetRegistries().AddEntityToList(&owner);
}

void TQSessionMessagingHost::LeaveEntityList(tun::Entity& owner) {
    if (TQMusicService* session = TQMusicService::GetSession())
        session->GetRegistries().RemoveEntityFromList(&owner);
}

// Sequences wait for the animation service's actors.
int32_t TQSessionMessagingHost::FindSequence(tun::Entity&, const char*) {
    return kNoSequence;
}
