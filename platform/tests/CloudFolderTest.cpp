// The cloud folder: plain names only, whole files or none, and a write that
// fails half-way keeps the old file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "platform/cloud/CloudFolder.h"

namespace {

// Exercises platform::CloudFolder on real files, with a fresh temporary folder for each test. The
// tests cover storing and listing, refused names, a write cut short by a simulated space limit,
// and the size limit on reading. Bytes and Text convert between strings and the byte vectors that
// CloudFolder reads into.
std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Lifts the simulated limit whatever the test did.
struct DiskSpaceGuard {
    // The limit is set by a free function, not on one CloudFolder, so it would outlast the test. A
    // failed ASSERT returns early, and the destructor still runs then.
    ~DiskSpaceGuard() { platform::SimulateCloudDiskSpace(-1); }
};

TEST(CloudFolder, StoresReadsListsAndDeletesPlainNames) {
    fv_test::TempFolder temp;
    platform::CloudFolder cloud(temp.Native("user/42"));
    EXPECT_EQ(cloud.GetFileCount(), 0);  // the folder does not exist yet
    // The first write has to create the missing folder.
    ASSERT_TRUE(cloud.Write("LocalProfiles.json", "list", 4));
    const std::vector<uint8_t> profile = Bytes("profile bytes");
    ASSERT_TRUE(cloud.Write("0011_PROFILE", profile.data(), profile.size()));
    // Three bytes replace thirteen: if the old tail survived, the read below would give "newfile
    // bytes".
    ASSERT_TRUE(cloud.Write("0011_PROFILE", "new", 3));

    std::vector<uint8_t> read;
    ASSERT_TRUE(cloud.Read("0011_PROFILE", read));
    EXPECT_EQ(Text(read), "new");
    EXPECT_TRUE(cloud.Exists("LocalProfiles.json"));
    EXPECT_FALSE(cloud.Exists("PRFLDB"));
    EXPECT_FALSE(cloud.Read("PRFLDB", read));
    // The vector still held "new" from the earlier read, so this shows that a failed Read empties
    // it.
    EXPECT_TRUE(read.empty());

    ASSERT_EQ(cloud.GetFileCount(), 2);
    std::string name;
    uint64_t size = 0;
    ASSERT_TRUE(cloud.GetFileNameAndSize(0, name, size));
    // The listing goes by name, not by time of writing: "0011_PROFILE" comes first although it was
    // written second.
    EXPECT_EQ(name, "0011_PROFILE");
    EXPECT_EQ(size, 3u);
    ASSERT_TRUE(cloud.GetFileNameAndSize(1, name, size));
    EXPECT_EQ(name, "LocalProfiles.json");
    // Two files make 0 and 1 the valid indexes; these calls try one step beyond either end.
    EXPECT_FALSE(cloud.GetFileNameAndSize(2, name, size));
    EXPECT_FALSE(cloud.GetFileNameAndSize(-1, name, size));

    EXPECT_TRUE(cloud.Delete("LocalProfiles.json"));
    EXPECT_FALSE(cloud.Delete("LocalProfiles.json"));
    EXPECT_EQ(cloud.GetFileCount(), 1);
}

TEST(CloudFolder, RefusesNamesThatAreNotPlain) {
    fv_test::TempFolder temp;
    // This file lies beside the cloud's folder, exactly where "../outside" would lead. The last
    // check of the test shows that no write or delete reached it.
    temp.Write("outside", "secret");
    platform::CloudFolder cloud(temp.Native("user"));
    for (const char* name : {"", "../outside", "a/b", ".hidden", "..", "name with blank",
                             "back\\slash", "caf\xC3\xA9"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(platform::IsPlainCloudName(name));
        EXPECT_FALSE(cloud.Write(name, "x", 1));
        std::vector<uint8_t> read;
        EXPECT_FALSE(cloud.Read(name, read));
        EXPECT_FALSE(cloud.Exists(name));
        EXPECT_FALSE(cloud.Delete(name));
    }
    // 255 characters is the longest name accepted, and one more is refused.
    EXPECT_TRUE(platform::IsPlainCloudName(std::string(255, 'a').c_str()));
    EXPECT_FALSE(platform::IsPlainCloudName(std::string(256, 'a').c_str()));
    EXPECT_EQ(temp.Read("outside"), "secret");
}

TEST(CloudFolder, AWriteThatRunsOutOfSpaceKeepsTheOldFileWhole) {
    fv_test::TempFolder temp;
    DiskSpaceGuard guard;
    platform::CloudFolder cloud(temp.Native("user"));
    const std::vector<uint8_t> old = Bytes(std::string(100000, 'o'));
    ASSERT_TRUE(cloud.Write("PRFLDB", old.data(), old.size()));

    // Room for the first piece of the new bytes only.
    platform::SimulateCloudDiskSpace(70000);
    const std::vector<uint8_t> replacement(200000, 'n');
    // The limit of 70000 lies below the 200000 new bytes, so the write starts and cannot finish.
    // Writing straight over the old file would lose some of its 100000 bytes here.
    EXPECT_FALSE(cloud.Write("PRFLDB", replacement.data(), replacement.size()));
    platform::SimulateCloudDiskSpace(-1);

    std::vector<uint8_t> read;
    ASSERT_TRUE(cloud.Read("PRFLDB", read));
    EXPECT_EQ(read, old);
    // Nothing of the failed write is left to list or read.
    EXPECT_EQ(cloud.GetFileCount(), 1);
}

TEST(CloudFolder, RefusesToReadAFileAboveTheLimit) {
    fv_test::TempFolder temp;
    platform::CloudFolder cloud(temp.Native("user"));
    // Write makes a one-byte file, which truncate then stretches to one byte over the limit
    // without going through CloudFolder.
    ASSERT_TRUE(cloud.Write("Big", "x", 1));
    // A sparse file: the size counts, not the bytes on the disk.
    ASSERT_EQ(truncate(temp.Native("user/Big").c_str(),
                       static_cast<off_t>(platform::kMaxCloudFileSize + 1)),
              0);
    std::vector<uint8_t> read;
    EXPECT_FALSE(cloud.Read("Big", read));
    EXPECT_TRUE(read.empty());
    // Back to exactly the limit; only existence is asked for here, so the file is not loaded.
    ASSERT_EQ(truncate(temp.Native("user/Big").c_str(),
                       static_cast<off_t>(platform::kMaxCloudFileSize)),
              0);
    EXPECT_TRUE(cloud.Exists("Big"));
}

}  // namespace
