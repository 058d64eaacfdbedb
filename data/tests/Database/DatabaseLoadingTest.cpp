// Documents and manifests: patches of content-pack manifests, records held
// back for their package, superseded package records, the bass pack's
// queue, and load-list entries that would leave their folder.
#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "tov/Log/Log.h"
#include "tov/Log/Logger.h"

using namespace dbtest;

namespace {

// Parses JSON written inline in a test. The result is null when the parser returns no value, so a
// typo in a literal does not fail here but reaches the caller as a null document.
JSONObjectPtr Document(const std::string& text) {
    const char* cursor = text.c_str();
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    return value != nullptr ? JSONObjectPtr(value->AsObject()) : nullptr;
}

// Plain concatenation: version must be empty or a fragment that brings its own leading comma, and
// songs is the output of Song() joined by commas. With ,"IterationVersion":3 and one song A0 the
// text becomes {"ModelName":"TQSong_Asset","IterationVersion":3,"Entries":{"A0":{...}}}.
std::string SongManifest(const std::string& version, const std::string& songs) {
    return R"({"ModelName":"TQSong_Asset")" + version + R"(,"Entries":{)" + songs + "}}";
}

// A song record under its id; a package name makes it need that package.
std::string Song(const std::string& id, const std::string& name, const std::string& package = "") {
    // The values are inserted without escaping, so an id, name or package holding a quote or
    // backslash would break the JSON.
    std::string attributes = R"("PersistentID":")" + id + R"(","SongName":")" + name + "\"";
    if (!package.empty()) attributes += R"(,"RequiredDLCPackageName":")" + package + "\"";
    return "\"" + id + R"(":{"Attributes":{)" + attributes + "}}";
}

std::string SongName(DatabaseService& database, const std::string& id) {
    JSONObjectPtr songs = database.GetSongs();
    tov::utf8string name;
    if (songs == nullptr ||
        !JSONGetStringAtPath(("Entries." + id + ".Attributes.SongName").c_str(), songs, name)) {
        return "<none>";
    }
    return name.c_str();
}

// Gives each test a started database over its own data folder and fake environment. The fatal
// assertion in SetUp keeps the test body from running when the start fails.
class DatabaseLoading : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.Start()); }

    DataFolder folder;
    FakeEnvironment environment;
    // Declaration order matters from here: the rig takes the environment's address, and the
    // reference below is bound while the fixture is constructed, before SetUp calls Start. The rig
    // must therefore create its database in its constructor.
    DatabaseRig rig{&environment};
    DatabaseService& database = *rig.database;
};

constexpr const char* kContentManifest = "Data/ContentMounts/PackA\\Manifests\\songs.manifest.json";
// Mirrors the content manifest's path: the part after Data/ContentMounts/ reappears under
// Data/ManifestPatchDLC\Win32/. Both constants have to change together, or the patch is no longer
// found for its manifest.
constexpr const char* kPatch = "Data/ManifestPatchDLC\\Win32/PackA\\Manifests\\songs.manifest.json";

