// Actions: their bank items of every kind, and what each does when it runs,
// against a recording host and nodes that log what reaches them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PoolFixture.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/AudioNode.h"
#include "tools/bankgen/ItemWriter.h"

namespace {

// One shared sink for the nodes and the host, so a single vector shows the order of calls across
// both. The fixture points it at its own log in SetUp and clears it in TearDown; while it is null,
// lines are dropped.
std::vector<std::string>* g_actionLog = nullptr;

void LogAction(const std::string& line) {
    if (g_actionLog != nullptr) g_actionLog->push_back(line);
}

// The invalid object id stands for every object and prints as "all"; any other id prints as its
// number, so 77 gives "77".
std::string ObjectText(AuGameObjectID object) {
    return object == AU_INVALID_GAME_OBJECT ? "all" : std::to_string(object);
}

const char* ActionKindText(AuActionKind kind) {
    switch (kind) {
        case AuActionStop:
            return "stop";
        case AuActionPause:
            return "pause";
        case AuActionResume:
            return "resume";
        case AuActionBreak:
            return "break";
        case AuActionSeek:
            return "seek";
    }
    // A kind without a case above logs as "?", which makes the log comparison fail visibly instead
    // of passing under a wrong name.
    return "?";
}

// A node that logs the actions reaching it, with the record's details.
class ActionTargetNode : public CAuParentNode {
public:
    explicit ActionTargetNode(AuUniqueID id) : CAuParentNode(id) {}
    AuNodeType NodeType() const override { return AuNodeActorMixer; }
    // Keeps the record before logging, because the line shows just the node, the kind and the
    // object. Tests read the other values, such as transitionTime, flag or seekValue, from last.
    AURESULT ExecuteAction(AuActionRecord& record) override {
        last = record;
        LogAction(std::to_string(ID()) + " " + ActionKindText(record.kind) + " " +
                  ObjectText(record.gameObject));
        return answer;
    }
    // Writes the exceptions in the order the record holds them and leaves out the object: node 1
    // paused except 10 and 11 logs "1 pause except 10 11".
    AURESULT ExecuteActionExcept(AuActionRecord& record) override {
        last = record;
        std::string line = std::to_string(ID()) + " " + ActionKindText(record.kind) + " except";
        for (uint32_t i = 0; i < record.exceptionCount; ++i)
            line += " " + std::to_string(record.exceptions[i]);
        LogAction(line);
        return answer;
    }
    // The latest record from either call; a second action overwrites it, so check it before
    // running the next one.
    AuActionRecord last;
    // What both calls return. A test sets it to AU_Fail to play a node that refuses the action.
    AURESULT answer = AU_Success;
};

// Stands in for the engine behind the actions: each callback writes a log line or hands out what
// the test stored, and nothing is really stopped or played. The exact text is part of the
// expectations below, so a changed format means changed tests.
class RecordingActionHost : public IAuActionHost {
public:
    void StopPendingActions(AuUniqueID node, AuGameObjectID object) override {
        LogAction("stop pending " + std::to_string(node) + " " + ObjectText(object));
    }
    void StopPendingActionsOfNode(AuUniqueID node) override {
        LogAction("drop pending of " + std::to_string(node));
    }
    void StopPausedActionsOfNode(AuUniqueID node) override {
        LogAction("drop paused of " + std::to_string(node));
    }
    void StopPendingPlayActions(AuUniqueID node, AuGameObjectID object) override {
        LogAction("stop pending plays " + std::to_string(node) + " " + ObjectText(object));
    }
    // The suffix appears only when the flag is set, so "pause pending 500 77" and "pause pending
    // 500 77 all kinds" tell the two cases apart.
    void PausePendingActions(AuUniqueID node, AuGameObjectID object, bool allKinds) override {
        LogAction("pause pending " + std::to_string(node) + " " + ObjectText(object) +
                  (allKinds ? " all kinds" : ""));
    }
    void ResumePausedActions(AuUniqueID node, AuGameObjectID object, bool force) override {
        LogAction("resume paused " + std::to_string(node) + " " + ObjectText(object) +
                  (force ? " force" : ""));
    }
    // Logs how many exceptions came, not which: two of them for object 77 give "stop pending
    // except 77 2". The ids themselves are checked through the nodes' lines.
    void StopPendingActionsExcept(AuGameObjectID object, const AuUniqueID*,
                                  uint32_t count) override {
        LogAction("stop pending except " + ObjectText(object) + " " + std::to_string(count));
    }
    void PausePendingActionsExcept(AuGameObjectID object, const AuUniqueID*, uint32_t count,
                                   bool) override {
        LogAction("pause pending except " + ObjectText(object) + " " + std::to_string(count));
    }
    void ResumePausedActionsExcept(AuGameObjectID object, const AuUniqueID*, uint32_t count,
                                   bool) override {
        LogAction("resume paused except " + ObjectText(object) + " " + std::to_string(count));
    }
    void ActOnDynamicSequences(const AuActionRecord& record) override {
        LogAction(std::string("dynamic sequences ") + ActionKindText(record.kind));
    }
    // The caller gets a reference of its own to give back, separate from the one the fixture
    // holds. With no motion bus set it returns null.
    CAuAudioNode* GetMasterMotionBusAndAddRef() override {
        if (motionBus != nullptr) motionBus->AddRef();
        return motionBus;
    }
    AURESULT Play(CAuAudioNode& node, const AuActionPlayRequest& request) override {
        // Stored by value, so the test can look at the request after Execute has returned.
        plays.push_back(request);
        LogAction("play " + std::to_string(node.ID()));
        return AU_Success;
    }
    // Setting and both ways of resetting append to the same vector, so values.back() is the latest
    // change whichever callback brought it.
    void SetNodeValue(CAuAudioNode& node, const AuActionValueChange& change) override {
        values.push_back(change);
        LogAction("set " + std::to_string(node.ID()) + " " + ObjectText(change.gameObject));
    }
    void ResetNodeValue(CAuAudioNode& node, const AuActionValueChange& change) override {
        values.push_back(change);
        LogAction("reset " + std::to_string(node.ID()) + " " + ObjectText(change.gameObject));
    }
    // The line names no object, which sets it apart from a plain reset with the invalid object,
    // logged as "reset 500 all".
    void ResetNodeValueAllObjects(CAuAudioNode& node, const AuActionValueChange& change) override {
        values.push_back(change);
        LogAction("reset every object of " + std::to_string(node.ID()));
    }
    void GetModifiedNodes(AuGameObjectID object, AuArray<AuUniqueID>& nodes) override {
        // Any valid object gets the same modifiedOfObject list; its id is not compared. Both
        // operands are members of one type, so the loop walks the chosen vector itself and not a
        // copy.
        for (AuUniqueID id : object == AU_INVALID_GAME_OBJECT ? modifiedGlobal : modifiedOfObject) {
            // AddLast may give no slot, in which case the id is left out of the list.
            if (AuUniqueID* slot = nodes.AddLast()) *slot = id;
        }
    }
    // Prints value before mask: effects 0 and 2 bypassed under mask 5 read "5/5", and lifting that
    // bypass reads "0/5".
    void SetBypass(CAuAudioNode& node, uint32_t value, uint32_t mask,
                   AuGameObjectID object) override {
        LogAction("bypass " + std::to_string(node.ID()) + " " + std::to_string(value) + "/" +
                  std::to_string(mask) + " " + ObjectText(object));
    }
    void ResetBypass(CAuAudioNode& node, uint32_t mask, AuGameObjectID object) override {
        LogAction("reset bypass " + std::to_string(node.ID()) + " " + std::to_string(mask) + " " +
                  ObjectText(object));
    }
    void SetStateUsage(CAuAudioNode& node, bool useState) override {
        LogAction("state usage " + std::to_string(node.ID()) + (useState ? " on" : " off"));
    }
    // The value is cut to a whole number for the log, so 0.75 would print as 0; a test that cares
    // about fractions needs another way to see them. The unnamed curve is not logged.
    void SetGameParameter(AuUniqueID parameter, float value, AuGameObjectID object, int32_t fadeMs,
                          uint32_t, AuValueMeaning meaning) override {
        LogAction("game parameter " + std::to_string(parameter) + " = " +
                  std::to_string(static_cast<int>(value)) + " " + ObjectText(object) + " in " +
                  std::to_string(fadeMs) + " meaning " + std::to_string(meaning));
    }
    // The last two arguments are not logged, so expectations on this line cover the parameter and
    // the object alone.
    void ResetGameParameter(AuUniqueID parameter, AuGameObjectID object, int32_t,
                            uint32_t) override {
        LogAction("reset game parameter " + std::to_string(parameter) + " " + ObjectText(object));
    }
    void SetState(AuUniqueID group, AuUniqueID state) override {
        LogAction("state " + std::to_string(group) + " " + std::to_string(state));
    }
    void SetSwitch(AuUniqueID group, AuUniqueID value, AuGameObjectID object) override {
        LogAction("switch " + std::to_string(group) + " " + std::to_string(value) + " " +
                  ObjectText(object));
    }
    void PostTrigger(AuUniqueID trigger, AuGameObjectID object) override {
        LogAction("trigger " + std::to_string(trigger) + " " + ObjectText(object));
    }

