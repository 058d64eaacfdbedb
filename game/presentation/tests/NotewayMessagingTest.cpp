// The highway messaging component on an entity of a test model, with a host
// that records the movie calls and runs a game clock the test steps.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/play/tests/GameWorld.h"
#include "game/presentation/texts/NotewayMessaging.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"

namespace {

constexpr tun::FlatModelID kMessagesModel = 0x3A0CE001;

// Answers the component from plain fields and logs what it asks for. Movie calls go to calls and
// sequence starts and stops to played, so a test can compare order as well as content. Time stands
// still until a test sets it.
class RecordingHost : public ITQMessagingHost {
public:
    double GetGameTime() override { return time; }
    MovieState PrepareMovie(tun::Entity&) override {
        ++movieAsks;
        // Forces the component to keep asking over more than one update before it can become
        // ready.
        return movieAsks >= 2 ? kMovieLoaded : kMovieLoading;  // loads on the second ask
    }
    bool InvokeActionscript(tun::EntityID, const char* function, const char* argument) override {
        calls.push_back(std::string(function) + " " + argument);
        return true;
    }
    void ShowEntity(tun::Entity&, bool shown) override { this->shown = shown; }
    void JoinEntityList(tun::Entity&) override { listed = true; }
    void LeaveEntityList(tun::Entity&) override { listed = false; }
    int32_t FindSequence(tun::Entity&, const char* name) override {
        const auto found = sequences.find(name);
        return found != sequences.end() ? found->second : kNoSequence;
    }
    void PlaySequence(tun::Entity&, int32_t sequence, float frequency) override {
        // std::to_string writes six decimals, so a frequency of 1.5 is logged as "1.500000".
        played.push_back("play " + std::to_string(sequence) + " at " + std::to_string(frequency));
    }
    void DeactivateSequence(tun::Entity&, int32_t sequence) override {
        played.push_back("stop " + std::to_string(sequence));
    }

