// The venue port's post-effect calls.
#include "Application/Win32/run/SessionVenue.h"

#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionCrowd.h"
#include "game/presentation/crowd/CrowdSystem.h"

#include "game/presentation/render/PostEffects.h"

// A manager given through SetManager wins. Otherwise the service is asked on every call, so one
// that appears later is picked up; null means that neither is there.
PostEffectManager* TQSessionVenue::Manager() const {
    if (m_pkManager != nullptr) return m_pkManager;
    PostEffectsService* service = PostEffectsService::GetInstance();
    return service != nullptr ? service->GetPostEffectManager() : nullptr;
}

void TQSessionVenue::FadePostEffects(float time, bool in) {
    if (PostEffectManager* manager = Manager()) manager->FadePostEffects(time, in);
}

void TQSessionVenue::ResetPostEffects() {
    if (PostEffectManager* manager = Manager()) manager->ResetPostEffects();
}

void TQSessionVenue::BindPostEffectEntities() {
    PostEffectManager* manager = Manager();
    // An empty std::function throws when called, so it is tested first. An invalid id is never
    // bound.
    const tun::EntityID entity = m_entitySource ? m_entitySource() : tun::kInvalidEntityID;
    if (manager != nullptr && entity != tun::kInvalidEntityID) manager->BindEntity(entity);
}

void TQSessionVenue::ReleasePostEffectEntities() {
    if (PostEffectManager* manager = Manager()) manager->ReleaseEntities();
}

//===-- The crowd ---------------------------------------------------------===//

bool TQSessionVenue::HasCrowd() { return TQFindSessionCrowd() != nullptr; }

bool TQSessionVenue::IsCrowdReady() {
    TQCrowdSystem* crowd = TQFindSessionCrowd();
    // No crowd counts as ready, so a song does not wait for one that will not come; IsCrowdActive
    // answers false in the same case.
    return crowd == nullptr || crowd->IsReady();
}

void TQSessionVenue::StartCrowd() {
    TQMusicService* session = TQMusicService::GetSession();
    // Without a session the call is still made, with a null entity manager.
    TQStartSessionCrowd(session != nullptr ? session->GetEntityManager() : nullptr);
}

bool TQSessionVenue::IsCrowdActive() {
    TQCrowdSystem* crowd = TQFindSessionCrowd();
    return crowd != nullptr && crowd->IsPopulated();
}

void TQSessionVenue::SetCrowdState(int32_t state, float transition) {
    // Without a crowd the state is dropped, not kept for one made later.
    if (TQCrowdSystem* crowd = TQFindSessionCrowd()) crowd->SetCrowdMode(state, transition);
}
