// The downloadable-content service over a mounted program folder: which
// packages it opens (signed ones only), what their package lists mount, the
// cache of deciphered packages, and when a profile's content is ready.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Application/Win32/content/ContentMounts.h"
#include "Application/Win32/content/DLCService.h"
#include "Application/Win32/tests/MountTestSupport.h"
#include "data/saves/SaveCipher.h"
#include "tov/Assets/AssetWeb/AssetWebGraph.h"
#include "tov/Assets/AssetWeb/AssetWebVocabulary.h"

namespace {

using mounttest::FileMap;
using mounttest::MountedFolder;

// The signing secret of this test's packages. SetUp derives the public key from it and hands that
// to the service, so only what Store signs with this secret can pass the check.
const uint8_t kSecret[kPackageKeySize] = {7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2,
                                          3, 5, 3, 6, 0, 2, 8, 7, 4, 7, 1, 3, 5, 2, 6, 6};

// Gives each test a fresh service with its key and folder set. A test writes packages with Store,
// drives the service with Run, then looks at the mounts by Mounted or by reading files below
// Data/ContentMounts.
class DownloadableContent : public MountedFolder {
protected:
    void SetUp() override {
        MountedFolder::SetUp();
        WriteContent("placeholder.txt", "x");
        ASSERT_TRUE(Mount());
        uint8_t publicKey[kPackageKeySize];
        PackagePublicKey(kSecret, publicKey);
        service->SetPublicKey(publicKey);
        service->SetContentFolder(tov::utf8string(Exe("Content").c_str()));
    }

    // A package of packs (pack name -> its files, "PACKAGE_ID" included),
    // enciphered as the game reads it.
    static std::vector<uint8_t> PackageOf(const std::vector<std::pair<std::string, FileMap>>& packs,
                                          const std::string& list) {
        // Two layers: each pack becomes an archive of its own, and the outer archive holds those
        // archives beside the list. The list names a pack by its file name without ".psarc".
        FileMap outer;
        for (const auto& [name, files] : packs) {
            const std::vector<uint8_t> pack = mounttest::Package(files);
            outer[name + ".psarc"] = std::string(pack.begin(), pack.end());
        }
        outer["PackageList.txt"] = list;
        std::vector<uint8_t> bytes = mounttest::Package(outer);
        // Only whole blocks of 16 bytes are enciphered: of 1000 bytes the first 992 are, and the
        // last 8 stay plain. The game's reading has to leave the same tail alone.
        uint32_t whole = static_cast<uint32_t>(bytes.size() / 16 * 16);
        TQSaveCipher(DefaultPackageKey()).EncipherInPlace(bytes.data(), whole);
        return bytes;
    }

    // Writes "Content/<name>" and, unless `signedBy` is null, its signature.
    void Store(const std::string& name, const std::vector<uint8_t>& bytes,
               const uint8_t (*signedBy)[kPackageKeySize] = &kSecret) {
        WriteExe("Content/" + name, bytes);
        if (signedBy == nullptr) return;
        uint8_t signature[kPackageSignatureSize];
        // The signature covers the bytes as stored, after enciphering and with the plain tail, so
        // it can be checked before anything is deciphered.
        SignPackage(*signedBy, bytes.data(), bytes.size(), signature);
        WriteExe("Content/" + name + ".sig", std::vector<uint8_t>(signature, signature + 64));
    }

    // Scans and works through every package.
    void Run(int ticks = 12) {
        // The scan request comes first, since the ticks do the work it asks for. Twelve ticks are
        // enough for the five packages of the cache test, the largest number stored here.
        service->RequestScan();
        for (int i = 0; i < ticks; ++i) service->OnTick();
    }

    // The names come from a free function, not from the fixture's service, so the list also shows
    // what another service mounted. Copies as std::string compare and print well in the
    // expectations.
    static std::vector<std::string> Mounted() {
        ContentStringList names;
        ListContentMountNames(names);
        return std::vector<std::string>(names.begin(), names.end());
    }

