// The configuration tree: paths, priorities, unique names, truth texts,
// references with their dependents, and links.
#include <gtest/gtest.h>

#include <string>

#include "tov/Config/ConfigManager.h"

namespace {

using tov::ConfigSection;
using tov::SectionEntry;

// A manager without sources: its root is the published one that links
// resolve from.
class ConfigTree : public ::testing::Test {
protected:
    // The root is fetched anew on each call because some tests replace or drop the manager.
    ConfigSection* Root() { return m_manager->GetRoot(); }
    bool Set(const char* path, const char* text, int32_t priority = 100) {
        return Root()->SetValue(Root(), path, text, priority, nullptr);
    }
    // The target entry is looked up at once and is null if it does not exist yet. The path goes
    // along with it, so the link can still be bound later.
    bool Link(const char* path, const char* targetPath, int32_t priority = 100) {
        return Root()->SetLink(Root(), path, targetPath, Root()->FindValue(targetPath), priority,
                               nullptr);
    }
    std::string Get(const char* path) { return m_manager->GetValueString(path).c_str(); }
    SectionEntry* Find(const char* path) { return Root()->FindValue(path); }

    // The test framework builds a new fixture object for each test, so each one starts with an
    // empty tree.
    tov::SmartPointer<tov::ConfigManager> m_manager{
        new tov::ConfigManager(nullptr, 0, nullptr, false)};
};

TEST_F(ConfigTree, DottedPathsNameSectionsAndValuesByteForByte) {
    ASSERT_TRUE(Set("Audio.Mixer.Volume", "0.5"));
    ConfigSection* audio = Root()->FindSection("Audio");
    ConfigSection* mixer = Root()->FindSection("Audio.Mixer");
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->GetName(), "Mixer");
    EXPECT_EQ(mixer->GetParent(), audio);
    EXPECT_EQ(audio->FindSection("Mixer"), mixer);
    // Paths are relative to the section that is asked: "Mixer.Volume" from Audio is the entry that
    // the root knows as "Audio.Mixer.Volume".
    EXPECT_EQ(audio->FindValue("Mixer.Volume"), Find("Audio.Mixer.Volume"));
    EXPECT_EQ(mixer->GetFullName(), "Root.Audio.Mixer");
    EXPECT_EQ(Get("Audio.Mixer.Volume"), "0.5");

