// Song mastery, the playable test and the all-songs check; technique
// challenges and arcade games.
#include "game/career/stats/TQRewards.h"
#include "game/career/stats/TQStats.h"
#include "game/career/tests/StatsTestSupport.h"

namespace careertest {
namespace {

// Each test registers arrangements for song ids, passes a score to ProcessSongMastery for player 0
// and a guitar class, and then looks at badges, achievements and unlocks. Both keys added in the
// set-up start locked: SongKeyLock makes an arrangement unplayable, and Preset_Song shows whether
// a tone was won.
class MasteryTest : public StatsRig {
protected:
    void SetUp() override {
        StatsRig::SetUp();
        AddUnlockEntry("Preset_Song", false);
        AddUnlockEntry("SongKeyLock", false);
        // An arrangement reaches this preset by naming SongTone as its EffectChainName, so winning
        // the tone shows up as Preset_Song being granted.
        SetStatic("Tones.Presets",
                  R"({"Entries": [{"Key": "SongTone", "UnlockKey": "Preset_Song"}]})");
        song = SongNumber(1);
    }
    // Only the id is prepared here. The song has no attributes until a test calls AddSong, and one
    // test depends on that.
    tov::ID128 song;
};

// Both limits are inclusive: 99999 earns nothing, exactly 100000 earns the master badge, and
// exactly 200000 earns the gold badge. The achievement comes with gold only, and comparing the
// whole set shows that no other one was raised.
TEST_F(MasteryTest, BadgesByScore) {
    AddSong(song, Arrangement(song, "Lead"));
    TQStats::ProcessSongMastery(world, 0, 1, 99999, song);
    EXPECT_FALSE(GrantedTo("SongMasterBadge", song));
    EXPECT_FALSE(Granted("MasterModeIntroVO"));
    TQStats::ProcessSongMastery(world, 0, 1, 100000, song);
    EXPECT_TRUE(GrantedTo("SongMasterBadge", song));
    EXPECT_TRUE(Granted("MasterModeIntroVO"));
    EXPECT_TRUE(GrantedTo("MasterSingleNoteArrangement", song));
    EXPECT_FALSE(GrantedTo("SongGoldMasterBadge", song));
    EXPECT_TRUE(Achieved().empty());
    TQStats::ProcessSongMastery(world, 0, 1, 200000, song);
    EXPECT_TRUE(GrantedTo("SongGoldMasterBadge", song));
    EXPECT_EQ(Achieved(), std::set<int32_t>{47});
}

// Each extra song fails a different condition for class 1: a locked key, not shipping, the Bass
// arrangement, IsDLC, and no PersistentID. Only the first song is left to master, so its badge
// alone completes the set.
TEST_F(MasteryTest, AllSongsCheckSkipsWhatDoesNotCount) {
    const tov::ID128 locked = SongNumber(2), unshipped = SongNumber(3), bass = SongNumber(4),
                     downloadable = SongNumber(5), noId = SongNumber(6);
    AddSong(song, Arrangement(song, "Rhythm"));
    AddSong(locked, Arrangement(locked, "Lead", R"(, "UnlockKey": "SongKeyLock")"));
    AddSong(unshipped, R"({"SongKey": "U", "Shipping": false, "ArrangementName": "Lead",
                           "PersistentID": "AA"})");
    AddSong(bass, Arrangement(bass, "Bass"));
    AddSong(downloadable, Arrangement(downloadable, "Combo", R"(, "IsDLC": true)"));
    AddSong(noId, R"({"SongKey": "N", "Shipping": true, "ArrangementName": "Lead"})");
    EXPECT_FALSE(TQStats::AreAllSongsMastered(world, 0, 1));
    // A score of 50000 runs the whole process without earning the badge, so the all-songs check
    // still finds one song open.
    TQStats::ProcessSongMastery(world, 0, 1, 50000, song);
    EXPECT_FALSE(Granted("MasterAllSongsVO"));
    TQStats::ProcessSongMastery(world, 0, 1, 100000, song);
    EXPECT_TRUE(Granted("MasterAllSongsVO"));
    // The same catalogue seen as class 2 has the bass song as its requirement, and that one has no
    // badge.
    EXPECT_FALSE(TQStats::AreAllSongsMastered(world, 0, 2)) << "the bass song is not mastered";
}

// With no song to require, the check must answer false. Otherwise an empty catalogue, or one with
// only bass songs for class 1, would announce full mastery at once.
TEST_F(MasteryTest, ACatalogueWithoutPlayableSongsIsNotAllMastered) {
    EXPECT_FALSE(TQStats::AreAllSongsMastered(world, 0, 1));
    AddSong(song, Arrangement(song, "Bass"));
    TQStats::ProcessSongMastery(world, 0, 1, 0, song);
    EXPECT_FALSE(Granted("MasterAllSongsVO"));
}

// Lead and Combo belong to class 1 and Bass to class 2, with the name compared in any case.
// Members of the wrong JSON type, such as a numeric SongKey or "yes" for Shipping, count as not
// playable. An empty UnlockKey means no lock, while a key that is still locked refuses the song.
TEST_F(MasteryTest, PlayablePredicate) {
    struct Case {
        const char* attributes;
        int32_t guitarClass;
        bool playable;
    };
    const Case cases[] = {
        {R"({"SongKey": "A", "Shipping": true, "ArrangementName": "combo"})", 1, true},
        {R"({"SongKey": "A", "Shipping": true, "ArrangementName": "Combo"})", 2, false},
        {R"({"SongKey": "A", "Shipping": true, "ArrangementName": "Bass"})", 2, true},
        {R"({"SongKey": "", "Shipping": true, "ArrangementName": "Lead"})", 1, false},
        {R"({"SongKey": 3, "Shipping": true, "ArrangementName": "Lead"})", 1, false},
        {R"({"SongKey": "A", "Shipping": "yes", "ArrangementName": "Lead"})", 1, false},
        {R"({"SongKey": "A", "Shipping": true, "ArrangementName": "Vocals"})", 1, false},
        {R"({"SongKey": "A", "Shipping": true, "ArrangementName": "Lead",
             "UnlockKey": "SongKeyLock"})",
         1, false},
        {R"({"SongKey": "A", "Shipping": true, "ArrangementName": "Lead", "UnlockKey": ""})", 1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const JSONValuePtr value = Parse(c.attributes);
        EXPECT_EQ(TQStats::IsArrangementPlayable(world, 0, c.guitarClass, value->AsObject()),
                  c.playable);
    }
}

