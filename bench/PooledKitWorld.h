// A highway kit world whose despawned entities wait in their model's pool
// and come back as they were, for benchmarks that must spawn nothing new
// once warm: `created` counts the entities made.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/presentation/tests/KitWorld.h"

namespace bench {

class PooledKitWorld : public hwtest::KitWorld {
public:
    tun::EntityID SpawnFromPool(uint32_t model) override {
        std::vector<tun::EntityID>& free = m_free[model];
        if (free.empty()) {
            ++created;
            const tun::EntityID id = KitWorld::SpawnFromPool(model);
            Made(id);
            return id;
        }
        const tun::EntityID id = free.back();
        free.pop_back();
        At(id).despawned = false;
        return id;
    }
    // Names are not kept: a benchmark's list of them would grow every frame.
    tun::EntityID SpawnByModelName(const std::string&) override { return SpawnFromPool(0x0BADBEEF); }
    void Despawn(tun::EntityID id) override {
        auto found = entities.find(id);
        if (found == entities.end() || found->second.despawned) return;
        found->second.despawned = true;
        m_free[found->second.model].push_back(id);
    }
    int created = 0;

protected:
    // An entity just made (not one back from its pool).
    virtual void Made(tun::EntityID) {}

private:
    std::map<uint32_t, std::vector<tun::EntityID>> m_free;
};

}  // namespace bench
