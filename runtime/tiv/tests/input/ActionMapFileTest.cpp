// The action-map file: what makes a document unusable, which entries are
// dropped one by one, how names, numbers and flag lists read, and a written
// file read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/tiv/input/InputService.h"
#include "runtime/tiv/tests/input/InputWorld.h"

namespace {

using inputworld::Event;
using inputworld::MapFile;

// One complete and valid action, so that in a test built on it only the event or the document
// around it can be at fault.
const std::string kKeyAction =
    "<Action ActionClsID=\"ACTION\" Flags=\"ON_ACTIVATE\" DeviceID=\"0\" Modifiers=\"\" "
    "Semantic=\"KEY_A\"/>";

// The one action of the one event of the global map, or null.
InputAction* OnlyAction(InputService& service, const char* event = "E") {
    // Asks for exactly one action. An event that was dropped, an action that was dropped and an
    // action read twice all come back as null, which the callers assert against.
    InputEvent* found = service.GetGlobalMap().FindEvent(event);
    if (found == nullptr || found->GetActions().size() != 1) return nullptr;
    return found->GetActions()[0];
}

// A good document is loaded first and leaves the event Jump and one map on the stack. Each
// unusable document must then return false with both still there, so a document has to be judged
// before the old maps are cleared.
TEST(ActionMapFile, ADocumentWithoutItsDeclarationOrListsChangesNothing) {
    InputService service(false, true);
    ASSERT_TRUE(service.ParseActionMaps("good", MapFile(Event("Jump", "EventFlags=\"\"", kKeyAction),
                                                        "<M ActionMapName=\"Menu\"><EventsList/></M>")
                                                    .c_str()));
    // The text's zero byte falls inside a UTF-8 sequence; what lies past it
    // would make a whole document.
    static const char kCut[] =
        "<?xml version=\"1.0\"?><InputServiceBindings><GlobalActionMap ActionMapName=\"G\xC3\0\">"
        "<EventsList/></GlobalActionMap><ActionMapsList/></InputServiceBindings>";
    // The first entry is built with an explicit length, because a plain literal would end at the
    // embedded zero; the -1 leaves out the literal's own terminator. Passed on as c_str(), the
    // text ends for the parser right after the lead byte 0xC3.
    const std::string bodies[] = {
        std::string(kCut, sizeof(kCut) - 1),
        // A lead byte that swallows what follows it: the name would read
        // back as another text.
        "<?xml version=\"1.0\"?><InputServiceBindings><GlobalActionMap ActionMapName=\"G\">"
        "<EventsList><Event EventName='E\xE2\x37&quot;'/></EventsList></GlobalActionMap>"
        "<ActionMapsList/></InputServiceBindings>",
        "<?xml version=\"1.1\"?><InputServiceBindings/>",
        "<InputServiceBindings><GlobalActionMap ActionMapName=\"G\"><EventsList/></GlobalActionMap>"
        "<ActionMapsList/></InputServiceBindings>",
        "<?xml version=\"1.0\"?><InputServiceBindings><GlobalActionMap ActionMapName=\"G\">"
        "<EventsList/></GlobalActionMap></InputServiceBindings>",
        "<?xml version=\"1.0\"?><Other/>",
        "<?xml version=\"1.0\"?><InputServiceBindings><unclosed>",
        // A global map without its list: found before anything is cleared.
        "<?xml version=\"1.0\"?><InputServiceBindings><GlobalActionMap ActionMapName=\"G\"/>"
        "<ActionMapsList/></InputServiceBindings>",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        // The old maps are checked after every body, so a document that cleared them is reported
        // under its own trace.
        EXPECT_FALSE(service.ParseActionMaps("bad", body.c_str()));
        EXPECT_NE(service.GetGlobalMap().FindEvent("Jump"), nullptr);
        EXPECT_EQ(service.GetMapStack().size(), 1u);
    }
    EXPECT_FALSE(service.ParseActionMaps("none", nullptr));
}

// A bad entry costs only itself: the document still loads and its neighbours are kept. That holds
// at three levels, for events, for the actions inside an event and for the listed maps.
TEST(ActionMapFile, BadEntriesAreDroppedOneByOneAndTheLaterOfTwoEventsWins) {
    InputService service(false, true);
    // Four names survive: Dup, Posted, Empty and Actions. A category that is given must have its
    // top bits set as in 0xC000000000000042; 0x4000000000000001 lacks the highest one and 0 has
    // neither. An unknown flag, an empty name and an event without any list are dropped too, but a
    // list with no actions in it is fine.
    const std::string events =
        Event("Dup", "EventFlags=\"\"", kKeyAction) +
        Event("Dup", "EventFlags=\"ACTION_AND\"", kKeyAction + kKeyAction) +
        Event("ZeroCategory", "EventFlags=\"\" EventCategory=\"0\"", kKeyAction) +
        Event("NoTag", "EventFlags=\"\" EventCategory=\"0x4000000000000001\"", kKeyAction) +
        Event("Posted", "EventFlags=\"\" EventCategory=\"0xC000000000000042\"", kKeyAction) +
        Event("BadFlags", "EventFlags=\"ACTION_NEVER\"", kKeyAction) +
        Event("Empty", "EventFlags=\"\"", "") + Event("", "EventFlags=\"\"", kKeyAction) +
        "<Event EventName=\"NoList\" EventFlags=\"\"/>" +
        Event("Actions", "EventFlags=\"\"",
              "<Action ActionClsID=\"WHEEL\"/><Action ActionClsID=\"ACTION\" Semantic=\"KEY_NOPE\"/>"
              "<Action ActionClsID=\"60836\" Flags=\"\"/>");
    // Of these four maps A and C reach the stack. The second has no name and B has no events list,
    // and neither stops C from being read after them.
    const std::string listed =
        "<M ActionMapName=\"A\"><EventsList/></M><M><EventsList/></M><M ActionMapName=\"B\"/>"
        "<M ActionMapName=\"C\"><EventsList/></M>";
    ASSERT_TRUE(service.ParseActionMaps("doc", MapFile(events, listed).c_str()));
    const InputActionMap& global = service.GetGlobalMap();
    EXPECT_EQ(global.GetName(), "Global");
    std::vector<std::string> names;
    for (const auto& [name, event] : global.GetEvents()) names.push_back(name.c_str());
    // The events come in the order of their names, not in that of the document, where Dup stood
    // first and Actions last.
    EXPECT_EQ(names, (std::vector<std::string>{"Actions", "Dup", "Empty", "Posted"}));
    // Only the second Dup had this flag, so it has replaced the first.
    EXPECT_EQ(global.FindEvent("Dup")->eventFlags, InputEvent::kActionAnd);
    EXPECT_EQ(global.FindEvent("Posted")->category, 0xC000000000000042ull);
    // Leaving the category out gives 0 and keeps the event, whereas writing out a 0 drops it, as
    // ZeroCategory shows.
    EXPECT_EQ(global.FindEvent("Dup")->category, 0u);
    EXPECT_TRUE(global.FindEvent("Empty")->GetActions().empty());
    // The mouse action given by number stays; the unknown class and semantic go.
    ASSERT_EQ(global.FindEvent("Actions")->GetActions().size(), 1u);
    EXPECT_EQ(global.FindEvent("Actions")->GetActions()[0]->GetClassID(), InputAction::kMouseClassID);
    ASSERT_EQ(service.GetMapStack().size(), 2u);
    EXPECT_EQ(service.GetMapStack().back()->GetName(), "C");
}

// The attributes are read in the order Flags, AppData, DeviceID, Modifiers, and a failure leaves
// the later ones at 0 without dropping the action. An unknown flag name stops the reading, and so
// does an absent DeviceID; an absent or unreadable AppData just counts as 0.
TEST(ActionMapFile, TheCommonAttributesStopAtTheirFirstFailureAndKeepTheAction) {
    struct Row {
        const char* attributes;
        uint32_t flags;
        int32_t appData;
        int32_t deviceId;
        uint32_t modifiers;
    };
    // In a flag list, case and the blanks around a name do not matter and an empty part between
    // two bars is skipped, but a part made of a blank is a failure. Names before the failure
    // count: ON_ACTIVATE|SOMETIMES leaves 0x1, while ON_ACTIVATE||CONTINUOUS gives 0x1 | 0x4 =
    // 0x5.
    const Row rows[] = {
        {"Flags=\" on_activate | continuous \" AppData=\"7\" DeviceID=\"2\" Modifiers=\"kmod_lshift\"",
         0x5, 7, 2, 0x40},
        {"Flags=\"5\" AppData=\"x\" DeviceID=\"1\" Modifiers=\"64\"", 0x5, 0, 1, 0x40},
        {"Flags=\"ON_ACTIVATE||CONTINUOUS\" DeviceID=\"0\" Modifiers=\"MMOD_LEFT|MMOD_LSHIFT\"", 0x5, 0, 0,
         0x4001},
        {"Flags=\"ON_ACTIVATE|SOMETIMES\" AppData=\"7\" DeviceID=\"2\" Modifiers=\"KMOD_LSHIFT\"", 0x1, 0,
         0, 0},
        {"Flags=\"ON_ACTIVATE| |CONTINUOUS\" AppData=\"7\"", 0x1, 0, 0, 0},
        {"Flags=\"CONTINUOUS\" AppData=\"9\" Modifiers=\"KMOD_LSHIFT\"", 0x4, 9, 0, 0},
        {"Flags=\"\" DeviceID=\"3\" Modifiers=\"KMOD_NOPE\"", 0, 0, 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.attributes);
        // A new service for each row, so no value can be left over from the row before.
        InputService service(false, true);
        const std::string action =
            std::string("<Action ActionClsID=\"ACTION\" Semantic=\"KEY_A\" ") + row.attributes + "/>";
        ASSERT_TRUE(service.ParseActionMaps("doc", MapFile(Event("E", "EventFlags=\"\"", action)).c_str()));
        const InputAction* read = OnlyAction(service);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->flags, row.flags);
        EXPECT_EQ(read->appData, row.appData);
        EXPECT_EQ(read->deviceId, row.deviceId);
        EXPECT_EQ(read->modifiers, row.modifiers);
    }
}

