// Asset-web statements, the triple-file reader and writer, graphs and
// property tables, over files generated in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AssetWebTestSupport.h"
#include "tov/Assets/AssetWeb/AssetWebGraph.h"
#include "tov/Assets/AssetWeb/AssetWebInstance.h"
#include "tov/Assets/AssetWeb/AssetWebTriple.h"
#include "tov/Assets/AssetWeb/AssetWebTripleReader.h"

namespace {

using awebtest::DescribeAll;
using awebtest::Line;
using tov::AssetWebTriple;
using Strings = std::vector<std::string>;

// Writes small triple files into a temporary folder, loads them into graphs and property tables,
// and compares the content as text of the form subject|predicate|object|kinds. The kinds are one
// digit per position: 002 is a URI subject, URI predicate and literal object, 000 has a URI
// object. Load also sets the path that Save writes to, so tests of new files call it first. It
// appends to a graph, so cases that need a clean start make their own object.
constexpr int32_t kURI = tov::kAssetWebURI;
constexpr int32_t kLiteral = tov::kAssetWebLiteral;
constexpr int32_t kAny = tov::kAssetWebAny;

class AssetWebFileTest : public awebtest::TempFolderTest {
protected:
    // Loads `bytes` as a graph file; answers the load result.
    bool LoadGraph(const std::string& bytes, tov::AssetWebGraph& graph) {
        WriteNative("in.nt", bytes);
        return graph.Load(Windows("in.nt").c_str());
    }
    bool LoadInstance(const std::string& bytes, tov::AssetWebInstance& table) {
        WriteNative("in.nt", bytes);
        return table.Load(Windows("in.nt").c_str());
    }
};

TEST(AssetWebTriple, MatchesEachPositionByTextAndKindOrAny) {
    // The three-argument form takes URI, URI and literal as kinds; the third case below differs in
    // nothing but the object's kind.
    const AssetWebTriple triple("s", "p", "o");
    struct Case {
        AssetWebTriple pattern;
        bool matches;
    };
    // A position of kind Any is not compared, so its empty text is no condition: "", "p", "" with
    // Any, URI, Any checks the predicate alone. In the fifth case the subject x still decides.
    const Case cases[] = {
        {AssetWebTriple("s", "p", "o"), true},
        {AssetWebTriple("s", "p", "x"), false},
        {AssetWebTriple("s", "p", "o", kURI, kURI, kURI), false},  // same text, other kind
        {AssetWebTriple("", "p", "", kAny, kURI, kAny), true},
        {AssetWebTriple("x", "", "", kURI, kAny, kAny), false},
        {AssetWebTriple("", "", "", kAny, kAny, kAny), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(triple.Matches(c.pattern), c.matches) << awebtest::Describe(c.pattern);
    }
    // "Any" in the statement itself matches whatever the pattern holds.
    EXPECT_TRUE(AssetWebTriple("s", "p", "", kURI, kURI, kAny).Matches(triple));
}

// Each file is read as a graph: what it yields and whether the load succeeds.
TEST_F(AssetWebFileTest, ReaderTakesStatementsAndStopsAtTheFirstMalformedLine) {
    struct Case {
        const char* name;
        std::string bytes;
        // Held after the load, also when it fails: statements read before the malformed line stay.
        Strings triples;
        bool loaded;
    };
    // Two bad inputs end differently. The broken token after <d> makes the load fail, and the
    // sound third line is not read. The zero byte only drops what follows in its chunk; that file
    // is shorter than 512 bytes, so x|y|z is lost, yet the load succeeds.
    const Case cases[] = {
        {"literal object", "<a> <b> \"c\".\n", {"a|b|c|002"}, true},
        {"URI object", "<a> <b> <c> .\n", {"a|b|c|000"}, true},
        {"literal holding angle brackets", "<a> <b> \"x<y>z\" .\n", {"a|b|x<y>z|002"}, true},
        {"URI holding a quote", "<a\"q> <b> <c> .\n", {"a\"q|b|c|000"}, true},
        {"text around statements is skipped",
         "junk\n\n \t<a>\t<b>  \"c\" trailing <junk>\n<d> <e> \"f\"\n",
         {"a|b|c|002", "d|e|f|002"},
         true},
        {"last line without line end", "<a> <b> \"c\" .", {"a|b|c|002"}, true},
        {"last line ending at its object", "<a> <b> \"c\"", {"a|b|c|002"}, true},
        {"line end inside a token",
         "<a> <b> \"c\" .\n<d> <e\n> \"f\" .\n<g> <h> \"i\" .\n",
         {"a|b|c|002"},
         false},
        {"unexpected byte before the predicate", "<a> x <b> \"c\" .\n", {}, false},
        {"unexpected byte before the object", "<a> <b> c .\n<d> <e> \"f\" .\n", {}, false},
        {"zero byte skips the rest of its chunk",
         "<a> <b> \"c\" .\n" + std::string(1, '\0') + "<x> <y> \"z\" .\n",
         {"a|b|c|002"},
         true},
        {"empty file", "", {}, true},
    };
    for (const Case& c : cases) {
        tov::AssetWebGraph graph;
        EXPECT_EQ(LoadGraph(c.bytes, graph), c.loaded) << c.name;
        EXPECT_EQ(DescribeAll(graph.GetTriples()), c.triples) << c.name;
        EXPECT_FALSE(graph.IsModified()) << c.name;
    }
}

// Statements cross the 512-byte chunk borders at every offset.
TEST_F(AssetWebFileTest, StatementsSpanChunkBorders) {
    std::string bytes;
    Strings expected;
    // The filler lengths repeat after 37 and 53 lines, so line lengths keep shifting against the
    // chunk size. For i = 40 the subject is s40xxx (40 % 37 = 3) and the object forty o's followed
    // by 40, a line of 59 bytes.
    for (int i = 0; i < 120; ++i) {
        const std::string subject = "s" + std::to_string(i) + std::string(i % 37, 'x');
        const std::string object = std::string(i % 53, 'o') + std::to_string(i);
        bytes += Line(subject, "p", object);
        expected.push_back(subject + "|p|" + object + "|002");
    }
    tov::AssetWebGraph graph;
    ASSERT_TRUE(LoadGraph(bytes, graph));
    EXPECT_EQ(DescribeAll(graph.GetTriples()), expected);

    tov::AssetWebInstance table("p", false, "");
    ASSERT_TRUE(LoadInstance(bytes, table));
    // The counts agree because every subject is different; a repeated one would replace its entry.
    EXPECT_EQ(table.GetCount(), expected.size());
}

// A graph takes a last line without its line end whatever the file's size
// (the end may fall on a chunk border); a table never does.
TEST_F(AssetWebFileTest, LastLineWithoutLineEndIsTakenByGraphsOnly) {
    for (size_t size : {40u, 511u, 512u, 513u, 1024u}) {
        const std::string last = "<last> <p> \"v\" .";
        // The last statement has 16 bytes, so size 40 gives 23 spaces, a line end and the
        // statement. At 512 the file ends exactly with its first chunk; at 513 the closing dot is
        // alone in the second.
        std::string bytes = std::string(size - last.size() - 1, ' ') + "\n" + last;
        ASSERT_EQ(bytes.size(), size);
        tov::AssetWebGraph graph;
        ASSERT_TRUE(LoadGraph(bytes, graph));
        EXPECT_EQ(DescribeAll(graph.GetTriples()), Strings{"last|p|v|002"}) << size;

        tov::AssetWebInstance table("p", false, "");
        ASSERT_TRUE(LoadInstance(bytes, table));
        EXPECT_EQ(table.GetCount(), 0u) << size;
    }
}

// The token buffer holds 511 bytes: a longer token rejects its chunk and
// ends the load; what came before it stays.
TEST_F(AssetWebFileTest, TokensLongerThanTheBufferAreRejected) {
    const std::string good = Line("good", "p", "v");
    for (int position = 0; position < 3; ++position) {
        for (size_t length : {size_t(511), size_t(512), size_t(2000)}) {
            const std::string token(length, 't');
            std::string parts[3] = {"s", "p", "o"};
            parts[position] = token;
            std::string bytes = good + Line(parts[0], parts[1], parts[2]) + good;
            tov::AssetWebGraph graph;
            const bool loaded = LoadGraph(bytes, graph);
            const bool fits = length <= tov::AssetWebTripleReader::kMaxTokenBytes;
            EXPECT_EQ(loaded, fits) << position << " " << length;
            // A fitting token gives three triples although the first and last lines are equal:
            // loading keeps duplicates, unlike Add, which skips a statement already held.
            ASSERT_EQ(graph.GetTriples().size(), fits ? 3u : 1u) << position << " " << length;
            if (fits) {
                EXPECT_EQ(graph.GetTriples()[1].subject, parts[0].c_str());
            }
        }
    }
}

TEST_F(AssetWebFileTest, GraphSaveWritesTheLinesItRead) {
    const std::string bytes = "<a> <b> \"c\".\n<a> <b> <d>.\n";
    tov::AssetWebGraph graph;
    ASSERT_TRUE(LoadGraph(bytes, graph));
    // Save answers 1 for nothing to do, 0 for done and -1 for a failed write; the argument true
    // saves an unmodified graph as well.
    EXPECT_EQ(graph.Save(false), 1);  // not modified, nothing written
    WriteNative("in.nt", "");
    EXPECT_EQ(graph.Save(true), 0);
    EXPECT_EQ(ReadNative("in.nt"), bytes);

    // A missing folder (one level) is made; an empty graph deletes its file.
    tov::AssetWebGraph fresh;
    ASSERT_TRUE(fresh.Load(Windows("new\\out.nt").c_str()));
    EXPECT_EQ(fresh.GetPath(), Windows("new\\out.nt").c_str());
    fresh.Add(AssetWebTriple("x", "y", "z"));
    EXPECT_EQ(fresh.Save(false), 0);
    EXPECT_EQ(ReadNative("new/out.nt"), "<x> <y> \"z\".\n");
    EXPECT_FALSE(fresh.IsModified());
    // Passing false is more than a question: it empties the graph, while the path stays. The
    // forced save then finds nothing to write and removes the file.
    fresh.IsLoaded(false);
    EXPECT_EQ(fresh.Save(true), 0);
    EXPECT_FALSE(Exists("new/out.nt"));

    // Two levels missing: the write fails and the graph stays modified.
    tov::AssetWebGraph deep;
    deep.Load(Windows("a/b/out.nt").c_str());
    deep.Add(AssetWebTriple("x", "y", "z"));
    EXPECT_EQ(deep.Save(false), -1);
    EXPECT_TRUE(deep.IsModified());
}

TEST_F(AssetWebFileTest, GraphEditsAndQueries) {
    tov::AssetWebGraph graph;
    ASSERT_TRUE(
        LoadGraph(Line("s", "p", "o1") + Line("s", "q", "x") + Line("t", "p", "o1"), graph));
    graph.Add(AssetWebTriple("s", "p", "o1"));
    EXPECT_FALSE(graph.IsModified());  // already held

    // Set looks for a triple with the same subject and predicate and puts the new object in its
    // place, so s|p|o1 becomes s|p|o2 and stays first in the list. For u, which has none, the next
    // Set appends.
    graph.Set(AssetWebTriple("s", "p", "o2"));
    EXPECT_TRUE(graph.IsModified());
    graph.Set(AssetWebTriple("u", "p", "o3"));
    EXPECT_EQ(DescribeAll(graph.GetTriples()),
              (Strings{"s|p|o2|002", "s|q|x|002", "t|p|o1|002", "u|p|o3|002"}));

    tov::AssetWebTripleList found;
    graph.Find(AssetWebTriple("", "p", "", kAny, kURI, kAny), found);
    EXPECT_EQ(DescribeAll(found), (Strings{"s|p|o2|002", "t|p|o1|002", "u|p|o3|002"}));
    EXPECT_TRUE(graph.Contains(AssetWebTriple("t", "", "", kURI, kAny, kAny)));
    EXPECT_FALSE(graph.Contains(AssetWebTriple("s", "p", "o1")));

    // Loading a second file appends to the first.
    WriteNative("more.nt", Line("m", "p", "o"));
    ASSERT_TRUE(graph.Load(Windows("more.nt").c_str()));
    EXPECT_EQ(graph.GetTriples().size(), 5u);
    EXPECT_TRUE(graph.IsLoaded(true));
    EXPECT_FALSE(graph.IsLoaded(false));
    EXPECT_TRUE(graph.GetTriples().empty());
}

TEST_F(AssetWebFileTest, InstanceKeepsOneValuePerSubjectAndIndexesValues) {
    tov::AssetWebInstance table("name", true, "");
    // Five lines give four entries: the second line for a replaces its value, and d is taken
    // although its predicate is "other".
    ASSERT_TRUE(LoadInstance(Line("a", "name", "first") + Line("b", "name", "shared") +
                                 Line("a", "name", "later") + Line("c", "name", "shared") +
                                 Line("d", "other", "shared"),
                             table));
    EXPECT_TRUE(table.IsLoaded());
    EXPECT_FALSE(table.IsModified());
    EXPECT_EQ(*table.GetValue("a"), "later");
    // Every entry reads as (subject, the table's predicate, value).
    EXPECT_EQ(*table.GetValue("d"), "shared");

    // By value: through the reverse index, for this table's predicate only.
    tov::AssetWebTripleList found;
    table.Find(AssetWebTriple("", "name", "shared", kAny), found);
    // Entry d has the same value but does not appear: its line came with another predicate. A
    // value query and GetValue can therefore differ on such a subject.
    EXPECT_EQ(DescribeAll(found), (Strings{"b|name|shared|002", "c|name|shared|002"}));
    found.clear();
    table.Find(AssetWebTriple("", "other", "shared", kAny), found);
    EXPECT_TRUE(found.empty());

    // By subject: the entry when it matches the pattern.
    table.Find(AssetWebTriple("a", "name", "later"), found);
    // Find appends, so these calls share one list. Just the call before this one adds to it:
    // "first" was overwritten by "later", and zz is no subject of the table.
    table.Find(AssetWebTriple("a", "name", "first"), found);
    table.Find(AssetWebTriple("zz", "name", "", kURI, kURI, kAny), found);
    EXPECT_EQ(DescribeAll(found), Strings{"a|name|later|002"});

    tov::AssetWebTripleList list = {AssetWebTriple("x", "p", "1"), AssetWebTriple("c", "p", "2"),
                                    AssetWebTriple("a", "p", "3")};
    // Intersect keeps the list elements whose subject the table holds, with their own predicate,
    // object and order; the table's values do not replace theirs.
    table.Intersect(list);
    EXPECT_EQ(DescribeAll(list), (Strings{"c|p|2|002", "a|p|3|002"}));

    found.clear();
    table.FindIf(
        AssetWebTriple("", "", "sh", kAny, kAny),
        [](const AssetWebTriple& entry, const AssetWebTriple& pattern) {
            return entry.object.substr(0, 2) == pattern.object;
        },
        found);
    // b, c and d pass, a with "later" does not. Unlike the index query above, this one does reach
    // d.
    EXPECT_EQ(found.size(), 3u);
}

TEST_F(AssetWebFileTest, TagTableStoresItsNameAndScansWithoutAnIndex) {
    // With a third argument the table holds that text for its subjects instead of the one it is
    // given: "ignored" from the file and the added "whatever" both read as Song.
    tov::AssetWebInstance tag("tag", false, "Song");
    ASSERT_TRUE(LoadInstance(Line("a", "tag", "ignored") + Line("b", "tag", "Song"), tag));
    tag.AddSubject("c", "whatever");
    EXPECT_TRUE(tag.IsModified());
    tov::AssetWebTripleList all;
    tag.AppendAll(all);
    std::vector<std::string> described = DescribeAll(all);
    std::sort(described.begin(), described.end());
    EXPECT_EQ(described, (Strings{"a|tag|Song|002", "b|tag|Song|002", "c|tag|Song|002"}));

    tov::AssetWebTripleList found;
    tag.Find(AssetWebTriple("", "tag", "Song", kAny), found);
    EXPECT_EQ(found.size(), 3u);
}

TEST_F(AssetWebFileTest, InstanceSaveWritesEntriesAndClearDeletesTheFile) {
    tov::AssetWebInstance table("p", false, "");
    ASSERT_TRUE(table.Load(Windows("t.nt").c_str()));  // missing: empty and loaded
    EXPECT_TRUE(table.IsLoaded());
    table.AddSubject("s", "v");
    EXPECT_EQ(table.Save(false), 0);
    EXPECT_EQ(ReadNative("t.nt"), "<s> <p> \"v\".\n");
    EXPECT_EQ(table.Save(false), 1);

    // Clear(false) drops the entries and leaves the file, which the next Load reads back;
    // Clear(true) deletes the file too.
    table.Clear(false);
    EXPECT_FALSE(table.IsLoaded());
    EXPECT_TRUE(Exists("t.nt"));
    ASSERT_TRUE(table.Load(Windows("t.nt").c_str()));
    EXPECT_EQ(*table.GetValue("s"), "v");
    table.Clear(true);
    EXPECT_FALSE(Exists("t.nt"));

    // Tables make no folders.
    tov::AssetWebInstance nested("p", false, "");
    // One folder level that does not exist is enough for a table's save to fail, where a graph
    // makes the folder and succeeds.
    nested.Load(Windows("missing/t.nt").c_str());
    nested.AddSubject("s", "v");
    EXPECT_EQ(nested.Save(false), -1);
    EXPECT_TRUE(nested.IsModified());
}

}  // namespace
