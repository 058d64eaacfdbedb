// Enumerations and their definition files.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "tov/Enums/Enum.h"
#include "tov/Enums/EnumFileReader.h"
#include "tov/Enums/EnumManager.h"
#include "tov/Services/ServiceManager.h"

namespace {

class EnumFiles : public TempFolderTest {
protected:
    // The base class creates the folder, so it has to run before the manager is given that
    // folder's path.
    void SetUp() override {
        TempFolderTest::SetUp();
        manager = new tov::EnumManager(Windows().c_str());
    }
    // The manager is let go while its folder still exists, the reverse of the order in SetUp.
    void TearDown() override {
        manager = nullptr;
        TempFolderTest::TearDown();
    }
    void WriteEnum(const std::string& name, const std::string& xml) {
        WriteNative(name + ".enum", xml);
    }
    // Reads one definition held in memory; answers the reader's error count.
    int32_t Read(const std::string& name, const std::string& xml) {
        // The reader gets the definition under a file name, and the enumeration is later found by
        // that name without ".enum".
        tov::EnumFileReader reader(manager);
        reader.ReadText(xml.c_str(), (name + ".enum").c_str());
        return reader.GetErrorCount();
    }
    tov::EnumBase* Find(const std::string& name) {
        return manager->FindEnum(tov::utf8string(name.c_str()));
    }

    // Value of a name, or "none".
    static std::string ValueOf(tov::EnumBase* enumeration, const char* name) {
        uint64_t value = 0;
        if (enumeration == nullptr || !enumeration->FindValue(name, &value)) return "none";
        // The signed cast turns the 64-bit pattern of a negative value back into its number: -3
        // prints as "-3" and not as 18446744073709551613.
        return std::to_string(static_cast<int64_t>(value));
    }
    static std::string NameOf(tov::EnumBase* enumeration, int64_t value) {
        tov::utf8string name;
        if (enumeration == nullptr || !enumeration->FindName(static_cast<uint64_t>(value), &name)) {
            return "none";
        }
        return name.c_str();
    }

