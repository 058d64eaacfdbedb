// The script built-ins' post-effect operations over the manager, the debug
// cameras over the game camera service and the show-light operations over
// the show-lights system.
#include "Application/Win32/script/ProgramPresentation.h"

#include "Application/Win32/session/music/MusicService.h"
#include "game/presentation/cameras/CameraService.h"
#include "game/presentation/cameras/CameraSession.h"
#include "tov/Services/ServiceManager.h"

#include "game/presentation/render/PostEffectBloomGlow.h"
#include "game/presentation/render/PostEffectFinish.h"
#include "game/presentation/render/PostEffects.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionCrowd.h"
#include "game/presentation/crowd/CrowdSystem.h"
#include "game/presentation/showlights/ShowLightsSystem.h"

namespace {

// Answers false for an effect with no case here and then leaves slot unwritten. The callers
// declare slot without a value, so they may read it only behind a true answer; the && chains in
// HasEffect, IsEffectOn and SetEffectOn keep that order, with the manager's null test first.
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

// Six values have a fade in the manager. The zoom amounts fall to the default, which is why
// GetFade and SetFade ask IsZoomAmount before they come here; id stays unwritten on false.
bool FadeOf(TQPostValue value, PostEffectManager::FadeId& id) {
    switch (value) {
        case TQPostValue::kBloomA: id = PostEffectManager::kBloomStrengthFade; return true;
        case TQPostValue::kBloomB: id = PostEffectManager::kBloomThresholdFade; return true;
        case TQPostValue::kGlowStrength: id = PostEffectManager::kGlowStrengthFade; return true;
        case TQPostValue::kSaturation: id = PostEffectManager::kSaturationFade; return true;
        case TQPostValue::kDepthStrength: id = PostEffectManager::kDOFStrengthFade; return true;
        case TQPostValue::kDepthFocus: id = PostEffectManager::kDOFFocalFade; return true;
        default: return false;
    }
}

// A slot outside 1..3 reaches no player record; the service refuses it,
// and so does the narrowing here (a negative slot must not wrap onto one).
bool PlayerOf(int32_t slot, uint16_t& player) {
    // The test runs on the signed value, before the narrowing: -65535 and 65537 would both become
    // 1 as uint16_t and reach player 1.
    if (slot < 1 || slot > static_cast<int32_t>(TQCameraService::kPlayerCount)) return false;
    player = static_cast<uint16_t>(slot);
    return true;
}

// The zoom-in blur's amounts are its parameters a and b, set at once (no
// fade of their own).
PostEffectZoomInBlur* ZoomOf(PostEffectManager* manager) {
    // dynamic_cast gives null for a null pointer too, so no manager, an empty slot and an effect
    // of another type all come out as null, and the callers need one test.
    return manager != nullptr ? dynamic_cast<PostEffectZoomInBlur*>(manager->GetEffect(PostEffectManager::kZoomInBlur))
                              : nullptr;
}

bool IsZoomAmount(TQPostValue value) {
    return value == TQPostValue::kZoomAmountA || value == TQPostValue::kZoomAmountB;
}

}  // namespace

// A manager given through SetManager wins. Otherwise the service is asked anew at each call and
// nothing is kept, so a service that appears later is found; callers must expect null.
PostEffectManager* TQProgramPresentation::Manager() const {
    if (m_pkManager != nullptr) return m_pkManager;
    PostEffectsService* service = PostEffectsService::GetInstance();
    return service != nullptr ? service->GetPostEffectManager() : nullptr;
}

bool TQProgramPresentation::HasPostEffects() { return Manager() != nullptr; }

// False can mean no manager, an effect without a slot, or an empty slot.
bool TQProgramPresentation::HasEffect(TQPostEffect effect) {
    PostEffectManager* manager = Manager();
    PostEffectManager::Slot slot;
    return manager != nullptr && SlotOf(effect, slot) && manager->GetEffect(slot) != nullptr;
}

// A missing effect reads as off; HasEffect tells the two cases apart.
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

