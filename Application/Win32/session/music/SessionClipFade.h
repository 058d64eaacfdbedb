// What the clip-fade effect asks of the session's entities: their scene
// graphs (the scene-graph service's) and the settings entity's slot
// properties. Main thread.
#pragma once

#include "game/presentation/render/ClipFadeEffect.h"

namespace tov {
class ServiceManager;
}

class TQSessionClipFadeScenes : public ITQClipFadeScenes {
public:
    explicit TQSessionClipFadeScenes(tov::ServiceManager* services) : m_services(services) {}

    KyAVObject* GetSceneGraph(tun::EntityID entity) override;
    bool ReadFloat(tun::EntityID entity, uint32_t property, float& value) override;
    bool ReadAssetURN(tun::EntityID entity, uint32_t property, std::string& urn) override;
    bool ReadPoint3(tun::EntityID entity, uint32_t property, float (&value)[3]) override;

private:
    tov::ServiceManager* m_services;  // not owned
};
