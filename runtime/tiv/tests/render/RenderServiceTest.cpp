// The render service on the recording renderer: frames of render contexts,
// clicks and the active click, delegates; its start-up without a renderer;
// the renderer settings and the visual quality.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/main/materials/KyGPUProgramCache.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "platform/dialog/MessageBox.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tiv/render/VisualQuality.h"
#include "tov/Config/ConfigManager.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Strings/InternedString.h"

namespace {

using kytest::RecordingRenderer;
using Call = RecordingRenderer::Call;

// Uses the render service without a service manager: a renderer is handed in and the tests call
// OnTick themselves, so one call is one round of frames and nothing is drawn in between.
class RenderServiceTest : public ::testing::Test {
protected:
    // The libraries come up before the renderer and the service; TearDown lets go of those two
    // first and then shuts the libraries down in reverse order.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        renderer = new RecordingRenderer();
        service = new RenderService();
        // Stands in for the start-up that would create a renderer from the settings. The frame
        // tests can then read back from the log what the service asked of it.
        service->SetRenderer(renderer);
    }
    // The pointers are cleared here because the fixture's own members are destroyed after
    // TearDown, too late for objects that need the engine libraries.
    void TearDown() override {
        service = nullptr;
        renderer = nullptr;
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // The frame calls of the log, as B (begin), E (end) and D (display).
    std::string Frames() const {
        std::string calls;
        // Other kinds of call in the log are skipped, so a complete frame reads BED and a begin
        // that led nowhere shows as a single B.
        for (const auto& record : renderer->GetLog()) {
            if (record.call == Call::kBeginFrame) calls += 'B';
            if (record.call == Call::kEndFrame) calls += 'E';
            if (record.call == Call::kDisplayFrame) calls += 'D';
        }
        return calls;
    }

    KyPointer<RecordingRenderer> renderer;
    tov::SmartPointer<RenderService> service;
};

// Remembers what it heard, as text.
class Listener : public IRenderServiceDelegate {
public:
    // Each word ends in a space, so the text joins up in the order of the calls and a test can
    // compare a whole sequence with one string.
    void OnSceneGraphClickAdded(RenderService*, SceneGraphClick*) override { heard += "added "; }
    void OnSceneGraphClickRemoved(RenderService*, SceneGraphClick*) override {
        heard += "removed ";
    }
    void OnSceneGraphClickPreDraw(RenderService*, SceneGraphClick*) override { heard += "pre "; }
    void OnSceneGraphClickPostDraw(RenderService* service, SceneGraphClick*) override {
        heard += "post ";
        // Removes itself from inside the callback, while the service is still going through its
        // delegates; this is the case ADelegateThatLeavesDuringANotificationIsNotCalledAgain is
        // about.
        if (leaveOnPostDraw) service->RemoveDelegate(this);
    }
    // Notes the change in the text as well as in the list, so tests can check its place among the
    // other notifications or its exact arguments.
    void OnActiveSceneGraphClickChanged(RenderService* service, SceneGraphClick* previous,
                                        SceneGraphClick* next) override {
        heard += "active ";
        changes.push_back({service, previous, next});
    }
    // Plain pointers kept for comparison; they do not keep the service or the clicks alive.
    struct Change {
        RenderService* service;
        SceneGraphClick* previous;
        SceneGraphClick* next;
    };
    std::string heard;
    std::vector<Change> changes;
    bool leaveOnPostDraw = false;
};

// A tick returns pending because the service has frames to draw for as long as it runs. An empty
// context still gets its begin, end and display.
TEST_F(RenderServiceTest, AContextWithoutClicksStillDrawsOneFrame) {
    service->AddRenderContext(new RenderContext(service));
    EXPECT_EQ(service->OnTick(), tov::kStepPending);
    EXPECT_EQ(Frames(), "BED");
}

// The refused context takes up no index, so the first real one is still given 0, and the null
// leaves nothing behind for the tick to trip over.
TEST_F(RenderServiceTest, ANullContextIsRefusedAndTheFramesGoOn) {
    EXPECT_EQ(service->AddRenderContext(nullptr), RenderService::kNoRenderContext);
    EXPECT_EQ(service->GetRenderContextCount(), 0u);
    EXPECT_EQ(service->AddRenderContext(new RenderContext(service)), 0u);
    EXPECT_EQ(service->OnTick(), tov::kStepPending);
    EXPECT_EQ(Frames(), "BED");
}

TEST_F(RenderServiceTest, TwoContextsDrawTwoFramesInTheOrderTheyWereAdded) {
    KyPointer<RenderContext> first = new RenderContext(service),
                             second = new RenderContext(service);
    // Red and blue share no channel, so one component of each recorded clear colour is enough to
    // tell whose frame it was.
    first->SetBackgroundColor(KyColorA{1.0f, 0.0f, 0.0f, 1.0f});
    second->SetBackgroundColor(KyColorA{0.0f, 0.0f, 1.0f, 1.0f});
    for (RenderContext* context : {first.Get(), second.Get()}) {
        // Each context needs a click, because the colour is read from the group a click binds.
        // Without one there would be a frame but no group in the log.
        KyPointer<SceneGraphClick> click = service->CreateSceneGraphClick(win32::kNoWindow);
        context->AddSceneGraphClick(click);
    }
    // The result is the context's index, counted from 0, and the frames follow the same order.
    EXPECT_EQ(service->AddRenderContext(first), 0u);
    EXPECT_EQ(service->AddRenderContext(second), 1u);
    service->OnTick();
    EXPECT_EQ(Frames(), "BEDBED");
    // Each frame cleared with its own context's colour, red first.
    const auto binds = renderer->Find(Call::kBeginGroup);
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[0].color.r, 1.0f);
    EXPECT_EQ(binds[1].color.b, 1.0f);
}

