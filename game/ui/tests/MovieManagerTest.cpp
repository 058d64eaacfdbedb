// The movie manager and the kit adapters on the simulating device: which
// file a movie loads, the overlay order, removal and focus, texture movies,
// input only through routers, the lock, the handler map's buckets, what is
// drawn when, the separate pass around the redraw step, the pre-pass, the
// state block around kit drawing, device resets and the kit's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/ui/kit/KyGFxAllocator.h"
#include "game/ui/kit/KyGFxFile.h"
#include "game/ui/kit/KyGFxRenderer.h"
#include "game/ui/manager/KyGFxManager.h"
#include "platform/gpu/SimulatedDevice.h"
#include "platform/uikit/standin/RecordingRenderer.h"
#include "tools/movie/MovieWriter.h"
#include "tov/Strings/InternedString.h"

namespace {

// Counts the input updates the manager passes on and ignores the movie it is given. The count is
// what lets a test tell a running movie, which raises it, from a paused one, which leaves it
// alone.
class CountingRouter final : public KyGFxInputRouter {
public:
    void ProcessInput(KyGFxMovie*) override { ++updates; }
    int updates = 0;
};

// Keeps each call as one string, command and arguments joined by a bar, so a single vector
// comparison checks the names, the arguments, the order and the number of calls. A script's
// fscommand('CloseDatabaseBridge', 'x') is stored as "CloseDatabaseBridge|x".
class RecordingCommand final : public uikit::FSCommandHandler {
public:
    void Callback(uikit::MovieView*, const char* command, const char* arguments) override {
        seen.push_back(std::string(command) + "|" + arguments);
    }
    std::vector<std::string> seen;
};

class MovieManager : public testing::Test {
protected:
    // The libraries come up in an order that TearDown reverses. A failed ASSERT here skips the
    // test body, but gtest still runs TearDown, so that must cope with a null manager and
    // renderer.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Direct3D::Init();
        // The simulated adapter has to be in place before the renderer is created, since Sim()
        // later expects the renderer's device to be a simulated one.
        KyDX9Direct3D::UseSimulatedAdapters({gpu::TypicalSimulatedAdapter()});
        KyDX9CreationParameters settings;
        // The size comes back in the reset test, which expects the kit to be told
        // SetDisplaySize(320, 240).
        settings.m_uiWidth = 320;
        settings.m_uiHeight = 240;
        settings.m_uiFlags = KyDX9Renderer::kFlagStencil;
        settings.m_uiDeviceKind = 1;
        renderer = KyDX9Renderer::Create(settings);
        ASSERT_TRUE(renderer);
        // The folder carries the test's name, for example
        // ui_PathsJoinTheBaseFolderWithBackslashes, so tests of this fixture running side by side
        // do not delete each other's movies. Removing it first clears what an interrupted run left
        // behind.
        folder = std::filesystem::path(testing::TempDir()) /
                 ("ui_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // The manager was created on the renderer, so it goes first, and both go before the
        // libraries beneath them are shut down. The pointers held in a test body are already gone
        // by now.
        manager = nullptr;
        renderer = nullptr;
        KyDX9Direct3D::Shutdown();
        KyDX9Direct3D::ClearDeviceChoice();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
        std::filesystem::remove_all(folder);
    }

