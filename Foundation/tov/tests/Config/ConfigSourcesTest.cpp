// Configuration sources: the file syntax, includes, the command line, the
// environment, long lines, bad input, removal of a source and printing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "tov/Config/CommandLineSource.h"
#include "tov/Config/IniSource.h"

namespace {

using configtest::ConfigFolderTest;
using configtest::HasProblem;
using configtest::Joined;
using configtest::Problems;

using ConfigFile = ConfigFolderTest;

// The text is copied into a std::string within the return statement, so a test can keep and
// compare the result without holding on to the manager's own string type.
std::string Get(const tov::ConfigManager& manager, const char* path) {
    return manager.GetValueString(path).c_str();
}

// One file runs through the syntax, and each expected path shows where a line ended up. A "[Name]"
// header holds until the next header, while "{ Name" nests below it and "}" goes back, so Depth
// lands in Renderer again and not in Window.
TEST_F(ConfigFile, SyntaxFillsTheTree) {
    // A few results follow from how a line is cut. The leading tab and the trailing carriage
    // return around Title are dropped. "A = B = C" splits at its first operator, giving A the text
    // "B = C". A semicolon starts a note even between quotes, so "a;b" in quotes leaves the
    // opening quote and a. Main is written under the linked section Alias and therefore appears in
    // Renderer.
    Write("Config.ini", Joined({
                            "; a comment line",
                            "App.Name = Fretvault",
                            "[Renderer]",
                            "Width = 1280",
                            "{ Window",
                            "\tTitle = $(App.Name) window\r",
                            "}",
                            "Depth = 32",
                            "Paths + Paths.ini",
                            "[Alias > Renderer]",
                            "Main > Renderer.Width",
                            "Item# = first",
                            "Item# = second",
                            "A = B = C",
                            "Key =",
                            "x = 1 ; note",
                            "Quoted = \"a;b\"",
                            "Same = 1",
                            "Same = 2",
                        }));
    // Songs names Base one line before Base has a value and without the prefix "Paths.". It still
    // ends as \data\songs, because the name is looked up in the section the file is read into and
    // Songs is worked out again once Base is set.
    Write("Paths.ini", Joined({"Songs = $(Base)\\songs", "Base = \\data"}));
    auto manager = Manager();
    const std::map<std::string, std::string> expected = {
        {"App.Name", "Fretvault"},
        {"Renderer.Width", "1280"},
        {"Renderer.Window.Title", "Fretvault window"},
        {"Renderer.Depth", "32"},
        {"Alias.Width", "1280"},
        {"Renderer.Main", "1280"},
        {"Renderer.Item1", "first"},
        {"Renderer.Item2", "second"},
        {"Renderer.A", "B = C"},
        {"Renderer.Key", ""},
        {"Renderer.x", "1"},
        {"Renderer.Quoted", "\"a"},
        {"Renderer.Same", "2"},
        // Read into "Paths" below the top, references resolved there.
        {"Paths.Base", "\\data"},
        {"Paths.Songs", "\\data\\songs"},
    };
    // The entries are looked up instead of reading plain texts, so that Renderer.Key, which is
    // present and empty, can be told from a value that is absent.
    for (const auto& [path, value] : expected) {
        SCOPED_TRACE(path);
        const tov::SectionEntry* entry = manager->GetRoot()->FindValue(path.c_str());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetValue(), value.c_str());
    }
    EXPECT_TRUE(manager->GetRoot()->FindValue("Renderer.Main")->IsLink());
    // The link and the section must be the same object. Equal contents would not be enough, since
    // settings written through Alias have to arrive in Renderer.
    EXPECT_EQ(manager->GetRoot()->FindSection("Alias")->GetLink(),
              manager->GetRoot()->FindSection("Renderer"));
    // Values of the main file carry priority 100 and those of the file it includes carry 99, one
    // less. A setting in the including file therefore wins over the same setting in the included
    // one.
    EXPECT_EQ(manager->GetRoot()->FindValue("Renderer.Width")->GetPriority(), 100);
    EXPECT_EQ(manager->GetRoot()->FindValue("Paths.Base")->GetPriority(), 99);
    EXPECT_EQ(manager->GetRoot()->FindValue("Paths.Base")->GetSourceName(),
              Path("Paths.ini").c_str());
    // Config.ini and Paths.ini make two of the three. The third is there although this manager was
    // given neither arguments nor the environment.
    EXPECT_EQ(manager->GetActiveSourceCount(), 3u);
    EXPECT_TRUE(Problems().empty()) << Problems().front();
}

