// The Flash UI service's input: the input router's tables and passes over
// the scripted input layer, the key-mapping names and files, the window
// hook's key translation and the cursor. Movies are stand-in movies whose
// scripts write what they hear into _root.log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/input/KyInputKeyboard.h"
#include "engine/input/tests/InputTestSupport.h"
#include "engine/main/system/KyMain.h"
#include "game/ui/manager/KyGFxInputRouter.h"
#include "game/ui/manager/KyGFxManager.h"
#include "game/ui/service/GFxService.h"
#include "game/ui/service/KeyMapping.h"
#include "platform/window/Keyboard.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "tools/movie/MovieWriter.h"
#include "tov/Strings/InternedString.h"

namespace {

constexpr const char* kRecordingScript = R"LUA(
_root.log = ""
local listener = {}
function listener.onKeyDown(self, k) _root.log = _root.log .. "down " .. k .. ";" end
function listener.onKeyUp(self, k) _root.log = _root.log .. "up " .. k .. ";" end
function listener.onChar(self, c) _root.log = _root.log .. "char " .. c .. ";" end
Key.addListener(listener)
)LUA";

class AllPads final : public KyGFxPadPolicy {
public:
    bool AcceptsPad(int32_t index) const override { return index != refused; }
    bool ClaimsPadKey(int32_t, uint32_t, bool) const override { return false; }
    int32_t refused = -1;
};

class GFxInput : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        folder = std::filesystem::path(testing::TempDir()) /
                 ("gfxin_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        uikit::Ptr<uikit::D3D9Renderer> kit = uikit::Ptr<uikit::D3D9Renderer>::Adopt(uikit::CreateD3D9Renderer());
        manager = KyGFxManager::Create(nullptr, folder.string().c_str(), false, kit.Get(), nullptr, nullptr);
        ASSERT_TRUE(manager);
        win32::ResetKeyboardState();
        win32::ResetCursorState();
    }
    void TearDown() override {
        GFxWindowProcReset();
        movie = nullptr;
        manager = nullptr;
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
        std::filesystem::remove_all(folder);
        win32::ResetKeyboardState();
    }
    // A recording movie with the router attached.
    void LoadMovie(KyGFxInputRouter* router) {
        moviegen::MovieDescription description;
        description.frameCount = 10;
        std::string reason;
        const std::string path = (folder / "rec.swf").string();
        ASSERT_TRUE(moviegen::WriteMovieFiles(path, description, kRecordingScript, &reason)) << reason;
        movie = manager->AddOverlayMovie(path.c_str(), true, true);
        ASSERT_TRUE(movie);
        movie->SetInputRouter(router);
        manager->Advance(0);
    }
    std::string Log() {
        uikit::Value out;
        if (!movie || !movie->GetView()->GetVariable(&out, "_root.log")) return "<none>";
        std::string text = out.GetText();
        uikit::Value empty("");
        movie->GetView()->SetVariable("_root.log", empty);
        return text;
    }

    std::filesystem::path folder;
    KyPointer<KyGFxManager> manager;
    KyPointer<KyGFxMovie> movie;
};

// ---- The router -------------------------------------------------------------

TEST_F(GFxInput, DefaultKeyboardGivesTheLetterAndItsLowerCaseAndNothingForUnmappedKeys) {
    // A (0x1E) gives 65 and the character 97; END (0xCF -> 125), the
    // apostrophe (0x28) and the grave accent (0x29) have no default entry.
    inputtest::ScriptedMachine machine("1 key 0x1E down\n2 key 0x1E up\n3 key 0xCF down\n3 key 0x28 down\n"
                                       "3 key 0x29 down\n");
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    KyPointer<KyGFxInputRouter> router = new KyGFxInputRouter();
    router->SetDevices(system);
    router->SetDefaultKeyboard(true);
    LoadMovie(router);
    const char* expected[] = {"down 65;char 97;", "up 65;", ""};
    for (const char* step : expected) {
        SCOPED_TRACE(step);
        system->PollDevices();
        router->ProcessKeyboard(movie);
        EXPECT_EQ(Log(), step);
    }
    EXPECT_TRUE(system->GetKeyboard()->IsKeyDown(127 - 2));  // END is down, and silent
}

