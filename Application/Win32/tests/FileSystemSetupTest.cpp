// The start-up's mounts: which folder wins, what the restriction keeps out,
// the configuration text, archives in memory, packages and the bass pack.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Application/Win32/content/ContentMounts.h"
#include "Application/Win32/content/FileSystemSetup.h"
#include "Application/Win32/content/MountedFile.h"
#include "MountTestSupport.h"
#include "files/MemoryFile.h"
#include "files/PsarcFileSystem.h"
#include "tov/Files/File.h"
#include "tov/Threads/CriticalSection.h"

namespace {

using mounttest::g_nowMs;
using mounttest::MountedFolder;

// Fixture for the mount tests. A test lays out its folders with WriteExe and WriteContent, calls
// Mount(), then checks through Read(), which yields "<missing>" for a file that no mount and no
// native folder can serve. g_nowMs is the clock the tests move by hand, so lifetimes are checked
// without waiting.
class FileSystemSetup : public MountedFolder {};

TEST_F(FileSystemSetup, RamCacheWinsOverBaseAndTheContentFoldersOverBoth) {
    // The names are spread so that each rank shows: shared.txt is in Base and RAMCache,
    // songfile.txt in Base, RAMCache and Songs, and onlybase.txt has no rival, which proves that
    // Base is still searched when the folders above it have nothing.
    WriteExe("Base/shared.txt", "base");
    WriteExe("Base/onlybase.txt", "only base");
    WriteExe("RAMCache/shared.txt", "ram");
    WriteExe("RAMCache/songfile.txt", "ram");
    WriteExe("Base/songfile.txt", "base");
    WriteExe("Songs/songfile.txt", "songs");
    WriteContent("loose.txt", "loose");
    ASSERT_TRUE(Mount());
    EXPECT_TRUE(AreContentMountsActive());

    EXPECT_EQ(Read("Data/shared.txt"), "ram");
    EXPECT_EQ(Read("Data/onlybase.txt"), "only base");
    // A backslash separates folders just as a slash does.
    EXPECT_EQ(Read("Data\\songfile.txt"), "songs");
    EXPECT_EQ(Read("Data/ContentMounts/Songs/songfile.txt"), "songs");
    // Without "Config.enc" the content folder is read natively.
    EXPECT_FALSE(IsNativeContentRestricted());
    EXPECT_EQ(Read("Data/loose.txt"), "loose");
    // Absolute paths into the executable folder reach the mounts again.
    EXPECT_EQ(Read(Exe("Data/shared.txt")), "ram");
    EXPECT_EQ(Read("NativeExe/Base/onlybase.txt"), "only base");
    // Missing: the previous hooks answer, and have nothing either.
    EXPECT_EQ(Read("Data/none.txt"), "<missing>");
    // A second build is refused; the first stays.
    FileSystemFolders again;
    // With the root as both folders, a second build that went through would no longer find the
    // fixture's files, so the read after the refusal shows that the first mounts still serve.
    again.executableFolder = "/";
    again.contentFolder = "/";
    EXPECT_FALSE(MountFileSystems(again));
    EXPECT_EQ(Read("Data/shared.txt"), "ram");
}

TEST_F(FileSystemSetup, ConfigEncIsServedAndRestrictsNativeReads) {
    WriteExe("Config.enc", mounttest::EncipheredConfig("[Game]\nInitialWorld = urn:Demo\n"));
    WriteExe("Base/inbase.txt", "in base");
    WriteContent("loose.txt", "loose");
    ASSERT_TRUE(Mount());

    EXPECT_TRUE(IsNativeContentRestricted());
    EXPECT_EQ(Read("Config.ini"), "[Game]\nInitialWorld = urn:Demo\n");
    // The name is matched without regard to case.
    EXPECT_EQ(Read("config.INI"), "[Game]\nInitialWorld = urn:Demo\n");
    // The content folder is no longer read natively; the shipped folders are.
    EXPECT_EQ(Read("Data/loose.txt"), "<missing>");
    EXPECT_EQ(Read("Data/inbase.txt"), "in base");
    // Access has to agree with what a read would find, so the restriction is checked through both
    // ways in.
    EXPECT_FALSE(tov::File::Access("Data/loose.txt", tov::kFileReadBinary));
    EXPECT_TRUE(tov::File::Access("Data/inbase.txt", tov::kFileReadBinary));

    struct Case {
        std::string path;
        bool restricted;
    };
    // Inside the executable folder, a path is free when it lies beneath a shipped folder. The
    // match ignores case and takes either separator, but must end at a folder boundary:
    // "Basement/x.txt" begins with "Base" and is still restricted, and so is "Base" with nothing
    // after it. Relative paths and the content folder are restricted, while the last two rows lie
    // outside both folders and are left alone.
    const std::vector<Case> cases = {
        {Exe("Base/x.txt"), false},
        {Exe("base\\x.txt"), false},
        {Exe("Songs/a/b.txt"), false},
        {Exe("DownloadedDLC/p.dat"), false},
        {Exe("Tmp/x.txt"), true},
        {Exe("Config.enc"), true},
        {Exe("Basement/x.txt"), true},
        {Exe("Base"), true},
        {ContentFolder() + "x.txt", true},
        {"Data/x.txt", true},
        {"data\\x.txt", true},
        {"Config.ini", true},
        {"/elsewhere/x.txt", false},
        {m_folder.Path() + "/other/x.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsRestrictedNativePath(c.path.c_str()), c.restricted);
    }
}

TEST_F(FileSystemSetup, DamagedConfigEncIsClampedOrSkipped) {
    const std::string text = "A = 1\nB = 2\n";  // 12 bytes: one block and the length
    std::vector<uint8_t> overclaiming = mounttest::EncipheredConfig(text);
    // The 12 bytes of text fill one 16-byte block, so index 16 is the first byte behind it, where
    // the length is stored. The served size has to stop at the 16 bytes that exist.
    overclaiming[16] = 0xFF;  // claims 255 plain bytes of 16
    std::vector<uint8_t> withoutLength = mounttest::EncipheredConfig(text);
    // Leaves the block alone without its length. The file's own size then stands in, so 16 bytes
    // are served: the 12 of the text and 4 of filling.
    withoutLength.resize(16);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int servedSize;  // -1: not served
    };
    const std::vector<Case> cases = {
        {"whole", mounttest::EncipheredConfig(text), 12},
        {"length beyond the blocks", overclaiming, 16},
        {"no length: the file's size", withoutLength, 16},
        {"empty", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteExe("Config.enc", c.bytes);
        ASSERT_TRUE(Mount());
        const std::string served = Read("Config.ini");
        if (c.servedSize < 0) {
            EXPECT_EQ(served, "<missing>");
        } else {
            EXPECT_EQ(served.size(), static_cast<size_t>(c.servedSize));
            // Compares the first 12 bytes alone, because the two 16-byte rows carry 4 more behind
            // the text.
            EXPECT_EQ(served.substr(0, text.size()), text);
        }
        // The restriction follows what is served, not whether the file exists: the empty
        // Config.enc is on disk, yet yields no Config.ini and leaves native reads open.
        EXPECT_EQ(IsNativeContentRestricted(), c.servedSize >= 0);
        // A build is refused while another stands, so each row has to clear its mounts before the
        // next one calls Mount().
        UnmountFileSystems();
    }
}

TEST_F(FileSystemSetup, InitialCacheIsReadableForFiveSecondsAfterMounting) {
    WriteExe("InitialCache.7z", mounttest::SevenZip({{"cached.txt", "from the cache"}}));
    ASSERT_TRUE(Mount());
    // The start-up archive is listed under a "NativeExe/" path and its members are read from the
    // root, whereas MountDataArchive lists "first" as "first.7z" and serves it under "Data/".
    EXPECT_TRUE(IsArchiveInMemory("NativeExe/InitialCache.7z"));
    EXPECT_EQ(Read("cached.txt"), "from the cache");

    g_nowMs += 5000;  // exactly the lifetime: still there
    ExpireArchives();
    EXPECT_EQ(Read("cached.txt"), "from the cache");
    // At 5001 ms the archive is past its lifetime. Moving the clock frees nothing by itself; the
    // call to ExpireArchives does.
    g_nowMs += 1;
    ExpireArchives();
    EXPECT_FALSE(IsArchiveInMemory("NativeExe/InitialCache.7z"));
    EXPECT_EQ(Read("cached.txt"), "<missing>");
}

TEST_F(FileSystemSetup, ArchivesInMemoryTakeRisingOrdersAndAreReleasedOnRequest) {
    // x.txt is in both archives to show which one wins; a.txt is in the first alone, to show that
    // a lower archive still answers for what the higher one lacks.
    WriteExe("first.7z", mounttest::SevenZip({{"x.txt", "first"}, {"a.txt", "a"}}));
    WriteExe("second.7z", mounttest::SevenZip({{"x.txt", "second"}}));
    WriteExe("broken.7z", std::string("7z but not really"));
    ASSERT_TRUE(Mount());

    ASSERT_TRUE(MountDataArchive("first"));
    // Mounted already, absent and unreadable: each is refused with false, and none of them keeps
    // the next good archive from mounting.
    EXPECT_FALSE(MountDataArchive("first"));
    EXPECT_FALSE(MountDataArchive("missing"));
    EXPECT_FALSE(MountDataArchive("broken"));
    ASSERT_TRUE(MountDataArchive("second"));
    // The later archive has the higher order.
    EXPECT_EQ(Read("Data/x.txt"), "second");
    EXPECT_EQ(Read("Data/a.txt"), "a");

    // The clock has not moved since the archives were mounted, so it is the request, not their
    // age, that lets ExpireArchives drop them.
    RequestReleaseArchives();
    ExpireArchives();
    EXPECT_FALSE(IsArchiveInMemory("first.7z"));
    EXPECT_FALSE(IsArchiveInMemory("second.7z"));
    EXPECT_EQ(Read("Data/x.txt"), "<missing>");
}

TEST_F(FileSystemSetup, ExpiryWaitsForAFrameWhileAnotherThreadHoldsTheLock) {
    WriteExe("data.7z", mounttest::SevenZip({{"x.txt", "x"}}));
    ASSERT_TRUE(Mount());
    ASSERT_TRUE(MountDataArchive("data"));
    // One millisecond beyond the lifetime, so the archive is due and nothing but the lock can keep
    // it.
    g_nowMs += kDataArchiveLifetimeMs + 1;

    // Two signals fix the order: "held" tells the test that the lock is taken, "release" lets the
    // holder give it up. Without the first, ExpireArchives could run before the holder has the
    // lock, and the test would prove nothing.
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        GetFileSystemLock().Lock();
        held.set_value();
        release.get_future().wait();
        GetFileSystemLock().Unlock();
    });
    held.get_future().wait();
    // Waiting here would hang the test, since the holder lets go of the lock after the next line.
    ExpireArchives();  // must not wait
    release.set_value();
    holder.join();
    EXPECT_TRUE(IsArchiveInMemory("data.7z"));
    // Same clock, free lock: the expiry that was put off now happens.
    ExpireArchives();
    EXPECT_FALSE(IsArchiveInMemory("data.7z"));
}

