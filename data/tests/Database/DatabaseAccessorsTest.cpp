// The accessors of the tree, profile export, import and reset, and points.
#include <gtest/gtest.h>

#include <functional>

#include "DatabaseTestSupport.h"

using namespace dbtest;

namespace {

// Runs the database service over a small data folder and checks what its accessors return and
// change. The fixture writes a static document and the profile defaults, then starts the service,
// and every fixture test gets a fresh set of these. Static branches hold a Marker with their own
// name, so a returned object tells where it came from. The later tests change menu items, points
// and whole profiles through the service and compare the results as JSON text. The last test needs
// no database and covers reading ids from strings.
constexpr const char* kSongKey = "00112233445566778899AABBCCDDEEFF";

class DatabaseAccessors : public ::testing::Test {
protected:
    void SetUp() override {
        // The load list names the two documents written below; all three files must be on the disk
        // before the rig starts.
        folder.Write("Data\\JSONLoadList.txt", "static.database.json\nplayer.profile.json\n");
        // Every static branch carries a marker naming itself.
        folder.Write("Data\\static.database.json", std::string(R"({"Static":{
            "Guitars":{"Marker":"Guitars"}, "Ranks":{"Marker":"Ranks"},
            "RanksBass":{"Marker":"RanksBass"}, "Timeline":{"Marker":"Timeline"},
            "Unlocks":{"Marker":"Unlocks","Entries":{"Marker":"UnlockEntries"}},
            "Techniques":{"Marker":"Techniques","Entries":[
                {"SongAssetID":"other","Name":"Slide"},
                {"SongAssetID":"00112233445566778899aabbccddeeff","Name":"Bend"}]},
            "Songs":{"Marker":"Songs","Entries":{")") + kSongKey +
                                                       R"(":{"Attributes":{"Marker":"Attributes"}},
                "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF":{}}}}})");
        // These are the defaults that a profile reset merges in; the import and reset tests look
        // for Defaulted.Yes and the volume of 11.
        folder.Write("Data\\player.profile.json",
                     R"({"Options":{"Volume":11},"Defaulted":{"Yes":true}})");
        // A fatal failure in SetUp keeps the test body from running on a service that did not
        // start.
        ASSERT_TRUE(rig.Start());
    }

    static std::string Marker(const JSONObjectPtr& object) {
        // Three outcomes are kept apart: no object, an object without a Marker, and the Marker's
        // own text.
        if (object == nullptr) return "<null>";
        tov::utf8string marker;
        return JSONGetStringAtPath("Marker", object, marker) ? marker.c_str() : "<object>";
    }

    // The order of these members matters. The rig is built with the environment's address and the
    // last member refers into the rig, so each must come after what it uses; destruction runs the
    // other way, and the folder goes last.
    DataFolder folder;
    FakeEnvironment environment;
    DatabaseRig rig{&environment};
    DatabaseService& database = *rig.database;
};

tov::ID128 IdOf(const char* text) {
    tov::ID128 id;
    id.FromGUIDString(text);
    return id;
}

