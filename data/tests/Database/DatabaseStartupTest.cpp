// The database's start-up: the tree it builds from the load list and the
// default database, the documents it asks the loader thread for, and the
// services it waits for.
#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "tov/Config/ConfigManager.h"

using namespace dbtest;

namespace {

// Stands in for the Flash UI service; initialises when the test lets it.
class FlashUIStandIn : public tov::ISystemService {
    // Registered under the class ID by which the database looks for the Flash UI service, so the
    // database takes this object for the real one.
    TOV_DECLARE_CLASS(FlashUIStandIn, DatabaseService::kFlashUIServiceClassID)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Pending makes the service manager ask again in a later frame, so the service stays
    // uninitialised until the test sets "ready".
    int32_t OnInit() override { return ready ? tov::kStepComplete : tov::kStepPending; }
    bool ready = false;
};
// Lists this class first and then its base, at the same offset, so that interface queries find
// both.
void FlashUIStandIn::AddClassInfo(tov::ClassInfo& info, int32_t thisOffset) {
    info.AddInterface("FlashUIStandIn", kClassID, thisOffset, &s_classInfo);
    tov::ISystemService::AddClassInfo(info, thisOffset);
}
const tov::ClassInfo FlashUIStandIn::s_classInfo(&FlashUIStandIn::AddClassInfo);

// Serves as the song's key and as its PersistentID in the manifest. GoldenTree spells the same
// text out, so the two must change together.
constexpr const char* kSongId = "0123456789ABCDEF0123456789ABCDEF";

// A small content folder: an immediate and a deferred list, a default
// database, manifests, a database document and a profile defaults document.
void WriteContent(const DataFolder& folder) {
    // Eight entries, each there for a case: both line endings, an empty line, a text file, a path
    // that leaves "Data", a file that does not exist, and a last line without a line end.
    folder.Write("Data\\JSONLoadList.txt",
                 "Manifests\\songs.manifest.json\r\n"
                 "Manifests\\pedals.manifest.json\n"
                 "\n"
                 "Database\\static.database.json\n"
                 "Database\\player.profile.json\n"
                 "notes.txt\n"
                 "..\\outside.database.json\n"
                 "Manifests\\missing.manifest.json");
    // Three more entries. The line end after the last one adds no empty entry, as the count of 11
    // in the first test shows.
    folder.Write("Data\\JSONLoadListDeferred.txt",
                 "Manifests\\guitars.manifest.json\n"
                 "Manifests\\preview.manifest.json\n"
                 "Manifests\\broken.manifest.json\n");
    // Becomes the "Settings" member at the root of the tree, beside the branches the start-up
    // builds.
    folder.Write("Data\\defaultdb.json", R"({"Settings":{"Volume":5}})");
    // Two songs: the first is free to load, the second names a required package that the fake
    // environment does not have mounted and so is held back. The raw string is cut in places to
    // splice the song ID in.
    folder.Write("Data\\Manifests\\songs.manifest.json", std::string(R"({
        "ModelName":"TQSong_Asset","IterationVersion":1,"Entries":{
        ")") + kSongId + R"(":{"Attributes":{"PersistentID":")" +
                                                             kSongId +
                                                             R"(","SongName":"First Light"}},
        "FEDCBA9876543210FEDCBA9876543210":{"Attributes":{
            "PersistentID":"FEDCBA9876543210FEDCBA9876543210","SongName":"Held",
            "RequiredDLCPackageName":"PackA"}}}})");
    folder.Write("Data\\Manifests\\pedals.manifest.json",
                 R"({"ModelName":"TQPedal","Entries":[{"Key":"Fuzz","Name":"Fuzz"}]})");
    // A database document is merged into the tree by its own member names: "Unlocks" and
    // "Techniques" end up under "Static" next to the manifests' branches.
    folder.Write("Data\\Database\\static.database.json",
                 R"({"Static":{"Unlocks":{"Entries":{"SongA":{"Unlocked":true}}},
                     "Techniques":{"Entries":[{"SongAssetID":"abc","Name":"Bend"}]}}})");
    // Profile defaults: the document is kept as read, and its volume of 11 shows up in both
    // players' profiles. It is separate from the 5 under "Settings".
    folder.Write("Data\\Database\\player.profile.json", R"({"Options":{"Volume":11}})");
    folder.Write("Data\\notes.txt", "not json");
    // The file really exists one level above "Data", so its absence from the tree comes from the
    // refused path and not from a failed read.
    folder.Write("outside.database.json", R"({"Outside":true})");
    folder.Write("Data\\Manifests\\guitars.manifest.json",
                 R"({"ModelName":"TQGuitarManifest","Entries":[{"Key":"Les"}]})");
    folder.Write("Data\\Manifests\\preview.manifest.json",
                 R"({"ModelName":"TQDLC_Preview","Entries":[{"Key":"Teaser"}]})");
    // Cut off after the colon, so the file can be read but not parsed.
    folder.Write("Data\\Manifests\\broken.manifest.json", R"({"ModelName":)");
}

