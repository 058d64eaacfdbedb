// Hostile input against the foundation's readers: configuration files and
// arguments, triple files, data streams and the stream form of every
// registered message. Damaged input must come back as a refusal, never as a
// crash, a hang or lost settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "../Config/ConfigTestSupport.h"
#include "Foundation/tov/tests/Support/TestRandom.h"
#include "tov/Assets/AssetConfigurationMessage.h"
#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetLocatorRequest.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetMessageFactory.h"
#include "tov/Assets/AssetTagsInfoResponse.h"
#include "tov/Assets/AssetWeb/AssetWebGraph.h"
#include "tov/Assets/AssetWeb/AssetWebInstance.h"
#include "tov/Assets/AssetWeb/AssetWebTripleReader.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Assets/StreamMessage.h"
#include "tov/Messages/DirectedMessage.h"
#include "tov/Messages/MessageFactory.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Services/Listening/NetMessage.h"
#include "tov/Streams/DataStream.h"

namespace {

using Random = fv_test::XorshiftRandom;

// Flips, replaces, inserts and deletes bytes; `telling` are the bytes that
// steer a reader into its other branches.
std::string Mutate(const std::string& original, Random& random, const std::string& telling,
                   size_t keepPrefix = 0) {
    // Each edit works on the result of the one before, so later positions are drawn from the
    // current size. The telling bytes must not be empty, since cases 1 and 2 index them with a
    // number drawn below their count.
    std::string text = original;
    const uint32_t edits = 1 + random.Below(4);
    // The loop ends early once erasing has eaten everything behind the kept prefix. That keeps the
    // range for the position above zero: with a prefix of 20 and a text of 25 bytes the position
    // falls in 20 to 24, and with a text of 20 there is nothing left to pick.
    for (uint32_t e = 0; e < edits && text.size() > keepPrefix; ++e) {
        const size_t at =
            keepPrefix + random.Below(static_cast<uint32_t>(text.size() - keepPrefix));
        switch (random.Below(5)) {
            case 0:
                // Flips a single bit, which can also produce a zero byte, for example when bit 5
                // of a space is flipped. Callers that can't take zero bytes have to replace them
                // afterwards.
                text[at] = static_cast<char>(text[at] ^ (1u << random.Below(8)));
                break;
            case 1:
                text[at] = telling[random.Below(static_cast<uint32_t>(telling.size()))];
                break;
            case 2:
                text.insert(at, 1, telling[random.Below(static_cast<uint32_t>(telling.size()))]);
                break;
            case 3:
                // Asks for 1 to 12 bytes; std::string::erase stops at the end of the text, so a
                // position near the end needs no check of its own.
                text.erase(at, 1 + random.Below(12));
                break;
            default:
                // Copies up to 39 bytes from anywhere in the text, the kept prefix included, to a
                // place behind the prefix. This repeats whole constructs, such as a section header
                // or a length field, where the reader doesn't expect them.
                text.insert(at, text.substr(random.Below(static_cast<uint32_t>(text.size())),
                                            random.Below(40)));
                break;
        }
    }
    return text;
}

// ---------------------------------------------------------------------------
// Configuration files and arguments.

using HostileConfig = configtest::ConfigFolderTest;

// Settings first, so that damage below them must not take them away.
const char kKeptLines[] = "[Keep]\nSentinel = yes\n";
// Has one or more lines for each construct the reader branches on: sections, nested blocks,
// references with and without a target, a note after a value, an include, section and value links,
// and numbered names. Mutations start from here, so a construct missing from this text is rarely
// reached by chance.
const char kConfigBody[] =
    "App.Name = Fretvault\n"
    "[Renderer]\n"
    "Width = 1280\n"
    "{ Window\n"
    "\tTitle = $(App.Name) window\r\n"
    "{ Inner\n"
    "Deep = $(Renderer.Width)x$(Missing.Value)\n"
    "}\n"
    "}\n"
    "Depth = 32 ; note\n"
    "Paths + Paths.ini\n"
    "[Alias > Renderer]\n"
    "Main > Renderer.Width\n"
    "Item# = first\n"
    "Item# = second\n"
    "[Alias2 > Alias]\n"
    "Other + $(App.Name).ini\n";

// Damage is confined to the text behind the kept lines, so Keep.Sentinel has to survive whatever
// the reader makes of the rest. The fixed seed makes each run try the same texts.
TEST_F(HostileConfig, MutatedFilesKeepTheSettingsBeforeTheDamage) {
    // The included file brings hazards of its own: Songs refers to Base before Base is set, and
    // the nested section includes the file that is being read.
    Write("Paths.ini", "Songs = $(Base)\\songs\nBase = \\data\n[Nested]\nX + Paths.ini\n");
    const std::string kept = kKeptLines;
    const std::string original = kept + kConfigBody;
    Random random(0xC0F19u);
    for (int i = 0; i < 1000; ++i) {
        // The prefix length keeps the edits out of the sentinel lines. Without it a mutation could
        // change the sentinel itself and the check below would fail for no fault of the reader.
        const std::string text = Mutate(original, random, "[]{}<>+=;$()#.\\\r\n ", kept.size());
        Write("Config.ini", text);
        auto manager = Manager();
        // ASSERT ends the test at the first lost setting and prints the text that caused it, which
        // is enough to repeat the case by hand.
        ASSERT_EQ(manager->GetValueString("Keep.Sentinel"), "yes") << text;
    }
}

// Argument 0 is never mutated, because the check relies on the program name arriving intact. The
// other arguments are damaged independently, about half of them in each round, so good and bad
// ones are mixed.
TEST_F(HostileConfig, MutatedArgumentsAreReadOrKeptAsParameters) {
    const std::vector<std::string> original = {"fretvault",         "Renderer.Width=1280",
                                               "[Section]",         "A.B > Renderer.Width",
                                               "--frames",          "3",
                                               "Inc + Missing.ini", "Ref=$(Renderer.Width)"};
    Random random(0xA595u);
    for (int i = 0; i < 1500; ++i) {
        std::vector<std::string> arguments = original;
        for (size_t a = 1; a < arguments.size(); ++a) {
            if (random.Below(2) != 0) arguments[a] = Mutate(arguments[a], random, "=+>[]$(). ");
        }
        std::vector<const char*> pointers;
        // The pointers refer into the strings of this round, so the vector must not change until
        // the manager has been built. An argument that a bit flip gave a zero byte ends there when
        // read as a C string.
        for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
        auto manager = Manager(pointers);
        EXPECT_EQ(manager->GetValueString("CommandLineSource.ExeName"), "fretvault");
    }
}

TEST_F(HostileConfig, HostileLinesAreReportedAndTheRestIsRead) {
    // A null problem means that reports are not checked for that case; it doesn't claim that there
    // are none. The settings around the hostile lines are checked either way.
    struct Case {
        const char* name;
        std::string lines;
        const char* problem;  // a fragment of the expected report, or null
    };
    // The name and separator take 7 characters and the value 1016, so 1023 characters stand before
    // the line end. The doubled carriage return then puts the line's final bytes right at the edge
    // of the reader's buffer handling.
    const std::string longLine = "Long = " + std::string(1016, 'x') + "\r\r\n";
    const Case cases[] = {
        {"stray close", "}\n}\n", "without an open block"},
        {"block outside a section", "{ Block\n", nullptr},
        {"empty link", "[>]\n", nullptr},
        {"link without a target", "[Link >]\n", nullptr},
        {"link to itself", "[Self > Self]\n", nullptr},
        {"link below its target", "[Up]\n[Up.Down > Up]\n", nullptr},
        {"value link cycle", "[V]\nA > V.B\nB > V.A\nC = $(V.A)\n", nullptr},
        {"self reference", "[R]\nA = $(R.A)$(R.A)\nB = $(\nC = $()\n", nullptr},
        {"include of the folder", "[I]\nX + .\n", nullptr},
        {"include of itself", "[I]\nX + Config.ini\n", "again"},
        {"unsettled include path", "[I]\nP = $(I.P)$(I.P)\nX + $(I.P)\n", nullptr},
        {"unterminated include reference", "[I]\nX + $(abc\n", nullptr},
        {"include path that grows past its bound",
         "[I]\nP = " + std::string(1000, 'p') + "\n+ $(I.P)$(I.P)$(I.P)$(I.P)$(I.P)\n",
         "do not settle"},
        {"line of exactly the limit", longLine, nullptr},
        {"very long line", "[L]\nA = " + std::string(5000, 'y') + "\n", "longer than"},
        {"bytes above 0x7F", "[\xFF\xFE]\n\xC3\xA9 = \x80\x81\n", nullptr},
        {"blocks nested deeply",
         [] {
             // None of the 3000 blocks is closed, so the section header that follows has to end
             // them all for After.Read to be found under its plain path.
             std::string text = "[Deep]\n";
             for (int i = 0; i < 3000; ++i) text += "{ B\n";
             return text;
         }(),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The problem list is shared between the cases. Without clearing it, a report left by an
        // earlier case could satisfy the check of a later one.
        configtest::Problems().clear();
        // The hostile lines sit between two good sections. The first shows that earlier settings
        // are kept, the second that reading went on behind the damage instead of stopping there.
        Write("Config.ini", std::string(kKeptLines) + c.lines + "[After]\nRead = yes\n");
        auto manager = Manager();
        EXPECT_EQ(manager->GetValueString("Keep.Sentinel"), "yes");
        EXPECT_EQ(manager->GetValueString("After.Read"), "yes");
        if (c.problem != nullptr) {
            EXPECT_TRUE(configtest::HasProblem({c.problem}));
        }
    }
}

// Each level repeats the one before 250 times: without a bound the fourth
// level alone would need gigabytes.
TEST_F(HostileConfig, ReferencesThatMultiplyStayBounded) {
    // A holds 1000 characters. B refers to it 250 times and would reach about 250,000, C about 62
    // million and D about 15 billion, so a bound has to act while the text grows, not after it is
    // complete.
    std::string text = std::string(kKeptLines) + "[M]\nA = " + std::string(1000, 'x') + "\n";
    for (const char* level : {"B", "C", "D"}) {
        // Picks the level just below: B refers to A, C to B and D to C.
        const char* below = level[0] == 'B' ? "A" : level[0] == 'C' ? "B" : "C";
        text += std::string(level) + " =";
        for (int i = 0; i < 250; ++i) text += std::string(" $(M.") + below + ")";
        text += "\n";
    }
    text += "Pair = $(M.A)$(M.A)\n[After]\nRead = yes\n";
    Write("Config.ini", text);
    auto manager = Manager();
    EXPECT_EQ(manager->GetValueString("After.Read"), "yes");
    // Two references give 2 x 1000 = 2000 characters, far below the bound, so this value must come
    // out whole. It shows that the bound doesn't also cut ordinary values.
    EXPECT_EQ(manager->GetValueString("M.Pair"), tov::utf8string(std::string(2000, 'x')));
    for (const char* path : {"M.B", "M.C", "M.D"}) {
        const tov::utf8string value = manager->GetValueString(path);
        // The upper limit is 65536 characters, which B alone would pass almost four times over.
        // The lower limit shows that a bounded value still holds text and wasn't simply emptied.
        EXPECT_LE(value.size(), 0x10000u) << path;
        EXPECT_GE(value.size(), 1000u) << path;
    }
    EXPECT_TRUE(configtest::HasProblem({"grows past"}));
}

// Every value refers to both values of the level below, so a change of the
// bottom one reaches each value above it along a number of paths that doubles
// with every level.
std::string Layers(const std::string& section, int levels) {
    // Level 0 holds two empty values, and each further level adds a P and a Q that both join the P
    // and Q below. For level 1 of section Wide the first line is "P1 = $(Wide.P0)$(Wide.Q0)". The
    // section is left open at the end, so callers can append lines that set its values again.
    std::string text = "[" + section + "]\nP0 =\nQ0 =\n";
    for (int k = 1; k <= levels; ++k) {
        const std::string below = std::to_string(k - 1);
        for (const char* name : {"P", "Q"}) {
            text += name + std::to_string(k) + " = $(" + section + ".P" + below + ")$(" + section +
                    ".Q" + below + ")\n";
        }
    }
    return text;
}

// From P0 up to P20 a change can pass through P or Q on each of the 19 levels between, which makes
// 2^19 = 524,288 paths. Following them one at a time, for several assignments, would make this
// test very slow, though only 42 values exist.
TEST_F(HostileConfig, ChangesReachingValuesAlongManyPathsEndPromptly) {
    // Twenty levels of empty values: only the number of paths is hostile.
    std::string text = std::string(kKeptLines) + Layers("Wide", 20);
    // These lines still fall into section Wide, which Layers left open, and set its bottom value
    // again after all the values above refer to it.
    for (int i = 0; i < 3; ++i) text += "P0 =\n";
    // Eight levels whose texts double: each value must see both inputs changed.
    text += Layers("Tall", 8) + "P0 = 1\n";
    text += "[After]\nRead = yes\n";
    Write("Config.ini", text);
    auto manager = Manager();
    EXPECT_EQ(manager->GetValueString("After.Read"), "yes");
    EXPECT_EQ(manager->GetValueString("Wide.P20"), "");
    // Setting P0 to "1" leaves Q0 empty, so level 1 reads "1". Each level above joins two equal
    // texts and doubles the length: 2 at level 2, 4 at level 3, and 2^7 = 128 at level 8. A value
    // updated after only one of its inputs had changed would come out shorter.
    EXPECT_EQ(manager->GetValueString("Tall.Q1"), "1");
    EXPECT_EQ(manager->GetValueString("Tall.P8"), tov::utf8string(std::string(128, '1')));
    EXPECT_EQ(manager->GetValueString("Tall.Q8"), tov::utf8string(std::string(128, '1')));
}

// Each numbered name takes the first free number: a long run of them must not
// search every taken number again for each line.
TEST_F(HostileConfig, LongRunsOfNumberedNamesReadPromptly) {
    // Numbering starts at 1 while the stored texts start at 0, so A1 holds "0" and A20000 holds
    // "19999". Searching from 1 for each line would take about 200 million lookups for the values
    // alone.
    constexpr int kCount = 20000;
    std::string text = "[N]\n";
    for (int i = 0; i < kCount; ++i) text += "A# = " + std::to_string(i) + "\n";
    for (int i = 0; i < kCount / 4; ++i) text += "[S#]\nV = " + std::to_string(i) + "\n";
    Write("Config.ini", text);
    auto manager = Manager();
    EXPECT_EQ(manager->GetValueString("N.A1"), "0");
    EXPECT_EQ(manager->GetValueString("N.A20000"), "19999");
    // Looks for the value object itself, so that a missing value can be told from an empty one. It
    // shows that the run used exactly the numbers 1 to 20000.
    EXPECT_EQ(manager->GetRoot()->FindValue("N.A20001"), nullptr);
    EXPECT_EQ(manager->GetValueString("S5000.V"), "4999");
}

// ---------------------------------------------------------------------------
// Triple files.

std::string Describe(const tov::AssetWebTriple& triple) {
    // Builds each text from pointer and size, so a comparison covers the full length. The three
    // bars and one digit for each of the two kinds add 5 characters to the tokens, which the size
    // check in the mutation test counts on.
    return std::string(triple.subject.c_str(), triple.subject.size()) + "|" +
           std::string(triple.predicate.c_str(), triple.predicate.size()) + "|" +
           std::string(triple.object.c_str(), triple.object.size()) + "|" +
           std::to_string(triple.subjectKind) + std::to_string(triple.objectKind);
}

// A refusal doesn't empty the list: the triples stored before the bad line stay in it. Input
// without bytes counts as accepted, since no chunk is ever parsed.
struct TripleRead {
    bool accepted = true;
    std::vector<std::string> triples;
};

// Feeds the bytes in chunks of the given sizes (cycled), the last one marked.
TripleRead ReadTriples(const std::string& bytes, const std::vector<uint32_t>& chunkSizes) {
    // The reader writes into this graph, so the graph is declared first and outlives it. Each call
    // starts with a fresh pair and no state carries over between two readings of the same bytes.
    tov::AssetWebGraph graph;
    tov::AssetWebTripleReader reader(graph, "hostile.nt");
    TripleRead read;
    size_t at = 0;
    size_t chunk = 0;
    // Chunk sizes must be given and must not be zero, or the position would never advance. Reading
    // stops at the first refused chunk. For 10 bytes and sizes 4 and 3 the chunks are 4, 3 and 3
    // bytes, and only the last carries the end mark.
    while (read.accepted && at < bytes.size()) {
        const size_t size =
            std::min<size_t>(chunkSizes[chunk++ % chunkSizes.size()], bytes.size() - at);
        read.accepted = reader.ParseChunk(bytes.data() + at, static_cast<uint32_t>(size),
                                          at + size == bytes.size());
        at += size;
    }
    for (const tov::AssetWebTriple& triple : graph.GetTriples()) {
        read.triples.push_back(Describe(triple));
    }
    return read;
}

// The same damaged bytes are read in one piece and in small pieces, and both the verdict and the
// triples must agree. This catches a reader that loses state when a token, or a carriage return
// and its line feed, falls across two chunks.
TEST(HostileTriples, MutatedFilesReadTheSameInAnyChunkingAndStayBounded) {
    std::string original;
    for (int i = 0; i < 8; ++i) {
        original += "<urn:uuid:" + std::to_string(1000 + i) +
                    "> <http://fretvault.org/ns/aweb/1.0/name> \"song " + std::to_string(i) +
                    "\" .\n";
        original += "<urn:uuid:" + std::to_string(1000 + i) +
                    "> <http://fretvault.org/ns/aweb/1.0/tag> <urn:tag:" + std::to_string(i % 3) +
                    ">.\r\n";
    }
    // The last line has neither a full stop nor a line end, so the end mark of the final chunk is
    // what completes it.
    original += "<s> <p> \"" + std::string(500, 'z') + "\"";
    Random random(0x7819u);
    int rejected = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text = Mutate(original, random, "<>\" \t\n\r.z");
        // A zero byte ends its chunk, so the chunking would show; keep bytes whole.
        for (char& c : text) {
            if (c == '\0') c = '<';
        }
        const TripleRead whole = ReadTriples(text, {0xFFFFFFFFu});
        // The first size changes from 1 to 7 with each text, which moves the chunk borders to
        // other places in the tokens. The single large size above yields one chunk for the whole
        // text.
        const TripleRead pieces = ReadTriples(text, {1 + random.Below(7), 512, 3});
        ASSERT_EQ(whole.accepted, pieces.accepted) << text;
        ASSERT_EQ(whole.triples, pieces.triples) << text;
        if (!whole.accepted) ++rejected;
        // A line yields at most one triple, and the last line may lack its line feed, hence the
        // count starts at 1.
        size_t lines = 1;
        for (char c : text) lines += c == '\n' ? 1 : 0;
        EXPECT_LE(whole.triples.size(), lines);
        for (const std::string& triple : whole.triples) {
            // Three tokens of the greatest length plus the 5 characters that Describe adds.
            EXPECT_LE(triple.size(), 3 * tov::AssetWebTripleReader::kMaxTokenBytes + 5);
        }
        // An instance indexes what it reads; it must take the same bytes.
        tov::AssetWebInstance table("http://fretvault.org/ns/aweb/1.0/name", true, "");
        tov::AssetWebTripleReader tableReader(table, "hostile.nt");
        EXPECT_EQ(tableReader.ParseChunk(text.data(), static_cast<uint32_t>(text.size()), true),
                  whole.accepted);
    }
    // Guards the test itself: if no mutation were ever refused, the comparisons above would say
    // nothing about the refusing branches.
    EXPECT_GT(rejected, 0);
}

// A token of exactly kMaxTokenBytes is taken and one byte more refuses the file. Triples read
// before a bad line stay in the graph, so a refused file can still count one. An incomplete last
// line such as "<s> <p>" is accepted but yields no triple.
TEST(HostileTriples, TokensAtAndPastTheBufferAreHandled) {
    struct Case {
        std::string bytes;
        bool accepted;
        size_t triples;
    };
    const std::string at(tov::AssetWebTripleReader::kMaxTokenBytes, 'a');
    const Case cases[] = {
        {"<" + at + "> <" + at + "> \"" + at + "\"\n", true, 1},
        {"<" + at + "b> <p> \"o\"\n", false, 0},
        {"<s> <p> \"" + at + "b\"\n<s> <p> <o>\n", false, 0},
        {"<s> <p> <o>\n<s> <p> \"unterminated\n", false, 1},
        {"<s> <p> <o>\n<s> \"p\" <o>\n", false, 1},
        {"<s> <p> <o>", true, 1},
        {"<s> <p>", true, 0},
        {std::string(100000, '<'), false, 0},
    };
    for (const Case& c : cases) {
        // Chunks of 512 bytes make the long tokens cross chunk borders where they exceed that
        // size, so the limit has to be counted over the whole token and not per chunk.
        const TripleRead read = ReadTriples(c.bytes, {512});
        EXPECT_EQ(read.accepted, c.accepted) << c.bytes.substr(0, 40);
        EXPECT_EQ(read.triples.size(), c.triples) << c.bytes.substr(0, 40);
    }
}

// ---------------------------------------------------------------------------
// Data streams.

tov::DataStream* StreamOf(const std::string& bytes, int32_t byteOrder) {
    // The caller takes over the new stream and puts it into a DataStreamPtr at once. The bytes are
    // written raw, so the byte order affects only how later reads interpret them. Reset moves back
    // to the first byte; without it the reads would start at the end.
    auto* stream = new tov::DataStream(static_cast<uint32_t>(bytes.size()));
    stream->GetStreamInfo()->SetByteOrder(byteOrder);
    stream->WriteRawBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Reset();
    return stream;
}

// The source mixes strings, fixed-size numbers and a nested stream, so damage can hit length
// fields as well as plain data. The reads are then drawn at random and rarely match what was
// written, which makes arbitrary bytes serve as lengths.
TEST(HostileStreams, ReadsOfDamagedBytesStayInsideTheStream) {
    tov::DataStream source;
    source.WriteString("hello");
    source.WriteUInt32(7);
    source.WriteUInt64(0x0102030405060708u);
    source.WriteString("");
    tov::DataStream inner;
    inner.WriteString("inner");
    source.WriteStream(inner);
    source.WriteFloat64(1.5);
    const std::string original(reinterpret_cast<const char*>(source.GetBuffer()), source.GetSize());

    Random random(0x57EAu);
    // The length is given because the second byte is zero: built from the pointer alone, the
    // string would end after its first byte. These values turn a length field into a huge,
    // negative, empty or slightly wrong one.
    const std::string telling("\xFF\x00\x7F\x80\x01\x04", 6);
    for (int i = 0; i < 3000; ++i) {
        const std::string bytes = Mutate(original, random, telling);
        tov::DataStreamPtr stream(StreamOf(bytes, random.Below(2) != 0 ? 1 : 0));
        // A random sequence of reads, each either consuming or refusing.
        for (int step = 0; step < 12; ++step) {
            const uint32_t before = stream->GetPosition();
            // Only reads of a fixed size are held to leaving the position alone when refused. For
            // strings and nested streams the test asks just that the position stays inside the
            // stream.
            bool fixedSize = true;
            bool read = false;
            switch (random.Below(6)) {
                case 0: {
                    tov::utf8string text("unchanged");
                    read = stream->ReadString(text);
                    fixedSize = false;
                    if (read) {
                        // A string is stored behind a length of 4 bytes, so the text can't be
                        // longer than the bytes consumed less those 4.
                        EXPECT_LE(text.size(), stream->GetPosition() - before - 4);
                    }
                    break;
                }
                case 1:
                    read = stream->SkipString();
                    fixedSize = false;
                    break;
                case 2: {
                    tov::DataStream other(0);
                    read = stream->ReadStream(other);
                    fixedSize = false;
                    if (read) {
                        // For a nested stream the count must match exactly: the bytes taken less
                        // the 4 bytes of length are the content of the other stream.
                        EXPECT_EQ(other.GetSize(), stream->GetPosition() - before - 4);
                    }
                    break;
                }
                case 3: {
                    uint64_t value = 0x55;
                    read = stream->ReadUInt64(value);
                    if (!read) {
                        // A refused read must not touch its output, so the value set beforehand
                        // has to be there still.
                        EXPECT_EQ(value, 0x55u);
                    }
                    break;
                }
                case 4: {
                    uint16_t value = 0x55;
                    read = stream->ReadUInt16(value);
                    if (!read) {
                        EXPECT_EQ(value, 0x55u);
                    }
                    break;
                }
                default:
                    // Source and target are the same object here, so filling the target could
                    // disturb the bytes being read. Only the position check below applies to this
                    // case.
                    read = stream->ReadStream(*stream);
                    fixedSize = false;
                    break;
            }
            ASSERT_LE(stream->GetPosition(), stream->GetSize());
            if (!read && fixedSize) {
                EXPECT_EQ(stream->GetPosition(), before);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Messages from streams.

bool IsIn(uint32_t type, std::initializer_list<uint32_t> types) {
    for (uint32_t t : types) {
        if (t == type) return true;
    }
    return false;
}

// Gives a message of a known type content in each of its fields, so that
// every count and length of its stream form is exercised.
void Populate(tov::IMessage* message, uint32_t type) {
    using namespace tov;
    // The casts are unchecked, so the type must be the one the message was created with; a wrong
    // one would be undefined behaviour. Types that share a base class are filled through it first,
    // and the extra fields of a derived class follow. A type in none of the lists keeps the
    // content it was created with.
    if (IsIn(type, {kAssetLocatorRequestType, kAssetServerLocateRequestType,
                    kAssetServerDetailRequestType, kAssetDataRequestType})) {
        auto* request = static_cast<AssetLocatorRequest*>(message);
        request->SetURI("urn:song:one");
        request->SetDetail("detail");
        request->SetReplyCategory(Category(0x1234));
        if (type == kAssetDataRequestType) {
            static_cast<AssetDataRequest*>(request)->SetInstallationID("install");
            static_cast<AssetDataRequest*>(request)->SetValues(3, 4);
        }
    } else if (IsIn(type, {kAssetLocatorResponseType, kAssetLocatorAnnounceType,
                           kAssetLocatorResultType, kAssetChangeNoticeType, kAssetDataResponseType,
                           kAssetLocatorTaggedResultType})) {
        auto* response = static_cast<AssetLocatorResponse*>(message);
        response->SetURI("urn:song:one");
        // Two locations make the count differ from 0 and 1, and the empty texts among them
        // exercise strings of length zero between filled ones.
        response->AddLocation("a", "name", "urn:tag", "", "\\data\\a", "urn:llid:1");
        response->AddLocation("b", "", "", "r", "\\data\\b", "");
        if (type == kAssetDataResponseType) {
            static_cast<AssetDataResponse*>(response)->SetData("payload", 7);
        } else if (type == kAssetLocatorTaggedResultType) {
            static_cast<AssetLocatorTaggedResult*>(response)->AddTagInfo(1, "tag", 2);
            static_cast<AssetLocatorTaggedResult*>(response)->SetText("text");
        }
    } else if (type == kAssetTagsInfoResponseType) {
        static_cast<AssetTagsInfoResponse*>(message)->AddTagInfo(1, "first");
        static_cast<AssetTagsInfoResponse*>(message)->AddTagInfo(2, "second");
    } else if (IsIn(type, {kStreamMessageType, kAssetServerConnectedType,
                           kAssetServerDisconnectedType})) {
        // The carried stream is filled in place, inside the message, so its bytes become part of
        // the message's own stream form.
        DataStream* inner = static_cast<StreamMessage*>(message)->GetStreamRaw();
        inner->WriteString("carried");
        inner->WriteUInt32(9);
    } else if (IsIn(type, {kAssetConfigurationMessageType, kAssetServerConfigType,
                           kAssetConfigForwardType, kAssetConfigPathType})) {
        static_cast<AssetConfigurationMessage*>(message)->SetText("Path=\\data");
        static_cast<AssetConfigurationMessage*>(message)->SetFlag(true);
    }
}

// Load requests and responses stay between the loader thread and its
// requesters and have no stream form to damage.
bool IsLoaderMessage(const tov::MessageFactory& factory, uint32_t type) {
    // The class can't be told from the type number, so a trial message is created and asked for
    // both loader interfaces. The type must already be registered with the factory.
    tov::IBasePtr made = factory.Create(type);
    return tov::QueryInterfaceAs<tov::AssetLoadRequest>(made.Get()) != nullptr ||
           tov::QueryInterfaceAs<tov::AssetLoadResponse>(made.Get()) != nullptr;
}

// The factory with every handler record's message class and every protocol
// id, as the message service fills its own; and the types it knows.
std::set<uint32_t> FillFactory(tov::MessageFactory& factory) {
    // The set holds a type once even if both a handler record and the protocol list bring it. It
    // is also sorted, so the types use up the random numbers in an order that doesn't depend on
    // how the records are linked.
    std::set<uint32_t> types;
    for (const tov::MessageHandlerRecord* record = tov::MessageHandlerRecord::GetListHead();
         record != nullptr; record = record->GetNext()) {
        record->RegisterFactory(&factory);
        const uint32_t type = record->GetMessageType();
        // A record may leave its type without a create function, so registration is checked before
        // the type is tried. The order of the two conditions matters, because IsLoaderMessage
        // creates a message.
        if (factory.IsRegistered(type) && !IsLoaderMessage(factory, type)) types.insert(type);
    }
    for (uint32_t type : tov::GetAssetProtocolTypes()) {
        EXPECT_TRUE(tov::RegisterAssetMessageFactory(&factory, type));
        types.insert(type);
    }
    return types;
}

tov::IMessagePtr Make(const tov::MessageFactory& factory, uint32_t type) {
    tov::IBasePtr made = factory.Create(type);
    return tov::IMessagePtr(tov::QueryInterfaceAs<tov::IMessage>(made.Get()));
}

// The byte order has to be set before the message writes itself. Besides producing test bytes,
// this text stands in for a field-by-field comparison: two messages count as equal when their
// forms match.
std::string StreamForm(tov::IMessage* message, int32_t byteOrder) {
    tov::DataStream stream;
    stream.GetStreamInfo()->SetByteOrder(byteOrder);
    message->ToStream(stream);
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
}

// Each type goes through three stages in both byte orders: the whole form must read back, each
// shorter form must be refused, and damaged forms may do either. A fresh message is made for each
// attempt, so fields left by one reading can't hide a fault in the next.
TEST(HostileMessages, EveryRegisteredTypeRefusesCutAndDamagedStreams) {
    tov::MessageFactory factory;
    const std::set<uint32_t> types = FillFactory(factory);
    // The listening service's record brings the net id message.
    EXPECT_TRUE(types.count(tov::AssignNetIDMessage::kClassID) != 0);

    Random random(0x3E55u);
    const std::string telling("\xFF\x00\x7F\x80\x01\x04", 6);
    for (uint32_t type : types) {
        for (int32_t byteOrder : {tov::kByteOrderHost, tov::kByteOrderOther}) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << "type 0x" << type << " order " << byteOrder);
            tov::IMessagePtr valid = Make(factory, type);
            ASSERT_NE(valid, nullptr);
            Populate(valid.Get(), type);
            const std::string bytes = StreamForm(valid.Get(), byteOrder);

            // The whole form reads back to the same form.
            {
                tov::IMessagePtr copy = Make(factory, type);
                tov::DataStreamPtr stream(StreamOf(bytes, byteOrder));
                ASSERT_TRUE(copy->FromStream(*stream));
                // The read must use up the whole form. Bytes left over would mean that writing and
                // reading disagree about the fields, even if the copy happened to look right.
                EXPECT_EQ(stream->GetPosition(), stream->GetSize());
                EXPECT_EQ(StreamForm(copy.Get(), byteOrder), bytes);
            }
            // Every cut is refused, inside the bytes that are there.
            for (size_t length = 0; length < bytes.size(); ++length) {
                tov::IMessagePtr copy = Make(factory, type);
                tov::DataStreamPtr stream(StreamOf(bytes.substr(0, length), byteOrder));
                EXPECT_FALSE(copy->FromStream(*stream)) << "cut at " << length;
                EXPECT_LE(stream->GetPosition(), length);
            }
            // Damaged bytes: read or refused, and what was read writes again.
            for (int i = 0; i < 120; ++i) {
                const std::string damaged = Mutate(bytes, random, telling);
                tov::IMessagePtr copy = Make(factory, type);
                tov::DataStreamPtr stream(StreamOf(damaged, byteOrder));
                if (copy->FromStream(*stream)) {
                    EXPECT_LE(stream->GetPosition(), stream->GetSize());
                    // The result is dropped on purpose: what matters is that a message accepted
                    // from damaged bytes can be written again without running past its own counts
                    // and lengths.
                    StreamForm(copy.Get(), byteOrder);
                }
            }
        }
    }
}

// The net messages and the directed base have stream forms of their own but
// no create function; they take the same damage.
TEST(HostileMessages, NetMessagesRefuseCutStreamsAndLeaveTheirFields) {
    // The fields get values unlike those of a fresh message, so the final comparison can't succeed
    // on defaults that were never read.
    tov::AssignNetIDMessage assign(77);
    assign.SetDestinationCategory(tov::Category(0x42));
    assign.SetRecord(0x1122334455667788u, 9);
    tov::DirectedMessage directed(tov::Category(1), tov::Category(2));
    // The message pointer is only borrowed from the locals above. The lambdas capture nothing,
    // which lets them convert to plain function pointers.
    struct Case {
        tov::IMessage* message;
        tov::IMessagePtr (*fresh)();
    };
    const Case cases[] = {
        {&assign, [] { return tov::IMessagePtr(new tov::AssignNetIDMessage()); }},
        {&directed, [] { return tov::IMessagePtr(new tov::DirectedMessage()); }},
    };
    for (const Case& c : cases) {
        const std::string bytes = StreamForm(c.message, tov::kByteOrderOther);
        for (size_t length = 0; length < bytes.size(); ++length) {
            tov::IMessagePtr copy = c.fresh();
            const std::string before = StreamForm(copy.Get(), tov::kByteOrderOther);
            tov::DataStreamPtr stream(StreamOf(bytes.substr(0, length), tov::kByteOrderOther));
            EXPECT_FALSE(copy->FromStream(*stream));
            // This is stricter than the test of the registered types: a refused read must leave
            // the position at the start and the fields as they were, so it can't store a field
            // before it knows that the rest is there.
            EXPECT_EQ(stream->GetPosition(), 0u);
            EXPECT_EQ(StreamForm(copy.Get(), tov::kByteOrderOther), before);
        }
        tov::IMessagePtr copy = c.fresh();
        tov::DataStreamPtr stream(StreamOf(bytes, tov::kByteOrderOther));
        EXPECT_TRUE(copy->FromStream(*stream));
        EXPECT_EQ(StreamForm(copy.Get(), tov::kByteOrderOther), bytes);
    }
}

}  // namespace
