// Action evaluation, frame by frame over scripted input: focus, OR and AND
// events, combos and the keys they hide or release, D-pads, sticks, the
// mouse, analog buttons and the divisors of pad values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/tiv/tests/input/InputWorld.h"

namespace {

using inputworld::Event;
using inputworld::InputWorld;
using inputworld::MapFile;
using inputworld::Raised;

// Writes one action for device 0. Tests give actions different appData values to see from a raised
// event which of them fired.
std::string Key(const char* semantic, const char* flags, int appData = 0) {
    return std::string("<Action ActionClsID=\"ACTION\" Flags=\"") + flags + "\" AppData=\"" +
           std::to_string(appData) + "\" DeviceID=\"0\" Semantic=\"" + semantic + "\"/>";
}

// The frames at which the event was raised.
std::vector<uint32_t> FramesOf(const std::vector<Raised>& raised, const std::string& name) {
    // Keeps the order of raising and does not merge repeats, so comparing the whole list also
    // catches an event raised twice in one frame.
    std::vector<uint32_t> frames;
    for (const Raised& event : raised) {
        if (event.name == name) frames.push_back(event.frame);
    }
    return frames;
}

// Returns the first match, or null if the event was not raised in that frame. The pointer leads
// into the vector, so it must not be kept while more frames are stepped and more events added.
const Raised* Find(const std::vector<Raised>& raised, const std::string& name, uint32_t frame) {
    for (const Raised& event : raised) {
        if (event.name == name && event.frame == frame) return &event;
    }
    return nullptr;
}

TEST(ActionEvaluation, NothingFiresWhileTheWindowLacksTheFocus) {
    InputWorld world("1 key 0x1E down\n2 key 0x1E up\n3 focus off\n4 key 0x1E down\n5 focus on\n");
    // The numbers that start the script lines are frames, so the maps have to be loaded while the
    // world is still at frame 0.
    ASSERT_EQ(world.Input().GetFrame(), 0u);
    ASSERT_TRUE(world.LoadMaps(MapFile(Event("Press", "EventFlags=\"\"", Key("KEY_A", "ON_ACTIVATE|CONTINUOUS")))));
    world.Frames(6);
    // Down at 1; nothing from 3 to 4 without the focus; back at 5 with the
    // key still held.
    EXPECT_EQ(FramesOf(world.raised, "Press"), (std::vector<uint32_t>{1, 5, 6}));
}

// Either lists KEY_B first, so its appData 2 wins although both keys go down in frame 1. Both
// needs its two presses in the same frame: in frame 2 button B is new but A is merely held, so
// only the joint press in frame 4 counts.
TEST(ActionEvaluation, AnOrEventTakesTheFirstActionThatFiresAndAnAndEventNeedsAll) {
    InputWorld world(
        "0 pad 0 connect\n"
        "1 key 0x1E down\n1 key 0x30 down\n"
        "1 pad 0 press A\n2 pad 0 press B\n3 pad 0 release A B\n4 pad 0 press A B\n");
    const std::string pad =
        "<Action ActionClsID=\"ACTION\" Flags=\"ON_ACTIVATE\" DeviceID=\"0\" Semantic=\"GP_BUTTON_RDOWN\"/>"
        "<Action ActionClsID=\"ACTION\" Flags=\"ON_ACTIVATE\" DeviceID=\"0\" Semantic=\"GP_BUTTON_RRIGHT\"/>";
    ASSERT_TRUE(world.LoadMaps(MapFile(
        Event("Either", "EventFlags=\"\"", Key("KEY_B", "ON_ACTIVATE", 2) + Key("KEY_A", "ON_ACTIVATE", 1)) +
        Event("Both", "EventFlags=\"ACTION_AND\"", pad))));
    world.Frames(4);
    ASSERT_NE(Find(world.raised, "Either", 1), nullptr);
    EXPECT_EQ(Find(world.raised, "Either", 1)->appData, 2);
    EXPECT_EQ(FramesOf(world.raised, "Both"), (std::vector<uint32_t>{4}));
}

// KEY_A takes the first step in frame 1, and the length of frame 2 is the pause before KEY_B. With
// 0.5 s the combo fires; with 1.5 s it is past its timeout of 1.0 and nothing is raised.
TEST(ActionEvaluation, ACombosStepsMustComeWithinItsTimeout) {
    for (const double pause : {0.5, 1.5}) {
        SCOPED_TRACE(pause);
        InputWorld world("1 key 0x1E down\n2 key 0x30 down\n");
        ASSERT_TRUE(world.LoadMaps(MapFile(Event(
            "AB", "EventFlags=\"ACTION_COMBO\" Timeout=\"1.0\"",
            Key("KEY_A", "ON_ACTIVATE", 5) + Key("KEY_B", "ON_ACTIVATE", 6)))));
        world.Frame(1.0);
        world.Frame(pause);
        if (pause < 1.0) {
            ASSERT_EQ(world.raised.size(), 1u);
            // A combo's value is the time since the step before, here the pause itself, and its
            // appData is that of the last step.
            EXPECT_EQ(world.raised[0].value, 0.5f);
            EXPECT_EQ(world.raised[0].appData, 6);
        } else {
            EXPECT_TRUE(world.raised.empty());
        }
    }
}

TEST(ActionEvaluation, AComboStepHidesItsKeyUntilTheComboTimesOut) {
    InputWorld world("1 key 0x1E down\n");
    ASSERT_TRUE(world.LoadMaps(MapFile(
        Event("AB", "EventFlags=\"ACTION_COMBO\" Timeout=\"1.0\"",
              Key("KEY_A", "ON_ACTIVATE") + Key("KEY_B", "ON_ACTIVATE")) +
        Event("PlainA", "EventFlags=\"\"", Key("KEY_A", "ON_ACTIVATE", 9)))));
    // The step falls in frame 1. Frame 3 is exactly 1.0 s later and still counts as within the
    // timeout; frame 4, at 1.5 s, is the first one beyond it.
    world.Frames(4, 0.5);
    // Hidden at 1; at 4 (1.5 s after the step) the combo times out and the
    // plain event fires without its action being evaluated.
    ASSERT_EQ(FramesOf(world.raised, "PlainA"), (std::vector<uint32_t>{4}));
    EXPECT_EQ(world.raised.back().appData, 0);
    EXPECT_EQ(world.raised.back().value, 0.0f);
}

// Two keys held together would give (1, 1), which is scaled to length 1: each part becomes 1 /
// sqrt(2) = 0.70710677, with y negated by REVERSE_Y_AXIS. When both are let go in frame 2 the
// event comes once more with (0, 0), and frame 3 stays silent.
TEST(ActionEvaluation, ADiagonalOfTheCrossHasLengthOneAndLettingGoFiresOnceMore) {
    InputWorld world("1 key 0xC8 down\n1 key 0xCD down\n2 key 0xC8 up\n2 key 0xCD up\n");
    const std::string cross =
        "<Action ActionClsID=\"DPAD\" Flags=\"ON_ACTIVATE|REVERSE_Y_AXIS\" DeviceID=\"0\" DPadType=\"KEY_DPAD_ARROWS\" "
        "UpSemantic=\"536871033\" DownSemantic=\"536871038\" LeftSemantic=\"536871035\" "
        "RightSemantic=\"536871036\"/>";
    ASSERT_TRUE(world.LoadMaps(MapFile(Event("Cross", "EventFlags=\"RETURN_COORD\"", cross))));
    world.Frames(3);
    ASSERT_EQ(world.raised.size(), 2u);
    EXPECT_EQ(world.raised[0].x, 0.70710677f);
    EXPECT_EQ(world.raised[0].y, -0.70710677f);
    EXPECT_EQ(world.raised[0].value, 1.0f);
    EXPECT_EQ(world.raised[1].frame, 2u);
    EXPECT_EQ(world.raised[1].x, 0.0f);
    EXPECT_EQ(world.raised[1].y, 0.0f);
}

// With ON_ACTIVATE the stick is raised on change: frame 4 repeats the position of frame 3 and is
// left out, and frame 5 reports the return to the centre. The CONTINUOUS events go on regardless,
// so Unit is still raised in frame 6 with x 0.
TEST(ActionEvaluation, AStickFiresWhileItMovesAndOnceWhenItComesToRest) {
    InputWorld world(
        "0 pad 0 connect\n"
        "2 pad 0 thumb left 32767 0\n3 pad 0 thumb left 20000 0\n4 pad 0 thumb left 20000 0\n"
        "5 pad 0 thumb left 0 0\n");
    const std::string sticks =
        Event("Stick", "EventFlags=\"RETURN_COORD\"",
              "<Action ActionClsID=\"STICK\" Flags=\"ON_ACTIVATE\" DeviceID=\"0\" StickType=\"GP_STICK_LEFT\"/>") +
        Event("Unit", "EventFlags=\"RETURN_COORD\"",
              "<Action ActionClsID=\"STICK\" Flags=\"CONTINUOUS|SPHERIC_COORDS\" DeviceID=\"0\" "
              "StickType=\"GP_STICK_LEFT\"/>") +
        Event("Axis", "EventFlags=\"\"",
              "<Action ActionClsID=\"ACTION\" Flags=\"CONTINUOUS\" DeviceID=\"0\" Semantic=\"GP_AXIS_LEFT_H\"/>");
    ASSERT_TRUE(world.LoadMaps(MapFile(sticks)));
    world.Frames(6);
    EXPECT_EQ(FramesOf(world.raised, "Stick"), (std::vector<uint32_t>{2, 3, 5}));
    const Raised* full = Find(world.raised, "Stick", 2);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->x, 1.0f);
    EXPECT_EQ(full->value, 1.0f);
    // The same axis through an action reads 127 / 255.
    EXPECT_FLOAT_EQ(Find(world.raised, "Axis", 2)->value, 127.0f / 255.0f);
    const Raised* unit = Find(world.raised, "Unit", 3);
    ASSERT_NE(unit, nullptr);
    // The stick is only at 20000 of 32767 here. SPHERIC_COORDS keeps the direction and stretches
    // the length to 1.
    EXPECT_FLOAT_EQ(unit->x, 1.0f);
    EXPECT_EQ(Find(world.raised, "Unit", 6)->x, 0.0f);
}