    CAuAudioNode* motionBus = nullptr;
    std::vector<AuUniqueID> modifiedGlobal;
    std::vector<AuUniqueID> modifiedOfObject;
    std::vector<AuActionPlayRequest> plays;
    std::vector<AuActionValueChange> values;
};

// The object of the posting context. An action limited to one object logs 77, an action for every
// object logs "all".
constexpr AuGameObjectID kObject = 77;
// The default target of Describe. A test that needs it found must call MakeNode(kTarget) first.
constexpr AuUniqueID kTarget = 500;

// Gives each test a pool, an object index, the recording host and a filled context. Tests load
// actions from generated items, execute them with the context and compare the log.
class ActionTest : public DefaultPoolTest {
protected:
    void SetUp() override {
        // The base goes first because the index on the next line is allocated from the default
        // pool.
        DefaultPoolTest::SetUp();
        g_pIndex = AuNew<CAuObjectIndex>(g_DefaultPoolId);
        g_actionLog = &log;
        AuSetActionHost(&host);
        // The context values differ from one another, so a request that mixed up two of its fields
        // would show in the play test.
        context.gameObject = kObject;
        context.playingID = 9;
        context.playParams[0] = 3;
        context.sampleOffset = 44;
    }
    void TearDown() override {
        // The bus nodes belong to the made list, so the global pointer is cleared before they are
        // released.
        AuSetMasterBus(nullptr);
        // Objects are released while the index, host and log are still in place; the index is
        // deleted after them and the pool goes last. Keep this order when adding globals.
        for (CAuIndexedObject* object : made) object->Release();
        AuSetActionHost(nullptr);
        g_actionLog = nullptr;
        AuDelete(g_DefaultPoolId, g_pIndex);
        g_pIndex = nullptr;
        DefaultPoolTest::TearDown();
    }
    ActionTargetNode* MakeNode(AuUniqueID id) {
        auto* node = AuNew<ActionTargetNode>(g_DefaultPoolId, id);
        // This is the reference that TearDown gives back through the made list.
        node->AddRef();
        // Actions find their target by id in this index. An id that was never inserted, such as
        // 999 in the tests, makes them answer AU_IDNotFound.
        g_pIndex->Insert(node);
        made.push_back(node);
        return node;
    }
    // Creates the action from its item as the bank loader does.
    CAuAction* Load(const bankgen::ActionDescription& description, AURESULT expected = AU_Success) {
        bankgen::Item item = bankgen::ActionItem(description);
        // SetInitialValues expects the item's id in front of its body, so four bytes are reserved
        // for it and the generated body follows.
        std::vector<uint8_t> body(4);
        std::memcpy(body.data(), &item.id, 4);
        body.insert(body.end(), item.body.begin(), item.body.end());
        CAuAction* action = CAuAction::Create(description.typeWord, description.id);
        // An unknown type word returns null without failing an expectation here, so the caller has
        // to assert the result before using it.
        if (action == nullptr) return nullptr;
        // Recorded before the read, so the action is released even when the read does not go as
        // expected.
        made.push_back(action);
        EXPECT_EQ(action->SetInitialValues(body.data(), static_cast<uint32_t>(body.size())),
                  expected);
        return action;
    }
    // Builds a description whose id follows from the type word: 0x1010 is 4112, which gives id
    // 5112. Two descriptions of the same word share an id unless the test changes it.
    static bankgen::ActionDescription Describe(uint32_t typeWord, AuUniqueID target = kTarget) {
        bankgen::ActionDescription description;
        description.id = 1000 + (typeWord & 0xFFFFF);
        description.typeWord = typeWord;
        description.target = target;
        return description;
    }

