// Events and dialogue events loaded from generated banks: their actions,
// arguments and trees, the banks refused for them, and the obstruction
// curves of the environments chunk.
#include <gtest/gtest.h>

#include <vector>

#include "BankTestSupport.h"
#include "audio/engine/core/Event.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/objects/Action.h"
#include "tools/bankgen/DialogueTree.h"
#include "tools/bankgen/ItemWriter.h"

namespace {

using namespace fv_bank_test;

// The type word stays at the description's default, which the engine counts as a play:
// NumPlayActions and GetPlayAction below see these items and skip the stops. bankId is what
// GetPlayAction hands back as the target's bank; tests that don't look at it pass 0.
bankgen::Item PlayItem(uint32_t id, uint32_t target, uint32_t bankId) {
    bankgen::ActionDescription play;
    play.id = id;
    play.target = target;
    play.bankId = bankId;
    return bankgen::ActionItem(play);
}

bankgen::Item StopItem(uint32_t id, uint32_t target) {
    bankgen::ActionDescription stop;
    stop.id = id;
    stop.typeWord = 0x1011;
    stop.target = target;
    return bankgen::ActionItem(stop);
}

// The id is derived from the name, so LoadFile by name and Unload or IsBankLoaded by
// BankIdFromName meet at the same bank. Callers list actions ahead of the events that name them.
bankgen::BankDescription BankOf(const char* name, std::vector<bankgen::Item> items) {
    bankgen::BankDescription bank;
    bank.bankId = bankgen::BankIdFromName(name);
    bank.items = std::move(items);
    return bank;
}

// Objects a test looks up carry a reference that the fixture keeps in held. TearDown does not give
// these back, so every test that calls Find ends its lookups with ReleaseHeld, before any check
// that an unload emptied the index.
class EventLoading : public BankManagerTest {
protected:
    void SetUp() override {
        BankManagerTest::SetUp();
        AuInstallEventReaders();
        AuInstallActionReader();
    }
    // The environments manager is reached through Get() and outlives a test, so its curves are
    // dropped here, while the base fixture is still up; otherwise they could answer in the next
    // test.
    void TearDown() override {
        CAuEnvironmentsMgr::Get().Term();
        BankManagerTest::TearDown();
    }
    // Returns null when the id is not in the table. The cast is unchecked, so T must be the class
    // that the table stores. The pointer stays good until ReleaseHeld, since the lookup's
    // reference is kept.
    template <typename T>
    T* Find(AuIndexTable table, AuUniqueID id) {
        auto* object = static_cast<T*>(g_pIndex->GetPtrAndAddRef(table, id));
        // ReleaseHeld calls through every entry, so a failed lookup must not be stored.
        if (object != nullptr) held.push_back(object);
        return object;
    }
    // Finding an object twice stores it twice and releases it twice, once for each reference.
    // Clearing the list makes a second call harmless.
    void ReleaseHeld() {
        for (CAuIndexedObject* object : held) object->Release();
        held.clear();
    }
    std::vector<CAuIndexedObject*> held;
};

TEST_F(EventLoading, AnEventRunsItsActionsInTheBanksOrder) {
    const uint32_t banked = bankgen::BankIdFromName("Riffs");
    // The reader's buffers and the bank's name stay once made.
    ASSERT_EQ(LoadFile("Riffs", bankgen::WriteBank(BankOf("Riffs", {PlayItem(1, 2, 0)}))),
              AU_Success);
    ASSERT_EQ(Unload(banked), AU_Success);
    // Measured after a full load and unload of the same bank name, so the exact comparison at the
    // end counts only what the second round leaves behind.
    const uint32_t used = UsedBytes();
    ASSERT_EQ(LoadFile("Riffs",
                       bankgen::WriteBank(BankOf(
                           "Riffs",
                           {PlayItem(11, 700, banked), StopItem(12, 701), PlayItem(13, 702, banked),
                            bankgen::EventItem(20, {13, 12, 11}), bankgen::EventItem(21, {})}))),
              AU_Success);
    auto* event = Find<CAuEvent>(AuIdxEvent, 20);
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->NumActions(), 3u);
    EXPECT_EQ(event->ActionAt(0)->ID(), 13u);
    EXPECT_EQ(event->ActionAt(1)->ID(), 12u);
    EXPECT_EQ(event->ActionAt(2)->ID(), 11u);

