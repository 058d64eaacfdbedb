// Factory shutdowns on the loader thread that unregister further factories
// while the main thread keeps ticking.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "AssetLoadingHarness.h"

using namespace assetloadtest;

namespace {

constexpr int kChildren = 9;

// Indices 0 to 8 give ids 0x07F30100 to 0x07F30108, distinct because a category accepts only one
// factory.
tov::Category ChildCategory(int index) {
    return tov::Category(tov::Category::kUsagePrivate, 0x0AB, 0x07F30100 + uint32_t(index));
}

// Unregisters the factories it owns from its own Shutdown.
class OwningFactory : public ScriptedFactory {
public:
    // Safety 2 makes this a loader-thread factory, so its Shutdown, and the unregistering in it,
    // run there.
    OwningFactory() : ScriptedFactory(2) {}
    void Shutdown() override {
        ScriptedFactory::Shutdown();
        // These nine calls re-enter the manager while it is still shutting the owner down.
        for (int i = 0; i < kChildren; ++i)
            tov::AssetFactoryManager::UnregisterAssetFactory(ChildCategory(i));
    }
};

TEST(AssetFactoryManagerRace, AShutdownThatUnregistersMoreFactoriesShutsEachDownOnce) {
    ManualTime time;
    LoadingHarness harness;
    ASSERT_TRUE(harness.Start());
    std::vector<tov::SmartPointer<ScriptedFactory>> children;
    for (int i = 0; i < kChildren; ++i) {
        children.push_back(new ScriptedFactory(2));
        ASSERT_TRUE(tov::AssetFactoryManager::RegisterAssetFactory(ChildCategory(i), children[i]));
    }
    tov::SmartPointer<OwningFactory> owner = new OwningFactory();
    ASSERT_TRUE(tov::AssetFactoryManager::RegisterAssetFactory(LoadingHarness::kResponses, owner));

    ASSERT_EQ(tov::AssetFactoryManager::UnregisterAssetFactory(LoadingHarness::kResponses).Get(),
              owner.Get());
    // Waits for at least one call each, not exactly one, so a repeated Shutdown ends the wait and
    // fails the exact counts below.
    auto allShutDown = [&] {
        for (const auto& child : children)
            if (child->shutdownCalls.load() == 0) return false;
        return owner->shutdownCalls.load() != 0;
    };
    ASSERT_TRUE(harness.RunUntil(allShutDown));
    harness.Stop();

    // Counted after Stop, so that a second Shutdown arriving during it would show too.
    EXPECT_EQ(owner->shutdownCalls.load(), 1);
    // The one reference left is the test's own pointer: the manager has dropped its share.
    EXPECT_EQ(owner->GetRefCount(), 1);
    for (int i = 0; i < kChildren; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(children[i]->shutdownCalls.load(), 1);
        EXPECT_NE(children[i]->shutdownThread.load(), std::this_thread::get_id());
        EXPECT_EQ(children[i]->GetRefCount(), 1);
        EXPECT_EQ(tov::AssetFactoryManager::FindFactory(ChildCategory(i)), nullptr);
    }
}

}  // namespace
