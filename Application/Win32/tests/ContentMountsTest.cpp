// The content-mount registry: duplicate names, which mount answers, fixed
// mounts, named content and its dependencies, new mounts in the order the
// downloadable-content service takes them, shader stamps and asset graphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application/Win32/content/ContentMounts.h"
#include "Application/Win32/content/FileSystemSetup.h"
#include "Application/Win32/content/GraphAssetFactory.h"
#include "Application/Win32/session/audio/SessionAudio.h"
#include "Application/Win32/session/music/SessionDatabaseEnvironment.h"
#include "MountTestSupport.h"
#include "files/NativeFileSystem.h"
#include "files/StdioFileOps.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/AssetWeb/AssetWebVocabulary.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Services/ServiceManager.h"

namespace {

using mounttest::MountedFolder;

// Tests the content-mount registry on package folders made on disk. Mount() brings in the fixed
// mounts, Folder() writes a package and opens a file system on it, and AddContentMount enters it
// under a name; it follows Mount() wherever a test adds a package. Lookups then go by a path
// searched through the mounts or by a full path under "Data/ContentMounts". Timing matters as
// well: until the asset locator has read its queue, graphs wait there, while later mounts are
// handed out one by one through TakeNewMount.
class ContentMounts : public MountedFolder {
protected:
    // A package folder "<temp>/packages/<name>/" with the files.
    IFileSystem* Folder(const std::string& name, const mounttest::FileMap& files) {
        for (const auto& [path, text] : files)
            m_folder.Write("packages/" + name + "/" + path, text);
        // The trailing slash makes this a folder prefix to which the relative paths are joined.
        const std::string root = m_folder.Path() + "/packages/" + name + "/";
        return NativeFileSystem::Create(root.c_str(), GetStdioFileOps(), nullptr, 5000);
    }
    // Copies the list into standard strings so that it can be compared with a literal list, order
    // included.
    static std::vector<std::string> Names() {
        ContentStringList names;
        ListContentMountNames(names);
        return std::vector<std::string>(names.begin(), names.end());
    }
};

TEST_F(ContentMounts, ASecondMountOfTheSameNameIsRefused) {
    ASSERT_TRUE(Mount());
    // Counted after Mount(), since the fixed mounts are already among them.
    const size_t before = GetContentMountCount();
    ASSERT_NE(FindContentMount("Songs"), nullptr);
    EXPECT_EQ(FindContentMount("Songs")->mountPath, "Data/ContentMounts/Songs");
    // Holds a file that the real Songs mount lacks, so the last check would notice if the refused
    // folder answered after all.
    IFileSystemPtr second(Folder("songs2", {{"x.txt", "x"}}));
    EXPECT_EQ(AddContentMount("Songs", second.Get(), false), nullptr);
    EXPECT_EQ(GetContentMountCount(), before);
    // A refused mount must give back its hold on the file system; otherwise the folder would stay
    // open for good.
    EXPECT_EQ(second->GetRefCount(), 1);  // only ours is left
    EXPECT_EQ(Read("Data/ContentMounts/Songs/x.txt"), "<missing>");
}

TEST_F(ContentMounts, TheMediaPathHookFindsSoundFilesInTheMountsWhenTheyFitWhole) {
    ASSERT_TRUE(Mount());
    ASSERT_NE(AddContentMount("PackA", Folder("a", {{"Audio/Song_x.bnk", "bank"}}), false),
              nullptr);
    // The leading "Data" gives way to the mount's path, and the rest keeps its backslash. The
    // result has 41 characters.
    const std::string found = "Data/ContentMounts/PackA/Audio\\Song_x.bnk";
    char out[64];
    ASSERT_TRUE(TQResolveMediaPath("Data\\Audio", "Song_x.bnk", out, sizeof out));
    // With the terminator 42 bytes are needed: a size of 41 is refused and nothing is cut short,
    // while 42 is enough.
    EXPECT_EQ(std::string(out), found);
    // The path and its terminator must fit: one short is refused.
    EXPECT_FALSE(TQResolveMediaPath("Data\\Audio", "Song_x.bnk", out, found.size()));
    EXPECT_TRUE(TQResolveMediaPath("Data\\Audio", "Song_x.bnk", out, found.size() + 1));
    // The mount does hold Audio\Song_x.bnk; the path fails because it does not begin with "Data".
    EXPECT_FALSE(TQResolveMediaPath("Other\\Audio", "Song_x.bnk", out, sizeof out));
    EXPECT_FALSE(TQResolveMediaPath("Data\\Audio", "missing.bnk", out, sizeof out));
}

TEST_F(ContentMounts, TheEarlierMountAnswersAndRemovingAllKeepsTheFixedOnes) {
    ASSERT_TRUE(Mount());
    // Both packages hold songs/x.txt, and the one mounted first answers. y.txt is found in PackB
    // because the search goes on past a mount that lacks the file.
    ASSERT_NE(AddContentMount("PackA", Folder("a", {{"songs/x.txt", "from a"}}), false), nullptr);
    ASSERT_NE(
        AddContentMount("PackB", Folder("b", {{"songs/x.txt", "from b"}, {"y.txt", "y"}}), false),
        nullptr);
    tov::utf8string full;
    ASSERT_TRUE(ResolveContentPath("songs/x.txt", full));
    EXPECT_EQ(full, "Data/ContentMounts/PackA/songs/x.txt");
    ASSERT_TRUE(ResolveContentPath("y.txt", full));
    EXPECT_EQ(full, "Data/ContentMounts/PackB/y.txt");
    EXPECT_FALSE(ResolveContentPath("z.txt", full));
    EXPECT_EQ(Read("Data/ContentMounts/PackB/y.txt"), "y");
    // The fixed mounts are left out of the list, though FindContentMount finds them.
    EXPECT_EQ(Names(), (std::vector<std::string>{"PackA", "PackB"}));
    ContentStringList paths;
    ListContentMountPaths(paths);
    EXPECT_EQ(paths.size(), 2u);

    RemoveAllContentMounts();
    EXPECT_TRUE(Names().empty());
    for (const char* fixed : {"ShaderCache", "Songs", "Guitars"}) {
        SCOPED_TRACE(fixed);
        EXPECT_NE(FindContentMount(fixed), nullptr);
    }
    // Removing the mounts also takes their files out of reach by full path.
    EXPECT_EQ(Read("Data/ContentMounts/PackB/y.txt"), "<missing>");
    RemoveContentMount("Songs");  // fixed: stays
    EXPECT_NE(FindContentMount("Songs"), nullptr);
}

TEST_F(ContentMounts, TheDatabaseSeesThePackagesMountedAtRunTime) {
    SessionDatabaseEnvironment environment;
    EXPECT_FALSE(environment.AreContentMountsActive());
    ASSERT_TRUE(Mount());
    EXPECT_TRUE(environment.AreContentMountsActive());
    ASSERT_NE(AddContentMount("PackA", Folder("a", {{"f.txt", "a"}}), false), nullptr);
    DatabaseContentPackages packages;
    environment.GetMountedContentPackages(packages);
    // One package, although the fixed mounts are present too: the database is told of PackA alone.
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].name, "PackA");
    EXPECT_EQ(packages[0].contentFolder, "Data/ContentMounts/PackA");
    EXPECT_FALSE(environment.IsBassPackMounted());
    EXPECT_FALSE(environment.IsBassPackInstalled());
}