    // The manager gets the address of the fixture's allocator, which therefore has to outlive it.
    // The test's folder becomes the base folder that MakePath joins to.
    void MakeManager(bool threadSafe = false) {
        manager = KyGFxManager::Create(renderer, folder.string().c_str(), threadSafe, nullptr, &allocator, nullptr);
        ASSERT_TRUE(manager);
    }
    // Writes a 48-frame movie into the test's folder and returns its full path. The checks are
    // EXPECT and not ASSERT because gtest's fatal assertions can't be used in a function that
    // returns a value.
    std::string Write(const std::string& name, const std::string& script = "", uint32_t width = 640,
                      uint32_t height = 360, double rate = 24.0) {
        moviegen::MovieDescription movie;
        movie.width = width;
        movie.height = height;
        movie.frameRate = rate;
        movie.frameCount = 48;
        // The name alone picks the format, so a test gets both variants of one movie by writing
        // "menu.gfx" and "menu.swf".
        movie.gfx = moviegen::IsGfxName(name);
        const std::string path = (folder / name).string();
        std::string reason;
        EXPECT_TRUE(moviegen::WriteMovieFiles(path, movie, script, &reason)) << reason;
        return path;
    }
    // Returns null when no file can be loaded. The result is a plain pointer, so a test that uses
    // a movie after removing it holds it in a KyPointer instead.
    KyGFxMovie* Overlay(const std::string& name) {
        return manager->AddOverlayMovie((folder / name).string().c_str(), true, true);
    }
    uikit::standin::RecordingRenderer* Kit() {
        return uikit::standin::AsRecording(manager->GetRendererAdapter()->GetKitRenderer());
    }
    gpu::SimulatedDevice* Sim() { return gpu::AsSimulated(renderer->GetD3DDevice()); }
    // Copies the text of the logged calls, so later device calls do not change the result. Tests
    // turn logging on and clear the log just before the calls they measure.
    std::vector<std::string> DeviceCalls() {
        std::vector<std::string> calls;
        for (const gpu::CallRecord& record : Sim()->CallLog()) calls.push_back(record.text);
        return calls;
    }
    // Counts the calls that begin with the prefix: rfind from position 0 can match nowhere but at
    // the start. The arguments can be left off, so "DrawMovie" counts a draw whatever follows the
    // name.
    static size_t Count(const std::vector<std::string>& calls, const std::string& prefix) {
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    }
    // Returns the first call that begins with the prefix, or -1 when there is none. A missing call
    // would thus compare as earlier than a real one, which is why the tests also check for an
    // index of at least 0.
    static ptrdiff_t IndexOf(const std::vector<std::string>& calls, const std::string& prefix) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0) return static_cast<ptrdiff_t>(i);
        return -1;
    }

    // Declared ahead of the manager, so it would be destroyed after it even without the explicit
    // release in TearDown.
    KyGFxSysAlloc allocator;
    KyPointer<KyDX9Renderer> renderer;
    KyPointer<KyGFxManager> manager;
    std::filesystem::path folder;
};

