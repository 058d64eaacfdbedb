// The Flash UI service's set-up, settings, overlay step and reload queue,
// and the movie model's property texts, with a render host of the test's
// own on a service manager.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/tov/tests/AssetLoading/AssetLoadingHarness.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/system/KyMain.h"
#include "game/ui/service/GFxModels.h"
#include "game/ui/service/GFxService.h"
#include "game/ui/service/GFxValueHandles.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "tools/movie/MovieWriter.h"
#include "tov/Assets/AssetLocatorDefaults.h"
#include "tov/Assets/AssetLocatorMessages.h"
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
    // The set-up in these tests has to finish without a renderer, so the service may not count on
    // one from its host.
    KyRenderer* GetHostRenderer() const override { return nullptr; }
    win32::WindowHandle GetMainRenderWindow() const override { return window; }
    void AddRenderDelegate(IRenderServiceDelegate* delegate) override { delegates.push_back(delegate); }
    // Drops the whole list whatever the argument is. That is enough here, since a host in these
    // tests serves a single GFxService.
    void RemoveRenderDelegate(IRenderServiceDelegate*) override { delegates.clear(); }
    KyRenderFrame* GetMainRenderFrame() const override { return frame; }

    // Read anew at each GetMainRenderWindow call, so a test can let the window appear between two
    // OnInit calls by setting this field.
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
        // The window procedure keeps the service it was given outside the fixture. Clearing it
        // lets the next test start with none, which the set-up test checks before the window
        // exists.
        GFxWindowProcReset();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // The config with these settings, the host, the model manager and the
    // service, registered and not yet run.
    void Make(std::vector<const char*> settings) {
        // The settings go in as a count and an array of pointers in the manner of main's
        // arguments, so a program name is put in front of them. {"GFx.EdgeAA=true"} becomes two
        // entries, the setting being the second.
        settings.insert(settings.begin(), "fretvault");
        services = new tov::ServiceManager();
        config = new tov::ConfigManager("", static_cast<int32_t>(settings.size()), settings.data(), false);
        services->RegisterSystemService(tov::IConfigManager::kClassID, config, 8000);
        host = new TestRenderHost();
        services->RegisterSystemService(TestRenderHost::kClassID, host, 1000);
        models = new TestModelManager();
        services->RegisterSystemService(TestModelManager::kClassID, models, 2300);
        flash = new GFxService();
        // Registering does not start anything. A test calls OnInit itself, or has the manager run
        // the services it waits for, and so controls each step of the set-up.
        services->RegisterSystemService(GFxService::kClassID, flash, GFxService::kApplicationPriority);
    }

    tov::SmartPointer<tov::ServiceManager> services;
    tov::SmartPointer<tov::ConfigManager> config;
    tov::SmartPointer<TestRenderHost> host;
    tov::SmartPointer<TestModelManager> models;
    tov::SmartPointer<GFxService> flash;
};

// "1" and "yes" are not taken as true, so of the four settings just EdgeAA and OptimizeTriangles
// end up in the flags. RenderFlagsOf needs nothing but the config, so the service is never set up
// here.
TEST_F(FlashService, OnlyTrueInAnyCaseSetsARenderFlag) {
    Make({"GFx.EdgeAA=TRUE", "GFx.StrokeHairline=1", "GFx.NoViewCull=yes", "GFx.OptimizeTriangles=True"});
    EXPECT_EQ(GFxService::RenderFlagsOf(*config), GFxService::kFlagEdgeAA | GFxService::kFlagOptimizeTriangles);
}

