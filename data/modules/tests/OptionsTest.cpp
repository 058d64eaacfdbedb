// The players' options on a started database: typed reads and writes, the
// defaults with the players' templates, the reset, the section's
// registration and the "options" script table.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "data/database/DatabaseScriptTable.h"
#include "data/json/JSON.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQOptions.h"
#include "data/tests/Database/DatabaseTestSupport.h"
#include "data/tests/Support/LuaSnippet.h"

namespace {

// The parser takes the address of its cursor, so it gets a local copy and the caller's pointer
// stays where it was. SetUp checks the result against null before it installs the defaults.
JSONValuePtr ParseOptions(const char* json) {
    const char* cursor = json;
    return JSONParseText(&cursor, nullptr);
}

std::string OptionsText(const JSONValue* value) {
    if (value == nullptr) return "<none>";
    tov::utf8string text;
    JSONWriteToString(value, text);
    std::string compact;
    // The filter looks at single characters and knows nothing of quotes, so blanks inside string
    // values go too: "a b" comes out as "ab". That does no harm when the same record is compared
    // with itself, but two values that differ only in spacing would look equal.
    for (char c : std::string(text.c_str()))
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') compact += c;
    return compact;
}

// Records the mixer applications the script table asks for.
class MixerLog final : public TQSessionPortDefaults {
public:
    // Only logs the player index, in call order. The script test compares the whole list, so an
    // extra application shows as clearly as a lost one.
    void ApplyMixerOptions(int32_t player) override { applied.push_back(player); }
    std::vector<int32_t> applied;
};

// Googletest builds a new fixture object for each test, so each one starts its own database and no
// option written by one test is there for the next. The TQOptions calls take a player index and no
// database; they act on the one the rig has started.
class Options : public testing::Test {
protected:
    // Runs once per suite, before the first fixture exists, and the shutdown runs after the last
    // one is gone. OptionsScript inherits both functions, so its suite has its own startup and
    // shutdown.
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }

    void SetUp() override {
        // A fatal failure here leaves SetUp at once, which matters because the lines below
        // dereference the rig's database.
        ASSERT_TRUE(rig.Start());
        // The base values hold for both players, and "PlayerTemplates" is indexed by player.
        // Template 0 is empty, so player 0 gets "Guitar" and 80. Template 1 names two options, so
        // player 1 gets "Bass" and 70 but still the base "NoiseFloor" of -60.
        const JSONValuePtr defaults = ParseOptions(R"({
            "MusicVolume": 80, "LeftHandGuitar": false, "GuitarClass": "Guitar",
            "NoiseFloor": -60,
            "PlayerTemplates": [{}, {"GuitarClass": "Bass", "MusicVolume": 70}]})");
        ASSERT_TRUE(defaults != nullptr);
        // These are the shared defaults under the database root. A player's own values live in the
        // "Options" member of that player's profile, and stay without these until
        // ApplyOptionDefaults is called for the player.
        rig.database->GetRoot()->SetPath("Options", defaults);
    }

    // Gives the live record, not a snapshot: members set through it are seen by the next TQOptions
    // read.
    JSONObjectPtr Record(int32_t player) { return TQOptions::GetOptionsRecord(player); }

    dbtest::DataFolder folder;
    dbtest::FakeEnvironment environment;
    // Declared after the environment because it is built with the environment's address. Members
    // are destroyed in reverse order, so the rig also goes first, while the environment is still
    // there.
    dbtest::DatabaseRig rig{&environment};
};

