// The input service: the action-map answer, the frames it skips, the maps
// it processes, the listener registry, event messages and raw messages, and
// the stream forms of its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/tiv/tests/input/InputWorld.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Assets/Loading/GenericAssetLoadResponse.h"
#include "tov/Memory/Memory.h"
#include "tov/Streams/DataStream.h"

namespace {

using inputworld::Call;
using inputworld::Calls;
using inputworld::Event;
using inputworld::InputWorld;
using inputworld::MapFile;

// Feeds the input service scripted keys and mouse moves, action-map XML and events sent by hand,
// then checks the messages the recorder heard, the events raised to observers and the behaviour
// calls in Calls(). KeyAction, Event and MapFile build the XML, which enters the service through
// LoadMaps or a made-up load response. Each world.Frame() runs the services once, and a message
// posted in one frame is heard in the next, so several tests run a frame more than their script
// needs. The last test needs no world and checks the stream forms alone.
std::string KeyAction(const char* semantic, const char* flags = "ON_ACTIVATE") {
    return std::string("<Action ActionClsID=\"ACTION\" Flags=\"") + flags +
           "\" DeviceID=\"0\" Semantic=\"" + semantic + "\"/>";
}

// A response of the generic factory holding the text.
tov::SmartPointer<tov::GenericAssetLoadResponse> Response(const std::string& text, int32_t result) {
    // The block comes from tov::Malloc and is handed to the response, so nothing is freed here.
    // Its size counts the closing zero: a text of 5 characters gives a block and a reported size
    // of 6.
    auto* data = static_cast<uint8_t*>(tov::Malloc(text.size() + 1));
    std::memcpy(data, text.c_str(), text.size() + 1);
    return tov::SmartPointer<tov::GenericAssetLoadResponse>(new tov::GenericAssetLoadResponse(
        "urn:maps", InputService::GetCategory(), result, "maps.xml", false,
        static_cast<uint32_t>(text.size() + 1), data));
}

TEST(InputService, TheActionMapAnswerIsAnnouncedAndAFailedOneKeepsTheMaps) {
    InputWorld world;
    // No asset factory manager: nothing can be asked for.
    EXPECT_FALSE(world.Input().LoadActionMapAsset("urn:maps"));
    EXPECT_FALSE(world.Input().LoadActionMapAsset("maps"));
    world.Frames(2);
    EXPECT_TRUE(world.recorder->heard.empty());
    const std::string file = MapFile(Event("Jump", "EventFlags=\"\"", KeyAction("KEY_A")));
    // The good answer comes first so that there are maps to keep. The second carries the same
    // valid text with a failed result, the third a loaded result with text that holds no maps, so
    // failure is tried by result and by content.
    world.Input().HandleAssetLoadResponse(Response(file, tov::kAssetLoadLoaded).Get(), InputService::GetCategory());
    world.Input().HandleAssetLoadResponse(Response(file, tov::kAssetLoadNotFound).Get(), InputService::GetCategory());
    world.Input().HandleAssetLoadResponse(Response("<?xml version=\"1.1\"?>", tov::kAssetLoadLoaded).Get(),
                                          InputService::GetCategory());
    world.Frame();
    // All three answers are announced, the failed ones too; only the success flag tells them
    // apart.
    EXPECT_EQ(world.recorder->heard, (std::vector<std::string>{"loaded:urn:maps", "loaded:urn:maps", "loaded:urn:maps"}));
    EXPECT_EQ(world.recorder->loadedSuccess, (std::vector<bool>{true, false, false}));
    // Jump came with the first answer and is still found after the two failures.
    EXPECT_NE(world.Input().GetGlobalMap().FindEvent("Jump"), nullptr);
}

TEST(InputService, OnlyAUrnAsksForTheActionMapsAndAnEmptySettingAsksForNothing) {
    // The third argument adds an asset factory manager, without which LoadActionMapAsset returns
    // false even for a URN, as in the test above.
    InputWorld world("", false, true);
    // Requests go out on the factory manager's category, which the recorder does not hear unless
    // it is subscribed here.
    world.Listen(tov::AssetFactoryManagerCategory);
    // The setting is empty: its start asked for nothing.
    world.Frames(2);
    EXPECT_TRUE(world.recorder->heard.empty());
    EXPECT_FALSE(world.Input().LoadActionMapAsset(""));
    EXPECT_FALSE(world.Input().LoadActionMapAsset("maps.xml"));
    EXPECT_TRUE(world.Input().LoadActionMapAsset("urn:maps"));
    world.Frames(2);
    EXPECT_EQ(world.recorder->heard, (std::vector<std::string>{"request:urn:maps"}));
}

TEST(InputService, TabWithShiftOrWindowsHeldSkipsTheFrame) {
    InputWorld world(
        "1 key 0x2A down\n2 key 0x0F down\n2 key 0x1E down\n3 key 0x30 down\n"
        "4 key 0x0F up\n4 key 0x2A up\n5 key 0xDB down\n6 key 0x0F down\n", true);
    // One event has three actions: A and B fire on the press, Tab in every processed frame in
    // which it is held. Tab is what shows that frame 7 was processed, since no key changes in it.
    ASSERT_TRUE(world.LoadMaps(MapFile(Event("Any", "EventFlags=\"\"", KeyAction("KEY_A") + KeyAction("KEY_B") +
                                                                          KeyAction("KEY_TAB", "CONTINUOUS")))));
    world.Frames(7);
    auto heard = [&world]() -> const std::vector<std::string>& { return world.recorder->heard; };
    std::vector<uint32_t> frames;
    // In frame 3 B goes down while Tab is held, yet 3 is listed once: the event is raised once a
    // frame, however many of its actions match.
    for (const inputworld::Raised& event : world.raised) frames.push_back(event.frame);
    // 2 (Tab down under Shift) and 6 (under Windows) are skipped; 3 and 7
    // with Tab held are processed, and so is 4, which lets go of Shift in
    // the poll that lets go of Tab.
    EXPECT_EQ(frames, (std::vector<uint32_t>{3, 7}));
    // The recorder writes key codes in decimal: 0x0F is 15 and 0x30 is 48. Tab goes down in frames
    // 2 and 6, both skipped, so no key-down is heard for it; its one release falls in frame 4,
    // which is processed.
    EXPECT_EQ(std::count(heard().begin(), heard().end(), "keyup:15"), 1);
    EXPECT_EQ(std::count(heard().begin(), heard().end(), "keydown:15"), 0);
    EXPECT_EQ(std::count(heard().begin(), heard().end(), "keydown:48"), 1);
}

TEST(InputService, OnlyTheGlobalMapAndTheTopOfTheStackAreProcessed) {
    InputWorld world("1 key 0x1E down\n");
    const std::string listed =
        "<M ActionMapName=\"Bottom\"><EventsList>" + Event("Bottom", "EventFlags=\"\"", KeyAction("KEY_A")) +
        "</EventsList></M><M ActionMapName=\"Middle\"><EventsList>" +
        Event("Middle", "EventFlags=\"\"", KeyAction("KEY_A")) + "</EventsList></M><M ActionMapName=\"Top\"><EventsList>" +
        Event("Top", "EventFlags=\"\"", KeyAction("KEY_A")) + "</EventsList></M>";
    // The maps must be in before the first frame, because the script's only key press is in that
    // frame and the actions fire on the press.
    ASSERT_TRUE(world.LoadMaps(MapFile(Event("Global", "EventFlags=\"\"", KeyAction("KEY_A")), listed)));
    world.Frame();
    std::vector<std::string> names;
    for (const inputworld::Raised& event : world.raised) names.push_back(event.name);
    // All four maps bind the same key. The last one listed, Top, is the top of the stack; Bottom
    // and Middle stay silent, and the global map's event is raised first.
    EXPECT_EQ(names, (std::vector<std::string>{"Global", "Top"}));
}

// The program's own observers (beside the one slot) hear every event raised,
// each once, until they are taken off.
TEST(InputService, AddedObserversHearEveryEventUntilRemoved) {
    struct Heard : IInputEventObserver {
        std::vector<std::string> names;
        void OnInputEvent(const tov::utf8string& name, int32_t, float, float, float,
                          float) override {
            names.emplace_back(name.c_str());
        }
    };
    InputWorld world;
    // The service is given plain pointers to these two, so both are taken off again before they go
    // out of scope.
    Heard first, second;
    InputService& input = world.Input();
    input.AddEventObserver(&first);
    input.AddEventObserver(&first);  // once is enough
    input.AddEventObserver(&second);
    input.SendActionEvent("PauseSong", 1, 1.0f, tov::Category());
    input.SendStickEvent("Steer", 4, 1.0f, tov::Category(), 0.5f, 0.0f, 0.0f);
    input.RemoveEventObserver(&first);
    input.SendActionEvent("QuitSong", 2, 1.0f, tov::Category());
    input.RemoveEventObserver(&second);
    input.SendActionEvent("Jump", 3, 1.0f, tov::Category());
    // The first observer was added twice but hears each event once, and a single removal is enough
    // to end it: QuitSong is missing.
    EXPECT_EQ(first.names, (std::vector<std::string>{"PauseSong", "Steer"}));
    EXPECT_EQ(second.names, (std::vector<std::string>{"PauseSong", "Steer", "QuitSong"}));
    // The four are PauseSong, Steer, QuitSong and Jump; the world itself sits in the one slot.
    EXPECT_EQ(world.raised.size(), 4u) << "the one slot still hears them all";
}

TEST(InputService, ListenersAreCalledInOrderAndEachRegistrationCounts) {
    InputWorld world("1 key 0x1E down\n3 key 0x30 down\n");
    world.AddModel(inputworld::HandlerModel("Hero", 5000, "", true));
    tun::EntityPtr hero = world.Spawn("Hero");
    world.Frames(2);
    InputService& input = world.Input();
    // No entity, no event name and no behaviour name are each refused with id 0, and none of them
    // leaves a listener behind.
    EXPECT_EQ(input.AddListener("Jump", 0, "OnInput", 0), 0u);
    EXPECT_EQ(input.AddListener("", hero->GetID(), "OnInput", 0), 0u);
    EXPECT_EQ(input.AddListener("Jump", hero->GetID(), "", 0), 0u);
    const uint32_t now = input.AddListener("Jump", hero->GetID(), "OnInputNow", 1);
    const uint32_t first = input.AddListener("Jump", hero->GetID(), "OnInput", 0);
    const uint32_t second = input.AddListener("Jump", hero->GetID(), "OnInput", 0);
    EXPECT_EQ(second, first + 1);
    // Id 0 is never handed out to a listener here, so removing it changes nothing and three
    // remain.
    input.RemoveListener(0);
    EXPECT_EQ(input.GetListenerCount(), 3u);
    // A behaviour run at once removes the queued listeners of its event.
    static uint32_t s_removed;
    s_removed = second;
    // The hook is a plain function pointer, so the lambda cannot capture; the id to remove reaches
    // it through the static.
    inputworld::g_immediateHook = [](tun::Entity* entity) {
        auto* service = entity->GetServiceManager()->GetSystemServiceAs<InputService>();
        service->RemoveListener(s_removed);
    };
    // OnInputNow runs inside this call and its hook removes the second queued listener while the
    // event is still being handed out. Only the first is then called in the next frame, which
    // makes two calls instead of three.
    input.SendActionEvent("Jump", 7, 0.5f, tov::Category());
    world.Frame();
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].behavior, "OnInputNow");
    EXPECT_EQ(Calls()[1].behavior, "OnInput");
    EXPECT_EQ(Calls()[1].event, "Jump");
    EXPECT_EQ(Calls()[1].appData, 7);
    EXPECT_EQ(Calls()[1].value, 0.5f);
    // The hook is global and would otherwise stay set for later immediate calls.
    inputworld::g_immediateHook = nullptr;
    // This listener has already gone through the hook; removing it once more has no effect, and
    // after the next line only the first is left.
    input.RemoveListener(second);
    input.RemoveListener(now);
    // The same registration twice: two listeners, two calls.
    EXPECT_NE(input.AddListener("Jump", hero->GetID(), "OnInput", 0), first);
    Calls().clear();
    input.SendStickEvent("Jump", 1, 2.0f, tov::Category(), 0.25f, -0.5f, 1.0f);
    world.Frame();
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[1].behavior, "OnInput");
    // The coordinates are exact in binary floating point, so plain equality holds after the trip
    // through the argument stream.
    EXPECT_EQ(Calls()[0].x, 0.25f);
    EXPECT_EQ(Calls()[0].y, -0.5f);
    EXPECT_EQ(Calls()[0].z, 1.0f);
    input.RemoveListenersForEntity(hero->GetID());
    EXPECT_EQ(input.GetListenerCount(), 0u);
}