// Calls OnInit three times, as a service manager would while the step is pending: first with the
// services not initialised, then without a window, then with both. What an earlier try made must
// not be made again by a later one.
TEST_F(FlashService, InitWaitsForItsServicesAndTheWindowThenTheFlagsReachTheManager) {
    Make({"GFx.EdgeAA=true"});
    // Registered, not initialised: the service waits.
    EXPECT_EQ(flash->OnInit(), tov::kStepPending);
    services->RunUntilInitialized(TestRenderHost::kClassID);
    services->RunUntilInitialized(TestModelManager::kClassID);
    // No main window yet: the manager exists, the set-up is tried again.
    EXPECT_EQ(flash->OnInit(), tov::kStepPending);
    // The window procedure is tied to the service only when the window is there, so a pending
    // set-up has to leave it unset.
    EXPECT_EQ(GFxWindowProcService(), nullptr);
    // The number is arbitrary; it only has to differ from kNoWindow.
    host->window = static_cast<win32::WindowHandle>(7);
    EXPECT_EQ(flash->OnInit(), tov::kStepComplete);
    ASSERT_NE(flash->GetMovieManager(), nullptr);
    EXPECT_EQ(flash->GetMovieManager()->GetRenderFlags(), GFxService::kFlagEdgeAA);
    EXPECT_EQ(GFxWindowProcService(), flash.Get());
    // One delegate after three calls of OnInit: the pending tries must not leave registrations
    // behind that the last one repeats.
    ASSERT_EQ(host->delegates.size(), 1u);
    // The host's frame got the overlay step with the overlay click.
    KyTCountedList<KyRenderStep>& steps = host->frame->GetRenderSteps();
    ASSERT_EQ(steps.GetCount(), 1u);
    EXPECT_STREQ(steps.GetAt(0)->GetName(), GFxService::kOverlayStepName);
    // GetRenderSteps hands out the base type, and the clicks belong to a click step, so the cast
    // checks the kind of step before its clicks are read.
    auto* step = dynamic_cast<KyClickRenderStep*>(steps.GetAt(0));
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->GetRenderClicks().GetCount(), 1u);
    EXPECT_STREQ(step->GetRenderClicks().GetAt(0)->GetName(), GFxService::kOverlayClickName);
}

// Follows the language from the port to the font set and back: the set-up asks for the current
// language and applies the configuration of that name, and the set's translator sends its text to
// the port's localize.
TEST_F(FlashService, SetUpReadsTheFontConfigurationAndAppliesTheCurrentLanguage) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "gfx_fonts";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // "Deutsch" stands second in the file, so finding it as the current name shows that the
    // language chose it and not its place.
    std::ofstream(folder / "fonts.txt") << "[FontConfig \"English\"]\n[FontConfig \"Deutsch\"]\n";
    const std::string base = "GFx.Path=" + folder.string();
    Make({base.c_str(), "GFx.LocalizationConfig=fonts.txt"});
    std::vector<std::string> localized;
    GFxService::LanguagePort language;
    language.currentLanguage = [] { return std::string("Deutsch"); };
    language.localize = [&](const char* text, std::string* out) {
        localized.emplace_back(text);
        *out = "ok";
        return true;
    };
    // Must come before OnInit completes, because the set-up applies the current language at that
    // point.
    flash->SetLanguagePort(std::move(language));
    services->RunUntilInitialized(TestRenderHost::kClassID);
    services->RunUntilInitialized(TestModelManager::kClassID);
    host->window = static_cast<win32::WindowHandle>(7);
    ASSERT_EQ(flash->OnInit(), tov::kStepComplete);
    KyGFxFontConfigSet* fonts = flash->GetMovieManager()->GetFontConfigSet();
    ASSERT_NE(fonts, nullptr);
    EXPECT_STREQ(fonts->GetCurrentName(), "Deutsch");
    std::string out;
    EXPECT_TRUE(fonts->GetTranslator()->Translate("$[5]Hi", &out));
    // The text arrives whole, with its "$[5]" prefix, and it is the only one: the set-up itself
    // asked for no translation.
    EXPECT_EQ(localized, std::vector<std::string>{"$[5]Hi"});
    std::filesystem::remove_all(folder);
}

// A step named in the settings is looked up and never created, in contrast to the default overlay
// step, which the service adds itself. The host's frame has no "Late Step", yet the set-up still
// completes.
TEST_F(FlashService, AnUnknownOverlayStepAnswersFalseAndANamedOneTakesTheClick) {
    Make({"GFx.OverlayRenderStep=Late Step"});
    services->RunUntilInitialized(TestRenderHost::kClassID);
    services->RunUntilInitialized(TestModelManager::kClassID);
    host->window = static_cast<win32::WindowHandle>(7);
    ASSERT_EQ(flash->OnInit(), tov::kStepComplete);
    EXPECT_EQ(host->frame->GetRenderSteps().GetCount(), 0u);  // no such step: nothing drawn by it
    KyPointer<KyRenderFrame> frame = new KyRenderFrame();
    // The frame is empty, so the named step is missing and the answer is false. The same frame
    // succeeds below once a step of that name has been added.
    EXPECT_FALSE(flash->AttachRenderFrame(frame));
    KyPointer<KyDefaultClickRenderStep> late = new KyDefaultClickRenderStep();
    late->SetName(KyFixedString(tov::InternedString("Late Step")));
    frame->AppendRenderStep(late);
    EXPECT_TRUE(flash->AttachRenderFrame(frame));
    EXPECT_EQ(late->GetRenderClicks().GetCount(), 1u);
    EXPECT_FALSE(flash->AttachRenderFrame(nullptr));
}

