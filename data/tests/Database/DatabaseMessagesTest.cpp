// Database messages with and without delay, the command queue, and the entity
// bindings that mirror the profile entities into the profiles.
#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"

using namespace dbtest;

namespace {

class RecordingHandler : public IDatabaseMessageHandler {
public:
    explicit RecordingHandler(std::string name, std::vector<std::string>* log)
        : m_name(std::move(name)), m_log(log) {}
    void HandleDatabaseMessage(const char* channel, const tov::utf8string& message,
                               JSONValue* payload) override {
        m_log->push_back(m_name + " " + channel + " " + message.c_str() + " " + TextOf(payload));
        // Runs after the line is logged, so a callback that looks at the log already sees the
        // current message.
        if (onMessage) onMessage();
    }
    std::function<void()> onMessage;

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

TEST(DatabaseMessageSystem, DeliversToACopyOfTheChannelsHandlers) {
    std::vector<std::string> log;
    tov::SmartPointer<DatabaseMessageSystem> messages = new DatabaseMessageSystem();
    RecordingHandler first("first", &log);
    RecordingHandler second("second", &log);
    RecordingHandler late("late", &log);
    messages->Register("UI", &first);
    messages->Register("UI", &second);
    messages->Register("UI", &first);  // once only
    messages->Register("Game", &late);
    // Four calls leave three registrations, because the repeated pair of channel and handler is
    // ignored. The count covers all channels: two on UI and one on Game.
    EXPECT_EQ(messages->GetHandlerCount(), 3u);
    // The first handler drops the second and adds a third while a message is
    // delivered: the second is skipped, the third waits for the next message.
    first.onMessage = [&] {
        messages->Unregister("UI", &second);
        messages->Register("UI", &late);
    };
    // Only the first handler logs this message. Delivery walks a copy of the list, so the newly
    // added handler is not in it, and the removed one must be checked again before its turn.
    messages->SendMessage("UI", "HideDialog", ParseObjectText(R"({"ID":4})"));
    first.onMessage = nullptr;
    messages->SendMessage("UI", "ShowDialog", nullptr);
    // A channel without handlers is accepted silently and adds nothing to the log.
    messages->SendMessage("Nobody", "Hello", nullptr);
    EXPECT_EQ(
        log, (std::vector<std::string>{"first UI HideDialog " + NormalisedText(R"({"ID":4})"),
                                       "first UI ShowDialog <none>", "late UI ShowDialog <none>"}));
    // The same handler was added to UI during delivery, yet its Game registration stands:
    // registrations are kept per channel.
    EXPECT_TRUE(messages->IsRegistered("Game", &late));
    EXPECT_FALSE(messages->IsRegistered("UI", &second));
}

class DatabaseMessages : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.Start()); }
    void Tick() { rig.RunFrames(1); }

    DataFolder folder;
    FakeEnvironment environment;
    // The rig keeps the environment's address and the reference below is bound before Start, so
    // these members must stay in this order. Tests may still change the environment later, as its
    // values are read while frames run.
    DatabaseRig rig{&environment};
    DatabaseService& database = *rig.database;
};