// One player's profile right after start-up. Both players have the same one, so GoldenTree inserts
// this text five times: twice in "Profiles" and once each for "CurrentProfile", "Profile0" and
// "Profile1".
constexpr const char* kProfile = R"({
    "TQProfileSave":{}, "Options":{"Volume":11}, "Unlocks":{"UnlocksEntries":{},"PendingEntries":[]},
    "Venues":{"Entries":[]}, "UI":{"MenuData":{}},
    "Timeline":{"Entries":[],"Pending":[]}, "TimelineBass":{"Entries":[],"Pending":[]},
    "Stats":{}, "StatsBass":{}, "FretvaultPoints":0, "EarnedFretvaultPointsKeys":{},
    "PlayedDLCPreviewSongIDs":{}, "Strumfair":{"GameStats":[]},
    "Tones":[], "BassTones":[], "CustomTones":[], "DemoTones":[]})";

// The expected tree is parsed and written again by the JSON library, so the layout of this literal
// does not matter. The model name decides where a manifest lands: "TQSong_Asset" in Static.Songs,
// "TQPedal" in Static.Tones.Pedals. Entries from manifests gain an "IsContentEntry" member, the
// held song is left out, and "Previews" is still empty because the deferred manifests have not
// arrived.
std::string GoldenTree() {
    const std::string profile = kProfile;
    return NormalisedText((std::string(R"({
        "Settings":{"Volume":5},
        "Static":{
            "Songs":{"ModelName":"TQSong_Asset","IterationVersion":1,"Entries":{
                "0123456789ABCDEF0123456789ABCDEF":{"IsContentEntry":false,"Attributes":{
                    "PersistentID":"0123456789ABCDEF0123456789ABCDEF",
                    "SongName":"First Light"}}}},
            "Tones":{"Pedals":{"ModelName":"TQPedal",
                               "Entries":[{"Key":"Fuzz","Name":"Fuzz","IsContentEntry":false}]},
                     "Presets":{}},
            "Previews":{}, "Stats":{"Config":{}},
            "Unlocks":{"Entries":{"SongA":{"Unlocked":true}}},
            "Techniques":{"Entries":[{"SongAssetID":"abc","Name":"Bend"}]}},
        "Persistent":{"Profiles":[)") +
                           profile + "," + profile + R"(],
            "CurrentProfile":)" +
                           profile + R"(,"Profile0":)" + profile + R"(,"Profile1":)" + profile +
                           R"(},
        "Transient":{"UI":{"MenuData":{},"MenuContext":{"InitialScreen":"SCR_LagWarning"}},
                     "Config":{"UnlockAll":false}}})")
                              .c_str());
}