// The tone needs a numeric ToneUnlockScore that the score reaches. A limit of 0 is met by 1, and a
// limit of 500 is missed by 499. Without the member, or with the string "0", no score wins the
// tone, not even 300000.
TEST_F(MasteryTest, ToneUnlockScore) {
    struct Case {
        const char* extra;
        uint32_t score;
        bool tone;
    };
    const Case cases[] = {
        {R"(, "ToneUnlockScore": 0, "EffectChainName": "SongTone")", 1, true},
        {R"(, "ToneUnlockScore": 500, "EffectChainName": "SongTone")", 499, false},
        {R"(, "EffectChainName": "SongTone")", 300000, false},
        {R"(, "ToneUnlockScore": "0", "EffectChainName": "SongTone")", 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        // The first case wins the preset and the database lasts through the loop, so without
        // relocking the later cases would find it already granted.
        TQUnlocks::Relock(Database(), 0, "Preset_Song", "");
        // Adding the same id again replaces the earlier attributes; each case depends on its own
        // ones being read.
        AddSong(song, Arrangement(song, "Lead", c.extra));
        TQStats::ProcessSongMastery(world, 0, 1, c.score, song);
        EXPECT_EQ(Granted("Preset_Song"), c.tone);
    }
}

// A song named by a technique's SongAssetID is a challenge song. The score of 250000 is past the
// gold limit and the tone limit is 0, so an ordinary song would get both the achievement and the
// tone. Here only the badge remains.
TEST_F(MasteryTest, AChallengeSongGetsNoGoldAchievementNorTone) {
    AddSong(song,
            Arrangement(song, "Lead", R"(, "ToneUnlockScore": 0, "EffectChainName": "SongTone")"));
    // The id is known only at run time, so the JSON is joined from pieces. The temporary string
    // lives until the call ends, which keeps the pointer from c_str() valid.
    SetStatic("Techniques.Entries", (std::string(R"([{"Name": "Bends", "SongAssetID": ")") +
                                     song.ToString().c_str() + R"("}])")
                                        .c_str());
    TQStats::ProcessSongMastery(world, 0, 1, 250000, song);
    EXPECT_TRUE(GrantedTo("SongGoldMasterBadge", song));
    EXPECT_TRUE(Achieved().empty());
    EXPECT_FALSE(Granted("Preset_Song"));
}