// A kit task that notes the thread it ran on.
class NamingTask final : public uikit::Task {
public:
    // Runs on the loader's thread while the test polls from its own, so the order of the writes
    // counts.
    void Execute() override {
        char name[32] = {};
        // pthread_getname_np needs room for 16 bytes, the 15 characters of a name and the closing
        // zero; 32 leaves some to spare.
        pthread_getname_np(pthread_self(), name, sizeof(name));
        thread = name;
        onMainThread = pthread_equal(pthread_self(), mainThread) != 0;
        // Kept last: the atomic increment publishes the two plain fields written above it. A test
        // that has seen runs at 1 can then read them without a lock.
        runs.fetch_add(1);
    }
    // Filled in as the task is constructed, so the task has to be made on the test's main thread.
    pthread_t mainThread = pthread_self();
    std::string thread;
    // Starts as true so that a task that never ran fails the test's check instead of passing it.
    bool onMainThread = true;
    std::atomic<int> runs{0};
};

// Runs the service under the real loading harness, because the tasks travel as asset requests: the
// task manager hands them to a factory, and the loader's thread executes them.
TEST_F(FlashService, ATaskRunsOnAssetLoaderThread) {
    assetloadtest::LoadingHarness loading;
    std::vector<const char*> settings = {"fretvault"};
    tov::SmartPointer<tov::ConfigManager> settingsConfig =
        new tov::ConfigManager("", static_cast<int32_t>(settings.size()), settings.data(), false);
    loading.services->RegisterSystemService(tov::IConfigManager::kClassID, settingsConfig, 8000);
    tov::SmartPointer<TestRenderHost> renderHost = new TestRenderHost();
    // The window is there before the start, so the set-up need not wait for it and the service can
    // reach its initialised state in RunUntil.
    renderHost->window = static_cast<win32::WindowHandle>(7);
    loading.services->RegisterSystemService(TestRenderHost::kClassID, renderHost, 1000);
    loading.services->RegisterSystemService(TestModelManager::kClassID, new TestModelManager(), 2300);
    tov::SmartPointer<GFxService> service = new GFxService();
    loading.services->RegisterSystemService(GFxService::kClassID, service, GFxService::kApplicationPriority);
    ASSERT_TRUE(loading.Start());
    ASSERT_TRUE(loading.RunUntil([&] {
        return loading.services->GetSystemServiceState(GFxService::kClassID) >= tov::kServiceInitialized;
    }));
    ASSERT_NE(service->GetMovieManager(), nullptr);
    ASSERT_NE(service->GetTaskManager(), nullptr);
    // The movie manager's loader holds the service's task manager.
    EXPECT_EQ(service->GetMovieManager()->GetLoader()->GetState(uikit::kStateTaskManager),
              service->GetTaskManager());
    ASSERT_NE(tov::AssetFactoryManager::FindFactory(service->GetTaskFactory()->GetCategory()), nullptr);

    uikit::Ptr<NamingTask> task = uikit::Ptr<NamingTask>::Adopt(new NamingTask());
    ASSERT_TRUE(service->GetTaskManager()->AddTask(task.Get()));
    EXPECT_FALSE(service->GetTaskManager()->AddTask(nullptr));
    // Once handed in, the task cannot be taken back: AbandonTask answers false and the task still
    // runs.
    EXPECT_FALSE(service->GetTaskManager()->AbandonTask(task.Get()));
    // Waits for two things, the run itself and the release of the loader's references, which
    // leaves the test's own as the last one. The result is not looked at, because the ASSERTs
    // below show which of the two did not happen.
    loading.RunUntil([&] { return task->runs.load() == 1 && task->GetRefCount() == 1; }, 20000);
    ASSERT_EQ(task->runs.load(), 1);
    ASSERT_EQ(task->GetRefCount(), 1);
    EXPECT_FALSE(task->onMainThread);
    // The system keeps 15 characters of a thread's name.
    EXPECT_EQ(task->thread, std::string("AssetLoaderThread").substr(0, 15));
    loading.RunFrames(20);
    EXPECT_EQ(task->runs.load(), 1);  // run once, and the request let go of it

    // Fetched before Stop, since the service has no task factory afterwards to ask for its
    // category.
    const tov::Category category = service->GetTaskFactory()->GetCategory();
    loading.Stop();
    EXPECT_EQ(service->GetTaskFactory(), nullptr);
    EXPECT_EQ(tov::AssetFactoryManager::FindFactory(category), nullptr);
}