TEST(DatabaseStartup, BuildsTheTreeFromTheLoadListAndTheDefaultDatabase) {
    // The folder is made first and destroyed last, so it stays the working directory for as long
    // as the database runs.
    DataFolder folder;
    WriteContent(folder);
    FakeEnvironment environment;
    DatabaseRig rig(&environment);
    ASSERT_TRUE(rig.Start());
    DatabaseService& database = *rig.database;

    EXPECT_EQ(TextOf(database.GetTree()), GoldenTree());

    // The deferred lines follow the immediate ones; empty lines are entries.
    const DatabaseStringList& list = database.GetLoadList();
    // Eight immediate lines, at 0 to 7, and three deferred ones, at 8 to 10. Missing, refused and
    // empty lines count too: the list holds what was asked for, not what was loaded.
    ASSERT_EQ(list.size(), 11u);
    EXPECT_STREQ(list[0].c_str(), "Manifests\\songs.manifest.json");
    EXPECT_STREQ(list[2].c_str(), "");
    EXPECT_STREQ(list[7].c_str(), "Manifests\\missing.manifest.json");
    EXPECT_STREQ(list[8].c_str(), "Manifests\\guitars.manifest.json");
    EXPECT_STREQ(list[10].c_str(), "Manifests\\broken.manifest.json");

    // Each persisted member once, in the order the modules and the start-up
    // added them.
    std::vector<std::string> persisted;
    for (const tov::utf8string& name : database.GetPersistedProfileMembers()) {
        persisted.push_back(name.c_str());
    }
    // "Options" leads because the fake environment adds it before the other modules' branches. A
    // dot makes a path into a branch, so "Timeline.Entries" is the "Entries" member of "Timeline".
    // A name may be listed before its member exists: "Techniques" is here but not in the fresh
    // profile.
    EXPECT_EQ(persisted, (std::vector<std::string>{"Options",
                                                   "Unlocks",
                                                   "Venues",
                                                   "UI",
                                                   "Timeline.Entries",
                                                   "Timeline.Pending",
                                                   "Timeline.CurrentSession",
                                                   "Timeline.LastSession",
                                                   "TimelineBass.Entries",
                                                   "TimelineBass.Pending",
                                                   "TimelineBass.CurrentSession",
                                                   "TimelineBass.LastSession",
                                                   "Stats",
                                                   "StatsBass",
                                                   "FretvaultPoints",
                                                   "EarnedFretvaultPointsKeys",
                                                   "PlayedDLCPreviewSongIDs",
                                                   "Strumfair.GameStats",
                                                   "Strumfair.LocalHighScores",
                                                   "Tones",
                                                   "BassTones",
                                                   "CustomTones",
                                                   "DemoTones",
                                                   "Techniques",
                                                   "DLCContentPackageDependencyList",
                                                   "DLCPlatformPackageDependencyList"}));
    // Adding a name that is already listed leaves the list as it was.
    database.AddPersistedProfileMember("Tones");
    EXPECT_EQ(database.GetPersistedProfileMembers().size(), persisted.size());

    // "CurrentProfile" is the first profile itself.
    JSONValuePtr current =
        database.GetPersistentRoot()->GetMember(JSONKey::Intern("CurrentProfile"));
    // Compares addresses, not text: both profiles read the same at this point, so equal text could
    // not tell the first from the second.
    EXPECT_EQ(current.Get(), database.GetProfile(0).Get());
    EXPECT_EQ(TextOf(database.GetProfileDefaults()),
              NormalisedText(R"({"Options":{"Volume":11}})"));
    // The held song waits for its package; the entry outside "Data" was refused.
    EXPECT_EQ(database.GetHeldBackCount(), 1u);
    EXPECT_EQ(database.GetLoadedDocuments().count("..\\outside.database.json"), 0u);
    // Loaded documents are recorded under their path with "Data\\" in front. A file that is not
    // JSON is recorded as well, while one that could not be found is not.
    EXPECT_EQ(database.GetLoadedDocuments().count("Data\\notes.txt"), 1u);
    EXPECT_EQ(database.GetLoadedDocuments().count("Data\\Manifests\\missing.manifest.json"), 0u);
}

TEST(DatabaseStartup, DeferredDocumentsArriveThroughTheLoaderThread) {
    DataFolder folder;
    WriteContent(folder);
    FakeEnvironment environment;
    environment.signedIn = true;
    DatabaseRig rig(&environment);
    ASSERT_TRUE(rig.Start());
    DatabaseService& database = *rig.database;
    // One request per deferred line, still open when the database starts to tick: start-up does
    // not wait for the loader thread.
    EXPECT_EQ(database.GetPendingLoads().size(), 3u);
    // The loader thread is at work alongside the main thread by now, so the JSON library's
    // thread-safe switch has to be on.
    EXPECT_TRUE(JSONThreadSafe.load());
    ASSERT_TRUE(rig.RunUntilLoaded());

    // Deferred manifests get the same "IsContentEntry" member as immediate ones.
    EXPECT_EQ(TextOf(database.GetGuitarsRoot()), NormalisedText(R"({"ModelName":"TQGuitarManifest",
                                 "Entries":[{"Key":"Les","IsContentEntry":false}]})"));
    JSONObjectPtr previews = database.GetPreviews();
    ASSERT_NE(previews, nullptr);
    // "Previews" was an empty object after start-up, so "Entries" can only have come from the
    // deferred preview manifest.
    EXPECT_NE(previews->FindPath("Entries"), nullptr);
    // A document that does not parse is answered, and nothing is added.
    EXPECT_EQ(database.GetLoadedDocuments().count("Data\\Manifests\\broken.manifest.json"), 0u);
    // Guitars, previews and the broken manifest are all answered. If a failed parse went
    // unanswered, RunUntilLoaded would never see the pending list empty.
    EXPECT_EQ(environment.answered.size(), 3u);
    // The three lines show that the environment is told about what arrived: the gear lists, the
    // changed previews and the preview list.
    EXPECT_TRUE(environment.Called("gear lists"));
    EXPECT_TRUE(environment.Called("previews changed"));
    EXPECT_TRUE(environment.Called("preview list"));
}