// A semantic may be a name or a decimal number, and the control is worked out from it. A semantic
// that names a whole group or nothing at all is still stored, but its control is -1.
TEST(ActionMapFile, SemanticsReadAsNamesOrNumbersAndAnyNamesSelectNoControl) {
    struct Row {
        const char* action;
        uint32_t semantic;
        int32_t control;
    };
    // For keys and buttons the control is the low byte of the semantic: 0x20000090 gives 0x90 =
    // 144 and 0x1000010F gives 0x0F = 15. The pad axis in the fourth row does not follow this and
    // has a larger code.
    const Row rows[] = {
        {"Semantic=\"536870913\"", 0x20000001, 1},  // KEY_ESCAPE
        {"Semantic=\"KEY_MEDIASELECT\"", 0x20000090, 144},
        {"Semantic=\"GP_BUTTON_SELECT\"", 0x1000010F, 15},
        {"Semantic=\"GP_AXIS_X2_V\"", 0x10000008, 0x80002},
        {"Semantic=\"MOUSE_BUTTON_X5\"", 0x40001007, 7},
        {"Semantic=\"\"", 0, -1},
        {"Semantic=\"GP_AXIS_ANY_5\"", 0x10001004, -1},
        {"Semantic=\"KEY_ANY_BASE\"", 0x20010000, -1},
        {"Semantic=\"MOUSE_MASK\"", 0x40000000, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        InputService service(false, true);
        const std::string action = std::string("<Action ActionClsID=\"ACTION\" Flags=\"\" ") + row.action + "/>";
        ASSERT_TRUE(service.ParseActionMaps("doc", MapFile(Event("E", "EventFlags=\"\"", action)).c_str()));
        // OnlyAction returns the base class. The cast fits because each row uses the class ACTION,
        // and a null stays null for the ASSERT below.
        auto* read = static_cast<InputSemanticAction*>(OnlyAction(service));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetSemantic(), row.semantic);
        EXPECT_EQ(read->GetControl(), row.control);
    }
    InputService service(false, true);
    // ARROWS and GP_STICK_UP are no known types. Unlike an unknown semantic on a plain action,
    // they leave the type at -1 and the action stays in its event.
    ASSERT_TRUE(service.ParseActionMaps(
        "doc", MapFile(Event("D", "EventFlags=\"\"",
                             "<Action ActionClsID=\"DPAD\" Flags=\"\" DPadType=\"ARROWS\" "
                             "UpSemantic=\"KEY_UP\" DownSemantic=\"536871120\"/>") +
                       Event("S", "EventFlags=\"\"",
                             "<Action ActionClsID=\"STICK\" Flags=\"\" StickType=\"GP_STICK_UP\" "
                             "XMaxRange=\"nan\" YMaxRange=\"2.5\" ZMaxRange=\"1e40\"/>"))
                   .c_str()));
    const auto* dpad = static_cast<const InputDPadAction*>(OnlyAction(service, "D"));
    ASSERT_NE(dpad, nullptr);
    EXPECT_EQ(dpad->dpadType, -1);
    const auto* stick = static_cast<const InputStickAction*>(OnlyAction(service, "S"));
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->stickType, -1);
    // Numbers that are no finite float keep the default.
    EXPECT_EQ(stick->ranges[1], 0.0f);
    // The X, Y and Z maxima sit at the odd places 1, 3 and 5. The good value in the middle shows
    // that the unreadable one before it does not end the reading.
    EXPECT_EQ(stick->ranges[3], 2.5f);
    EXPECT_EQ(stick->ranges[5], 0.0f);
}

