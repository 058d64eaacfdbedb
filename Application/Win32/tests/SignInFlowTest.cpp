// The sign-in flow on a stepped clock, from the picked pad to the completed
// sign-in: new save data for a profile without files, the warnings about
// damaged, foreign and newer files, older documents, storage out of reach,
// and the autosave indicator with the errors of later saves.
#include "Application/Win32/tests/ProfilesTestSupport.h"
#include "data/saves/ProfileSaveBlob.h"

// Plays sign-ins and autosaves through the ProfileRig fixture and checks what the player would see
// and what ends up in storage. A test prepares files or the surroundings, assigns a pad, and calls
// RunFlow with a profile name and the answers to expected dialogs; it then compares the message
// log, the load result and the stored bytes. The log keeps growing until ClearSent, so the
// expected lists depend on where that was last called. The Autosave fixture signs a player in and
// clears the log first, which leaves its tests with only the messages that follow.
TOV_IMPLEMENT_CLASS(profiletest::Present, tov::ISystemService)

namespace {

using profiletest::ProfileRig;
using Strings = std::vector<std::string>;

class SignInFlow : public ProfileRig {};

TEST_F(SignInFlow, AProfileWithoutFilesGetsNewSaveDataAndSignsIn) {
    ASSERT_TRUE(profiles->AssignPad(0, 2));
    // Three refusals that must leave the first assignment standing: the same pad again, pad number
    // 4, and player number 2.
    EXPECT_FALSE(profiles->AssignPad(0, 2)) << "the same pad again changes nothing";
    EXPECT_FALSE(profiles->AssignPad(0, 4));
    EXPECT_FALSE(profiles->AssignPad(2, 0));
    RunFlow("Alice");

    // Missing files are not treated as an error: this result leads on to new save data without
    // asking the player anything.
    EXPECT_EQ(profiles->GetLoadResult(), kSaveLoadMissing);
    EXPECT_EQ(Messages(), (Strings{"ShowProfileSelector 0", "ShowDialog LoadingProfile",
                                   "HideDialog LoadingProfile", "ShowDialog CreatingNewSaveData",
                                   "HideDialog CreatingNewSaveData", "OnSignInFlowComplete 0"}));
    // Both dialogs have a least time on screen, 3.75 s here and 3 s below. The 1e-9 allows for
    // rounding in times that are floating-point sums.
    EXPECT_GE(SentAt("HideDialog", "LoadingProfile") - SentAt("ShowDialog", "LoadingProfile"),
              3.75 - 1e-9);
    EXPECT_GE(SentAt("HideDialog", "CreatingNewSaveData") -
                  SentAt("ShowDialog", "CreatingNewSaveData"),
              3.0 - 1e-9);
    EXPECT_TRUE(profiles->IsPlayerSignedIn(0));
    EXPECT_EQ(profiles->GetPlayerProfileName(0), "Alice");
    EXPECT_FALSE(profiles->IsAutosaveSaving()) << "new save data shows no autosave";

    // The three files, and a second sign-in reads them back.
    const tov::ID128 id = profiles->GetLocalProfiles()->GetEntries()[0].uniqueId;
    EXPECT_FALSE(StoredBytes(id, "PROFILE").empty());
    EXPECT_FALSE(StoredBytes(id, "PRFLDB").empty());
    EXPECT_TRUE(temp.Exists(profiletest::kUserCloud + "LocalProfiles.json"));
    profiles->SignOut(0);
    ASSERT_TRUE(profiles->AssignPad(0, 1));
    RunFlow("Alice");
    EXPECT_EQ(profiles->GetLoadResult(), kSaveLoadSuccess);
    // The log was not cleared between the two sign-ins, so both completions are counted.
    EXPECT_EQ(Messages("OnSignInFlowComplete").size(), 2u);
}

TEST_F(SignInFlow, DamagedForeignOrNewerFilesAnsweredNoPlayUnsaved) {
    struct Case {
        const char* name;
        SaveLoadResult result;
        const char* dialog;
    };
    const Case cases[] = {
        {"damaged", kSaveLoadInvalid, "CorruptProfileDataWarning"},
        {"another user's", kSaveLoadOtherUser, "DataOwnedByAnotherUserWarning"},
        {"a newer version's", kSaveLoadNewerVersion, "DataCreatedByNewerVersionWarning"},
    };
    // Gives each case its own profile ID and, once incremented, its pad: IDs 1, 2 and 3 go with
    // pads 2, 3 and 0.
    uint8_t idByte = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tov::ID128 id = ListProfile(c.name, idByte++);
        StoreFile(id, "PRFLDB", std::string("{}") + '\0');
        // The foreign case differs only in the user the file is stored for, one above the rig's
        // own; its bytes are not edited afterwards.
        StoreFile(id, "PROFILE", "profile", c.result == kSaveLoadOtherUser ? profiletest::kUser + 1
                                                                          : profiletest::kUser);
        std::string profile = StoredBytes(id, "PROFILE");
        // The other two cases spoil the stored bytes themselves: cut to 40 bytes the file counts
        // as damaged, and with byte 4 set to 2 it counts as coming from a newer version.
        if (c.result == kSaveLoadInvalid) profile.resize(40);
        if (c.result == kSaveLoadNewerVersion) profile[4] = 2;
        temp.Write(profiletest::kUserCloud + std::string(TQMakeSaveFileName(&id, "PROFILE").c_str()), profile);
        const std::string persistent = StoredBytes(id, "PRFLDB");
        // Switched on beforehand, so that finding it off after the flow proves this case's answer
        // did it and not the case before.
        slots.Get(0)->SetSavingEnabled(true);
        ClearSent();

        ASSERT_TRUE(profiles->AssignPad(0, idByte % 4));
        RunFlow(c.name, {{c.dialog, "No"}});
        EXPECT_EQ(profiles->GetLoadResult(), c.result);
        EXPECT_EQ(Messages("ShowDialog"), (Strings{"LoadingProfile", c.dialog}));
        EXPECT_EQ(Messages("OnSignInFlowComplete").size(), 1u);
        EXPECT_FALSE(slots.Get(0)->IsSavingEnabled());
        // Nothing is written over what could not be read, even by a save.
        slots.CaptureAndSaveAll();
        EXPECT_EQ(StoredBytes(id, "PROFILE"), profile);
        EXPECT_EQ(StoredBytes(id, "PRFLDB"), persistent);
        // Player 0 is used again by the next case, so the sign-out is run through before the loop
        // goes round.
        profiles->SignOut(0);
        RunFlow(c.name);
    }
}