TEST_F(MovieManager, ASwfPathLoadsItsGfxVariantWhenThereIsOne) {
    MakeManager();
    Write("menu.gfx");
    Write("menu.swf");
    Write("only.swf");
    // "menu.swf" has a .gfx file beside it and loads that one; "only.swf" has none and loads as
    // asked.
    const struct {
        const char* asked;
        const char* loaded;
    } rows[] = {{"menu.swf", "menu.gfx"}, {"only.swf", "only.swf"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        KyGFxMovie* movie = Overlay(row.asked);
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(std::filesystem::path(movie->GetLoadedPath()).filename().string(), row.loaded);
    }
    EXPECT_EQ(Overlay("missing.swf"), nullptr);
    // The failed request leaves no entry: two movies came from the rows above and none from
    // "missing.swf".
    EXPECT_EQ(manager->GetOverlayMovies().size(), 2u);
}

TEST_F(MovieManager, EqualOrdersKeepTheirInsertionOrderAndALoweredOneMovesAhead) {
    MakeManager();
    Write("a.swf");
    KyGFxMovie* first = Overlay("a.swf");
    KyGFxMovie* second = Overlay("a.swf");
    KyGFxMovie* third = Overlay("a.swf");
    // Loading one file three times gives three separate movies, so their places in the list can be
    // told apart by pointer.
    ASSERT_TRUE(first && second && third);
    auto order = [&] {
        std::vector<KyGFxMovie*> movies;
        for (const auto& movie : manager->GetOverlayMovies()) movies.push_back(movie);
        return movies;
    };
    EXPECT_EQ(order(), (std::vector<KyGFxMovie*>{first, second, third}));
    // A change of order moves the movie in the list at once, without a draw or an advance in
    // between. The two movies not touched keep their relative order.
    third->SetRenderOrder(-1);
    EXPECT_EQ(order(), (std::vector<KyGFxMovie*>{third, first, second}));
    // The first movie now goes behind the second although it was added earlier: the order value
    // decides, and insertion settles ties.
    first->SetRenderOrder(5);
    EXPECT_EQ(order(), (std::vector<KyGFxMovie*>{third, second, first}));
}

TEST_F(MovieManager, RemovingTheFocusedMovieClearsTheFocusAndAnUnlistedOneAnswersFalse) {
    MakeManager();
    Write("a.swf");
    // Both movies are held by counted pointers, so the second removal below still passes a live
    // object that is merely in no list.
    KyPointer<KyGFxMovie> movie = Overlay("a.swf");
    KyPointer<KyGFxMovie> separate = manager->AddSeparateMovie((folder / "a.swf").string().c_str(), true, true);
    manager->SetFocusedMovie(movie);
    EXPECT_TRUE(manager->RemoveMovie(separate));
    EXPECT_EQ(manager->GetFocusedMovie(), movie.Get()) << "another movie's removal keeps the focus";
    EXPECT_TRUE(manager->RemoveMovie(movie));
    EXPECT_EQ(manager->GetFocusedMovie(), nullptr);
    EXPECT_FALSE(manager->RemoveMovie(movie)) << "no longer in a list";
    // Null answers true, unlike a real movie that is in no list, so a caller may pass on an empty
    // pointer without treating the result as a failure.
    EXPECT_TRUE(manager->RemoveMovie(nullptr));
}

TEST_F(MovieManager, ATextureMovieOfSizeZeroTakesTheMoviesSize) {
    MakeManager();
    Write("screen.swf", "", 256, 128);
    // With 0 for both sides the 256x128 stage size is used, and the scale of 1 leaves it
    // unchanged.
    KyGFxTextureMovie* movie =
        manager->AddTextureMovie((folder / "screen.swf").string().c_str(), true, 0, 0, 0.0f, 1.0f, nullptr, nullptr);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetTextureWidth(), 256u);
    EXPECT_EQ(movie->GetTextureHeight(), 128u);
    ASSERT_NE(movie->GetTexture(), nullptr);
    EXPECT_EQ(movie->GetTexture()->GetWidth(), 256u);
    EXPECT_TRUE(movie->IsTransparent());
    // The last number scales the size asked for: 64 x 2 = 128 and 32 x 2 = 64. The number before
    // it is 1 here and 0 for the movie above, and that one is transparent while this one is not.
    KyGFxTextureMovie* sized =
        manager->AddTextureMovie((folder / "screen.swf").string().c_str(), true, 64, 32, 1.0f, 2.0f, nullptr, nullptr);
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->GetTextureWidth(), 128u);
    EXPECT_EQ(sized->GetTextureHeight(), 64u);
    EXPECT_FALSE(sized->IsTransparent());
}

TEST_F(MovieManager, AMovieWithoutAnInputRouterGetsNoEventsAndNoUpdates) {
    MakeManager();
    // The script counts key presses in _root.keys, with "or 0" covering the first press, when the
    // variable does not exist yet. Until then reading it as a number gives 0.0, so 0.0 below means
    // that no event arrived.
    Write("keys.swf",
          "local l = {}\nfunction l.onKeyDown(self, code) _root.keys = (_root.keys or 0) + 1 end\nKey.addListener(l)\n");
    KyGFxMovie* movie = Overlay("keys.swf");
    ASSERT_NE(movie, nullptr);
    uikit::Event key;
    key.kind = uikit::kEventKeyDown;
    key.keyCode = 40;
    EXPECT_EQ(manager->HandleEvent(key), 0u);
    EXPECT_EQ(movie->GetView()->GetVariableDouble("_root.keys"), 0.0);
    // Setting a router is the one thing that changes between the two HandleEvent calls, so the
    // event's arrival can be put down to it.
    KyPointer<CountingRouter> router = new CountingRouter();
    movie->SetInputRouter(router);
    EXPECT_EQ(manager->HandleEvent(key), uint32_t{uikit::kEventHandled});
    EXPECT_EQ(movie->GetView()->GetVariableDouble("_root.keys"), 1.0);
    EXPECT_TRUE(manager->UpdateInput());
    EXPECT_EQ(router->updates, 1);
    movie->m_bPaused = true;
    manager->UpdateInput();
    EXPECT_EQ(router->updates, 1) << "a paused movie gets no input update";
}