// On false the record is left as the caller passed it. On true it comes from one of two sources:
// the zoom blur's parameters, which stand still, or a fade of the manager with its times and
// levels.
bool TQProgramPresentation::GetFade(TQPostValue value, TQFadeRecord& record) {
    PostEffectManager* manager = Manager();
    if (IsZoomAmount(value)) {
        PostEffectZoomInBlur* zoom = ZoomOf(manager);
        if (zoom == nullptr) return false;
        const PostEffectZoomInBlur::Parameters& now = zoom->GetParameters();
        // The reset gives the remaining time, rise, hold and fall TQFadeRecord's defaults. An
        // amount of 2 then reads as value, start, target and end all 2.
        record = TQFadeRecord();
        record.value = record.start = record.target = record.end = value == TQPostValue::kZoomAmountA ? now.a : now.b;
        return true;
    }
    PostEffectManager::FadeId id;
    PostEffectFade* fade = manager != nullptr && FadeOf(value, id) ? manager->FindFade(id) : nullptr;
    if (fade == nullptr) return false;
    // The names cross here: the fade's target points at the live value, while the record's target
    // takes the fade's peak and its end the fade's rest. A fade bound to no live value reports its
    // rest.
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
    if (IsZoomAmount(value)) {
        // Where the record settles; a value that is no number is refused.
        if (PostEffectZoomInBlur* zoom = ZoomOf(manager)) {
            // SetParameters takes the whole set, so the current one is read first; writing a fresh
            // set would lose the other amount and the centre in c and d.
            PostEffectZoomInBlur::Parameters values = zoom->GetParameters();
            (value == TQPostValue::kZoomAmountA ? values.a : values.b) = record.end;
            zoom->SetParameters(values);
        }
        // Zoom amounts leave here even without a zoom effect, since FadeOf knows no id for them.
        return;
    }
    PostEffectManager::FadeId id;
    if (manager == nullptr || !FadeOf(value, id)) return;
    // The reverse of GetFade's mapping: target goes to peak, end to rest, rise to in and fall to
    // out. The record's value is not passed on, and the fade's target pointer is not set here, so
    // a change to one mapping needs the same change in the other.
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

// Without a manager the selection is dropped; it is not kept for a manager that comes later.
void TQProgramPresentation::SelectEntity(uint64_t entityId) {
    if (PostEffectManager* manager = Manager()) manager->SetEntityID(static_cast<tun::EntityID>(entityId));
}

// (0, 0) answers for a missing effect and may also be a real centre; HasEffect(kZoomInBlur) tells
// them apart.
tov::Point2 TQProgramPresentation::GetZoomCentre() {
    PostEffectZoomInBlur* zoom = ZoomOf(Manager());
    if (zoom == nullptr) return {0.0f, 0.0f};
    return {zoom->GetParameters().c, zoom->GetParameters().d};
}

void TQProgramPresentation::SetZoomCentre(const tov::Point2& centre) {
    PostEffectZoomInBlur* zoom = ZoomOf(Manager());
    if (zoom == nullptr) return;
    // Copy, change and write back, as in SetFade, so that the amounts a and b survive a move of
    // the centre.
    PostEffectZoomInBlur::Parameters values = zoom->GetParameters();
    values.c = centre.x;
    values.d = centre.y;
    zoom->SetParameters(values);
}

// The manager holds one colour fade with three levels and one set of times, while the script's
// record has a full fade for each channel. The loop spreads the one over the three; on false the
// record is untouched.
bool TQProgramPresentation::GetColorFade(TQColorFadeRecord& record) {
    PostEffectManager* manager = Manager();
    const PostEffectColorFade* fade = manager != nullptr ? manager->FindColorFade() : nullptr;
    if (fade == nullptr) return false;
    // The order ties the record's channels to the fade's arrays: 0 is red, 1 green, 2 blue.
    // SetColorFade must use the same order.
    TQFadeRecord* channels[3] = {&record.red, &record.green, &record.blue};
    for (int c = 0; c < 3; ++c) {
        TQFadeRecord& channel = *channels[c];
        // The fade's target points at the first of three values in a row, so target[c] is the live
        // value of channel c.
        channel.value = fade->target != nullptr ? fade->target[c] : fade->rest[c];
        // All three channels get the same times, so a record read here and handed to SetColorFade,
        // which takes red's, keeps them.
        channel.remaining = fade->remaining;
        channel.start = fade->start[c];
        channel.target = fade->peak[c];
        channel.end = fade->rest[c];
        channel.rise = fade->in;
        channel.hold = fade->hold;
        channel.fall = fade->out;
    }
    return true;
}

// The three channels share the red channel's times.
void TQProgramPresentation::SetColorFade(const TQColorFadeRecord& record) {
    PostEffectManager* manager = Manager();
    if (manager == nullptr) return;
    PostEffectColorFade values;
    const TQFadeRecord* channels[3] = {&record.red, &record.green, &record.blue};
    for (int c = 0; c < 3; ++c) {
        values.start[c] = channels[c]->start;
        values.peak[c] = channels[c]->target;
        values.rest[c] = channels[c]->end;
    }
    // With a red rise of 1 and a green rise of 2, all three channels rise in 1.
    values.remaining = record.red.remaining;
    values.in = record.red.rise;
    values.hold = record.red.hold;
    values.out = record.red.fall;
    manager->SetColorFade(values);
}

TQDepthParameters TQProgramPresentation::GetDepthParameters() {
    TQDepthParameters parameters;
    PostEffectManager* manager = Manager();
    // Without the depth-of-field effect the caller gets the default parameters, which look no
    // different from values that were read.
    if (manager == nullptr || manager->GetEffect(PostEffectManager::kDepthOfField) == nullptr) return parameters;
    const PostEffectManager::DepthRange& range = manager->GetDepthRange();
    parameters.nearValue = range.nearPlane;
    parameters.farValue = range.farFade;
    parameters.third = range.rangeW;
    parameters.splitA = range.nearBlur;
    parameters.splitB = range.farBlur;
    return parameters;
}

void TQProgramPresentation::SetDepthParameters(const TQDepthParameters& parameters) {
    PostEffectManager* manager = Manager();
    if (manager == nullptr) return;
    // Starts from the range in force, so a part of it that the script's parameters do not carry
    // keeps its value. The five assignments mirror those in GetDepthParameters and must stay
    // paired with them.
    PostEffectManager::DepthRange range = manager->GetDepthRange();
    range.nearPlane = parameters.nearValue;
    range.farFade = parameters.farValue;
    range.rangeW = parameters.third;
    range.nearBlur = parameters.splitA;
    range.farBlur = parameters.splitB;
    manager->SetDepthRange(range);
}

void TQProgramPresentation::SetDepthDiagnostic(bool on) {
    if (PostEffectManager* manager = Manager()) manager->DOFDiagnostic(on);
}

// Works as Manager does: the service given through SetCameraService wins, otherwise it is looked
// up at each call, here through the session's service manager, and may be null.
TQCameraService* TQProgramPresentation::Cameras() const {
    if (m_pkCameras != nullptr) return m_pkCameras;
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    return services != nullptr ? services->GetSystemServiceAs<TQCameraService>() : nullptr;
}

// A slot that PlayerOf refuses is dropped without a sign to the script. The 0 in player is never
// passed on, because PlayerOf writes 1 or more whenever it answers true.
void TQProgramPresentation::SetDebugCameraModelName(int32_t slot, const tov::utf8string& name) {
    uint16_t player = 0;
    if (TQCameraService* cameras = Cameras(); cameras != nullptr && PlayerOf(slot, player))
        cameras->SetDebugCameraModelName(player, name);
}

// False covers a missing service and a refused slot as well as the service's own no.
bool TQProgramPresentation::ActivateDebugCamera(int32_t slot) {
    uint16_t player = 0;
    TQCameraService* cameras = Cameras();
    return cameras != nullptr && PlayerOf(slot, player) && cameras->ActivateDebugCamera(player);
}

// The built-in ends the override itself, answering whether the game's camera
// came back.
bool TQProgramPresentation::DeactivateDebugCamera(int32_t slot) {
    uint16_t player = 0;
    TQCameraService* cameras = Cameras();
    return cameras != nullptr && PlayerOf(slot, player) && cameras->CommitPendingCamera(player);
}

bool TQProgramPresentation::IsDebugCameraActive(int32_t slot) {
    uint16_t player = 0;
    TQCameraService* cameras = Cameras();
    return cameras != nullptr && PlayerOf(slot, player) && cameras->IsDebugCameraActive(player);
}

void TQProgramPresentation::SetDebugCameraEnabled(int32_t slot, bool enabled) {
    uint16_t player = 0;
    TQCameraService* cameras = Cameras();
    if (cameras == nullptr || !PlayerOf(slot, player)) return;
    if (enabled) {
        cameras->EnableDebugCamera(player);
    } else {
        cameras->DisableDebugCamera(player);
    }
}

// Reaches the service's DisableDebugCamera, not its CommitPendingCamera as DeactivateDebugCamera
// does, and has no answer for the script.
void TQProgramPresentation::DisableDebugCamera(int32_t slot) {
    SetDebugCameraEnabled(slot, false);
}

// 0 stands for no entity: no service, a refused slot or no record for the player.
uint64_t TQProgramPresentation::GetDebugCameraEntity(int32_t slot) {
    uint16_t player = 0;
    TQCameraService* cameras = Cameras();
    const TQCameraService::PlayerCameras* record =
        cameras != nullptr && PlayerOf(slot, player) ? cameras->GetPlayer(player) : nullptr;
    return record != nullptr ? record->debugCameraId : 0;
}

// The same lookup as GetDebugCameraEntity, but it reads the camera that is active for the player,
// whichever that is.
uint64_t TQProgramPresentation::GetSlotCameraEntity(int32_t slot) {
    uint16_t player = 0;
    TQCameraService* cameras = Cameras();
    const TQCameraService::PlayerCameras* record =
        cameras != nullptr && PlayerOf(slot, player) ? cameras->GetPlayer(player) : nullptr;
    return record != nullptr ? record->activeCameraId : 0;
}

// This goes to the camera session and not through Cameras(), so a service set with
// SetCameraService has no effect on it.
void TQProgramPresentation::SetCameraBackground(uint64_t entityId) {
    if (ITQCameraSession* session = TQGetCameraSession()) session->SetCameraBackground(entityId);
}

//===-- The crowd ---------------------------------------------------------===//

bool TQProgramPresentation::HasCrowd() { return TQSessionCrowd() != nullptr; }
void TQProgramPresentation::CreateFans(int32_t crowdType) { TQCreateSessionCrowdFans(crowdType); }
void TQProgramPresentation::AttachCrowdScene() { TQActivateSessionCrowd(); }
void TQProgramPresentation::ClearCrowd() { TQClearSessionCrowd(); }
// The built-ins ask HasCrowd first; the crowd then exists.
void TQProgramPresentation::DeleteFans() { TQSessionCrowd()->DeleteFans(); }
// Like DeleteFans, this and the calls below that reach through TQSessionCrowd() use the crowd
// without a null test, so HasCrowd must have answered true first. The calls to free functions here
// do not dereference it themselves.
void TQProgramPresentation::RestartFans() { TQSessionCrowd()->RestartFans(); }
void TQProgramPresentation::RegisterCrowdHandler(uint64_t entityId) {
    TQMusicService* session = TQMusicService::GetSession();
    // Without a session the registration still runs, with a null entity manager.
    TQRegisterSessionCrowdHandler(session != nullptr ? session->GetEntityManager() : nullptr, entityId);
}
void TQProgramPresentation::UnregisterCrowdHandler(uint64_t entityId) { TQUnregisterSessionCrowdHandler(entityId); }
void TQProgramPresentation::UpdateExcitement(float delta) { TQSessionCrowd()->UpdateCrowdExcitement(delta); }
void TQProgramPresentation::SetDensityCaps(float a, float) { TQSessionCrowd()->SetDensityCap(a); }
// The crowd's call takes three values; the middle one is fixed at 0 and the script's second lands
// in the third place.
void TQProgramPresentation::RequestClapping(float a, float b) { TQSessionCrowd()->RequestClapping(a, 0.0f, b); }
void TQProgramPresentation::SetStreamingSuspended(bool suspended) {
    TQSessionCrowd()->SetStreamingStopped(suspended);
}

// Must have answered true before the show-light operations below, since they use the instance
// without a test.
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
