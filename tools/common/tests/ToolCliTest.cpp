/*
 * Checks the command-line helpers on three levels: reading numbers from text, putting files in
 * place through a temporary, and merging load lists and manifests. The parsing and merging tests
 * work on strings alone and touch no disk. The tests on the fixture share a folder that is emptied
 * before each one and removed after it, so they can count its entries and notice a temporary left
 * behind. Several tests preset an output value before a call that must fail, to show that a
 * refusal leaves it as it was.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/common/ToolCli.h"

namespace {

namespace fs = std::filesystem;

// For a refused text the value column is not looked at; the loop then expects the preset 77
// instead.
struct CountCase {
    const char* text;
    bool accepted;
    uint64_t value;
};

// The helper must take the whole text or nothing. 4294967297 is 2^32 + 1: cut to 32 bits it would
// become 1 and pass the range 0 to 512, so the range has to be checked at full width.
TEST(ToolCli, CountsAreWholeDecimalNumbersWithinTheirRange) {
    const CountCase cases[] = {
        {"0", true, 0},           {"512", true, 512},      {"513", false, 0},
        {"", false, 0},           {"-1", false, 0},        {"+3", false, 0},
        {" 3", false, 0},         {"3 ", false, 0},        {"3x", false, 0},
        {"0x10", false, 0},       {"1e3", false, 0},       {"4294967297", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const CountCase& c : cases) {
        // 77 lies within the range and is no accepted row's value, so a refusal that still writes
        // its output shows up.
        uint64_t value = 77;
        EXPECT_EQ(toolcli::ReadCount(c.text, 0, 512, &value), c.accepted) << c.text;
        EXPECT_EQ(value, c.accepted ? c.value : 77u) << c.text;
    }
    uint64_t value = 0;
    // The full 64-bit range leaves the range check nothing to refuse. One above the maximum would
    // wrap to 0, so the overflow must be noticed while the digits are read.
    EXPECT_TRUE(toolcli::ReadCount("18446744073709551615", 0, UINT64_MAX, &value));
    EXPECT_EQ(value, UINT64_MAX);
    EXPECT_FALSE(toolcli::ReadCount("18446744073709551616", 0, UINT64_MAX, &value));
}

TEST(ToolCli, IntegersTakeASignAndKeepTheirRange) {
    int64_t value = 0;
    EXPECT_TRUE(toolcli::ReadInteger("-250", -1000, 1000, &value));
    EXPECT_EQ(value, -250);
    EXPECT_TRUE(toolcli::ReadInteger("+7", -1000, 1000, &value));
    EXPECT_EQ(value, 7);
    // One below the minimum: the text is well formed and only the range refuses it.
    EXPECT_FALSE(toolcli::ReadInteger("-1001", -1000, 1000, &value));
    EXPECT_FALSE(toolcli::ReadInteger("--5", -1000, 1000, &value));
    EXPECT_FALSE(toolcli::ReadInteger("-", -1000, 1000, &value));
    // This is 2^63, one more than INT64_MAX. With the full range allowed, only overflow detection
    // can refuse it.
    EXPECT_FALSE(toolcli::ReadInteger("9223372036854775808", INT64_MIN, INT64_MAX, &value));
}

TEST(ToolCli, NumbersAreFiniteAndWithinTheirRange) {
    double value = 0.0;
    EXPECT_TRUE(toolcli::ReadNumber("120.5", 20.0, 400.0, &value));
    EXPECT_DOUBLE_EQ(value, 120.5);
    // "0" and "401" are good numbers outside the range. The others guard against what strtod
    // accepts: it skips a leading space, reads "0x20" as 32, stops quietly before "bpm" and turns
    // "1e999" into infinity. "nan" compares false with both limits, so a plain test for too small
    // or too large lets it through.
    for (const char* refused : {"0", "nan", "inf", "1e999", "0x20", " 120", "120bpm", "", "401"}) {
        EXPECT_FALSE(toolcli::ReadNumber(refused, 20.0, 400.0, &value)) << refused;
    }
}

TEST(ToolCli, OnlyWordsLedByADashLookLikeOptions) {
    EXPECT_TRUE(toolcli::LooksLikeOption("--version"));
    EXPECT_TRUE(toolcli::LooksLikeOption("-x"));
    // A dash alone is an ordinary word, and a leading "./" lets a name that begins with a dash be
    // given as a path.
    EXPECT_FALSE(toolcli::LooksLikeOption("-"));
    EXPECT_FALSE(toolcli::LooksLikeOption("song"));
    EXPECT_FALSE(toolcli::LooksLikeOption("./-x"));
}

class ToolCliOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's folder.
        // Tests within one process run in turn and reuse the name.
        m_folder = fs::path(FV_TEST_BINARY_DIR) / ("toolcli-" + std::to_string(getpid()));
        // A run that was killed may have left a folder under the same id; its files would upset
        // the entry counts.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Binary mode keeps line ends as they are. A file that cannot be opened reads as empty text,
    // so a missing target fails the comparison and does not throw.
    static std::string Read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Counts direct children only: a subfolder is one entry whatever it holds. The empty braces
    // stand for the end iterator.
    size_t Entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_folder), {}));
    }

    fs::path m_folder;
};

TEST_F(ToolCliOutput, AFileAppearsOnlyWhenComplete) {
    const fs::path target = m_folder / "sub" / "out.txt";
    std::string reason;
    // SetUp does not make "sub", so this also shows that the parent folder is created.
    ASSERT_TRUE(toolcli::WriteFile(target.string(), std::string("old"), &reason)) << reason;
    {
        toolcli::Output output(target.string());
        EXPECT_NE(output.Path(), target.string());
        // The temporary has to sit beside its target, since a rename replaces a file in one step
        // only within one file system.
        EXPECT_EQ(fs::path(output.Path()).parent_path(), target.parent_path());
        // The unnamed stream closes at the end of the statement, so the text is on file before
        // Commit runs.
        std::ofstream(output.Path()) << "new";
        EXPECT_EQ(Read(target), "old");
        ASSERT_TRUE(output.Commit(&reason)) << reason;
    }
    EXPECT_EQ(Read(target), "new");
    // Entries would count "sub" itself as one, so the files inside it are counted here. A leftover
    // temporary would make two.
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(target.parent_path()), {})),
              1u);
}

TEST_F(ToolCliOutput, AnAbandonedOutputLeavesTheOldFileAndNoTemporary) {
    const fs::path target = m_folder / "out.txt";
    ASSERT_TRUE(toolcli::WriteFile(target.string(), std::string("old"), nullptr));
    {
        // The block ends without Commit, so the destructor alone must remove the half-written
        // temporary.
        toolcli::Output output(target.string());
        std::ofstream(output.Path()) << "half";
    }
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(ToolCliOutput, NothingWrittenIsNoOutput) {
    toolcli::Output output((m_folder / "out.txt").string());
    std::string reason;
    // Commit must fail here and not put an empty file in the target's place.
    EXPECT_FALSE(output.Commit(&reason));
    EXPECT_EQ(reason, "nothing was written");
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(ToolCliOutput, AFullDeviceIsAWriteError) {
    std::string reason;
    // On Linux a write to /dev/full fails with the "no space" error and /dev/null takes
    // everything, so the same text shows both outcomes on a device.
    EXPECT_FALSE(toolcli::WriteFile("/dev/full", std::string(100000, 'x'), &reason));
    EXPECT_NE(reason.find("No space left"), std::string::npos) << reason;
    EXPECT_TRUE(toolcli::WriteFile("/dev/null", std::string(100000, 'x'), &reason)) << reason;
}

TEST_F(ToolCliOutput, AFolderThatCannotBeMadeIsAWriteError) {
    ASSERT_TRUE(toolcli::WriteFile((m_folder / "file").string(), std::string("x"), nullptr));
    std::string reason;
    // "file" is a regular file, so no folder of that name can be made to hold inner.txt.
    EXPECT_FALSE(toolcli::WriteFile((m_folder / "file" / "inner.txt").string(), std::string("y"),
                                    &reason));
    EXPECT_FALSE(reason.empty());
}

}  // namespace

#include "tools/common/ContentFiles.h"

namespace {

TEST(ContentFiles, ALoadListKeepsItsLinesAndAddsTheNewOnes) {
    // The carriage return and the blank line go, B is there already, and C is added at the end.
    EXPECT_EQ(toolcli::MergeLoadList("A\nB\r\n\n", "B\nC\n"), "A\nB\nC\n");
    // A line repeated within the added text is also kept once.
    EXPECT_EQ(toolcli::MergeLoadList("", "B\nB\n"), "B\n");
}

// Entries held as an object keyed by id. The commas inside "one, two" and [1, 2] must not be taken
// for the end of an entry.
constexpr const char* kSongs =
    "{\n\t\"ModelName\" : \"TQSong_Asset\",\n\t\"Entries\" : {\n"
    "\t\t\"A1\" : { \"Attributes\" : { \"PersistentID\" : \"A1\", \"Name\" : \"one, two\" } },\n"
    "\t\t\"B2\" : { \"Attributes\" : { \"PersistentID\" : \"B2\", \"Tags\" : [1, 2] } }\n\t}\n}\n";

TEST(ContentFiles, AManifestKeepsTheEntriesTheNewOneDoesNotReplace) {
    const std::string added =
        "{\n\t\"ModelName\" : \"TQSong_Asset\",\n\t\"Entries\" : {\n"
        "\t\t\"B2\" : { \"Attributes\" : { \"PersistentID\" : \"B2\", \"New\" : true } },\n"
        "\t\t\"C3\" : { \"Attributes\" : { \"PersistentID\" : \"C3\" } }\n\t}\n}\n";
    std::string merged, reason;
    ASSERT_TRUE(toolcli::MergeManifest(kSongs, added, &merged, &reason)) << reason;
    EXPECT_NE(merged.find("\"one, two\""), std::string::npos);
    // B2 is replaced as a whole, not member by member, so the "Tags" of the old entry are gone.
    EXPECT_EQ(merged.find("\"Tags\""), std::string::npos);
    EXPECT_NE(merged.find("\"New\" : true"), std::string::npos);
    EXPECT_LT(merged.find("\"A1\""), merged.find("\"C3\""));
    // What it wrote reads again in the same form.
    std::string again;
    // Merging a text with itself replaces each entry by its equal, so the result must match to the
    // byte.
    ASSERT_TRUE(toolcli::MergeManifest(merged, merged, &again, &reason)) << reason;
    EXPECT_EQ(again, merged);
}

// Here the entries are an array and are told apart by their "Key" member. The Crunch entry runs
// over two lines with nested braces, so neither a line end nor the first closing brace ends it.
TEST(ContentFiles, AnArrayManifestMergesByKeyOverSeveralLines) {
    const std::string existing =
        "{\n\t\"ModelName\" : \"TQTonePreset\",\n\t\"Entries\" : [\n"
        "\t\t{ \"Key\" : \"Crunch\", \"PedalList\" : {\n\t\t\t\"Amp\" : { \"KnobValues\" : {} } } },\n"
        "\t\t{ \"Key\" : \"Clean\" }\n\t]\n}\n";
    const std::string added =
        "{\n\t\"ModelName\" : \"TQTonePreset\",\n\t\"Entries\" : [\n\t\t{ \"Key\" : \"Preset001\" }\n\t]\n}\n";
    std::string merged, reason;
    ASSERT_TRUE(toolcli::MergeManifest(existing, added, &merged, &reason)) << reason;
    for (const char* key : {"\"Crunch\"", "\"Clean\"", "\"Preset001\"", "\"KnobValues\" : {}"})
        EXPECT_NE(merged.find(key), std::string::npos) << key;
}

TEST(ContentFiles, AFileOfAnotherFormOrModelIsNotMerged) {
    std::string merged, reason;
    EXPECT_FALSE(toolcli::MergeManifest("not json", kSongs, &merged, &reason));
    const std::string pedals =
        "{\n\t\"ModelName\" : \"TQPedal\",\n\t\"Entries\" : [\n\t\t{ \"Key\" : \"P\" }\n\t]\n}\n";
    // This one differs from the songs in both form and model, so the test asks only for a refusal.
    EXPECT_FALSE(toolcli::MergeManifest(pedals, kSongs, &merged, &reason));
    const std::string otherModel =
        "{\n\t\"ModelName\" : \"TQGuitar\",\n\t\"Entries\" : {\n\t\t\"X\" : {}\n\t}\n}\n";
    // The form is the same as in the songs, an object of entries, so only the model name can cause
    // the refusal and the reason must say so.
    EXPECT_FALSE(toolcli::MergeManifest(otherModel, kSongs, &merged, &reason));
    EXPECT_NE(reason.find("another model"), std::string::npos);
}

}  // namespace

// A whole file's bytes; a folder (which a stream opens and then throws on),
// a missing file and one over the limit are no file.
TEST_F(ToolCliOutput, AWholeFileIsReadAndAFolderIsNone) {
    const fs::path file = m_folder / "bytes.bin";
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    const std::string written("a\0b\r\n", 5);
    { std::ofstream(file, std::ios::binary) << written; }
    std::string bytes = "kept";
    ASSERT_TRUE(toolcli::ReadWholeFile(file.string(), &bytes));
    EXPECT_EQ(bytes, written);
    // Preset again so that the three refusals below can show they leave the caller's text alone.
    bytes = "kept";
    EXPECT_FALSE(toolcli::ReadWholeFile(m_folder.string(), &bytes));
    EXPECT_FALSE(toolcli::ReadWholeFile((m_folder / "missing").string(), &bytes));
    // The limit of 4 is one less than the file's five bytes.
    EXPECT_FALSE(toolcli::ReadWholeFile(file.string(), &bytes, 4));
    EXPECT_EQ(bytes, "kept");
    const fs::path empty = m_folder / "empty";
    { std::ofstream(empty, std::ios::binary); }
    // An empty file is a success that clears the text, unlike a missing one.
    ASSERT_TRUE(toolcli::ReadWholeFile(empty.string(), &bytes));
    EXPECT_TRUE(bytes.empty());
}