    tov::SmartPointer<tov::EnumManager> manager;
};

// Items without a value count up from just after the invalid value. By default that is 0, so A is
// 1; with 'BAD=5' A is 6. Without an invalid entry, or with a negative one, counting starts at 0.
// A bit field doubles instead, giving 1, 2, 4, 8.
TEST_F(EnumFiles, NumbersItemsWithoutValues) {
    struct Case {
        const char* name;
        const char* header;
        std::vector<std::string> values;  // of A, B, C, D
        int32_t errors;
    };
    // A bad header attribute costs one error and falls back to its default, so the items are still
    // numbered 1 to 4. With a maximum of 3, D would be 4 and is left out, which is the one error
    // of that case.
    const Case cases[] = {
        {"Plain", "<enum>", {"1", "2", "3", "4"}, 0},
        {"NoInvalid", "<enum invalid=''>", {"0", "1", "2", "3"}, 0},
        {"Bits", "<enum type='Bitfield'>", {"1", "2", "4", "8"}, 0},
        {"Negative", "<enum storage='tov::SInt8' invalid='NEG=-3'>", {"0", "1", "2", "3"}, 0},
        {"Five", "<enum invalid='BAD=5'>", {"6", "7", "8", "9"}, 0},
        {"Unreadable", "<enum invalid='BAD=abc'>", {"1", "2", "3", "4"}, 1},
        {"Started", "<enum start='10'>", {"10", "11", "12", "13"}, 0},
        {"Capped", "<enum max='3'>", {"1", "2", "3", "none"}, 1},
        {"UnknownType", "<enum type='Sorted'>", {"1", "2", "3", "4"}, 1},
        {"UnknownStorage", "<enum storage='tov::Float32'>", {"1", "2", "3", "4"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xml = std::string(c.header) +
                                "<item name='A'/><item name='B'/><item name='C'/><item "
                                "name='D'/></enum>";
        EXPECT_EQ(Read(c.name, xml), c.errors);
        tov::EnumBase* enumeration = Find(c.name);
        ASSERT_NE(enumeration, nullptr);
        const char* names[] = {"A", "B", "C", "D"};
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ValueOf(enumeration, names[i]), c.values[i]);
    }
    // The text 'BAD=abc' has no usable number, so both its name and its value are dropped and the
    // entry stays at INVALID and 0.
    tov::EnumBase* unreadable = Find("Unreadable");
    EXPECT_TRUE(unreadable->HasInvalid());
    EXPECT_STREQ(unreadable->GetInvalidName().c_str(), "INVALID");
    EXPECT_EQ(unreadable->GetInvalidValue(), 0u);
    // The entry a new enumeration starts with is in neither map; one set by
    // the file is an item.
    EXPECT_EQ(ValueOf(Find("Plain"), "INVALID"), "none");
    // BAD was set by the file and is found like an item, whereas the default INVALID of Plain is
    // not.
    EXPECT_EQ(ValueOf(Find("Five"), "BAD"), "5");
    EXPECT_FALSE(Find("NoInvalid")->HasInvalid());
    EXPECT_EQ(Find("Bits")->GetKind(), tov::kEnumBitfield);
}

// The result depends on the storage type as well as on the text. For the 8- and 16-bit types a
// number out of range is refused, while 5000000000 is held at the SInt32 maximum and -1 wraps
// round in UInt32. The lowest SInt8 value is refused as "-128" but accepted as KQ_MIN. A leading
// zero means octal, so "010" is 8, and an empty text is 0.
TEST_F(EnumFiles, ReadsValueTextsOfEachStorageType) {
    struct Case {
        const char* storage;
        const char* text;
        const char* value;  // "refused" when the item is not added
    };
    const Case cases[] = {
        {"tov::UInt8", "KQ_MAX", "255"},
        {"tov::UInt8", "256", "refused"},
        {"tov::UInt8", "0xFF", "255"},
        {"tov::UInt8", "-1", "refused"},
        {"tov::SInt8", "-128", "refused"},
        {"tov::SInt8", "KQ_MIN", "-128"},
        {"tov::SInt8", "-127", "-127"},
        {"tov::SInt16", "-32768", "refused"},
        {"tov::UInt16", "65535", "65535"},
        {"tov::UInt16", "010", "8"},
        {"tov::SInt32", "5000000000", "2147483647"},
        {"tov::UInt32", "-1", "4294967295"},
        {"tov::UInt32", "12abc", "refused"},
        {"tov::SInt64", "KQ_MIN", "-9223372036854775808"},
        {"tov::UInt64", "", "0"},
        {"tov::UInt32", "KQ_HALF", "refused"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.storage) + " " + c.text);
        // Each case needs a name of its own, because a second definition under a known name is
        // refused.
        const std::string name = "Values" + std::to_string(index++);
        // The empty invalid attribute removes the invalid entry, which leaves X as the sole entry
        // of the enumeration.
        const std::string xml = std::string("<enum storage='") + c.storage +
                                "' invalid=''><item name='X' value='" + c.text + "'/></enum>";
        const bool refused = std::string(c.value) == "refused";
        EXPECT_EQ(Read(name, xml), refused ? 1 : 0);
        EXPECT_EQ(ValueOf(Find(name), "X"), refused ? "none" : c.value);
    }
    // Unsigned 64-bit values beyond the signed range keep their pattern.
    Read("Big", "<enum storage='tov::UInt64'><item name='X' value='KQ_MAX'/></enum>");
    uint64_t big = 0;
    // The value is fetched directly here because ValueOf goes through a signed number and would
    // show the largest one as -1.
    ASSERT_TRUE(Find("Big")->FindValue("X", &big));
    EXPECT_EQ(big, UINT64_MAX);
}

TEST_F(EnumFiles, AliasesJoinOrNameItems) {
    // The three errors are Broken, which names the unknown Z, the alias A, whose name belongs to
    // an item, and NoValue, which has no text.
    EXPECT_EQ(Read("Flags",
                   "<enum type='Bitfield'><item name='A'/><item name='B'/>"
                   "<item name='C'/><alias name='AC' value='A|C'/>"
                   "<alias name='First' value='A'/>"
                   "<alias name='Broken' value='A|Z'/>"
                   "<alias name='A' value='B'/><alias name='NoValue'/></enum>"),
              3);
    tov::EnumBase* flags = Find("Flags");
    // A is 1, B is 2 and C is 4, so A|C is 5. No item has that value, and the alias becomes its
    // name.
    EXPECT_EQ(ValueOf(flags, "AC"), "5");
    EXPECT_EQ(NameOf(flags, 5), "AC");
    // An alias of one item finds its value, which keeps the item's name.
    EXPECT_EQ(ValueOf(flags, "First"), "1");
    // Looking up 1 still gives A, although First has the same value.
    EXPECT_EQ(NameOf(flags, 1), "A");
    EXPECT_EQ(ValueOf(flags, "Broken"), "none");
}

TEST_F(EnumFiles, DerivedEnumerationsSeeTheirBase) {
    // Red is 1 and Green is 2 here. The derived enumeration goes on from there, which makes Blue
    // 3.
    WriteEnum("Colours",
              "<enum storage='tov::UInt16'><item name='Red'/><item name='Green'/>"
              "</enum>");
    WriteEnum("MoreColours",
              "<enum base='Colours'><item name='Blue'/>"
              "<item name='Crimson' value='1'/><item name='Red' value='9'/>"
              "</enum>");
    WriteEnum("Wrong", "<enum base='Colours' storage='tov::UInt8' type='Normal'/>");
    WriteEnum("Orphan", "<enum base='Nowhere'><item name='X'/></enum>");
    WriteEnum("Self", "<enum base='Self'><item name='X'/></enum>");

    // Loading answers the number of errors. Crimson asks for the value 1 and Red for a name the
    // base already has, so both are left out while Blue is kept. The base is loaded along the way.
    EXPECT_EQ(manager->LoadEnum("MoreColours"), 2);
    tov::EnumBase* more = Find("MoreColours");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->GetBase(), Find("Colours"));
    EXPECT_EQ(more->GetTypeCode(), tov::kEnumUInt16);
    EXPECT_FALSE(more->HasInvalid());
    // Red keeps the base's 1, not the 9 that the derived file tried to give it.
    EXPECT_EQ(ValueOf(more, "Red"), "1");
    EXPECT_EQ(ValueOf(more, "Blue"), "3");
    EXPECT_EQ(NameOf(more, 2), "Green");
    // The base already has value 1: refused with "value known".
    EXPECT_EQ(more->AddItem("Scarlet", 1), tov::kEnumValueKnown);
    EXPECT_EQ(more->AddItem("Green", 40), tov::kEnumNameKnown);
    // Items of the derived enumeration are not added to its base.
    EXPECT_EQ(ValueOf(Find("Colours"), "Blue"), "none");