// The counter belongs to the process, and earlier tests may have moved it on, so the test reads
// one name and works out the next from it instead of expecting a fixed number.
TEST(GFxAssetTaskRequestName, TasksAreNamedInUpperCaseHexadecimalInTurn) {
    const std::string first = GFxAssetTaskRequest::NextName().c_str();
    ASSERT_EQ(first.rfind("GFXTask:0x", 0), 0u);
    // The prefix "GFXTask:0x" is 10 characters long, so the digits start at index 10. After
    // "GFXTask:0x1F" the number is 31 and the name expected next is "GFXTask:0x20", with no
    // padding.
    const uint32_t number = static_cast<uint32_t>(std::stoul(first.substr(10), nullptr, 16));
    char expected[32];
    std::snprintf(expected, sizeof(expected), "GFXTask:0x%X", number + 1);
    EXPECT_STREQ(GFxAssetTaskRequest::NextName().c_str(), expected);
}

// A movie model that counts its loads.
class CountingMovieModel final : public GFxMovieModel {
public:
    // Replaces the loading, so the service can reload this model without a movie file, a manager
    // or a locator.
    bool LoadMovie() override {
        ++loads;
        return true;
    }
    int loads = 0;
};

TEST_F(FlashService, ASecondReloadLoadsOnlyItsEntity) {
    // A service of its own with no manager and no set-up: the reload queue works without them.
    GFxService service;
    tov::SmartPointer<tun::Entity> first(new tun::Entity(nullptr, 1, true));
    tov::SmartPointer<tun::Entity> second(new tun::Entity(nullptr, 2, true));
    auto* firstModel = new CountingMovieModel();
    auto* secondModel = new CountingMovieModel();
    ASSERT_TRUE(first->AddBuiltinModel(GFxMovieModel::kModelID, firstModel));
    ASSERT_TRUE(second->AddBuiltinModel(GFxMovieModel::kModelID, secondModel));
    // Reload only puts the entity in the queue; RunReloads is what reaches the model's LoadMovie.
    service.Reload(first);
    service.RunReloads();
    EXPECT_EQ(firstModel->loads, 1);
    EXPECT_EQ(service.GetReloadQueueSize(), 0u);
    service.Reload(second);
    service.RunReloads();
    // Still 1: the first run emptied the queue, so the first entity is not loaded again together
    // with the second.
    EXPECT_EQ(firstModel->loads, 1);
    EXPECT_EQ(secondModel->loads, 1);
    service.RunReloads();  // nothing pending
    EXPECT_EQ(secondModel->loads, 1);
}

// A movie model that notes the behaviours it calls on its entity.
class RecordingMovieModel final : public GFxMovieModel {
public:
    std::vector<std::string> calls;
    // "command arguments" of each OnFSCommand.
    std::vector<std::string> commands;

protected:
    // Takes the place of the call on the entity, so a test sees in order what the model would have
    // sent. Each name is noted, while the arguments are read just for OnFSCommand.
    void CallBehavior(const char* name, tov::DataStream* arguments) override {
        calls.emplace_back(name);
        if (std::string(name) != "OnFSCommand" || arguments == nullptr) return;
        tov::utf8string command, text;
        // The model has just written the stream, so the reading has to go back to its start. The
        // strings come in the order written: fscommand('Shown', 'hi') is noted as "Shown hi".
        arguments->Reset();
        arguments->ReadString(command);
        arguments->ReadString(text);
        commands.push_back(std::string(command.c_str()) + " " + text.c_str());
    }
};