// The click without a camera is added first, so the test also shows that skipping it does not end
// the context's frame for the click after it.
TEST_F(RenderServiceTest, AClickWithoutCameraIsSkippedAndTheOthersDrawn) {
    KyPointer<RenderContext> context = new RenderContext(service);
    service->AddRenderContext(context);
    Listener listener;
    service->AddDelegate(&listener);
    KyPointer<SceneGraphClick> blind = service->CreateSceneGraphClick(win32::kNoWindow);
    KyPointer<SceneGraphClick> seeing = service->CreateSceneGraphClick(win32::kNoWindow);
    // A click made by the service comes with a camera, as the other one draws without being given
    // any; it has to be taken away to get the blind case.
    blind->SetCamera(nullptr);
    context->AddSceneGraphClick(blind);
    context->AddSceneGraphClick(seeing);
    // Creating and adding the clicks has already been heard. Clearing the text leaves just what
    // the tick brings.
    listener.heard.clear();
    service->OnTick();
    // One pair for two clicks: the skipped click gets no notification at all, neither before nor
    // after drawing.
    EXPECT_EQ(listener.heard, "pre post ");
    EXPECT_EQ(Frames(), "BED");
    EXPECT_EQ(renderer->Find(Call::kBeginGroup).size(), 1u);
}

// A click becomes active when the service creates it and none is active yet; it need not be in a
// context. The delegate has to be added before the creation to hear of it.
TEST_F(RenderServiceTest, TheFirstClickBecomesActiveAndTheDelegatesHearServiceNullAndClick) {
    Listener listener;
    service->AddDelegate(&listener);
    service->AddDelegate(&listener);  // kept once
    EXPECT_EQ(service->GetDelegateCount(), 1u);
    KyPointer<SceneGraphClick> click = service->CreateSceneGraphClick(win32::kNoWindow);
    ASSERT_EQ(listener.changes.size(), 1u);
    EXPECT_EQ(listener.changes[0].service, service.Get());
    // No click was active before, so the delegates are given null as the previous one and must be
    // able to take it.
    EXPECT_EQ(listener.changes[0].previous, nullptr);
    EXPECT_EQ(listener.changes[0].next, click.Get());
    EXPECT_EQ(service->GetActiveSceneGraphClick(), click.Get());
    // A second click leaves the first active; the view click is named and
    // is the step's one click.
    KyPointer<SceneGraphClick> second = service->CreateSceneGraphClick(win32::kNoWindow);
    EXPECT_EQ(service->GetActiveSceneGraphClick(), click.Get());
    // A new click starts with one render step, which holds one render click: the view click.
    EXPECT_EQ(click->GetRenderStep()->GetRenderClicks().GetCount(), 1u);
    EXPECT_EQ(click->GetViewClick()->GetName(), KyFixedString(SceneGraphClick::kViewClickName));
    EXPECT_EQ(click->GetRenderStepSequence()->GetRenderSteps().GetCount(), 1u);
    // A click no context holds is not found by its window.
    EXPECT_EQ(service->FindSceneGraphClick(click->GetWindow()), nullptr);
}