TEST_F(GFxInput, OnlyLettersGiveACharacter) {
    // The digit 1 (0x02) is mapped to 49, which is no letter: no character.
    inputtest::ScriptedMachine machine("1 key 0x02 down\n");
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    KyPointer<KyGFxInputRouter> router = new KyGFxInputRouter();
    router->SetDevices(system);
    router->SetDefaultKeyboard(true);
    LoadMovie(router);
    system->PollDevices();
    router->ProcessKeyboard(movie);
    EXPECT_EQ(Log(), "down 49;");
}

TEST_F(GFxInput, AHeldPadButtonGivesOneDownAndOneUp) {
    inputtest::ScriptedMachine machine("0 pad 0 connect\n1 pad 0 press DOWN\n2 pad 0 press DOWN\n"
                                       "3 pad 0 press DOWN\n4 pad 0 release DOWN\n");
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->OpenGamePad(0, 0), nullptr);
    AllPads pads;
    KyPointer<KyGFxInputRouter> router = new KyGFxInputRouter();
    router->SetDevices(system);
    router->SetPadPolicy(&pads);
    LoadMovie(router);
    const char* expected[] = {"down 40;", "", "", "up 40;"};
    for (const char* step : expected) {
        SCOPED_TRACE(step);
        system->PollDevices();
        manager->UpdateInput();
        EXPECT_EQ(Log(), step);
    }
}

TEST_F(GFxInput, RefusedOrMissingPolicyPadsAreSilent) {
    inputtest::ScriptedMachine machine("0 pad 0 connect\n1 pad 0 press DOWN\n");
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->OpenGamePad(0, 0), nullptr);
    AllPads pads;
    pads.refused = 0;
    for (const KyGFxPadPolicy* policy : {static_cast<const KyGFxPadPolicy*>(&pads),
                                         static_cast<const KyGFxPadPolicy*>(nullptr)}) {
        SCOPED_TRACE(policy != nullptr ? "refused" : "no policy");
        KyPointer<KyGFxInputRouter> router = new KyGFxInputRouter();
        router->SetDevices(system);
        router->SetPadPolicy(policy);
        EXPECT_FALSE(router->Update(nullptr));
    }
    system->PollDevices();
    KyPointer<KyGFxInputRouter> router = new KyGFxInputRouter();
    router->SetDevices(system);
    router->SetPadPolicy(&pads);
    LoadMovie(router);
    manager->UpdateInput();
    EXPECT_EQ(Log(), "");
}

TEST_F(GFxInput, SetPadMappingReplacesOnlyAChangedKey) {
    KyPointer<KyGFxInputRouter> router = new KyGFxInputRouter();
    ASSERT_EQ(router->GetPadEntries().size(), 4u);
    const KyGFxInputRouter::PadEntry& down = router->GetPadEntries()[0];
    EXPECT_EQ(down.button, 1);
    EXPECT_EQ(down.flashKey, 40u);
    router->SetPadMapping(1, -1, 40, false);  // same key: the edge flag stays
    EXPECT_TRUE(router->GetPadEntries()[0].edge);
    router->SetPadMapping(1, -1, 13, false);
    EXPECT_EQ(router->GetPadEntries()[0].flashKey, 13u);
    EXPECT_FALSE(router->GetPadEntries()[0].edge);
    router->SetPadMapping(1, 2, 13, true);  // another pair: a new entry
    EXPECT_EQ(router->GetPadEntries().size(), 5u);
}

TEST_F(GFxInput, ModifiersOfTheEngineKeyboardBecomeKitFlags) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0x01, 2}, {0x02, 2}, {0x40, 1}, {0x80, 1},
                                                   {0x04, 4}, {0x08, 4}, {0xCF, 7}, {0x30, 0}};
    for (const auto& [engine, kit] : cases) {
        SCOPED_TRACE(engine);
        EXPECT_EQ(KyGFxInputRouter::KitModifiers(engine), kit);
    }
}

// ---- Key mapping --------------------------------------------------------------

