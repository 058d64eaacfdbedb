// The profile's level lists: snapshot and restore, the two resets, and the
// starting levels chosen from the content's skill levels.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "data/json/JSONObject.h"
#include "data/json/JSONParser.h"
#include "game/play/PhraseLevels.h"
#include "game/play/SongFlowPorts.h"
#include "game/play/SongSaves.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

using gameworld::Model;
using gameworld::Property;

// Makes the XML of a keyed property, which holds one value per string key. No default value is
// written, unlike the Property helper, whose last argument gives one. Name and type go into the
// attributes unescaped, so they must hold no quotes or angle brackets.
std::string Assoc(uint32_t id, const char* name, const char* type) {
    return "<property id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" + type +
           "\"><trait value=\"Mutable\"/></property>";
}

// A text that does not parse marks the test as failed, prints itself and gives an empty pointer.
// EXPECT is used because the ASSERT macros return without a value, which a function with a result
// cannot do.
JSONObjectPtr Parse(const std::string& text) {
    const char* cursor = text.c_str();
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    EXPECT_NE(value, nullptr) << text;
    return value != nullptr ? JSONObjectPtr(value->AsObject()) : JSONObjectPtr();
}

// Stands in for the game's data access. Every getter hands back a field that the fixture or a test
// has set, so a test can swap the profile, its JSON or the content root between two calls. Only
// player 0 has a profile; any other index gets null.
class LevelsData : public ITQResultsData {
public:
    tun::EntityManager* GetEntityManager() override { return entities; }
    tun::FlatModelManager* GetFlatModelManager() override { return models; }
    tun::Entity* GetProfileEntity(int32_t player) override {
        return player == 0 ? profile : nullptr;
    }
    JSONObjectPtr GetProfileObject(int32_t player) override {
        return player == 0 ? profileObject : JSONObjectPtr();
    }
    JSONObjectPtr GetStaticRoot() override { return root; }
    tun::EntityManager* entities = nullptr;
    tun::FlatModelManager* models = nullptr;
    // A plain pointer that owns nothing: the fixture's EntityPtr, or a test's own, has to hold the
    // entity for as long as this names it.
    tun::Entity* profile = nullptr;
    JSONObjectPtr profileObject;
    JSONObjectPtr root;
};

class PhraseLevelRecordsTest : public ::testing::Test {
protected:
    // Registers the models, starts the world and only then spawns the entities made from them. A
    // profile with level data is ready afterwards, but with no lists, and its SongSaves reference
    // is left at the empty default.
    void SetUp() override {
        using namespace songsaveprops;
        world.AddModel(Model("Profile", 0x7E73001,
                             Property(songsaveprops::kContainer, "SongSaves", "EntityRef", "") +
                                 Property(levellistprops::kContainer, "Levels", "EntityRef", "")));
        world.AddModel(Model("LevelData", levellistprops::kContainerModel,
                             Assoc(levellistprops::kCurrentLists, "CurrentLists", "AssocEntityRef") +
                                 Assoc(levellistprops::kReferenceLists, "ReferenceLists", "AssocEntityRef")));
        world.AddModel(Model("LevelList", levellistprops::kListModel, Assoc(levellistprops::kValues, "Values", "AssocFloat32")));
        world.AddModel(Model("SongSaves", songsaveprops::kContainerModel,
                             Assoc(kSongEntities, "Songs", "AssocEntityRef")));
        world.AddModel(Model("SongSave", kSongModel,
                             Property(kSongId, "SongId", "String", "") +
                                 Property(kDisplayText, "DisplayText", "String", "") +
                                 Assoc(kPhraseEntities, "Phrases", "AssocEntityRef")));
        world.AddModel(Model("PhraseSave", kPhraseModel,
                             Property(kPhraseName, "Name", "String", "") +
                                 Property(kHighestLevel, "Highest", "UInt32", "0") +
                                 Property(kCurrentLevel, "Current", "UInt32", "0") +
                                 Property(kCounter, "Counter", "SInt32", "0")));
        world.Start();
        profile = world.Spawn("Profile");
        container = world.Spawn("LevelData");
        // The id needs a variable of its own because SetPropertyValue takes the address of the
        // value, with the data type beside it.
        const tun::EntityID id = container->GetID();
        profile->SetPropertyValue(levellistprops::kContainer, &id, tun::kEntityRefDataType);
        data.entities = world.entities.Get();
        data.models = world.models.Get();
        data.profile = profile.Get();
        // The total play count of 4 lies between the limits used in the "play counts" case: too
        // few for a minimum of 5, too many for a maximum of 3.
        data.profileObject = Parse(R"({"SongsSave": {"SongTable": [{"PlayedCount": 4}]}})");
    }

