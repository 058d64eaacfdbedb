// The shader factory's registered shaders, name mappings and library
// registries, and the material registry.
#include <atomic>
#include <thread>
#include <vector>

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/TestShaderFactory.h"

namespace {

// A factory of no renderer: the abstract operations answer nothing.
using TestFactory = kytest::TestShaderFactory;

// The registries are reached through static functions, so these tests share them instead of owning
// one each. They use different names to stay apart, and the first test needs to start while no
// factory exists.
class ShaderFactoryTest : public kytest::EngineTest {};

TEST_F(ShaderFactoryTest, ShadersRegisterOncePerNameAndKind) {
    // Without a factory there is nowhere to register, and the call answers false.
    EXPECT_FALSE(KyShaderFactory::RegisterShader("Skin", 1, 0, nullptr));
    KyPointer<TestFactory> factory = new TestFactory();
    ASSERT_EQ(KyShaderFactory::GetInstance(), factory.Get());
    int marker = 0;
    EXPECT_TRUE(KyShaderFactory::RegisterShader("Skin", 1, 4, &marker));
    // The same name and kind only adds a reference: the count becomes 2, and the first call's 4
    // and &marker stay in place of 9 and null. The different kind on the next line is refused and
    // adds no reference.
    EXPECT_TRUE(KyShaderFactory::RegisterShader("Skin", 1, 9, nullptr));
    EXPECT_FALSE(KyShaderFactory::RegisterShader("Skin", 2, 0, nullptr));
    KyShaderFactory::ShaderRecord* record = KyShaderFactory::FindShader("Skin");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetRefCount(), 2u);
    uint32_t value = 0;
    void* pointer = nullptr;
    ASSERT_TRUE(KyShaderFactory::GetShaderInfo("Skin", value, pointer));
    EXPECT_EQ(value, 4u);
    EXPECT_EQ(pointer, &marker);

    EXPECT_FALSE(KyShaderFactory::ReleaseShader("Unknown"));
    // Releases pair with successful registrations. After the first of two the record is still
    // found; the second removes it.
    EXPECT_TRUE(KyShaderFactory::ReleaseShader("Skin"));
    EXPECT_NE(KyShaderFactory::FindShader("Skin"), nullptr);
    EXPECT_TRUE(KyShaderFactory::ReleaseShader("Skin"));
    EXPECT_EQ(KyShaderFactory::FindShader("Skin"), nullptr);

    factory->AddNameMapping("Water_Shader", "Ocean");
    KyFixedString target;
    // Name mappings ignore case, unlike the library creator names tested below.
    ASSERT_TRUE(KyShaderFactory::FindNameMapping("WATER_SHADER", target));
    EXPECT_STREQ(target.GetText(), "Ocean");
    EXPECT_FALSE(factory->UnloadShaderByName("", 0));
    // Records still registered go with the factory.
    EXPECT_TRUE(KyShaderFactory::RegisterShader("Left", 0, 0, nullptr));
    // Drops the test's hold on the factory, whose end must also clear the static instance.
    factory = nullptr;
    EXPECT_EQ(KyShaderFactory::GetInstance(), nullptr);
}

// Distinct functions are needed because a creator is removed by its address. CreateB alone returns
// false, and none of the three writes the library output.
bool CreateA(KyRenderer*, uint32_t, const char* const*, bool, KyShaderLibrary*&) { return true; }
bool CreateB(KyRenderer*, uint32_t, const char* const*, bool, KyShaderLibrary*&) { return false; }
bool CreateC(KyRenderer*, uint32_t, const char* const*, bool, KyShaderLibrary*&) { return true; }