// Builds two maps in memory, writes them, reads the text back into a service and writes that
// service's maps again. The values are picked to go through the writer's special cases: flags with
// and without names, a combined modifier list, a custom stick with a range, and an action left at
// its defaults.
TEST(ActionMapFile, AWrittenFileReadsBackTheSame) {
    InputActionMap global("Global");
    auto* jump = new InputEvent();
    // The top bits are set because the reader drops an event whose given category lacks them.
    jump->category = 0xC0000000DEADBEEFull;
    jump->timeout = 0.25f;
    auto* key = new InputSemanticAction();
    key->flags = InputAction::kOnActivate | InputAction::kUseModifiers;
    key->appData = 12;
    key->modifiers = 0x80;  // right Shift: written after KMOD_NONE, which always qualifies
    key->SetSemantic(0x20000039);
    jump->AddAction(key);
    auto* cross = new InputDPadAction();
    cross->flags = InputAction::kContinuous | 0x800;  // a bit no name has: written as a number
    cross->dpadType = 2;
    cross->SetSemantics(0x200000C8, 0x200000D0, 0x200000CB, 0x200000CD);
    jump->AddAction(cross);
    global.SetEvent("Jump", jump);
    InputActionMap menu("Menu");
    auto* move = new InputEvent();
    move->eventFlags = InputEvent::kReturnCoord | InputEvent::kActionCombo;
    auto* stick = new InputStickAction();
    stick->flags = InputAction::kOnActivate | InputAction::kSphericCoords;
    stick->deviceId = 1;
    stick->stickType = InputStickAction::kCustomStick;
    stick->SetAxisSemantics(0x10000003, 0x10000004, 0);
    stick->ranges[1] = 1.5f;
    move->AddAction(stick);
    move->AddAction(InputAction::Create(InputAction::kMouseClassID));
    menu.SetEvent("Move", move);

    const std::string text = WriteActionMapFile(global, {&menu});
    EXPECT_NE(text.find("Flags=\"ON_ACTIVATE|USE_MODIFIERS\""), std::string::npos) << text;
    EXPECT_NE(text.find("Modifiers=\"KMOD_NONE|KMOD_RSHIFT\""), std::string::npos) << text;
    // kContinuous is 0x4, and 0x4 | 0x800 = 0x804 = 2052. One bit without a name turns the whole
    // value into a number, so no bit is lost.
    EXPECT_NE(text.find("Flags=\"2052\""), std::string::npos) << text;
    InputService service(false, true);
    ASSERT_TRUE(service.ParseActionMaps("written", text.c_str())) << text;
    // The text lists one map, so the one on top of the stack is the menu that was just read.
    const std::string again =
        WriteActionMapFile(service.GetGlobalMap(), {service.GetMapStack().back()});
    // Equal texts show that reading loses nothing the writer puts out. They cannot show a value
    // lost in the first writing, which is why the checks below compare with the objects built
    // above.
    EXPECT_EQ(again, text);
    const InputEvent* read = service.GetGlobalMap().FindEvent("Jump");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->category, jump->category);
    EXPECT_EQ(read->timeout, 0.25f);
    EXPECT_EQ(read->GetActions()[0]->GetKey(), key->GetKey());
    EXPECT_EQ(read->GetActions()[1]->GetKey(), cross->GetKey());
    EXPECT_EQ(service.GetMapStack().back()->FindEvent("Move")->GetActions()[0]->GetKey(),
              stick->GetKey());
}