    // Stores each value under its decimal index as key, so {3, 2} becomes "0" = 3 and "1" = 2,
    // then enters the list's id in the container's current lists under the given arrangement key.
    // The list is filled before the container refers to it.
    tun::Entity* AddList(const char* key, const std::vector<float>& values) {
        tun::EntityPtr list = world.Spawn("LevelList");
        for (size_t i = 0; i < values.size(); ++i)
            list->SetPropertyValueByKey(levellistprops::kValues, tov::utf8string(std::to_string(i).c_str()),
                                        &values[i], tun::Float32Type::kDataType);
        const tun::EntityID id = list->GetID();
        container->SetPropertyValueByKey(levellistprops::kCurrentLists, tov::utf8string(key), &id,
                                         tun::kEntityRefDataType);
        return list.Get();
    }

    // Reads the values back by counting up from "0", not in the order of the key list, which is
    // used for its length only. Each value starts at -1 so that a read that stores nothing stands
    // out in a comparison. A null list gives an empty vector.
    static std::vector<float> Values(tun::Entity* list) {
        std::vector<float> out;
        if (list == nullptr) return out;
        tun::PropertyKeyList keys;
        list->GetPropertyKeys(levellistprops::kValues, keys);
        for (size_t i = 0; i < keys.size(); ++i) {
            float value = -1.0f;
            list->GetPropertyValueByKey(levellistprops::kValues, tov::utf8string(std::to_string(i).c_str()),
                                        &value, tun::Float32Type::kDataType);
            out.push_back(value);
        }
        return out;
    }

    // Counts on the container spawned in SetUp, whatever profile the data names at the time.
    size_t KeyCount(uint32_t property) {
        tun::PropertyKeyList keys;
        container->GetPropertyKeys(property, keys);
        return keys.size();
    }

    // Declared first so that it is destroyed last: members go in reverse order, and the entity
    // handles below must be released while the world still exists.
    gameworld::World world;
    tun::EntityPtr profile;
    tun::EntityPtr container;
    LevelsData data;
};

TEST_F(PhraseLevelRecordsTest, StartingLevelsFollowTheFirstSkillLevelThatPasses) {
    // The skill vector expected from these two lists is the smallest value at each index: min(3,
    // 1.5) = 1.5, min(2, 4) = 2, and 9 at index 2, which only "lead" has.
    AddList("lead", {3.0f, 2.0f, 9.0f});
    AddList("bass", {1.5f, 4.0f});
    // Skill vector: {1.5, 2.0, 9.0}.
    struct Case {
        const char* name;
        const char* levels;
        std::vector<float> expected;  // empty: no list made
    };
    // The entries are tried by ValidationOrder, not by their place in the text: the second case
    // lists order 2 first, yet order 1 has to be refused before it is chosen. With equal orders
    // the first one listed wins, which is why "no constraints" expects B's {5}. Both play count
    // limits are inclusive, as 4 plays pass a minimum and a maximum of 4.
    const Case cases[] = {
        {">= 1.5 passes at 1.5",
         R"([{"ValidationOrder": 1, "DefinitionId": "A",
              "ProfileConstraint": {"Operation": ">=", "Value": 1.5, "LevelId": 0}}])",
         {1.0f, 2.0f}},
        {">= 2 refused at 1.5, the next order chosen",
         R"([{"ValidationOrder": 2, "DefinitionId": "B"},
             {"ValidationOrder": 1, "DefinitionId": "A",
              "ProfileConstraint": {"Operation": ">=", "Value": 2, "LevelId": 0}}])",
         {5.0f}},
        {">= 2 passes at index 1 (2.0)",
         R"([{"ValidationOrder": 1, "DefinitionId": "A",
              "ProfileConstraint": {"Operation": ">=", "Value": 2, "LevelId": 1}}])",
         {1.0f, 2.0f}},
        {"LevelId past the vector is refused",
         R"([{"ValidationOrder": 1, "DefinitionId": "A",
              "ProfileConstraint": {"Operation": ">", "Value": 0, "LevelId": 7}}])",
         {}},
        {"an unknown operation is refused",
         R"([{"ValidationOrder": 1, "DefinitionId": "A",
              "ProfileConstraint": {"Operation": "=>", "Value": 0, "LevelId": 0}}])",
         {}},
        {"no constraints end the search",
         R"([{"ValidationOrder": 0, "DefinitionId": "B"}, {"ValidationOrder": 0, "DefinitionId": "A"}])",
         {5.0f}},
        {"play counts", R"([{"ValidationOrder": 0, "DefinitionId": "A", "MinSongPlayed": 5},
                            {"ValidationOrder": 1, "DefinitionId": "B", "MaxSongPlayed": 3},
                            {"ValidationOrder": 2, "DefinitionId": "Long", "MinSongPlayed": 4,
                             "MaxSongPlayed": 4}])",
         std::vector<float>(51, 7.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sixty values for the "Long" definition, more than a list takes: the case expects 51 of
        // them, the keys 0 to 50.
        std::string long60 = "[";
        for (int i = 0; i < 60; ++i) long60 += i == 0 ? "7" : ", 7";
        long60 += "]";
        data.root = Parse(std::string(R"({"ArrangementsPDT": {"PlayerSkillLevels": )") + c.levels +
                          R"(, "InitialDefinitions": {"A": [1, 2], "B": [5], "Long": )" + long60 +
                          "}}}");
        // "rhythm" has no list of its own when this is called; "lead" and "bass" are the lists
        // that supply the skill vector.
        tun::Entity* list = TQPhraseLevels::AssignStartingLevels(data, profile->GetID(), "rhythm");
        // Checked apart from the values because Values gives an empty vector for a null list as
        // well, so the next line alone could not tell a missing list from an empty one.
        EXPECT_EQ(list != nullptr, !c.expected.empty());
        EXPECT_EQ(Values(list), c.expected);
        // Starts at 0 so that a failed read below cannot match the list's id by chance.
        tun::EntityID id = 0;
        if (list != nullptr) {
            container->GetPropertyValueByKey(levellistprops::kCurrentLists, tov::utf8string("rhythm"), &id,
                                             tun::kEntityRefDataType);
            EXPECT_EQ(id, list->GetID());
            // The new list is taken out before the next case, first the container's reference and
            // then the entity, so that no reference outlives it. Left in, {1, 2} from the first
            // case would be a third current list, and the cases would no longer start from the
            // same skill vector.
            container->RemovePropertyKey(levellistprops::kCurrentLists, tov::utf8string("rhythm"));
            world.entities->RemoveEntity(list);
        }
    }
}