TEST_F(FileSystemSetup, NativePackagesMountUnderTheirIdWithTheirPatches) {
    // The id file ends in a line break, which must not become part of the id: the package mounts
    // as "Pack_01-a".
    WriteExe("pack.psarc", mounttest::Package({{"PACKAGE_ID", "Pack_01-a\r\n"},
                                               {"songs/one.txt", "one"},
                                               {"songs/two.txt", "old two"}}));
    // The patch is found by the package's id, not by its file name "pack". It replaces two.txt and
    // leaves one.txt to the package.
    WriteExe("PatchUpdate/Pack_01-a.new", mounttest::Package({{"songs/two.txt", "new two"}}));
    ASSERT_TRUE(Mount());
    IFileSystemPtr mounted;
    ASSERT_TRUE(MountNativePackage("pack", 1000, &mounted));
    ASSERT_TRUE(mounted);
    EXPECT_EQ(mounted->GetPriority(), static_cast<uint32_t>(kOrderContentFolders));
    ASSERT_NE(FindContentMount("Pack_01-a"), nullptr);
    EXPECT_TRUE(FindContentMount("Pack_01-a")->fixed);
    EXPECT_EQ(Read("Data/ContentMounts/Pack_01-a/songs/one.txt"), "one");
    EXPECT_EQ(Read("Data/ContentMounts/Pack_01-a/songs/two.txt"), "new two");
}