    // The storage and the type each contradict the base and count one error apiece. The
    // enumeration is still created, with the base's 16-bit storage.
    EXPECT_EQ(manager->LoadEnum("Wrong"), 2);
    EXPECT_EQ(Find("Wrong")->GetTypeCode(), tov::kEnumUInt16);
    // Without a base that can be loaded there is no enumeration at all. One that names itself ends
    // the same way and must not go on loading itself.
    EXPECT_EQ(Find("Orphan"), nullptr);
    EXPECT_EQ(Find("Self"), nullptr);
    EXPECT_EQ(Find("Absent"), nullptr);
    // A name that steps out of the folder finds nothing, like one without a definition.
    EXPECT_EQ(Find("..\\escape"), nullptr);
}

TEST_F(EnumFiles, KeepsTheFirstOfTwoDefinitions) {
    EXPECT_EQ(Read("Twice", "<enum><item name='One'/></enum>"), 0);
    // The second definition counts one error and is not merged into the first: One stays and Other
    // never appears.
    EXPECT_EQ(Read("Twice", "<enum><item name='Other'/></enum>"), 1);
    EXPECT_EQ(ValueOf(Find("Twice"), "One"), "1");
    EXPECT_EQ(ValueOf(Find("Twice"), "Other"), "none");
    EXPECT_EQ(manager->GetEnumCount(), 1u);
}

TEST_F(EnumFiles, SkipsSlotsAndCountsStrayElements) {
    // A stray element counts at its start and again at its end; one nested
    // in an item is ignored.
    EXPECT_EQ(Read("Gaps",
                   "<enum><item name='A'/><item/><item name=''/><item name='D'>"
                   "<note/></item><stray/></enum>"),
              2);
    tov::EnumBase* gaps = Find("Gaps");
    EXPECT_EQ(ValueOf(gaps, "A"), "1");
    // The item without a name and the one with an empty name add nothing and cost no error, but
    // each uses up a number. A is 1, the two slots are 2 and 3, and D is 4.
    EXPECT_EQ(ValueOf(gaps, "D"), "4");
    // The stray root and the item inside it.
    EXPECT_EQ(Read("Rootless", "<values><item name='A'/></values>"), 2);
    EXPECT_EQ(Find("Rootless"), nullptr);
}

