// The pending-reward queue, the reward menu through a recording menu port,
// the guitar views and the "rewards" script table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/modules/TQRewards.h"
#include "data/modules/tests/UnlockTestSupport.h"

namespace {

// The menu table and the root entity: what is open, what is loaded, and the
// events sent, each with its stream bytes shown as text.
class RecordingMenus final : public ITQRewardsMenus {
public:
    // 0 stands for a menu that is not open, so a test opens the rewards menu by giving rewardsMenu
    // any other number.
    uint64_t FindMenu(const char* name) override {
        return std::string(name) == "Rewards" ? rewardsMenu : 0;
    }
    bool SendRootEvent(const char* behavior, const tov::utf8string& arguments) override {
        // Without a root entity the event is refused and not logged, so the list holds only what
        // was delivered.
        if (!hasRoot) return false;
        sent.push_back(std::string(behavior) + " " + Shown(arguments));
        return true;
    }
    // Ignores the id: one flag answers for whichever menu is asked about.
    bool IsMenuLoaded(uint64_t) override { return loaded; }
    void HideMenuReward(uint64_t menu, const tov::utf8string& arguments) override {
        // Hiding a single reward goes to the menu itself and not through the root entity, so the
        // line starts with "hide" and the menu's id in place of an event name.
        sent.push_back("hide " + std::to_string(menu) + " " + Shown(arguments));
    }
    // Length bytes and flags as numbers, text as it stands.
    static std::string Shown(const tov::utf8string& bytes) {
        std::string out;
        for (char c : bytes) {
            // Plain char may be signed, in which case a byte above 127 would be negative, pass the
            // test below 32 and print as a negative number. As unsigned, 7 becomes "<7>" and "R"
            // stays "R".
            const unsigned char byte = static_cast<unsigned char>(c);
            out += byte < 32 ? "<" + std::to_string(byte) + ">" : std::string(1, c);
        }
        return out;
    }
    uint64_t rewardsMenu = 0;
    bool loaded = false;
    bool hasRoot = true;
    std::vector<std::string> sent;
};

// Puts the recording menus in front of the unlock rig. Tests act through scripts or TQRewards,
// then compare the queue in the database with the events that were sent.
class Rewards : public unlocktest::UnlockRig {
protected:
    void SetUp() override {
        UnlockRig::SetUp();
        TQRewards::SetMenus(&menus);
        // "NoLook" has a model but no asset, so it cannot be queued. "Guitar_Blue" is the unlock
        // key of the guitar "Blue" below, while the guitar "Bare" has no unlock key at all.
        SetEntries(R"({
            "GuitarRed": {"UnlockKey": "GuitarRed", "PresentationModel": "red", "PresentationAsset": "urn:red"},
            "NoLook": {"UnlockKey": "NoLook", "PresentationModel": "plain"},
            "Guitar_Blue": {"UnlockKey": "Guitar_Blue", "PresentationModel": "blue",
                            "PresentationAsset": "urn:blue"}})");
        SetStatic("Guitars", R"({"Entries": [
            {"Key": "Blue", "GuitarClass": "Standard", "UnlockKey": "Guitar_Blue"},
            {"Key": "Bare", "GuitarClass": "Standard"}]})");
    }
    void TearDown() override {
        // Cleared before the base class shuts down, and before the menus member that it points at
        // is destroyed.
        TQRewards::SetMenus(nullptr);
        UnlockRig::TearDown();
    }
    // The queue's unlock keys in order.
    std::string Queue() {
        const JSONArrayPtr rewards = TQRewards::GetPendingRewards(Database());
        // "none" means that no queue was ever made; a queue that exists but is empty gives "".
        // Several tests depend on the difference.
        if (rewards == nullptr) return "none";
        std::string keys;
        for (uint32_t i = 0; i < rewards->GetCount(); ++i) {
            tov::utf8string key;
            const JSONValuePtr element = rewards->GetAt(i);
            TQRewards::GetEntryUnlockKey(element->AsObject(), key);
            keys += (keys.empty() ? "" : ",") + std::string(key.c_str());
        }
        return keys;
    }
    RecordingMenus menus;
};