TEST(DatabaseStartup, TakesUnlockAllFromTheSettings) {
    // No content is written, so this also shows that the database starts without load lists or a
    // default database.
    DataFolder folder;
    FakeEnvironment environment;
    DatabaseRig rig(&environment);
    const char* arguments[] = {"fretvault", "TQ.Unlocks.UnlockAll=true"};
    // Registered before the start, since the database reads the setting while it builds its tree.
    // The arguments follow the layout of main: the program name first, then the setting. A result
    // of 0 would mean the registration failed.
    ASSERT_NE(rig.harness.services->RegisterSystemServiceDefault(
                  tov::IConfigManager::kClassID,
                  new tov::ConfigManager("Config.ini", 2, arguments, false)),
              0);
    ASSERT_TRUE(rig.Start());
    // Starts as false, which is also what the tree holds without the setting, so a true can only
    // come from the command line.
    bool unlockAll = false;
    EXPECT_TRUE(JSONGetBoolAtPath("UnlockAll", rig.database->GetConfig(), unlockAll));
    EXPECT_TRUE(unlockAll);
}

TEST(DatabaseStartup, WaitsForTheServicesItNeeds) {
    // Without the asset factory manager registered at all, the start-up fails.
    {
        FakeEnvironment environment;
        // A bare frame manager instead of the rig, because the rig's harness brings the asset
        // factory manager that must be absent here.
        tov::SmartPointer<assetloadtest::FrameManager> services = new assetloadtest::FrameManager();
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID,
                                               new tov::MessageService());
        tov::SmartPointer<DatabaseService> database = new DatabaseService(&environment);
        services->RegisterSystemServiceDefault(DatabaseService::kClassID, database);
        // Two frames are enough for the missing service to show as a failure. No tree may exist
        // then, as the database never got to build one.
        services->RunOnce();
        services->RunOnce();
        EXPECT_TRUE(services->HasFailure());
        EXPECT_EQ(database->GetTree(), nullptr);
        // Shutting down takes frames as well. The limit of ten keeps the test from hanging if the
        // manager never reports that it is done.
        services->Shutdown(0);
        for (int frame = 0; frame < 10 && services->GetState() != tov::kManagerDone; ++frame) {
            services->RunOnce();
        }
    }
    // With a UI, the database waits while the Flash UI service initialises,
    // then registers its callback there.
    DataFolder folder;
    FakeEnvironment environment;
    FakeUI ui;
    // The database waits for the Flash UI service only when there is a UI, so the bridge has to be
    // set before the first frame.
    environment.ui = &ui;
    DatabaseRig rig(&environment);
    tov::SmartPointer<FlashUIStandIn> flash = new FlashUIStandIn();
    ASSERT_NE(rig.harness.services->RegisterSystemServiceDefault(FlashUIStandIn::kClassID, flash),
              0);
    ASSERT_TRUE(rig.harness.Start());
    rig.RunFrames(5);
    EXPECT_EQ(rig.database->GetTree(), nullptr);
    // Still before initialisation after five frames: waiting holds the database back without
    // counting as a failure.
    EXPECT_EQ(rig.harness.services->GetSystemServiceState(DatabaseService::kClassID),
              tov::kServicePreInitialized);
    flash->ready = true;
    // This calls the harness's Start again on a running harness and then runs frames until the
    // database ticks.
    ASSERT_TRUE(rig.Start());
    EXPECT_NE(rig.database->GetTree(), nullptr);
    // The fake UI ignores names nobody registered, so the recorded read proves both that the
    // callback was registered and that it ran.
    ui.Call("CloseDatabaseBridge");
    EXPECT_EQ(ui.reads, std::vector<std::string>{"_global.DatabaseBridge"});
}

}  // namespace