TEST_F(MovieManager, TheLockIsTakenOnlyInThreadSafeMode) {
    for (bool threadSafe : {false, true}) {
        SCOPED_TRACE(threadSafe ? "thread-safe" : "single-threaded");
        MakeManager(threadSafe);
        Write("a.swf");
        KyGFxMovie* movie = Overlay("a.swf");
        ASSERT_NE(movie, nullptr);
        manager->UpdateInput();
        manager->Advance(1000);
        manager->HandleEvent(uikit::Event());
        manager->RenderOverlays();
        manager->RenderTextures();
        manager->RemoveMovie(movie);
        if (threadSafe) {
            // Seven is one entry for each manager call made since MakeManager: adding the movie,
            // the input update, the advance, the event, the overlays, the textures and the
            // removal. The check is a lower bound, so a call may take the lock more than once.
            EXPECT_GE(manager->GetLockEntries(), 7u);
        } else {
            EXPECT_EQ(manager->GetLockEntries(), 0u);
        }
        EXPECT_EQ(manager->GetLock().GetLockCount(), 0) << "every path leaves the lock";
        // Released here, so the first manager is gone before the next round creates its own; plain
        // reassignment would let both exist for a moment.
        manager = nullptr;
    }
}

TEST(KyGFxHandlerMap, BucketsHashSignedBytesAndNewEntriesGoFirst) {
    // The hash starts at 0 and takes hash * 33 + byte for each byte, modulo 2^32. "ab" gives 97 *
    // 33 + 98 = 3299, and 3299 % 37 = 6. "\xff" counts as -1 and so gives 4294967295, also bucket
    // 6. The empty name stays at 0.
    const struct {
        const char* key;
        uint32_t hash;
    } rows[] = {{"ab", 3299u}, {"\xff", 4294967295u}, {"Close\xe9", 2754268351u}, {"", 0u}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(KyGFxHashName(row.key), row.hash);
        EXPECT_EQ(KyGFxFSCommandMap::BucketOf(std::string(row.key)), row.hash % 37);
    }
    // All three share bucket 6 (a byte read unsigned would put "\xff" in 33).
    KyGFxFSCommandMap map;
    uikit::Ptr<RecordingCommand> one = uikit::Ptr<RecordingCommand>::Adopt(new RecordingCommand());
    uikit::Ptr<RecordingCommand> two = uikit::Ptr<RecordingCommand>::Adopt(new RecordingCommand());
    map.Set("ab", one.Get());
    map.Set("\xff", one.Get());
    map.Set("Close\xe9", one.Get());
    map.Set("ab", two.Get());  // replaced in place
    std::vector<std::string> keys;
    // Within a bucket the newest entry comes first, so the keys read in reverse of their
    // insertion. "ab" was set again last but stays at the end, because replacing a handler does
    // not move its entry.
    map.ForEachInBucket(6, [&](const std::string& key) { keys.push_back(key); });
    EXPECT_EQ(keys, (std::vector<std::string>{"Close\xe9", "\xff", "ab"}));
    EXPECT_EQ(map.Find("ab"), two.Get());
    EXPECT_EQ(map.Find("abc"), nullptr);
}

TEST_F(MovieManager, RegisteredFSCommandsReachEveryMovieAndSetInputFocusStaysInside) {
    MakeManager();
    // The movie's send function passes its argument on as the command name, so the test can raise
    // different commands from the same file.
    Write("cmd.swf", "function _root.send(self, c) fscommand(c, 'x') end\n");
    // One movie is loaded before the handler is registered and one after, which shows that
    // registration reaches both those already loaded and those still to come.
    KyGFxMovie* early = Overlay("cmd.swf");
    uikit::Ptr<RecordingCommand> handler = uikit::Ptr<RecordingCommand>::Adopt(new RecordingCommand());
    manager->RegisterFSCommandHandler("CloseDatabaseBridge", handler.Get());
    KyGFxMovie* late = Overlay("cmd.swf");
    ASSERT_TRUE(early && late);
    for (KyGFxMovie* movie : {early, late}) {
        const uikit::Value name("CloseDatabaseBridge");
        movie->GetView()->Invoke("send", nullptr, &name, 1);
        const uikit::Value focus("SetInputFocus");
        movie->GetView()->Invoke("send", nullptr, &focus, 1);
    }
    // Four commands were sent, two from each movie. The two SetInputFocus ones are missing from
    // the list because they do not reach this handler.
    EXPECT_EQ(handler->seen, (std::vector<std::string>{"CloseDatabaseBridge|x", "CloseDatabaseBridge|x"}));
}