TEST_F(ContentMounts, ReleasedContentIsPrunedOnlyOnceItsDependenciesAreSatisfied) {
    ASSERT_TRUE(Mount());
    EXPECT_FALSE(AnyNamedContent());
    AddNamedContent("Pack");
    // Adding a name twice keeps one entry; were there two, the name would still be there after the
    // prune at the end.
    AddNamedContent("Pack");
    ASSERT_TRUE(AddNamedContentDependency("Pack", "Bass"));
    ASSERT_TRUE(AddNamedContentDependency("Pack", "Tones"));
    // Calls on an unknown name answer false and do not create it.
    EXPECT_FALSE(AddNamedContentDependency("Missing", "Bass"));
    EXPECT_FALSE(MarkNamedContentDone("Missing"));
    EXPECT_FALSE(IsNamedContentDone("Missing"));
    // Released before its dependencies are met. The entry must survive until both Bass and Tones
    // are satisfied, so the first two prunes leave it alone.
    ASSERT_TRUE(MarkNamedContentReleased("Pack"));

    PruneNamedContent();
    EXPECT_TRUE(HasNamedContent("Pack"));
    SatisfyDependency("Bass");
    PruneNamedContent();
    EXPECT_TRUE(HasNamedContent("Pack"));
    SatisfyDependency("Tones");
    PruneNamedContent();
    EXPECT_FALSE(HasNamedContent("Pack"));
    EXPECT_FALSE(AnyNamedContent());
}

