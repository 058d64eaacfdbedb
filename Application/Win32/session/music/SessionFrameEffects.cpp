/*
 * Gives the render frame's effects host three callbacks through which it reaches the running game,
 * the services and the Direct3D 9 renderer. Two of them capture the service manager as a bare
 * pointer and use it at each call, so the manager must outlive them. Game, settings entity and
 * renderer are looked up anew on each call, so one that appears after the install is still found.
 */
#include "Application/Win32/session/music/SessionFrameEffects.h"

#include "Application/Win32/session/music/MusicService.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "game/play/Game.h"
#include "game/presentation/render/ClipFadeEffect.h"
#include "game/presentation/render/FrameEffectsHost.h"
#include "game/presentation/render/RenderFrame.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Services/ServiceManager.h"

namespace {

constexpr uint32_t kEffectsOffProperty = 0x6C5D34EC;

}  // namespace

void TQInstallFrameEffectHooks(TQRenderFrame& frame, tov::ServiceManager* services) {
    TQFrameEffectsHost* host = frame.GetEffectsHost();
    if (host == nullptr) return;
    host->unplugged = [services] {
        TQGame* game = TQMusicService::GetCurrentGame();
        tun::Entity* entity = game != nullptr ? game->GetGameEntity() : nullptr;
        bool off = false;
        // A result of 0 means the property was read. A failed read and a plain false both fall
        // through to the setting, so either source alone can turn the effects off.
        if (entity != nullptr && entity->GetPropertyValue(kEffectsOffProperty, &off, tun::BooleanType::kDataType) == 0 &&
            off)
            return true;
        auto* config = services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
        return config != nullptr && config->IsTrue("TQ.Profile.ForceUnplugged", false);
    };
    host->clipFadeFloat = [services](uint32_t property, float& value) {
        auto* entities = services != nullptr ? services->GetSystemServiceAs<tun::EntityManager>() : nullptr;
        const tun::EntityID settings = TQClipFadeEffect::Get().GetSettingsEntity();
        tun::Entity* entity =
            entities != nullptr && settings != tun::kInvalidEntityID ? entities->LookupEntity(settings) : nullptr;
        float read = 0.0f;
        if (entity == nullptr || entity->GetPropertyValue(property, &read, tun::Float32Type::kDataType) != 0)
            return false;
        // Written only after a successful read, so on false the caller keeps the value it passed
        // in.
        value = read;
        return true;
    };
    host->colorWriteMask = [](uint32_t mask) {
        auto* renderer = dynamic_cast<KyDX9Renderer*>(KyRenderer::GetRenderer());
        // With no renderer, or one of another class, the cast gives null and the mask is dropped.
        if (KyDX9RenderState* state = renderer != nullptr ? renderer->GetRenderState() : nullptr)
            state->SetRenderState(gpu::D3DRS_COLORWRITEENABLE, mask);
    };
}