TEST_F(MovieManager, NothingIsDrawnWhenNoMovieIsVisibleAndDirty) {
    MakeManager();
    Write("a.swf");
    KyGFxMovie* movie = Overlay("a.swf");
    ASSERT_NE(movie, nullptr);
    // Clears what creating the manager and loading the movie recorded, so the counts below cover
    // drawing alone.
    Kit()->ClearCalls();
    manager->RenderOverlays();
    EXPECT_EQ(Count(Kit()->Calls(), "DrawMovie"), 1u) << "a new movie is dirty";
    Kit()->ClearCalls();
    manager->RenderOverlays();
    EXPECT_TRUE(Kit()->Calls().empty()) << "drawn and not advanced since";
    EXPECT_EQ(manager->GetOverlayTime(), 0.0f);
    // Advancing makes the movie dirty again. The hidden round that follows does not use that up:
    // once visible, the movie is drawn without a further advance.
    manager->Advance(1000);
    movie->m_bVisible = false;
    manager->RenderOverlays();
    EXPECT_TRUE(Kit()->Calls().empty()) << "dirty but hidden";
    movie->m_bVisible = true;
    manager->RenderOverlays();
    EXPECT_EQ(Count(Kit()->Calls(), "DrawMovie"), 1u);
}

TEST_F(MovieManager, ASeparatePassDrawsBeforeOrAfterTheRedrawStep) {
    MakeManager();
    Write("a.swf");
    for (bool passOrder : {true, false}) {
        SCOPED_TRACE(passOrder ? "before" : "after");
        KyGFxMovie* movie = manager->AddSeparateMovie((folder / "a.swf").string().c_str(), true, true);
        ASSERT_NE(movie, nullptr);
        // Set before Display, which reads it to place the redraw step either after the kit's
        // drawing or before it.
        movie->m_bPassOrder = passOrder;
        Sim()->SetCallLogging(true);
        Sim()->ClearCallLog();
        manager->GetRendererAdapter()->BeginKitDraw();
        movie->Display(false);
        manager->GetRendererAdapter()->EndKitDraw();
        const std::vector<std::string> calls = DeviceCalls();
        // The kit's drawing shows in the device log as its render states; the
        // redraw step lies between the state block's apply and capture.
        const ptrdiff_t kitDraw = IndexOf(calls, "SetRenderState(7, 0)");
        const ptrdiff_t apply = IndexOf(calls, "StateBlockApply");
        ASSERT_GE(kitDraw, 0);
        ASSERT_GE(apply, 0);
        // For true the log runs capture, kit, apply, redraw, capture, apply; for false it runs
        // capture, apply, redraw, capture, kit, apply. The first apply therefore tells the two
        // apart, while the counts of two captures and two applies are the same for both.
        EXPECT_EQ(kitDraw < apply, passOrder);
        EXPECT_EQ(Count(calls, "StateBlockCapture"), 2u);
        EXPECT_EQ(Count(calls, "StateBlockApply"), 2u);
        manager->RemoveMovie(movie);
    }
}

TEST_F(MovieManager, OnePrePassFollowsAnOverlayDraw) {
    MakeManager();
    Write("a.swf");
    ASSERT_NE(Overlay("a.swf"), nullptr);
    manager->RenderTextures();  // the first frame's pre-pass is pending from the start
    Kit()->ClearCalls();
    manager->RenderTextures();
    EXPECT_EQ(Count(Kit()->Calls(), "DrawPrePass"), 0u);
    // An overlay draw makes one pre-pass due. The first RenderTextures after it uses that up and
    // the second finds nothing to do, hence a count of 1 after two calls.
    manager->RenderOverlays();
    manager->RenderTextures();
    manager->RenderTextures();
    EXPECT_EQ(Count(Kit()->Calls(), "DrawPrePass"), 1u);
}

