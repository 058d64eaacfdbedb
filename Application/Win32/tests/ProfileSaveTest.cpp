// The players' save records: which failure a load keeps, a file that read
// well kept beside one that did not, the profile entities, and the values a
// profile's document carries.
#include <cstring>
#include <filesystem>

#include "Application/Win32/startup/NativePaths.h"
#include "Application/Win32/tests/ProfilesTestSupport.h"
#include "Foundation/tov/tests/AssetLoading/AssetLoadingHarness.h"
#include "data/database/DatabaseService.h"
#include "data/modules/TQOptions.h"
#include "tov/Files/PathHooks.h"

namespace {

using profiletest::ProfileRig;

// Each test starts with one listed profile, selected for player 0, and no save files of its own
// stored yet.
class ProfileSaves : public ProfileRig {
protected:
    void SetUp() override {
        ProfileRig::SetUp();
        id = ListProfile("Ann", 3);
        // The pad is assigned before the profile is selected for that player. A fatal failure here
        // ends SetUp, so the test body does not run on half a set-up.
        ASSERT_TRUE(profiles->AssignPad(0, 0));
        profiles->SelectLocalProfile(0, id);
    }
    // A profile document of the values, as a save writes it.
    void StoreProfile(const char* values) {
        // Goes through the same blob class a save is unpacked with, so the stored bytes are a real
        // document and not bare JSON. The assertion leaves only this helper when it fails; the
        // calling test goes on.
        std::unique_ptr<TQProfileSaveBlob> blob = TQProfileSaveBlob::Create(kProfileBlobKindCurrent);
        blob->SetTree(profiletest::ParseObject(values));
        TQSaveBytes document;
        ASSERT_TRUE(blob->Pack(document));
        StoreFile(id, "PROFILE", std::string(document.begin(), document.end()));
    }
    int32_t SongsPlayed() {
        // Three answers can be told apart: -1 means there is no profile entity, 0 an entity on
        // which no count was applied, and anything else the value that was read.
        int32_t songs = -1;
        tun::Entity* profile = ProfileEntity(0);
        if (profile != nullptr) profile->GetPropertyValue(903, &songs, tun::SInt32Type::kDataType);
        return songs;
    }