    double time = 0.0;
    int movieAsks = 0;
    bool shown = false;
    bool listed = false;
    std::map<std::string, int32_t> sequences{
        {"Msg_Event_01", 1}, {"Msg_Default", 2}, {"Msg_Big", 3}};
    std::vector<std::string> calls;
    std::vector<std::string> played;
};

// The registration behaviour links the entity to itself.
void LinkSelf(tun::Entity* entity, tov::DataStream*) {
    // Being registered shows in this property: it holds the entity's own ID while registered and
    // reads 0 after the destroy step.
    const tun::EntityID self = entity->GetID();
    entity->SetPropertyValue(TQNotewayMessaging::kLinkProperty, &self,
                             tun::EntityRefType::kDataType);
}

// Builds one property of the test model. It writes a set value in every case, so the properties
// that should have none are spelled out in SetUp. The value goes into the markup unescaped and
// must not contain quotes or angle brackets.
std::string Property(uint32_t id, const char* name, const char* type, const char* value) {
    return "<property id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" + type +
           "\" source=\"TQNotewayMessaging\"><set value=\"" + value +
           "\"/><trait value=\"Mutable\"/></property>";
}

// The fields of a display message. With optional false the stream ends after the text, and
// sequence and align are not sent at all.
struct Payload {
    float x = 1, y = 2, z = 3, duration = 2.5f;
    std::string text = "Hi";
    bool optional = false;
    std::string sequence;
    uint16_t align = 0;
};

// Writes the fields in the order the component reads them, so a change of order or width here has
// to match the display handler.
tov::SmartPointer<tov::DataStream> Stream(const Payload& p) {
    tov::SmartPointer<tov::DataStream> stream(new tov::DataStream());
    stream->WriteFloat32(p.x);
    stream->WriteFloat32(p.y);
    stream->WriteFloat32(p.z);
    stream->WriteFloat32(p.duration);
    stream->WriteString(p.text);
    if (p.optional) {
        stream->WriteString(p.sequence);
        // The string and the byte only fill their places in the layout. Without them the alignment
        // would be read from the wrong position.
        stream->WriteString("ignored");
        stream->WriteUInt8(1);
        stream->WriteUInt16(p.align);
    }
    // Back to the start, since the component reads from the current position.
    stream->Reset();
    return stream;
}

class Messaging : public ::testing::Test {
protected:
    void SetUp() override {
        // The host and the native function are in place before the model that names them is added
        // and an entity is spawned.
        TQNotewayMessaging::SetHost(&host);
        tun::RegisterNativeBehavior("MessagingTest", "LinkSelf", &LinkSelf);
        TQNotewayMessaging::Register(*world.models);
        const std::string id = std::to_string(TQNotewayMessaging::kClassID);
        // The values feed the expectations below: the offset lifts a payload's z of 3 to 13, the
        // shift moves y by 0.5 to either side, and the frequency appears in the log of played
        // sequences. Shown starts as true, so Prepare() has a first hide to get through.
        world.AddModel(gameworld::Model(
            "Messages", kMessagesModel,
            "<mixin id=\"" + id + "\" name=\"TQNotewayMessaging\" type=\"BuiltinModel\"/>" +
                Property(TQNotewayMessaging::kLinkProperty, "Link", "EntityRef", "0") +
                Property(TQNotewayMessaging::kSequenceProperty, "Sequence", "UInt32",
                         "4294967294") +
                Property(TQNotewayMessaging::kFrequencyProperty, "Frequency", "Float32", "1.5") +
                Property(TQNotewayMessaging::kDefaultSequenceProperty, "DefaultSequence", "String",
                         "") +
                Property(TQNotewayMessaging::kHideTimeProperty, "HideTime", "Float32", "0") +
                Property(TQNotewayMessaging::kOffsetProperty, "Offset", "Point3", "0,0,10") +
                Property(TQNotewayMessaging::kAlignShiftProperty, "AlignShift", "Float32", "0.5") +
                Property(TQNotewayMessaging::kShownProperty, "Shown", "Boolean", "true") +
                Property(TQNotewayMessaging::kReadyProperty, "Ready", "Boolean", "false") +
                "<property id=\"" + std::to_string(TQNotewayMessaging::kPositionProperty) +
                "\" name=\"Position\" type=\"Point3\"><trait value=\"Mutable\"/></property>"
                "<property id=\"" +
                std::to_string(TQNotewayMessaging::kMovieOwnerProperty) +
                "\" name=\"MovieOwner\" type=\"EntityRef\"><trait value=\"Mutable\"/></property>"
                "<behavior id=\"" +
                std::to_string(TQNotewayMessaging::kRegisterBehavior) +
                "\" name=\"LinkSelf\" type=\"C\" source=\"MessagingTest\"><trait "
                "value=\"Immediate\"/></behavior>"));
        world.Start();
        entity = world.Spawn("Messages");
        ASSERT_NE(entity, nullptr);
        component =
            static_cast<TQNotewayMessaging*>(entity->GetBuiltinModel(TQNotewayMessaging::kClassID));
        ASSERT_NE(component, nullptr);
    }
    // The host is a member declared after world and so is destroyed before it. The pointer set in
    // SetUp must not outlast it.
    void TearDown() override { TQNotewayMessaging::SetHost(nullptr); }

    // Loads, the movie over two updates, registration, the first hide.
    void Prepare() {
        component->RunBehavior(TQNotewayMessaging::kLoadedABehavior, nullptr);
        component->RunBehavior(TQNotewayMessaging::kLoadedBBehavior, nullptr);
        // The host reports the movie as loaded only at the second ask; the further updates bring
        // the registration and the first hide.
        for (int i = 0; i < 4; ++i)
            component->RunBehavior(TQNotewayMessaging::kUpdateBehavior, nullptr);
        // A failed ASSERT returns from this helper only, and the test that called it carries on.
        ASSERT_TRUE(component->IsReady());
        ASSERT_TRUE(component->IsRegistered());
        ASSERT_FALSE(component->IsShown());
        // The hide above has already reached the movie. Emptying both logs lets a test compare
        // them with just its own calls.
        host.calls.clear();
        host.played.clear();
    }
    void Display(const Payload& payload) {
        // The temporary smart pointer lives until the end of this statement, so the raw pointer is
        // valid for the whole handler call.
        component->RunBehavior(TQNotewayMessaging::kDisplayBehavior, Stream(payload).Get());
    }
    tov::Point3 Position() {
        tov::Point3 position;
        entity->GetPropertyValue(TQNotewayMessaging::kPositionProperty, &position,
                                 tun::Point3Type::kDataType);
        return position;
    }

