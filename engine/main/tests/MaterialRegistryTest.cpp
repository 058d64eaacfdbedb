// The material registry's lock: lookups that need no lock, readers that
// hold a writer back, and a writer that reads and writes again.
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/materials/KyMaterialLibrary.h"
#include "engine/main/tests/KyTestSupport.h"

namespace {

class MaterialRegistryTest : public kytest::EngineTest {};

// A material whose ReleaseShaders can hold the reader lock until told.
class GateMaterial : public KyMaterial {
public:
    explicit GateMaterial(const char* name) : KyMaterial(name) {}
    bool IsShaderUpToDate(const KyShader*, const KyRenderObject*, const KyPropertyState*,
                          const KyDynamicEffectState*, uint32_t) const override {
        return false;
    }
    KyShader* GetShaderForObject(const KyRenderObject*, const KyPropertyState*,
                                 const KyDynamicEffectState*, uint32_t) override {
        return nullptr;
    }
    void ReleaseShaders() override {
        if (!hold) return;
        inside.set_value();
        leave.get_future().wait();
    }
    bool hold = false;
    std::promise<void> inside;
    std::promise<void> leave;
};

TEST_F(MaterialRegistryTest, NullAndEmptyNamesAnswerWithoutTheLock) {
    KyPointer<GateMaterial> material = new GateMaterial("Held");
    std::promise<void> locked, release;
    std::thread writer([&] {
        KyMaterial::LockRegistryForWrite();
        locked.set_value();
        release.get_future().wait();
        KyMaterial::UnlockRegistryForWrite();
    });
    locked.get_future().wait();
    // While another thread writes, a lookup that took the lock would wait;
    // these must answer at once.
    auto lookups = std::async(std::launch::async, [] {
        return KyMaterial::GetMaterial(KyFixedString()) == nullptr &&
               KyMaterial::GetMaterial("") == nullptr;
    });
    const bool answered = lookups.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    release.set_value();
    writer.join();
    ASSERT_TRUE(answered) << "a null or empty name waited for the registry lock";
    EXPECT_TRUE(lookups.get());
    EXPECT_EQ(KyMaterial::GetMaterial("Held"), material.Get());
}

TEST_F(MaterialRegistryTest, AReaderInsideDelaysAWriterUntilItLeaves) {
    KyPointer<GateMaterial> reading = new GateMaterial("Reading");
    reading->hold = true;
    std::thread reader([] { KyMaterial::UnloadShadersForAllMaterials(); });
    reading->inside.get_future().wait();

    std::mutex orderLock;
    std::vector<std::string> order;
    std::promise<void> writerStarted;
    KyPointer<GateMaterial> written;
    std::thread writer([&] {
        writerStarted.set_value();
        written = new GateMaterial("Written");  // the writer lock
        std::lock_guard<std::mutex> guard(orderLock);
        order.push_back("written");
    });
    writerStarted.get_future().wait();
    // Give a broken lock the time to let the writer through.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> guard(orderLock);
        order.push_back("reader leaves");
    }
    reading->leave.set_value();
    reader.join();
    writer.join();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "reader leaves");
    EXPECT_EQ(KyMaterial::GetMaterial("Written"), written.Get());
}

// Two threads ask for a name only a library makes: the library makes it once
// and both get that material, even when the first is slow to make it.
TEST_F(MaterialRegistryTest, AFindOrCreateThroughALibraryMakesOneMaterialForTwoThreads) {
    class SlowLibrary : public KyMaterialLibrary {
    public:
        SlowLibrary() : KyMaterialLibrary(KyFixedString("Slow")) {}
        KyPointer<KyMaterial> CreateMaterial(const KyFixedString& name) override {
            if (made.fetch_add(1) == 0) {
                inside.set_value();
                leave.get_future().wait();
            }
            return new GateMaterial(name.GetText());
        }
        const char* GetMaterialName(uint32_t index) override { return index == 0 ? "Slowly" : nullptr; }
        uint32_t GetMaterialCount() override { return 1; }
        std::atomic<int> made{0};
        std::promise<void> inside;
        std::promise<void> leave;
    };
    KyPointer<SlowLibrary> library = new SlowLibrary();
    KyPointer<KyMaterial> first, second;
    std::thread one([&] { first = KyMaterial::GetOrCreateMaterial(KyFixedString("Slowly")); });
    library->inside.get_future().wait();
    std::promise<void> started;
    std::thread two([&] {
        started.set_value();
        second = KyMaterial::GetOrCreateMaterial(KyFixedString("Slowly"));
    });
    started.get_future().wait();
    // Time for a second thread that was let through to reach the library.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    library->leave.set_value();
    one.join();
    two.join();
    EXPECT_EQ(library->made.load(), 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(second, first);
    EXPECT_EQ(KyMaterial::GetMaterial("Slowly"), first.Get());
}

TEST_F(MaterialRegistryTest, AWriterMayReadAndWriteAgainInsideItsLock) {
    KyMaterial::LockRegistryForWrite();
    EXPECT_EQ(KyMaterial::GetMaterial("Nested"), nullptr);
    KyPointer<GateMaterial> nested = new GateMaterial("Nested");  // the writer lock again
    EXPECT_EQ(KyMaterial::GetMaterial("Nested"), nested.Get());
    KyMaterial::UnlockRegistryForWrite();
    // Released for good: another thread may write now.
    std::thread other([] { KyPointer<GateMaterial> elsewhere = new GateMaterial("Elsewhere"); });
    other.join();
    EXPECT_EQ(KyMaterial::GetMaterial("Elsewhere"), nullptr);
}

}  // namespace