TEST_F(RenderServiceTest, AClickLeavingItsContextIsNoLongerActive) {
    KyPointer<RenderContext> context = new RenderContext(service);
    service->AddRenderContext(context);
    Listener listener;
    service->AddDelegate(&listener);
    KyPointer<SceneGraphClick> click = service->CreateSceneGraphClick(win32::kNoWindow);
    context->AddSceneGraphClick(click);
    // The lookup by window goes through the clicks that contexts hold, so the click is found once
    // it has been added to one.
    EXPECT_EQ(service->FindSceneGraphClick(click->GetWindow()), click.Get());
    context->RemoveSceneGraphClick(click);
    EXPECT_EQ(service->GetActiveSceneGraphClick(), nullptr);
    EXPECT_EQ(click->GetRenderContext(), nullptr);
    // The first pair comes from creating and adding the click, the second from removing it. On
    // removal the change of the active click is announced before the removal itself.
    EXPECT_EQ(listener.heard, "active added active removed ");
    // A second removal is harmless: the context does not hold the click any more, so the text
    // stays as it was.
    context->RemoveSceneGraphClick(click);  // not held: nothing happens
    EXPECT_EQ(listener.heard, "active added active removed ");
}

// Two clicks in one tick give four notifications. The leaving delegate is registered first, so its
// removal moves the staying one forward in the list while the list is being gone through.
TEST_F(RenderServiceTest, ADelegateThatLeavesDuringANotificationIsNotCalledAgain) {
    KyPointer<RenderContext> context = new RenderContext(service);
    service->AddRenderContext(context);
    Listener leaving, staying;
    leaving.leaveOnPostDraw = true;
    service->AddDelegate(&leaving);
    service->AddDelegate(&staying);
    context->AddSceneGraphClick(service->CreateSceneGraphClick(win32::kNoWindow));
    context->AddSceneGraphClick(service->CreateSceneGraphClick(win32::kNoWindow));
    leaving.heard.clear();
    staying.heard.clear();
    service->OnTick();
    // The leaving delegate hears the first click and nothing of the second. The other one hears
    // both in full, so the removal makes it neither miss a call nor get one twice.
    EXPECT_EQ(leaving.heard, "pre post ");
    EXPECT_EQ(staying.heard, "pre post pre post ");
    EXPECT_EQ(service->GetDelegateCount(), 1u);
}

// Of three ticks two draw: the first because a frame is wanted from the start, the second not, the
// third because of the request. A request is used up by the frame it causes.
TEST_F(RenderServiceTest, DrawOnlyOnRequestDrawsAfterARequestOnce) {
    KyPointer<RenderContext> context = new RenderContext(service);
    service->AddRenderContext(context);
    context->SetDrawOnlyOnRequest(true);
    service->OnTick();  // the first frame is requested
    service->OnTick();
    context->RequestRedraw();
    service->OnTick();
    EXPECT_EQ(Frames(), "BEDBED");
}

// The log reads B for the failed begin and BED for the next tick. After a failed begin there must
// be no end or display, and the context must be tried again on the following tick.
TEST_F(RenderServiceTest, AFailedBeginFrameSkipsTheContextsFrame) {
    service->AddRenderContext(new RenderContext(service));
    renderer->FailNext(Call::kBeginFrame);
    service->OnTick();
    service->OnTick();
    EXPECT_EQ(Frames(), "BBED");
}