TEST_F(GFxInput, KeyMappingEdgeCases) {
    KyPointer<KeyMappingManager> names = new KeyMappingManager();
    EXPECT_EQ(names->LookupKey("KEY_MEDIASELECT"), 144);
    EXPECT_EQ(names->LookupKey("KEY_A"), 30);
    EXPECT_EQ(names->LookupPadButton("KYGP_SELECT"), 15);
    EXPECT_EQ(names->LookupFlashKey("Quote"), 222);
    EXPECT_EQ(names->LookupFlashKey("F15"), 126);
    EXPECT_EQ(KeyMappingModifier("shift"), 0);
    EXPECT_EQ(KeyMappingModifier("Shift"), 1);
    EXPECT_EQ(KeyMappingModifier("Alt"), 4);

    KyPointer<KyGFxInputRouter> router = new KyGFxInputRouter();
    router->ClearFileTables();
    ASSERT_TRUE(LoadKeyMappingText(
        "<Map>"
        "<E KyInputKey=\"KEY_NOKEY\" GFxKey=\"Return\"/>"
        "<E KyInputKey=\"KYGP_NONE\" GFxKey=\"Escape\"/>"
        "<E KyInputKey=\"KEY_A\" GFxKey=\"A\" Modifiers=\"Control\" Arg=\"select\"/>"
        "<E KyInputKey=\"KEY_B\" GFxKey=\"B\" Modifiers=\"shift\" Arg=\"back\"/>"
        "<E KyInputKey=\"NOT_A_KEY\" GFxKey=\"Space\"/>"
        "<E KyInputKey=\"KEY_C\"/>"
        "</Map>",
        "map.xml", *names, *router));
    ASSERT_EQ(router->GetFileKeys().size(), 2u);
    EXPECT_EQ(router->GetFileKeys()[0].engineKey, 30);
    EXPECT_EQ(router->GetFileKeys()[0].flashKey, 65u);
    ASSERT_EQ(router->GetPadEntries().size(), 2u);  // NOKEY and the unknown name share button 0
    EXPECT_EQ(router->GetPadEntries()[0].button, 0);
    EXPECT_EQ(router->GetPadEntries()[0].flashKey, 32u);  // the later entry replaced the key
    EXPECT_EQ(router->GetPadEntries()[1].button, -1);
    EXPECT_EQ(router->GetPadEntries()[1].flashKey, 27u);
    ASSERT_EQ(router->GetArgumentBindings().size(), 2u);
    EXPECT_EQ(router->GetArgumentBindings()[0].modifier, 2);
    EXPECT_EQ(router->GetArgumentBindings()[0].argument, "select");
    EXPECT_EQ(router->GetArgumentBindings()[1].modifier, 0);

    // The attributes are read by name in any order, others passed over (names
    // that begin as one of the four, too); an unknown Flash key name is code 0.
    KyPointer<KyGFxInputRouter> shuffled = new KyGFxInputRouter();
    shuffled->ClearFileTables();
    ASSERT_TRUE(LoadKeyMappingText(
        "<Map><E Note=\"x\" Arg=\"go\" GFxKey=\"Tab\" Modifiers=\"Alt\" KyInputKey=\"KEY_B\"/>"
        "<E Kind=\"KEY_A\" GFxKeys=\"Tab\" GFxKey=\"Home\" Mode=\"Shift\" Args=\"no\" A=\"no\" KyInputKeyB=\"KEY_B\"/>"
        "<E GFxKey=\"NoSuchFlashKey\" KyInputKey=\"KEY_C\"/></Map>",
        "shuffled.xml", *names, *shuffled));
    ASSERT_EQ(shuffled->GetFileKeys().size(), 2u);
    EXPECT_EQ(shuffled->GetFileKeys()[0].engineKey, 48);
    EXPECT_EQ(shuffled->GetFileKeys()[0].flashKey, 9u);
    EXPECT_EQ(shuffled->GetFileKeys()[1].engineKey, 46);
    EXPECT_EQ(shuffled->GetFileKeys()[1].flashKey, 0u);
    ASSERT_EQ(shuffled->GetArgumentBindings().size(), 1u);
    EXPECT_EQ(shuffled->GetArgumentBindings()[0].modifier, 4);
    EXPECT_EQ(shuffled->GetArgumentBindings()[0].argument, "go");

    KyPointer<KyGFxInputRouter> declared = new KyGFxInputRouter();
    declared->ClearFileTables();
    ASSERT_TRUE(LoadKeyMappingText("<?xml version=\"1.0\"?><Map><E KyInputKey=\"KEY_A\" GFxKey=\"A\"/></Map>",
                                   "declared.xml", *names, *declared));
    EXPECT_TRUE(declared->GetFileKeys().empty());
    EXPECT_TRUE(declared->GetPadEntries().empty());
}