TEST_F(ConfigFile, IncludedFilesResolveInTheirOwnSection) {
    // X in [Top] asks for Paths.Q before the include line below it has been read. The reference
    // has to survive until Q = 2 arrives from Paths.ini and must then update X.
    Write("Config.ini", Joined({
                            "[Top]",
                            "X = $(Paths.Q)",
                            "Paths + Paths.ini",
                            "+ plain.ini",
                            "+ $(Dirs.Data)\\extra.ini",
                        }));
    Write("Paths.ini", Joined({"P = $(Base)", "Base = x", "Q = 2"}));
    Write("plain.ini", "Plain = 1\n");
    Write("extra.ini", "Extra = 1\n");
    // The folder is known only at run time, so it reaches the include path
    // "$(Dirs.Data)\extra.ini" as a setting. The local string owns the characters behind the bare
    // pointer handed over on the next line.
    const std::string dirs = "Dirs.Data=" + m_windows;
    auto manager = Manager({"game.exe", dirs.c_str()});
    // Within the included file, and from the file that included it.
    EXPECT_EQ(Get(*manager, "Paths.P"), "x");
    EXPECT_EQ(Get(*manager, "Top.X"), "2");
    // Without a section name: the includer's target, not its current section.
    EXPECT_EQ(Get(*manager, "Plain"), "1");
    // This value shows that a reference in an include path is expanded before the file is opened.
    EXPECT_EQ(Get(*manager, "Extra"), "1");
    EXPECT_TRUE(Problems().empty()) << Problems().front();
}

TEST_F(ConfigFile, CommandLineArgumentsAreSettingsOrNumberedParameters) {
    // An argument with an equals sign becomes a setting at its dotted path. The others are kept as
    // Param plus their position in the argument list: "bare" is Param3 and not Param2, because the
    // setting in front of it uses up position 2.
    auto manager = Manager({"game.exe", "-windowed", "Audio.Volume=0.5", "bare"});
    EXPECT_EQ(Get(*manager, "CommandLineSource.ExeName"), "game.exe");
    EXPECT_EQ(Get(*manager, "CommandLineSource.Param1"), "-windowed");
    EXPECT_EQ(Get(*manager, "CommandLineSource.Param3"), "bare");
    EXPECT_EQ(Get(*manager, "Audio.Volume"), "0.5");
    const tov::SectionEntry* volume = manager->GetRoot()->FindValue("Audio.Volume");
    // Command line settings come in at 300 against the 100 of Config.ini, which is what lets an
    // argument override the file.
    EXPECT_EQ(volume->GetPriority(), 300);
    EXPECT_EQ(volume->GetSourceType(), tov::kConfigSourceCommandLine);
    EXPECT_EQ(volume->GetSourceDescription(),
              "Source Type: 1 Source Name: \"Command Line\" Source Priority: 300");
    // No configuration file in the folder: the command line alone still works.
    EXPECT_TRUE(HasProblem({"cannot open", "Config.ini"}));
}