    // What event preparation reads: the play actions only, in chain order.
    ASSERT_EQ(event->NumPlayActions(), 2u);
    AuBankID bank = 0;
    AuUniqueID node = 0;
    // The index counts play actions only. The chain is 13, 12, 11 and 12 is a stop, so play 1 is
    // action 11 with target 700, although ActionAt(1) is the stop.
    event->GetPlayAction(1, bank, node);
    EXPECT_EQ(bank, banked);
    EXPECT_EQ(node, 700u);

    // An event without actions loads and plays nothing.
    auto* silent = Find<CAuEvent>(AuIdxEvent, 21);
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->NumActions(), 0u);

    // The event holds its actions; the bank going takes every object along.
    ReleaseHeld();
    ASSERT_EQ(Unload(banked), AU_Success);
    EXPECT_EQ(g_pIndex->Count(AuIdxEvent), 0u);
    EXPECT_EQ(g_pIndex->Count(AuIdxAction), 0u);
    EXPECT_EQ(UsedBytes(), used);
}

// Keep stays loaded throughout and supplies action 11, so the broken events below get past their
// first id and fail only on what their row describes.
TEST_F(EventLoading, BadEventsAndActionsRefuseTheirBankAndLeaveOthersLoaded) {
    ASSERT_EQ(LoadFile("Keep", bankgen::WriteBank(BankOf(
                                   "Keep", {PlayItem(11, 700, 0), bankgen::EventItem(20, {11})}))),
              AU_Success);
    const uint32_t keptObjects = g_pIndex->Count(AuIdxEvent) + g_pIndex->Count(AuIdxAction);
    // Registering the name up front puts its memory into the baseline taken next; the first
    // refused load would otherwise appear to leak it.
    ASSERT_TRUE(g_pBankMgr->SetBankFileName(bankgen::BankIdFromName("Broken"), "Broken"));
    const uint32_t used = UsedBytes();

    // The body still counts two actions but ends two bytes early. Both ids name the loaded action
    // 11, so a missing action cannot be the cause of the refusal.
    bankgen::Item pastItsEnd = bankgen::EventItem(30, {11, 11});
    pastItsEnd.body.resize(pastItsEnd.body.size() - 2);
    bankgen::ActionDescription unknown;
    unknown.id = 40;
    unknown.typeWord = 0x20010;
    bankgen::Item cutAction = PlayItem(41, 700, 0);
    cutAction.body.resize(cutAction.body.size() - 3);
    struct Row {
        const char* name;
        std::vector<bankgen::Item> items;
        AURESULT expected;
    };
    // An id of 0 has an error of its own, apart from an id that is merely not found: {11, 0} gives
    // AU_InvalidID, {11, 99} gives AU_Fail.
    const Row rows[] = {
        {"an action id of 0", {bankgen::EventItem(30, {11, 0})}, AU_InvalidID},
        // The action's bank is not loaded yet.
        {"an action not loaded", {bankgen::EventItem(30, {11, 99})}, AU_Fail},
        {"a count past the item", {pastItsEnd}, AU_BankReadShort},
        {"an unknown action kind", {bankgen::ActionItem(unknown)}, AU_Fail},
        {"an action cut short", {cutAction}, AU_BankReadShort},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A good action comes before the bad item, so the load has already something to undo when
        // it fails. If action 12 stayed behind, the object count would be one above keptObjects.
        std::vector<bankgen::Item> items = {PlayItem(12, 701, 0)};
        items.insert(items.end(), row.items.begin(), row.items.end());
        EXPECT_EQ(LoadFile("Broken", bankgen::WriteBank(BankOf("Broken", items))), row.expected);
        EXPECT_FALSE(g_pBankMgr->IsBankLoaded(bankgen::BankIdFromName("Broken")));
        EXPECT_EQ(Find<CAuEvent>(AuIdxEvent, 30), nullptr);
        EXPECT_EQ(g_pIndex->Count(AuIdxEvent) + g_pIndex->Count(AuIdxAction), keptObjects);
        EXPECT_EQ(UsedBytes(), used);
    }
    EXPECT_TRUE(g_pBankMgr->IsBankLoaded(bankgen::BankIdFromName("Keep")));
    EXPECT_NE(Find<CAuEvent>(AuIdxEvent, 20), nullptr);
    ReleaseHeld();
}

