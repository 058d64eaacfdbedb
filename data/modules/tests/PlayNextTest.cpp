// Play-next content lookups and the playnext script table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/json/JSONKey.h"
#include "data/modules/TQPlayNext.h"
#include "data/modules/tests/UnlockTestSupport.h"

namespace playnexttest {

// A null entry and an entry without a "Name" both give "none", so one text comparison covers found
// and not found. No test entry may itself be called "none".
std::string NameOf(const JSONObjectPtr& entry) {
    tov::utf8string name;
    if (entry == nullptr || !entry->GetStringMember(JSONKey::Intern("Name"), name)) return "none";
    return name.c_str();
}

class PlayNext : public unlocktest::UnlockRig {
protected:
    void SetUp() override {
        UnlockRig::SetUp();
        // In the lookups below class 1 goes with "Standard" and class 2 with "Bass". The script
        // functions take no class argument, so the script test relies on this setting.
        environment.guitarClass = 1;
        // Each technique covers one case: "bends" is complete and has two names, "nocompat" lists
        // no guitars, and "nocommand" fits the guitar but has nothing to launch.
        SetStatic("Techniques.Entries", R"([
            {"Name":"bends","PlayNextNames":["Bend","Bending"],"CompatibleGuitars":["Standard"],
             "UnlockKeyGameChallenge":"BendChallenge","CommandOnSelected":{"Command":"Launch","Lesson":"bends"}},
            {"Name":"nocompat","PlayNextNames":["Slide"],"UnlockKeyGameChallenge":"SlideChallenge",
             "CommandOnSelected":{"Command":"Launch","Lesson":"slides"}},
            {"Name":"nocommand","PlayNextNames":["Tap"],"CompatibleGuitars":["Standard"],
             "UnlockKeyGameChallenge":"TapChallenge"}])");
        // The leading 7 is not an object, and the lookups have to step over it. "twice" lists the
        // same name two times and has an empty "UnlockKey", which the tests below use.
        SetStatic("Strumfair.Games.Entries", R"([
            7,
            {"Name":"twice","PlayNextNames":["Arcade","Arcade"],"CompatibleGuitars":["Standard","Bass"],
             "UnlockKey":"","PlayNextUnlockKey":"PlayTwice","CommandOnSelected":{"Command":"Game","Id":1}},
            {"Name":"bassonly","PlayNextNames":["Arcade"],"CompatibleGuitars":["Bass"],
             "UnlockKey":"BassGame","CommandOnSelected":{"Command":"Game","Id":2}}])");
    }
};

TEST_F(PlayNext, NamesKeysAndGuitarFit) {
    // Any name in the list finds the technique, but the comparison is case-sensitive: "bend" finds
    // nothing.
    EXPECT_EQ(NameOf(TQFindTechniqueByPlayNextName(Database(), "Bend", 1)), "bends");
    EXPECT_EQ(NameOf(TQFindTechniqueByPlayNextName(Database(), "Bending", 1)), "bends");
    EXPECT_EQ(NameOf(TQFindTechniqueByPlayNextName(Database(), "bend", 1)), "none");
    // No "CompatibleGuitars": never found by name, found by key.
    EXPECT_EQ(NameOf(TQFindTechniqueByPlayNextName(Database(), "Slide", 1)), "none");
    EXPECT_FALSE(TQIsTechniqueNameCompatible(Database(), "Slide", 1));
    // The key lookup takes no guitar class, which is why it finds an entry the name lookup
    // refuses. Callers that care about the guitar have to ask the compatibility check on the next
    // line.
    EXPECT_EQ(NameOf(TQFindTechniqueByChallengeKey(Database(), "SlideChallenge")), "nocompat");
    EXPECT_FALSE(TQIsTechniqueChallengeCompatible(Database(), "SlideChallenge", 1));
    EXPECT_TRUE(TQIsTechniqueChallengeCompatible(Database(), "BendChallenge", 1));

    std::vector<JSONObjectPtr> games;
    EXPECT_TRUE(TQFindStrumfairGamesByPlayNextName(Database(), "Arcade", 2, games));
    // One result per matching name, not per game: class 2 gets "twice" two times and "bassonly"
    // once, 3 in all. Results keep the order of the entries.
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(NameOf(games[0]), "twice");
    EXPECT_EQ(NameOf(games[1]), "twice");
    EXPECT_EQ(NameOf(games[2]), "bassonly");
    // The vector still holds three games. A size of 2 afterwards shows that the call replaces the
    // contents; appending would give 5. A search without a match empties it as well.
    EXPECT_TRUE(TQFindStrumfairGamesByPlayNextName(Database(), "Arcade", 1, games));
    EXPECT_EQ(games.size(), 2u);
    EXPECT_FALSE(TQFindStrumfairGamesByPlayNextName(Database(), "None", 1, games));
    EXPECT_TRUE(games.empty());
    EXPECT_EQ(NameOf(TQFindStrumfairGameByPlayNextName(Database(), "Arcade", 2)), "twice");
    EXPECT_EQ(NameOf(TQFindStrumfairGameByPlayNextUnlockKey(Database(), "PlayTwice")), "twice");
    // The plain lookup does match an empty key against an empty "UnlockKey". The launch command
    // lookup in the next test refuses the same key, so the two are not interchangeable.
    EXPECT_EQ(NameOf(TQFindStrumfairGameByUnlockKey(Database(), "")), "twice");
    EXPECT_EQ(NameOf(TQFindStrumfairGameByMember(Database(), "Name", "bassonly")), "bassonly");
    EXPECT_TRUE(TQIsStrumfairGameCompatibleWithGuitar(Database(), "Name", "bassonly", "Bass"));
    // The guitar name is compared with case: "bass" does not fit an entry that lists "Bass".
    EXPECT_FALSE(TQIsStrumfairGameCompatibleWithGuitar(Database(), "Name", "bassonly", "bass"));
}

