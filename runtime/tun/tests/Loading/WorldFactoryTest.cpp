// The world factory's steps, called directly; locator answers given by hand.
#include <gtest/gtest.h>

#include "../World/WorldHarness.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "runtime/tun/Messages/WorldFactoryMessages.h"
#include "runtime/tun/Models/FlatModelFactory.h"
#include "runtime/tun/World/WorldFactory.h"
#include "tools/worldgen/WorldWriter.h"

namespace {

using namespace tun;

// Stands in for the step that asks a locator. The override only notes the URN, so nothing answers
// by itself and a load that needs a model stays pending until the test calls Answer.
class LocatingWorldFactory : public WorldFactory {
public:
    using WorldFactory::WorldFactory;
    std::vector<std::string> locates;

protected:
    void RequestLocate(tov::AssetFactoryManager*, const tov::utf8string& urn) override {
        locates.push_back(urn.c_str());
    }
};

class WorldFactorySteps : public testing::Test {
protected:
    // Sets up two of the three cases a block can meet: "Known" is already among the world's
    // models, while "Unknown" exists only as a file in the folder. The third, "Lost", is in
    // neither place.
    void SetUp() override {
        world.AddModel(worldgen::WriteFlatModel({"Known", 81, {}, {}, {}}));
        folder.Write("Unknown.flat", worldgen::WriteFlatModel({"Unknown", 82, {}, {}, {}}));
        models = new FlatModelFactory(&world.Models());
        factory = new LocatingWorldFactory(models);
    }
    // Writes the text before building the request, since the request carries only the path and the
    // factory reads the file from there.
    tov::SmartPointer<WorldFactoryRequest> Request(const std::string& name,
                                                   const std::string& text) {
        folder.Write(name, text);
        return new WorldFactoryRequest(name.c_str(), WorldFactory::kWorldLoadCategory,
                                       folder.Windows(name).c_str(), true, false, false);
    }
    // The answer and the number of calls it took.
    std::pair<tov::SmartPointer<WorldFactoryResponse>, int> Run(WorldFactoryRequest* request) {
        // LoadAsset is a step function that has to be called again with the same request until it
        // says done. Ten calls bound the loop, so a load that gets stuck yields {nullptr, 0} and
        // fails the caller's null check instead of hanging.
        for (int call = 1; call <= 10; ++call) {
            tov::SmartPointer<tov::AssetLoadResponse> response;
            if (factory->LoadAsset(nullptr, request, &response) == tov::kAssetLoadDone) {
                // A finished request must leave no entry behind in the factory.
                EXPECT_EQ(factory->GetPendingCount(), 0u);
                return {tov::QueryInterfaceAs<WorldFactoryResponse>(response.Get()), call};
            }
        }
        return {nullptr, 0};
    }
    // Plays the locator's answer. An empty path gives an answer with no location, which is how a
    // model that cannot be found is reported.
    void Answer(const std::string& urn, const std::string& path) {
        tov::SmartPointer<tov::AssetLocatorResponse> answer(new tov::AssetLocatorResponse());
        answer->SetURI(urn.c_str());
        if (!path.empty()) answer->AddLocation("urn:uuid:2", "", "", "", path.c_str(), "urn:llid:");
        factory->HandleAssetLocatorResponse(answer, WorldFactory::kOwnCategory);
    }

    worldtest::World world;
    fv_test::TempFolder folder;
    tov::SmartPointer<FlatModelFactory> models;
    tov::SmartPointer<LocatingWorldFactory> factory;
};

TEST_F(WorldFactorySteps, KnownModelsNeedNoLocatorAndTheTextComesWhole) {
    const std::string text = worldgen::WriteBlock({{"Known", worldgen::DataIdText(1), "1", {}}});
    auto [answer, calls] = Run(Request("Known.xblock", text));
    ASSERT_NE(answer, nullptr);
    // The first call does not finish even though nothing has to be located; the second one
    // delivers the block.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(factory->locates.empty());
    EXPECT_EQ(answer->GetResult(), tov::kAssetLoadLoaded);
    ASSERT_EQ(answer->GetDataSize(), text.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer->GetData()), answer->GetDataSize()),
              text);
    // The buffer holds a zero byte just past the text, and GetDataSize does not count it.
    EXPECT_EQ(answer->GetData()[answer->GetDataSize()], 0);
    EXPECT_TRUE(answer->GetModelResponses().empty());
}

TEST_F(WorldFactorySteps, UnknownModelsAreLocatedAndLoaded) {
    const std::string text = worldgen::WriteBlock({{"Known", worldgen::DataIdText(1), "1", {}},
                                                   {"Unknown", worldgen::DataIdText(2), "1", {}},
                                                   {"Lost", worldgen::DataIdText(3), "1", {}}});
    // The request is kept in a variable because the direct calls and Run below must all continue
    // the same load.
    auto request = Request("Mixed.xblock", text);
    tov::SmartPointer<tov::AssetLoadResponse> response;
    EXPECT_EQ(factory->LoadAsset(nullptr, request, &response), tov::kAssetLoadProgress);
    // The URNs come in alphabetical order, not in the order of the block, which names Unknown
    // before Lost. Known is not asked for.
    EXPECT_EQ(factory->locates, (std::vector<std::string>{"urn:corvanta-flat-model:Lost",
                                                          "urn:corvanta-flat-model:Unknown"}));
    // With both answers still open, another call only reports waiting and sends no result.
    EXPECT_EQ(factory->LoadAsset(nullptr, request, &response), tov::kAssetLoadWait);
    // The answers arrive in the reverse of the order asked, so they have to be matched by URN.
    Answer("urn:corvanta-flat-model:Unknown", folder.Windows("Unknown.flat"));
    Answer("urn:corvanta-flat-model:Lost", "");
    auto [answer, calls] = Run(request);
    ASSERT_NE(answer, nullptr);
    // The lost model fails the block; the other one is still loaded.
    EXPECT_EQ(answer->GetResult(), 8);
    // Known is not listed here because it was not loaded for this block.
    ASSERT_EQ(answer->GetModelResponses().size(), 1u);
    EXPECT_EQ((*answer->GetModelResponses().begin())->GetModelName(), "Unknown");
}

TEST_F(WorldFactorySteps, FilesThatAreNoBlocksGiveTheirResults) {
    struct Row {
        const char* name;
        std::string text;
        int32_t result;
    };
    const Row rows[] = {
        {"empty", "", tov::kAssetLoadParseFailed},
        {"only a game", "<game/>", tov::kAssetLoadParseFailed},
        {"not XML", "<game><entitySet>", tov::kAssetLoadParseFailed},
        {"tool settings",
         "<game><toolSettings/><entitySet><entity modelName=\"Known\"/></entitySet></game>",
         tov::kAssetLoadParseFailed},
    };
    // These files fail on the first call, before any wait for models, and carry no data. The tool
    // settings row shows that a valid entity set with a known model does not rescue the file.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto [answer, calls] = Run(Request(std::string(row.name) + ".xblock", row.text));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(answer->GetResult(), row.result);
        EXPECT_EQ(answer->GetDataSize(), 0u);
    }
    // This path was never written, so opening fails. An existing file of no bytes, the first row
    // above, counts as a parse failure instead.
    tov::SmartPointer<WorldFactoryRequest> missing(
        new WorldFactoryRequest("Gone", WorldFactory::kWorldLoadCategory,
                                folder.Windows("Gone.xblock").c_str(), true, false, false));
    EXPECT_EQ(Run(missing).first->GetResult(), tov::kAssetLoadOpenFailed);
}

}  // namespace