// The locator as the movie model sees it: the lookups it was asked for.
class RecordingLocator final : public tov::AssetLocatorDefaults {
    TOV_DECLARE_CLASS(RecordingLocator, 0xE0F3A001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    const char* GetDisplayName() const override { return "RecordingLocator"; }
    // Accepts the lookup but sends no answer. The test delivers the answer itself, which lets it
    // look at the state between question and answer.
    bool Locate(tov::utf8string uri, tov::Category category, int32_t) override {
        lookups.emplace_back(uri, category);
        return true;
    }
    std::vector<std::pair<tov::utf8string, tov::Category>> lookups;
};
TOV_IMPLEMENT_CLASS(RecordingLocator, tov::IAssetLocatorService)

// The asset answer of one movie file, as the locator gives it.
tov::SmartPointer<tov::AssetLocatorResponse> MovieAnswer(const char* id, const std::string& path,
                                                         uint32_t type = tov::kAssetLocatorResultType) {
    // The same message class carries both a lookup's answer and a change notice, and the type
    // passed in tells them apart. The id is the asset's, by which a model knows whether the
    // message concerns its movie.
    tov::SmartPointer<tov::AssetLocatorResponse> answer = new tov::AssetLocatorResponse(type);
    tov::AssetLocation location;
    location.name = "Demo";
    location.path = path.c_str();
    answer->AddLocation(id, location);
    return answer;
}

// Takes one model through its whole life with a real movie file: first load, repeated answer,
// foreign and own change notices, the service's reload and the unload. The recorded behaviour
// calls show whether and in which order movies went and came.
TEST_F(FlashService, AMovieLoadsOnceForItsAnswerAgainOnItsAssetsChangeAndOnReloadDestroyedFirst) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "gfxmodel_reload";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string moviePath = (folder / "demo.swf").string();
    std::string reason;
    ASSERT_TRUE(moviegen::WriteMovieFiles(moviePath, moviegen::MovieDescription(), "", &reason)) << reason;

    GFxService service;
    uikit::Ptr<uikit::D3D9Renderer> kit = uikit::Ptr<uikit::D3D9Renderer>::Adopt(uikit::CreateD3D9Renderer());
    service.SetMovieManager(KyGFxManager::Create(nullptr, folder.string().c_str(), false, kit.Get(), nullptr, nullptr));
    ASSERT_NE(service.GetMovieManager(), nullptr);
    tov::SmartPointer<tov::MessageService> messages = new tov::MessageService();
    // The smart pointer keeps the locator alive for the whole test, while the model is bound to
    // its plain address.
    tov::SmartPointer<RecordingLocator> locatorHeld = new RecordingLocator();
    RecordingLocator& locator = *locatorHeld;
    tov::SmartPointer<tun::Entity> entity(new tun::Entity(nullptr, 5, true));
    auto* model = new RecordingMovieModel();
    ASSERT_TRUE(entity->AddBuiltinModel(GFxMovieModel::kModelID, model));
    model->Init(entity, tun::PropertyDescriptorList());
    model->BindServices(&service, &locator, messages);
    // The model tells a first answer from one after a change by the category alone, so the two
    // must differ. With equal ones the repeated answer, which is ignored, and the answer to a
    // change, which reloads, would look the same.
    ASSERT_FALSE(model->GetLookupCategory() == model->GetChangeCategory());
    const tov::AssetID asset(tov::utf8string("urn:uuid:movie-a"));
    ASSERT_EQ(model->m_movieAsset.SetValue(GFxMovieModel::kMovieAsset, &asset), tun::PropertyResult_Ok);

    auto answer = MovieAnswer("urn:uuid:movie-a", moviePath);
    model->HandleAssetLookupResponse(answer, model->GetLookupCategory());
    ASSERT_NE(model->GetMovie(), nullptr);
    EXPECT_EQ(model->calls, (std::vector<std::string>{"OnGFxFileLoad"}));
    KyGFxMovie* first = model->GetMovie();

    // The same answer again, and an answer on a category not the model's.
    model->HandleAssetLookupResponse(answer, model->GetLookupCategory());
    model->HandleAssetLookupResponse(answer, tov::Category(0, 0x123, 0x456));
    // The movie is at the same path, so a second answer on the lookup category must leave it
    // running, with no further load call.
    EXPECT_EQ(model->GetMovie(), first);
    EXPECT_EQ(model->calls.size(), 1u);