TEST_F(Options, TypedReadsKeepTheirOutputOnAMismatch) {
    JSONObjectPtr record = Record(0);
    ASSERT_TRUE(record != nullptr);
    // Written straight into the record, so the stored number keeps its fraction and the conversion
    // is left to the typed read.
    record->SetNumberMember(JSONKey::Intern("Volume"), 2.75);
    record->SetStringMember(JSONKey::Intern("Mode"), "WINDOWED");
    int32_t integer = -1;
    EXPECT_TRUE(TQOptions::GetPlayerOption(0, "Volume", integer));
    // The fraction is cut off, not rounded: 2.75 reads as 2, where rounding would give 3.
    EXPECT_EQ(integer, 2);
    float real = 5.0f;
    EXPECT_FALSE(TQOptions::GetPlayerOption(0, "Mode", real));
    // "Mode" holds a string, so the float read fails and leaves the 5.0 alone. Callers can
    // therefore put a fallback in the variable and ignore the result.
    EXPECT_EQ(real, 5.0f);
    // Starts as true because a read that cleared its output on failure would leave false, and that
    // would show.
    bool flag = true;
    EXPECT_FALSE(TQOptions::GetPlayerOption(0, "Missing", flag));
    EXPECT_TRUE(flag);
    tov::utf8string text("kept");
    // "Mode" was written for player 0 only, so the same name fails for player 2.
    EXPECT_FALSE(TQOptions::GetPlayerOption(2, "Mode", text));
    EXPECT_STREQ(text.c_str(), "kept");
    EXPECT_EQ(TQOptions::GetPlayerOptionType(0, "Mode"), kJSONTypeString);
    EXPECT_EQ(TQOptions::GetPlayerOptionType(0, "Volume"), kJSONTypeNumber);
    // -1 is the answer both for a member that is not there and, on the next line, for a player
    // with no such option. It cannot tell the two apart.
    EXPECT_EQ(TQOptions::GetPlayerOptionType(0, "Missing"), -1);
    EXPECT_EQ(TQOptions::GetPlayerOptionType(5, "Mode"), -1);
    // A writer replaces a member of another type.
    TQOptions::SetPlayerOption(0, "Mode", true);
    EXPECT_EQ(TQOptions::GetPlayerOptionType(0, "Mode"), kJSONTypeBoolean);
    // The braces fix the argument type as int32_t. "Count" did not exist before, so the setter
    // creates members as well as replacing them.
    TQOptions::SetPlayerOption(0, "Count", int32_t{7});
    EXPECT_TRUE(TQOptions::GetPlayerOption(0, "Count", integer));
    EXPECT_EQ(integer, 7);
}

// The record is held between reads: each way of putting another record in
// its place is read at once.
TEST_F(Options, ReadsFollowTheRecordWhenTheProfileOrItsOptionsAreReplaced) {
    // Builds a new record on each call, so every replacement below is a different object and not
    // an edit of the one already held.
    auto options = [](bool left) {
        JSONObjectPtr record(new JSONObject());
        record->SetBoolMember(JSONKey::Intern("LeftHandGuitar"), left);
        return record;
    };
    auto profileWith = [&](bool left) {
        JSONObjectPtr profile(new JSONObject());
        // The temporary that options() returns lives until the end of this statement, so its raw
        // pointer stays valid while SetMember runs.
        profile->SetMember(JSONKey::Intern("Options"), JSONValuePtr(options(left).Get()));
        return profile;
    };
    // Has three answers so that a missing option is not taken for a false one: "none" means the
    // read failed, "right" that it found false.
    auto left = [] {
        bool value = false;
        return TQOptions::GetPlayerOption(0, "LeftHandGuitar", value) ? (value ? "left" : "right")
                                                                      : "none";
    };
    JSONObjectPtr profile = rig.database->GetProfile(0);
    ASSERT_TRUE(profile != nullptr);
    profile->SetMember(JSONKey::Intern("Options"), JSONValuePtr(options(true).Get()));
    EXPECT_STREQ(left(), "left");
    EXPECT_STREQ(left(), "left") << "read again from the held record";
    // Another "Options" record.
    profile->SetMember(JSONKey::Intern("Options"), JSONValuePtr(options(false).Get()));
    // Each step changes the expected answer from the one before, so a read served from the earlier
    // record would fail here with "left".
    EXPECT_STREQ(left(), "right");
    // "Options" removed.
    profile->RemoveMember(JSONKey::Intern("Options"));
    EXPECT_STREQ(left(), "none");
    profile->SetMember(JSONKey::Intern("Options"), JSONValuePtr(options(true).Get()));
    EXPECT_STREQ(left(), "left");
    // Another profile in the player's place while the first lives on.
    JSONArray* profiles = JSONGetArrayAtPath("Persistent.Profiles", rig.database->GetTree());
    ASSERT_TRUE(profiles != nullptr);
    // Only slot 0 of the list changes. The local variable still owns the first profile, whose
    // options say "left", so "right" can come only from following the list.
    ASSERT_TRUE(profiles->SetAt(JSONValuePtr(profileWith(false).Get()), 0));
    EXPECT_STREQ(left(), "right");
    // The first one back, then a new one with none left holding the old.
    ASSERT_TRUE(profiles->SetAt(JSONValuePtr(profile.Get()), 0));
    EXPECT_STREQ(left(), "left");
    // Gives up the test's own reference before the slot is overwritten. With it still held, the
    // next step would only repeat the earlier case in which the old profile lives on.
    profile = nullptr;
    ASSERT_TRUE(profiles->SetAt(JSONValuePtr(profileWith(false).Get()), 0));
    EXPECT_STREQ(left(), "right");
    // A new list of profiles.
    JSONArrayPtr list(new JSONArray());
    // The new list says "left" while the profile in the old list says "right", so the answer tells
    // which list was read.
    list->Append(JSONValuePtr(profileWith(true).Get()));
    JSONObject* persistent = JSONGetObjectAtPath("Persistent", rig.database->GetTree());
    ASSERT_TRUE(persistent != nullptr);
    persistent->SetMember(JSONKey::Intern("Profiles"), JSONValuePtr(list.Get()));
    // Compares addresses: the path must lead to this very list, otherwise the read below would
    // prove nothing about it.
    ASSERT_EQ(JSONGetArrayAtPath("Persistent.Profiles", rig.database->GetTree()), list.Get());
    EXPECT_STREQ(left(), "left");
    list = nullptr;
    persistent->SetMember(JSONKey::Intern("Profiles"), JSONValuePtr(new JSONArray()));
    // The list exists but has no element 0, so the read fails and does not fall back on the record
    // used last.
    EXPECT_STREQ(left(), "none");
}