// Versions decide which text wins for an entry found in both files: patch 4 beats manifest 3,
// while 3 against 3 keeps the manifest. Two files without a version are not treated like that tie,
// as there the patch wins.
TEST_F(DatabaseLoading, AContentManifestYieldsToANewerPatch) {
    struct Case {
        const char* name;
        const char* manifestVersion;  // "" when absent
        const char* patchVersion;
        bool patchWins;
    };
    const Case cases[] = {
        {"newer patch", R"(,"IterationVersion":3)", R"(,"IterationVersion":4)", true},
        {"same version", R"(,"IterationVersion":3)", R"(,"IterationVersion":3)", false},
        {"neither has one", "", "", true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round in a path of its own: a path is added once per run.
        const std::string suffix = std::to_string(round++);
        const std::string manifestPath = std::string(kContentManifest) + suffix;
        // The same suffix goes on both paths so that the patch still pairs with its manifest. It
        // has to be on disk before AddDocument, which is given only the manifest and its path and
        // must find the patch by itself.
        folder.Write(std::string(kPatch) + suffix,
                     SongManifest(c.patchVersion, Song("A" + suffix, "Patched A")));
        // Entry A is in both files and shows who won; entry B is only in the manifest and shows
        // that a winning patch is merged in rather than replacing the whole document.
        JSONObjectPtr manifest =
            Document(SongManifest(c.manifestVersion, Song("A" + suffix, "Original A") + "," +
                                                         Song("B" + suffix, "Only B")));
        database.AddDocument(manifest, manifestPath.c_str(), true);
        EXPECT_EQ(SongName(database, "A" + suffix), c.patchWins ? "Patched A" : "Original A");
        // Entries only in the manifest are kept either way.
        EXPECT_EQ(SongName(database, "B" + suffix), "Only B");
        // Starts as false, so the checks below pass only if the flag was both found and set to
        // true on the entry.
        bool contentEntry = false;
        EXPECT_TRUE(JSONGetBoolAtPath(("Entries.B" + suffix + ".IsContentEntry").c_str(),
                                      database.GetSongs(), contentEntry));
        EXPECT_TRUE(contentEntry);
    }
    EXPECT_TRUE(environment.Called("arrangements"));
}

TEST_F(DatabaseLoading, HeldRecordsAppearOnceTheirPackageIsMounted) {
    // No package is mounted yet, so of the three songs only S1, which names no package, enters the
    // tree. S2 and S3 are held, which gives the count of 2.
    database.AddDocument(
        Document(SongManifest("", Song("S1", "Free") + "," + Song("S2", "Pack song", "PackA") +
                                      "," + Song("S3", "Other pack", "PackB"))),
        "Data\\Manifests\\songs.manifest.json", false);
    EXPECT_EQ(SongName(database, "S1"), "Free");
    EXPECT_EQ(SongName(database, "S2"), "<none>");
    EXPECT_EQ(database.GetHeldBackCount(), 2u);

    // The next manifest added after PackA is reported mounted releases its
    // record, unless the id is taken by then.
    environment.mountedPackages = {"PackA"};
    database.AddDocument(Document(SongManifest("", Song("S4", "Later"))),
                         "Data\\Manifests\\more.manifest.json", false);
    EXPECT_EQ(SongName(database, "S2"), "Pack song");
    tov::utf8string model;
    // The released record carries a ModelName of its own, although the manifest text gives that
    // name once at the top and not in the record.
    EXPECT_TRUE(JSONGetStringAtPath("Entries.S2.ModelName", database.GetSongs(), model));
    EXPECT_STREQ(model.c_str(), "TQSong_Asset");
    EXPECT_EQ(SongName(database, "S3"), "<none>");
    EXPECT_EQ(database.GetHeldBackCount(), 1u);

    // PackB is still unmounted here, so S3 stays held while another manifest takes its id. This
    // must come before the mount below, otherwise the held record would be released first and the
    // conflict would not arise.
    database.AddDocument(Document(SongManifest("", Song("S3", "Already here"))),
                         "Data\\Manifests\\taken.manifest.json", false);
    environment.mountedPackages = {"PackB"};
    // A manifest without entries is enough to trigger the release. The held S3 finds its id taken
    // and is dropped instead of being kept for another try, so the count falls from 1 to 0.
    database.AddDocument(Document(SongManifest("", "")), "Data\\Manifests\\empty.manifest.json",
                         false);
    EXPECT_EQ(SongName(database, "S3"), "Already here");
    EXPECT_EQ(database.GetHeldBackCount(), 0u);
}

TEST_F(DatabaseLoading, ANewerManifestReplacesPackageRecordsWithTheSameKey) {
    // PackA is mounted from the outset, so the old Fuzz record goes straight into the tree instead
    // of being held back, and there is something to replace.
    environment.mountedPackages = {"PackA"};
    database.AddDocument(Document(R"({"ModelName":"TQPedal","Entries":[
                       {"Key":"Fuzz","Name":"Old fuzz","RequiredDLCPackageName":"PackA"},
                       {"Key":"Drive","Name":"Drive"}]})"),
                         "Data\\Manifests\\pedals.manifest.json", false);
    // Both the model name and the key differ in case from the first manifest, so the replacement
    // works only if both are compared without regard to case.
    database.AddDocument(Document(R"({"ModelName":"tqpedal","Entries":[
                                        {"Key":"FUZZ","Name":"New fuzz"},
                                        {"Key":"Drive","Name":"Second drive"}]})"),
                         "Data\\Manifests\\pedals2.manifest.json", false);
    JSONArray* entries = JSONGetArrayAtPath("Entries", database.GetPedals());
    ASSERT_NE(entries, nullptr);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < entries->GetCount(); ++i) {
        tov::utf8string name;
        JSONGetStringAtPath("Name", entries->GetAt(i), name);
        names.push_back(name.c_str());
    }
    // The package-bound record differing only in case went; records without
    // a package are left to the merge.
    EXPECT_EQ(names, (std::vector<std::string>{"Drive", "New fuzz", "Second drive"}));
}

