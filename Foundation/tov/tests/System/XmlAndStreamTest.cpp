// The XML attribute lookup, the guarded parse of XML texts and the file over
// an open C stream.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <string>

#include "tov/System/StdioFile.h"
#include "tov/System/XmlAttribute.h"
#include "tov/System/XmlText.h"

namespace {

TEST(XmlAttribute, PresentEmptyAndMissingAttributes) {
    TiXmlDocument document;
    document.Parse("<enum name=\"Instrument\" alias=\"\"><item/></enum>");
    const TiXmlElement* element = document.RootElement();
    ASSERT_NE(element, nullptr);

    tov::utf8string value("unchanged");
    EXPECT_TRUE(tov::GetXmlAttribute(element, "name", value));
    EXPECT_EQ(value, "Instrument");
    EXPECT_TRUE(tov::GetXmlAttribute(element, "alias", value));
    EXPECT_EQ(value, "");
    value = "unchanged";
    EXPECT_FALSE(tov::GetXmlAttribute(element, "value", value));
    EXPECT_FALSE(tov::GetXmlAttribute(element, "Name", value));
    EXPECT_FALSE(tov::GetXmlAttribute(nullptr, "name", value));
    EXPECT_EQ(value, "unchanged");
}

// TinyXML reads UTF-8 a whole sequence at a time and steps over the text's
// end when the text ends inside one: what lies past the end (here bytes that
// would finish the element) is never read.
TEST(XmlText, ATextEndingInsideAUtf8SequenceIsReadWithinItsBytes) {
    const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    for (const std::string& cut : {declared + "<r a='\xE2", declared + "<r>\xF0\x9F",
                                   std::string("<r a=\"\xC3")}) {
        SCOPED_TRACE(cut);
        const std::string past = cut + std::string("\0x'/>\0x\"/>", 10);
        TiXmlDocument document;
        EXPECT_FALSE(tov::ParseXmlText(document, past.c_str(), "test", TIXML_ENCODING_UTF8));
    }
    TiXmlDocument document;
    EXPECT_TRUE(tov::ParseXmlText(document, "<a>caf\xC3\xA9</a>", "test", TIXML_ENCODING_UTF8));
    EXPECT_STREQ(document.RootElement()->GetText(), "caf\xC3\xA9");
}

TEST(XmlText, NestingDeeperThanTheBoundIsRefusedBeforeParsing) {
    std::string deep;
    for (int i = 0; i < 40000; ++i) deep += "<a>";
    TiXmlDocument document;
    EXPECT_FALSE(tov::ParseXmlText(document, deep.c_str(), "deep"));
    EXPECT_FALSE(document.Error()) << "refused before TinyXML saw it";

    std::string fits;
    for (unsigned i = 0; i < tov::kMaxXmlDepth; ++i) fits += "<a>";
    for (unsigned i = 0; i < tov::kMaxXmlDepth; ++i) fits += "</a>";
    EXPECT_TRUE(tov::ParseXmlText(document, fits.c_str(), "fits"));
}

// The count follows what the parser will meet: comments, character data,
// declarations and quoted values open nothing, empty elements close at once.
TEST(XmlText, TheNestingCountFollowsTheParser) {
    struct Row {
        const char* text;
        unsigned depth;
    };
    for (const Row row : {Row{"<a><b/><c></c></a>", 2}, Row{"<!-- <x><x><x> --><a/>", 1},
                          Row{"<a><![CDATA[<b><c>]]></a>", 1}, Row{"<a x='<b><c>' y=\"/>\"/>", 1},
                          Row{"<?xml version='1.0'?><!DOCTYPE a><a><b><c/></b></a>", 3},
                          Row{"<a x='<b>'><b y=\"'\"></b><c/></a>", 2}, Row{"<a x='never closed <b>", 1},
                          Row{"<a><b", 2}, Row{"no element", 0}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(tov::XmlNestingDepth(row.text), row.depth);
    }
}

TEST(XmlText, WellFormedUtf8IsToldFromStrayCutOverlongAndSurrogateBytes) {
    struct Row {
        const char* text;
        bool wellFormed;
    };
    const Row rows[] = {
        {"", true},
        {"plain ASCII", true},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8", true},  // two-, three- and four-byte
        {"\xF4\x8F\xBF\xBF", true},                                    // U+10FFFF
        {"a\x80" "b", false},                                              // a stray continuation byte
        {"a\xC3", false},                                                 // cut short by the end
        {"\xE2\x37&", false},                                             // a lead byte before ASCII
        {"\xC0\xAF", false},                                             // overlong
        {"\xE0\x80\xAF", false},                                         // overlong
        {"\xED\xA0\x80", false},                                         // a surrogate
        {"\xF4\x90\x80\x80", false},                                     // past U+10FFFF
        {"\xFF", false},
    };
    for (const Row& row : rows) EXPECT_EQ(tov::IsWellFormedUtf8(row.text), row.wellFormed) << row.text;
    EXPECT_TRUE(tov::IsWellFormedUtf8(nullptr));
}

TEST(StdioFile, ReadsLinesWritesTextAndLeavesTheStreamOpen) {
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        tov::StdioFile file(stream);
        EXPECT_TRUE(file.IsGood());
        EXPECT_TRUE(file.WriteText("first line\n"));
        EXPECT_EQ(file.Write("2nd\n", 4), 4u);
        EXPECT_TRUE(file.Flush());
        EXPECT_EQ(file.GetSize(), 15u);
        EXPECT_EQ(file.Tell(), 0);
        EXPECT_TRUE(file.Seek(5, 0));

        std::rewind(stream);
        char line[32];
        ASSERT_TRUE(file.ReadLine(line, sizeof(line)));
        EXPECT_STREQ(line, "first line\n");
        ASSERT_TRUE(file.ReadLine(line, 3));
        EXPECT_STREQ(line, "2n");
        char rest[8] = {};
        EXPECT_EQ(file.Read(rest, sizeof(rest)), 2u);
        EXPECT_STREQ(rest, "d\n");
        EXPECT_FALSE(file.ReadLine(line, sizeof(line)));
    }
    // The file did not close the stream.
    EXPECT_EQ(std::fputs("more", stream), 1);
    std::fclose(stream);
}

}  // namespace