TEST(InputService, AnEventPostsItsMessageOnlyOnAValidCategory) {
    InputWorld world("1 key 0x1E down\n1 mouse move 0 0\n");
    const tov::Category target(0xC000000000001234ull);
    // The recorder must be subscribed to the very category the XML names, or the posted messages
    // would not reach it.
    world.Listen(target);
    ASSERT_TRUE(world.LoadMaps(MapFile(
        Event("Posted", "EventFlags=\"\" EventCategory=\"0xC000000000001234\"", KeyAction("KEY_A")) +
        Event("Quiet", "EventFlags=\"\"", KeyAction("KEY_A")) +
        Event("Stick", "EventFlags=\"RETURN_COORD\" EventCategory=\"0xC000000000001234\"",
              "<Action ActionClsID=\"MOUSE\" Flags=\"CONTINUOUS\" DeviceID=\"0\"/>"))));
    world.Frames(2);
    // Frame 1's messages arrive in frame 2; frame 2's would arrive in frame 3.
    EXPECT_EQ(world.recorder->heard,
              (std::vector<std::string>{"action:Posted:0:1", "stick:Stick:0:0:0:0"}));
    // Quiet names no category and so posts nothing, but it is still raised. Frame 1 raises Posted,
    // Quiet and Stick, and frame 2 raises Stick again because its action is continuous: four in
    // all.
    EXPECT_EQ(world.raised.size(), 4u);
}

