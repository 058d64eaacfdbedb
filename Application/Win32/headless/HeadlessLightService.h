// The game light service of a headless build: it keeps which entities and
// nodes have their lights added, and lights nothing. Main thread.
#pragma once

#include <cstdint>
#include <set>

#include "runtime/tun/Ids.h"
#include "tov/Services/ISystemService.h"

class HeadlessLightService : public tov::ISystemService {
    TOV_DECLARE_CLASS(HeadlessLightService, 0x01000615)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 1480;

    HeadlessLightService() { m_priority = kPriority; }

    int32_t OnTick() override { return tov::kStepPending; }
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "TQLightService"; }

    // False when the entity's lights were already (or not) added.
    bool AddEntityLights(tun::EntityID entity);
    bool RemoveEntityLights(tun::EntityID entity);
    size_t GetLitEntityCount() const { return m_litEntities.size(); }

private:
    std::set<tun::EntityID> m_litEntities;
};
