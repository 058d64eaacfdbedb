// What the game's effects (trails, the background board) ask of the
// services around them: the message service they subscribe with, the asset
// locator that finds their textures and the scene-graph service that holds
// their objects. The running program's world goes through a service
// manager; tests and tools give their own. Main thread only.
#pragma once

#include <cstdint>

#include "tov/Messages/Category.h"
#include "tov/Strings/utf8string.h"

class KyAVObject;
namespace tov {
class IBase;
class ServiceManager;
}  // namespace tov

// The switches of a scene graph, in the scene-graph service's order.
struct TQSceneSwitches {
    bool visible = true;
    bool rendered = true;
    bool option1 = false;
    bool option2 = false;
    bool option3 = false;
};

class ITQEffectWorld {
public:
    virtual ~ITQEffectWorld() = default;
    // The subscriber hears messages of the category (one reference held);
    // false without a message service.
    virtual bool Subscribe(tov::IBase* subscriber, const tov::Category& category) = 0;
    virtual void Unsubscribe(tov::IBase* subscriber, const tov::Category& category) = 0;
    // Asks where the asset is; the answer comes on the category. False when
    // nothing can answer.
    virtual bool Locate(const tov::utf8string& asset, const tov::Category& reply) = 0;
    // A scene graph of its own for the root; its handle, 0 when refused.
    virtual uint32_t AddSceneGraph(KyAVObject* root, const TQSceneSwitches& switches) = 0;
    virtual void RemoveSceneGraph(uint32_t handle) = 0;
};

// The world over the services of a manager (message service, asset
// locator, scene-graph service); each call finds the service it needs.
class TQServiceEffectWorld final : public ITQEffectWorld {
public:
    // Null: the running session's manager, found at each call through the
    // finder the session installs.
    explicit TQServiceEffectWorld(tov::ServiceManager* services = nullptr) : m_services(services) {}

    bool Subscribe(tov::IBase* subscriber, const tov::Category& category) override;
    void Unsubscribe(tov::IBase* subscriber, const tov::Category& category) override;
    bool Locate(const tov::utf8string& asset, const tov::Category& reply) override;
    uint32_t AddSceneGraph(KyAVObject* root, const TQSceneSwitches& switches) override;
    void RemoveSceneGraph(uint32_t handle) override;

private:
    tov::ServiceManager* Services() const;
    tov::ServiceManager* m_services;
};

// The world effects use when they are made: the installed one, else the
// session's services.
ITQEffectWorld& TQGetEffectWorld();
// Null goes back to the session's services.
void TQSetEffectWorld(ITQEffectWorld* world);
// The installed world, or null when effects use their services.
ITQEffectWorld* TQGetInstalledEffectWorld();
// How a world over no manager of its own finds the running session's: the
// session installs its finder when it starts and takes it away when it ends
// (the effects sit below the session and cannot name it). Null finds none.
void TQSetEffectSessionServices(tov::ServiceManager* (*find)());