TEST_F(RenderServiceTest, AResetRecreatesEveryClickInContextOrder) {
    KyPointer<RenderContext> first = new RenderContext(service),
                             second = new RenderContext(service);
    service->AddRenderContext(first);
    service->AddRenderContext(second);
    std::vector<SceneGraphClick*> recreated;
    // Overrides a single notification, so the other events of these clicks leave no trace in the
    // list. The vector belongs to the test and is held by reference.
    class Recreated : public IRenderServiceDelegate {
    public:
        explicit Recreated(std::vector<SceneGraphClick*>& seen) : m_seen(seen) {}
        void OnSceneGraphClickRecreated(RenderService*, SceneGraphClick* click) override {
            m_seen.push_back(click);
        }
        std::vector<SceneGraphClick*>& m_seen;
    } listener(recreated);
    service->AddDelegate(&listener);
    KyPointer<SceneGraphClick> a = service->CreateSceneGraphClick(win32::kNoWindow);
    KyPointer<SceneGraphClick> b = service->CreateSceneGraphClick(win32::kNoWindow);
    KyPointer<SceneGraphClick> c = service->CreateSceneGraphClick(win32::kNoWindow);
    first->AddSceneGraphClick(a);
    first->AddSceneGraphClick(b);
    second->AddSceneGraphClick(c);
    // The callback comes twice per reset. The call with true recreates nothing; the call with
    // false recreates the clicks, going through the contexts in order and through each one's
    // clicks in order: a, b, then c.
    EXPECT_TRUE(RenderService::OnDeviceReset(true, service.Get()));
    EXPECT_TRUE(recreated.empty());
    EXPECT_TRUE(RenderService::OnDeviceReset(false, service.Get()));
    EXPECT_EQ(recreated, (std::vector<SceneGraphClick*>{a.Get(), b.Get(), c.Get()}));
}

// A replacement has to take over everything the old view click was set up with, since the caller
// passes in a bare render click.
TEST_F(RenderServiceTest, ReplacingTheViewClickKeepsTargetColourViewsAndPlace) {
    KyPointer<RenderContext> context = new RenderContext(service);
    context->SetBackgroundColor(KyColorA{0.25f, 0.5f, 0.75f, 1.0f});
    KyPointer<SceneGraphClick> click = service->CreateSceneGraphClick(win32::kNoWindow);
    context->AddSceneGraphClick(click);
    KyPointer<KyViewRenderClick> before = new KyViewRenderClick();
    // Rebuilds the step so that the view click stands at index 1 behind another click. At index 0
    // the test could not tell keeping the place from putting the click at the front.
    click->GetRenderStep()->GetRenderClicks().RemoveAll();
    click->GetRenderStep()->AppendRenderClick(before);
    click->GetRenderStep()->AppendRenderClick(click->GetViewClick());
    KyPointer<KyViewRenderClick> replacement = new KyViewRenderClick();
    // The counted pointer keeps the old view click alive past the replacement, so its target group
    // can still be compared.
    KyPointer<KyViewRenderClick> old = click->GetViewClick();
    click->SetViewClick(replacement);
    EXPECT_EQ(click->GetViewClick(), replacement.Get());
    EXPECT_EQ(replacement->GetRenderTargetGroup(), old->GetRenderTargetGroup());
    // The 0.5 is the green of the context's background colour. It reached the old view click when
    // the click joined the context and is carried on to the new one.
    EXPECT_EQ(replacement->GetBackgroundColor().g, 0.5f);
    EXPECT_EQ(replacement->GetRenderViews().GetAt(0), context->GetView());
    ASSERT_EQ(click->GetRenderStep()->GetRenderClicks().GetCount(), 2u);
    // Still two clicks, with the new one at index 1: it is exchanged in place and not appended.
    EXPECT_EQ(click->GetRenderStep()->GetRenderClicks().GetAt(1), replacement.Get());
}

//===--- Renderer settings ----------------------------------------------===//

std::string WriteIni(const char* name, const char* text) {
    // Writes a file with the renderer section in the temporary folder, replacing one of the same
    // name. The stream is a temporary that closes at the end of its statement, so the text is on
    // disk before the path is returned.
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(path) << "[Renderer.Win32]\n" << text;
    return path;
}

// At namespace scope because the message box observer is a lambda without captures and can write
// only to a variable with static storage.
std::vector<std::string> g_boxes;