    tov::SmartPointer<TQDLCService> service{new TQDLCService_Steam()};
};

using Strings = std::vector<std::string>;

TEST_F(DownloadableContent, MountsTheSignedPackagesPacksOnly) {
    // File name and id differ in case on purpose: the mount takes the id in PACKAGE_ID, "PackA",
    // not the archive's name "packA". The line end after the id is dropped, as are both kinds of
    // line end in the list.
    Store("Good.dat", PackageOf({{"packA", {{"PACKAGE_ID", "PackA\r\n"}, {"hello.txt", "hi"}}},
                                 {"packB", {{"PACKAGE_ID", "PackB"}, {"b.txt", "bee"}}}},
                                "packA\r\npackB\n"));
    Store("Unsigned.dat", PackageOf({{"u", {{"PACKAGE_ID", "Unsigned"}}}}, "u\n"), nullptr);
    std::vector<uint8_t> altered = PackageOf({{"a", {{"PACKAGE_ID", "Altered"}}}}, "a\n");
    // Stored and signed first, then changed: the second write replaces the package alone, so the
    // signature beside it still belongs to the bytes before the flipped bit.
    Store("Altered.dat", altered);
    altered[40] ^= 1;
    WriteExe("Content/Altered.dat", altered);
    // A proper signature, but by another secret than the one behind the service's public key. It
    // shows that having a matching signature is not enough.
    uint8_t stranger[kPackageKeySize] = {1};
    Store("Stranger.dat", PackageOf({{"s", {{"PACKAGE_ID", "Stranger"}}}}, "s\n"), &stranger);
    // Not a package, though its path says ".dat"; signed, so it is read.
    Store("sub/Notes.dat.txt", std::vector<uint8_t>(100, 'n'));
    Run();
    EXPECT_TRUE(service->IsScanDone());
    EXPECT_FALSE(service->IsPackageListLoaded()) << "the list was worked through";
    EXPECT_EQ(Mounted(), (Strings{"PackA", "PackB"}));
    EXPECT_EQ(Read("Data/ContentMounts/PackA/hello.txt"), "hi");
    EXPECT_EQ(Read("Data/ContentMounts/PackB/b.txt"), "bee");
}

TEST_F(DownloadableContent, WithoutAPublicKeyNothingIsOpened) {
    // A second service, because SetUp has already given the fixture's one a key. The package is
    // signed correctly, so the absent key is the only reason left for mounting nothing. Run would
    // tick the wrong service, hence the loop.
    tov::SmartPointer<TQDLCService> keyless(new TQDLCService_Steam());
    keyless->SetContentFolder(tov::utf8string(Exe("Content").c_str()));
    Store("Good.dat", PackageOf({{"packA", {{"PACKAGE_ID", "PackA"}}}}, "packA\n"));
    keyless->RequestScan();
    for (int i = 0; i < 4; ++i) keyless->OnTick();
    EXPECT_TRUE(Mounted().empty());
}

TEST_F(DownloadableContent, APackWithoutAPlainIdEndsItsPackagesList) {
    // The id "../../Evil" would lead out of the mounts folder if it were used as a folder name.
    // "three" has a plain id but comes later in the list and is not mounted, while "one", mounted
    // before the bad id, stays.
    Store("Bad.dat", PackageOf({{"one", {{"PACKAGE_ID", "One"}}},
                                {"evil", {{"PACKAGE_ID", "../../Evil"}}},
                                {"three", {{"PACKAGE_ID", "Three"}}}},
                               "one\nmissing\nevil\nthree\n"));
    Run();
    EXPECT_EQ(Mounted(), (Strings{"One"}));
}

TEST_F(DownloadableContent, KeepsTheLastThreePackagesDeciphered) {
    for (int i = 0; i < 5; ++i) {
        const std::string id = "Pack" + std::to_string(i);
        Store(id + ".dat", PackageOf({{id, {{"PACKAGE_ID", id}}}}, id + "\n"));
    }
    Run();
    EXPECT_EQ(Mounted().size(), 5u);
    // Stops the test on another count, because the loop below reads the names at 0 to 2.
    ASSERT_EQ(service->GetCachedPackageCount(), 3u);
    // A set, so a package cached twice would make it smaller than three. Which three of the five
    // remain is not pinned down; the names need only begin with "Pack".
    std::set<std::string> cached;
    for (size_t i = 0; i < 3; ++i) cached.insert(service->GetCachedPackageName(i).c_str());
    EXPECT_EQ(cached.size(), 3u);
    for (const std::string& name : cached) EXPECT_EQ(name.rfind("Pack", 0), 0u) << name;
}

TEST(DownloadableContentLists, NameAPackByAtMost127CharactersOfALine) {
    std::vector<tov::utf8string, tov::StdAllocator<tov::utf8string>> packs;
    // Four lines give three packs: 200 letters are cut to 127 and the other 73 do not become a
    // pack, "windows" loses its carriage return, the empty line is skipped, and "last" counts
    // without a line end.
    const std::string text = std::string(200, 'a') + "\nwindows\r\n\nlast";
    TQDLCService::ParsePackageList(text.data(), text.size(), packs);
    ASSERT_EQ(packs.size(), 3u);
    EXPECT_EQ(packs[0], std::string(127, 'a').c_str());
    EXPECT_EQ(packs[1], "windows");
    EXPECT_EQ(packs[2], "last");
}

TEST(DownloadableContentLists, LoadTheBanksTheGraphGivesAPathTo) {
    tov::AssetWebGraph graph;
    const char* const kRelPath = tov::kAssetWebRelPath;
    const char* const kName = tov::kAssetWebName;
    const std::pair<const char*, const char*> statements[] = {
        {kRelPath, "Audio/Dlc_Tones.bnk"},
        {kRelPath, "Database/dlc.database.json"},
        {kName, "Named.bnk"},
        {kRelPath, "Audio\\VO_Dlc.BNK"},
        {kRelPath, "Other/Dlc_Tones.bnk"},
        {kRelPath, "Audio/.bnk"},
        {kRelPath, ".bnk"},
        {kRelPath, "Audio/Dlc.bnk.txt"}};
    // All statements share one subject, so one asset may give several banks. To be listed, an
    // object needs the path predicate, the Audio folder with either slash, and a name ending in
    // ".bnk" in any case. "Other/Dlc_Tones.bnk" adds no second entry.
    for (const auto& [predicate, object] : statements)
        graph.Add(tov::AssetWebTriple("urn:uuid:1", predicate, object));
    std::vector<tov::utf8string, tov::StdAllocator<tov::utf8string>> banks;
    TQDLCService::ListGraphBanks(graph, banks);
    EXPECT_EQ(std::vector<std::string>(banks.begin(), banks.end()),
              (Strings{"Dlc_Tones.bnk", "VO_Dlc.BNK"}));
}

TEST_F(DownloadableContent, AProfileIsReadyOnceNoRequestedPackIsPending) {
    // An empty folder: the list counts as worked through at the next tick.
    Run(2);
    EXPECT_TRUE(service->IsContentReady());
    DatabaseStringSet content;
    content.insert("NoSuchPack");
    // The request alone makes the profile unready, before any tick. The next tick drops a name
    // that no pack provides, so a missing pack cannot hold the profile back for ever; readiness is
    // checked one tick later.
    service->RequestProfileContent(content, DatabaseStringSet());
    EXPECT_FALSE(service->IsContentReady());
    EXPECT_TRUE(service->IsContentRequested("NoSuchPack"));
    service->OnTick();
    EXPECT_FALSE(service->IsContentRequested("NoSuchPack")) << "no pack provides it";
    service->OnTick();
    EXPECT_TRUE(service->IsContentReady());
}

}  // namespace
