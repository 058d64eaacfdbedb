// The Flash UI service's set-up, settings, overlay step and reload queue,
// and the movie model's property texts, with a render host of the test's
// own on a service manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/system/KyMain.h"
#include "game/ui/service/GFxModels.h"
#include "game/ui/service/GFxService.h"
#include "game/ui/service/GFxValueHandles.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Config/ConfigManager.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Strings/InternedString.h"

namespace {

// The render service as the Flash UI service sees it: a window (once it
// exists), no renderer, a frame to add steps to.
class TestRenderHost final : public tov::ISystemService, public IRenderStepHost {
    TOV_DECLARE_CLASS(TestRenderHost, 0x07002001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    KyRenderer* GetHostRenderer() const override { return nullptr; }
    win32::WindowHandle GetMainRenderWindow() const override { return window; }
    void AddRenderDelegate(IRenderServiceDelegate* delegate) override { delegates.push_back(delegate); }
    void RemoveRenderDelegate(IRenderServiceDelegate*) override { delegates.clear(); }
    KyRenderFrame* GetMainRenderFrame() const override { return frame; }

    win32::WindowHandle window = win32::kNoWindow;
    KyPointer<KyRenderFrame> frame = new KyRenderFrame();
    std::vector<IRenderServiceDelegate*> delegates;
};
TOV_IMPLEMENT_CLASS(TestRenderHost, tov::ISystemService)

// Stands for the flat-model manager's state only.
class TestModelManager final : public tov::ISystemService {
    TOV_DECLARE_CLASS(TestModelManager, 0x07001001)
    TOV_DECLARE_REFCOUNT_PLAIN
};
TOV_IMPLEMENT_CLASS(TestModelManager, tov::ISystemService)

class FlashService : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
    }
    void TearDown() override {
        flash = nullptr;
        host = nullptr;
        services = nullptr;
        GFxWindowProcReset();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // The config with these settings, the host, the model manager and the
    // service, registered and not yet run.
    void Make(std::vector<const char*> settings) {
        settings.insert(settings.begin(), "fretvault");
        services = new tov::ServiceManager();
        config = new tov::ConfigManager("", static_cast<int32_t>(settings.size()), settings.data(), false);
        services->RegisterSystemService(tov::IConfigManager::kClassID, config, 8000);
        host = new TestRenderHost();
        services->RegisterSystemService(TestRenderHost::kClassID, host, 1000);
        models = new TestModelManager();
        services->RegisterSystemService(TestModelManager::kClassID, models, 2300);
        flash = new GFxService();
        services->RegisterSystemService(GFxService::kClassID, flash, GFxService::kApplicationPriority);
    }

    tov::SmartPointer<tov::ServiceManager> services;
    tov::SmartPointer<tov::ConfigManager> config;
    tov::SmartPointer<TestRenderHost> host;
    tov::SmartPointer<TestModelManager> models;
    tov::SmartPointer<GFxService> flash;
};

TEST_F(FlashService, OnlyTrueInAnyCaseSetsARenderFlag) {
    Make({"GFx.EdgeAA=TRUE", "GFx.StrokeHairline=1", "GFx.NoViewCull=yes", "GFx.OptimizeTriangles=True"});
    EXPECT_EQ(GFxService::RenderFlagsOf(*config), GFxService::kFlagEdgeAA | GFxService::kFlagOptimizeTriangles);
}

TEST_F(FlashService, InitWaitsForItsServicesAndTheWindowThenTheFlagsReachTheManager) {
    Make({"GFx.EdgeAA=true"});
    // Registered, not initialised: the service waits.
    EXPECT_EQ(flash->OnInit(), tov::kStepPending);
    services->RunUntilInitialized(TestRenderHost::kClassID);
    services->RunUntilInitialized(TestModelManager::kClassID);
    // No main window yet: the manager exists, the set-up is tried again.
    EXPECT_EQ(flash->OnInit(), tov::kStepPending);
    EXPECT_EQ(GFxWindowProcService(), nullptr);
    host->window = static_cast<win32::WindowHandle>(7);
    EXPECT_EQ(flash->OnInit(), tov::kStepComplete);
    ASSERT_NE(flash->GetMovieManager(), nullptr);
    EXPECT_EQ(flash->GetMovieManager()->GetRenderFlags(), GFxService::kFlagEdgeAA);
    EXPECT_EQ(GFxWindowProcService(), flash.Get());
    ASSERT_EQ(host->delegates.size(), 1u);
    // The host's frame got the overlay step with the overlay click.
    KyTCountedList<KyRenderStep>& steps = host->frame->GetRenderSteps();
    ASSERT_EQ(steps.GetCount(), 1u);
    EXPECT_STREQ(steps.GetAt(0)->GetName(), GFxService::kOverlayStepName);
    auto* step = dynamic_cast<KyClickRenderStep*>(steps.GetAt(0));
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->GetRenderClicks().GetCount(), 1u);
    EXPECT_STREQ(step->GetRenderClicks().GetAt(0)->GetName(), GFxService::kOverlayClickName);
}

