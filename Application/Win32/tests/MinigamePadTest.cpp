// The session's minigame port reads the pad of the program's input service:
// a pad button scripted on the machine's first pad is pressed in the port
// for the one frame it went down (by the engine's button numbers, which the
// minigames' menu and cheat tests use), and the pad's first stick answers
// while it is off centre.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Application/Win32/session/music/MinigameServices.h"
#include "Application/Win32/tests/SessionTestSupport.h"
#include "engine/input/KyInputGamePad.h"
#include "engine/input/tests/InputTestSupport.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/WindowClass.h"
#include "runtime/tiv/input/InputService.h"
#include "tov/Platform/Win32PlatformService.h"

namespace {

constexpr const char* kWindowClass = "MinigamePadWindow";

// Made before the session's world and gone after it: the input service
// shuts down while the scripted machine still stands.
struct ScriptedPads {
    std::unique_ptr<inputtest::ScriptedMachine> machine;
    ~ScriptedPads() {
        machine.reset();
        // The platform service leaves its window: the thread's windows go.
        win32::ResetCurrentThread();
        win32::UnregisterClassA(kWindowClass, win32::GetModuleHandleA(nullptr));
    }
};

class SessionMinigamePads : public ScriptedPads, public sessiontest::SessionWorld {
protected:
    // The machine plays the script poll by poll; the platform service's
    // window and the input service join the session before it starts.
    void Start(const std::string& script) {
        machine = std::make_unique<inputtest::ScriptedMachine>(script, false);
        tov::SmartPointer<tov::Win32PlatformService> platform(new tov::Win32PlatformService(
            win32::GetModuleHandleA(nullptr), 0, 0, win32::SW_SHOWNORMAL));
        platform->SetClassName(kWindowClass);
        world.services->RegisterSystemService(tov::Win32PlatformService::kClassID, platform,
                                              platform->GetPriority());
        world.services->RegisterSystemService(InputService::kClassID, input, input->GetPriority());
        SessionWorld::SetUp();
        ASSERT_TRUE(machine->problems.empty()) << machine->problems.front();
        ASSERT_NE(input->GetInputSystem(), nullptr);
    }
    void SetUp() override {}

    // Per frame, whether the port answered the button (or, for -1, the
    // stick).
    std::vector<int> Frames(TQSessionMinigameServices& port, int32_t button, int count) {
        std::vector<int> answers;
        for (int i = 0; i < count; ++i) {
            Frame();
            const bool answer =
                button >= 0 ? port.IsPadButtonPressed(button) : port.IsPadStickDeflected();
            answers.push_back(answer ? 1 : 0);
        }
        return answers;
    }

    tov::SmartPointer<InputService> input{new InputService(false, true)};
};

int Count(const std::vector<int>& answers) {
    int count = 0;
    for (int answer : answers) count += answer;
    return count;
}

TEST_F(SessionMinigamePads, APadButtonIsPressedInThePortForTheFrameItWentDown) {
    // X is the confirm button (10), START the noise skip (14); A (9) is
    // never pressed. X is held for five polls, let go and pressed again.
    Start("0 pad 0 connect\n"
          "3 pad 0 press X\n8 pad 0 release X\n"
          "10 pad 0 press X START\n12 pad 0 release X START\n");
    TQSessionMinigameServices port(*music);
    const KyInputGamePad* pad = input->GetInputSystem()->GetGamePad(0);
    ASSERT_NE(pad, nullptr);
    std::vector<int> confirm, skip, other, held;
    for (int i = 0; i < 16; ++i) {
        Frame();
        confirm.push_back(port.IsPadButtonPressed(KYGP_RLEFT));
        skip.push_back(port.IsPadButtonPressed(KYGP_START));
        other.push_back(port.IsPadButtonPressed(KYGP_RDOWN));
        held.push_back(pad->IsButtonDown(KYGP_RLEFT));
    }
    // Held across several frames, pressed on the first of them only; twice
    // in all, once with START.
    EXPECT_GE(Count(held), 6);
    EXPECT_EQ(Count(confirm), 2);
    EXPECT_EQ(Count(skip), 1);
    EXPECT_EQ(Count(other), 0);
    for (size_t i = 0; i < confirm.size(); ++i) {
        if (confirm[i] == 0) continue;
        EXPECT_EQ(held[i], 1) << "frame " << i;
        EXPECT_TRUE(i == 0 || held[i - 1] == 0) << "frame " << i;
    }
    // Out of the pad's range: never.
    EXPECT_FALSE(port.IsPadButtonPressed(-1));
    EXPECT_FALSE(port.IsPadButtonPressed(16));
}

TEST_F(SessionMinigamePads, TheFirstStickIsDeflectedWhileItIsOffCentre) {
    Start("0 pad 0 connect\n3 pad 0 thumb left 0 32767\n6 pad 0 thumb left 0 0\n"
          "8 pad 0 thumb right 32767 0\n");
    TQSessionMinigameServices port(*music);
    const std::vector<int> deflected = Frames(port, -1, 12);
    // Up for three polls; the right stick is not the first.
    EXPECT_EQ(Count(deflected), 3);
}

TEST_F(SessionMinigamePads, WithoutAConnectedPadNothingIsPressed) {
    Start("3 pad 1 connect\n4 pad 1 press X\n5 key 0x1C down\n");
    TQSessionMinigameServices port(*music);
    EXPECT_EQ(Count(Frames(port, KYGP_RLEFT, 8)), 0);
}

}  // namespace