    RecordingActionHost host;
    // Tests that run several steps clear this between them, since the comparisons cover the whole
    // vector.
    std::vector<std::string> log;
    // Holds one reference per object and must never contain null, because TearDown releases each
    // entry without a check.
    std::vector<CAuIndexedObject*> made;
    AuActionContext context;
};

using Log = std::vector<std::string>;

TEST_F(ActionTest, EveryKindReadsItsItemAndRefusesOneCutShort) {
    const uint32_t kinds[] = {0x1010,  0x2010,  0x3010,  0x4011,  0x6010,  0x7010,  0x8010,
                              0x9010,  0xA010,  0xB010,  0xC010,  0xD010,  0xE010,  0xF010,
                              0x10010, 0x11010, 0x12010, 0x13010, 0x14010, 0x60011, 0x70010,
                              0x80010, 0x90011, 0xA0011, 0xB0010};
    for (uint32_t kind : kinds) {
        SCOPED_TRACE(kind);
        bankgen::ActionDescription description = Describe(kind);
        description.exceptions = {1, 2};
        CAuAction* action = Load(description);
        ASSERT_NE(action, nullptr);
        // A successful read also marks the type word with AuActionParamsRead, so the comparison
        // keeps the low 24 bits.
        EXPECT_EQ(action->TypeWord() & 0xFFFFFF, kind);
        EXPECT_EQ(action->TargetID(), kTarget);
        EXPECT_NE(action->TypeWord() & AuActionParamsRead, 0u);

        bankgen::Item item = bankgen::ActionItem(description);
        std::vector<uint8_t> body(4);
        std::memcpy(body.data(), &item.id, 4);
        // Drops exactly the last byte. The full body was accepted above, so a read that goes one
        // byte past its data is what this catches.
        body.insert(body.end(), item.body.begin(), item.body.end() - 1);
        CAuAction* shorter = CAuAction::Create(kind, 0);
        // Asserted before the push, because the made list must not hold null.
        ASSERT_NE(shorter, nullptr);
        made.push_back(shorter);
        // Kinds that read nothing after their delays cannot be cut short
        // there; theirs ends inside the has-parameters word.
        EXPECT_EQ(shorter->SetInitialValues(body.data(), static_cast<uint32_t>(body.size())),
                  AU_BankReadShort);
    }
    EXPECT_EQ(CAuAction::Create(0x20010, 1), nullptr);  // no such kind
    EXPECT_EQ(CAuAction::Create(0x5011, 1), nullptr);   // made by continuous playback only
}

TEST_F(ActionTest, DelaysBecomeSamplesAndFadesKeepTheirCurve) {
    bankgen::ActionDescription description = Describe(0x1010);
    description.delayMs = 10;
    description.fadeMs = 250;
    description.curve = 9;
    CAuAction* stop = Load(description);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->GetDelay(), 480);  // 10 ms at 48000 Hz
    EXPECT_EQ(stop->GetFadeTime(), 250);
    EXPECT_EQ(stop->FadeCurve(), 9u);

