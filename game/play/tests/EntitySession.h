// A session that only knows its entity manager (and keeps the player slot
// and the selected-range start a split game sets), for games tested on
// their entities.
#pragma once

#include "game/play/GameSession.h"

namespace tun {
class EntityManager;
}

class EntitySession : public IGameSession {
public:
    tun::EntityManager* GetEntityManager() const override { return entities; }
    float GetNow() const override { return 0.0f; }
    double GetMasterTime() const override { return 0.0; }
    bool IsSimpleUnitTest() const override { return false; }
    bool IsAdvancedUnitTest() const override { return false; }
    void ArmTestTiming(float, float) override {}
    bool IsUnitTestPlayOver(double) const override { return false; }
    void SetCurrentPlayerSlot(int32_t value) override { slot = value; }
    int32_t GetCurrentPlayerSlot() const override { return slot; }
    void SetSelectedRangeStart(int32_t index) override { rangeStart = index; }

    tun::EntityManager* entities = nullptr;
    int32_t slot = 0;
    int32_t rangeStart = 7;  // anything but -1 before a game sets it
};