TEST_F(GFxInput, AMissingOrBrokenFileSaysSoOnStandardOutput) {
    KyPointer<KeyMappingManager> names = new KeyMappingManager();
    KyPointer<KyGFxInputRouter> router = new KyGFxInputRouter();
    router->ClearFileTables();
    const std::string missing = (folder / "none.xml").string();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadKeyMappingFile(missing.c_str(), *names, *router));
    EXPECT_FALSE(LoadKeyMappingText("<Map><E", "broken.xml", *names, *router));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: Could not open file \"" + missing + "\" for reading"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR: Could not open file \"broken.xml\" for reading"), std::string::npos) << out;
    EXPECT_TRUE(router->GetFileKeys().empty());
    EXPECT_TRUE(router->GetPadEntries().empty());
}

TEST_F(GFxInput, ALoadedFileDropsTheDefaultPadEntries) {
    inputtest::ScriptedMachine machine("0 pad 0 connect\n1 pad 0 press DOWN\n2 pad 0 release DOWN\n2 pad 0 press A\n");
    KyInputSystemPtr system = machine.OpenSystem();
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->OpenGamePad(0, 0), nullptr);
    const std::string path = (folder / "KeyMap.xml").string();
    std::ofstream(path) << "<Map><E KyInputKey=\"KYGP_RDOWN\" GFxKey=\"Return\"/></Map>";
    KyPointer<KeyMappingManager> names = new KeyMappingManager();
    AllPads pads;
    KyPointer<KyGFxInputRouter> router = new KyGFxInputRouter();
    router->SetDevices(system);
    router->SetPadPolicy(&pads);
    router->ClearFileTables();
    ASSERT_TRUE(LoadKeyMappingFile(path.c_str(), *names, *router));
    LoadMovie(router);
    system->PollDevices();
    manager->UpdateInput();
    EXPECT_EQ(Log(), "");  // the d-pad's default entry went with the file
    system->PollDevices();
    manager->UpdateInput();
    EXPECT_EQ(Log(), "down 13;");
}

// ---- The window hook ------------------------------------------------------------

class GFxWindow : public GFxInput {
protected:
    void SetUp() override {
        GFxInput::SetUp();
        service.SetMovieManager(manager);
        now = 100.0;
        service.SetClock([this] { return now; });
        service.SetLastMouseMoveTime(now);
        KyPointer<KyGFxInputRouter> router = new KyGFxInputRouter();
        LoadMovie(router);
        win32::ResetLastDefaultMessage();
    }
    void TearDown() override {
        service.SetMovieManager(nullptr);
        GFxInput::TearDown();
    }
    win32::LResult Send(uint32_t message, win32::WParam wParam, win32::LParam lParam = 0) {
        return GFxWindowProc(win32::kNoWindow, message, wParam, lParam);
    }
    void Register() { Send(GFxService::kRegisterMessage, 0, reinterpret_cast<win32::LParam>(&service)); }

    GFxService service;
    double now = 0.0;
};

TEST_F(GFxWindow, MessagesBeforeTheRegistrationGoToTheDefaultProcedure) {
    Send(win32::WM_KEYDOWN, 'A', 0x1E << 16);
    EXPECT_EQ(win32::GetLastDefaultMessage().message, win32::WM_KEYDOWN);
    EXPECT_EQ(Log(), "");
    Register();
    EXPECT_EQ(GFxWindowProcService(), &service);
    win32::ResetLastDefaultMessage();
    win32::SetKeyDown('A', true);
    EXPECT_EQ(Send(win32::WM_KEYDOWN, 'A', 0x1E << 16), 0);
    EXPECT_EQ(win32::GetLastDefaultMessage().message, 0u);
    Send(win32::WM_CHAR, 'a');
    EXPECT_EQ(Log(), "down 65;char 97;");
}

TEST_F(GFxWindow, ShiftTabAndAltTabGiveOnlyTheInputMethodEventAndAltIsNotPassedOn) {
    Register();
    win32::SetKeyDown(win32::VK_SHIFT, true);
    EXPECT_EQ(Send(win32::WM_KEYDOWN, win32::VK_TAB), 0);
    win32::SetKeyDown(win32::VK_SHIFT, false);
    win32::SetKeyDown(win32::VK_MENU, true);
    EXPECT_EQ(Send(win32::WM_SYSKEYDOWN, win32::VK_TAB), 0);
    EXPECT_EQ(Log(), "");
    win32::ResetLastDefaultMessage();
    Send(win32::WM_SYSKEYDOWN, win32::VK_MENU);
    EXPECT_EQ(win32::GetLastDefaultMessage().message, 0u);
    EXPECT_EQ(Log(), "down 18;");
    Send(win32::WM_SYSKEYUP, win32::VK_MENU);
    EXPECT_EQ(win32::GetLastDefaultMessage().message, win32::WM_SYSKEYUP);
    win32::ResetLastDefaultMessage();
    Send(win32::WM_SYSKEYDOWN, 'X');
    EXPECT_EQ(win32::GetLastDefaultMessage().message, win32::WM_SYSKEYDOWN);
}