    // Another asset's change asks nothing; this movie's asks on the change category.
    model->HandleAssetChangeNotice(MovieAnswer("urn:uuid:other", "x.swf", tov::kAssetChangeNoticeType),
                                   tov::kAssetChangeCategory);
    EXPECT_TRUE(locator.lookups.empty());
    model->HandleAssetChangeNotice(MovieAnswer("urn:uuid:movie-a", moviePath, tov::kAssetChangeNoticeType),
                                   tov::kAssetChangeCategory);
    ASSERT_EQ(locator.lookups.size(), 1u);
    // The model asks again by the asset's id and not by the path in the notice, so the locator is
    // free to answer with another file.
    EXPECT_EQ(locator.lookups[0].first, "urn:uuid:movie-a");
    EXPECT_TRUE(locator.lookups[0].second == model->GetChangeCategory());
    // Its answer, at the same path, loads the movie again: the old one destroyed first.
    model->HandleAssetLookupResponse(answer, model->GetChangeCategory());
    EXPECT_EQ(model->calls, (std::vector<std::string>{"OnGFxFileLoad", "OnGFxFileDestroyed", "OnGFxFileLoad"}));
    // The new movie may get the address of the old one, so a comparison with the first pointer
    // would prove nothing. The recorded calls are the evidence of the reload.
    ASSERT_NE(model->GetMovie(), nullptr);
    // Still one overlay movie: the old one left the manager's list before the new one joined it. A
    // second entry would mean that the replaced movie goes on being kept.
    EXPECT_EQ(service.GetMovieManager()->GetOverlayMovies().size(), 1u);

    // The service's reload: destroyed, then loaded.
    model->calls.clear();
    // Unlike the change notice, this goes to no locator: the model loads again from the answer it
    // already has.
    service.Reload(entity);
    service.RunReloads();
    EXPECT_EQ(model->calls, (std::vector<std::string>{"OnGFxFileDestroyed", "OnGFxFileLoad"}));
    EXPECT_EQ(service.GetMovieManager()->GetOverlayMovies().size(), 1u);

    // The entity's unload step lets go of the movie and the subscriptions.
    model->OnLifecycleEnd(4);
    // The movie has to leave both the model and the manager here, before the entity is released,
    // since the manager's list outlives the entity.
    EXPECT_EQ(model->GetMovie(), nullptr);
    EXPECT_TRUE(service.GetMovieManager()->GetOverlayMovies().empty());
    entity = nullptr;
    std::filesystem::remove_all(folder);
}

// A font configuration set with two languages, noting what it was asked.
class TwoLanguages final : public KyGFxFontConfigSet {
public:
    // Notes the name before deciding, so a test can also see requests that were refused. A refused
    // name leaves the current one as it was.
    bool Apply(const char* name) override {
        asked.emplace_back(name);
        if (std::string(name) != "Default" && std::string(name) != "Japanese") return false;
        current = name;
        return true;
    }
    const char* GetCurrentName() const override { return current.c_str(); }
    std::string current = "Default";
    std::vector<std::string> asked;
};

// One movie of a script of the test's own in a model of a service with a
// manager, loaded from its answer.
class MovieOfScript : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
    }
    // The model gives up its movie while the service and its manager still exist, and the entity,
    // which owns the model, goes before the service. The null check covers a test that ended
    // before Load had made the model.
    void TearDown() override {
        if (model != nullptr) model->OnLifecycleEnd(4);
        entity = nullptr;
        messages = nullptr;
        service.reset();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
        std::filesystem::remove_all(folder);
    }
    // Not part of SetUp, because each test brings its own script, which has to be written into the
    // movie file before the movie loads.
    void Load(const char* script) {
        folder = std::filesystem::path(testing::TempDir()) / "gfxmodel_script";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string moviePath = (folder / "menu.swf").string();
        std::string reason;
        ASSERT_TRUE(moviegen::WriteMovieFiles(moviePath, moviegen::MovieDescription(), script, &reason)) << reason;
        service = std::make_unique<GFxService>();
        kit = uikit::Ptr<uikit::D3D9Renderer>::Adopt(uikit::CreateD3D9Renderer());
        service->SetMovieManager(
            KyGFxManager::Create(nullptr, folder.string().c_str(), false, kit.Get(), nullptr, nullptr));
        ASSERT_NE(service->GetMovieManager(), nullptr);
        messages = new tov::MessageService();
        entity = new tun::Entity(nullptr, 7, true);
        model = new RecordingMovieModel();
        ASSERT_TRUE(entity->AddBuiltinModel(GFxMovieModel::kModelID, model));
        model->Init(entity, tun::PropertyDescriptorList());
        model->BindServices(service.get(), nullptr, messages);
        const tov::AssetID asset(tov::utf8string("urn:uuid:menu"));
        ASSERT_EQ(model->m_movieAsset.SetValue(GFxMovieModel::kMovieAsset, &asset), tun::PropertyResult_Ok);
        // Bound without a locator, the model cannot ask for its file, so the answer is handed to
        // it here. The id has to match the asset set above.
        model->HandleAssetLookupResponse(MovieAnswer("urn:uuid:menu", moviePath), model->GetLookupCategory());
        ASSERT_NE(model->GetMovie(), nullptr);
        model->GetMovie()->Advance(0);
    }
    std::string Variable(const char* path) const {
        uikit::Value value;
        // "(none)" stands for a missing variable and for one that is not a string alike, so a
        // number in the movie also reads as "(none)".
        if (!model->GetMovie()->GetView()->GetVariable(&value, path) || !value.IsString()) return "(none)";
        return value.GetString();
    }

    std::filesystem::path folder;
    std::unique_ptr<GFxService> service;
    uikit::Ptr<uikit::D3D9Renderer> kit;
    tov::SmartPointer<tov::MessageService> messages;
    tov::SmartPointer<tun::Entity> entity;
    RecordingMovieModel* model = nullptr;
};

