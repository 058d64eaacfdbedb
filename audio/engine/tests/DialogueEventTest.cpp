// Dialogue events resolved through their trees: best match and weighted
// modes, the probability roll, the game's calls by id and by name, and the
// trees a bank is refused for.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BankTestSupport.h"
#include "audio/engine/core/DynamicDialogue.h"
#include "audio/engine/core/Event.h"
#include "audio/engine/core/UniqueID.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/DialogueTree.h"

namespace {

using namespace fv_bank_test;
using AU::SoundEngine::DynamicDialogue::ResolveDialogueEvent;
using bankgen::DialogueLine;

// Builds one-event banks in memory, loads them through the bank manager and checks which node id
// ResolveDialogueEvent gives back, 0 meaning nothing. LoadLines makes a tree from argument paths
// and remembers its event as the current one, which Resolve queries and Draws samples many times
// for the weighted and probability checks. The last test packs tree bytes by hand, passes them to
// LoadTree and resolves by explicit id. In a path, 0 is the default branch, and Mood comes before
// Place.
AuUniqueID DialogueId(const char* name) {
    return AU::SoundEngine::GetIDFromString(name);
}

const AuUniqueID kAngry = DialogueId("Angry");
const AuUniqueID kCalm = DialogueId("Calm");
const AuUniqueID kCave = DialogueId("Cave");
const AuUniqueID kForest = DialogueId("Forest");

class DialogueEvents : public BankManagerTest {
protected:
    void SetUp() override {
        BankManagerTest::SetUp();
        AuInstallEventReaders();
        // A fixed seed repeats the same draws on each run, so the tolerance checks on counts
        // cannot come out differently from one run to the next.
        AuSeedDialogueRandom(7);
    }
    // Loads a dialogue event "Line<n>" of the arguments Mood and Place, n
    // counting the loads; it becomes the one resolved.
    AURESULT LoadLines(const std::vector<DialogueLine>& lines, uint8_t mode = 0,
                       uint8_t probability = 100) {
        // The id uses banks + 1 because LoadTree raises the counter only afterwards: the first
        // load gives event Line1 in bank Talk1. Computing it after the call would name the next
        // event.
        current = DialogueId(("Line" + std::to_string(banks + 1)).c_str());
        const bankgen::DialogueEventDescription event = bankgen::DialogueEventFromLines(
            current, {DialogueId("Mood"), DialogueId("Place")}, lines, probability, mode);
        return LoadTree(event);
    }
    AURESULT LoadTree(const bankgen::DialogueEventDescription& event) {
        bankgen::BankDescription bank;
        bank.bankId = bankgen::BankIdFromName("Talk" + std::to_string(++banks));
        bank.items = {bankgen::DialogueEventItem(event)};
        return LoadFile("Talk" + std::to_string(banks), bankgen::WriteBank(bank));
    }
    AuUniqueID Resolve(AuUniqueID mood, AuUniqueID place) const {
        const AuUniqueID values[] = {mood, place};
        return ResolveDialogueEvent(current, values, 2);
    }
    // How many times each node comes out of `draws` resolutions.
    std::map<AuUniqueID, int> Draws(AuUniqueID mood, AuUniqueID place, int draws) {
        std::map<AuUniqueID, int> counts;
        for (int i = 0; i < draws; ++i) ++counts[Resolve(mood, place)];
        return counts;
    }
    int banks = 0;
    AuUniqueID current = 0;
};

TEST_F(DialogueEvents, ADefaultOnlyTreeResolvesEveryValueToItsLeaf) {
    ASSERT_EQ(LoadLines({DialogueLine{{0, 0}, 100}}), AU_Success);
    for (AuUniqueID mood : {kAngry, kCalm, 0u}) {
        for (AuUniqueID place : {kCave, kForest, 0u}) EXPECT_EQ(Resolve(mood, place), 100u);
    }
    const char* names[] = {"Angry", ""};
    const wchar_t* wideNames[] = {L"calm", L"Cave"};
    EXPECT_EQ(ResolveDialogueEvent("Line1", names, 2), 100u);
    // LINE1 finds the event loaded as Line1, so case does not matter in event names. The tree has
    // only defaults, so the arguments' spelling is not what this checks.
    EXPECT_EQ(ResolveDialogueEvent(L"LINE1", wideNames, 2), 100u);
    // The count must be the event's argument count; the event must be loaded.
    EXPECT_EQ(ResolveDialogueEvent("Line1", names, 1), 0u);
    const AuUniqueID one[] = {kAngry};
    EXPECT_EQ(ResolveDialogueEvent(current, one, 1), 0u);
    EXPECT_EQ(ResolveDialogueEvent("Nowhere", names, 2), 0u);
    EXPECT_EQ(ResolveDialogueEvent(DialogueId("Nowhere"), one, 1), 0u);
}

TEST_F(DialogueEvents, AnExactValueWinsOverTheDefaultAtEveryLevel) {
    struct Case {
        AuUniqueID mood;
        AuUniqueID place;
        AuUniqueID expected;
    };
    ASSERT_EQ(LoadLines({DialogueLine{{kAngry, kCave}, 1}, DialogueLine{{kAngry, 0}, 2},
                         DialogueLine{{0, 0}, 3}, DialogueLine{{0, kCave}, 4}}),
              AU_Success);
    // Calm with Cave shows the search going level by level: there is no Calm branch, so the
    // default mood is taken, and below it the exact Cave wins over the default, giving 4.
    const Case cases[] = {
        {kAngry, kCave, 1}, {kAngry, kForest, 2}, {kCalm, kCave, 4},
        {kCalm, kForest, 3}, {kAngry, 0, 2},      {0, kCave, 4},
    };
    for (const Case& each : cases) EXPECT_EQ(Resolve(each.mood, each.place), each.expected);

    // An exact branch that leads nowhere falls back to the default one; with
    // no default anywhere nothing matches.
    ASSERT_EQ(LoadLines({DialogueLine{{kAngry, kForest}, 5}, DialogueLine{{0, kCave}, 6}}),
              AU_Success);
    // The Angry branch holds only Forest, so the search must back out of it and try the default
    // mood, whose Cave leaf is 6.
    EXPECT_EQ(Resolve(kAngry, kCave), 6u);
    EXPECT_EQ(Resolve(kAngry, kForest), 5u);
    EXPECT_EQ(Resolve(kCalm, kForest), 0u);
}

TEST_F(DialogueEvents, WeightedPicksAmongFullWeightsOnlyElseByWeight) {
    // All four paths match Angry and Cave. The weights are 100, 50, 100 and 0, so only nodes 1 and
    // 3 take part, at about 1000 draws each.
    ASSERT_EQ(LoadLines({DialogueLine{{kAngry, kCave}, 1, 100}, DialogueLine{{kAngry, 0}, 2, 50},
                         DialogueLine{{0, kCave}, 3, 100}, DialogueLine{{0, 0}, 4, 0}},
                        1),
              AU_Success);
    std::map<AuUniqueID, int> counts = Draws(kAngry, kCave, 2000);
    EXPECT_EQ(counts[1] + counts[3], 2000);
    EXPECT_NEAR(counts[1], 1000, 100);

    ASSERT_EQ(LoadLines({DialogueLine{{kAngry, kCave}, 1, 25}, DialogueLine{{0, 0}, 2, 75}}, 1),
              AU_Success);
    // No weight is 100 here, so the share follows the weight: 25 of 25 + 75 is a quarter, 2500 of
    // 10000. The margin of 200 is over four standard deviations (about 43).
    counts = Draws(kAngry, kCave, 10000);
    EXPECT_EQ(counts[1] + counts[2], 10000);
    EXPECT_NEAR(counts[1], 2500, 200);
    // The default branch alone is what other values reach.
    EXPECT_EQ(Draws(kCalm, kForest, 100)[2], 100);

    ASSERT_EQ(LoadLines({DialogueLine{{kAngry, kCave}, 1, 0}, DialogueLine{{0, 0}, 2, 0}}, 1),
              AU_Success);
    // Weights that are all zero still yield a node: the two matching paths are picked evenly.
    counts = Draws(kAngry, kCave, 2000);
    EXPECT_EQ(counts[1] + counts[2], 2000);
    EXPECT_NEAR(counts[1], 1000, 100);
}

TEST_F(DialogueEvents, AProbabilityOfFiftyPlaysAboutHalfTheTime) {
    struct Case {
        uint16_t leaf;
        uint8_t event;
        int expected;  // of 10000
    };
    // Both rolls must pass, so the chances multiply: a leaf at 50 under an event at 100 gives 0.5
    // x 1.0 x 10000 = 5000.
    const Case cases[] = {{50, 100, 5000}, {100, 50, 5000}, {0, 100, 0}, {100, 100, 10000}};
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::Message() << each.leaf << " x " << int(each.event));
        ASSERT_EQ(LoadLines({DialogueLine{{0, 0}, 9, 100, each.leaf}}, 0, each.event), AU_Success);
        EXPECT_NEAR(Draws(kAngry, kCave, 10000)[9], each.expected, 200);
    }
}