// A renderer id no setup serves ends the start-up with the localized box,
// after the program caches' folder is set (in the cache's form) and the
// window sized to the settings' client area, or kept when the width is 0.
TEST_F(RenderServiceTest, ARendererIdWithoutASetupEndsTheStartUpWithTheBox) {
    // A null name gives the module of the running program, which owns the window class below.
    const win32::ModuleHandle program = win32::GetModuleHandleA(nullptr);
    win32::WindowClassEx windowClass;
    // Windows checks this size and refuses to register the class if it is not set.
    windowClass.size = sizeof(windowClass);
    windowClass.windowProcedure = &win32::DefWindowProcA;
    windowClass.instance = program;
    windowClass.className = "RenderStartUp";
    ASSERT_NE(win32::RegisterClassExA(&windowClass), 0);
    win32::SetMessageBoxObserver(
        [](const char* text, const char*, uint32_t) { g_boxes.push_back(text); });
    const struct Case {
        const char* width;
        int32_t clientWidth, clientHeight;
    } cases[] = {{"Renderer.Win32.ScreenWidth=640", 640, 480},
                 // A width of 0 is refused where it is read: the default stays.
                 {"Renderer.Win32.ScreenWidth=0", 1280, 480}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.width);
        // Both the boxes and the cache folder outlive a row, so they are reset here; otherwise the
        // second row could pass on what the first one left.
        g_boxes.clear();
        KyGPUProgramCache::SetDefaultDirectory(nullptr);
        // Made 100 by 50, which matches neither row, so the client size found later can only come
        // from the start-up.
        const win32::WindowHandle window =
            win32::CreateWindowExA(0, "RenderStartUp", "main", win32::WS_OVERLAPPED, 0, 0, 100, 50,
                                   win32::kNoWindow, 0, program, nullptr);
        ASSERT_NE(window, win32::kNoWindow);
        win32::Rect client;
        // Laid out like a program's command line, with the program name first; the count of 5
        // passed to the config manager has to match. The D3D10 switch picks the renderer id that
        // has no setup.
        const char* arguments[] = {"fretvault", "Renderer.Win32.UseD3D10Renderer=1", row.width,
                                   "Renderer.Win32.ScreenHeight=480",
                                   "RenderService.ShaderCachePath=x/y//z"};
        tov::SmartPointer<tov::ServiceManager> services(new tov::ServiceManager());
        tov::SmartPointer<tov::ConfigManager> config(
            new tov::ConfigManager("", 5, arguments, false));
        services->RegisterSystemService(tov::IConfigManager::kClassID, config, 8000);
        tov::SmartPointer<RenderService> starting(new RenderService(window));
        services->RegisterSystemService(RenderService::kClassID, starting, 1000);
        services->RunOnce();  // the first frame pre-initialises
        EXPECT_EQ(starting->GetRenderer(), nullptr);
        EXPECT_EQ(g_boxes, std::vector<std::string>{"Unable to initialize graphics system."});
        // The cache's form of x/y//z: backslashes for slashes, and the doubled separator made one.
        EXPECT_STREQ(KyGPUProgramCache::GetDefaultDirectory(), "x\\y\\z");
        ASSERT_TRUE(win32::GetClientRect(window, &client));
        EXPECT_EQ(client.Width(), row.clientWidth);
        EXPECT_EQ(client.Height(), row.clientHeight);
        // Each row destroys its window, since a window class cannot be unregistered while a window
        // of it still exists.
        win32::DestroyWindow(window);
    }
    // The observer and the cache folder are shared by the whole program and are put back for the
    // tests that follow.
    win32::SetMessageBoxObserver(nullptr);
    KyGPUProgramCache::SetDefaultDirectory(nullptr);
    win32::ResetCurrentThread();
    win32::UnregisterClassA("RenderStartUp", program);
}