TEST_F(MasteryTest, ASongWithoutAttributesDoesNothing) {
    const tov::ID128 known = SongNumber(7);
    AddSong(known, Arrangement(known, "Lead"));
    // The one song in the catalogue is already mastered, so an all-songs check would succeed. That
    // MasterAllSongsVO stays ungranted shows that the missing attributes end the process before
    // that check.
    TQUnlocks::SilentUnlock(Database(), 0, "SongMasterBadge", known.ToString().c_str());
    TQStats::ProcessSongMastery(world, 0, 1, 300000, song);
    EXPECT_FALSE(GrantedTo("SongMasterBadge", song));
    EXPECT_FALSE(Granted("MasterAllSongsVO")) << "not even the all-songs check";
    EXPECT_TRUE(Achieved().empty());
}

// ---- Technique challenges.

class TechniqueTest : public StatsRig {
protected:
    // Bends is the technique tied to the played song and has bronze and silver limits but no gold
    // one. Slides suits both guitar classes, and Slaps suits Bass alone, which keeps it out of the
    // totals of 2 that the Standard class shows.
    void SetUp() override {
        StatsRig::SetUp();
        for (const char* key :
             {"ShowBends", "BendsDone", "BendChallenge", "ArcadeKey", "ArcadeDone", "ArcadeNext"})
            AddUnlockEntry(key, false);
        song = SongNumber(1);
        const std::string id = song.ToString().c_str();
        SetStatic("Techniques.Entries", (R"([
            {"Name": "Bends", "SongAssetID": ")" +
                                         id + R"(", "BronzeScore": 100,
             "SilverScore": 200, "CompatibleGuitars": ["Standard"],
             "PresentationUnlockKey": "ShowBends", "OnGameCompletedUnlockKey": "BendsDone",
             "UnlockKeyGameChallenge": "BendChallenge"},
            {"Name": "Slides", "SongAssetID": "00", "CompatibleGuitars": ["Standard", "Bass"]},
            {"Name": "Slaps", "SongAssetID": "01", "CompatibleGuitars": ["Bass"]}])")
                                            .c_str());
    }
    tov::ID128 song;
};

// A score of 150 lies between bronze at 100 and silver at 200. PreviousHighScore keeps the best
// score from before the current run, not the last score: after the weaker 90 both values are 150.
TEST_F(TechniqueTest, FirstAndLaterScores) {
    TQStats::RecordTechniqueScore(world, 0, 150, song);
    EXPECT_EQ(ProfileNumber("Techniques.Bends.PreviousHighScore"), 0);
    EXPECT_EQ(ProfileNumber("Techniques.Bends.HighScore"), 150);
    bool bronze = false;
    // The read must succeed and the value must be true, so a missing member fails the check too.
    EXPECT_TRUE(
        At("Techniques.Bends")->AsObject()->GetBoolMember(JSONKey::Intern("HasBronze"), bronze) &&
        bronze);
    EXPECT_TRUE(!TQUnlocks::IsLocked(Database(), 0, "TechniqueBadgeBronze", "Bends"));
    EXPECT_TRUE(!TQUnlocks::IsLocked(Database(), 0, "TechniqueBadgeGold", "Bends"))
        << "a missing badge score is earned with any score";
    EXPECT_TRUE(TQUnlocks::IsLocked(Database(), 0, "TechniqueBadgeSilver", "Bends"));
    EXPECT_TRUE(Granted("TechniqueBadgeIntroVO"));
    TQStats::RecordTechniqueScore(world, 0, 90, song);
    EXPECT_EQ(ProfileNumber("Techniques.Bends.HighScore"), 150);
    EXPECT_EQ(ProfileNumber("Techniques.Bends.PreviousHighScore"), 150);
}