    // Random offsets stay inside their range.
    description = Describe(0x1010);
    description.id = 2;
    // The offset of 0 to 50 ms is added to the fixed 100 ms, so the result lies between 100 and
    // 150 ms: 4800 to 7200 samples at 48 per millisecond.
    description.delayMs = 100;
    description.delayMinMs = 0;
    description.delayMaxMs = 50;
    CAuAction* random = Load(description);
    // Each GetDelay call may draw a new offset, hence the repeated calls. The loop checks the
    // bounds and says nothing about how the draws are spread.
    for (int i = 0; i < 20; ++i) {
        const int32_t delay = random->GetDelay();
        EXPECT_GE(delay, 4800);
        EXPECT_LE(delay, 7200);
    }

    // Nothing to draw from: no record at all.
    description = Describe(0x4011);
    description.id = 3;
    // With no parameters in the item, the getters fall back to their defaults: no delay and fade
    // curve 4.
    description.hasParams = false;
    CAuAction* plain = Load(description);
    EXPECT_EQ(plain->Randomizer(), nullptr);
    EXPECT_EQ(plain->GetDelay(), 0);
    EXPECT_EQ(plain->FadeCurve(), 4u);
}

TEST_F(ActionTest, APlayActionIsReadAgainOnlyUntilItsParametersCame) {
    bankgen::ActionDescription description = Describe(0x4011);
    description.hasParams = false;
    CAuAction* play = Load(description);
    // The play action arrived without its parameters, so it asks to be read again when another
    // item for it comes along.
    EXPECT_TRUE(play->ReadsAgain());
    description.hasParams = true;
    description.bankId = 0x1234;
    bankgen::Item item = bankgen::ActionItem(description);
    std::vector<uint8_t> body(4);
    std::memcpy(body.data(), &item.id, 4);
    body.insert(body.end(), item.body.begin(), item.body.end());
    // Reads the second item into the same action object, which fills in the bank id and ends the
    // wish to be read again.
    ASSERT_EQ(play->SetInitialValues(body.data(), static_cast<uint32_t>(body.size())), AU_Success);
    EXPECT_FALSE(play->ReadsAgain());
    // The cast holds because type word 0x4011 creates a play action.
    EXPECT_EQ(static_cast<CAuActionPlay*>(play)->BankID(), 0x1234u);

    // A stop without parameters does not ask for a second read; that belongs to play actions.
    bankgen::ActionDescription stop = Describe(0x1010);
    stop.hasParams = false;
    EXPECT_FALSE(Load(stop)->ReadsAgain());
}