TEST_F(MovieManager, KitDrawingLeavesTheEnginesDeviceStateAsItWas) {
    MakeManager();
    Write("a.swf");
    ASSERT_NE(Overlay("a.swf"), nullptr);
    gpu::IDirect3DDevice9* device = renderer->GetD3DDevice();
    // The depth test is switched on because the kit switches it off, state 7 set to 0. With equal
    // values the read-back at the end could not show that anything was restored.
    device->SetRenderState(gpu::D3DRS_ZENABLE, 1);
    device->SetRenderState(gpu::D3DRS_CULLMODE, gpu::D3DCULL_CCW);
    Sim()->SetCallLogging(true);
    Sim()->ClearCallLog();
    manager->RenderOverlays();
    const std::vector<std::string> calls = DeviceCalls();
    EXPECT_GE(IndexOf(calls, "SetRenderState(7, 0)"), 0) << "the kit changed the depth test";
    // The capture has to come before the kit's first change, or the block would hold the kit's
    // values and applying it would restore the wrong ones.
    EXPECT_LT(IndexOf(calls, "StateBlockCapture"), IndexOf(calls, "SetRenderState(7, 0)"));
    EXPECT_GT(IndexOf(calls, "StateBlockApply"), IndexOf(calls, "SetRenderState(7, 0)"));
    gpu::DWORD value = 0;
    device->GetRenderState(gpu::D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, 1u);
    device->GetRenderState(gpu::D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<gpu::DWORD>(gpu::D3DCULL_CCW));
}

TEST_F(MovieManager, AMovieOfNoFrameRateAdvancesEveryFrameWithoutDividing) {
    MakeManager();
    Write("still.swf", "", 640, 360, 0.0);
    Write("moving.swf", "", 640, 360, 25.0);
    KyGFxMovie* still = Overlay("still.swf");
    KyGFxMovie* moving = Overlay("moving.swf");
    ASSERT_TRUE(still && moving);
    manager->Advance(1000);
    manager->Advance(1016);
    // With no frame rate the next advance is set to the current time, so the movie is due again on
    // any later call. At 25 frames a second the step is 1000 / 25 = 40 ms, which gives 1016 + 40 =
    // 1056.
    EXPECT_EQ(still->m_uiNextAdvance, 1016u);
    EXPECT_EQ(moving->m_uiNextAdvance, 1016u + 40u);
    const uint32_t frame = still->GetView()->GetCurrentFrame();
    // One millisecond later is enough for the movie without a rate to go on by exactly one frame.
    manager->Advance(1017);
    EXPECT_EQ(still->GetView()->GetCurrentFrame(), frame + 1);
}

// ---- The adapters ----------------------------------------------------------------

TEST_F(MovieManager, ASecondResetMakesANewStateBlockAndSetsTheVideoModeAgain) {
    MakeManager();
    KyGFxRenderer* adapter = manager->GetRendererAdapter();
    gpu::IDirect3DStateBlock9* first = adapter->GetStateBlock();
    ASSERT_NE(first, nullptr);
    // The extra reference keeps the old block alive through the reset. Otherwise the new block
    // could land at the freed address and the comparison of pointers would fail by chance.
    gpu::Ref<gpu::IDirect3DStateBlock9> keep = gpu::Ref<gpu::IDirect3DStateBlock9>::Share(first);
    Kit()->ClearCalls();
    EXPECT_TRUE(adapter->Reset(false));
    EXPECT_NE(adapter->GetStateBlock(), first);
    EXPECT_EQ(Count(Kit()->Calls(), "SetDependentVideoMode"), 1u);
    EXPECT_EQ(Count(Kit()->Calls(), "SetDisplaySize(320, 240)"), 1u);
}

TEST_F(MovieManager, EndKitDrawWithoutAStateBlockDoesNothing) {
    MakeManager();
    KyGFxRenderer* adapter = manager->GetRendererAdapter();
    // Reset(true) drops the state block and makes no new one. Its answer tells whether there was
    // none to drop: false the first time, true the second.
    EXPECT_FALSE(adapter->Reset(true)) << "a block was there";
    EXPECT_FALSE(adapter->HasStateBlock());
    EXPECT_TRUE(adapter->Reset(true)) << "no block any more";
    Sim()->SetCallLogging(true);
    Sim()->ClearCallLog();
    adapter->BeginKitDraw();
    adapter->EndKitDraw();
    // Without a block the pair makes no device call at all, neither a capture nor an apply, so
    // drawing code may call it while the device is being reset.
    EXPECT_TRUE(DeviceCalls().empty());
}

