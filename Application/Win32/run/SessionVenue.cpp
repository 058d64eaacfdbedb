// The venue port's post-effect calls.
#include "Application/Win32/run/SessionVenue.h"

#include "game/presentation/render/PostEffects.h"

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
    const tun::EntityID entity = m_entitySource ? m_entitySource() : tun::kInvalidEntityID;
    if (manager != nullptr && entity != tun::kInvalidEntityID) manager->BindEntity(entity);
}

void TQSessionVenue::ReleasePostEffectEntities() {
    if (PostEffectManager* manager = Manager()) manager->ReleaseEntities();
}