TEST_F(ConfigFile, TheCommandLineSettingsNobodyReadAreListed) {
    // This value is never read below. It must stay out of the command line's list and be the
    // single entry in the file's list at the end.
    Write("Config.ini", "[Audio]\nBuffers = 4\n");
    // "--frames" and "5" are two arguments without an equals sign, so they are parameters and not
    // settings. The key TQ.EnableAutoPaly differs by two swapped letters from the one read later,
    // which is the kind of slip the list is there to show.
    auto manager = Manager({"game.exe", "--frames", "5", "Audio.Volume=0.5", "TQ.EnableAutoPaly=1",
                            "headless.report=x.csv", "A.B.C=1"});
    // The list is built afresh on each call, so one lambda can be compared before and after a
    // read. Listing must not itself count as reading, or the second call would come back empty.
    const auto unread = [&] {
        std::vector<std::string> names;
        for (const tov::utf8string& name :
             tov::ListUnreadValues(*manager->GetRoot(), tov::kConfigSourceCommandLine))
            names.emplace_back(name.c_str());
        return names;
    };
    // The words that were no setting are not among them, nor the file's.
    EXPECT_EQ(unread(), (std::vector<std::string>{"A.B.C", "Audio.Volume", "TQ.EnableAutoPaly",
                                                  "headless.report"}));
    // Reading through the manager takes Audio.Volume off the list.
    EXPECT_EQ(Get(*manager, "Audio.Volume"), "0.5");
    // The key asked for does not exist, so the fallback true comes back, and the similarly spelt
    // setting stays on the list.
    EXPECT_TRUE(manager->IsTrue("TQ.EnableAutoPlay", true)) << "a missing value reads nothing";
    tov::utf8string value;
    // A read through a section with a relative name counts as well: C of section A.B is the listed
    // A.B.C.
    EXPECT_TRUE(manager->GetRoot()->FindSection("A.B")->GetValue("C", value));
    EXPECT_EQ(unread(), (std::vector<std::string>{"TQ.EnableAutoPaly", "headless.report"}));
    EXPECT_TRUE(
        tov::ListUnreadValues(*manager->GetRoot(), tov::kConfigSourceFile).size() == 1u);
}

TEST_F(ConfigFile, TheCommandLineOutranksTheFileInEitherReadingOrder) {
    Write("Config.ini", "A.B = 1\n");
    // The file gives 1 at priority 100 and the argument gives 2 at 300, so 2 stays.
    auto manager = Manager({"game.exe", "A.B=2"});
    EXPECT_EQ(Get(*manager, "A.B"), "2");

    // The file read after the command line's value was set.
    auto late =
        new tov::ConfigManager(nullptr, 2, std::vector<const char*>{"g", "A.B=2"}.data(), false);
    // The smart pointer takes over the new manager, and the raw pointer remains for the calls
    // below. The argument array was a temporary that is already gone here, though its strings are
    // literals and live on.
    tov::SmartPointer<tov::ConfigManager> held(late);
    tov::SmartPointer<tov::IniSource> file(new tov::IniSource(Path("Config.ini").c_str()));
    // Outside a manager's construction the source has to be told its target section and priority
    // by hand before it reads. The 100 is the priority Config.ini normally gets, so its A.B = 1
    // loses to the 2 already stored at 300.
    file->SetConfigManager(late->GetRoot(), 100);
    ASSERT_TRUE(file->ReadSettings(late));
    EXPECT_EQ(Get(*late, "A.B"), "2");

    // A source queued after construction is not read.
    late->AddConfigSource(new tov::IniSource(Path("Config.ini").c_str()), 500);
    // At priority 500 the file's value 1 would beat the command line's 2 if the source were read.
    // The unchanged 2 shows that it merely waits in the queue.
    EXPECT_EQ(late->GetPendingSourceCount(), 1u);
    EXPECT_EQ(Get(*late, "A.B"), "2");
}

TEST_F(ConfigFile, TheEnvironmentSourceReadsEveryVariable) {
    // The variable must exist before the manager is built, since the environment is read during
    // construction. It is removed again before the first check that could end the test, so it
    // cannot leak into other tests.
    ASSERT_EQ(setenv("FV_CONFIG_PROBE", "  probe value ", 1), 0);
    auto manager = Manager({}, true);
    unsetenv("FV_CONFIG_PROBE");
    const tov::SectionEntry* probe =
        manager->GetRoot()->FindValue("Environment Variables.FV_CONFIG_PROBE");
    ASSERT_NE(probe, nullptr);
    // The spaces around the value are trimmed, and the text is still there after the variable
    // itself was unset.
    EXPECT_EQ(probe->GetValue(), "probe value");
    EXPECT_EQ(probe->GetPriority(), 300);
    EXPECT_EQ(probe->GetSourceName(), "EnvVar");
    // The environment is read on request: a manager built without the flag does not even have the
    // section.
    EXPECT_EQ(Manager()->GetRoot()->FindSection("Environment Variables"), nullptr);
}