TEST_F(PhraseLevelRecordsTest, TheDifficultyMapsAreTheCurrentLevelListsOfTheProfile) {
    const tun::EntityID id = profile->GetID();
    EXPECT_EQ(TQPhraseLevels::ProfileOfKey(TQPhraseLevels::ProfileKeyOf(id)), id);
    // An id with its top bit set and values in both 32-bit halves: a key that kept only the lower
    // half, or lost the sign bit, would not give it back.
    const tun::EntityID wide = 0x8000000500000007ull;
    EXPECT_EQ(TQPhraseLevels::ProfileOfKey(TQPhraseLevels::ProfileKeyOf(wide)), wide);

    std::vector<std::pair<std::string, float>> entries;
    EXPECT_FALSE(TQPhraseLevels::ReadLevelList(data, id, "lead", entries)) << "no list yet";
    TQArray<float> values;
    // The values are 0.5, 1.5 and so on up to 59.5, with index 1 then made NaN. Of the 60, the
    // keys 0 to 50 make 51, and without the NaN 50 entries are left to read.
    for (int i = 0; i < 60; ++i) values.push_back(float(i) + 0.5f);
    values[1] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(TQPhraseLevels::WriteLevelList(data, id, "lead", values));
    ASSERT_TRUE(TQPhraseLevels::ReadLevelList(data, id, "lead", entries));
    EXPECT_EQ(entries.size(), 50u) << "keys 0 to 50, the value that is no number passed over";
    const std::vector<float> stored = Values(TQPhraseLevels::GetArrangementLevels(data, id, "lead"));
    ASSERT_GE(stored.size(), 1u);
    EXPECT_FLOAT_EQ(stored[0], 0.5f);
    // "lead" went into the container the profile already had, so that container now holds exactly
    // one list.
    EXPECT_EQ(KeyCount(levellistprops::kCurrentLists), 1u);

    // A profile without its level data gets the container with the list.
    tun::EntityPtr fresh = world.Spawn("Profile");
    // Player 0's entity and the id passed below now both name the fresh profile, whose level data
    // reference is still empty.
    data.profile = fresh.Get();
    ASSERT_TRUE(TQPhraseLevels::WriteLevelList(data, fresh->GetID(), "bass", values));
    EXPECT_TRUE(TQPhraseLevels::ReadLevelList(data, fresh->GetID(), "bass", entries));
    // "lead" was written for the other profile only, so finding it here would mean that the two
    // share a container.
    EXPECT_FALSE(TQPhraseLevels::ReadLevelList(data, fresh->GetID(), "lead", entries));
    // The data goes back to the fixture's profile because it holds a plain pointer, while the
    // handle in fresh ends with this test.
    data.profile = profile.Get();
}