TEST_F(FileSystemSetup, PackagesWithoutAPlainIdAreRefused) {
    // Most rows hold one character that an id may not have. The 200 letters are all allowed, so
    // that row fails by length alone. The last string is built with its size of 3, because a plain
    // C string would end at the zero and become "a", a valid id.
    const std::vector<std::string> ids = {"../evil",
                                          "a b",
                                          "",
                                          "x/y",
                                          "x\\y",
                                          "Songs%s",
                                          std::string(200, 'a'),
                                          std::string("a\0b", 3)};
    ASSERT_TRUE(Mount());
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string name = "bad" + std::to_string(i);
        WriteExe(name + ".psarc", mounttest::Package({{"PACKAGE_ID", ids[i]}, {"f.txt", "f"}}));
        // The count is taken before each attempt to show that a refused package leaves no mount
        // behind.
        const size_t before = GetContentMountCount();
        IFileSystemPtr mounted;
        EXPECT_FALSE(MountNativePackage(name.c_str(), 1000, &mounted));
        EXPECT_EQ(GetContentMountCount(), before);
    }
    WriteExe("noid.psarc", mounttest::Package({{"f.txt", "f"}}));
    EXPECT_FALSE(MountNativePackage("noid", 1000, nullptr));
    EXPECT_FALSE(IsPlainPackageId("a.b"));
    EXPECT_TRUE(IsPlainPackageId("Az09_-"));
}