// A key is a number that stands for the control an action listens to and the way it listens. Here
// it is the flags shifted up by 16 bits, combined by exclusive or with the semantic: (0x1 << 16) ^
// 0x2000001E = 0x2001001E. Adding kContinuous changes the shifted part to 0x50000 and so the key.
TEST(ActionMapFile, KeysTellPhysicalControlsApart) {
    InputSemanticAction a;
    a.SetSemantic(0x2000001E);
    a.flags = InputAction::kOnActivate;
    InputSemanticAction b;
    b.SetSemantic(0x2000001E);
    b.flags = InputAction::kOnActivate | InputAction::kContinuous;
    EXPECT_NE(a.GetKey(), b.GetKey());
    b.flags = InputAction::kOnActivate | InputAction::kReverseXAxis;  // not among the key's bits
    EXPECT_EQ(a.GetKey(), b.GetKey());
    EXPECT_EQ(a.GetKey(), (0x1u << 16) ^ 0x2000001Eu);
    // The four named sticks share one key for the same flags and device.
    InputStickAction left;
    // The stick type is left out of the key for these, so two actions on different named sticks
    // cannot be told apart by their keys alone.
    left.stickType = 0x10000;
    InputStickAction right;
    right.stickType = 0x20000;
    EXPECT_EQ(left.GetKey(), right.GetKey());
    InputMouseAction mouse;
    mouse.deviceId = 3;
    // The device id starts at bit 24: 3 << 24 = 0x3000000. The untouched flags add nothing.
    EXPECT_EQ(mouse.GetKey(), 0x3000000u);
}

}  // namespace