TEST_F(ConfigFile, LinesOfMoreThan1023BytesAreReadInPieces) {
    // "K = " takes 4 bytes and the value 1019, which makes 1023, the longest line that is read in
    // one piece.
    const std::string full = "K = " + std::string(1019, 'v');  // 1023 bytes
    struct Case {
        const char* name;
        std::string text;
        std::string key;
        const char* tail;  // value of "Tail", or null when absent
        bool reported;
    };
    // The first three cases fill a piece exactly, and the line ending or end that follows must
    // neither be reported nor start a line of its own. With "Tail = 5" behind the 1023 bytes, the
    // rest is read as a separate setting. In the last case 1023 times w fills a whole second
    // piece, so Tail comes from the third.
    const Case cases[] = {
        {"exactly 1023 bytes", full + "\nAfter = 1\n", std::string(1019, 'v'), nullptr, false},
        {"1023 bytes and CRLF", full + "\r\nAfter = 1\r\n", std::string(1019, 'v'), nullptr, false},
        {"1023 bytes at the end", "After = 1\n" + full, std::string(1019, 'v'), nullptr, false},
        {"the rest is a line of its own", full + "Tail = 5\nAfter = 1\n", std::string(1019, 'v'),
         "5", true},
        {"three pieces", full + std::string(1023, 'w') + "Tail = 6\nAfter = 1\n",
         std::string(1019, 'v'), "6", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reports pile up in a list shared by the whole test, so a message from the case before
        // would satisfy the checks of this one.
        Problems().clear();
        Write("Config.ini", c.text + "\nbroken line\n");
        auto manager = Manager();
        EXPECT_EQ(Get(*manager, "K"), c.key);
        EXPECT_EQ(Get(*manager, "After"), "1");
        // Tail must be absent where the line fitted, so its presence is compared and not just its
        // value.
        EXPECT_EQ(manager->GetRoot()->FindValue("Tail") != nullptr, c.tail != nullptr);
        if (c.tail != nullptr) {
            EXPECT_EQ(Get(*manager, "Tail"), c.tail);
        }
        EXPECT_EQ(HasProblem({"Config.ini(1)", "longer than 1023"}), c.reported);
        // Line numbers count the file's lines, not the pieces.
        const auto brokenLine = std::count(c.text.begin(), c.text.end(), '\n') + 2;
        EXPECT_TRUE(HasProblem({"Config.ini(" + std::to_string(brokenLine) + ")", "broken line"}))
            << Joined(Problems());
    }
}

TEST_F(ConfigFile, BadInputIsReportedWithItsPlaceAndTheRestIsRead) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::vector<std::string> problem;  // fragments of one reported problem
        const char* after;                 // a value set after the bad line
    };
    // Where reading goes on matters as much as the report. A stray "}" closes the top, so Lost has
    // no section and is dropped until a header opens one; closing [S] afterwards leads back to the
    // top. A file that is already being read is not opened again, but the file asking for it is
    // read to its end, hence FromA. The refused link header leaves the current section as it was,
    // so After is still at the top.
    const Case cases[] = {
        {"no operator",
         {{"Config.ini", "just words\nAfter = 1\n"}},
         {"Config.ini(1)", "just words"},
         "After"},
        {"closing brace without a block",
         {{"Config.ini", "}\nLost = 1\n[S]\nIn = 1\n}\nAfter = 1\n"}},
         {"Config.ini(1)", "'}'"},
         "After"},
        {"setting after the top was closed",
         {{"Config.ini", "}\nLost = 1\n[S]\nAfter = 1\n"}},
         {"Config.ini(2)", "outside any section"},
         "S.After"},
        {"missing include",
         {{"Config.ini", "Before = 1\n+ missing.ini\nAfter = 1\n"}},
         {"cannot open", "missing.ini", "Config.ini line 2"},
         "After"},
        {"file including itself",
         {{"Config.ini", "+ Config.ini\nAfter = 1\n"}},
         {"Config.ini line 1", "again"},
         "After"},
        {"files including each other",
         {{"Config.ini", "+ a.ini\nAfter = 1\n"}, {"a.ini", "+ Config.ini\nFromA = 1\n"}},
         {"a.ini line 1", "Config.ini", "again"},
         "FromA"},
        {"include path that names itself",
         {{"Config.ini", "Dir = $(Dir)\n+ $(Dir)\\x.ini\nAfter = 1\n"}},
         {"Config.ini line 2", "do not settle"},
         "After"},
        {"section link with an operator",
         {{"Config.ini", "[A=B > C]\nAfter = 1\n"}},
         {"Config.ini(1)", "link"},
         "After"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problems().clear();
        for (const auto& [name, text] : c.files) Write(name, text);
        auto manager = Manager();
        // One report has to hold all fragments of the case. Further reports are allowed, since a
        // single mistake can cause more than one.
        EXPECT_TRUE(HasProblem(c.problem)) << "reported:\n" << Joined(Problems());
        EXPECT_EQ(Get(*manager, c.after), "1");
        EXPECT_EQ(manager->GetRoot()->FindValue("Lost"), nullptr);
        // Files of one case must not be found by the next: a left-over a.ini could turn a missing
        // include into a working one.
        for (const auto& file : c.files) std::filesystem::remove(m_native + "/" + file.first);
    }
}