TEST_F(DatabaseMessages, DelayedMessagesWaitForTheirTime) {
    std::vector<std::string> log;
    RecordingHandler handler("h", &log);
    database.RegisterMessageHandler("UI", &handler);
    // Each tick takes 0.25 off the waiting time, so a delay of 0.5 expires at the second tick.
    environment.frameDelta = 0.25f;
    database.PostDelayedMessage(0.5f, "UI", "Second", nullptr);
    database.PostDelayedMessage(0.0f, "UI", "First", nullptr);
    database.PostDelayedMessage(0.5f, "UI", "Third", nullptr);
    // A delay of 0 goes at the next tick; a message posted by a handler waits
    // for the next tick whatever its delay.
    handler.onMessage = [&] {
        // The log holds one line only during the first delivery, so exactly one message is posted
        // from here. Without this test each delivery would post another message.
        if (log.size() == 1) database.PostDelayedMessage(0.0f, "UI", "FromHandler", nullptr);
    };
    Tick();
    EXPECT_EQ(log, std::vector<std::string>{"h UI First <none>"});
    Tick();
    // Two that expire in the same frame go in list order.
    EXPECT_EQ(log, (std::vector<std::string>{"h UI First <none>", "h UI Second <none>",
                                             "h UI Third <none>", "h UI FromHandler <none>"}));
    EXPECT_EQ(database.GetDelayedMessageCount(), 0u);
    database.SendMessage("UI", "Now", nullptr);
    EXPECT_EQ(log.back(), "h UI Now <none>");
    // The handler is a local that dies before the fixture's rig, so it must be removed first or
    // the database would keep a dangling pointer.
    database.UnregisterMessageHandler("UI", &handler);
}

TEST_F(DatabaseMessages, CommandsPostedWhileDispatchingRunNextFrame) {
    std::vector<std::string> currents;
    environment.onCommand = [&](const std::string& name, JSONObject* command) {
        // Compares pointers, not names: the current command must be the very object that is being
        // dispatched.
        JSONObject* current = database.GetCommandQueue()->GetCurrentCommand();
        currents.push_back(current == command ? name : "other");
        if (name == "Play") database.PostCommand(ParseObjectText(R"({"Command":"Results"})"));
    };
    EXPECT_TRUE(database.PostCommand(ParseObjectText(R"({"Command":"Play","Song":"X"})")));
    // A command needs a non-empty string under "Command". A number, an empty string and a missing
    // member are refused at the post and do not reach the queue, so two of the five posts are
    // pending.
    EXPECT_FALSE(database.PostCommand(ParseObjectText(R"({"Command":5})")));
    EXPECT_FALSE(database.PostCommand(ParseObjectText(R"({"Command":""})")));
    EXPECT_FALSE(database.PostCommand(ParseObjectText(R"({"NoCommand":true})")));
    EXPECT_TRUE(database.PostCommand(ParseObjectText(R"({"Command":"Options"})")));
    EXPECT_EQ(database.GetCommandQueue()->GetPendingCount(), 2u);
    Tick();
    EXPECT_EQ(environment.calls, (std::vector<std::string>{"command Play", "command Options"}));
    EXPECT_EQ(currents, (std::vector<std::string>{"Play", "Options"}));
    // The one left is Results, posted while Play was being dispatched. Options was already queued
    // and still ran in this frame.
    EXPECT_EQ(database.GetCommandQueue()->GetPendingCount(), 1u);
    // Outside a dispatch there is no current command.
    EXPECT_EQ(database.GetCommandQueue()->GetCurrentCommand(), nullptr);
    Tick();
    EXPECT_EQ(environment.calls.back(), "command Results");
    EXPECT_EQ(database.GetCommandQueue()->GetCurrentCommand(), nullptr);
}

// ---- Entity bindings.
FakeProperty Single(uint32_t type, DatabasePropertyValue value) {
    FakeProperty property;
    property.type = type;
    property.values.push_back(std::move(value));
    return property;
}

DatabasePropertyValue Text(const char* text) {
    DatabasePropertyValue value;
    value.text = text;
    return value;
}

DatabasePropertyValue Reference(DatabaseEntityID entity) {
    DatabasePropertyValue value;
    value.entity = entity;
    return value;
}

