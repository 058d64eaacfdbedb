// The riff games' actions: the best phrase level kept on the phrase
// entity, and the play-next records of the practised section marked done.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/play/ArrangementProgress.h"
#include "game/play/ChartRecords.h"
#include "game/play/PlayNextItems.h"
#include "game/play/RiffActions.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

using gameworld::Model;
using gameworld::Property;
using namespace riffactionprops;

// Fixture with a small entity world. Both models are added before Start, and the tests spawn their
// entities from them afterwards. The defaults are part of what is tested: Level and Highest begin
// at 4294967295, which the tests read as no level, while Top begins at 0 and both Booleans at
// false.
class RiffActionTest : public ::testing::Test {
protected:
    RiffActionTest() {
        world.AddModel(Model("Phrase", 0x7E72001,
                             Property(kPhraseLevel, "Level", "UInt32", "4294967295") +
                                 Property(kPhraseHighest, "Highest", "UInt32", "4294967295") +
                                 Property(kPhraseMaximum, "Top", "UInt32", "0")));
        world.AddModel(Model("PlayNext", 0x7E72002,
                             Property(playnextids::kSuccessfulPerformance, "SuccessfulPerformance", "Boolean", "false") +
                                 Property(playnextids::kCleaned, "Cleaned", "Boolean", "false")));
        world.Start();
    }
    // The status is checked here, so a failed read fails the test even when the value left in
    // place happens to match what the caller expects.
    static uint32_t Read(tun::Entity& entity, uint32_t id) {
        uint32_t value = 0;
        EXPECT_EQ(entity.GetPropertyValue(id, &value, tun::UInt32Type::kDataType), 0);
        return value;
    }
    static bool ReadBool(tun::Entity& entity, uint32_t id) {
        bool value = false;
        EXPECT_EQ(entity.GetPropertyValue(id, &value, tun::BooleanType::kDataType), 0);
        return value;
    }

    gameworld::World world;
};

// Each row spawns its own phrase entity, so Highest and Top start from the model's defaults every
// time. The larger level wins: 5 stays over 3, and 3 replaces 2. The stored kNone is the largest
// unsigned value, so a plain unsigned maximum would keep it over 3; it has to count as nothing
// stored.
TEST_F(RiffActionTest, TheBestLevelIsKeptAndNoneWritesNothing) {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    const struct {
        uint32_t stored;
        int32_t level;
        uint32_t kept;
    } cases[] = {{kNone, 3, 3}, {5, 3, 5}, {2, 3, 3}, {4, -1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " then " + std::to_string(c.level));
        tun::EntityPtr phraseEntity = world.Spawn("Phrase");
        phraseEntity->SetPropertyValue(kPhraseLevel, &c.stored, tun::UInt32Type::kDataType);
        TQChartPhrase phrase;
        phrase.maxDifficulty = 7;
        TQPhraseState levels;
        levels.currentLevel = c.level;
        levels.highestLevel = c.level;
        TQRiffFreeSpeedAction action;
        action.keepLevels = true;
        action.OnPhrase(0, phrase, levels, phraseEntity.Get());
        EXPECT_EQ(Read(*phraseEntity, kPhraseLevel), c.kept);
        // Top is the proof that level -1 writes nothing: a -1 written to Highest would read back
        // as kNone too, but the maximum of 7 would show here.
        EXPECT_EQ(Read(*phraseEntity, kPhraseMaximum), c.level == -1 ? 0u : 7u);
        EXPECT_EQ(Read(*phraseEntity, kPhraseHighest), c.level == -1 ? kNone : uint32_t(c.level));
    }
}

// Both actions run on one entity. The accelerator's action, with keepLevels left at its default,
// must leave Level at 0xFFFFFFFF, and the leveller's then stores 2 over it without touching Top.
TEST_F(RiffActionTest, LevelsStayUntouchedUnlessKeptAndTheLevellerWritesNoMaximum) {
    tun::EntityPtr phraseEntity = world.Spawn("Phrase");
    TQChartPhrase phrase;
    phrase.maxDifficulty = 7;
    TQPhraseState levels;
    levels.currentLevel = levels.highestLevel = 2;
    TQRiffAcceleratorAction notKept;
    notKept.OnPhrase(0, phrase, levels, phraseEntity.Get());
    EXPECT_EQ(Read(*phraseEntity, kPhraseLevel), 0xFFFFFFFFu);
    TQRiffLevellerAction leveller;
    leveller.keepLevels = true;
    leveller.OnPhrase(0, phrase, levels, phraseEntity.Get());
    EXPECT_EQ(Read(*phraseEntity, kPhraseLevel), 2u);
    EXPECT_EQ(Read(*phraseEntity, kPhraseMaximum), 0u);
}

// Stands in for the record lookup. Each key is logged before the search, so keys without a record
// are seen too, and a record is handed out to player 1 alone.
struct PlayNext : ITQPlayNextRecords {
    tun::Entity* FindPlayNextRecord(int32_t player, const tov::ID128&, const char* key) override {
        asked.push_back(key);
        auto found = records.find(key);
        return player == 1 && found != records.end() ? found->second.Get() : nullptr;
    }
    std::map<std::string, tun::EntityPtr> records;
    std::vector<std::string> asked;
};

TEST_F(RiffActionTest, ACompletedExerciseMarksThePlayNextRecordsOfItsSection) {
    tov::ID128 song;
    ASSERT_TRUE(song.FromGUIDString("00112233445566778899AABBCCDDEEFF"));
    const std::string id = song.ToString().c_str();
    PlayNext playNext;
    // Only the accelerator's key has a record, although the action is the leveller's. The lookups
    // for the other two return null and must be passed over without stopping the rest.
    playNext.records["RiffAccelerator_Section(" + id + ",verse:2)"] = world.Spawn("PlayNext");
    TQRiffLevellerAction action;
    action.playerIndex = 1;
    action.SetSongId(song);
    action.SetPlayNextRecords(&playNext);
    action.SetPractisedSection("verse", 2);
    action.End();
    EXPECT_TRUE(playNext.asked.empty()) << "nothing before the exercise is completed";
    action.completed = true;
    action.End();
    // The whole vector is compared, so the order of the three keys counts as well as their text.
    EXPECT_EQ(playNext.asked,
              (std::vector<std::string>{"RiffFreeSpeed_Section(" + id + ",verse:2)",
                                        "RiffAccelerator_Section(" + id + ",verse:2)",
                                        "RiffLeveller_Section(" + id + ",verse:2)"}));
    tun::Entity& record = *playNext.records.begin()->second;
    EXPECT_TRUE(ReadBool(record, playnextids::kSuccessfulPerformance));
    EXPECT_TRUE(ReadBool(record, playnextids::kCleaned));
}

}  // namespace