// In the table, RendererID=8 has the same outcome as no RendererID at all: 2 alone, and 3 with
// UseD3D10Renderer. An id of 5 is kept and wins over the switch.
TEST(RendererSettings, IniValuesAndTheRendererIdRule) {
    const struct Case {
        const char* text;
        uint32_t rendererId;
    } cases[] = {
        {"RendererID=8\nUseD3D10Renderer=1\n", 3},
        {"UseD3D10Renderer=1\n", 3},
        {"RendererID=8\n", 2},
        {"RendererID=5\nUseD3D10Renderer=1\n", 5},
        {"", 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        KyRendererSettings settings;
        // The string WriteIni returns lives until the end of the full statement, so the pointer
        // from c_str stays valid during the load.
        settings.LoadFromIni(WriteIni("fv_renderer_ids.ini", row.text).c_str());
        EXPECT_EQ(settings.rendererId, row.rendererId);
    }
    KyRendererSettings settings;
    // Set beforehand to show that loading resets it: the file below does not mention it, and it is
    // 0 afterwards.
    settings.saveSettings = 1;
    settings.LoadFromIni(
        WriteIni("fv_renderer_keys.ini", "Fullscreen=7\nScreenWidth=0\nVisualQuality=8\n").c_str());
    // Any value but 0 counts as on and is stored as 1. The refused width leaves the default of
    // 1280, and the height, absent from the file, stays at 720.
    EXPECT_EQ(settings.fullscreen, 1);
    EXPECT_EQ(settings.screenWidth, 1280u);
    EXPECT_EQ(settings.screenHeight, 720u);
    EXPECT_EQ(settings.visualQuality, 8u);
    EXPECT_EQ(settings.saveSettings, 0);
}

// Every row is read once from an ini file and once from the configuration, so both ways in have to
// keep the same limits. Sizes of 16384 pass while 0 and 16385 do not; vertex processing takes 3
// but neither 0 nor 4.
TEST(RendererSettings, ScreenSizesAndVertexProcessingOutOfRangeKeepTheirValues) {
    const struct Case {
        const char* key;
        const char* value;
        // A pointer to the member under test, so one loop can check different fields and a new row
        // needs no extra code.
        uint32_t KyRendererSettings::*field;
        uint32_t expected;
    } cases[] = {
        {"ScreenWidth", "0", &KyRendererSettings::screenWidth, 1280},
        {"ScreenWidth", "16384", &KyRendererSettings::screenWidth, 16384},
        {"ScreenHeight", "16385", &KyRendererSettings::screenHeight, 720},
        {"MinScreenWidth", "0", &KyRendererSettings::minScreenWidth, 640},
        {"MinScreenHeight", "20000", &KyRendererSettings::minScreenHeight, 480},
        {"VertexProcessing", "0", &KyRendererSettings::vertexProcessing, 1},
        {"VertexProcessing", "4", &KyRendererSettings::vertexProcessing, 1},
        {"VertexProcessing", "3", &KyRendererSettings::vertexProcessing, 3},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.key) + "=" + row.value);
        KyRendererSettings fromIni;
        fromIni.LoadFromIni(
            WriteIni("fv_renderer_ranges.ini", (std::string(row.key) + "=" + row.value + "\n").c_str()).c_str());
        EXPECT_EQ(fromIni.*row.field, row.expected);
        // Kept in a named string because the argument array holds just a pointer into it; a
        // temporary would be gone before the config manager reads it.
        const std::string argument = std::string("Renderer.Win32.") + row.key + "=" + row.value;
        const char* arguments[] = {"fretvault", argument.c_str()};
        tov::SmartPointer<tov::ConfigManager> config(new tov::ConfigManager("", 2, arguments, false));
        // A new object, so that a refused value shows up as the default and not as something the
        // ini load left.
        KyRendererSettings fromConfig;
        fromConfig.LoadFromConfig(config);
        EXPECT_EQ(fromConfig.*row.field, row.expected);
    }
}

