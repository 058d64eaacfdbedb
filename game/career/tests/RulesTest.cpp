// The unlock rule language: every kind, its operators and its missing
// members, judged against contexts over a real profile.
#include "game/career/events/TQCareerRules.h"
#include "game/career/tests/CareerTestSupport.h"

namespace careertest {
namespace {

// Runs unlock rules written as JSON through two routes and checks the verdicts. In the table test
// each rule text is parsed, built through the port and judged against what Context returns, which
// supplies points, rank and class, while statistics and unlock states come from the data filled in
// by SetUp. The last test leaves building and judging to TQUnlocks, so there the rank comes from
// the profile instead. The operator test needs no rig and calls TQCareerRules directly.
class RulesTest : public CareerRig {
protected:
    // The base SetUp runs first, since the static data, the profile values and the grants below
    // all go into its database. The entries are set before KeyA is granted and KeyB is queued, so
    // both calls work on keys that already have an entry.
    void SetUp() override {
        CareerRig::SetUp();
        SetStatic("Unlocks.Entries", R"({"KeyA": {"UnlockKey": "KeyA"},
            "KeyB": {"UnlockKey": "KeyB", "PresentationType": "Reward"},
            "KeyC": {"UnlockKey": "KeyC"}})");
        TQUnlocks::GrantQuietly(Database(), 0, "KeyA", "");
        // A null result is fatal here, and gtest then skips the test body. Otherwise the cases
        // that count the pending KeyB as unlocked would fail for a misleading reason.
        ASSERT_TRUE(TQUnlocks::AddPendingEntry(Database(), 0, "KeyB", "") != nullptr);
        SetProfile("Stats.ShowsPlayed", "5");
        // The value is JSON text, so a string carries its own escaped quotes, while 5 and true
        // become a number and a boolean. The cases need all three types: ordering operators work
        // on the number but hold for neither the string nor the boolean.
        SetProfile("Stats.Nick", "\"abc\"");
        SetProfile("Stats.Flag", "true");
        // Differs from the 5 under Stats, so the Bass case "greater than 8" can hold only if the
        // rule really reads StatsBass.
        SetProfile("StatsBass.ShowsPlayed", "9");
        // The journey cases turn on exactly this number: a threshold of 20000 holds and 20001
        // fails, even with 99999 points in the context. The 15000 stored for bass does not raise
        // it.
        SetProfile("FretvaultPoints", "20000");
        SetProfile("StatsBass.FretvaultPoints", "15000");
    }
    // Points and rank are whatever the caller passes, not what the profile stores, so a case can
    // judge 4999 points while the profile says 20000.
    TQUnlockRuleContext Context(uint64_t points, int32_t rank, int32_t guitarClass = 1) {
        TQUnlockRuleContext context;
        context.database = &Database();
        context.player = 0;
        context.guitarClass = guitarClass;
        context.points = static_cast<int64_t>(points);
        context.rank = rank;
        return context;
    }
};

TEST(RulesOperators, TextsAndComparisons) {
    EXPECT_EQ(TQCareerRules::ParseOperator(">"), 1);
    EXPECT_EQ(TQCareerRules::ParseOperator(">="), 2);
    EXPECT_EQ(TQCareerRules::ParseOperator("<"), 3);
    EXPECT_EQ(TQCareerRules::ParseOperator("<="), 4);
    EXPECT_EQ(TQCareerRules::ParseOperator("=="), 5);
    EXPECT_EQ(TQCareerRules::ParseOperator("!="), 6);
    // Text that is not an operator gives 0 instead of an error, and so do an empty text and a null
    // pointer.
    EXPECT_EQ(TQCareerRules::ParseOperator("=>"), 0);
    EXPECT_EQ(TQCareerRules::ParseOperator(""), 0);
    EXPECT_EQ(TQCareerRules::ParseOperator(nullptr), 0);
    // Numbers outside 1 to 6 make the comparison true whatever the operands: 0 and 9 both accept 1
    // against 2. This is why a points rule with an unreadable operator passes.
    EXPECT_TRUE(TQCareerRules::Compare(0, 1, 2));
    EXPECT_TRUE(TQCareerRules::Compare(9, 1, 2));
    EXPECT_FALSE(TQCareerRules::Compare(1, 1, 2));
    // The operands are compared as unsigned. Read as signed, UINT64_MAX would be -1 and "1 less
    // than -1" would be false.
    EXPECT_TRUE(TQCareerRules::Compare(3, 1, UINT64_MAX));
}

TEST_F(RulesTest, EveryKindAgainstItsContexts) {
    struct Case {
        const char* rule;
        // Judged by the points rules. The operator "more" parses to 0, so the rule holds even with
        // 0 points against 5000, and so does one with no operator. A threshold of -5 must not wrap
        // to a huge unsigned number: 0 points still reach it.
        uint64_t points;
        // A missing RankIndex acts as 0, so rank 0 passes and -1 does not. An index of 1e30 does
        // not fit an int32_t and must not turn into a low rank that 5 would reach.
        int32_t rank;
        // The class of the context, which statistic rules do not follow: they name their own in
        // GuitarClass. Those cases all run with class 1, yet the one naming Bass reads the 9 from
        // StatsBass.
        int32_t guitarClass;
        // Whether the port returns a rule at all. Only the name decides this: it must be a string
        // and match exactly, case included. A known name with missing or odd members is still
        // built and gives its verdict later.
        bool built;
        // Compared only when a rule was built, so it has no effect in the rows where built is
        // false.
        bool holds;
    };
    // Missing data does not have one answer for every kind. A statistic that is not in the profile
    // fails even "at least 0", and a statistic rule without an operator fails, unlike a points
    // rule. An unlocked dependency with no key or an empty list fails, while a locked dependency
    // with no key holds. For a key without an entry, the locked rule fails only in the row that
    // sets SkipWhenMissing to false and LockedWhenMissing to true.
    const Case cases[] = {
        // Ranks; no rank record (-1) reaches no rank.
        {R"({"RuleName": "RuleRankAchieved", "RankIndex": 3})", 0, 3, 1, true, true},
        {R"({"RuleName": "RuleRankAchieved", "RankIndex": 3})", 0, 2, 1, true, false},
        {R"({"RuleName": "RuleRankAchieved", "RankIndex": 3})", 0, -1, 1, true, false},
        {R"({"RuleName": "RuleRankAchieved"})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleRankAchieved"})", 0, -1, 1, true, false},
        {R"({"RuleName": "RuleRankAchieved", "RankIndex": 1e30})", 0, 5, 1, true, false},
        // Points of the current class.
        {R"({"RuleName": "RuleFretvaultPointsOperator", "FretvaultPoints": 5000, "OperatorType": ">="})", 5000, 0, 1, true, true},
        {R"({"RuleName": "RuleFretvaultPointsOperator", "FretvaultPoints": 5000, "OperatorType": ">="})", 4999, 0, 2, true, false},
        {R"({"RuleName": "RuleFretvaultPointsOperator", "FretvaultPoints": 5000, "OperatorType": "<"})", 4999, 0, 1, true, true},
        {R"({"RuleName": "RuleFretvaultPointsOperator", "FretvaultPoints": 5000, "OperatorType": "=="})", 5000, 0, 1, true, true},
        {R"({"RuleName": "RuleFretvaultPointsOperator", "FretvaultPoints": 5000, "OperatorType": "!="})", 5000, 0, 1, true, false},
        {R"({"RuleName": "RuleFretvaultPointsOperator", "FretvaultPoints": 5000, "OperatorType": "more"})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleFretvaultPointsOperator", "FretvaultPoints": 5000})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleFretvaultPointsOperator", "FretvaultPoints": -5, "OperatorType": ">="})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleFretvaultPointsOperator", "FretvaultPoints": "5", "OperatorType": ">"})", 0, 0, 1, true, false},
        // Both classes together, then the current class.
        {R"({"RuleName": "RuleJourneysFVPOperator", "JourneysFretvaultPoints": 20000, "FretvaultPoints": 0, "OperatorType": ">="})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleJourneysFVPOperator", "JourneysFretvaultPoints": 20001, "FretvaultPoints": 0, "OperatorType": ">="})", 99999, 0, 1, true, false},
        {R"({"RuleName": "RuleJourneysFVPOperator", "JourneysFretvaultPoints": 100, "FretvaultPoints": 6000, "OperatorType": ">="})", 5000, 0, 1, true, false},
        // Statistics, taken from the class named.
        {R"({"RuleName": "RuleProfileStatOperator", "Path": "ShowsPlayed", "GuitarClass": "Standard", "Value": 5, "OperatorType": ">="})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleProfileStatOperator", "Path": "ShowsPlayed", "GuitarClass": "Standard", "Value": 5, "OperatorType": ">"})", 0, 0, 1, true, false},
        {R"({"RuleName": "RuleProfileStatOperator", "Path": "ShowsPlayed", "GuitarClass": "Bass", "Value": 8, "OperatorType": ">"})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleProfileStatOperator", "Path": "ShowsPlayed", "GuitarClass": "Drums", "Value": 1, "OperatorType": ">"})", 0, 0, 1, true, false},
        {R"({"RuleName": "RuleProfileStatOperator", "Path": "ShowsPlayed", "GuitarClass": "Standard", "Value": 5})", 0, 0, 1, true, false},
        {R"({"RuleName": "RuleProfileStatOperator", "Path": "ShowsPlayed", "GuitarClass": "Standard", "Value": "5", "OperatorType": "=="})", 0, 0, 1, true, false},
        {R"({"RuleName": "RuleProfileStatOperator", "Path": "Nick", "GuitarClass": "Standard", "Value": "abd", "OperatorType": "<"})", 0, 0, 1, true, false},
        {R"({"RuleName": "RuleProfileStatOperator", "Path": "Nick", "GuitarClass": "Standard", "Value": "abd", "OperatorType": "!="})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleProfileStatOperator", "Path": "Nick", "GuitarClass": "Standard", "Value": "abc", "OperatorType": "=="})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleProfileStatOperator", "Path": "Nick", "GuitarClass": "Standard", "Value": "", "OperatorType": "!="})", 0, 0, 1, true, false},
        {R"({"RuleName": "RuleProfileStatOperator", "Path": "Flag", "GuitarClass": "Standard", "Value": true, "OperatorType": "=="})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleProfileStatOperator", "Path": "Flag", "GuitarClass": "Standard", "Value": true, "OperatorType": ">="})", 0, 0, 1, true, false},
        {R"({"RuleName": "RuleProfileStatOperator", "Path": "Nowhere", "GuitarClass": "Standard", "Value": 0, "OperatorType": ">="})", 0, 0, 1, true, false},
        // Other unlocks: KeyA unlocked, KeyB pending, KeyC locked, KeyZ has no entry.
        {R"({"RuleName": "RuleUnlockedDependency", "UnlockKey": "KeyA"})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleUnlockedDependency", "UnlockKey": "KeyB"})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleUnlockedDependency", "UnlockKey": "KeyC"})", 0, 0, 1, true, false},
        {R"({"RuleName": "RuleUnlockedDependency", "AnyUnlockKey": ["KeyC", "KeyB"]})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleUnlockedDependency", "AnyUnlockKey": ["KeyC", 4]})", 0, 0, 1, true, false},
        {R"({"RuleName": "RuleUnlockedDependency", "AnyUnlockKey": []})", 0, 0, 1, true, false},
        {R"({"RuleName": "RuleUnlockedDependency"})", 0, 0, 1, true, false},
        {R"({"RuleName": "RuleLockedDependency", "UnlockKey": "KeyC"})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleLockedDependency", "UnlockKey": "KeyA"})", 0, 0, 1, true, false},
        {R"({"RuleName": "RuleLockedDependency", "UnlockKey": "KeyB"})", 0, 0, 1, true, false},
        {R"({"RuleName": "RuleLockedDependency", "UnlockKey": "KeyZ"})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleLockedDependency", "UnlockKey": "KeyZ", "SkipWhenMissing": false, "LockedWhenMissing": true})", 0, 0, 1, true, false},
        {R"({"RuleName": "RuleLockedDependency", "UnlockKey": "KeyZ", "SkipWhenMissing": false})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleLockedDependency", "SkipWhenMissing": false, "LockedWhenMissing": true})", 0, 0, 1, true, true},
        {R"({"RuleName": "RuleLockedDependency", "UnlockKey": "KeyZ", "SkipWhenMissing": "no"})", 0, 0, 1, true, true},
        // Not rules.
        {R"({"RuleName": "ruleRankAchieved", "RankIndex": 3})", 0, 0, 1, false, false},
        {R"({"RuleName": ""})", 0, 0, 1, false, false},
        {R"({"RuleName": 5})", 0, 0, 1, false, false},
        {R"({"RankIndex": 3})", 0, 0, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " points " + std::to_string(c.points) + " rank " +
                     std::to_string(c.rank));
        const JSONValuePtr rule = Parse(c.rule);
        // Fatal, because the next lines dereference the object. A typo in one rule text therefore
        // ends the whole table, not just its row.
        ASSERT_TRUE(rule != nullptr && rule->AsObject() != nullptr);
        const TQUnlockRuleContext context = Context(c.points, c.rank, c.guitarClass);
        std::unique_ptr<ITQUnlockRule> built = port.CreateUnlockRule(*rule->AsObject(), context);
        EXPECT_EQ(built != nullptr, c.built);
        // Guards the call below: after a failed expectation the loop goes on, and a null rule must
        // not be judged.
        if (built != nullptr) {
            EXPECT_EQ(built->Passes(context), c.holds);
        }
    }
}

