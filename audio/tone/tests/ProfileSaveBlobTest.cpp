// Profile save blob kinds and the unindented JSON text of a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio/tone/ProfileSaveBlob.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONWriter.h"
#include "tov/Strings/utf8string.h"

// The four bytes are read in little-endian order, so 6F 72 50 3C gives 0x3C50726F. A blob of four
// bytes or fewer answers 0 even when those bytes spell a known kind, because nothing follows them.
TEST(ProfileSaveBlob, KindIsTheFirstFourBytesOfALongerBlob) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t kind;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"four bytes only", {0x12, 0x12, 0x12, 0x12}, 0},
        {"current", {0x12, 0x12, 0x12, 0x12, 0x7B}, 0x12121212},
        {"older", {0x6F, 0x72, 0x50, 0x3C, 0}, 0x3C50726F},
        {"oldest", {0x99, 0x99, 0x66, 0x66, 0, 0}, 0x66669999},
        {"little-endian unknown", {0x01, 0x02, 0x03, 0x84, 0}, 0x84030201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TQGetProfileBlobKind(c.bytes.data(), uint32_t(c.bytes.size())), c.kind);
    }
    // A null pointer answers 0 whatever size is claimed with it.
    EXPECT_EQ(TQGetProfileBlobKind(nullptr, 16), 0u);
    static_assert(TQGetCurrentProfileBlobKind() == 0x12121212);
}

TEST(ProfileSaveBlob, SavedJSONKeepsLineBreaksWithoutIndentation) {
    // The library has to be started before parsing. The inner block lets the value's handle go
    // before the shutdown below.
    JSONLibraryStartup();
    {
        const char* text = R"({"a":{"b":[1,{"c":"d"}]},"e":true})";
        const JSONValuePtr value = JSONParseText(&text, nullptr);
        ASSERT_TRUE(value);
        tov::utf8string written;
        // The sink receives the address of the string as its context, and the text collects there.
        value->WriteText(&JSONWriteToStringSink, &TQProfileBlobNoIndent, &written, 0);
        const std::string out = written.c_str();
        EXPECT_GE(std::count(out.begin(), out.end(), '\n'), 6);
        for (size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1)) {
            // A line break that ends the text has no following line to check.
            if (at + 1 == out.size()) break;
            EXPECT_NE(out[at + 1], ' ') << out;
            EXPECT_NE(out[at + 1], '\t') << out;
        }
        // Finding the innermost key shows that the nested objects were written, so the whitespace
        // checks did not pass on a cut-off text.
        EXPECT_NE(out.find("\"c\""), std::string::npos);
    }
    JSONLibraryShutdown();
}