TEST_F(ShaderFactoryTest, LibraryCreatorsAreFoundByExactNameAndRemovedByFunction) {
    KyShaderFactory::RegisterLibraryCreator("fx", &CreateA);
    KyShaderFactory::RegisterLibraryCreator("binary", &CreateB);
    KyShaderFactory::RegisterLibraryCreator("hlsl", &CreateC);
    // Registering the same name and function again adds nothing, so the count stays at 3.
    KyShaderFactory::RegisterLibraryCreator("binary", &CreateB);
    ASSERT_EQ(KyShaderFactory::GetLibraryCreatorCount(), 3u);
    KyShaderLibrary* library = nullptr;
    // The true result is CreateC's own, passed through. The upper-case spelling finds no creator
    // and fails.
    EXPECT_TRUE(KyShaderFactory::CreateLibraryByName("hlsl", nullptr, 0, nullptr, false, library));
    EXPECT_FALSE(KyShaderFactory::CreateLibraryByName("HLSL", nullptr, 0, nullptr, false, library));
    KyShaderFactory::UnregisterLibraryCreator(&CreateB);
    ASSERT_EQ(KyShaderFactory::GetLibraryCreatorCount(), 2u);
    // Removing the middle creator closes the gap and keeps the order: "hlsl" moves from index 2 to
    // 1.
    EXPECT_EQ(KyShaderFactory::GetLibraryCreator(1), &CreateC);
    EXPECT_STREQ(KyShaderFactory::GetLibraryCreatorName(1), "hlsl");
}

class CountingMaterial : public KyMaterial {
public:
    explicit CountingMaterial(const char* name) : KyMaterial(name) {}
    bool IsShaderUpToDate(const KyShader*, const KyRenderObject*, const KyPropertyState*,
                          const KyDynamicEffectState*, uint32_t) const override {
        return true;
    }
    KyShader* GetShaderForObject(const KyRenderObject*, const KyPropertyState*,
                                 const KyDynamicEffectState*, uint32_t) override {
        return nullptr;
    }
    // Counts calls, so the test can tell how many materials an unload reached.
    void ReleaseShaders() override { ++released; }
    int released = 0;
};

TEST_F(ShaderFactoryTest, MaterialsAreFoundByNameWhileTheyLive) {
    EXPECT_EQ(KyMaterial::GetMaterial(KyFixedString()), nullptr);
    EXPECT_EQ(KyMaterial::GetMaterial(""), nullptr);
    // Runs before this test has made a material; the call only has to return.
    KyMaterial::UnloadShadersForAllMaterials();
    KyPointer<CountingMaterial> earlier = new CountingMaterial("Wood");
    KyPointer<CountingMaterial> later = new CountingMaterial("Wood");
    KyPointer<CountingMaterial> other = new CountingMaterial("Metal");
    EXPECT_EQ(KyMaterial::GetMaterial("Wood"), later.Get());
    KyMaterial::UnloadShadersForAllMaterials();
    // Three materials are alive but only two names are registered. "Wood" leads to the later one,
    // so the replaced material is not reached and the sum is 2, not 3.
    EXPECT_EQ(later->released + other->released + earlier->released, 2);
    // The later material took the name over: the earlier one's end leaves it.
    earlier = nullptr;
    EXPECT_EQ(KyMaterial::GetMaterial("Wood"), later.Get());
    later = nullptr;
    EXPECT_EQ(KyMaterial::GetMaterial("Wood"), nullptr);
    EXPECT_EQ(KyMaterial::GetMaterial("Metal"), other.Get());
}

TEST_F(ShaderFactoryTest, AFindOrCreateBetweenWriterLocksMakesOneMaterial) {
    // Sized before the threads start and never resized, so each thread can write its own slot. The
    // slots also keep the new material alive until the lookup after the join.
    std::vector<KyPointer<CountingMaterial>> made(4);
    std::atomic<int> creations{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&made, &creations, t] {
            // The lock has to span the lookup and the creation. Taken separately for each, two
            // threads could both see null and both create. GetMaterial and the constructor run
            // while this thread holds it, so any locking of their own must let the holder in
            // again.
            KyMaterial::LockRegistryForWrite();
            if (KyMaterial::GetMaterial("Shared") == nullptr) {
                made[t] = new CountingMaterial("Shared");
                ++creations;
            }
            KyMaterial::UnlockRegistryForWrite();
        });
    }
    // The threads use locals of this test by reference and must end before those are read or
    // destroyed.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(creations.load(), 1);
    EXPECT_NE(KyMaterial::GetMaterial("Shared"), nullptr);
}

}  // namespace
