// Asset URIs split into scheme, tags, name, local id and paths, with and
// without a list of known tags.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetURIParser.h"

namespace {

using TagKinds = std::map<std::string, int32_t>;
using Texts = std::vector<std::string>;

// Feeds URIs to the parser and compares the resulting parts with tables, once with a list of known
// tags and once without, because the list decides whether a component is a tag or a name. This
// UUID has 36 characters, so with "urn:uuid:" in front the URN has 45, and the tests cut or extend
// it by one to miss that length.
const char kUUID[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Entries are pairs of kind and name, kept in the order given.
tov::AssetWebTagList Known(std::initializer_list<std::pair<int32_t, const char*>> entries) {
    tov::AssetWebTagList list;
    for (const auto& [kind, name] : entries) list.push_back({kind, name});
    return list;
}

Texts CopyTexts(const tov::AssetURITextList& list) {
    return Texts(list.begin(), list.end());
}

// Copies the tags into a map with owned strings, so that a whole result can be compared with an
// expected one, kind 0 entries included.
TagKinds ToKinds(const tov::AssetURIParser::TagMap& tags) {
    TagKinds kinds;
    for (const auto& [tag, kind] : tags) kinds[std::string(tag)] = kind;
    return kinds;
}

TEST(AssetURIParser, SplitsEveryForm) {
    const tov::AssetWebTagList none;
    const tov::AssetWebTagList known = Known({{1, "DX9"}, {2, "Guitar"}, {3, "Lead"}});
    const std::string uuidURN = std::string("urn:uuid:") + kUUID;
    struct Case {
        std::string uri;
        const tov::AssetWebTagList* list;
        std::string scheme, name, path, llid;
        // Marks the uuid form of the URI; the check below combines it with the length of the name.
        bool isUUID;
        // With a known list the map holds all listed tags, with kind 0 for those the URI lacks.
        // Without a list, components become tags of kind 2.
        TagKinds tags;  // every entry of the tag map, kind 0 included
        Texts extraPaths;
    };
    // A path directly after the scheme is the main path, as in "urn:/Data:Song"; paths after a
    // name, as in "urn:Song:/A:/B", are extra paths. A local id that ends the URI is also a tag
    // when there is no list: "urn:llid:abc" gives abc with kind 2, while "urn:llid:abc:DX9" gives
    // only DX9.
    const Case cases[] = {
        {uuidURN, &none, "urn", kUUID, "", "", true, {}, {}},
        {uuidURN + ":DX9",
         &known,
         "urn",
         kUUID,
         "",
         "",
         true,
         {{"DX9", 1}, {"Guitar", 0}, {"Lead", 0}},
         {}},
        // An unlisted component after the UUID replaces it as the name.
        {uuidURN + ":Other",
         &known,
         "urn",
         "Other",
         "",
         "",
         true,
         {{"DX9", 0}, {"Guitar", 0}, {"Lead", 0}},
         {}},
        {"urn:llid:abc", &none, "urn", "", "", "abc", false, {{"abc", 2}}, {}},
        {"urn:llid:abc",
         &known,
         "urn",
         "",
         "",
         "abc",
         false,
         {{"DX9", 0}, {"Guitar", 0}, {"Lead", 0}},
         {}},
        {"urn:llid:abc:DX9", &none, "urn", "", "", "abc", false, {{"DX9", 2}}, {}},
        {"urn:llid:abc:DX9",
         &known,
         "urn",
         "",
         "",
         "abc",
         false,
         {{"DX9", 1}, {"Guitar", 0}, {"Lead", 0}},
         {}},
        {"urn:DX9", &none, "urn", "", "", "", false, {{"DX9", 2}}, {}},
        {"urn:/Data/Songs", &none, "urn", "", "/Data/Songs", "", false, {}, {}},
        {"urn:/Data:Song",
         &known,
         "urn",
         "Song",
         "/Data",
         "",
         false,
         {{"DX9", 0}, {"Guitar", 0}, {"Lead", 0}},
         {}},
        {"urn:Song:/A:/B",
         &known,
         "urn",
         "Song",
         "",
         "",
         false,
         {{"DX9", 0}, {"Guitar", 0}, {"Lead", 0}},
         {"/A", "/B"}},
        // Two listed tags and a name.
        {"urn:Guitar:Lead:Song",
         &known,
         "urn",
         "Song",
         "",
         "",
         false,
         {{"DX9", 0}, {"Guitar", 2}, {"Lead", 3}},
         {}},
        // With no list every component is a user tag and there is no name.
        {"urn:Guitar:Lead:Song",
         &none,
         "urn",
         "",
         "",
         "",
         false,
         {{"Guitar", 2}, {"Lead", 2}, {"Song", 2}},
         {}},
        // A list that names none of them: the last unlisted component wins.
        {"urn:One:Two:Three",
         &known,
         "urn",
         "Three",
         "",
         "",
         false,
         {{"DX9", 0}, {"Guitar", 0}, {"Lead", 0}},
         {}},
        {"nocolon",
         &known,
         "nocolon",
         "",
         "",
         "",
         false,
         {{"DX9", 0}, {"Guitar", 0}, {"Lead", 0}},
         {}},
        {"urn", &none, "urn", "", "", "", false, {}, {}},
        // Empty components (a bare "urn:" with a default tag appended) name nothing.
        {"urn::DX9", &none, "urn", "", "", "", false, {{"DX9", 2}}, {}},
        {"urn:", &none, "urn", "", "", "", false, {}, {}},
    };
    for (const Case& c : cases) {
        // The same URI appears with and without a list, so the trace names both.
        SCOPED_TRACE(c.uri + (c.list->empty() ? " (no list)" : " (known list)"));
        const tov::AssetURIParser parsed(c.uri.c_str(), *c.list);
        EXPECT_EQ(parsed.GetURI(), c.uri.c_str());
        EXPECT_EQ(std::string(parsed.GetScheme()), c.scheme);
        EXPECT_EQ(std::string(parsed.GetName()), c.name);
        EXPECT_EQ(std::string(parsed.GetPath()), c.path);
        EXPECT_EQ(std::string(parsed.GetLLID()), c.llid);
        // In the row with ":Other" the name is no longer the UUID but a text of 5 characters, so
        // IsUUID must be false there although the URI has the uuid form.
        EXPECT_EQ(parsed.IsUUID(), c.isUUID && c.name.size() == 36);
        EXPECT_EQ(ToKinds(parsed.GetTagMap()), c.tags);
        EXPECT_EQ(CopyTexts(parsed.GetExtraPaths()), c.extraPaths);
    }
}

TEST(AssetURIParser, TagListsByKind) {
    const tov::AssetWebTagList known =
        Known({{1, "DX9"}, {2, "Guitar"}, {3, "Lead"}, {3, "Arr"}, {1, "Unused"}});
    // The tags stand out of order among paths, so the results below show the sorting; "Unused" is
    // listed but absent from the URI.
    const tov::AssetURIParser parsed("urn:/Data:Lead:Guitar:Arr:DX9:/X:/Y:Song", known);
    // The leftover entry shows that the getter replaces the contents of the list instead of
    // appending to them.
    tov::AssetURITextList out{"stale"};
    parsed.GetTags(out);
    // Tags come back sorted by name, not in URI order, and "Unused" with kind 0 is left out.
    EXPECT_EQ(CopyTexts(out), (Texts{"Arr", "DX9", "Guitar", "Lead"}));
    parsed.GetTagsOfKinds12(out);
    // Only DX9 (kind 1) and Guitar (kind 2) remain; Lead and Arr have kind 3.
    EXPECT_EQ(CopyTexts(out), (Texts{"DX9", "Guitar"}));
    parsed.GetEnumsAndPaths(out);
    // The kind 3 tags come first, sorted, followed by the extra paths in URI order. The main path
    // "/Data" is not among them.
    EXPECT_EQ(CopyTexts(out), (Texts{"Arr", "Lead", "/X", "/Y"}));
    EXPECT_EQ(std::string(parsed.GetPath()), "/Data");
    EXPECT_EQ(std::string(parsed.GetName()), "Song");
}

TEST(AssetURIParser, UUIDURNs) {
    const std::string good = std::string("urn:uuid:") + kUUID;
    struct Case {
        std::string text;
        bool isUUIDURN;
    };
    // The check wants the exact length and a lower-case "urn:uuid:" prefix: 44 or 46 characters
    // fail, and so does "URN:UUID:" with a valid UUID behind it.
    const Case cases[] = {
        {good, true},
        {good.substr(0, 44), false},
        {good + "0", false},
        {"URN:UUID:" + std::string(kUUID), false},
        {"urn:llid:" + std::string(kUUID), false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tov::IsUUIDURN(c.text), c.isUUIDURN);
    }
    const tov::AssetURIParser parsed(good.c_str());
    EXPECT_TRUE(parsed.IsUUID());
    // The URN made from the parsed parts must equal the input, so parsing loses nothing of it.
    EXPECT_EQ(std::string(parsed.GetUUIDURN()), good);
    // A 35-character text after the uuid component is no UUID.
    EXPECT_FALSE(tov::AssetURIParser(good.substr(0, 44).c_str()).IsUUID());
}

}  // namespace