TEST_F(ConfigFile, RemovingASourceTakesOutWhatItCreatedAndUnlinksIt) {
    // The file creates section File alone, but shares Keep with the command line, which sets
    // Keep.Me. Removing the file must therefore delete the first section and only thin out the
    // second.
    Write("Config.ini", Joined({"[File]", "E = $(R)", "F = 2", "[Keep]", "FromFile = $(R)3"}));
    auto manager = Manager({"game.exe", "R=1", "Keep.Me=1", "Uses=$(Keep.FromFile)"});
    tov::ConfigSection* root = manager->GetRoot();
    ASSERT_EQ(Get(*manager, "File.E"), "1");
    // The reference passes through both sources: R is 1, Keep.FromFile becomes "13", and Uses
    // copies that.
    ASSERT_EQ(Get(*manager, "Uses"), "13");
    // These two holds keep the source and the entry alive after they leave the tree, so that both
    // can still be examined below.
    tov::SmartPointer<tov::IConfigSource> file = root->FindValue("File.E")->GetSource();
    tov::SmartPointer<tov::SectionEntry> removedEntry = root->FindValue("File.E");
    ASSERT_TRUE(root->FindValue("R")->HasDependent(removedEntry));
    ASSERT_EQ(root->FindValue("R")->GetDependentCount(), 2u);  // File.E and Keep.FromFile

    ASSERT_TRUE(manager->RemoveConfigSource(file));
    // The source is no longer registered, so a second removal changes nothing and answers false.
    EXPECT_FALSE(manager->RemoveConfigSource(file));
    EXPECT_EQ(root->FindSection("File"), nullptr);
    EXPECT_EQ(root->FindValue("Keep.FromFile"), nullptr);
    EXPECT_EQ(Get(*manager, "Keep.Me"), "1");
    // Neither side of a reference keeps an entry that left the tree.
    EXPECT_EQ(root->FindValue("R")->GetDependentCount(), 0u);
    EXPECT_EQ(removedEntry->GetDependentCount(), 0u);
    // The test gives up its hold before R changes. Had R kept a pointer to the removed entry among
    // its dependents, the next call would try to update it.
    removedEntry = nullptr;
    // Priority 300 equals that of the command line's R, and an equal priority is enough to replace
    // a value.
    EXPECT_TRUE(root->SetValue(root, "R", "5", 300, nullptr));
    EXPECT_EQ(Get(*manager, "Uses"), "13");  // the removed value is not brought back
    EXPECT_EQ(manager->GetActiveSourceCount(), 1u);
}

