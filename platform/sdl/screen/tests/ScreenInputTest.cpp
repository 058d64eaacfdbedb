// The screen desktop on a real display: an Xvfb the suite starts on a free
// display number and stops by its pid, a window of the layer on it, and a
// keyboard and pointer driven from outside (xdotool, through the display's
// test extension), as a person's would be. What they do must reach the
// window procedure as the program's message loop hands it on, and the
// layer's cursor must reach the display. Skipped, saying why, where no
// Xvfb or no xdotool can be had.
//
// A program of its own: SDL's video, once up on one driver, stays up for
// the process, and the other screen tests use the offscreen driver.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/SdlDesktop.h"
#include "platform/window/Keyboard.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/NativeDesktop.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"

namespace {

using namespace win32;

constexpr uint32_t kStyle = WS_CAPTION | WS_SYSMENU;
// The window's title, by which xdotool finds it on the display.
constexpr const char* kTitle = "Fretvault screen input";
constexpr const char* kFindWindow = "search --sync --name '^Fretvault screen input$'";

std::vector<Message> g_handled;

LResult RecordingProcedure(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    g_handled.push_back(Message{window, message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

bool OnPath(const char* tool) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class ScreenInput : public testing::Test {
public:
    static void SetUpTestSuite() {
        if (!OnPath("Xvfb")) {
            skipReason_ = "no Xvfb (tools/install-deps.sh installs xvfb)";
            return;
        }
        if (!OnPath("xdotool")) {
            skipReason_ = "no xdotool (tools/install-deps.sh installs it)";
            return;
        }
        int ready[2];
        if (pipe(ready) != 0) {
            skipReason_ = "no pipe for Xvfb's display number";
            return;
        }
        server_ = fork();
        if (server_ == 0) {
            // It goes with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            std::freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        char c = 0;
        while (server_ > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (server_ <= 0 || number.empty()) {
            skipReason_ = "Xvfb would not start";
            StopServer();
            return;
        }
        const std::string display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::string error;
        desktop_ = SdlDesktop::Open(&error).release();
        if (desktop_ == nullptr) {
            skipReason_ = "SDL would not show windows on Xvfb: " + error;
            StopServer();
        }
    }
    static void TearDownTestSuite() {
        if (desktop_ != nullptr) {
            KeepGlDriverModulesLoaded();
            delete desktop_;
            desktop_ = nullptr;
        }
        StopServer();
    }

protected:
    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << "skipped: " << skipReason_;
        ResetKeyboardState();
        WindowClassEx windowClass;
        windowClass.size = sizeof(windowClass);
        windowClass.windowProcedure = RecordingProcedure;
        windowClass.className = "ScreenInputTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        Rect rect{0, 0, 320, 200};
        AdjustWindowRect(&rect, kStyle, false);
        window_ = CreateWindowExA(0, "ScreenInputTest", kTitle, kStyle, 0, 0, rect.Width(), rect.Height(),
                                  kNoWindow, 0, kSystemModule, nullptr);
        KeepGlDriverModulesLoaded();
        native_ = static_cast<SDL_Window*>(GetNativeWindow(window_));
        ASSERT_NE(native_, nullptr);
        ShowWindow(window_, SW_SHOW);
        // No window manager: the keyboard goes where the display is told.
        ASSERT_TRUE(Drive(std::string(kFindWindow) + " windowfocus --sync"));
        Pump([] { return false; }, std::chrono::milliseconds(200));
        g_handled.clear();
    }
    void TearDown() override {
        if (window_ != kNoWindow) DestroyWindow(window_);
        ResetCurrentThread();
        UnregisterClassA("ScreenInputTest", kSystemModule);
        ResetKeyboardState();
    }

    static void StopServer() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        server_ = 0;
    }
    static bool Drive(const std::string& arguments) {
        const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    // Runs the message loop as the program's platform service does (take,
    // translate, dispatch) until `done` says so or `limit` has passed.
    static bool Pump(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            Message message;
            while (PeekMessageA(&message, kNoWindow, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    static std::vector<Message> Handled(uint32_t number) {
        std::vector<Message> kept;
        for (const Message& message : g_handled)
            if (message.message == number) kept.push_back(message);
        return kept;
    }
    static bool Saw(uint32_t number, WParam wParam) {
        for (const Message& message : g_handled)
            if (message.message == number && message.wParam == wParam) return true;
        return false;
    }

    static inline std::string skipReason_;
    static inline pid_t server_ = 0;
    static inline SdlDesktop* desktop_ = nullptr;
    WindowHandle window_ = kNoWindow;
    SDL_Window* native_ = nullptr;
};

TEST_F(ScreenInput, TheRealKeyboardGivesKeysItsStateAndOneCharacterPerKey) {
    ASSERT_TRUE(Drive("keydown Shift_L"));
    ASSERT_TRUE(Pump([] { return Saw(WM_KEYDOWN, VK_SHIFT); }));
    EXPECT_LT(GetKeyState(VK_SHIFT), 0) << "the keyboard state follows the keyboard";
    ASSERT_TRUE(Drive("key a"));
    ASSERT_TRUE(Drive("keyup Shift_L"));
    ASSERT_TRUE(Pump([] { return Saw(WM_KEYUP, VK_SHIFT); }));
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    ASSERT_TRUE(Drive("key b"));
    ASSERT_TRUE(Pump([] { return Handled(WM_CHAR).size() >= 2 && Saw(WM_KEYUP, 'B'); }));
    EXPECT_TRUE(Saw(WM_KEYDOWN, 'A'));
    EXPECT_TRUE(Saw(WM_KEYUP, 'A'));
    // The text is the display's: Shift made the capital, and the loop's
    // translation added nothing of its own.
    Pump([] { return false; }, std::chrono::milliseconds(100));
    const std::vector<Message> characters = Handled(WM_CHAR);
    ASSERT_EQ(characters.size(), 2u);
    EXPECT_EQ(characters[0].wParam, WParam{'A'});
    EXPECT_EQ(characters[1].wParam, WParam{'b'});
    EXPECT_EQ(characters[0].window, window_);

    // Alt held: the keys are the frame's (system keys).
    g_handled.clear();
    ASSERT_TRUE(Drive("keydown Alt_L"));
    ASSERT_TRUE(Drive("keyup Alt_L"));
    ASSERT_TRUE(Pump([] { return Saw(WM_SYSKEYUP, VK_MENU); }));
    EXPECT_TRUE(Saw(WM_SYSKEYDOWN, VK_MENU));
    EXPECT_GE(GetKeyState(VK_MENU), 0);
}

TEST_F(ScreenInput, ThePointersMovesAndButtonsReachTheWindow) {
    ASSERT_TRUE(Drive(std::string(kFindWindow) + " mousemove --window %1 30 40"));
    ASSERT_TRUE(Pump([] {
        for (const Message& message : g_handled)
            if (message.message == WM_MOUSEMOVE && message.lParam == LParam{30 | (40 << 16)}) return true;
        return false;
    }));
    // The cursor is asked for before each move, over the client area.
    ASSERT_GE(g_handled.size(), 2u);
    const std::vector<Message> asks = Handled(WM_SETCURSOR);
    ASSERT_FALSE(asks.empty());
    EXPECT_EQ(asks.back().lParam, static_cast<LParam>(HTCLIENT | (WM_MOUSEMOVE << 16)));

    g_handled.clear();
    ASSERT_TRUE(Drive("click 1"));
    ASSERT_TRUE(Drive("click 3"));
    ASSERT_TRUE(Pump([] { return !Handled(WM_RBUTTONUP).empty(); }));
    const std::vector<Message> down = Handled(WM_LBUTTONDOWN);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].wParam, WParam{MK_LBUTTON});
    EXPECT_EQ(down[0].lParam, LParam{30 | (40 << 16)});
    EXPECT_EQ(Handled(WM_LBUTTONUP).size(), 1u);
    EXPECT_EQ(Handled(WM_RBUTTONDOWN).size(), 1u);
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
}

TEST_F(ScreenInput, TheLayersCursorIsTheDisplays) {
    ResetCursorState();
    ShowCursor(false);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    ShowCursor(true);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    SetCursor(LoadSystemCursor(IDC_HAND));
    SDL_Cursor* hand = SDL_GetCursor();
    EXPECT_NE(hand, SDL_GetDefaultCursor());
    SetCursor(LoadSystemCursor(IDC_ARROW));
    SDL_Cursor* arrow = SDL_GetCursor();
    EXPECT_NE(arrow, hand);
    SetCursor(LoadSystemCursor(IDC_HAND));
    EXPECT_EQ(SDL_GetCursor(), hand) << "made once, shown again";
    SetCursor(LoadSystemCursor(IDC_ARROW));
    ResetCursorState();
}

}  // namespace