TEST_F(MovieManager, AFileTheEngineCannotOpenGivesTheKitNoFile) {
    KyGFxFileOpener opener;
    // A missing file and a null path both give null, so the caller gets no file object to ask for
    // validity or to close.
    EXPECT_EQ(opener.OpenFile((folder / "absent.gfx").string().c_str(), 0, 0), nullptr);
    EXPECT_EQ(opener.OpenFile(nullptr, 0, 0), nullptr);
    const std::string path = Write("there.swf");
    uikit::Ptr<uikit::File> file = uikit::Ptr<uikit::File>::Adopt(opener.OpenFile(path.c_str(), 0, 0));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->IsValid());
    const int32_t length = file->GetLength();
    EXPECT_EQ(static_cast<size_t>(length), std::filesystem::file_size(path));
    uint8_t magic[3] = {};
    EXPECT_EQ(file->Read(magic, 3), 3);
    // "FWS" is the signature of an uncompressed SWF file. Reading it moves the position by 3,
    // which the bytes still available confirm.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(magic), 3), "FWS");
    EXPECT_EQ(file->BytesAvailable(), length - 3);
    EXPECT_EQ(file->SkipBytes(2), 2);
    // Seek answers with the new position, here the start, and with -1 once the file is closed. The
    // size can't be changed, and a second Close reports false.
    EXPECT_EQ(file->Seek(0, 0), 0);
    EXPECT_FALSE(file->ChangeSize(4));
    EXPECT_TRUE(file->Close());
    EXPECT_FALSE(file->Close());
    EXPECT_EQ(file->Seek(0, 0), -1);
}

TEST_F(MovieManager, WithoutARendererThereIsNoManager) {
    // The fixture's own renderer exists; the null passed here is what makes Create give null
    // instead of a manager.
    EXPECT_EQ(KyGFxManager::Create(nullptr, "", false, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(MovieManager, PathsJoinTheBaseFolderWithBackslashes) {
    MakeManager();
    char out[KyGFxManager::kBaseFolderSize];
    // Both the separator added and the slashes already in the two parts come out as backslashes,
    // so the expected path is converted as a whole.
    manager->MakePath("ui/keys.xml", out, sizeof(out));
    std::string expected = folder.string() + "/ui/keys.xml";
    for (char& c : expected)
        if (c == '/') c = '\\';
    EXPECT_EQ(std::string(out), expected);
    char small[8];
    // A buffer of 8 holds 7 characters and the terminator, so a path that is too long is shortened
    // but can still be read as a string.
    manager->MakePath("ui/keys.xml", small, sizeof(small));
    EXPECT_EQ(std::strlen(small), 7u) << "cut to the buffer";
}

TEST_F(MovieManager, TheVideoModuleHasNoDecoderSoAMovieGetsNoVideo) {
    MakeManager();
    // The loader hands out its states by kind as a common type. The cast is unchecked and relies
    // on this kind being stored as a VideoModule.
    auto* video = static_cast<uikit::VideoModule*>(manager->GetLoader()->GetState(uikit::kStateVideo));
    ASSERT_NE(video, nullptr);
    EXPECT_FALSE(video->HasDecoder());
    EXPECT_EQ(video->OpenVideo("Intro.bik"), nullptr);
}

TEST(KyGFxSysAlloc, ReportsItsGranularityAndAllocatesAligned) {
    KyGFxSysAlloc allocator;
    uikit::SysAllocPaged::Info info;
    allocator.GetInfo(&info);
    EXPECT_EQ(info.minAlign, 1u);
    EXPECT_EQ(info.maxAlign, 0u);
    EXPECT_EQ(info.granularity, 131072u);
    // The size of 1000 is no multiple of 64, so the alignment has to come from the request itself.
    // Free is given the same size and alignment as Alloc.
    void* block = allocator.Alloc(1000, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_TRUE(allocator.Free(block, 1000, 64));
}

}  // namespace