TEST_F(SignInFlow, YesToDamagedFilesWritesNewSaveData) {
    const tov::ID128 id = ListProfile("Bo", 7);
    StoreFile(id, "PROFILE", "profile");
    // Only the first 30 bytes are put back, enough to make the load fail as damaged.
    temp.Write(profiletest::kUserCloud + std::string(TQMakeSaveFileName(&id, "PROFILE").c_str()),
               StoredBytes(id, "PROFILE").substr(0, 30));
    ASSERT_TRUE(profiles->AssignPad(0, 0));
    RunFlow("Bo", {{"CorruptProfileDataWarning", "Yes"}});
    EXPECT_EQ(Messages("ShowDialog"),
              (Strings{"LoadingProfile", "CorruptProfileDataWarning", "CreatingNewSaveData"}));
    EXPECT_TRUE(slots.Get(0)->IsSavingEnabled());
    TQSaveBytes document;
    // A successful read shows the cut file was replaced, since those 30 bytes could not have
    // loaded.
    EXPECT_EQ(profiles->GetSaveSystemIO().ReadFile(0, "PROFILE", document), kSaveLoadSuccess);
}

TEST_F(SignInFlow, AnOlderDocumentIsKeptAndTheUpgradeAnnounced) {
    const tov::ID128 id = ListProfile("Old", 9);
    // The older form is built by hand: XML text compressed into the single chunk of a chunk table,
    // then stored as the PROFILE file.
    TQSaveChunkList chunks(1);
    const std::string text =
        R"(<Profile><ROOT model="TQProfile"><field name="SongsPlayed" type="-268435449" value="12"/>)"
        R"(<field name="Nickname" type="-268435443" value="Oldie"/></ROOT></Profile>)";
    ASSERT_TRUE(TQCompressTextToChunk(text.c_str(), text.size(), chunks[0]));
    TQSaveBytes document;
    ASSERT_TRUE(TQWriteChunkTableBlob(chunks, document));
    // Built from iterators because the blob may hold zero bytes, which a C string would stop at.
    StoreFile(id, "PROFILE", std::string(document.begin(), document.end()));
    StoreFile(id, "PRFLDB", std::string("{}") + '\0');
    ASSERT_TRUE(profiles->AssignPad(0, 0));
    RunFlow("Old", {{"SaveDataUpgradeWarning", "OK"}});
    EXPECT_EQ(profiles->GetLoadResult(), kSaveLoadSuccess);
    // No CreatingNewSaveData here: the old values are carried over, not replaced.
    EXPECT_EQ(Messages("ShowDialog"), (Strings{"LoadingProfile", "SaveDataUpgradeWarning"}));
    EXPECT_EQ(Messages("OnSignInFlowComplete").size(), 1u);
    tun::Entity* profile = ProfileEntity(0);
    ASSERT_NE(profile, nullptr);
    // Starts at 0 so that a read that fails, whose result is not checked, cannot pass for the 12
    // in the document.
    int32_t songs = 0;
    profile->GetPropertyValue(903, &songs, tun::SInt32Type::kDataType);
    EXPECT_EQ(songs, 12);
}