TEST_F(GFxWindow, KeysOutsideTheRangesAndTheTableGiveKeyZero) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0x7F, 0}, {0x7E, 0x7E}, {0x5B, 0}, {0xE1, 0xE1}, {0x2F, 0x2F},
                                                   {0x2C, 0}, {0x30, 0x30}, {0x6F, 0x6F}, {0xDE, 0xDE}};
    for (const auto& [key, code] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(GFxTranslateKey(key), code);
    }
}

TEST_F(GFxWindow, TheIdleCursorHidesOnceAndAMoveShowsIt) {
    Register();
    now += 10.0;
    service.CheckIdleCursor();
    EXPECT_TRUE(service.IsCursorShown());  // not more than 10 s yet
    now += 0.5;
    service.CheckIdleCursor();
    service.CheckIdleCursor();
    EXPECT_FALSE(service.IsCursorShown());
    EXPECT_EQ(win32::ShowCursor(true), 0);  // hidden once: the count went to -1
    win32::ShowCursor(false);
    Send(win32::WM_MOUSEMOVE, 0, (20 << 16) | 10);
    EXPECT_TRUE(service.IsCursorShown());
    EXPECT_EQ(movie->m_fMouseX, 10.0f);
    EXPECT_EQ(movie->m_fMouseY, 20.0f);
    Send(win32::WM_MOUSEMOVE, 0, 0xFFF6FFFB);  // (-5, -10): signed words
    EXPECT_EQ(movie->m_fMouseX, -5.0f);
    EXPECT_EQ(movie->m_fMouseY, -10.0f);
}

TEST_F(GFxWindow, ARefusingFilterKeepsThePositionButShowsTheCursor) {
    class Refuse final : public GFxMouseFilter {
    public:
        bool Filter(int32_t&, int32_t&) override { return false; }
    } refuse;
    Register();
    Send(win32::WM_MOUSEMOVE, 0, (7 << 16) | 3);
    now += 11.0;
    service.CheckIdleCursor();
    ASSERT_FALSE(service.IsCursorShown());
    service.SetMouseFilter(&refuse);
    Send(win32::WM_MOUSEMOVE, 0, (70 << 16) | 30);
    EXPECT_TRUE(service.IsCursorShown());
    EXPECT_EQ(movie->m_fMouseX, 3.0f);
    EXPECT_EQ(movie->m_fMouseY, 7.0f);
}

TEST_F(GFxWindow, TheHandCursorComesAtTheNextSetCursor) {
    Register();
    service.UseHandCursor(true);
    EXPECT_EQ(win32::GetCursor().resourceId, win32::IDC_ARROW);
    EXPECT_EQ(Send(win32::WM_SETCURSOR, 0), 0);
    EXPECT_EQ(win32::GetCursor().resourceId, win32::IDC_HAND);
    service.UseHandCursor(false);
    Send(win32::WM_SETCURSOR, 0);
    EXPECT_EQ(win32::GetCursor().resourceId, win32::IDC_ARROW);
}

TEST_F(GFxWindow, CloseAsksForTheQuit) {
    Register();
    EXPECT_EQ(Send(win32::WM_CLOSE, 0), 0);
    win32::Message quit;
    ASSERT_TRUE(win32::PeekMessageA(&quit, win32::kNoWindow, 0, 0, win32::PM_REMOVE));
    EXPECT_EQ(quit.message, win32::WM_QUIT);
}

// ---- Settings ------------------------------------------------------------------

TEST(GFxSettings, OnlyTrueInAnyCaseIsTrue) {
    const std::pair<const char*, bool> cases[] = {{"true", true}, {"TRUE", true}, {"True", true}, {"1", false},
                                                  {"yes", false}, {"", false},    {"true ", false}, {"tru", false}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(GFxService::SettingIsTrue(text), expected);
    }
}

}  // namespace