TEST_F(EventLoading, DialogueEventsKeepTheirArgumentsAndTree) {
    bankgen::DialogueEventDescription dialogue;
    dialogue.id = 50;
    dialogue.arguments = {AU::SoundEngine::GetIDFromString("Mood"),
                          AU::SoundEngine::GetIDFromString("Place")};
    dialogue.probability = 80;
    dialogue.mode = 1;
    // One line, keyed by an id at the first level and 0 at the second, with 9 as its result. The
    // depth of 2 matches the two arguments.
    dialogue.tree = bankgen::DialogueTreeBytes(
        {bankgen::DialogueLine{{dialogue.arguments[0], 0}, 9}}, 2);
    // Copied only once the tree is filled in, so this event differs from the good one just in its
    // id and the byte cut from its end.
    bankgen::DialogueEventDescription treeCut = dialogue;
    treeCut.id = 51;
    bankgen::Item cut = bankgen::DialogueEventItem(treeCut);
    cut.body.resize(cut.body.size() - 1);

    ASSERT_EQ(LoadFile("Talk",
                       bankgen::WriteBank(BankOf("Talk", {bankgen::DialogueEventItem(dialogue)}))),
              AU_Success);
    auto* event = Find<CAuDialogueEvent>(AuIdxDialogueEvent, 50);
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->Arguments().Length(), 2u);
    EXPECT_EQ(event->Arguments()[1], dialogue.arguments[1]);
    const CAuDecisionTree& tree = event->Tree();
    EXPECT_EQ(tree.depth, 2u);
    EXPECT_EQ(tree.probability, 80);
    EXPECT_EQ(tree.mode, 1);
    // Three nodes in 36 bytes, 12 bytes each.
    ASSERT_EQ(tree.size, 36u);  // the root, a mood and its default place
    EXPECT_EQ(std::vector<uint8_t>(tree.tree, tree.tree + tree.size), dialogue.tree);

    // Names become ids; "" is the default branch.
    const char* names[] = {"Angry", ""};
    const wchar_t* wideNames[] = {L"angry", L""};
    // Starting at 1 shows that the 0 expected for the empty name was really written.
    AuUniqueID ids[2] = {1, 1};
    AuUniqueID wideIds[2] = {1, 1};
    EXPECT_EQ(event->ArgumentNamesToIds(names, ids, 2), AU_Success);
    EXPECT_EQ(event->ArgumentNamesToIds(wideNames, wideIds, 2), AU_Success);
    // The names were passed as "Angry" and L"angry", so the ids must depend on neither case nor
    // character width.
    EXPECT_EQ(ids[0], AU::SoundEngine::GetIDFromString("angry"));
    EXPECT_EQ(ids[1], 0u);
    EXPECT_EQ(wideIds[0], ids[0]);
    EXPECT_EQ(wideIds[1], 0u);
    // The count has to equal the event's number of arguments: 1 against 2 is refused.
    EXPECT_EQ(event->ArgumentNamesToIds(names, ids, 1), AU_Fail);

    EXPECT_EQ(LoadFile("Cut", bankgen::WriteBank(BankOf("Cut", {cut}))), AU_BankReadShort);
    EXPECT_EQ(Find<CAuDialogueEvent>(AuIdxDialogueEvent, 51), nullptr);
    ReleaseHeld();
}

TEST_F(EventLoading, ObstructionCurvesOfTheLastBankAnswer) {
    // Static, because the bank manager is given its address and the table must outlive this test's
    // body.
    static const AuBankDefinitionHandlers handlers{
        .addStateGroup = nullptr,
        .addStateTransition = nullptr,
        .bindSwitchToParameter = nullptr,
        .setParameterDefault = nullptr,
        .setObstructionCurve = CAuEnvironmentsMgr::SetCurveFromBank,
    };
    CAuBankMgr::SetDefinitionHandlers(&handlers);
    const std::vector<bankgen::CurvePoint> falling = {{0.0f, 0.0f, 4}, {100.0f, -40.0f, 4}};
    bankgen::BankDescription first = BankOf("Rooms", {});
    first.curves.emplace();
    first.curves->curves[AuCurveObstructionVolume] = {true, 0, falling};
    // Same points as the enabled curve, so an answer of 0 can come only from the flag.
    first.curves->curves[AuCurveOcclusionLowPass] = {false, 0, falling};
    ASSERT_EQ(LoadFile("Rooms", bankgen::WriteBank(first)), AU_Success);
    CAuEnvironmentsMgr& environments = CAuEnvironmentsMgr::Get();
    using Mgr = CAuEnvironmentsMgr;
    // Halfway between the points (0, 0) and (100, -40): an input of 50 gives half of -40.
    EXPECT_FLOAT_EQ(environments.EvaluateCurve(Mgr::Obstruction, Mgr::Volume, 50.0f), -20.0f);
    // A curve whose enabled byte was 0 answers 0 for any input.
    EXPECT_EQ(environments.EvaluateCurve(Mgr::Occlusion, Mgr::LowPass, 50.0f), 0.0f);
    EXPECT_EQ(environments.EvaluateCurve(Mgr::Occlusion, Mgr::Volume, 50.0f), 0.0f);

    // A later bank without points for a curve turns it off rather than
    // leaving the earlier bank's curve answering.
    bankgen::BankDescription second = BankOf("Halls", {});
    second.curves.emplace();
    ASSERT_EQ(LoadFile("Halls", bankgen::WriteBank(second)), AU_Success);
    // Rooms is still loaded here; the bank loaded last decides, not the one that has points.
    EXPECT_EQ(environments.EvaluateCurve(Mgr::Obstruction, Mgr::Volume, 50.0f), 0.0f);
}

