// The game light service of a headless build: the core light service under
// the game's id, with the core's scene-graph-added handler, until the
// game's own light service takes its place. It also keeps which entities
// have their lights added. Main thread.
#pragma once

#include <cstdint>
#include <set>

#include "runtime/tiv/lights/LightService.h"
#include "runtime/tun/Ids.h"

class HeadlessLightService : public LightService {
    TOV_DECLARE_CLASS(HeadlessLightService, 0x01000615)
public:
    HeadlessLightService() : LightService(true) {}

    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "TQLightService"; }

    // False when the entity's lights were already (or not) added.
    bool AddEntityLights(tun::EntityID entity);
    bool RemoveEntityLights(tun::EntityID entity);
    size_t GetLitEntityCount() const { return m_litEntities.size(); }

private:
    std::set<tun::EntityID> m_litEntities;
};