// Writes the calls of all kinds into one list, so that a test can check their order across kinds
// as well as their number. IsMenuActive is a question, not an action, and is not recorded.
class RecordingBassHost : public IBassPackHost {
public:
    void LoadQueuedManifests() override { calls.push_back("manifests"); }
    void RefreshInstrumentChoice(int32_t player) override {
        calls.push_back("refresh " + std::to_string(player));
    }
    bool IsMenuActive() override { return menu; }
    void LoadSoundBank(const char* bank) override { calls.push_back(bank); }

    bool menu = true;
    std::vector<std::string> calls;
};

TEST_F(FileSystemSetup, BassPackGoesFromPendingToReadyOnceItsContentIsIn) {
    // Here the id is a loose file in the pack's folder. With Config.enc turning the restriction
    // on, this file is what separates this test from the one where the pack never mounts.
    WriteExe("BassPack/PACKAGE_ID", "BassPack");
    WriteExe("BassPack/bass.txt", "low");
    WriteExe("Config.enc", mounttest::EncipheredConfig("A = 1\n"));
    RecordingBassHost host;
    SetBassPackHost(&host);
    ASSERT_TRUE(Mount());
    EXPECT_FALSE(IsBassPackReadyOrPending());

    // The first update mounts the pack and asks for the manifests. Its files can be read at once,
    // although the pack stays pending until its named content is in.
    UpdateBassPack();
    EXPECT_TRUE(WasBassPackMountAttempted());
    EXPECT_TRUE(IsBassPackPending());
    EXPECT_EQ(host.calls, std::vector<std::string>{"manifests"});
    EXPECT_EQ(Read("Data/bass.txt"), "low");
    EXPECT_EQ(Read("Data/ContentMounts/BassPack/bass.txt"), "low");

    // Its named content is still loading.
    UpdateBassPack();
    EXPECT_FALSE(IsBassPackReady());
    EXPECT_FALSE(TakeBassPackReadyNotice()) << "nothing is posted while the pack is pending";
    // The content has to be marked and pruned before the update that turns the pack from pending
    // to ready.
    ASSERT_TRUE(MarkNamedContentReleased("BassPack"));
    PruneNamedContent();
    UpdateBassPack();
    EXPECT_TRUE(IsBassPackReady());
    EXPECT_FALSE(IsBassPackPending());
    // The profiles take the notice once; a later frame posts none.
    EXPECT_TRUE(TakeBassPackReadyNotice());
    EXPECT_FALSE(TakeBassPackReadyNotice());
    // One manifest call from the first update, then two player refreshes and four banks from the
    // last: 1 + 2 + 4 = 7, the size that must not grow afterwards.
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"manifests", "refresh 0", "refresh 1", "Menu_Bass.bnk",
                                        "Tuner_Bass.bnk", "VO_Bass.bnk", "Multiplayer_Bass.bnk"}));
    UpdateBassPack();
    EXPECT_EQ(host.calls.size(), 7u);
    EXPECT_FALSE(TakeBassPackReadyNotice());
}

TEST_F(FileSystemSetup, WithoutItsIdAndUnderTheRestrictionTheBassPackNeverMounts) {
    WriteExe("BassPack/bass.txt", "low");
    WriteExe("Config.enc", mounttest::EncipheredConfig("A = 1\n"));
    RecordingBassHost host;
    SetBassPackHost(&host);
    ASSERT_TRUE(Mount());
    // Several frames, so that an attempt merely put off to a later update would show as well.
    for (int frame = 0; frame < 3; ++frame) UpdateBassPack();
    EXPECT_FALSE(WasBassPackMountAttempted());
    EXPECT_FALSE(IsBassPackReadyOrPending());
    EXPECT_EQ(FindContentMount("BassPack"), nullptr);
    EXPECT_TRUE(host.calls.empty());
}