TEST_F(SignInFlow, StorageOutOfReachTurnsSavingOffForThatPlayer) {
    steam->Configure(0, temp.Native("cloud").c_str(), true);  // nobody on the platform
    ASSERT_TRUE(profiles->AssignPad(0, 0));
    RunFlow("Cy");
    // Unlike damaged files, unreachable storage raises no warning: the sign-in still completes,
    // only without saving.
    EXPECT_EQ(profiles->GetLoadResult(), kSaveLoadUnavailable);
    EXPECT_FALSE(slots.Get(0)->IsSavingEnabled());
    EXPECT_EQ(Messages("ShowDialog"), (Strings{"LoadingProfile"}));
    EXPECT_EQ(Messages("OnSignInFlowComplete").size(), 1u);
}

TEST_F(SignInFlow, ACancelledSelectionEndsInAnErrorAndFreesThePad) {
    ASSERT_TRUE(profiles->AssignPad(0, 3));
    // The cancel is meant for sign-in state 3, so frames are stepped until it is reached. The
    // limit of five keeps a flow that never gets there from hanging the test.
    for (int i = 0; i < 5 && profiles->GetSignInState() != 3; ++i) Frame();
    profiles->CancelLocalProfileSelection();
    RunFlow("nobody", {{"SignInRequiredWarning", "OK"}});
    EXPECT_EQ(Messages(), (Strings{"ShowProfileSelector 0", "HideProfileSelector",
                                   "ShowDialog SignInRequiredWarning", "OnSignInFlowError 0"}));
    // The pad has to be released in both directions, player to pad and pad to player, and in the
    // controller map as well.
    EXPECT_EQ(profiles->GetPlayerPad(0), -1);
    EXPECT_EQ(profiles->GetPadPlayer(3), -1);
    EXPECT_EQ(neighbours.controllerMap[0], -1);
    EXPECT_FALSE(profiles->IsPlayerSignedIn(0));
}

TEST_F(SignInFlow, ContentTheProfileNeedsIsWaitedFor) {
    neighbours.contentService = true;
    neighbours.contentReady = false;
    neighbours.requiredPacks = {"PackA"};
    ASSERT_TRUE(profiles->AssignPad(0, 0));
    RunFlow("Dee", {}, 300);
    EXPECT_EQ(profiles->GetSignInState(), 24) << "waiting for the content";
    EXPECT_EQ(neighbours.requestedPacks, 1u);
    neighbours.contentReady = true;
    // No pad is assigned again: this run carries on the same sign-in from state 24, now that the
    // content is ready.
    RunFlow("Dee");
    EXPECT_EQ(Messages("ShowDialog").back(), "ContentLoading");
    EXPECT_EQ(Messages("OnSignInFlowComplete").size(), 1u);
}