    tov::ID128 id;
};

TEST_F(ProfileSaves, ALoadKeepsTheFirstFailureButMissingNeverHidesOne) {
    // The first four fields set the stage and result is what the load must report. A row sets at
    // most one of profile and damagedProfile, since both write the same file.
    struct Case {
        const char* name;
        bool profile;  // store a good "PROFILE"
        bool damagedProfile;
        bool persistent;  // store a good "PRFLDB"
        bool savingEnabled;
        SaveLoadResult result;
    };
    // The third row carries the rule: the document is damaged and the persistent data missing, and
    // the load reports the damage, because a missing file does not replace a real failure.
    const Case cases[] = {
        {"both files", true, false, true, true, kSaveLoadSuccess},
        {"neither file", false, false, false, true, kSaveLoadMissing},
        {"damaged document, missing data", false, true, false, true, kSaveLoadInvalid},
        // A save switched off reads nothing and counts as a good load.
        {"saving off", true, false, true, false, kSaveLoadSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored files outlast a row, so both are removed before the row puts in its own.
        for (const char* name : {"PROFILE", "PRFLDB"})
            steam->DeleteCloudFile(TQMakeSaveFileName(&id, name).c_str());
        if (c.profile) StoreProfile(R"({"SongsPlayed" : 4})");
        if (c.damagedProfile) StoreFile(id, "PROFILE", "not a document");
        // The persistent data is stored with its closing zero as part of the contents, which is
        // why the character is added to the string by hand.
        if (c.persistent) StoreFile(id, "PRFLDB", std::string(R"({"Tones" : [1]})") + '\0');
        slots.Get(0)->SetSavingEnabled(c.savingEnabled);
        // Drops what the row before had loaded, so the count checked below can come only from this
        // load.
        slots.UnbindAndReset(0);
        slots.Load(0);
        EXPECT_EQ(slots.Get(0)->GetLastResult(), c.result);
        // Nothing is pending right after the call and no frame was run, so the load is finished
        // when Load returns.
        EXPECT_EQ(slots.Get(0)->GetPending(), 0);
        EXPECT_NE(ProfileEntity(0), nullptr) << "a profile entity is bound whatever happened";
        // The conditional applies to the whole condition: 4 when a good document is stored and
        // saving is on, else 0. In the last row the document holds 4, yet the profile shows 0
        // because nothing was read.
        EXPECT_EQ(SongsPlayed(), c.profile && c.savingEnabled ? 4 : 0);
    }
}

TEST_F(ProfileSaves, AFileThatReadWellIsKeptBesideOneThatDidNot) {
    // The document is missing: the persistent data that read is applied,
    // and new save data keeps it.
    StoreFile(id, "PRFLDB", std::string(R"({"Tones" : ["Crunch"]})") + '\0');
    slots.Load(0);
    EXPECT_EQ(slots.Get(0)->GetLastResult(), kSaveLoadMissing);
    EXPECT_EQ(neighbours.persistent[0], R"({"Tones" : ["Crunch"]})");
    // Capture takes the player's present values and Save writes them. Both files exist afterwards,
    // so the load that follows can succeed where the first one reported a missing file.
    slots.Capture(0);
    slots.Save(0);
    EXPECT_EQ(slots.Get(0)->GetLastResult(), kSaveLoadSuccess);
    slots.Load(0);
    EXPECT_EQ(neighbours.persistent[0], R"({"Tones" : ["Crunch"]})");

    // The persistent data is missing: the document that read is applied.
    steam->DeleteCloudFile(TQMakeSaveFileName(&id, "PRFLDB").c_str());
    StoreProfile(R"({"SongsPlayed" : 9, "Nickname" : "Annie"})");
    slots.Load(0);
    EXPECT_EQ(slots.Get(0)->GetLastResult(), kSaveLoadMissing);
    EXPECT_EQ(SongsPlayed(), 9);
    // Missing persistent data resets the player's text to an empty object. Were it left alone, the
    // "Crunch" of the load before would stay with a profile it was not read for.
    EXPECT_EQ(neighbours.persistent[0], "{}");
}

// An older-kind document that read well is applied though the persistent
// data beside it failed, as a current-kind one is.
TEST_F(ProfileSaves, AnOlderDocumentIsAppliedBesideFailedPersistentData) {
    const struct {
        const char* name;
        const char* persistent;  // the "PRFLDB" text stored; null: none
        SaveLoadResult result;
    } cases[] = {{"persistent data whole", "{}", kSaveLoadSuccess},
                 {"persistent data missing", nullptr, kSaveLoadMissing},
                 {"persistent data damaged", "not a document", kSaveLoadInvalid}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* values =
            R"(<Profile><ROOT><field name="SongsPlayed" type="-268435449" value="6"/></ROOT></Profile>)";
        // The older kind is XML text compressed into a single chunk and wrapped in a chunk table,
        // so it is built by hand here instead of through StoreProfile.
        TQSaveChunkList chunks(1);
        ASSERT_TRUE(TQCompressTextToChunk(values, std::strlen(values), chunks[0]));
        TQSaveBytes document;
        ASSERT_TRUE(TQWriteChunkTableBlob(chunks, document));
        StoreFile(id, "PROFILE", std::string(document.begin(), document.end()));
        // The first row leaves a file behind, and the second stores none; without this the
        // "missing" row would find the old one.
        steam->DeleteCloudFile(TQMakeSaveFileName(&id, "PRFLDB").c_str());
        if (c.persistent != nullptr) StoreFile(id, "PRFLDB", std::string(c.persistent) + '\0');
        slots.UnbindAndReset(0);
        slots.Load(0);
        EXPECT_EQ(slots.Get(0)->GetLastResult(), c.result);
        // The count is 6 in all three rows: the result tells of the persistent data, while the
        // document is applied either way.
        EXPECT_EQ(SongsPlayed(), 6);
    }
}

// Erasing a profile's sub-entities takes its replays with it; without a
// profile entity nothing is erased.
TEST_F(ProfileSaves, ClearingAProfilesSubEntitiesDeletesItsReplays) {
    fv_test::TempFolder program;
    // The program folder is set before the native paths are prepared, so the replays that get
    // deleted are those in the temporary folder.
    ASSERT_TRUE(SetProgramFolder(program.Path().c_str()));
    ASSERT_TRUE(InitNativePaths());
    const struct {
        const char* name;
        bool bound;  // the player's profile entity exists
        bool kept;
    } cases[] = {{"no profile entity", false, true}, {"a profile entity", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are written anew for each row, so a row does not depend on what the one
        // before it left.
        program.Write("Tmp/Replays/Song_1.rep0", "r");
        program.Write("Tmp/Replays/Song_1.rew", "r");
        slots.Unbind(0);
        if (c.bound) slots.Bind(0);
        // Checks the premise of the row, so that a kept or deleted file can be put down to the
        // profile entity being there or not.
        ASSERT_EQ(ProfileEntity(0) != nullptr, c.bound);
        slots.ClearSubEntities(0);
        EXPECT_EQ(std::filesystem::exists(program.Native("Tmp/Replays/Song_1.rep0")), c.kept);
        EXPECT_EQ(std::filesystem::exists(program.Native("Tmp/Replays/Song_1.rew")), c.kept);
    }
    // The hooks are process-wide. They are taken out so that later tests do not have their paths
    // led into a folder that is about to vanish.
    tov::InstallPathHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(ProfileSaves, AFailedSecondWriteLeavesItsResult) {
    slots.Capture(0);
    slots.Save(0);
    ASSERT_EQ(slots.Get(0)->GetLastResult(), kSaveLoadSuccess);
    // The first save is there to measure the document. Its stored size then becomes the whole of
    // the simulated disk space, which leaves nothing for the persistent data written after it.
    const size_t profileSize = StoredBytes(id, "PROFILE").size();
    // Room for the document only.
    platform::SimulateCloudDiskSpace(static_cast<int64_t>(profileSize));
    slots.Capture(0);
    slots.Save(0);
    // The good first write does not cover up the failed second one.
    EXPECT_EQ(slots.Get(0)->GetLastResult(), kSaveLoadWriteFailed);
}

TEST_F(ProfileSaves, ProfileEntitiesAreMadeOnceUnderTheContainer) {
    // Asking for the ID does not make an entity; until Bind the player has none.
    EXPECT_EQ(slots.GetProfileEntityID(1), tun::kInvalidEntityID);
    slots.Bind(1);
    const tun::EntityID second = slots.GetProfileEntityID(1);
    ASSERT_NE(second, tun::kInvalidEntityID);
    slots.Bind(1);
    // A second Bind keeps the entity it finds. A new one would leave every ID handed out before
    // pointing at the wrong profile.
    EXPECT_EQ(slots.GetProfileEntityID(1), second);
    EXPECT_EQ(slots.GetPlayerOfProfileEntity(second), 1);
    // Binding player 1 gives player 0 nothing; each player has an entity of its own.
    EXPECT_EQ(slots.GetProfileEntityID(0), tun::kInvalidEntityID);
    tov::utf8string name;
    ProfileEntity(1)->GetPropertyValue(profileprops::kOldProfileName, &name,
                                       tun::StringType::kDataType);
    EXPECT_EQ(name, profileprops::kOldProfileNameText);
    slots.Unbind(1);
    EXPECT_EQ(slots.GetProfileEntityID(1), tun::kInvalidEntityID);
    // Unbind removes the entity from the world as well as forgetting its ID, so pointers to it
    // must not be used afterwards.
    EXPECT_EQ(world.entities->LookupEntity(second), nullptr);
}

// A document of the earlier flat form (the profile's own values as members)
// reads as the profile's properties, each value refused or cut as the
// document reader does where it enters.
TEST_F(ProfileSaves, TheEarlierFlatFormReadsAsTheProfilesProperties) {
    struct Case {
        const char* name;
        const char* values;
        int32_t songs;
    };
    // A fraction is cut, so 2.5 gives 2, while 1e20 and the text "8" are refused and leave the
    // count at 0. An unknown member is passed over, and the members after it are still read.
    const Case cases[] = {
        {"a whole number", R"({"SongsPlayed" : 7})", 7},
        {"a fraction, cut toward zero", R"({"SongsPlayed" : 2.5})", 2},
        {"past 32 bits", R"({"SongsPlayed" : 1e20})", 0},
        {"a text", R"({"SongsPlayed" : "8"})", 0},
        {"a negative", R"({"SongsPlayed" : -3})", -3},
        {"not a property", R"({"Unknown" : 5, "SongsPlayed" : 4})", 4},
    };
    // Stored once for all rows, since the loop replaces only the document.
    StoreFile(id, "PRFLDB", std::string("{}") + '\0');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreProfile(c.values);
        slots.UnbindAndReset(0);
        slots.Load(0);
        // A refused value is no failure of the load: the other values stand and the result is
        // still success.
        EXPECT_EQ(slots.Get(0)->GetLastResult(), kSaveLoadSuccess);
        EXPECT_EQ(SongsPlayed(), c.songs);
    }
}

// The song saves hang off the profile entity; a save and a load in a later
// run give the same tree back, and the document is the nested one.
TEST_F(ProfileSaves, SongSavesAndTheirPhrasesSurviveASaveAndALoad) {
    neighbours.persistent[0] = "{}";
    slots.Bind(0);
    tun::Entity* profile = ProfileEntity(0);
    ASSERT_NE(profile, nullptr);
    const int32_t played = 3;
    profile->SetPropertyValue(903, &played, tun::SInt32Type::kDataType);
    tun::EntityPtr saves = world.Spawn("TQSongSaves");
    tun::EntityPtr song = world.Spawn("TQSongSave");
    tun::EntityPtr phrase = world.Spawn("TQPhraseSave");
    ASSERT_TRUE(saves != nullptr && song != nullptr && phrase != nullptr);
    const tov::utf8string songId("5F0A0004000000000000000000000001");
    song->SetPropertyValue(0xE7C95B55, &songId, tun::StringType::kDataType);
    const double high = 100000.0;
    song->SetPropertyValue(0x0A010FA3, &high, tun::Float64Type::kDataType);
    const double scores[] = {90000.0, 100000.0};
    // Scores are keyed by text, "0" and "1", so the index is turned into a string both here and
    // when they are read back.
    for (uint32_t i = 0; i < 2; ++i) {
        song->SetPropertyValueByKey(0x59ECC3F7, tov::utf8string(std::to_string(i).c_str()), &scores[i],
                                    tun::Float64Type::kDataType);
    }
    const uint32_t level = 4;
    phrase->SetPropertyValue(0xC5B3F313, &level, tun::UInt32Type::kDataType);
    // The links below hold entity IDs and not pointers. The IDs are copied now because the
    // pointers are cleared later, while the IDs are still needed to remove the entities.
    const tun::EntityID phraseId = phrase->GetID(), songEntityId = song->GetID(), savesId = saves->GetID();
    // The tree is joined from the bottom: phrase into song, song into saves, saves into profile.
    // The profile is the root, so a part not linked to it would not belong to the saved tree.
    song->SetPropertyValueByKey(0x9164D91F, tov::utf8string("0"), &phraseId, tun::kEntityRefDataType);
    saves->SetPropertyValueByKey(0x10984BFF, tov::utf8string("0"), &songEntityId, tun::kEntityRefDataType);
    profile->SetPropertyValue(0x3F3CD219, &savesId, tun::kEntityRefDataType);
    slots.Capture(0);
    slots.Save(0);
    ASSERT_EQ(slots.Get(0)->GetLastResult(), kSaveLoadSuccess);
    TQSaveBytes stored;
    // Reads the file back directly to look at its form, which the later load could not show, as it
    // accepts the flat form as well.
    ASSERT_EQ(profiles->GetSaveSystemIO().ReadFile(0, "PROFILE", stored), kSaveLoadSuccess);
    TQSaveChunkList chunks;
    std::unique_ptr<TQProfileSaveBlob> blob = TQProfileSaveBlob::Unpack(stored.data(), stored.size(), chunks);
    ASSERT_NE(blob, nullptr);
    ASSERT_NE(blob->GetTree(), nullptr);
    // The nested form wraps the values in an object that has "isModel", "model" and "Properties";
    // the flat form has the values themselves as members.
    EXPECT_NE(blob->GetTree()->GetMember(JSONKey::Intern("isModel")), nullptr) << "the nested form";

    // The entities of this run go; the load makes them again.
    saves = nullptr;
    song = nullptr;
    phrase = nullptr;
    // The lookup comes first because an entity may already be gone by its turn.
    for (tun::EntityID gone : {savesId, songEntityId, phraseId}) {
        if (tun::Entity* entity = world.entities->LookupEntity(gone)) world.entities->RemoveEntity(entity);
    }
    slots.UnbindAndReset(0);
    slots.Load(0);
    ASSERT_EQ(slots.Get(0)->GetLastResult(), kSaveLoadSuccess);
    // The old pointer ended with the reset, so the profile is looked up again.
    profile = ProfileEntity(0);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(SongsPlayed(), 3);
    tun::EntityID readSaves = tun::kInvalidEntityID, readSong = tun::kInvalidEntityID,
                  readPhrase = tun::kInvalidEntityID;
    // The walk goes down from the new profile by its references. The IDs from before the save are
    // not used, as the load makes new entities.
    profile->GetPropertyValue(0x3F3CD219, &readSaves, tun::kEntityRefDataType);
    tun::Entity* loadedSaves = world.entities->LookupEntity(readSaves);
    ASSERT_NE(loadedSaves, nullptr);
    loadedSaves->GetPropertyValueByKey(0x10984BFF, tov::utf8string("0"), &readSong, tun::kEntityRefDataType);
    tun::Entity* loadedSong = world.entities->LookupEntity(readSong);
    ASSERT_NE(loadedSong, nullptr);
    double readHigh = 0.0;
    loadedSong->GetPropertyValue(0x0A010FA3, &readHigh, tun::Float64Type::kDataType);
    EXPECT_EQ(readHigh, 100000.0);
    for (uint32_t i = 0; i < 2; ++i) {
        double score = 0.0;
        // The returned 0 shows that the key was found. Without that check a missing score would
        // appear only as a value of 0.0.
        EXPECT_EQ(loadedSong->GetPropertyValueByKey(0x59ECC3F7, tov::utf8string(std::to_string(i).c_str()),
                                                    &score, tun::Float64Type::kDataType),
                  0);
        EXPECT_EQ(score, scores[i]);
    }
    tov::utf8string readId;
    loadedSong->GetPropertyValue(0xE7C95B55, &readId, tun::StringType::kDataType);
    EXPECT_EQ(readId, songId);
    loadedSong->GetPropertyValueByKey(0x9164D91F, tov::utf8string("0"), &readPhrase, tun::kEntityRefDataType);
    tun::Entity* loadedPhrase = world.entities->LookupEntity(readPhrase);
    ASSERT_NE(loadedPhrase, nullptr);
    uint32_t readLevel = 0;
    loadedPhrase->GetPropertyValue(0xC5B3F313, &readLevel, tun::UInt32Type::kDataType);
    EXPECT_EQ(readLevel, 4u);
}

// A document that does not read whole (nested past the limit, an older
// kind's XML that does not parse) is a damaged load: the profile starts
// fresh and nothing of it was applied.
TEST_F(ProfileSaves, ADocumentThatDoesNotReadWholeIsADamagedLoad) {
    StoreFile(id, "PRFLDB", std::string("{}") + '\0');
    // The count stands before the deep part. If the reader applied values as it went and then gave
    // up, SongsPlayed would show 5.
    std::string deep = R"({"isModel" : true, "model" : "TQProfile", "Properties" : {"SongsPlayed" : 5, "SongSaves" : )";
    std::string tail = "}}";
    // Each turn opens two objects, the model and its Properties, and adds two closing braces to
    // the tail, so the text stays well-formed. With the outer one that makes 41 models, one inside
    // the other: the fault is the depth, not the syntax.
    for (int i = 0; i < 40; ++i) {
        deep += R"({"isModel" : true, "model" : "TQProfile", "Properties" : {"SongSaves" : )";
        tail += "}}";
    }
    deep += "{}" + tail;
    StoreProfile(deep.c_str());
    slots.UnbindAndReset(0);
    slots.Load(0);
    EXPECT_EQ(slots.Get(0)->GetLastResult(), kSaveLoadInvalid);
    // A damaged load still leaves the player with a profile entity, holding its starting values.
    ASSERT_NE(ProfileEntity(0), nullptr);
    EXPECT_EQ(SongsPlayed(), 0) << "a half-read profile is not kept";

    // The text stops inside a tag. It is compressed and wrapped correctly below, so the container
    // reads well and the failure comes from the XML alone.
    const char* broken = "<Profile><ROOT><field name=\"SongsPlayed\"";
    TQSaveChunkList chunks(1);
    ASSERT_TRUE(TQCompressTextToChunk(broken, std::strlen(broken), chunks[0]));
    TQSaveBytes document;
    ASSERT_TRUE(TQWriteChunkTableBlob(chunks, document));
    StoreFile(id, "PROFILE", std::string(document.begin(), document.end()));
    slots.UnbindAndReset(0);
    slots.Load(0);
    EXPECT_EQ(slots.Get(0)->GetLastResult(), kSaveLoadInvalid);
    EXPECT_EQ(SongsPlayed(), 0);
}

// The options a profile lacks come from the content's defaults once its saves
// are read, or once none was found and new save data is made; what the
// profile set stays.
TEST_F(ProfileSaves, ALoadGivesTheProfileTheOptionDefaultsItLacks) {
    assetloadtest::LoadingHarness harness(1);
    tov::SmartPointer<DatabaseService> database(new DatabaseService());
    harness.services->RegisterSystemServiceDefault(DatabaseService::kClassID, database);
    ASSERT_TRUE(harness.Start());
    // The database's root is used only after its service has reached the ticking state, so frames
    // are run until then.
    ASSERT_TRUE(harness.RunUntil([&] {
        return harness.services->GetSystemServiceState(DatabaseService::kClassID) >=
               tov::kServiceTicking;
    }));
    // The defaults are put straight into the database and not read from content. LeftHandGuitar is
    // false here, the opposite of what the profile sets below, so a default that overwrote it
    // would show.
    database->GetRoot()->SetMember(
        JSONKey::Intern("Options"),
        profiletest::ParseObject(R"({"MusicVolume" : 80, "LeftHandGuitar" : false})"));
    TQOptions::RegisterOptionsSection(*database);

    const struct {
        const char* name;
        bool stored;
    } cases[] = {{"a profile read whole", true}, {"no save yet", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"PROFILE", "PRFLDB"})
            steam->DeleteCloudFile(TQMakeSaveFileName(&id, name).c_str());
        if (c.stored) {
            StoreProfile(R"({"SongsPlayed" : 4})");
            StoreFile(id, "PRFLDB", std::string("{}") + '\0');
        }
        JSONObjectPtr record = TQOptions::GetOptionsRecord(0);
        ASSERT_NE(record, nullptr);
        // The row before may have left a volume of 80 in the record. Clearing it means that an 80
        // found after the load was given by this load.
        record->Clear();
        record->SetBoolMember(JSONKey::Intern("LeftHandGuitar"), true);
        slots.UnbindAndReset(0);
        slots.Load(0);
        // With no save the result is "missing", yet the defaults are still filled in, because new
        // save data is made for the player.
        EXPECT_EQ(slots.Get(0)->GetLastResult(), c.stored ? kSaveLoadSuccess : kSaveLoadMissing);
        int32_t volume = 0;
        EXPECT_TRUE(TQOptions::GetPlayerOption(0, "MusicVolume", volume));
        EXPECT_EQ(volume, 80);
        bool leftHanded = false;
        EXPECT_TRUE(TQOptions::GetPlayerOption(0, "LeftHandGuitar", leftHanded));
        EXPECT_TRUE(leftHanded) << "the profile's own value stays";
        // A false return means that the option is absent, so the defaults went only to the player
        // whose saves were loaded.
        EXPECT_FALSE(TQOptions::GetPlayerOption(1, "MusicVolume", volume))
            << "the other player's profile was not loaded";
    }
}

}  // namespace