// A raw tree of (key, first child, child count) inner nodes and leaves.
std::vector<uint8_t> DialogueRawTree(const std::vector<std::vector<uint32_t>>& nodes) {
    // Each node takes 12 bytes: the key at 0, four bytes at 4 that hold either first child and
    // child count or a leaf's node id, and two 16-bit fields at 8 and 10, both 100.
    std::vector<uint8_t> bytes(nodes.size() * 12, 0);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const std::vector<uint32_t>& node = nodes[i];
        std::memcpy(&bytes[i * 12], &node[0], 4);
        if (node.size() == 3) {
            const uint16_t first = static_cast<uint16_t>(node[1]);
            const uint16_t count = static_cast<uint16_t>(node[2]);
            std::memcpy(&bytes[i * 12 + 4], &first, 2);
            std::memcpy(&bytes[i * 12 + 6], &count, 2);
        } else {
            std::memcpy(&bytes[i * 12 + 4], &node[1], 4);
        }
        const uint16_t full = 100;
        std::memcpy(&bytes[i * 12 + 8], &full, 2);
        std::memcpy(&bytes[i * 12 + 10], &full, 2);
    }
    return bytes;
}

TEST_F(DialogueEvents, ATreeWhoseChildrenLieOutsideItIsRefused) {
    // With two arguments the root and the level under it are inner nodes and the third level is
    // leaves. Read as a range, the first row's leaf id 0xFFFFFFFF would mean child 65535 and 65535
    // children, so its success shows that leaves are not range-checked.
    struct Case {
        const char* what;
        std::vector<uint8_t> tree;
        AURESULT expected;
    };
    // Leaves are {key, audio node}; a leaf's node id is never taken for a range.
    const Case cases[] = {
        {"well formed", DialogueRawTree({{0, 1, 1}, {0, 2, 1}, {0, 0xFFFFFFFF}}), AU_Success},
        {"root's children past the end", DialogueRawTree({{0, 1, 2}, {0, 2, 1}, {0, 7}}),
         AU_InvalidFile},
        {"root's first child past the end", DialogueRawTree({{0, 9, 1}, {0, 2, 1}, {0, 7}}),
         AU_InvalidFile},
        {"a grandchild past the end", DialogueRawTree({{0, 1, 1}, {0, 2, 5}, {0, 7}}),
         AU_InvalidFile},
        {"a tree too short for its root", std::vector<uint8_t>(8, 0), AU_InvalidFile},
        {"an empty tree", {}, AU_Success},
    };
    // Raised before each load, so the rows get 1001 to 1006. The resolves after the loop rely on
    // that: moving a row changes the ids they need.
    AuUniqueID id = 1000;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        bankgen::DialogueEventDescription event;
        event.id = ++id;
        event.arguments = {DialogueId("Mood"), DialogueId("Place")};
        event.tree = each.tree;
        EXPECT_EQ(LoadTree(event), each.expected);
        auto* loaded = g_pIndex->GetPtrAndAddRef(AuIdxDialogueEvent, event.id);
        EXPECT_EQ(loaded != nullptr, each.expected == AU_Success);
        if (loaded != nullptr) loaded->Release();
    }
    // The well-formed tree leads through its default branches to its leaf;
    // the empty one to nothing.
    const AuUniqueID values[] = {kAngry, kCave};
    EXPECT_EQ(ResolveDialogueEvent(1001, values, 2), 0xFFFFFFFFu);
    EXPECT_EQ(ResolveDialogueEvent(1006, values, 2), 0u);
}

}  // namespace