    gameworld::World world;
    RecordingHost host;
    tun::EntityPtr entity;
    TQNotewayMessaging* component = nullptr;
};

TEST_F(Messaging, TheSetStepJoinsTheListAndRegistersAndTheDestroyStepUndoesBoth) {
    auto link = [&] {
        // Preset to a value that is neither expected result, so a read that writes nothing cannot
        // pass.
        tun::EntityID value = 7;
        EXPECT_EQ(entity->GetPropertyValue(TQNotewayMessaging::kLinkProperty, &value,
                                           tun::EntityRefType::kDataType),
                  0);
        return value;
    };
    // Cleared so that the next check rests on step 3 alone, whatever spawning the entity did
    // before.
    host.listed = false;
    component->OnLifecycleEnd(3);
    EXPECT_TRUE(host.listed);
    EXPECT_TRUE(component->IsRegistered());
    EXPECT_EQ(link(), entity->GetID());
    // Other steps leave both alone.
    for (int32_t step : {1, 2, 5}) component->OnLifecycleEnd(step);
    EXPECT_TRUE(host.listed);
    EXPECT_TRUE(component->IsRegistered());

    // Step 4 is the counterpart of step 3: it leaves the list and drops the registration.
    component->OnLifecycleEnd(4);
    EXPECT_FALSE(host.listed);
    EXPECT_FALSE(component->IsRegistered());
    EXPECT_EQ(link(), 0u) << "the link is back at the model's default";
    // An id without a handler is not handled.
    EXPECT_FALSE(component->RunBehavior(0x12345678, nullptr));
    // The idle behaviour has a handler, so it reports true even without a payload.
    EXPECT_TRUE(component->RunBehavior(TQNotewayMessaging::kIdleBehavior, nullptr));
}

TEST_F(Messaging, DisplaysBeforeTheComponentIsReadyAndRegisteredAreDropped) {
    // Dropped with nothing loaded. The second display, after both loaded behaviours, is dropped
    // too, as the movie and the registration are still outstanding.
    Display(Payload());
    component->RunBehavior(TQNotewayMessaging::kLoadedABehavior, nullptr);
    component->RunBehavior(TQNotewayMessaging::kLoadedBBehavior, nullptr);
    Display(Payload());
    EXPECT_TRUE(host.calls.empty());
    // Readiness reads all three flags and ignores writes.
    bool ready = true;
    // The variable starts as true, so the false below must come from the property.
    entity->GetPropertyValue(TQNotewayMessaging::kReadyProperty, &ready,
                             tun::BooleanType::kDataType);
    EXPECT_FALSE(ready);
    ready = true;
    // Readiness is worked out when read and not stored, so this write has no effect.
    entity->SetPropertyValue(TQNotewayMessaging::kReadyProperty, &ready,
                             tun::BooleanType::kDataType);
    EXPECT_FALSE(component->IsReady());
    Prepare();
    entity->GetPropertyValue(TQNotewayMessaging::kReadyProperty, &ready,
                             tun::BooleanType::kDataType);
    EXPECT_TRUE(ready);
    tun::EntityID movieOwner = 0;
    entity->GetPropertyValue(TQNotewayMessaging::kMovieOwnerProperty, &movieOwner,
                             tun::EntityRefType::kDataType);
    EXPECT_EQ(movieOwner, entity->GetID());
}

TEST_F(Messaging, APayloadWithoutOptionalFieldsShowsTheTextWithoutAlignmentOrShift) {
    Prepare();
    Display(Payload());
    // One call only: without the optional fields no Align call follows the Display.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ExecuteFunction Display(Hi,2.500000)"}));
    // The payload's 1, 2, 3 plus the model's offset of 0, 0, 10.
    EXPECT_EQ(Position(), (tov::Point3{1, 2, 13}));
    EXPECT_TRUE(host.shown);
    EXPECT_TRUE(component->IsShown());
    // No sequence was named, so the component falls back to "Msg_Event_01", which is 1 here, ahead
    // of "Msg_Default".
    EXPECT_EQ(host.played, (std::vector<std::string>{"play 1 at 1.500000"}));
    EXPECT_EQ(component->GetSequence(), 1);
}

TEST_F(Messaging, AlignmentsCallTheMovieAndShiftSideways) {
    struct Row {
        uint16_t align;
        const char* call;
        // The base y is 2. Right takes the shift of 0.5 off, and the others add it. Values above
        // 2, such as 700, are treated as centred.
        float y;
    } rows[] = {{0, "ExecuteFunction Align(Left)", 2.5f},
                {1, "ExecuteFunction Align(Right)", 1.5f},
                {2, "ExecuteFunction Align(Center)", 2.5f},
                {700, "ExecuteFunction Align(Center)", 2.5f}};
    Prepare();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.align);
        host.calls.clear();
        Payload payload;
        payload.optional = true;
        payload.align = row.align;
        payload.sequence = "Msg_Big";
        Display(payload);
        // The text goes first and its alignment second, hence the index 1 below.
        ASSERT_EQ(host.calls.size(), 2u);
        EXPECT_EQ(host.calls[1], row.call);
        EXPECT_FLOAT_EQ(Position().y, row.y);
        EXPECT_EQ(component->GetSequence(), 3);
    }
}