TEST_F(ActionTest, StopOnATargetDropsWhatIsStillToRunThenStopsTheNode) {
    ActionTargetNode* target = MakeNode(kTarget);
    bankgen::ActionDescription description = Describe(0x1010);
    description.fadeMs = 30;
    CAuAction* stop = Load(description);
    context.gameObject = AU_INVALID_GAME_OBJECT;  // an action for every object
    EXPECT_EQ(stop->Execute(context), AU_Success);
    // The paused and pending actions go before the node is stopped, and pending ones are stopped
    // once more after it. The vector comparison fixes this order.
    EXPECT_EQ(log, (Log{"drop paused of 500", "drop pending of 500", "500 stop all",
                        "stop pending 500 all"}));
    EXPECT_EQ(target->last.transitionTime, 30);

    // A target not loaded: its pending actions went, nothing else happens.
    log.clear();
    // The two drops need nothing but the target's id, so they happen before the lookup fails. The
    // node's line and the final "stop pending" are then missing.
    CAuAction* missing = Load(Describe(0x1010, 999));
    EXPECT_EQ(missing->Execute(context), AU_IDNotFound);
    EXPECT_EQ(log, (Log{"drop paused of 999", "drop pending of 999"}));
}

TEST_F(ActionTest, PauseAndResumeCarryTheirFlagsToNodesAndPendingActions) {
    ActionTargetNode* target = MakeNode(kTarget);
    struct Row {
        uint32_t typeWord;
        uint32_t flag;
        const char* pending;
    };
    // The one flag of the item means different things: for a pause it takes in pending actions of
    // all kinds, for a resume it forces.
    const Row rows[] = {
        {0x2011, 1, "pause pending 500 77 all kinds"},
        {0x2011, 0, "pause pending 500 77"},  // the playing pause, the pending run on
        {0x3011, 1, "resume paused 500 77 force"},
        {0x3011, 0, "resume paused 500 77"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.typeWord) + " flag " + std::to_string(row.flag));
        log.clear();
        bankgen::ActionDescription description = Describe(row.typeWord);
        // Keeps the ids of the two rows with the same type word apart: 0x2011 gives 9209 with flag
        // 0 and 1057785 with flag 1.
        description.id += row.flag * 0x100000;
        description.flag = row.flag;
        CAuAction* action = Load(description);
        EXPECT_EQ(action->Execute(context), AU_Success);
        // The first line is the node's own, the second the host's call about pending actions,
        // which is the one that shows the flag.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1], row.pending);
        EXPECT_EQ(target->last.flag, row.flag != 0);
    }
}

TEST_F(ActionTest, StopEverythingReachesSequencesThenMasterBusThenMotionBus) {
    ActionTargetNode* master = MakeNode(1);
    ActionTargetNode* motion = MakeNode(2);
    AuSetMasterBus(master);
    host.motionBus = motion;
    // An action on everything has no target, so its id is 0, and the closing call about pending
    // actions carries that 0 as the node.
    CAuAction* stopAll = Load(Describe(0x1020, 0));
    EXPECT_EQ(stopAll->Execute(context), AU_Success);
    EXPECT_EQ(log, (Log{"dynamic sequences stop", "1 stop 77", "2 stop 77", "stop pending 0 77"}));

    log.clear();
    // The variant with exceptions goes to both buses through ExecuteActionExcept. Here the dynamic
    // sequences get no call, and the pending actions follow last.
    bankgen::ActionDescription except = Describe(0x2040, 0);
    except.exceptions = {10, 11};
    CAuAction* pauseExcept = Load(except);
    EXPECT_EQ(pauseExcept->Execute(context), AU_Success);
    EXPECT_EQ(log,
              (Log{"1 pause except 10 11", "2 pause except 10 11", "pause pending except 77 2"}));
}