TEST_F(PhraseLevelRecordsTest, NoStartingLevelsWithoutPlaysOrLists) {
    // An entry with no constraint at all, so the content itself gives no ground for refusal, and a
    // null result has to come from the profile's side.
    data.root = Parse(R"({"ArrangementsPDT": {"PlayerSkillLevels": [{"DefinitionId": "A"}],
                                               "InitialDefinitions": {"A": [1]}}})");
    EXPECT_EQ(TQPhraseLevels::AssignStartingLevels(data, profile->GetID(), "lead"), nullptr)
        << "no lists: no skill vector";
    // With a list present there is a skill vector, which leaves the play count as the one reason
    // for the second null.
    AddList("lead", {2.0f});
    data.profileObject = Parse(R"({"SongsSave": {"SongTable": [{"PlayedCount": 0}]}})");
    EXPECT_EQ(TQPhraseLevels::AssignStartingLevels(data, profile->GetID(), "bass"), nullptr)
        << "a total play count of 0";
}

TEST_F(PhraseLevelRecordsTest, ResetToHighestWithoutASnapshotKeepsTheListsAndRaisesPhrases) {
    // Two zeros before the first value above zero, which is the 2 that CountLeadingZeroLevels must
    // give further down.
    AddList("lead", {0.0f, 0.0f, 3.0f});
    TQSongSaves saves(data);
    tov::ID128 song;
    song.FromGUIDString("00112233445566778899AABBCCDDEEFF");
    tun::Entity* save = saves.GetOrCreateSongEntity(0, song);
    // The save is passed on to FindOrCreatePhraseEntity next, so the test has to stop here if
    // there is none.
    ASSERT_NE(save, nullptr);
    tun::Entity* phrase = saves.FindOrCreatePhraseEntity(save, "intro");
    // Three different values, all nonzero, so that the results can be told apart: the reset to
    // highest must give level 12 and counter 0, and the reset to lowest level 0.
    const uint32_t highest = 12, current = 3;
    const int32_t counter = 5;
    phrase->SetPropertyValue(songsaveprops::kHighestLevel, &highest, tun::UInt32Type::kDataType);
    phrase->SetPropertyValue(songsaveprops::kCurrentLevel, &current, tun::UInt32Type::kDataType);
    phrase->SetPropertyValue(songsaveprops::kCounter, &counter, tun::SInt32Type::kDataType);

    // Starts at a value the lists cannot give, so a call that returns true without storing a count
    // is noticed.
    uint32_t zeros = 99;
    EXPECT_TRUE(TQPhraseLevels::CountLeadingZeroLevels(data, 0, "lead", zeros));
    EXPECT_EQ(zeros, 2u);

    // No reference lists exist yet. The call first copies the current lists into them and then
    // restores from that copy, so the list comes out with the values it had, while the phrase's
    // current level rises to its highest.
    TQPhraseLevels::ResetToHighest(data, 0);
    EXPECT_EQ(KeyCount(levellistprops::kReferenceLists), 1u) << "the snapshot was made first";
    EXPECT_EQ(Values(TQPhraseLevels::GetArrangementLevels(data, profile->GetID(), "lead")),
              (std::vector<float>{0.0f, 0.0f, 3.0f}));
    uint32_t level = 0;
    int32_t count = -1;
    phrase->GetPropertyValue(songsaveprops::kCurrentLevel, &level, tun::UInt32Type::kDataType);
    phrase->GetPropertyValue(songsaveprops::kCounter, &count, tun::SInt32Type::kDataType);
    EXPECT_EQ(level, 12u);
    EXPECT_EQ(count, 0);

    // Empties the current lists, so the leading zero count has nothing to read and returns false.
    // The reference lists have to survive this call, since the last step restores from them.
    TQPhraseLevels::ResetToLowest(data, 0);
    phrase->GetPropertyValue(songsaveprops::kCurrentLevel, &level, tun::UInt32Type::kDataType);
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(KeyCount(levellistprops::kCurrentLists), 0u);
    EXPECT_FALSE(TQPhraseLevels::CountLeadingZeroLevels(data, 0, "lead", zeros));

    // The snapshot is kept: a change of the lists after it is not copied.
    AddList("lead", {9.0f});
    // The reference lists are there already, so they are not made anew: {9} is replaced by the {0,
    // 0, 3} copied at the first reset.
    TQPhraseLevels::ResetToHighest(data, 0);
    EXPECT_EQ(Values(TQPhraseLevels::GetArrangementLevels(data, profile->GetID(), "lead")),
              (std::vector<float>{0.0f, 0.0f, 3.0f}));
}

}  // namespace