TEST_F(Rewards, ShowTwiceQueuesTwoAndHideRemovesTheFirst) {
    Run("json.rewards.Show(0, 'GuitarRed')");
    Run("json.rewards.Show(0, 'GuitarRed')");
    // The queue does not merge duplicates: two shows of one key leave two rewards. In the event
    // text below, <7><0><0><0> is the length of "Rewards" as four bytes, lowest first.
    EXPECT_EQ(Queue(), "GuitarRed,GuitarRed");
    // Both asked for the menu: it was never open.
    EXPECT_EQ(menus.sent, (std::vector<std::string>{"ShowMenu <7><0><0><0>Rewards",
                                                    "ShowMenu <7><0><0><0>Rewards"}));
    EXPECT_EQ(career.calls, (std::vector<std::string>{"reward 7 0 GuitarRed", "reward 7 0 GuitarRed"}));
    // Any id but 0 makes the menu open, so the hide below has a menu to go to.
    menus.rewardsMenu = 9;
    Run("json.rewards.Hide(0, 'GuitarRed', false)");
    // One hide removes one reward, the first with that key, and the second stays queued.
    EXPECT_EQ(Queue(), "GuitarRed");
    // The first 9 is the menu's id and the second the length of "GuitarRed". The closing <0> is
    // the false passed by the script.
    EXPECT_EQ(menus.sent.back(), "hide 9 <9><0><0><0>GuitarRed<0>");
}

TEST_F(Rewards, AnEntryWithoutBothLooksIsNotQueuedAndAGuitarKeyFindsItsEntry) {
    EXPECT_FALSE(TQRewards::QueueRewardForUnlock(Database(), "NoLook", 0));
    EXPECT_FALSE(TQRewards::QueueRewardForUnlock(Database(), "Unknown", 0));
    // Refused rewards do not even create the queue, so the answer is "none" and not an empty text.
    EXPECT_EQ(Queue(), "none");
    // "Blue" is no unlock entry but a guitar's key. It leads through that guitar's "UnlockKey" to
    // "Guitar_Blue", whose model and asset are queued.
    EXPECT_TRUE(TQRewards::QueueRewardForUnlock(Database(), "Blue", 1));
    const JSONArrayPtr rewards = TQRewards::GetPendingRewards(Database());
    ASSERT_NE(rewards, nullptr);
    const JSONObjectPtr first = TQRewards::PopPendingReward(rewards);
    tov::utf8string model, asset;
    // Starts at -1 so that the 1 checked below must come from the entry.
    int32_t player = -1;
    EXPECT_TRUE(TQRewards::GetEntryModelName(first.Get(), model));
    EXPECT_TRUE(TQRewards::GetEntryKfmAssetId(first.Get(), asset));
    EXPECT_TRUE(TQRewards::GetEntryPlayerIndex(first.Get(), player));
    EXPECT_EQ(std::string(model.c_str()) + " " + asset.c_str() + " " + std::to_string(player),
              "blue urn:blue 1");
}

TEST_F(Rewards, PoppingAnEmptyOrMissingQueueGivesNull) {
    EXPECT_EQ(TQRewards::PopPendingReward(nullptr), nullptr);
    // Creates the queue without putting anything in it: it exists, yet HasPendingRewards is false.
    const JSONArrayPtr rewards = TQRewards::GetOrCreatePendingRewards(Database());
    ASSERT_NE(rewards, nullptr);
    EXPECT_EQ(TQRewards::PopPendingReward(rewards), nullptr);
    EXPECT_FALSE(TQRewards::HasPendingRewards(Database()));
    // Added through the database but popped through the array fetched earlier, so both must be the
    // same list and not copies.
    TQRewards::AddPendingReward(Database(), "A", 0, "m", "a");
    EXPECT_TRUE(TQRewards::HasPendingRewards(Database()));
    EXPECT_NE(TQRewards::PopPendingReward(rewards), nullptr);
    EXPECT_EQ(TQRewards::PopPendingReward(rewards), nullptr);
}