TEST_F(ConfigFile, RemovingAnIncluderLeavesItsIncludedValuesSafe) {
    // Paths.ini writes through the link Paths.Ext into Renderer, which the
    // command line created; removing Config.ini takes out "Paths" itself.
    Write("Config.ini", Joined({"[Paths.Ext > Renderer]", "Paths + Paths.ini"}));
    Write("Paths.ini", Joined({"[Ext]", "W = $(Ext.Width)"}));
    // The command line creates Renderer, so the section outlives the removal of Config.ini. W =
    // $(Ext.Width) is read into Paths, where Ext is the link to Renderer, and so becomes
    // Renderer.W with the value 1.
    auto manager = Manager({"game.exe", "Renderer.Width=1"});
    tov::ConfigSection* root = manager->GetRoot();
    ASSERT_EQ(Get(*manager, "Renderer.W"), "1");
    // Both sources are reached through what they created: the included file through its value W,
    // the including one through the section Paths.
    tov::SmartPointer<tov::IConfigSource> included = root->FindValue("Renderer.W")->GetSource();
    tov::SmartPointer<tov::IConfigSource> includer = root->FindSection("Paths")->GetSource();

    ASSERT_TRUE(manager->RemoveConfigSource(includer));
    EXPECT_EQ(root->FindSection("Paths"), nullptr);
    // The included source was reading into Paths. Its target has to become null when that section
    // goes, or it would point at a section that left the tree.
    EXPECT_EQ(included->GetTargetSection(), nullptr);
    EXPECT_TRUE(root->SetValue(root, "Renderer.Width", "5", 300, nullptr));
    // W came from the included file and stays with its last text. It does not follow Width to 5,
    // since the link its reference went through is gone.
    EXPECT_EQ(Get(*manager, "Renderer.W"), "1");
}

TEST_F(ConfigFile, PrintsTheTreeFlatOrNestedAndReadsItBack) {
    Write("Config.ini",
          Joined({"[R]", "W = 1", "Main > R.W", "{ Sub", "X = $(R.W)2", "}", "[Al > R]"}));
    auto manager = Manager();
    const std::string file =
        "; Source Type: 2 Source Name: \"" + Path("Config.ini") + "\" Source Priority: 100";
    // Dropping the leading "; " from the section's line lets the same description follow the
    // priority: "; Priority: 100 Source Type: 2 ...".
    const std::string value = "; Priority: 100 " + file.substr(2);
    ASSERT_TRUE(manager->PrintToFile(Path("flat.ini").c_str(), false));
    // Sections and values come out sorted by name, so Al precedes R although it was written last,
    // and Main precedes W. Links are printed as links, with ".R" for a target named from the root,
    // while the reference in X is printed as its result, 12.
    EXPECT_EQ(Read("flat.ini"), Joined({file, "[Al>.R]", file, "[R]", value, "Main > R.W", value,
                                        "W = 1", file, "[R.Sub]", value, "X = 12"}));
    ASSERT_TRUE(manager->PrintToFile(Path("nested.ini").c_str(), true));
    // The nested form holds the same lines in the same order, indented by two spaces for each
    // level.
    EXPECT_EQ(Read("nested.ini"), Joined({file, "{Al>.R}", file, "{ R", "  " + value,
                                          "  Main > R.W", "  " + value, "  W = 1", "  " + file,
                                          "  { Sub", "    " + value, "    X = 12", "  }", "}"}));

    // The printed values read back as they were.
    auto again = new tov::ConfigManager(Path("flat.ini").c_str(), 0, nullptr, false);
    tov::SmartPointer<tov::ConfigManager> held(again);
    // In the printed file "Main > R.W" stands before "W = 1", so the link is read before its
    // target exists and must find it later.
    EXPECT_EQ(Get(*again, "R.Main"), "1");
    EXPECT_EQ(Get(*again, "R.Sub.X"), "12");
    // Missing folders are not created; the failure is reported through the return value.
    EXPECT_FALSE(manager->PrintToFile(Path("no\\such\\folder\\out.ini").c_str(), false));
}

}  // namespace