TEST(DatabaseEntityBinding, ConvertsEveryPropertyType) {
    FakeEntities entities;
    // Stores one property on entity 1. The generic lambda fills only the field its type uses; the
    // rest keep their defaults, which is why Where below reads 0, 0, 3 although only its third
    // component is set.
    auto set = [&](const char* name, uint32_t type, auto fill) {
        DatabasePropertyValue v;
        fill(v);
        entities.Set(1, name, Single(type, v));
    };
    set("Bool", kPropertyBool, [](auto& v) { v.boolean = true; });
    set("Char", kPropertyChar, [](auto& v) { v.text = "x"; });
    set("Small", kPropertySInt8, [](auto& v) { v.signedValue = -5; });
    set("Huge", kPropertyUInt64, [](auto& v) { v.unsignedValue = 1ull << 63; });
    set("Real", kPropertyFloat32, [](auto& v) { v.real = 0.5; });
    set("Name", kPropertyString, [](auto& v) { v.text = "Alex"; });
    set("Pair", kPropertyFloat2, [](auto& v) {
        v.floats[0] = 1;
        v.floats[1] = 2;
    });
    set("Where", kPropertyPoint3, [](auto& v) { v.floats[2] = 3; });
    set("Tint", kPropertyFloat4, [](auto& v) { v.floats[3] = 1; });
    set("Turn", kPropertyMatrix3, [](auto& v) { v.floats[0] = v.floats[4] = v.floats[8] = 1; });
    set("Asset", kPropertyAssetID,
        [](auto& v) { v.assetId.FromGUIDString("00112233445566778899AABBCCDDEEFF"); });
    set("Odd", 0xF0000099, [](auto&) {});
    // Not marked for export, so it must be missing from the result altogether, unlike the unknown
    // type of Odd, which stays as a null member.
    FakeProperty hidden = Single(kPropertyString, Text("secret"));
    hidden.exported = false;
    entities.Set(1, "Hidden", hidden);
    FakeProperty list;
    list.type = kPropertySInt32;
    list.collection = true;
    // Keys and values are deliberately out of sorted order. The expected [2,1] shows that a
    // collection keeps its stored order and that its keys are not written.
    list.keys = {"b", "a"};
    for (int64_t number : {2, 1}) {
        DatabasePropertyValue v;
        v.signedValue = number;
        list.values.push_back(v);
    }
    entities.Set(1, "Scores", list);

    {
        tov::SmartPointer<DatabaseEntityBinding> binding =
            new DatabaseEntityBinding(nullptr, &entities);
        JSONObjectPtr object(new JSONObject());
        // A member no property backs: the update must remove it, so the object ends up holding the
        // entity's exports and nothing older.
        object->SetNumberMember(JSONKey::Intern("Stale"), 1);
        binding->Bind(object, 1);
        binding->SetDirty();
        binding->Update();
        EXPECT_FALSE(binding->IsDirty());
        // Huge is 2 to the power of 63, one more than a signed 64-bit integer can hold, so it
        // comes out right only if unsigned values keep their own path. The Turn matrix has floats
        // 0, 4 and 8 set, which are the diagonal of its three rows.
        EXPECT_EQ(TextOf(object), NormalisedText(R"({
            "Bool":true, "Char":"x", "Small":-5, "Huge":9223372036854775808, "Real":0.5,
            "Name":"Alex", "Pair":"<1.000000, 2.000000>",
            "Where":"<0.000000, 0.000000, 3.000000>",
            "Tint":"[0.000000, 0.000000, 0.000000, 1.000000]",
            "Turn":"{ (1.000000, 0.000000, 0.000000), (0.000000, 1.000000, 0.000000), (0.000000, 0.000000, 1.000000) }",
            "Asset":"00112233445566778899AABBCCDDEEFF", "Odd":null, "Scores":[2,1]})"));
    }
}