TEST_F(Rewards, OpenAndClosedMenusSendNothingTwice) {
    menus.rewardsMenu = 4;
    // The menu is already open, so no show event is sent.
    TQRewards::ShowRewardsMenu(0);
    EXPECT_TRUE(menus.sent.empty());
    TQRewards::HideRewardsMenu(0);
    EXPECT_EQ(menus.sent, (std::vector<std::string>{"HideMenu <7><0><0><0>Rewards<1>"}));
    // With the menu closed a second hide is dropped, and the count stays at 1.
    menus.rewardsMenu = 0;
    TQRewards::HideRewardsMenu(0);
    EXPECT_EQ(menus.sent.size(), 1u);
}

TEST_F(Rewards, LoadingUntilTheMenuExistsAndHasLoaded) {
    // Three states in order: no menu, a menu that has not loaded, and a loaded one. Only the last
    // ends the loading. A player given as text is a bad argument and answers nil, not false.
    EXPECT_EQ(Run("return json.rewards.IsLoading(0, 'x')"), "true");
    menus.rewardsMenu = 4;
    EXPECT_EQ(Run("return json.rewards.IsLoading(0, 'x')"), "true");
    menus.loaded = true;
    EXPECT_EQ(Run("return json.rewards.IsLoading(0, 'x')"), "false");
    EXPECT_EQ(Run("return json.rewards.IsLoading('0', 'x')"), "nil");
}

TEST_F(Rewards, AKeyInOtherCaseRemovesNothing) {
    TQRewards::AddPendingReward(Database(), "GuitarRed", 0, "m", "a");
    TQRewards::RemovePendingReward(Database(), "guitarred");
    EXPECT_EQ(Queue(), "GuitarRed");
    TQRewards::RemovePendingReward(Database(), "GuitarRed");
    // The list is now empty but still there, hence "" and not "none".
    EXPECT_EQ(Queue(), "");
}

TEST_F(Rewards, WithoutARootEntityNothingIsSentButTheQueueIsKept) {
    menus.hasRoot = false;
    Run("json.rewards.Show(0, 'GuitarRed')");
    // The reward is queued whether or not the show event can be delivered, so the queue must not
    // be taken as proof that a menu was asked for.
    EXPECT_TRUE(menus.sent.empty());
    EXPECT_EQ(Queue(), "GuitarRed");
    // Removes the reward from the queue although no menu is open to be told.
    TQRewards::HideReward(Database(), "GuitarRed", 0, true);
    EXPECT_EQ(Queue(), "");
}

TEST_F(Rewards, AGuitarViewQueuesTheGuitarsUnlockAndLoadsThroughTheMenu) {
    EXPECT_TRUE(TQRewards::StartGuitarView(Database(), "Blue"));
    // "Bare" has no unlock key, so the view does not start and nothing joins the queue.
    EXPECT_FALSE(TQRewards::StartGuitarView(Database(), "Bare"));
    EXPECT_EQ(Queue(), "Guitar_Blue");
    // True even for a guitar whose view never started: the answer follows the state of the menu,
    // which is not open yet.
    EXPECT_TRUE(TQRewards::IsGuitarViewLoading(Database(), "Bare"));
    menus.rewardsMenu = 2;
    menus.loaded = true;
    EXPECT_FALSE(TQRewards::IsGuitarViewLoading(Database(), "Blue"));
    TQRewards::StopGuitarView(Database(), "Blue");
    EXPECT_EQ(Queue(), "");
    // 11 is the length of "Guitar_Blue", the unlock key and not the guitar key that was passed in.
    // The caller gives no flag here; stopping a view sends 1.
    EXPECT_EQ(menus.sent.back(), "hide 2 <11><0><0><0>Guitar_Blue<1>");
}

}  // namespace