// The number's prefix sets its base: 0x500 is 5 * 256 = 1280, and 010 is octal, so 8. Text after
// the digits, as in 1280px, makes the whole value invalid, and the setting keeps what it had. A
// switch also takes the word true.
TEST(RendererSettings, ConfigurationValuesParseWholeWithBaseDetection) {
    const struct Case {
        const char* argument;
        uint32_t screenWidth;
        uint32_t rendererId;
    } cases[] = {
        {"Renderer.Win32.ScreenWidth=0x500", 1280, 2},
        {"Renderer.Win32.ScreenWidth=1280px", 1280, 2},
        {"Renderer.Win32.ScreenWidth=010", 8, 2},
        {"Renderer.Win32.UseD3D10Renderer=true", 1280, 3},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.argument);
        const char* arguments[] = {"fretvault", row.argument};
        tov::SmartPointer<tov::ConfigManager> config(
            new tov::ConfigManager("", 2, arguments, false));
        KyRendererSettings settings;
        settings.screenWidth = 1280;
        settings.LoadFromConfig(config);
        EXPECT_EQ(settings.screenWidth, row.screenWidth);
        EXPECT_EQ(settings.rendererId, row.rendererId);
    }
    // An explicit RendererID wins over UseD3D10Renderer.
    const char* both[] = {"fretvault", "Renderer.Win32.RendererID=2",
                          "Renderer.Win32.UseD3D10Renderer=1"};
    tov::SmartPointer<tov::ConfigManager> config(new tov::ConfigManager("", 3, both, false));
    KyRendererSettings settings;
    settings.LoadFromConfig(config);
    // UseD3D10Renderer alone would give 3, so the 2 shows that the explicit id was honoured.
    EXPECT_EQ(settings.rendererId, 2u);
}

TEST(RendererSettings, SavingWritesTheSixDisplayKeysOnly) {
    // Starts from a file with just the section header, so each line with an equals sign counted
    // below was written by the save.
    const std::string path = WriteIni("fv_renderer_save.ini", "");
    KyRendererSettings settings;
    // These two settings are not among the saved keys. They are given values other than their
    // defaults so that it would show if they were written.
    settings.vsync = 1;
    settings.multisample = 0x30000;
    ASSERT_TRUE(settings.SaveToIni(path.c_str()));
    std::ifstream in(path);
    std::string line;
    int keys = 0;
    while (std::getline(in, line)) keys += line.find('=') != std::string::npos ? 1 : 0;
    EXPECT_EQ(keys, 6);
    KyRendererSettings read;
    read.LoadFromIni(path.c_str());
    // Loaded into a new object, both are back at 0: neither the 1 nor the 0x30000 reached the
    // file.
    EXPECT_EQ(read.vsync, 0);
    EXPECT_EQ(read.multisample, 0u);
}

// The failure is reported as a null result, which the caller has to check; the render service's
// start-up answers it with the message box.
TEST(RendererSettings, NoSetupForTheIdMakesNoRenderer) {
    KyRendererSettings settings;
    settings.rendererId = KyRendererSettings::kD3D10RendererID;
    EXPECT_EQ(KyCreateRendererFromSettings(settings, win32::kNoWindow, win32::kNoWindow), nullptr);
}

TEST(VisualQuality, QualitiesSetTheFrameBufferModeAndTheSwitches) {
    // Static so that the hook, a lambda without captures, can write to it.
    static bool switches = false;
    visual_quality::SetPresentationSwitchesHook([](bool on) { switches = on; });
    const struct Case {
        uint32_t quality;
        uint32_t mode;
        bool switches;
        uint16_t skip;
    } cases[] = {{2, 0, false, 2}, {4, 0, true, 0}, {8, 0x30000, true, 0}, {5, 0x12, true, 0}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.quality);
        // None of the qualities 2, 4 and 8 sets this value, so a mode that was not written shows.
        // For quality 5 it is the expected result: an unlisted quality leaves the mode alone.
        uint32_t mode = 0x12;
        // Starts as the opposite of what is expected, so the row passes only if the hook was
        // called with the right value. Quality 5 is the exception: the switches start as true and
        // have to stay so.
        switches = !row.switches;
        if (row.quality == 5) switches = true;
        visual_quality::ApplyVisualQuality(row.quality, mode);
        EXPECT_EQ(mode, row.mode);
        EXPECT_EQ(switches, row.switches);
        EXPECT_EQ(visual_quality::MipmapSkipLevelFor(row.quality), row.skip);
    }
    // The hook is shared by the whole program; clearing it keeps later tests from calling this
    // test's lambda.
    visual_quality::SetPresentationSwitchesHook(nullptr);
}

}  // namespace
