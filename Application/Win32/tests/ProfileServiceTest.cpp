// The profile service's list of local profiles: names, deleting a profile
// with its files, and a list file that cannot be read; the checks its frame
// runs once the bass content is in.
#include "Application/Win32/tests/ProfilesTestSupport.h"

namespace {

using profiletest::ProfileRig;

class LocalProfiles : public ProfileRig {};

TEST_F(LocalProfiles, NamesNewProfilesAndTheirPlayers) {
    ListProfile("player0", 1);
    ListProfile("Player1", 2);
    EXPECT_EQ(profiles->GenerateNewLocalProfileName(), "Player2");
    EXPECT_FALSE(profiles->IsValidNewLocalProfileName("   "));
    EXPECT_EQ(profiles->GetErrorDescriptionForInvalidNewLocalProfileName("Bob!"),
              "$[98145] The profile name is invalid.  Please enter a valid profile name.");
    EXPECT_EQ(profiles->GetErrorDescriptionForInvalidNewLocalProfileName("PLAYER1"),
              "$[98144] That profile already exists.  Please enter a new profile name.");
    EXPECT_EQ(profiles->CreateNewLocalProfile("Bob!"), nullptr);
    JSONObjectPtr created = profiles->CreateNewLocalProfile("  My Name_2 ");
    ASSERT_NE(created, nullptr);
    tov::utf8string name;
    created->GetStringMember(JSONKey::Intern("PlayerName"), name);
    EXPECT_EQ(name, "My Name_2");
    const TQLocalProfile& entry = profiles->GetLocalProfiles()->GetEntries().back();
    EXPECT_EQ(entry.uniqueId.bytes[7] & 0xF0, 0x40) << "a version-4 id";
    EXPECT_EQ(entry.lastModified, neighbours.wallClock);
    EXPECT_EQ(profiles->GetPlayerProfileName(1), "#player# 1");
}

TEST_F(LocalProfiles, TheBassContentsNoticeChecksBothPlayersOnceOnTheNextFrame) {
    Frame();
    EXPECT_TRUE(neighbours.toneChecks.empty()) << "no notice, no checks";
    neighbours.bassNotice = true;
    Frame();
    EXPECT_EQ(neighbours.toneChecks, (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(neighbours.bassNotice) << "the frame took the notice";
    Frame();
    EXPECT_EQ(neighbours.toneChecks.size(), 2u) << "a taken notice checks nobody again";
}

TEST_F(LocalProfiles, DeletingWritesTheListBeforeTheFilesGo) {
    const tov::ID128 kept = ListProfile("Kept", 1);
    const tov::ID128 gone = ListProfile("Gone", 2);
    for (const tov::ID128& id : {kept, gone}) {
        StoreFile(id, "PROFILE", "p");
        StoreFile(id, "PRFLDB", "d");
    }
    // The list cannot be written: the profile and its files stay.
    platform::SimulateCloudDiskSpace(0);
    EXPECT_FALSE(profiles->DeleteLocalProfile(gone));
    platform::SimulateCloudDiskSpace(-1);
    EXPECT_NE(profiles->GetLocalProfiles()->Find(gone), nullptr);
    EXPECT_FALSE(StoredBytes(gone, "PROFILE").empty());

    EXPECT_TRUE(profiles->DeleteLocalProfile(gone));
    EXPECT_FALSE(profiles->DeleteLocalProfile(gone));
    EXPECT_EQ(profiles->GetLocalProfiles()->Find(gone), nullptr);
    EXPECT_TRUE(StoredBytes(gone, "PROFILE").empty());
    EXPECT_TRUE(StoredBytes(gone, "PRFLDB").empty());
    EXPECT_FALSE(StoredBytes(kept, "PROFILE").empty());
    TQLocalProfileList written;
    TQSaveBytes bytes;
    ASSERT_EQ(profiles->GetSaveSystemIO().ReadFile(-1, TQLocalProfileList::kFileName, bytes),
              kSaveLoadSuccess);
    ASSERT_TRUE(written.Parse(reinterpret_cast<const char*>(bytes.data())));
    EXPECT_EQ(written.GetEntries().size(), 1u);
}

class UnreadableList : public ProfileRig {
protected:
    void BeforeStart() override {
        TQSaveBytes file;
        const std::string text = "{\"Profiles\" : ";  // cut short
        ASSERT_TRUE(TQSaveContainer::Pack(TQSaveCipher(TQDefaultSaveKey()), profiletest::kUser,
                                          reinterpret_cast<const uint8_t*>(text.data()),
                                          static_cast<uint32_t>(text.size()), file));
        m_stored.assign(file.begin(), file.end());
        ASSERT_TRUE(steam->WriteCloudFile(TQLocalProfileList::kFileName, file.data(), static_cast<uint32_t>(file.size())));
    }
    std::string m_stored;
};

TEST_F(UnreadableList, IsKeptBesideTheListThatReplacesIt) {
    EXPECT_TRUE(profiles->GetLocalProfiles()->GetEntries().empty());
    EXPECT_EQ(temp.Read(profiletest::kUserCloud + "LocalProfiles.json.unreadable"), m_stored);
    ListProfile("New", 5);
    EXPECT_TRUE(profiles->WriteLocalProfileList());
    EXPECT_EQ(temp.Read(profiletest::kUserCloud + "LocalProfiles.json.unreadable"), m_stored);
    EXPECT_NE(temp.Read(profiletest::kUserCloud + "LocalProfiles.json"), m_stored);
}

}  // namespace
