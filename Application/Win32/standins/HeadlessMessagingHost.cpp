// Stand-in of the Flash kit's movie host until the Flash UI kit is built.
// The stand-in movie of the highway messages.
#include "Application/Win32/standins/HeadlessMessagingHost.h"

#include <cinttypes>

#include "Application/Win32/session/commands/SessionRegistries.h"
#include "Application/Win32/session/music/MusicService.h"
#include "runtime/tun/Behavior/BehaviorAPI.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Log/Log.h"

double HeadlessMessagingHost::GetGameTime() {
    return BehaviorAPI::GetGameTime();
}

ITQMessagingHost::MovieState HeadlessMessagingHost::PrepareMovie(tun::Entity&) {
    return kMovieLoaded;
}

bool HeadlessMessagingHost::InvokeActionscript(tun::EntityID entity, const char* function,
                                               const char* argument) {
    TOV_LOG(tov::kLogLvl0, "highway messages: %" PRIx64 " %s %s", uint64_t(entity), function,
            argument);
    return true;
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