TEST_F(DatabaseAccessors, EachAccessorReadsItsBranch) {
    // A row expecting "<object>" proves only that an object without a Marker came back. Rows
    // expecting "<null>" cover a song without attributes, an item that was not set, and index 2,
    // as the profiles are 0 and 1.
    struct Case {
        const char* name;
        // Kept as a function so that the accessor runs inside the loop, under the trace that names
        // its row.
        std::function<JSONObjectPtr()> get;
        const char* marker;
    };
    DatabaseService& db = database;
    const Case cases[] = {
        {"GetUnlocks", [&] { return db.GetUnlocks(); }, "Unlocks"},
        {"GetUnlockEntries", [&] { return db.GetUnlockEntries(); }, "UnlockEntries"},
        {"GetSongs", [&] { return db.GetSongs(); }, "Songs"},
        {"GetGuitarsRoot", [&] { return db.GetGuitarsRoot(); }, "Guitars"},
        {"GetRanks guitar", [&] { return db.GetRanks(1); }, "Ranks"},
        {"GetRanks bass", [&] { return db.GetRanks(DatabaseService::kInstrumentBass); },
         "RanksBass"},
        {"GetTechniques", [&] { return db.GetTechniques(); }, "Techniques"},
        {"GetStaticTimeline", [&] { return db.GetStaticTimeline(); }, "Timeline"},
        {"GetSongAttributes", [&] { return db.GetSongAttributes(IdOf(kSongKey)); }, "Attributes"},
        {"GetSongAttributes of a song without them",
         [&] { return db.GetSongAttributes(IdOf("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")); }, "<null>"},
        {"GetPedals", [&] { return db.GetPedals(); }, "<object>"},
        {"GetTonePresets", [&] { return db.GetTonePresets(); }, "<object>"},
        {"GetPreviews", [&] { return db.GetPreviews(); }, "<object>"},
        {"GetStatsConfig", [&] { return db.GetStatsConfig(); }, "<object>"},
        {"GetMenuContext", [&] { return db.GetMenuContext(); }, "<object>"},
        {"GetTransientMenuItem missing", [&] { return db.GetTransientMenuItem("G", "I"); },
         "<null>"},
        {"GetProfileSave", [&] { return db.GetProfileSave(1); }, "<object>"},
        {"GetProfile out of range", [&] { return db.GetProfile(2); }, "<null>"},
        {"GetLastSongData 2", [&] { return db.GetLastSongData(2); }, "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Marker(c.get()), c.marker);
    }
    // The entry spells this id in lower case and kSongKey in upper case, so the match is on the id
    // and not on its text. The entry before it has a SongAssetID that is no id at all, which must
    // not end the search.
    JSONObjectPtr technique = database.FindTechniqueBySongAssetID(IdOf(kSongKey));
    tov::utf8string name;
    EXPECT_TRUE(JSONGetStringAtPath("Name", technique, name));
    EXPECT_STREQ(name.c_str(), "Bend");
    // This id belongs to a song, but no technique names it.
    EXPECT_EQ(database.FindTechniqueBySongAssetID(IdOf("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")),
              nullptr);

    // Stats and timelines by instrument; the instrument code 2 means bass.
    EXPECT_EQ(database.GetProfileStats(0, 2).Get(),
              JSONGetObjectAtPath("StatsBass", database.GetProfile(0)));
    EXPECT_EQ(database.GetProfileTimeline(1, 1).Get(),
              JSONGetObjectAtPath("Timeline", database.GetProfile(1)));
    // Made on first use, then the same object.
    JSONObjectPtr last = database.GetLastSongData(1);
    ASSERT_NE(last, nullptr);
    // Player index 1 is stored under a name that counts from one, LastSong_Player2.
    EXPECT_EQ(last.Get(), database.GetTree()->FindPath("Transient.LastSong_Player2"));
    EXPECT_EQ(database.GetGameStartCommand().Get(), database.GetGameStartCommand().Get());
}

TEST_F(DatabaseAccessors, MenuContextAndMenuItemsMergeOrReplace) {
    // With true the new members are merged in, so the InitialScreen that was there from the start
    // survives. With false, below, the old context is replaced and InitialScreen is gone.
    database.SetMenuContext(ParseObjectText(R"({"Screen":"Songs"})"), true);
    EXPECT_EQ(TextOf(database.GetMenuContext()),
              NormalisedText(R"({"InitialScreen":"SCR_LagWarning","Screen":"Songs"})"));
    database.SetMenuContext(ParseObjectText(R"({"Screen":"Tuner"})"), false);
    EXPECT_EQ(TextOf(database.GetMenuContext()), NormalisedText(R"({"Screen":"Tuner"})"));
    // The current context given back to itself keeps what it holds.
    database.SetMenuContext(database.GetMenuContext(), false);
    EXPECT_EQ(TextOf(database.GetMenuContext()), NormalisedText(R"({"Screen":"Tuner"})"));
    // Null takes the context away, and the getter then gives null instead of making an empty
    // object.
    database.SetMenuContext(nullptr, false);
    EXPECT_EQ(database.GetMenuContext(), nullptr);

    database.SetTransientMenuItem("Setlist", "Filter", ParseObjectText(R"({"A":1,"B":2})"), false);
    // The merge overwrites B and leaves A alone, while the replacing call after it drops both.
    database.SetTransientMenuItem("Setlist", "Filter", ParseObjectText(R"({"B":3})"), true);
    EXPECT_EQ(TextOf(database.GetTransientMenuItem("Setlist", "Filter")),
              NormalisedText(R"({"A":1,"B":3})"));
    database.SetTransientMenuItem("Setlist", "Filter", ParseObjectText(R"({"C":4})"), false);
    EXPECT_EQ(TextOf(database.GetTransientMenuItem("Setlist", "Filter")),
              NormalisedText(R"({"C":4})"));
    // A value that is not an object could not be read back: it is refused
    // and the item stays as it was.
    database.SetTransientMenuItem("Setlist", "Filter", JSONValuePtr(JSONNumber::Create(5.0).Get()), false);
    EXPECT_EQ(TextOf(database.GetTransientMenuItem("Setlist", "Filter")),
              NormalisedText(R"({"C":4})"));
    // Null removes the item, in contrast to the number above, which was refused and changed
    // nothing.
    database.SetTransientMenuItem("Setlist", "Filter", nullptr, false);
    EXPECT_EQ(database.GetTransientMenuItem("Setlist", "Filter"), nullptr);

    database.SetProfileMenuItem(1, "Career", "Tab", ParseObjectText(R"({"Index":2})"), false);
    EXPECT_EQ(TextOf(database.GetProfileMenuItem(1, "Career", "Tab")),
              NormalisedText(R"({"Index":2})"));
    // Menu items are kept per profile: what was set for profile 1 does not appear in profile 0.
    EXPECT_EQ(database.GetProfileMenuItem(0, "Career", "Tab"), nullptr);
}

TEST_F(DatabaseAccessors, PointsAddUpToTheirCap) {
    struct Case {
        const char* name;
        int32_t instrument;
        uint64_t amount;
        uint64_t cap;
        uint64_t total;  // afterwards
        uint64_t bass;
    };
    // Applied one after another to player 0.
    const Case cases[] = {
        {"guitar points", 1, 100, 1000, 100, 0},
        {"bass points count in both", 2, 50, 1000, 150, 50},
        {"a cap below the value sets the cap", 1, 10, 120, 120, 50},
        {"the bass cap applies to each value", 2, 40, 80, 80, 80},
    };
    // The values run on from row to row. Bass points raise the total from 100 to 150 and bass to
    // 50. Ten guitar points would make 160, so the cap brings the total down to 120 and leaves
    // bass at 50. The last row would make 160 and 90, and both are cut to 80.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database.AddFretvaultPoints(0, c.instrument, c.amount, c.cap);
        // Mode 0 is the total, 2 is bass and 1 is the rest: after the second row 150, 50 and 100.
        EXPECT_EQ(database.GetFretvaultPoints(0, 0), c.total);
        EXPECT_EQ(database.GetFretvaultPoints(0, 2), c.bass);
        EXPECT_EQ(database.GetFretvaultPoints(0, 1), c.total - c.bass);
    }
    // Without bass statistics mode 1 is the total.
    database.GetProfile(1)->RemoveMember(JSONKey::Intern("StatsBass"));
    database.AddFretvaultPoints(1, 1, 70, 1000);
    EXPECT_EQ(database.GetFretvaultPoints(1, 1), 70u);
    // A mode outside 0 to 2 is not refused here; it gives the total as well.
    EXPECT_EQ(database.GetFretvaultPoints(1, 7), 70u);
    // Bass statistics that are not an object are kept as they are; the
    // total still grows.
    database.GetProfile(1)->SetStringMember(JSONKey::Intern("StatsBass"), "kept");
    database.AddFretvaultPoints(1, 2, 5, 1000);
    tov::utf8string kept;
    EXPECT_TRUE(database.GetProfile(1)->GetStringMember(JSONKey::Intern("StatsBass"), kept));
    EXPECT_EQ(kept, "kept");
    // The 70 from before plus 5: the bass part had nowhere to go, but the total was still counted.
    EXPECT_EQ(database.GetFretvaultPoints(1, 0), 75u);
}

