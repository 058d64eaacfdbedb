// The post-effect operations of the script built-ins over the manager, and
// the show-light operations over the show-lights system.
#include "Application/Win32/script/ProgramPresentation.h"

#include "game/presentation/render/PostEffectBloomGlow.h"
#include "game/presentation/render/PostEffects.h"
#include "game/presentation/showlights/ShowLightsSystem.h"

namespace {

bool SlotOf(TQPostEffect effect, PostEffectManager::Slot& slot) {
    switch (effect) {
        case TQPostEffect::kBloom: slot = PostEffectManager::kBloom; return true;
        case TQPostEffect::kGlow: slot = PostEffectManager::kGlow; return true;
        case TQPostEffect::kZoomInBlur: slot = PostEffectManager::kZoomInBlur; return true;
        case TQPostEffect::kColorCorrection: slot = PostEffectManager::kColorCorrect; return true;
        case TQPostEffect::kDepthOfField: slot = PostEffectManager::kDepthOfField; return true;
        case TQPostEffect::kDistortion: slot = PostEffectManager::kDistortion; return true;
        case TQPostEffect::kCrowdBlur: slot = PostEffectManager::kCrowdBlur; return true;
        case TQPostEffect::kFurtherA: slot = PostEffectManager::kInverseScreen; return true;
        case TQPostEffect::kFurtherB: slot = PostEffectManager::kCameraFilter; return true;
    }
    return false;
}

bool FadeOf(TQPostValue value, PostEffectManager::FadeId& id) {
    switch (value) {
        case TQPostValue::kBloomA: id = PostEffectManager::kBloomStrengthFade; return true;
        case TQPostValue::kBloomB: id = PostEffectManager::kBloomThresholdFade; return true;
        case TQPostValue::kGlowStrength: id = PostEffectManager::kGlowStrengthFade; return true;
        default: return false;
    }
}

}  // namespace

PostEffectManager* TQProgramPresentation::Manager() const {
    if (m_pkManager != nullptr) return m_pkManager;
    PostEffectsService* service = PostEffectsService::GetInstance();
    return service != nullptr ? service->GetPostEffectManager() : nullptr;
}

bool TQProgramPresentation::HasPostEffects() { return Manager() != nullptr; }

bool TQProgramPresentation::HasEffect(TQPostEffect effect) {
    PostEffectManager* manager = Manager();
    PostEffectManager::Slot slot;
    return manager != nullptr && SlotOf(effect, slot) && manager->GetEffect(slot) != nullptr;
}

bool TQProgramPresentation::IsEffectOn(TQPostEffect effect) {
    PostEffectManager* manager = Manager();
    PostEffectManager::Slot slot;
    PostEffect* found = manager != nullptr && SlotOf(effect, slot) ? manager->GetEffect(slot) : nullptr;
    return found != nullptr && found->IsEnabled();
}

void TQProgramPresentation::SetEffectOn(TQPostEffect effect, bool on) {
    PostEffectManager* manager = Manager();
    PostEffectManager::Slot slot;
    PostEffect* found = manager != nullptr && SlotOf(effect, slot) ? manager->GetEffect(slot) : nullptr;
    if (found != nullptr) found->SetEnabled(on);
}

bool TQProgramPresentation::GetFade(TQPostValue value, TQFadeRecord& record) {
    PostEffectManager* manager = Manager();
    PostEffectManager::FadeId id;
    PostEffectFade* fade = manager != nullptr && FadeOf(value, id) ? manager->FindFade(id) : nullptr;
    if (fade == nullptr) return false;
    record.value = fade->target != nullptr ? *fade->target : fade->rest;
    record.remaining = fade->remaining;
    record.start = fade->start;
    record.target = fade->peak;
    record.end = fade->rest;
    record.rise = fade->in;
    record.hold = fade->hold;
    record.fall = fade->out;
    return true;
}

void TQProgramPresentation::SetFade(TQPostValue value, const TQFadeRecord& record) {
    PostEffectManager* manager = Manager();
    PostEffectManager::FadeId id;
    if (manager == nullptr || !FadeOf(value, id)) return;
    PostEffectFade values;
    values.remaining = record.remaining;
    values.start = record.start;
    values.peak = record.target;
    values.rest = record.end;
    values.in = record.rise;
    values.hold = record.hold;
    values.out = record.fall;
    manager->SetFade(id, values);
}

void TQProgramPresentation::SelectEntity(uint64_t entityId) {
    if (PostEffectManager* manager = Manager()) manager->SetEntityID(static_cast<tun::EntityID>(entityId));
}

bool TQProgramPresentation::EnsureShowLights() { return TQShowLightsSystem::GetInstance() != nullptr; }
void TQProgramPresentation::InitShowLights() { TQShowLightsSystem::GetInstance()->Init(); }
void TQProgramPresentation::ClearShowLights() { TQShowLightsSystem::GetInstance()->Clear(); }
void TQProgramPresentation::ResetShowLights() { TQShowLightsSystem::GetInstance()->Reset(); }
void TQProgramPresentation::SetShowRunning(bool running) {
    if (running) {
        TQShowLightsSystem::GetInstance()->StartShow();
    } else {
        TQShowLightsSystem::GetInstance()->StopShow();
    }
}
void TQProgramPresentation::ForceSection(const tov::utf8string& section) {
    TQShowLightsSystem::GetInstance()->ForceSectionSet(section);
}
void TQProgramPresentation::ForceDimmer(float level) { TQShowLightsSystem::GetInstance()->ForceShowLightsDimmer(level); }