TEST_F(Options, DefaultsFillOnlyWhatIsMissingAndTheResetRestores) {
    TQOptions::ApplyOptionDefaults(0);
    // Taken after the first application. Applying the defaults again must give the same text, so
    // the call can be repeated freely.
    const std::string first = OptionsText(Record(0));
    TQOptions::ApplyOptionDefaults(0);
    EXPECT_EQ(OptionsText(Record(0)), first);
    // 12 differs from the default of 80, so an application that overwrote present values would be
    // noticed. "OwnOption" has no default at all.
    TQOptions::SetPlayerOption(0, "MusicVolume", 12.0f);
    TQOptions::SetPlayerOption(0, "OwnOption", "mine");
    TQOptions::ApplyOptionDefaults(0);
    float volume = 0.0f;
    ASSERT_TRUE(TQOptions::GetPlayerOption(0, "MusicVolume", volume));
    EXPECT_EQ(volume, 12.0f);
    // The reset puts back what the defaults name, so the volume goes from 12 to 80. It does not
    // empty the record: "OwnOption" survives because no default covers it.
    TQOptions::ResetPlayerOptions(0);
    ASSERT_TRUE(TQOptions::GetPlayerOption(0, "MusicVolume", volume));
    EXPECT_EQ(volume, 80.0f);
    tov::utf8string own;
    EXPECT_TRUE(TQOptions::GetPlayerOption(0, "OwnOption", own));
    EXPECT_STREQ(own.c_str(), "mine");
}

TEST_F(Options, PlayerOneTakesItsTemplate) {
    TQOptions::ApplyOptionDefaults(1);
    tov::utf8string guitarClass;
    ASSERT_TRUE(TQOptions::GetPlayerOption(1, "GuitarClass", guitarClass));
    EXPECT_STREQ(guitarClass.c_str(), "Bass");
    float volume = 0.0f;
    ASSERT_TRUE(TQOptions::GetPlayerOption(1, "MusicVolume", volume));
    EXPECT_EQ(volume, 70.0f);
    // Reuses the variable that holds 70, so -60 must come from this read. The template does not
    // name the option, so the base value is used.
    ASSERT_TRUE(TQOptions::GetPlayerOption(1, "NoiseFloor", volume));
    EXPECT_EQ(volume, -60.0f);
    // Applied after player 1 on purpose: "Guitar" shows that filling in player 1's template did
    // not change the shared defaults.
    TQOptions::ApplyOptionDefaults(0);
    ASSERT_TRUE(TQOptions::GetPlayerOption(0, "GuitarClass", guitarClass));
    EXPECT_STREQ(guitarClass.c_str(), "Guitar");
}