// None of these actions has an activation flag, so they are raised when their value changes. The
// trigger goes to 50, then 60, then stays, which gives frames 1 and 2; the horizontal axis ignores
// the purely vertical move in frame 2.
TEST(ActionEvaluation, TheMouseAndAnalogButtonsFireOnChange) {
    InputWorld world(
        "0 pad 0 connect\n"
        "1 mouse move 5 0\n2 mouse move 0 3\n"
        "1 pad 0 trigger left 50\n2 pad 0 trigger left 60\n3 pad 0 trigger left 60\n");
    ASSERT_TRUE(world.LoadMaps(MapFile(
        Event("Horizontal", "EventFlags=\"\"",
              "<Action ActionClsID=\"ACTION\" Flags=\"\" DeviceID=\"0\" Semantic=\"MOUSE_AXIS_X\"/>") +
        Event("Pressure", "EventFlags=\"\"",
              "<Action ActionClsID=\"ACTION\" Flags=\"ANALOG\" DeviceID=\"0\" Semantic=\"GP_BUTTON_L2\"/>") +
        Event("Motion", "EventFlags=\"RETURN_COORD\"",
              "<Action ActionClsID=\"MOUSE\" Flags=\"REVERSE_Y_AXIS\" DeviceID=\"0\"/>"))));
    world.Frames(3);
    EXPECT_EQ(FramesOf(world.raised, "Horizontal"), (std::vector<uint32_t>{1}));
    EXPECT_EQ(Find(world.raised, "Horizontal", 1)->value, 5.0f);
    EXPECT_EQ(FramesOf(world.raised, "Pressure"), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(FramesOf(world.raised, "Motion"), (std::vector<uint32_t>{1, 2}));
    // The mouse action divides the movement by 127 and the flag turns its sign, so 3 becomes -3 /
    // 127. The plain axis action above passes its 5 on undivided.
    EXPECT_EQ(Find(world.raised, "Motion", 2)->y, -3.0f / 127.0f);
}

}  // namespace