TEST_F(PlayNext, LaunchCommandsAreCopiesAndAMissingOneIsNone) {
    JSONObjectPtr command;
    ASSERT_TRUE(TQGetTechniqueLaunchCommandByName(Database(), "Bend", 1, command));
    // Changes the returned command, then fetches the same technique's command by its challenge
    // key. "bends" there proves that the edit did not reach the database.
    command->SetStringMember(JSONKey::Intern("Lesson"), "changed");
    JSONObjectPtr again;
    ASSERT_TRUE(TQGetTechniqueLaunchCommandByChallengeKey(Database(), "BendChallenge", again));
    tov::utf8string lesson;
    again->GetStringMember(JSONKey::Intern("Lesson"), lesson);
    EXPECT_STREQ(lesson.c_str(), "bends");
    // An entry without a launch command gives none.
    JSONObjectPtr none;
    // "Tap" is found and fits class 1, so the failure comes from the missing "CommandOnSelected"
    // alone. The output pointer stays null.
    EXPECT_FALSE(TQGetTechniqueLaunchCommandByName(Database(), "Tap", 1, none));
    EXPECT_FALSE(TQGetTechniqueLaunchCommandByChallengeKey(Database(), "TapChallenge", none));
    EXPECT_EQ(none, nullptr);
    // An empty "UnlockKey" is never found, not even for the empty key.
    EXPECT_FALSE(TQGetStrumfairLaunchCommandByUnlockKey(Database(), "", none));
    EXPECT_TRUE(TQGetStrumfairLaunchCommandByUnlockKey(Database(), "BassGame", command));
    EXPECT_TRUE(TQGetStrumfairLaunchCommandByPlayNextUnlockKey(Database(), "PlayTwice", command));

    // The entry is an empty object, so only the presence of the key counts and not what it holds.
    SetEntries(R"({"Known": {}})");
    EXPECT_TRUE(TQHasStaticUnlockEntry(Database(), "Known"));
    EXPECT_FALSE(TQHasStaticUnlockEntry(Database(), "Unknown"));
}

TEST_F(PlayNext, TheScriptTableAnswersCommandsOrNil) {
    struct Case {
        const char* code;
        const char* answer;
    };
    // "Slide" gives nil by name, for want of guitars, yet its command is reached by key. The ids
    // are written as 1 and 2 but arrive in Lua as floats, hence "1.0" and "2.0". The pcall row
    // expects an error for a missing argument, unlike an empty key, which answers nil. The last
    // row only has to return.
    const Case cases[] = {
        {"return json.playnext.GetTechniqueLaunchCommandFromName('Bend').Lesson", "bends"},
        {"return tostring(json.playnext.GetTechniqueLaunchCommandFromName('Slide'))", "nil"},
        {"return tostring(json.playnext.GetTechniqueLaunchCommandFromUnlockKey('TapChallenge'))",
         "nil"},
        {"return json.playnext.GetTechniqueLaunchCommandFromUnlockKey('SlideChallenge').Lesson",
         "slides"},
        {"return json.playnext.GetStrumfairLaunchCommandFromUnlockKey('BassGame').Id", "2.0"},
        {"return tostring(json.playnext.GetStrumfairLaunchCommandFromUnlockKey(''))", "nil"},
        {"return json.playnext.GetStrumfairLaunchCommandFromPlayNextUnlockKey('PlayTwice').Id",
         "1.0"},
        {"return tostring(pcall(json.playnext.GetStrumfairLaunchCommandFromUnlockKey))", "false"},
        {"json.playnext.DestroyExpiredData(0) return 'done'", "done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Run(c.code), c.answer);
    }
}

}  // namespace playnexttest