TEST_F(ContentMounts, NewMountsAreTakenDoneFirstInTheOrderTheyCame) {
    ASSERT_TRUE(Mount());
    // The locator has started: mounts from now on are new mounts.
    EXPECT_EQ(LoadPendingAssetGraphs(nullptr), 0u);
    EXPECT_FALSE(IsAssetGraphQueueOpen());
    for (const char* name : {"A", "B", "C"}) {
        ASSERT_NE(AddContentMount(name, Folder(name, {{"f.txt", name}}), false), nullptr);
        // Mounting a package at this point also enters its name as named content, which is what
        // MarkNamedContentDone works on below.
        EXPECT_TRUE(HasNamedContent(name));
    }
    ASSERT_TRUE(MarkNamedContentDone("B"));
    ASSERT_TRUE(MarkNamedContentDone("C"));
    // Mounts come one at a time until null. B and C are done and come first in mount order; A is
    // not done, yet it is still handed out afterwards.
    std::vector<std::string> taken;
    while (ContentMountRecord* record = TakeNewMount()) taken.push_back(record->name.c_str());
    EXPECT_EQ(taken, (std::vector<std::string>{"B", "C", "A"}));
}

// Takes the place of the renderer's shader table: it offers a fixed list of programs and notes
// each request to recreate one, without compiling anything.
class RecordingShaderTable : public IGeneratedShaderTable {
public:
    void GetProgramNames(ContentStringList& names) override {
        // The list includes an empty name and one without an extension, for which the stamp's path
        // has to be formed differently.
        for (const char* name : {"Shaders/Sky.fx", "Shaders/Ground.fx", "", "Plain"}) {
            names.emplace_back(name);
        }
    }
    void RecreateProgram(const tov::utf8string& name, const tov::utf8string& path) override {
        recreated.push_back(std::string(name.c_str()) + " <- " + path.c_str());
    }
    std::vector<std::string> recreated;
};

