// The session's localization: the music service's object is the run's, it
// starts once the Flash UI service's loader exists, the table entities bring
// and take away their tables, and the Flash UI service installs its
// translator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Application/Win32/session/music/SessionHelpers.h"
#include "Application/Win32/tests/SessionTestSupport.h"
#include "engine/main/object/KySharedObject.h"
#include "game/presentation/localization/Localization.h"
#include "game/ui/manager/KyGFxManager.h"
#include "game/ui/service/GFxService.h"
#include "platform/uikit/Kit.h"
#include "tov/Assets/Loading/GenericAssetLoadResponse.h"
#include "tov/Memory/Memory.h"

namespace {

// The Flash UI service with a movie manager of the test's and none of its
// own set-up (no renderer, no window).
class ReadyFlash : public GFxService {
public:
    int32_t OnPreInit() override { return tov::kPreInitSucceeded; }
    int32_t OnInit() override { return tov::kStepComplete; }
    int32_t OnTick() override { return tov::kStepPending; }
    int32_t OnShutdown() override { return tov::kStepComplete; }
};

// The flat model of table entities and its asset-id property.
constexpr uint32_t kTableModel = 0x363B66AB;
constexpr uint32_t kTableAssetProperty = 0xEBECFB0E;

class SessionLocalization : public sessiontest::SessionWorld {
protected:
    void SetUp() override {
        SessionWorld::SetUp();
        world.AddModel(gameworld::Model(
            "LocalizationTable", kTableModel,
            gameworld::Property(kTableAssetProperty, "TableAsset", "AssetID", "urn:texts")));
    }
    void TearDown() override {
        if (flash != nullptr) flash->SetMovieManager(nullptr);
        movies = nullptr;
        SessionWorld::TearDown();
    }
    void StartFlash() {
        uikit::Ptr<uikit::D3D9Renderer> kit =
            uikit::Ptr<uikit::D3D9Renderer>::Adopt(uikit::CreateD3D9Renderer());
        movies = KyGFxManager::Create(nullptr, testing::TempDir().c_str(), false, kit.Get(),
                                      nullptr, nullptr);
        ASSERT_NE(movies.Get(), nullptr);
        flash = new ReadyFlash();
        flash->SetMovieManager(movies.Get());
        GFxService::LanguagePort language;
        language.installTranslator = [](uikit::Loader* loader) {
            uikit::Ptr<TQLocalizationTranslator> translator =
                uikit::Ptr<TQLocalizationTranslator>::Adopt(TQLocalization::GetGlobalTranslator());
            return TQLocalization::InstallTranslator(loader, translator.Get());
        };
        flash->SetLanguagePort(std::move(language));
        world.services->RegisterSystemService(GFxService::kClassID, flash, 1150);
    }
    size_t TableLocates() const {
        return size_t(std::count(locator->queries.begin(), locator->queries.end(), "urn:texts"));
    }
    // The table file's answer, as the asset factory manager gives it.
    void AnswerTable(const char* text) {
        TQLocalization& texts = *music->GetLocalization();
        const size_t size = std::strlen(text) + 1;
        auto* data = static_cast<uint8_t*>(tov::Malloc(size));
        std::memcpy(data, text, size);
        tov::SmartPointer<tov::GenericAssetLoadResponse> answer(new tov::GenericAssetLoadResponse(
            "urn:texts", texts.GetLoadCategory(), 0, "texts.csv", false, uint32_t(size), data));
        texts.HandleAssetLoadResponse(answer.Get(), texts.GetLoadCategory());
    }

    KyPointer<KyGFxManager> movies;
    tov::SmartPointer<ReadyFlash> flash;
};

TEST_F(SessionLocalization, TheMusicServicesObjectIsTheRunsAndGivesTheGlobalTranslator) {
    TQLocalization* texts = music->GetLocalization();
    ASSERT_NE(texts, nullptr);
    uikit::Ptr<TQLocalizationTranslator> global =
        uikit::Ptr<TQLocalizationTranslator>::Adopt(TQLocalization::GetGlobalTranslator());
    ASSERT_NE(global.Get(), nullptr);
    TQLocalizationTranslator* own = texts->GetTranslator();
    EXPECT_EQ(own, global.Get());
    own->Release();
}

TEST_F(SessionLocalization, TheTablesWaitForTheFlashServiceThenFollowTheirEntities) {
    Announce();
    tun::EntityPtr table = world.Spawn("LocalizationTable");
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 3; ++i) Frame();
    // No Flash UI loader yet: the localization waits, and so does the table.
    EXPECT_FALSE(music->GetLocalization()->IsInitialised());
    EXPECT_EQ(TableLocates(), 0u);

    StartFlash();
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_TRUE(music->GetLocalization()->IsInitialised());
    // Asked for once, though the entity came before the session listened.
    EXPECT_EQ(TableLocates(), 1u);
    AnswerTable("5,Five [1]\n");
    EXPECT_STREQ(TQLocalize("$[5]x", "!").c_str(), "Five !");

    // The Flash UI service installs the session's translator over the kit's.
    uikit::Loader* loader = movies->GetLoader();
    ASSERT_NE(loader, nullptr);
    EXPECT_TRUE(flash->InstallTranslator());
    EXPECT_FALSE(flash->InstallTranslator());
    auto* installed = static_cast<uikit::Translator*>(loader->GetState(uikit::kStateTranslator));
    uikit::Ptr<TQLocalizationTranslator> global =
        uikit::Ptr<TQLocalizationTranslator>::Adopt(TQLocalization::GetGlobalTranslator());
    EXPECT_EQ(installed, global.Get());
    std::string out;
    ASSERT_NE(installed, nullptr);
    EXPECT_TRUE(installed->Translate("$[5]x|?", &out));
    EXPECT_EQ(out, "Five ?");

    // The entity goes: its table goes; back again, the file is asked again.
    ASSERT_TRUE(world.entities->RemoveEntity(table.Get()));
    Frame();
    EXPECT_STREQ(TQLocalize("$[5]x").c_str(), "#5#x");
    table = world.Spawn("LocalizationTable");
    Frame();
    EXPECT_EQ(TableLocates(), 2u);
    AnswerTable("5,Five again\n");
    EXPECT_STREQ(TQLocalize("$[5]x").c_str(), "Five again");
}

}  // namespace
