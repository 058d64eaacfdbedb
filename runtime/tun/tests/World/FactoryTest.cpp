// The flat-model and entity factories as the asset loader calls them.
#include <gtest/gtest.h>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "WorldHarness.h"
#include "runtime/tun/Models/FlatModelFactory.h"

namespace {

using namespace tun;
using worldtest::World;

class Factories : public testing::Test {
protected:
    void SetUp() override {
        // Kept as a member because the requests are given only a character pointer into it.
        path = folder.Windows("Vase.flat");
        folder.Write(
            "Vase.flat",
            worldtest::ModelXml("Vase", 33, worldtest::Property("Height", 801, "Float32", "3")));
        modelFactory = new FlatModelFactory(&world.Models());
    }
    template <typename Request>
    tov::SmartPointer<tov::AssetLoadResponse> Load(tov::BaseAssetFactory& factory,
                                                   Request* request) {
        // Takes hold of the raw request before the factory sees it, so callers may pass a fresh
        // object and leave it to this function.
        tov::SmartPointer<tov::AssetLoadRequest> hold(request);
        tov::SmartPointer<tov::AssetLoadResponse> response;
        // The load finishes within the call: the answer is there on return and nothing stays
        // pending, so the tests need no frames.
        EXPECT_EQ(factory.LoadAsset(nullptr, request, &response), tov::kAssetLoadDone);
        EXPECT_EQ(factory.GetPendingCount(), 0u);
        return response;
    }

    // The model factory is given a pointer to this world's models, so the world must outlive it.
    // Being declared first, it is destroyed last.
    World world;
    fv_test::TempFolder folder;
    std::string path;
    tov::SmartPointer<FlatModelFactory> modelFactory;
    // An arbitrary address for the answers. Nothing is posted to it; the test only checks that the
    // response repeats it.
    const tov::Category answerTo{tov::Category::kUsagePrivate, 0, 0x07014001};
};

TEST_F(Factories, TheModelFactoryAnswersWithTheModelOrTheReadFailure) {
    EXPECT_EQ(modelFactory->GetThreadSafety(), tov::kAssetFactoryLoaderThreadOnly);
    auto response =
        Load(*modelFactory, new FlatModelFactoryRequest(MakeFlatModelURN("Vase"), answerTo,
                                                        path.c_str(), true, false, false));
    auto* models = tov::QueryInterfaceAs<FlatModelFactoryResponse>(response.Get());
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(models->GetResult(), tov::kAssetLoadLoaded);
    EXPECT_EQ(models->GetModelName(), "Vase");
    ASSERT_NE(models->GetMainModel(), nullptr);
    EXPECT_EQ(models->GetMainModel()->GetID(), 33u);
    EXPECT_EQ(models->GetResponseCategory(), answerTo);
    // Read, not published: the manager publishes what the answer carries.
    EXPECT_EQ(world.Models().FindModel("Vase"), nullptr);

    auto failed = Load(*modelFactory, new FlatModelFactoryRequest(
                                          MakeFlatModelURN("Gone"), answerTo,
                                          folder.Windows("Gone.flat").c_str(), true, false, false));
    // A missing file still completes with an answer, which reports ParseFailed and carries no
    // models.
    EXPECT_EQ(failed->GetResult(), tov::kAssetLoadParseFailed);
    EXPECT_TRUE(tov::QueryInterfaceAs<FlatModelFactoryResponse>(failed.Get())->GetModels().empty());
}

TEST_F(Factories, TheEntityFactoryMakesTheEntityFromTheModelItRead) {
    // The entity factory reads models through the model factory, so one request yields both the
    // entity and the model it was made from.
    tov::SmartPointer<EntityFactory> entities(new EntityFactory(modelFactory));
    auto response =
        Load(*entities, new EntityFactoryRequest(MakeFlatModelURN("Vase"), answerTo, path.c_str(),
                                                 0xF000000000000123ull, true));
    auto* made = tov::QueryInterfaceAs<EntityFactoryResponse>(response.Get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetResult(), tov::kAssetLoadLoaded);
    ASSERT_NE(made->GetEntity(), nullptr);
    EXPECT_EQ(made->GetEntity()->GetID(), 0xF000000000000123ull);
    EXPECT_EQ(made->GetEntityID(), 0xF000000000000123ull);
    // The answer carries the model along with the entity, so whoever receives it can publish the
    // model too.
    EXPECT_EQ(made->GetModels().size(), 1u);

    auto failed =
        Load(*entities, new EntityFactoryRequest(MakeFlatModelURN("Gone"), answerTo,
                                                 folder.Windows("Gone.flat").c_str(), 7, true));
    auto* none = tov::QueryInterfaceAs<EntityFactoryResponse>(failed.Get());
    EXPECT_EQ(none->GetResult(), tov::kAssetLoadParseFailed);
    EXPECT_EQ(none->GetEntity(), nullptr);
    // A failed answer has no entity but still names the requested id, 7, so it can be matched to
    // its request.
    EXPECT_EQ(none->GetEntityID(), 7u);

    // An answer nobody waits for changes nothing.
    world.Entities().HandleEntityFactoryResponse(made, EntityManager::kOwnCategory);
    // The entity was made by calling the factory directly and the manager never asked for it, so
    // the answer must not enter it there.
    EXPECT_EQ(world.Entities().LookupEntity(0xF000000000000123ull), nullptr);
}

}  // namespace