TEST_F(Options, AGuitarIsSelectedByItsKeyWhenItHasAHeadstockStyle) {
    // The peg style decides the stored type: "Split" becomes "3+3" and "Inline" becomes
    // "6-IN-LINE". "Plain" has no style and so cannot be selected.
    rig.database->GetRoot()->SetPath("Guitars.Entries", ParseOptions(R"([
        {"Key":"Junior","HeadstockPegStyle":"Split"},
        {"Key":"Westmoor","HeadstockPegStyle":"Inline"},
        {"Key":"Plain"}])"));
    TQOptions::ApplyOptionDefaults(1);
    // The rows run in order on the same player and depend on each other. "Westmoor" and "Junior"
    // are taken; the last three have no style, the wrong case or no entry, and each leaves the
    // "Junior" choice in place. Moving a row changes what the later ones must expect.
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {{"Westmoor", "Westmoor 6-IN-LINE"},
                 {"Junior", "Junior 3+3"},
                 {"Plain", "Junior 3+3"},
                 {"junior", "Junior 3+3"},
                 {"Missing", "Junior 3+3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        TQSelectPlayerGuitar(c.key, 1);
        tov::utf8string key;
        tov::utf8string type;
        ASSERT_TRUE(TQOptions::GetPlayerOption(1, "GuitarKey", key));
        ASSERT_TRUE(TQOptions::GetPlayerOption(1, "GuitarTypeMP", type));
        EXPECT_EQ(std::string(key.c_str()) + " " + type.c_str(), c.expected);
    }
    tov::utf8string untouched;
    // The selections were all made for player 1, so player 0 must still have no "GuitarKey".
    EXPECT_FALSE(TQOptions::GetPlayerOption(0, "GuitarKey", untouched));
    // A null key only has to return; nothing is checked after it.
    TQSelectPlayerGuitar(nullptr, 1);
}

TEST_F(Options, ABassIsSelectedByItsKeyIntoTheBassOptionsOnly) {
    // The same two peg styles as for guitars, but a bass selection turns them into "2+2" and
    // "4-IN-LINE".
    rig.database->GetRoot()->SetPath("Guitars.Entries", ParseOptions(R"([
        {"Key":"Lowrider","HeadstockPegStyle":"Inline","GuitarClass":"Bass"},
        {"Key":"Anvil","HeadstockPegStyle":"Split","GuitarClass":"Bass"},
        {"Key":"Bare","GuitarClass":"Bass"}])"));
    TQOptions::ApplyOptionDefaults(1);
    // The guitar selection accepts an entry of class "Bass"; it goes by key and peg style. This
    // gives player 1 guitar options that the bass selections below could disturb.
    TQSelectPlayerGuitar("Anvil", 1);
    // Order matters here too: the last three keys are refused and keep what the "Anvil" row
    // stored.
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {{"Lowrider", "Lowrider 4-IN-LINE"},
                 {"Anvil", "Anvil 2+2"},
                 {"Bare", "Anvil 2+2"},
                 {"anvil", "Anvil 2+2"},
                 {"Missing", "Anvil 2+2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        TQSelectPlayerBass(c.key, 1);
        tov::utf8string key;
        tov::utf8string style;
        ASSERT_TRUE(TQOptions::GetPlayerOption(1, "GuitarBassKey", key));
        ASSERT_TRUE(TQOptions::GetPlayerOption(1, "BassStyle", style));
        EXPECT_EQ(std::string(key.c_str()) + " " + style.c_str(), c.expected);
    }
    // The guitar's own options stay as the guitar set them.
    tov::utf8string guitarKey;
    tov::utf8string guitarType;
    ASSERT_TRUE(TQOptions::GetPlayerOption(1, "GuitarKey", guitarKey));
    ASSERT_TRUE(TQOptions::GetPlayerOption(1, "GuitarTypeMP", guitarType));
    // "Anvil" is "Split", so the guitar side says "3+3" while the bass side says "2+2" for the
    // same key. A bass selection that wrote to the guitar's options would show up as the wrong
    // suffix.
    EXPECT_EQ(std::string(guitarKey.c_str()) + " " + guitarType.c_str(), "Anvil 3+3");
    TQSelectPlayerBass(nullptr, 1);
}

TEST_F(Options, TheSectionIsRegisteredOnceAndKeepsARecord) {
    // Written before the section is registered, so a registration that put a fresh record in place
    // would lose it.
    TQOptions::SetPlayerOption(0, "Kept", true);
    TQOptions::RegisterOptionsSection(*rig.database);
    TQOptions::RegisterOptionsSection(*rig.database);
    bool kept = false;
    EXPECT_TRUE(TQOptions::GetPlayerOption(0, "Kept", kept));
    int named = 0;
    // Counts the matches instead of looking for one, because a second registration that added the
    // name again would still pass a plain search.
    for (const tov::utf8string& name : rig.database->GetPersistedProfileMembers())
        named += name == "Options" ? 1 : 0;
    EXPECT_EQ(named, 1);
}

// Adds a Lua state and a recording session port to the started database, so script calls and
// direct TQOptions reads work on the same records.
class OptionsScript : public Options {
protected:
    void SetUp() override {
        // Must come first: it installs the defaults that ApplyOptionDefaults copies to player 0.
        // Without them SetOption would refuse the names used below, as it does "NoSuchOption".
        Options::SetUp();
        TQSetSessionPort(&mixer);
        TQOptions::ApplyOptionDefaults(0);
        state = luaL_newstate();
        luaL_openlibs(state);
        // The global "json" table has to exist before the module is opened, since the scripts
        // reach the functions as json.options.
        lua_newtable(state);
        lua_setglobal(state, "json");
        TQOptions::OpenScriptModule(state);
    }
    void TearDown() override {
        lua_close(state);
        // The port points at a member of this fixture, so it is cleared before that member is
        // destroyed.
        TQSetSessionPort(nullptr);
    }
    std::string Run(const std::string& code) { return jsontest::EvalLuaSnippet(state, code); }

    MixerLog mixer;
    lua_State* state = nullptr;
};

TEST_F(OptionsScript, SetAndGetFollowTheOptionsType) {
    // The rows share one state and run in order: the refused 1 leaves "LeftHandGuitar" false, then
    // true is stored and read back. "MusicVolume" still reads 80.0 after text, NaN, infinity and
    // two bad player arguments. The inner parentheses cut each call to exactly one value, nil if
    // it returns none, so tostring always has an argument.
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return tostring((json.options.SetOption(0, 'LeftHandGuitar', 1)))", "nil"},
        {"return tostring((json.options.GetOption(0, 'LeftHandGuitar')))", "false"},
        {"return tostring((json.options.SetOption(0, 'LeftHandGuitar', true)))", "true"},
        {"return tostring((json.options.GetOption(0, 'LeftHandGuitar')))", "true"},
        {"return tostring((json.options.SetOption(0, 'MusicVolume', 'loud')))", "nil"},
        {"return tostring((json.options.SetOption(0, 'MusicVolume', 0/0)))", "nil"},
        {"return tostring((json.options.SetOption(0, 'MusicVolume', 1/0)))", "nil"},
        {"return tostring((json.options.SetOption(0, 'GuitarClass', 3)))", "nil"},
        {"return tostring((json.options.SetOption(0, 'NoSuchOption', 3)))", "nil"},
        {"return tostring((json.options.SetOption(0.5, 'MusicVolume', 3)))", "nil"},
        {"return tostring((json.options.SetOption('0', 'MusicVolume', 3)))", "nil"},
        {"return tostring((json.options.GetOption(0, 'MusicVolume')))", "80.0"},
        {"return tostring((json.options.GetOption(0, 'GuitarClass')))", "Guitar"},
        {"return tostring((json.options.GetOption(0, 'NoSuchOption')))", "nil"},
        {"return tostring((json.options.GetOption(3, 'GuitarClass')))", "nil"},
        {"return (pcall(json.options.GetOption, 0, {}))", "false"},
        {"return tostring((json.options.ApplySoundRTPC(0, 'last')))", "last"},
        {"return tostring((json.options.ApplySoundRTPC(1.5, 'last')))", "nil"},
        {"return tostring((json.options.ResetPhraseLevelsToHighest(0, 9)))", "9"},
        {"return tostring((json.options.ResetPhraseLevelsToLowest(0, 8)))", "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Run(c.code), c.expected);
    }
    // One entry from the whole table: ApplySoundRTPC for player 0. The call with player 1.5
    // answers nil and never reaches the port, and storing "LeftHandGuitar" does not touch the
    // mixer either.
    EXPECT_EQ(mixer.applied, (std::vector<int32_t>{0}));
}

TEST_F(OptionsScript, AScriptFloatIsStoredAsTheFloatsValue) {
    EXPECT_EQ(Run("return tostring((json.options.SetOption(0, 'MusicVolume', 0.1)))"), "true");
    double stored = 0.0;
    // Reads the stored double itself. A read into a float would round both candidates to the same
    // value and hide the difference.
    ASSERT_TRUE(JSONGetNumberAtPath("MusicVolume", Record(0), stored));
    // 0.1 has no exact binary form, and narrowing it to float and widening it again gives about
    // 0.1000000015, not the double 0.1.
    EXPECT_EQ(stored, static_cast<double>(0.1f));
    EXPECT_NE(stored, 0.1);
}

TEST_F(OptionsScript, SelectingAClassStoresItAndAnswersTheLastArgument) {
    // The fixture applied defaults to player 0 only, so "Bass" is stored here by the call and not
    // by player 1's template.
    EXPECT_EQ(Run("return tostring(json.options.SelectActiveGuitarClass(1, 'Bass'))"), "Bass");
    tov::utf8string guitarClass;
    ASSERT_TRUE(TQOptions::GetPlayerOption(1, "GuitarClass", guitarClass));
    EXPECT_STREQ(guitarClass.c_str(), "Bass");
}

}  // namespace