TEST_F(Messaging, TheTextHidesOnTheFirstUpdatePastItsTimeOnTheGameClock) {
    Prepare();
    host.time = 10.0;
    Display(Payload());
    // Exactly 10.0 + 2.5. The comparison is strict, so the text is still up at the very end of its
    // time and goes at 12.51.
    host.time = 12.5;
    component->RunBehavior(TQNotewayMessaging::kUpdateBehavior, nullptr);
    EXPECT_TRUE(component->IsShown()) << "not past yet";
    host.time = 12.51;
    component->RunBehavior(TQNotewayMessaging::kUpdateBehavior, nullptr);
    EXPECT_FALSE(component->IsShown());
    EXPECT_FALSE(host.shown);
    EXPECT_EQ(host.calls.back(), "ExecuteFunction Hide()");
    // Hidden, the update does not run.
    const size_t calls = host.calls.size();
    // A second Hide call would show up as a longer log.
    component->RunBehavior(TQNotewayMessaging::kUpdateBehavior, nullptr);
    EXPECT_EQ(host.calls.size(), calls);
}

TEST_F(Messaging, ASecondDisplayStopsTheFirstSequenceAndMovesTheHideTime) {
    Prepare();
    Display(Payload());
    host.time = 1.0;
    Payload second;
    second.duration = 4.0f;
    second.optional = true;
    second.sequence = "Unknown";  // falls through to the default ones
    Display(second);
    // The running sequence is stopped before the next starts, even when both are the same one.
    EXPECT_EQ(host.played,
              (std::vector<std::string>{"play 1 at 1.500000", "stop 1", "play 1 at 1.500000"}));
    // Counted from the second display: 1.0 + 4.0. The first would have ended at 2.5, so still
    // being shown at 3.0 proves that its time was replaced.
    EXPECT_FLOAT_EQ(component->GetHideTime(), 5.0f);
    host.time = 3.0;
    component->RunBehavior(TQNotewayMessaging::kUpdateBehavior, nullptr);
    EXPECT_TRUE(component->IsShown());
}

TEST_F(Messaging, PayloadsCutShortOrNotFiniteShowNothing) {
    Prepare();
    Payload notFinite;
    // A comparison with NaN is false, so a text with such a duration would never count as past its
    // time and would stay up.
    notFinite.duration = NAN;
    Display(notFinite);
    Payload farAway;
    farAway.x = INFINITY;
    Display(farAway);
    // Two of the four leading floats; the stream ends inside the position.
    tov::SmartPointer<tov::DataStream> cut(new tov::DataStream());
    cut->WriteFloat32(1.0f);
    cut->WriteFloat32(2.0f);
    cut->Reset();
    component->RunBehavior(TQNotewayMessaging::kDisplayBehavior, cut.Get());
    tov::SmartPointer<tov::DataStream> cutOptional = Stream(Payload());
    // Stream() leaves the position at the start, so it has to go to the end for the extra byte to
    // be appended and not overwrite the x.
    cutOptional->Seek(cutOptional->GetSize());
    cutOptional->WriteUInt8(7);  // one byte of the optional fields
    cutOptional->Reset();
    component->RunBehavior(TQNotewayMessaging::kDisplayBehavior, cutOptional.Get());
    // The last payload has a complete position, duration and text, yet nothing is shown: one
    // broken optional part rejects the message as a whole, before the movie is called.
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FALSE(component->IsShown());
    EXPECT_FALSE(component->RunBehavior(0x12345678, nullptr)) << "no handler";
}

}  // namespace