// One call of choose sends both commands, the change and then the question. The answer comes back
// as a variable of the movie, _root.CurrentLanguage, and not as a result of fscommand.
constexpr const char* kLanguageScript = R"LUA(
_root.choose = function(self, name)
  fscommand('GFxApplyLanguage', name)
  fscommand('GetCurrentLanguage', '')
end
)LUA";

TEST_F(MovieOfScript, TheLanguageCommandsApplyAndReportTheFontConfiguration) {
    Load(kLanguageScript);
    auto language = KyPointer<TwoLanguages>(new TwoLanguages());
    // Without a configuration set neither command does anything, nor is
    // either the behaviours'.
    EXPECT_TRUE(model->InvokeString("choose", "Japanese"));
    // The question is left without an answer: the variable is not set at all, not even to an empty
    // text.
    EXPECT_EQ(Variable("_root.CurrentLanguage"), "(none)");
    EXPECT_TRUE(model->commands.empty());

    service->GetMovieManager()->SetFontConfigSet(language);
    struct Case {
        const char* asked;
        const char* reported;
    };
    // The order of the rows matters. "Klingon" is refused after "Japanese" was applied, so the
    // report must stay "Japanese"; put first, the row could not tell keeping the current language
    // from falling back to "Default".
    for (const Case& c : {Case{"Japanese", "Japanese"}, Case{"Klingon", "Japanese"}, Case{"Default", "Default"}}) {
        SCOPED_TRACE(c.asked);
        EXPECT_TRUE(model->InvokeString("choose", c.asked));
        EXPECT_EQ(language->asked.back(), c.asked);
        EXPECT_EQ(Variable("_root.CurrentLanguage"), c.reported);
    }
    // Three and not four: the call made before the set was installed never reached it and was not
    // stored for later.
    EXPECT_EQ(language->asked.size(), 3u);
    // The model handles both commands itself, so neither goes on to the entity as OnFSCommand.
    EXPECT_TRUE(model->commands.empty());
    service->GetMovieManager()->SetFontConfigSet(nullptr);
}

// The function answers with a command, which the model passes on as OnFSCommand. A call into the
// movie thus leaves a line in the recorded commands.
constexpr const char* kShowScript = R"LUA(
_root.show = function(self, text) fscommand('Shown', text) end
)LUA";