TEST_F(DatabaseAccessors, AnExportedProfileImportsIntoTheOtherProfile) {
    JSONObjectPtr first = database.GetProfile(0);
    first->SetPath("Stats.Songs.Played", JSONNumber::Create(12));
    first->SetPath("Timeline.CurrentSession", ParseObjectText(R"({"Start":5})"));
    first->SetPath("Strumfair.LocalHighScores", ParseObjectText(R"({"Geese":900})"));
    first->SetPath("DLCContentPackageDependencyList", ParseArrayText(R"(["PackA","PackB"])"));
    first->SetPath("Options.Volume", JSONNumber::Create(3));
    // Not one of the persisted members, so the export has to leave it behind; its absence is
    // checked in the second profile.
    first->SetPath("NotPersisted", JSONNumber::Create(1));
    database.AddFretvaultPoints(0, 1, 42, 1000);

    tov::utf8string exported;
    database.ExportProfile(0, exported);
    ASSERT_TRUE(database.ImportProfile(exported.c_str(), 1));
    // The import resets its target first, which is how the environment comes to hear of a reset
    // that the test did not ask for.
    EXPECT_TRUE(environment.Called("reset 1"));

    // Every persisted member arrived, and nothing else.
    JSONObjectPtr second = database.GetProfile(1);
    // The names come from the service itself, so a member added to the persisted list is compared
    // here without a change to the test.
    for (const tov::utf8string& name : database.GetPersistedProfileMembers()) {
        SCOPED_TRACE(name.c_str());
        EXPECT_EQ(TextOf(second->FindPath(name.c_str())), TextOf(first->FindPath(name.c_str())));
    }
    EXPECT_EQ(second->FindPath("NotPersisted"), nullptr);
    // The defaults were merged in by the reset before the import.
    EXPECT_NE(second->FindPath("Defaulted.Yes"), nullptr);
    DatabaseStringSet packages;
    database.GetContentPackageDependencies(1, packages);
    EXPECT_EQ(packages.size(), 2u);
    // False while neither package is mounted and true once both are, so the answer means that the
    // dependencies are met, not that there are some. The mounted names differ in case from the
    // listed ones and still match.
    EXPECT_FALSE(database.HasContentDependencies(1));
    environment.mountedPackages = {"packa", "PACKB"};
    EXPECT_TRUE(database.HasContentDependencies(1));

    // A text that is no object leaves the profile as it was.
    const std::string before = TextOf(second);
    // The first text is valid JSON but an array, the second breaks off. Both must be refused
    // before the reset, which would already have emptied the profile.
    EXPECT_FALSE(database.ImportProfile("[1,2,3]", 1));
    EXPECT_FALSE(database.ImportProfile("{\"Options\":", 1));
    EXPECT_EQ(TextOf(second), before);
}

