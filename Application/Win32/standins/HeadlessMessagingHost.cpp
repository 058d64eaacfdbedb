// The highway messaging component's host: the entity's movie through the
// Flash UI service; the entity list and shown state through the session.
#include "Application/Win32/standins/HeadlessMessagingHost.h"

#include "Application/Win32/session/commands/SessionRegistries.h"
#include "Application/Win32/session/music/MusicService.h"
#include "game/ui/service/GFxActionscript.h"
#include "game/ui/service/GFxModels.h"
#include "runtime/tun/Behavior/BehaviorAPI.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Log/Log.h"

double HeadlessMessagingHost::GetGameTime() {
    return BehaviorAPI::GetGameTime();
}

ITQMessagingHost::MovieState HeadlessMessagingHost::PrepareMovie(tun::Entity& owner) {
    // The model loads its movie once its asset is answered; until then the
    // messages wait.
    auto* model = dynamic_cast<GFxMovieModel*>(owner.GetBuiltinModel(GFxMovieModel::kModelID));
    if (model == nullptr) return kNoMovie;
    return model->GetMovie() != nullptr ? kMovieLoaded : kMovieLoading;
}

bool HeadlessMessagingHost::InvokeActionscript(tun::EntityID entity, const char* function,
                                               const char* argument) {
    return toskGFx::InvokeActionscript(entity, function, argument);
}

void HeadlessMessagingHost::ShowEntity(tun::Entity& owner, bool shown) {
    if (TQMusicService* session = TQMusicService::GetSession())
        session->SetEntityShown(owner.GetID(), shown);
}

void HeadlessMessagingHost::JoinEntityList(tun::Entity& owner) {
    if (TQMusicService* session = TQMusicService::GetSession())
        session->GetRegistries().AddEntityToList(&owner);
}

void HeadlessMessagingHost::LeaveEntityList(tun::Entity& owner) {
    if (TQMusicService* session = TQMusicService::GetSession())
        session->GetRegistries().RemoveEntityFromList(&owner);
}

int32_t HeadlessMessagingHost::FindSequence(tun::Entity&, const char*) {
    return kNoSequence;
}
