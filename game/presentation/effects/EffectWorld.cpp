// The effects' world over a service manager.
#include "game/presentation/effects/EffectWorld.h"

#include "engine/main/scene/KyAVObject.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "tov/Assets/AssetID.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Passes the effects' requests on to the message, asset locator and scene-graph services. Each
// call looks its service up again, so a service that is absent yields false, 0 or no action.
// Effects reach this through TQGetEffectWorld, which prefers an installed world and otherwise
// hands out one shared object that asks the session's finder for the manager. Both file-level
// pointers are plain and unowned, so whoever sets them must reset them before their target goes
// away.
ITQEffectWorld* s_installedWorld = nullptr;
tov::ServiceManager* (*s_sessionServices)() = nullptr;

}  // namespace

tov::ServiceManager* TQServiceEffectWorld::Services() const {
    // A manager given at construction wins over the session's. The finder may itself return null,
    // which is why the callers test the result.
    if (m_services != nullptr) return m_services;
    return s_sessionServices != nullptr ? s_sessionServices() : nullptr;
}

bool TQServiceEffectWorld::Subscribe(tov::IBase* subscriber, const tov::Category& category) {
    tov::ServiceManager* services = Services();
    auto* messages = services != nullptr ? services->GetSystemServiceAs<tov::MessageService>() : nullptr;
    if (messages == nullptr) return false;
    messages->Subscribe(subscriber, &category, 0, false);
    return true;
}

void TQServiceEffectWorld::Unsubscribe(tov::IBase* subscriber, const tov::Category& category) {
    tov::ServiceManager* services = Services();
    auto* messages = services != nullptr ? services->GetSystemServiceAs<tov::MessageService>() : nullptr;
    if (messages != nullptr) messages->Unsubscribe(subscriber, &category, false);
}

bool TQServiceEffectWorld::Locate(const tov::utf8string& asset, const tov::Category& reply) {
    tov::ServiceManager* services = Services();
    // The cast turns both a missing service and one of another type into null, so they end in the
    // same false.
    auto* locator = services != nullptr ? dynamic_cast<tov::IAssetLocatorService*>(
                                              services->GetSystemService(tov::kAssetLocatorServiceClassID))
                                        : nullptr;
    return locator != nullptr && locator->Locate(asset, reply, 0);
}

uint32_t TQServiceEffectWorld::AddSceneGraph(KyAVObject* root, const TQSceneSwitches& switches) {
    tov::ServiceManager* services = Services();
    auto* scenes = services != nullptr ? services->GetSystemServiceAs<SceneGraphService>() : nullptr;
    // 0 reports the refusal, and RemoveSceneGraph ignores that same value, so a caller may hand
    // back whatever it got.
    if (scenes == nullptr || root == nullptr) return 0;
    return scenes->CreateSceneGraph({KyPointer<KyObject>(root)}, switches.visible, switches.rendered,
                                    switches.option1, switches.option2, switches.option3);
}

void TQServiceEffectWorld::RemoveSceneGraph(uint32_t handle) {
    tov::ServiceManager* services = Services();
    auto* scenes = services != nullptr ? services->GetSystemServiceAs<SceneGraphService>() : nullptr;
    if (scenes != nullptr && handle != 0) scenes->RemoveSceneGraph(handle);
}

ITQEffectWorld& TQGetEffectWorld() {
    // Built without a manager, so this one object follows the session as finders come and go.
    static TQServiceEffectWorld session;
    return s_installedWorld != nullptr ? *s_installedWorld : session;
}

void TQSetEffectWorld(ITQEffectWorld* world) {
    s_installedWorld = world;
}

ITQEffectWorld* TQGetInstalledEffectWorld() {
    return s_installedWorld;
}

void TQSetEffectSessionServices(tov::ServiceManager* (*find)()) {
    s_sessionServices = find;
}