TEST_F(ContentMounts, AStampSharedByTwoPackagesIsAppliedOnce) {
    RecordingShaderTable table;
    SetGeneratedShaderTable(&table);
    ASSERT_TRUE(Mount());
    // 200 digits on one line are too long for a stamp, so Ground reads as having none.
    const std::string damaged = std::string(200, 'f') + "\n";
    // The stamp's file is the program's with its extension replaced: Shaders/Sky.fx is looked up
    // as Sky.sha1. Plain has no extension and simply gains one.
    ContentMountRecord* first =
        AddContentMount("First",
                        Folder("first", {{"Shaders/Generated/Shaders/Sky.sha1", "0a1b2c\r\n"},
                                         {"Shaders/Generated/Plain.sha1", "77\n"}}),
                        false);
    ContentMountRecord* second =
        AddContentMount("Second",
                        Folder("second", {{"Shaders/Generated/Shaders/Sky.sha1", "0a1b2c\n"},
                                          {"Shaders/Generated/Shaders/Ground.sha1", damaged}}),
                        false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The line end is cut off, so "\r\n" here and "\n" in the second package give the same stamp.
    EXPECT_EQ(GetShaderStamp("Data/ContentMounts/First/Shaders/Generated/Shaders/Sky.fx"),
              "0a1b2c");
    EXPECT_EQ(GetShaderStamp("Data/ContentMounts/Second/Shaders/Generated/Shaders/Ground.fx"), "");

    // The first call recreates Sky and Plain. The second finds the Sky stamp already applied and
    // Ground's unusable, and the repeated call finds nothing new, so two requests remain.
    ApplyShaderStamps(first);
    ApplyShaderStamps(second);
    ApplyShaderStamps(first);
    EXPECT_EQ(table.recreated,
              (std::vector<std::string>{
                  "Shaders/Sky.fx <- Data/ContentMounts/First/Shaders/Generated/Shaders/Sky.fx",
                  "Plain <- Data/ContentMounts/First/Shaders/Generated/Plain"}));
    // Fixed mounts read no stamps.
    EXPECT_EQ(GetShaderStamp("Data/ContentMounts/Songs/Shaders/Generated/Shaders/Sky.fx"), "");
}

// One N-Triples statement that names an asset web. The name goes in unescaped, so it must not hold
// quotes, backslashes or line breaks.
std::string Graph(const std::string& name) {
    return std::string("<urn:uuid:00000000-0000-4000-8000-0000000000a1> <") + tov::kAssetWebName +
           "> \"" + name + "\" .\n";
}

TEST_F(ContentMounts, TheLocatorReadsTheQueuedGraphsAndSkipsADamagedOne) {
    // Written before Mount(), which queues the graphs of the mounts it makes. Songs has a base and
    // an updated graph; the one in Guitars is broken.
    WriteExe("Songs/AggregateGraph.nt", Graph("Songs"));
    WriteExe("Songs/AggregateGraphUpdated.nt", Graph("SongsUpdated"));
    WriteExe("Guitars/AggregateGraph.nt", "<urn:broken\n\"line\" .\n");
    ASSERT_TRUE(Mount());
    EXPECT_TRUE(IsAssetGraphQueueOpen());

    tov::SmartPointer<tov::ServiceManager> manager(new tov::ServiceManager());
    tov::SmartPointer<tov::AssetLocatorService> locator(
        new tov::AssetLocatorService(manager.Get(), "urn:DX9", nullptr, nullptr));
    // Both Songs graphs count. The damaged one is skipped without stopping the others.
    EXPECT_EQ(LoadPendingAssetGraphs(locator.Get()), 2u);
    EXPECT_FALSE(IsAssetGraphQueueOpen());
    // Later mounts are no longer queued: a second start reads nothing.
    QueueAssetGraph("Data/ContentMounts/Songs");
    EXPECT_EQ(LoadPendingAssetGraphs(locator.Get()), 0u);
}

TEST_F(ContentMounts, GraphFactoryAnswersNineWithTheGraphOrSevenWithout) {
    m_folder.Write("good.nt", Graph("Good"));
    m_folder.Write("damaged.nt", "<urn:x> <urn:y\n");
    struct Case {
        const char* file;
        int32_t result;
    };
    // A damaged file and a missing one give the same result, 7, so the caller cannot tell them
    // apart by that number.
    for (const Case& c : {Case{"good.nt", 9}, Case{"damaged.nt", 7}, Case{"missing.nt", 7}}) {
        SCOPED_TRACE(c.file);
        tov::SmartPointer<GraphAssetFactory> factory(new GraphAssetFactory());
        EXPECT_EQ(factory->GetThreadSafety(), 2);
        tov::SmartPointer<tov::AssetLoadRequest> request(new tov::AssetLoadRequest(
            "urn:graph", tov::Category(), m_folder.Native(c.file).c_str(), true, false, false));
        tov::SmartPointer<tov::AssetLoadResponse> response;
        // Loading counts as done in all three cases; success or failure stands in the response's
        // own result.
        ASSERT_EQ(factory->LoadAsset(nullptr, request.Get(), &response), tov::kAssetLoadDone);
        auto* answer = static_cast<GraphAssetFactory::Response*>(response.Get());
        EXPECT_EQ(answer->GetResult(), c.result);
        EXPECT_EQ(answer->GetURN(), "urn:graph");
        EXPECT_EQ(answer->GetGraph() != nullptr, c.result == 9);
        if (answer->GetGraph() != nullptr) {
            // Graph() writes one statement, so exactly one triple must come back.
            EXPECT_EQ(answer->GetGraph()->GetTriples().size(), 1u);
        }
    }
}

}  // namespace