TEST(InputService, RawMessagesReportEdgesAndMotionOnlyWhenAskedFor) {
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw);
        InputWorld world("1 key 0x1E down\n1 mouse 1 down\n2 mouse move 3 -4 120\n3 key 0x1E up\n3 mouse 1 up\n"
                         "3 mouse 5 down\n",
                         raw);
        // The script ends in frame 3; the fourth frame is there to deliver that frame's messages.
        world.Frames(4);
        // A held key or button gives no message in frame 2, only the motion does. Key 0x1E is
        // written as 30, and the press of button 5 gives no message even with raw input on.
        const std::vector<std::string> expected =
            raw ? std::vector<std::string>{"keydown:30", "mousedown:1", "move:3:-4:120", "keyup:30", "mouseup:1"}
                : std::vector<std::string>{};
        EXPECT_EQ(world.recorder->heard, expected);
    }
}

TEST(InputMessages, StreamFormsCarryTheirWordsOnly) {
    tov::DataStream stream;
    MouseMoveMessage move(3, -4, 120);
    move.fieldA = 9;
    move.ToStream(stream);
    // Twenty bytes are five 32-bit words, fieldA among them.
    EXPECT_EQ(stream.GetSize(), 20u);
    stream.Reset();
    MouseMoveMessage read;
    ASSERT_TRUE(read.FromStream(stream));
    EXPECT_EQ(read.fieldA, 9);
    EXPECT_EQ(read.wheel, 120);
    // The first read used up the stream, so a second one has to fail.
    EXPECT_FALSE(read.FromStream(stream));

    tov::DataStream press;
    MouseDownMessage(2).ToStream(press);
    press.Reset();
    int32_t first = -1;
    ASSERT_TRUE(press.ReadInt32(first));
    EXPECT_EQ(first, 2);

    tov::DataStream action;
    InputStickMessage stick("Move", 5, 1.0f, 0.5f, -0.5f, 0.25f, 0);
    stick.ToStream(action);
    // Twelve bytes are the three floats x, y and z. Name, app data and value are left out, so the
    // message read back has an empty name.
    EXPECT_EQ(action.GetSize(), 12u);
    InputActionMessage("Jump", 5, 1.0f, 0).ToStream(action);
    // The action message adds no bytes at all, and the size stays at 12.
    EXPECT_EQ(action.GetSize(), 12u);
    action.Reset();
    InputStickMessage arrived;
    ASSERT_TRUE(arrived.FromStream(action));
    EXPECT_TRUE(arrived.GetName().empty());
    EXPECT_EQ(arrived.y, -0.5f);

    void* found = nullptr;
    EXPECT_TRUE(move.QueryInterface(0x3102, &found));
    MouseDownMessage down;
    EXPECT_TRUE(down.QueryInterface(0x3102, &found));
    // A stick message also answers to the action message's id, so code that tells the two apart
    // must ask for the stick first, as MessageRecorder::OnMessage does.
    EXPECT_TRUE(stick.QueryInterface(InputActionMessage::kClassID, &found));
}

}  // namespace