class Autosave : public ProfileRig {
protected:
    void SetUp() override {
        ProfileRig::SetUp();
        ASSERT_TRUE(profiles->AssignPad(0, 0));
        RunFlow("Eve");
        ASSERT_TRUE(profiles->IsPlayerSignedIn(0));
        // Drops the sign-in's own messages, because Indicator returns the whole log and the tests
        // compare it in full.
        ClearSent();
    }
    // One save as the session writes it, a second after the clock's time.
    void Save() {
        slots.CaptureAndSaveAll();
    }
    Strings Indicator() { return Messages(); }
};

TEST_F(Autosave, SavesCloseTogetherShowNothingAndALaterOneShowsTenSeconds) {
    Save();
    EXPECT_TRUE(Indicator().empty()) << "the first save only marks the time";
    for (int i = 0; i < 50; ++i) Frame(0.1);  // 5 s
    Save();
    EXPECT_EQ(Indicator(), (Strings{"ShowDialog AutosaveSaving"}));
    // Checked half a second either side of the ten: 95 steps of 0.1 s make 9.5 s and ten more make
    // 10.5 s, so rounding in the summed steps cannot tip the result.
    for (int i = 0; i < 95; ++i) Frame(0.1);
    EXPECT_TRUE(profiles->IsAutosaveShown()) << "9.5 s after it showed";
    for (int i = 0; i < 10; ++i) Frame(0.1);
    EXPECT_FALSE(profiles->IsAutosaveShown());
    EXPECT_EQ(Indicator(), (Strings{"ShowDialog AutosaveSaving", "HideDialog AutosaveSaving"}));
    ClearSent();
    Frame(0.1);
    // Once the indicator has gone the cycle starts over, and this save counts as a first one
    // again.
    Save();
    EXPECT_TRUE(Indicator().empty()) << "a new mark, nothing shown";
}

TEST_F(Autosave, WithTheMenusUpItShowsAtOnceAndLeavesHalfASecondAfterTheReport) {
    neighbours.menuInitialized = true;
    profiles->BeginAutosave();
    EXPECT_EQ(Indicator(), (Strings{"ShowDialog AutosaveSaving"}));
    EXPECT_FALSE(profiles->IsAutosaveAcknowledged());
    Frame(1.0);
    // The half second runs from about here, not from when the indicator appeared: 0.3 s later it
    // is still up, although 1.3 s have passed since it showed, and at 0.6 s it is gone.
    profiles->AcknowledgeAutosaveIndicator();  // the UI reports it on screen
    Save();
    Frame(0.3);
    EXPECT_TRUE(profiles->IsAutosaveShown());
    Frame(0.3);
    EXPECT_FALSE(profiles->IsAutosaveShown());
}

TEST_F(Autosave, AFailedSaveShowsItsErrorAndHidesTheIndicatorAtOnce) {
    struct Case {
        const char* name;
        bool storageGone;
    };
    // Two different causes, no user on the platform and no disk space, must lead to the same error
    // and the same order of messages.
    for (const Case c : {Case{"storage gone", true}, Case{"disk full", false}}) {
        SCOPED_TRACE(c.name);
        ClearSent();
        neighbours.menuInitialized = true;
        if (c.storageGone) {
            steam->Configure(0, temp.Native("cloud").c_str(), true);
        } else {
            platform::SimulateCloudDiskSpace(0);
        }
        profiles->BeginAutosave();
        Save();
        RunFlow("Eve", {{"AutosaveUnknownError", "OK"}});
        EXPECT_EQ(Indicator(), (Strings{"ShowDialog AutosaveSaving", "HideDialog AutosaveSaving",
                                        "ShowDialog AutosaveUnknownError"}));
        // Both settings are put back whichever one was changed, so the next case starts with
        // working storage. The checks above are EXPECTs, which do not leave the loop when they
        // fail, so these lines are still reached.
        steam->Configure(profiletest::kUser, temp.Native("cloud").c_str(), true);
        platform::SimulateCloudDiskSpace(-1);
    }
}

}  // namespace