TEST_F(DatabaseAccessors, ResetEmptiesPersistedMembersAndMergesTheDefaults) {
    JSONObjectPtr profile = database.GetProfile(0);
    profile->SetPath("Stats.Played", JSONNumber::Create(3));
    profile->SetPath("Tones", ParseArrayText(R"([{"Name":"Clean"}])"));
    profile->SetPath("Techniques", JSONNumber::Create(9));
    // Holds the object across the reset. If it were freed, a new object could land at the same
    // address and the comparison below would pass by chance.
    JSONValuePtr stats(profile->FindPath("Stats"));
    database.ResetProfile(0);
    // Containers are emptied in place; other values are removed.
    EXPECT_EQ(profile->FindPath("Stats"), stats.Get());
    EXPECT_EQ(TextOf(stats), NormalisedText("{}"));
    EXPECT_EQ(TextOf(profile->FindPath("Tones")), NormalisedText("[]"));
    EXPECT_EQ(profile->FindPath("Techniques"), nullptr);
    // The volume is that of player.profile.json, merged in after the emptying.
    EXPECT_EQ(TextOf(profile->FindPath("Options")), NormalisedText(R"({"Volume":11})"));
    EXPECT_TRUE(environment.Called("reset 0"));
}

TEST_F(DatabaseAccessors, WritesTheTreeAndMakesBindingsAndQueriesOverIt) {
    ASSERT_TRUE(database.DumpToFile("dump.json"));
    // Reads the dump back through the service's own loader, so the comparison covers both writing
    // and parsing.
    JSONObjectPtr reread = database.LoadJSONObjectFile("dump.json");
    EXPECT_EQ(TextOf(reread), TextOf(database.GetTree()));
    ASSERT_TRUE(database.DumpTypesToFile("types.txt"));
    ASSERT_TRUE(database.DumpValuesToFile("values.txt"));
    // The two listings are checked only for having been written, not for their content.
    EXPECT_TRUE(std::filesystem::file_size("types.txt") > 0);
    EXPECT_TRUE(std::filesystem::file_size("values.txt") > 0);

    // The caller owns the binding and the query. As locals they are destroyed at the end of the
    // test body, before the rig they look into.
    std::unique_ptr<JSONPathBinding> binding(database.CreatePathBinding("Static.Guitars"));
    EXPECT_EQ(binding->GetTarget(), database.GetGuitarsRoot().Get());
    std::unique_ptr<JSONQuery> query(
        database.CreateQuery("Static.Techniques.Entries", "Name", nullptr, kJSONQueryAscending));
    // Fatal, because the next step reads element 0.
    ASSERT_EQ(query->GetCount(), 2u);
    tov::utf8string name;
    EXPECT_TRUE(JSONGetStringAtPath("Name", query->GetAt(0), name));
    // Bend is stored second, behind Slide, so finding it first shows that the query sorted by
    // name.
    EXPECT_STREQ(name.c_str(), "Bend");
}

TEST(JSONStringToID128, KeepsTheTextBeforeTheBar) {
    struct Case {
        const char* text;
        const char* id;  // ToString of the result
    };
    // Dashes, braces and lower case are all accepted. The third row has a good id behind the bar,
    // but the text in front of it is no id, so the result is zero.
    const Case cases[] = {
        {"00112233-4455-6677-8899-AABBCCDDEEFF|Title", "00112233445566778899AABBCCDDEEFF"},
        {"{00112233445566778899aabbccddeeff}", "00112233445566778899AABBCCDDEEFF"},
        {"not an id|00112233445566778899AABBCCDDEEFF", "00000000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JSONPtr<JSONString> text(new JSONString(c.text));
        EXPECT_STREQ(JSONStringToID128(text).ToString().c_str(), c.id);
    }
    // A null string gives the zero id, the same answer as a text that cannot be read.
    EXPECT_TRUE(JSONStringToID128(nullptr).IsZero());
}

}  // namespace
