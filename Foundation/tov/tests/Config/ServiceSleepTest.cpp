// The service manager reads its pause after each frame from a real
// configuration manager.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tov/Config/ConfigManager.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Records its pauses instead of sleeping; a loop that never ends aborts.
class PauseRecordingManager : public tov::ServiceManager {
public:
    void RunOnce() override {
        if (++frames > 1000) {
            std::fprintf(stderr, "the service loop ran away\n");
            std::abort();
        }
        tov::ServiceManager::RunOnce();
    }
    std::vector<uint32_t> pauses;
    int frames = 0;

protected:
    void SystemSleep(uint32_t milliseconds) override { pauses.push_back(milliseconds); }
};

// Asks the manager to shut down on its third tick.
class StopAfterThreeTicks : public tov::ISystemService {
    TOV_DECLARE_CLASS(StopAfterThreeTicks, 0xE0FC0001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override {
        if (++m_ticks == 3) GetManager()->Shutdown(0);
        return tov::kStepPending;
    }

private:
    int m_ticks = 0;
};
TOV_IMPLEMENT_CLASS(StopAfterThreeTicks, tov::ISystemService)

TEST(ServiceManagerConfiguration, SleepComesFromTheConfiguration) {
    struct Case {
        std::vector<const char*> arguments;
        bool paused;     // any pause call after the first frame
        uint32_t pause;  // and then its length
    };
    const Case cases[] = {
        {{"fretvault", "ServiceManager.Sleep=-1"}, false, 0},
        {{"fretvault", "ServiceManager.Sleep=7"}, true, 7},
        {{"fretvault", "ServiceManager.Sleep="}, true, 0},  // empty keeps the default
        {{"fretvault"}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        tov::SmartPointer<PauseRecordingManager> manager(new PauseRecordingManager());
        tov::SmartPointer<tov::ConfigManager> config(new tov::ConfigManager(
            "", static_cast<int32_t>(c.arguments.size()), c.arguments.data(), false));
        ASSERT_NE(manager->RegisterSystemServiceDefault(tov::IConfigManager::kClassID, config), 0);
        EXPECT_EQ(manager->GetSystemServiceAs<tov::IConfigManager>(), config.Get());
        ASSERT_NE(manager->RegisterSystemServiceDefault(StopAfterThreeTicks::kClassID,
                                                        new StopAfterThreeTicks()),
                  0);
        manager->Run();
        // The first frame's pause comes before the configuration is read.
        ASSERT_FALSE(manager->pauses.empty());
        EXPECT_EQ(manager->pauses.front(), 0u);
        const std::vector<uint32_t> later(manager->pauses.begin() + 1, manager->pauses.end());
        const size_t expectedCount = c.paused ? manager->frames - 1 : 0;
        EXPECT_EQ(later, std::vector<uint32_t>(expectedCount, c.pause));
        EXPECT_EQ(manager->GetSleepMs(), c.paused ? c.pause : tov::kNoSleep);
        manager->Shutdown(0);
    }
}

}  // namespace