TEST(MountedFile, SeeksAndReadsAsTheFoundationsOwnFileDoes) {
    const std::string text = "0123456789";
    fv_test::TempFolder folder;
    const std::string path = folder.Write("digits.txt", text);
    // The buffer gets the block together with FreeMallocedData as its release function, so the
    // block has to come from tov::Malloc and must not be freed here.
    auto* bytes = static_cast<uint8_t*>(tov::Malloc(text.size()));
    std::memcpy(bytes, text.data(), text.size());
    MountedFile mounted(MemoryFile::Create(MemoryBuffer::Create(
        bytes, static_cast<uint32_t>(text.size()), 0, &MemoryBuffer::FreeMallocedData, nullptr)));
    std::unique_ptr<tov::File> native(
        tov::File::GetFile(path.c_str(), tov::kFileReadBinary, 0x8000, false));
    // A package member refuses to seek to its own end; the foundation's
    // file does not.
    const std::vector<uint8_t> package = mounttest::Package({{"digits.txt", text}});
    auto* packageBytes = static_cast<uint8_t*>(tov::Malloc(package.size()));
    std::memcpy(packageBytes, package.data(), package.size());
    IFileSystemPtr archive(PsarcFileSystem::Create(
        MemoryFile::Create(MemoryBuffer::Create(packageBytes, static_cast<uint32_t>(package.size()),
                                                0, &MemoryBuffer::FreeMallocedData, nullptr)),
        0));
    ASSERT_TRUE(archive);
    IFile* memberFile = nullptr;
    ASSERT_TRUE(archive->OpenFile("digits.txt", &memberFile));
    MountedFile member(memberFile);
    ASSERT_TRUE(mounted.IsGood());
    ASSERT_TRUE(member.IsGood());
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(mounted.GetSize(), 10u);
    EXPECT_EQ(mounted.Write("x", 1), 0u);

    struct Step {
        int64_t offset;
        int32_t origin;
        char next;  // the byte read after the seek; 0: nothing left
    };
    // The steps build on each other, since each read moves the position by one. Seeking to 3 reads
    // '3' and leaves 4; 2 onward is 6, reads '6' and leaves 7; 4 before the end of 10 is 6 again.
    // Seeking to the end leaves nothing to read and stays at 10, so 1 back from there is 9.
    const std::vector<Step> steps = {{3, 0, '3'}, {2, 1, '6'},  {-4, 2, '6'},
                                     {0, 2, 0},   {-1, 1, '9'}, {0, 0, '0'}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.offset) + " from " + std::to_string(step.origin));
        for (tov::File* file :
             {static_cast<tov::File*>(&mounted), native.get(), static_cast<tov::File*>(&member)}) {
            ASSERT_TRUE(file->Seek(step.offset, step.origin));
            // Reset for each file: a read at the end leaves it 0, which is what the step at the
            // end expects.
            char next = 0;
            file->Read(&next, 1);
            EXPECT_EQ(next, step.next);
        }
    }
    // Position 10, the end, is allowed by the steps above; 11 is the first one refused.
    EXPECT_FALSE(mounted.Seek(11, 0));
    EXPECT_FALSE(member.Seek(11, 0));
    EXPECT_TRUE(mounted.Seek(5, 9));  // an unknown origin goes to the start
    // The offset of 5 is dropped along with the unknown origin.
    EXPECT_EQ(mounted.Tell(), 0);
}

TEST_F(FileSystemSetup, UnmountingGivesTheFoundationItsHooksBack) {
    // Taken before mounting, as afterwards the hook would be the mounts' own and there would be
    // nothing to compare with.
    const tov::File::GetFileHook before = tov::File::GetGetFileHook();
    WriteExe("Base/inbase.txt", "in base");
    ASSERT_TRUE(Mount());
    EXPECT_NE(tov::File::GetGetFileHook(), before);
    UnmountFileSystems();
    EXPECT_EQ(tov::File::GetGetFileHook(), before);
    EXPECT_FALSE(AreFileSystemsMounted());
    EXPECT_FALSE(AreContentMountsActive());
    // The file is still on disk; what is gone is the mapping from "Data/" to the Base folder.
    EXPECT_EQ(Read("Data/inbase.txt"), "<missing>");
    EXPECT_EQ(GetContentMountCount(), 0u);
}

}  // namespace