TEST_F(DatabaseLoading, TheSameLineUnderTwoFoldersIsTwoDocuments) {
    // Both files would be the same load-list line, Database\a.database.json. Different member
    // names let the tree show whether each one arrived, which holds only if documents are told
    // apart by full path and not by that line.
    folder.Write("Data\\Database\\a.database.json", R"({"FromData":1})");
    folder.Write("Data\\ContentMounts\\PackA\\Database\\a.database.json", R"({"FromPack":1})");
    database.LoadDocumentFile("Data\\Database\\a.database.json");
    database.LoadDocumentFile("Data/ContentMounts/PackA\\Database\\a.database.json");
    // A second add of a path changes nothing.
    database.AddDocument(Document(R"({"Again":1})"), "Data\\Database\\a.database.json", false);
    JSONObject* tree = database.GetTree();
    EXPECT_NE(tree->FindPath("FromData"), nullptr);
    EXPECT_NE(tree->FindPath("FromPack"), nullptr);
    EXPECT_EQ(tree->FindPath("Again"), nullptr);
}

// What counts is whether the path drops below its starting folder at any point. a\..\b goes one
// level down and back to zero, so it stays inside; a\..\..\x goes to one, zero and then minus one,
// so it is outside. Paths that start with a slash or a drive are refused, and an empty entry
// counts as inside.
TEST_F(DatabaseLoading, ContentFolderEntriesNeverLeaveTheirPackage) {
    struct Case {
        const char* entry;
        bool inside;
    };
    const Case cases[] = {
        {"Manifests\\songs.manifest.json", true},
        {"a\\..\\b.database.json", true},
        {".\\x.database.json", true},
        {"..\\PackB\\x.database.json", false},
        {"a\\..\\..\\x.database.json", false},
        {"\\etc\\x.database.json", false},
        {"/etc/x.database.json", false},
        {"C:\\x.database.json", false},
        {"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(DatabaseService::IsEntryInsideFolder(c.entry), c.inside);
    }
}

// One loader thread runs at a time: these tests build their own system.
TEST(DatabaseLoadLists, BassPackDocumentsWaitForThePack) {
    DataFolder folder;
    folder.Write("Data\\JSONLoadList.txt",
                 "Manifests\\songs_bass.manifest.json\n"
                 "Manifests\\unlocks_Pedals_autogen.bass.database.json\n");
    folder.Write("Data\\Manifests\\songs_bass.manifest.json",
                 SongManifest("", Song("BASS1", "Low end")));
    folder.Write("Data\\Manifests\\unlocks_Pedals_autogen.bass.database.json",
                 R"({"BassUnlocks":{"Count":1}})");
    FakeEnvironment bassEnvironment;
    // With this queue present, the two listed bass documents are queued at start-up instead of
    // loaded, hence the count of 2 below.
    bassEnvironment.queues = {"BassPack_QueuedManifests"};
    DatabaseRig bassRig(&bassEnvironment);
    ASSERT_TRUE(bassRig.Start());
    DatabaseService& bass = *bassRig.database;
    EXPECT_EQ(bass.GetQueuedManifestCount(), 2u);
    EXPECT_TRUE(bassEnvironment.Called(
        "placeholder BassPack_QueuedManifests WaitingForBassPackPlaceholder"));
    // Twenty frames give a wrongly started load time to finish, so the missing member means the
    // document was really waiting.
    bassRig.RunFrames(20);
    EXPECT_EQ(bass.GetTree()->FindPath("BassUnlocks"), nullptr);

    // The pack is mounted: the queue is activated and its documents arrive.
    bassEnvironment.bassPackMounted = true;
    bass.LoadQueuedManifests();
    EXPECT_EQ(bass.GetQueuedManifestCount(), 0u);
    EXPECT_TRUE(bassEnvironment.Called("activate BassPack_QueuedManifests"));
    EXPECT_TRUE(bassEnvironment.Called(
        "unqueue BassPack_QueuedManifests Data\\Manifests\\songs_bass.manifest.json"));
    // The queue count drops to 0 as soon as the call returns, but the files are answered in later
    // frames. The tree can be checked only after both answers.
    ASSERT_TRUE(bassRig.harness.RunUntil([&] { return bassEnvironment.answered.size() >= 2; }));
    EXPECT_NE(bass.GetTree()->FindPath("BassUnlocks"), nullptr);
    bool bassItem = false;
    EXPECT_TRUE(JSONGetBoolAtPath("Entries.BASS1.IsBassPackItem", bass.GetSongs(), bassItem));
    EXPECT_TRUE(bassItem);
}

// Only the songs_bass manifest directly in Data\Manifests counts, with either slash and in either
// case; a subfolder or a content mount makes it a different file. Each path is first tried with
// content mounts off, where the answer must be false. The flag changes after Start, so it has to
// be read at each call.
TEST_F(DatabaseLoading, WithContentMountsTheBaseBassManifestsAreRedundant) {
    struct Case {
        const char* path;
        bool redundant;
    };
    const Case cases[] = {
        {"Data\\Manifests\\songs_bass.manifest.json", true},
        {"Data/manifests/songs_bass.manifest.json", true},
        {"Data\\Manifests\\songs.manifest.json", false},
        {"Data\\Manifests\\Extra\\songs_bass.manifest.json", false},
        {"Data/ContentMounts/Bass\\Manifests\\songs_bass.manifest.json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        environment.contentMountsActive = false;
        EXPECT_FALSE(database.IsRedundantBassManifest(c.path));
        environment.contentMountsActive = true;
        EXPECT_EQ(database.IsRedundantBassManifest(c.path), c.redundant);
    }
}

TEST(DatabaseLoadLists, ContentPackagesAskForTheirOwnLoadLists) {
    DataFolder folder;
    folder.Write("Data\\JSONLoadList.txt",
                 "Database\\pack.database.json\n..\\..\\escape.database.json\n");
    folder.Write("Data\\ContentMounts\\PackA\\Database\\pack.database.json", R"({"Pack":"A"})");
    folder.Write("escape.database.json", R"({"Escaped":true})");
    FakeEnvironment packEnvironment;
    packEnvironment.mountedPackages = {"PackA"};
    DatabaseRig packRig(&packEnvironment);
    ASSERT_TRUE(packRig.Start());
    // The start-up asked for the package's list; the entry that climbs out
    // of the package was refused.
    ASSERT_TRUE(packRig.harness.RunUntil([&] { return !packEnvironment.answered.empty(); }));
    // The extra frames let a request for the refused entry show up, since the comparison below
    // demands exactly one answered path.
    packRig.RunFrames(5);
    EXPECT_EQ(packEnvironment.answered,
              std::vector<std::string>{"Data/ContentMounts/PackA\\Database\\pack.database.json"});
    JSONObject* tree = packRig.database->GetTree();
    EXPECT_NE(tree->FindPath("Pack"), nullptr);
    EXPECT_EQ(tree->FindPath("Escaped"), nullptr);
}

}  // namespace

TEST_F(DatabaseLoading, ABrokenDocumentIsSkippedWithALineThatNamesIt) {
    struct Case {
        const char* text;
        bool named;
    };
    const Case cases[] = {
        {R"({"Career":{"Ranks":[1,2)", true},  // cut short
        {R"([1,2,3])", true},                  // no object
        {R"({"Fine":1})", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets a path of its own because a path is added only once per run.
        const std::string path = "Data\\Database\\d" + std::to_string(index++) + ".database.json";
        folder.Write(path, c.text);
        testing::internal::CaptureStdout();
        database.LoadDocumentFile(path.c_str());
        // The logger must be flushed while stdout is still captured, or a buffered line could miss
        // the string that is searched below.
        tov::GetLogger()->Flush();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find(path + " is no readable JSON object; skipped") != std::string::npos,
                  c.named)
            << out;
    }
    EXPECT_NE(database.GetTree()->FindPath("Fine"), nullptr);
    // The text that was cut short had already opened Career, so this shows that nothing of a
    // half-parsed document reaches the tree.
    EXPECT_EQ(database.GetTree()->FindPath("Career"), nullptr);
}