TEST_F(RulesTest, TheUnlockModuleJudgesAnEntrysRulesThroughThePort) {
    SetProfile("Stats.Rank", R"({"Index": 2})");
    // Replaces the entries from SetUp. The profile's rank is 2, so "Unknown" fails on its rank 3
    // rule, while "Reached" passes because a rule of no known kind and the bare 7 are skipped
    // rather than counted as failures.
    SetStatic("Unlocks.Entries", R"({
        "Unknown": {"UnlockKey": "Unknown", "Rules": [{"RuleName": "RuleNobody"},
                    {"RuleName": "RuleRankAchieved", "RankIndex": 3}]},
        "Reached": {"UnlockKey": "Reached", "Rules": [{"RuleName": "RuleNobody"}, 7,
                    {"RuleName": "RuleRankAchieved", "RankIndex": 2}]},
        "Empty": {"UnlockKey": "Empty", "Rules": []}})");
    EXPECT_FALSE(TQUnlocks::IsUnlockable(Database(), 0, "Unknown"));
    EXPECT_TRUE(TQUnlocks::IsUnlockable(Database(), 0, "Reached"));
    // With no rules there is nothing to fail, so the entry can be unlocked.
    EXPECT_TRUE(TQUnlocks::IsUnlockable(Database(), 0, "Empty"));
    // Without a rank record no rank rule holds.
    Profile()->GetMember(JSONKey::Intern("Stats"))->AsObject()->RemovePath("Rank");
    EXPECT_FALSE(TQUnlocks::IsUnlockable(Database(), 0, "Reached"));
}

}  // namespace
}  // namespace careertest