// A definition that ends inside a UTF-8 sequence is read within its end
// (past which bytes would finish it); one nested past the bound is refused
// before the recursive parse.
TEST_F(EnumFiles, TextsThatEndInsideACharacterOrNestTooDeepAreErrors) {
    // 40000 opening tags without a closing one make 240000 bytes, far deeper than a definition
    // needs.
    std::string deep;
    for (int i = 0; i < 40000; ++i) deep += "<enum>";
    const std::string declared = "<?xml version='1.0' encoding='UTF-8'?>";
    // E2 opens a three-byte UTF-8 character, and the zero byte behind it ends the text that the
    // reader sees through c_str(). The explicit length of 12 keeps that zero and the bytes after
    // it in the string; without it the literal would stop at once.
    for (const std::string& text :
         {declared + "<enum><item name='\xE2" + std::string("\0x'/></enum>", 12), deep}) {
        // The trace is cut short, since the deep text would flood the message of a failing check.
        SCOPED_TRACE(text.substr(0, 50));
        tov::EnumFileReader reader(manager);
        EXPECT_FALSE(reader.ReadText(text.c_str(), "Bad.enum"));
        EXPECT_EQ(reader.GetErrorCount(), 1);
    }
}

// Notes what the reader tells it as "name=value" texts and enumeration names. The test can switch
// its answer to headers, to see what a refusal does.
class RecordingSink : public tov::IEnumSink {
public:
    bool OnEnumHeader(const tov::utf8string& fileName,
                      const tov::EnumHeaderAttributes& attributes) override {
        for (const auto& attribute : attributes) {
            headers.push_back(std::string(attribute.name.c_str()) + "=" + attribute.value.c_str());
        }
        return acceptHeaders;
    }
    bool OnEnumFinished(tov::EnumBase* enumeration) override {
        finished.push_back(enumeration->GetName().c_str());
        return true;
    }
    bool acceptHeaders = true;
    std::vector<std::string> headers;
    std::vector<std::string> finished;
};

TEST_F(EnumFiles, TellsTheSinkOfHeadersAndFinishedEnumerations) {
    RecordingSink sink;
    // The manager is given the address of a local object, so the sink has to be taken away again
    // before the test ends: the manager belongs to the fixture and outlives it.
    manager->SetSink(&sink);
    EXPECT_EQ(Read("Told", "<enum><header author='me' version='2'/><item name='A'/></enum>"), 0);
    EXPECT_EQ(sink.headers, (std::vector<std::string>{"author=me", "version=2"}));
    EXPECT_EQ(sink.finished, std::vector<std::string>{"Told"});
    sink.acceptHeaders = false;
    // A sink that answers false to a header turns it into one error for the reader.
    EXPECT_EQ(Read("Refused", "<enum><header/></enum>"), 1);
    manager->SetSink(nullptr);
}

TEST_F(EnumFiles, TheScriptLookupAnswersOnlyUInt32Items) {
    WriteEnum("Modes", "<enum><item name='Fast' value='7'/></enum>");
    WriteEnum("Small", "<enum storage='tov::UInt8'><item name='Fast' value='7'/></enum>");
    // Zero is the answer in each failing case: no services, no registered enumeration manager, an
    // unknown item or an unknown enumeration. A caller cannot tell these from an item whose value
    // is 0.
    EXPECT_EQ(tov::EnumManager::LookupUInt32Value(nullptr, "Modes", "Fast"), 0u);
    tov::SmartPointer<tov::ServiceManager> services = new tov::ServiceManager();
    EXPECT_EQ(tov::EnumManager::LookupUInt32Value(services, "Modes", "Fast"), 0u);
    ASSERT_NE(services->RegisterSystemServiceDefault(tov::EnumManager::kClassID, manager), 0);
    // Nothing has loaded Modes up to this point, so the lookup itself brings in the definition
    // from the folder.
    EXPECT_EQ(tov::EnumManager::LookupUInt32Value(services, "Modes", "Fast"), 7u);
    EXPECT_EQ(tov::EnumManager::LookupUInt32Value(services, "Modes", "Slow"), 0u);
    // Small has an item Fast with the value 7 too, but it is stored as UInt8, and the lookup does
    // not convert it.
    EXPECT_EQ(tov::EnumManager::LookupUInt32Value(services, "Small", "Fast"), 0u);
    EXPECT_EQ(tov::EnumManager::LookupUInt32Value(services, "Absent", "Fast"), 0u);
}

}  // namespace