TEST(DatabaseProfileBinding, AProfileEntityIsMirroredIntoItsProfile) {
    DataFolder folder;
    FakeEntities entities;
    // Profile entity 10 references a gear entity 20 and, through it, back to
    // itself; 20 holds a list of references to 30 and 31.
    entities.Set(10, "PlayerName", Single(kPropertyString, Text("Sam")));
    entities.Set(10, "Gear", Single(kPropertyEntityReference, Reference(20)));
    entities.Set(20, "Owner", Single(kPropertyEntityReference, Reference(10)));
    FakeProperty pedals;
    pedals.type = kPropertyEntityReference;
    pedals.collection = true;
    pedals.keys = {"first", "second", "gone"};
    // Nothing is defined for entity 99, so its reference is left out of the exported list rather
    // than written as null.
    pedals.values = {Reference(30), Reference(31), Reference(99)};
    entities.Set(20, "Pedals", pedals);
    entities.Set(30, "Name", Single(kPropertyString, Text("Fuzz")));
    entities.Set(31, "Name", Single(kPropertyString, Text("Delay")));

    FakeEnvironment profileEnvironment;
    profileEnvironment.entities = &entities;
    profileEnvironment.profileEntities[0] = 10;
    DatabaseRig profileRig(&profileEnvironment);
    ASSERT_TRUE(profileRig.Start());
    DatabaseService& db = *profileRig.database;

    db.RefreshProfileBinding(0);
    profileRig.RunFrames(1);
    // Owner is missing because it points back to entity 10, which is already being exported;
    // following it would never end.
    const std::string expected = NormalisedText(R"({"PlayerName":"Sam","Gear":{
        "Pedals":[{"Name":"Fuzz"},{"Name":"Delay"}]}})");
    EXPECT_EQ(TextOf(db.GetProfileSave(0)), expected);
    // The four are 10, 20, 30 and 31. This set decides which entity changes matter to the binding
    // later in the test.
    EXPECT_EQ(db.GetProfileBinding(0)->GetExportedEntities().size(), 4u);
    // The profile shows the save's members through bindings.
    JSONObjectPtr profile = db.GetProfile(0);
    EXPECT_EQ(TextOf(profile->FindPath("PlayerName")), "\"Sam\"");
    EXPECT_EQ(profileEnvironment.calls,
              (std::vector<std::string>{"play next 0", "guitar class 0", "scores 0", "pedals 0 7",
                                        "achievements 0"}));

    // A change of a referenced entity exports again, dropping what is gone.
    entities.entities[30].properties["Name"] = Single(kPropertyString, Text("Big Fuzz"));
    // Leaves Gear as the only listed property of entity 10, so PlayerName must vanish from the
    // save at the next export.
    entities.entities[10].order = {"Gear"};
    // The change names entity 30, not the bound entity 10. It still causes a full export because
    // 30 was reached through Gear and Pedals.
    profileRig.harness.messages->PostNextTick(
        new FakeEntityChange(DatabaseEntityBindingMessageHandler::kEntityUpdatedType, 30),
        FakeEntities::kChangeCategory, false);
    profileRig.RunFrames(2);
    EXPECT_EQ(TextOf(db.GetProfileSave(0)), NormalisedText(R"({"Gear":{
        "Pedals":[{"Name":"Big Fuzz"},{"Name":"Delay"}]}})"));

    // An unrelated entity changes nothing; the removal of the bound one unbinds.
    profileEnvironment.calls.clear();
    // Entity 55 is not among the exported ones, so its update is ignored.
    profileRig.harness.messages->PostNextTick(
        new FakeEntityChange(DatabaseEntityBindingMessageHandler::kEntityUpdatedType, 55),
        FakeEntities::kChangeCategory, false);
    profileRig.RunFrames(2);
    EXPECT_TRUE(profileEnvironment.calls.empty());
    profileRig.harness.messages->PostNextTick(
        new FakeEntityChange(DatabaseEntityBindingMessageHandler::kEntityRemovedType, 10),
        FakeEntities::kChangeCategory, false);
    profileRig.RunFrames(2);
    // The binding itself remains after the entity is removed and only lets go of its object, so
    // callers must expect a null object here.
    EXPECT_EQ(db.GetProfileBinding(0)->GetObject(), nullptr);

    // Without the apply flag only the members are linked again.
    db.SetApplyProfile(0, false);
    db.ForceProfileRefresh(0);
    EXPECT_TRUE(profileEnvironment.calls.empty());
}

}  // namespace