    tov::utf8string out = "unchanged";
    // Names are compared with their case, and a failed read leaves the caller's string untouched.
    EXPECT_FALSE(m_manager->GetValue("audio.mixer.volume", out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(Find("Audio.Mixer"), nullptr);  // a section is no value
    EXPECT_EQ(Root()->FindSection("Audio.Mixer.Volume"), nullptr);
    EXPECT_EQ(Root()->FindSection("Audio.Missing.Deeper"), nullptr);
}

TEST_F(ConfigTree, AHigherPriorityWinsWhateverTheOrder) {
    // The file's A.B = 1 at 100 and the command line's A.B=2 at 300.
    for (bool fileFirst : {true, false}) {
        SCOPED_TRACE(fileFirst ? "file first" : "command line first");
        // A fresh manager is needed in each pass, since the 300 left by the first would decide the
        // second.
        m_manager = new tov::ConfigManager(nullptr, 0, nullptr, false);
        if (fileFirst) Set("A.B", "1", 100);
        Set("A.B", "2", 300);
        if (!fileFirst) {
            EXPECT_TRUE(Set("A.B", "1", 100));  // kept, still a success
        }
        EXPECT_EQ(Get("A.B"), "2");
        EXPECT_EQ(Find("A.B")->GetPriority(), 300);
    }
    // The tree of the last pass holds 2 at 300. A value at 100 is ignored, while one at 300
    // replaces it: equal priority lets the later value win.
    Set("A.B", "3", 100);
    EXPECT_EQ(Get("A.B"), "2");
    Set("A.B", "4", 300);
    EXPECT_EQ(Get("A.B"), "4");
}

TEST_F(ConfigTree, PathsHoldingAnOperatorAreRefused) {
    for (const char* path : {"A=B", "A>B", "Sec.A=B", "Sec>Other.X"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Set(path, "x"));
        EXPECT_EQ(Root()->AddSection(path, nullptr), nullptr);
    }
    // A refused path leaves nothing behind. "Sec.A=B" must not create Sec before its last part
    // turns out to be unusable.
    EXPECT_EQ(Root()->BeginSections(), Root()->EndSections());
    EXPECT_EQ(Root()->BeginValues(), Root()->EndValues());
}

// The number sign stands for the lowest number that gives an unused name. After Item1, Item2 and
// an explicit Item4, the next one becomes Item3. An empty name, as in "List.", becomes the bare
// number.
TEST_F(ConfigTree, EmptyNamesAndHashesTakeTheFirstFreeNumber) {
    Set("List.Item#", "a");
    Set("List.Item#", "b");
    Set("List.Item4", "explicit");
    Set("List.Item#", "c");
    Set("List.", "d");
    Set("List.", "e");
    Set("List.Pre#Post", "f");
    EXPECT_EQ(Get("List.Item1"), "a");
    EXPECT_EQ(Get("List.Item2"), "b");
    EXPECT_EQ(Get("List.Item3"), "c");
    EXPECT_EQ(Get("List.1"), "d");
    EXPECT_EQ(Get("List.2"), "e");
    EXPECT_EQ(Get("List.Pre1Post"), "f");

    // Numbering applies to sections in the path as well, so each call opens a new group and does
    // not add to the last one.
    Set("Group#.Name", "first");
    Set("Group#.Name", "second");
    EXPECT_EQ(Get("Group1.Name"), "first");
    EXPECT_EQ(Get("Group2.Name"), "second");
}

TEST_F(ConfigTree, TruthTextsAndDefaults) {
    struct Case {
        const char* text;
        bool isTrue;
        bool isFalse;
    };
    const Case cases[] = {
        {"true", true, false},  {"TRUE", true, false},  {"1", true, false},
        {"false", false, true}, {"FaLsE", false, true}, {"0", false, true},
        {"yes", false, false},  {"", false, false},     {"10", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Set("Flag", c.text);
        // The fallback is the opposite of the expected answer, so a result that merely echoed it
        // would fail. Texts such as "yes" and "10" answer false to both questions, whatever the
        // fallback.
        EXPECT_EQ(m_manager->IsTrue("Flag", !c.isTrue), c.isTrue);
        EXPECT_EQ(m_manager->IsFalse("Flag", !c.isFalse), c.isFalse);
    }
    for (bool fallback : {true, false}) {
        EXPECT_EQ(m_manager->IsTrue("Absent", fallback), fallback);
        EXPECT_EQ(m_manager->IsFalse("Absent", fallback), fallback);
    }
}

TEST_F(ConfigTree, ReferencesFollowTheValuesTheyName) {
    Set("A.B", "C");
    Set("X", "$(A.B)/bin");
    EXPECT_EQ(Get("X"), "C/bin");
    EXPECT_EQ(Find("X")->GetRaw(), "$(A.B)/bin");
    Set("A.B", "D", 100);
    EXPECT_EQ(Get("X"), "D/bin");
    Set("A.B", "E", 50);  // lower priority: nothing changes
    EXPECT_EQ(Get("X"), "D/bin");

    // Through a chain, whatever order the values were set in.
    Set("Z", "$(Y)!");
    Set("Y", "$(W)?");
    Set("W", "a");
    EXPECT_EQ(Get("Y"), "a?");
    EXPECT_EQ(Get("Z"), "a?!");
}

TEST_F(ConfigTree, AMissingReferenceCreatesAnEmptyStandIn) {
    Set("X", "[$(Later.Value)]");
    EXPECT_EQ(Get("X"), "[]");
    const SectionEntry* standIn = Find("Later.Value");
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->GetPriority(), static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(standIn->GetValue(), "");
    Set("Later.Value", "v", 0);
    EXPECT_EQ(Get("X"), "[v]");
}

TEST_F(ConfigTree, ExpandedTextIsNotExpandedAgain) {
    Set("Open", "$(Q");  // no closing bracket: stays as written
    // Putting in the text of Open, "$(Q", and the bracket left over gives "$(Q)". That looks like
    // a reference but is not looked at again, so no entry Q appears.
    Set("B", "$(Open))");
    EXPECT_EQ(Get("Open"), "$(Q");
    EXPECT_EQ(Get("B"), "$(Q)");
    EXPECT_EQ(Find("Q"), nullptr);
}

TEST_F(ConfigTree, ASelfReferenceStopsAfterTwentyLevels) {
    Set("X", "a$(X)");
    // Set at depth 0, then reached again as its own dependent 20 times.
    EXPECT_EQ(Get("X"), std::string(22, 'a') + "$(X)");
}

TEST_F(ConfigTree, AChangedTextForgetsTheValuesItNoLongerNames) {
    Set("A", "1");
    Set("X", "$(A)");
    EXPECT_TRUE(Find("A")->HasDependent(Find("X")));
    Set("X", "plain");
    EXPECT_EQ(Find("A")->GetDependentCount(), 0u);
    // Naming A twice still registers X once, so one later change of the text clears it completely.
    Set("X", "$(A)$(A)");
    EXPECT_EQ(Find("A")->GetDependentCount(), 1u);
}

TEST_F(ConfigTree, ValueLinksReadTheirTarget) {
    Set("Renderer.Width", "1280");
    ASSERT_TRUE(Link("Renderer.Main", "Renderer.Width"));
    EXPECT_TRUE(Find("Renderer.Main")->IsLink());
    EXPECT_EQ(Find("Renderer.Main")->GetTarget(), Find("Renderer.Width"));
    Set("Renderer.Width", "1920");
    EXPECT_EQ(Get("Renderer.Main"), "1920");

    // No target yet: looked up by its path from the root when read.
    ASSERT_TRUE(Link("Early", "Later.Width"));
    // A link without a target reads as empty and is not an error.
    EXPECT_EQ(Get("Early"), "");
    Set("Later.Width", "640");
    EXPECT_EQ(Get("Early"), "640");

    // A path built from a reference is bound again when the reference changes.
    Set("Which", "Renderer.Width");
    Set("Renderer.Height", "1080");
    // The target is passed as null because the path is known only after $(Which) has been
    // expanded.
    ASSERT_TRUE(Root()->SetLink(Root(), "Chosen", "$(Which)", nullptr, 100, nullptr));
    EXPECT_EQ(Get("Chosen"), "1920");
    Set("Which", "Renderer.Height");
    EXPECT_EQ(Find("Chosen")->GetTarget(), Find("Renderer.Height"));
    EXPECT_EQ(Get("Chosen"), "1080");
}

TEST_F(ConfigTree, LinksThatNameEachOtherReadEmpty) {
    // Self does not exist when its target is looked up, so the link starts unbound and meets
    // itself when it is read. The read has to end with an empty text instead of going round for
    // ever.
    ASSERT_TRUE(Link("Self", "Self"));
    ASSERT_TRUE(Link("A", "B"));
    ASSERT_TRUE(Link("B", "A"));
    EXPECT_EQ(Get("Self"), "");
    EXPECT_EQ(Get("A"), "");
    EXPECT_EQ(Get("B"), "");
}

TEST_F(ConfigTree, ASectionLinkStandsForItsTarget) {
    Set("Renderer.Width", "1280");
    ConfigSection* renderer = Root()->FindSection("Renderer");
    ConfigSection* alias = Root()->AddSectionLink("Alias", renderer, nullptr);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->GetLink(), renderer);
    // Both paths give the same entry object; the alias holds no copy.
    EXPECT_EQ(Find("Alias.Width"), Find("Renderer.Width"));
    Set("Alias.Height", "720");
    EXPECT_EQ(Get("Renderer.Height"), "720");
    // An existing section does not become a link.
    EXPECT_EQ(Root()->AddSectionLink("Renderer", alias, nullptr), renderer);
    EXPECT_EQ(renderer->GetLink(), nullptr);

    // A link below its own target: the manager still lets both go.
    ConfigSection* loop = Root()->AddSectionLink("Renderer.Back", renderer, nullptr);
    ASSERT_NE(loop, nullptr);
    // Each "Back" leads to Renderer again, so a path may pass through the loop as often as it
    // names it.
    EXPECT_EQ(Get("Renderer.Back.Back.Width"), "1280");
    // This hold keeps the section alive past the manager. The count of 1 at the end means that
    // neither Alias nor the loop below Renderer still holds it; a loop that kept its own target
    // would never be released.
    tov::SmartPointer<ConfigSection> held(renderer);
    m_manager = nullptr;
    EXPECT_EQ(held->GetRefCount(), 1);
}

}  // namespace