TEST_F(ActionTest, PlayHandsTheNodeTheRequestOfThePost) {
    MakeNode(kTarget);
    bankgen::ActionDescription description = Describe(0x4011);
    description.fadeMs = 120;
    description.curve = 2;
    description.bankId = 0xB0B;
    CAuAction* play = Load(description);
    EXPECT_EQ(play->Execute(context), AU_Success);
    ASSERT_EQ(host.plays.size(), 1u);
    const AuActionPlayRequest& request = host.plays[0];
    // Object, playing id, parameters and sample offset come from the context; fade time, curve and
    // bank id come from the item.
    EXPECT_EQ(request.gameObject, kObject);
    EXPECT_EQ(request.playingID, 9u);
    EXPECT_EQ(request.playParams[0], 3u);
    EXPECT_EQ(request.sampleOffset, 44u);
    EXPECT_EQ(request.fadeInMs, 120);
    EXPECT_EQ(request.fadeInCurve, 2u);
    EXPECT_EQ(request.bankId, 0xB0Bu);

    // With no node to play, the host is not called, so the count of requests stays at one.
    EXPECT_EQ(Load(Describe(0x4011, 999))->Execute(context), AU_IDNotFound);
    EXPECT_EQ(host.plays.size(), 1u);
}

TEST_F(ActionTest, ValueActionsSetAndResetForTheirScope) {
    MakeNode(kTarget);
    MakeNode(601);
    MakeNode(602);
    // The ids are what the host reports as changed. Actions on everything walk this list, or the
    // object's own list when they are limited to one object.
    host.modifiedGlobal = {kTarget, 601, 602};
    host.modifiedOfObject = {601};

    // Without a random range the stored value is given exactly.
    bankgen::ActionDescription volume = Describe(0xA011);
    volume.value = -3.25f;
    // Equal bounds of 0 leave nothing to draw, so -3.25 arrives unchanged and can be compared
    // exactly.
    volume.valueMin = 0.0f;
    volume.valueMax = 0.0f;
    volume.valueMeaning = 1;
    EXPECT_EQ(Load(volume)->Execute(context), AU_Success);
    ASSERT_EQ(host.values.size(), 1u);
    EXPECT_EQ(host.values[0].value, -3.25f);
    EXPECT_EQ(host.values[0].meaning, AuValueMeaning_Independent);
    EXPECT_EQ(host.values[0].kind, AuActionType_SetVolume);

    struct Row {
        uint32_t typeWord;
        Log expected;
    };
    // In these type words the last digit picks the scope: 0 for every object, 1 for the context's
    // object. The digit before it picks the nodes: 1 the target, 2 all modified ones, 4 all
    // modified ones but the exceptions. So 0xB021 resets just 601 for object 77.
    const Row rows[] = {
        {0xA010, {"set 500 all"}},
        {0xB010, {"reset 500 all"}},
        {0xB011, {"reset 500 77"}},
        {0xB020,
         {"reset every object of 500", "reset every object of 601", "reset every object of 602"}},
        {0xB021, {"reset 601 77"}},
        {0xB040, {"reset every object of 500", "reset every object of 602"}},
        {0x7011, {"reset 500 77"}},  // unmute for the object
        {0x13011, {"game parameter 500 = 0 77 in 0 meaning 2"}},
        {0x14010, {"reset game parameter 500 all"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typeWord);
        log.clear();
        bankgen::ActionDescription description = Describe(row.typeWord);
        // Set for each row, yet it matters only for 0xB040, which skips 601; 0xB020 still resets
        // that node.
        description.exceptions = {601};
        EXPECT_EQ(Load(description)->Execute(context), AU_Success);
        EXPECT_EQ(log, row.expected);
    }
    // An object's reset goes back to nothing.
    EXPECT_EQ(host.values.back().meaning, AuValueMeaning_Default);
    // Value actions on a target that is not in the index fail as well, even when they are meant
    // for every object.
    EXPECT_EQ(Load(Describe(0xA010, 999))->Execute(context), AU_IDNotFound);
}

TEST_F(ActionTest, GameSyncStateUsageBreakAndTriggerActions) {
    ActionTargetNode* target = MakeNode(kTarget);
    bankgen::ActionDescription state = Describe(0x12010, 0);
    state.groupId = 40;
    state.valueId = 41;
    bankgen::ActionDescription switchAction = Describe(0x60011, 0);
    switchAction.groupId = 50;
    switchAction.valueId = 51;
    EXPECT_EQ(Load(state)->Execute(context), AU_Success);
    EXPECT_EQ(Load(switchAction)->Execute(context), AU_Success);
    EXPECT_EQ(Load(Describe(0x10010))->Execute(context), AU_Success);
    EXPECT_EQ(Load(Describe(0x11010))->Execute(context), AU_Success);
    // For a trigger action the target is the trigger's id and not a node, so 66 needs no MakeNode.
    EXPECT_EQ(Load(Describe(0xA0011, 66))->Execute(context), AU_Success);
    // The break reaches the node first; the pending plays are stopped after it has agreed.
    EXPECT_EQ(Load(Describe(0x90011))->Execute(context), AU_Success);
    EXPECT_EQ(log,
              (Log{"state 40 41", "switch 50 51 77", "state usage 500 on", "state usage 500 off",
                   "trigger 66 77", "500 break 77", "stop pending plays 500 77"}));
    EXPECT_EQ(target->last.targetID, kTarget);

    // A break the node refuses leaves the pending plays alone.
    log.clear();
    target->answer = AU_Fail;
    // The node's answer becomes the result of Execute. The line still names object 77 although the
    // type word ends in 0: a break passes on the context's object.
    EXPECT_EQ(Load(Describe(0x90010))->Execute(context), AU_Fail);
    EXPECT_EQ(log, (Log{"500 break 77"}));
}

TEST_F(ActionTest, BypassAndSeekActions) {
    ActionTargetNode* target = MakeNode(kTarget);
    MakeNode(601);
    ActionTargetNode* master = MakeNode(1);
    AuSetMasterBus(master);
    host.modifiedGlobal = {kTarget, 601};

    bankgen::ActionDescription bypass = Describe(0x70011);
    bypass.bypass = 1;
    bypass.effectMask = 0x5;
    bankgen::ActionDescription unbypass = Describe(0x70010);
    unbypass.bypass = 0;
    unbypass.effectMask = 0x5;
    // Of the modified nodes 500 and 601 the exception removes 601, so a single reset with mask 3
    // is logged, for every object.
    bankgen::ActionDescription resetExcept = Describe(0x80040, 0);
    resetExcept.effectMask = 0x3;
    resetExcept.exceptions = {601};
    EXPECT_EQ(Load(bypass)->Execute(context), AU_Success);
    EXPECT_EQ(Load(unbypass)->Execute(context), AU_Success);
    EXPECT_EQ(Load(resetExcept)->Execute(context), AU_Success);
    EXPECT_EQ(log, (Log{"bypass 500 5/5 77", "bypass 500 0/5 all", "reset bypass 500 3 all"}));

    // A relative seek passes its fraction on unchanged: 0.25 stays 0.25, and the marker flag
    // travels in the same record.
    bankgen::ActionDescription relative = Describe(0xB0011);
    relative.seekRelative = 1;
    relative.seek = 0.25f;
    relative.snapToMarker = 1;
    EXPECT_EQ(Load(relative)->Execute(context), AU_Success);
    EXPECT_EQ(target->last.kind, AuActionSeek);
    EXPECT_FLOAT_EQ(target->last.seekValue, 0.25f);
    EXPECT_TRUE(target->last.seekRelative);
    EXPECT_TRUE(target->last.snapToMarker);

    // Absolute seeks are whole milliseconds; every element goes through the
    // master bus.
    bankgen::ActionDescription absolute = Describe(0xB0020, 0);
    absolute.seekRelative = 0;
    // The fraction is there to be dropped: 1500.75 reaches the master bus as 1500.
    absolute.seek = 1500.75f;
    EXPECT_EQ(Load(absolute)->Execute(context), AU_Success);
    EXPECT_EQ(master->last.seekValue, 1500.0f);
    EXPECT_FALSE(master->last.seekRelative);
    EXPECT_EQ(Load(Describe(0xB0010, 999))->Execute(context), AU_IDNotFound);
}

}  // namespace