TEST_F(FlashService, AnUnknownOverlayStepAnswersFalseAndANamedOneTakesTheClick) {
    Make({"GFx.OverlayRenderStep=Late Step"});
    services->RunUntilInitialized(TestRenderHost::kClassID);
    services->RunUntilInitialized(TestModelManager::kClassID);
    host->window = static_cast<win32::WindowHandle>(7);
    ASSERT_EQ(flash->OnInit(), tov::kStepComplete);
    EXPECT_EQ(host->frame->GetRenderSteps().GetCount(), 0u);  // no such step: nothing drawn by it
    KyPointer<KyRenderFrame> frame = new KyRenderFrame();
    EXPECT_FALSE(flash->AttachRenderFrame(frame));
    KyPointer<KyDefaultClickRenderStep> late = new KyDefaultClickRenderStep();
    late->SetName(KyFixedString(tov::InternedString("Late Step")));
    frame->AppendRenderStep(late);
    EXPECT_TRUE(flash->AttachRenderFrame(frame));
    EXPECT_EQ(late->GetRenderClicks().GetCount(), 1u);
    EXPECT_FALSE(flash->AttachRenderFrame(nullptr));
}

// A movie model that counts its loads.
class CountingMovieModel final : public GFxMovieModel {
public:
    bool LoadMovie() override {
        ++loads;
        return true;
    }
    int loads = 0;
};

TEST_F(FlashService, ASecondReloadLoadsOnlyItsEntity) {
    GFxService service;
    tov::SmartPointer<tun::Entity> first(new tun::Entity(nullptr, 1, true));
    tov::SmartPointer<tun::Entity> second(new tun::Entity(nullptr, 2, true));
    auto* firstModel = new CountingMovieModel();
    auto* secondModel = new CountingMovieModel();
    ASSERT_TRUE(first->AddBuiltinModel(GFxMovieModel::kModelID, firstModel));
    ASSERT_TRUE(second->AddBuiltinModel(GFxMovieModel::kModelID, secondModel));
    service.Reload(first);
    service.RunReloads();
    EXPECT_EQ(firstModel->loads, 1);
    EXPECT_EQ(service.GetReloadQueueSize(), 0u);
    service.Reload(second);
    service.RunReloads();
    EXPECT_EQ(firstModel->loads, 1);
    EXPECT_EQ(secondModel->loads, 1);
    service.RunReloads();  // nothing pending
    EXPECT_EQ(secondModel->loads, 1);
}

TEST(GFxMovieModelText, ScaleModesAndRenderOrders) {
    const std::pair<const char*, uikit::ScaleMode> modes[] = {
        {"NoScale", uikit::kScaleNoScale},   {"ShowAll", uikit::kScaleShowAll}, {"ExactFit", uikit::kScaleExactFit},
        {"NoBorder", uikit::kScaleNoBorder}, {"Stretch", uikit::kScaleNoScale}, {"showall", uikit::kScaleNoScale}};
    for (const auto& [text, mode] : modes) {
        SCOPED_TRACE(text);
        EXPECT_EQ(GFxMovieModel::ScaleModeOf(text), mode);
    }
    const std::pair<const char*, int32_t> orders[] = {{"0x10", 16}, {"12", 12}, {"010", 8}, {"0", 0}};
    for (const auto& [text, order] : orders) {
        SCOPED_TRACE(text);
        int32_t parsed = -1;
        EXPECT_TRUE(GFxMovieModel::ParseRenderOrder(text, &parsed));
        EXPECT_EQ(parsed, order);
    }
    for (const char* refused : {"12abc", "", "-1", " 5", "0x", "99999999999", "1.5"}) {
        SCOPED_TRACE(refused);
        int32_t parsed = -1;
        EXPECT_FALSE(GFxMovieModel::ParseRenderOrder(refused, &parsed));
        EXPECT_EQ(parsed, -1);
    }
}

TEST(GFxValueHandleTable, AHandleFindsItsValueOnlyWhileRegistered) {
    const uint64_t handle = GFxValueHandles::Register(uikit::Value(2.5), 9);
    uint32_t owner = 0;
    const uikit::Value* found = GFxValueHandles::Find(handle, &owner);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetNumber(), 2.5);
    EXPECT_EQ(owner, 9u);
    EXPECT_EQ(GFxValueHandles::Find(handle + 1000), nullptr);  // a forged handle
    GFxValueHandles::Unregister(handle);
    EXPECT_EQ(GFxValueHandles::Find(handle), nullptr);
    EXPECT_NE(GFxValueHandles::Register(uikit::Value(1.0), 9), handle);  // never reused
}

}  // namespace