TEST_F(MovieOfScript, TheInvokeBehaviourCallsTheMoviesFunctionWithItsText) {
    Load(kShowScript);
    tov::SmartPointer<tun::BehaviorDescriptor> invoke(
        new tun::BehaviorDescriptor(GFxMovieModel::kInvokeBehavior, "Invoke", "GFxMovie", tun::BehaviorType_Builtin, 0));
    // An arbitrary id that only has to differ from kInvokeBehavior; the rest of the descriptor is
    // of the same kind, so the id decides.
    tov::SmartPointer<tun::BehaviorDescriptor> other(
        new tun::BehaviorDescriptor(0x12345678, "Other", "GFxMovie", tun::BehaviorType_Builtin, 0));
    const tov::DataStreamPtr call(new tov::DataStream(64));
    // The stream holds the function's name first and then its one text argument; the model reads
    // them in this order.
    call->WriteString("show");
    call->WriteString("hello menu");
    call->Reset();  // as a delivered event's stream is
    EXPECT_TRUE(model->ExecuteBehavior(invoke, call.Get()));
    EXPECT_EQ(model->commands, (std::vector<std::string>{"Shown hello menu"}));

    // Another behaviour is not the model's; a stream short of its text calls nothing.
    const tov::DataStreamPtr again(new tov::DataStream(64));
    again->WriteString("show");
    again->WriteString("again");
    again->Reset();
    // False tells the caller that the behaviour is not this model's, and the stream's valid
    // contents do not change that.
    EXPECT_FALSE(model->ExecuteBehavior(other, again.Get()));
    const tov::DataStreamPtr short_(new tov::DataStream(64));
    short_->WriteString("show");
    short_->Reset();
    // The result says whose behaviour it is, not whether a function ran. With the text or the
    // whole stream missing the model still answers true, and the count below shows that nothing
    // was called.
    EXPECT_TRUE(model->ExecuteBehavior(invoke, short_.Get()));
    EXPECT_TRUE(model->ExecuteBehavior(invoke, nullptr));
    EXPECT_EQ(model->commands.size(), 1u);
}

TEST(GFxMovieModelText, ScaleModesAndRenderOrders) {
    // The names are matched with their case: "showall" is not "ShowAll". It falls back to no
    // scaling, as the unknown "Stretch" does, instead of being refused.
    const std::pair<const char*, uikit::ScaleMode> modes[] = {
        {"NoScale", uikit::kScaleNoScale},   {"ShowAll", uikit::kScaleShowAll}, {"ExactFit", uikit::kScaleExactFit},
        {"NoBorder", uikit::kScaleNoBorder}, {"Stretch", uikit::kScaleNoScale}, {"showall", uikit::kScaleNoScale}};
    for (const auto& [text, mode] : modes) {
        SCOPED_TRACE(text);
        EXPECT_EQ(GFxMovieModel::ScaleModeOf(text), mode);
    }
    // The prefix picks the base as in C: "0x10" is 16, and the leading zero makes "010" octal, so
    // it is 8 and not 10.
    const std::pair<const char*, int32_t> orders[] = {{"0x10", 16}, {"12", 12}, {"010", 8}, {"0", 0}};
    for (const auto& [text, order] : orders) {
        SCOPED_TRACE(text);
        // Starts at -1, a value no accepted text gives, so that the 0 parsed from "0" cannot be
        // mistaken for an untouched result.
        int32_t parsed = -1;
        EXPECT_TRUE(GFxMovieModel::ParseRenderOrder(text, &parsed));
        EXPECT_EQ(parsed, order);
    }
    // Each text fails for another reason: trailing letters, nothing at all, a sign, a leading
    // blank, a prefix without digits, a number above the int32 limit of 2147483647, and a
    // fraction. The whole text has to be the number.
    for (const char* refused : {"12abc", "", "-1", " 5", "0x", "99999999999", "1.5"}) {
        SCOPED_TRACE(refused);
        int32_t parsed = -1;
        EXPECT_FALSE(GFxMovieModel::ParseRenderOrder(refused, &parsed));
        // A refused text leaves the caller's value alone, so a default set beforehand survives.
        EXPECT_EQ(parsed, -1);
    }
}

TEST(GFxValueHandleTable, AHandleFindsItsValueOnlyWhileRegistered) {
    // The 9 is the owner registered along with the value; Find gives it back through its second
    // argument.
    const uint64_t handle = GFxValueHandles::Register(uikit::Value(2.5), 9);
    uint32_t owner = 0;
    const uikit::Value* found = GFxValueHandles::Find(handle, &owner);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetNumber(), 2.5);
    EXPECT_EQ(owner, 9u);
    // Find looks the number up and never treats it as an address, so a handle that was not given
    // out answers null.
    EXPECT_EQ(GFxValueHandles::Find(handle + 1000), nullptr);  // a forged handle
    GFxValueHandles::Unregister(handle);
    EXPECT_EQ(GFxValueHandles::Find(handle), nullptr);
    // The first handle is free again by now, but the new value must not get it: a script still
    // holding the old number would otherwise reach a value that is not its own.
    EXPECT_NE(GFxValueHandles::Register(uikit::Value(1.0), 9), handle);  // never reused
}

}  // namespace