// Bends and Slides form the Standard total of 2, but only Bends has a profile record, so each
// badge count is 1 of 2 and no achievement is due.
TEST_F(TechniqueTest, BadgeCountsIncludeRecordedTechniquesOnly) {
    TQStats::RecordTechniqueScore(world, 0, 250, song);
    EXPECT_EQ(StatsNumber("BronzeTechniquesBadges.Count"), 1);
    EXPECT_EQ(StatsNumber("BronzeTechniquesBadges.Total"), 2);
    EXPECT_EQ(StatsNumber("SilverTechniquesBadges.Count"), 1);
    EXPECT_EQ(StatsNumber("GoldTechniquesBadges.Total"), 2);
    EXPECT_TRUE(Achieved().empty()) << "Slides has no badge yet";
    // Slides now has bronze and gold but not silver. Bends keeps its three badges from the 250, so
    // bronze and gold reach 2 of 2 while silver stays at 1 of 2. That is why exactly two
    // achievements follow, even though the new score is only 10.
    SetProfile("Techniques.Slides", R"({"HasBronze": true, "HasGold": true})");
    TQStats::RecordTechniqueScore(world, 0, 10, song);
    EXPECT_EQ(Achieved(), (std::set<int32_t>{35, 36}));
}

// An empty compatibility list makes the total 0, and 0 of 0 must not raise an achievement.
TEST_F(TechniqueTest, AClassWithoutCompatibleTechniquesEarnsNoBadgeAchievement) {
    SetStatic("Techniques.Entries", (std::string(R"([{"Name": "Bends", "SongAssetID": ")") +
                                     song.ToString().c_str() + R"(", "CompatibleGuitars": []}])")
                                        .c_str());
    TQStats::RecordTechniqueScore(world, 0, 10, song);
    EXPECT_EQ(StatsNumber("BronzeTechniquesBadges.Total"), 0);
    EXPECT_TRUE(Achieved().empty());
}

// Even a score of 0 grants all three keys, so they depend on playing and not on a badge. Only the
// challenge key is also handed on as a play-next command.
TEST_F(TechniqueTest, RecordKeysAreForcedAndTheChallengeGoesToPlayNext) {
    TQStats::RecordTechniqueScore(world, 0, 0, song);
    EXPECT_TRUE(Granted("ShowBends"));
    EXPECT_TRUE(Granted("BendsDone"));
    EXPECT_TRUE(Granted("BendChallenge"));
    EXPECT_EQ(world.playNextCommands, std::vector<std::string>{"Unlock(BendChallenge)"});
}

TEST_F(TechniqueTest, ChordIntroOpensTheChordGame) {
    SetStatic("Techniques.Entries", (std::string(R"([{"Name": "chordintro", "SongAssetID": ")") +
                                     song.ToString().c_str() + "\"}]")
                                        .c_str());
    TQStats::RecordTechniqueScore(world, 0, 0, song);
    EXPECT_TRUE(Granted("MinigameChordTapper"));
}

TEST_F(TechniqueTest, ArcadeGames) {
    SetStatic("Strumfair.Games.Entries", R"([
        {"Name": "Darts", "UnlockKey": "ArcadeKey", "OnGameCompletedUnlockKey": "ArcadeDone",
         "PlayNextUnlockKey": "ArcadeNext"},
        {"Name": "Quiet", "PlayNextUnlockKey": ""}])");
    // The calls that must do nothing come first, while the command list is still empty, so the
    // single command at the end can only come from the exact name Darts.
    TQRewards::OnStrumfairGameCompleted(world, "darts", 0);
    EXPECT_FALSE(Granted("ArcadeKey")) << "names are exact";
    TQRewards::OnStrumfairGameCompleted(world, "Nothing", 0);
    TQRewards::OnStrumfairGameCompleted(world, "Quiet", 0);
    EXPECT_TRUE(world.playNextCommands.empty()) << "an empty key hands nothing on";
    TQRewards::OnStrumfairGameCompleted(world, "Darts", 0);
    EXPECT_TRUE(Granted("ArcadeKey"));
    EXPECT_TRUE(Granted("ArcadeDone"));
    EXPECT_TRUE(Granted("ArcadeNext"));
    EXPECT_EQ(world.playNextCommands, std::vector<std::string>{"Unlock(ArcadeNext)"});
}

}  // namespace
}  // namespace careertest