// The preparation callbacks capture nothing, so they log to a global.
std::vector<AuUniqueID> g_preparedNodes;

TEST_F(EventLoading, PreparingAnEventPreparesTheNodesItsPlayActionsStart) {
    CAuBankMgr::SetNodePreparation(
        [](AuUniqueID node) {
            g_preparedNodes.push_back(node);
            return AU_Success;
        },
        [](AuUniqueID node) { g_preparedNodes.push_back(node | 0x80000000u); });
    g_preparedNodes.clear();
    const uint32_t banked = bankgen::BankIdFromName("Riffs");
    ASSERT_EQ(LoadFile("Riffs", bankgen::WriteBank(
                                    BankOf("Riffs", {PlayItem(11, 700, banked), StopItem(12, 701),
                                                     PlayItem(13, 702, banked),
                                                     bankgen::EventItem(20, {13, 12, 11})}))),
              AU_Success);
    AuBankRequest request;
    request.kind = AuBankRequest_PrepareEvents;
    request.count = 1;
    request.singleId = 20;
    ASSERT_EQ(Run(request), AU_Success);
    // The event runs 13, 12, 11: the plays give 702 and 700, and the stop's target 701 is never
    // prepared.
    EXPECT_EQ(g_preparedNodes, (std::vector<AuUniqueID>{702, 700}));
    auto* event = Find<CAuEvent>(AuIdxEvent, 20);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->PreparedCount(), 1u);
    ReleaseHeld();

    request.kind = AuBankRequest_UnprepareEvents;
    ASSERT_EQ(Run(request), AU_Success);
    // Unpreparing walks the play actions in the same order as preparing, not in reverse.
    EXPECT_EQ(g_preparedNodes,
              (std::vector<AuUniqueID>{702, 700, 702 | 0x80000000u, 700 | 0x80000000u}));
    // The callbacks are set on the class rather than on one instance, so they are taken out before
    // other tests load banks.
    CAuBankMgr::SetNodePreparation(nullptr, nullptr);
}

TEST_F(EventLoading, TheGeneratorsEventBankLoadsWithEveryReader) {
    // Adds to the event and action readers that SetUp installed; this bank holds more kinds of
    // object than those two.
    CAuEnvironmentsMgr::InstallBankReaders();
    const bankgen::BankDescription description = bankgen::MakeEventBank("Everything");
    ASSERT_EQ(LoadFile("Everything", bankgen::WriteBank(description)), AU_Success);
    EXPECT_EQ(g_pIndex->Count(AuIdxAction), 25u);
    EXPECT_EQ(g_pIndex->Count(AuIdxEvent), 3u);
    EXPECT_EQ(g_pIndex->Count(AuIdxEffect), 2u);
    EXPECT_EQ(g_pIndex->Count(AuIdxDialogueEvent), 1u);
    auto* all = Find<CAuEvent>(AuIdxEvent, bankgen::BankIdFromName("All_Everything"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->NumActions(), 25u);
    EXPECT_EQ(all->NumPlayActions(), 1u);
    ReleaseHeld();
    ASSERT_EQ(Unload(description.bankId), AU_Success);
    // The counts are unsigned, so a sum of 0 means that each of the four tables is empty.
    EXPECT_EQ(g_pIndex->Count(AuIdxAction) + g_pIndex->Count(AuIdxEvent) +
                  g_pIndex->Count(AuIdxEffect) + g_pIndex->Count(AuIdxDialogueEvent),
              0u);
}

}  // namespace
