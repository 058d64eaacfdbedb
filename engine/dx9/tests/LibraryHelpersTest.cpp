// The path and string helpers the shader libraries share: a path's parts,
// extension and title, the wide copy, heap-string assignment and the debug
// trace's switch.
#include <cstring>
#include <string>

#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"
#include "tov/Memory/Memory.h"

namespace {

using Factory = KyD3DShaderProgramFactory;

// Only the last dot of the name starts the extension, so Skin.vs.hlsl keeps the title Skin.vs, and
// a dot in a directory counts for nothing. Either slash ends a directory, and a part the path
// lacks comes back as an empty string.
TEST(LibraryHelpersTest, APathSplitsIntoDriveDirectoryTitleAndExtension) {
    struct Case {
        const char* path;
        const char* drive;
        const char* directory;
        const char* title;
        const char* extension;
    };
    const Case cases[] = {
        {"C:\\Shaders\\Skin.vs.hlsl", "C:", "\\Shaders\\", "Skin.vs", ".hlsl"},
        {"Data/Shaders/Water.pso", "", "Data/Shaders/", "Water", ".pso"},
        {"Glow", "", "", "Glow", ""},
        {"a.b\\noext", "", "a.b\\", "noext", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        char drive[3], directory[260], title[260], extension[256];
        Factory::SplitPath(c.path, drive, directory, title, extension);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(directory, c.directory) << c.path;
        EXPECT_STREQ(title, c.title) << c.path;
        EXPECT_STREQ(extension, c.extension) << c.path;
        // The "x" shows whether the output was written: a path without an extension returns false
        // but still has to leave an empty string. The title call differs, as it succeeds even for
        // an empty path.
        char text[256] = "x";
        EXPECT_EQ(Factory::GetFileExtension(c.path, text, sizeof(text)), c.extension[0] != '\0') << c.path;
        EXPECT_STREQ(text, c.extension);
        char fileTitle[260] = "x";
        EXPECT_TRUE(Factory::GetFileTitle(c.path, fileTitle, sizeof(fileTitle))) << c.path;
        EXPECT_STREQ(fileTitle, c.title);
    }
}

TEST(LibraryHelpersTest, OutputsThatDoNotFitAreRefusedEmpty) {
    char small[5] = "x";
    // Five bytes hold four characters and the terminator: Water needs six and is refused, while
    // Glow fits exactly.
    EXPECT_FALSE(Factory::GetFileTitle("Shaders/Water.hlsl", small, sizeof(small)));
    EXPECT_STREQ(small, "");
    EXPECT_TRUE(Factory::GetFileTitle("Shaders/Glow.hlsl", small, sizeof(small)));
    EXPECT_STREQ(small, "Glow");
    char tiny[3] = "x";
    EXPECT_FALSE(Factory::GetFileExtension("a.hlsl", tiny, sizeof(tiny)));
    EXPECT_FALSE(Factory::GetFileTitle("a", nullptr, 4));
}

TEST(LibraryHelpersTest, TheWideCopyTakesTheCodePagesCharacters) {
    char16_t out[8];
    // In code page 1252 the byte 0x80 is the euro sign, U+20AC, so merely widening each byte would
    // give the wrong character.
    ASSERT_TRUE(Factory::CopyToWide(out, "K\x80\xE9", 8));
    EXPECT_EQ(std::u16string(out), std::u16string(u"K\u20AC\u00E9"));
    ASSERT_TRUE(Factory::CopyToWide(out, "", 1));
    EXPECT_EQ(out[0], u'\0');
    struct Refused {
        char16_t* output;
        const char* input;
        uint32_t size;
    };
    // The last text has eight characters and would need a ninth place for its terminator.
    const Refused refused[] = {{nullptr, "a", 8}, {out, nullptr, 8}, {out, "a", 0}, {out, "eight ch", 8}};
    for (const Refused& r : refused) {
        out[0] = u'?';
        EXPECT_FALSE(Factory::CopyToWide(r.output, r.input, r.size)) << (r.input != nullptr ? r.input : "(null)");
        // A refusal still ends the output at its first character, wherever there is an output with
        // room for one.
        if (r.output != nullptr && r.size != 0) {
            EXPECT_EQ(out[0], u'\0');
        }
    }
}

TEST(LibraryHelpersTest, AssigningAHeapStringReusesItsBufferWhenTheTextFits) {
    char* text = nullptr;
    ASSERT_TRUE(Factory::AssignString(text, "Specular"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Specular");
    char* const first = text;
    ASSERT_TRUE(Factory::AssignString(text, "Glow"));
    EXPECT_EQ(text, first) << "a shorter text stays in the buffer";
    EXPECT_STREQ(text, "Glow");
    // Eleven characters no longer fit a buffer made for eight, so the pointer may change and is
    // not compared with `first` again.
    ASSERT_TRUE(Factory::AssignString(text, "Environment"));
    EXPECT_STREQ(text, "Environment");
    // The source lies in the buffer being assigned, so it must not be overwritten or freed before
    // it has been read.
    ASSERT_TRUE(Factory::AssignString(text, text + 3)) << "a text inside the buffer itself";
    EXPECT_STREQ(text, "ironment");
    ASSERT_TRUE(Factory::AssignString(text, ""));
    EXPECT_EQ(text, nullptr);
    ASSERT_TRUE(Factory::AssignString(text, nullptr));
    EXPECT_EQ(text, nullptr);
}

TEST(LibraryHelpersTest, TheDebugTraceFormatsOnlyWhileSwitchedOn) {
    // The switch is shared by the whole process, so the test expects it off and leaves it off.
    ASSERT_FALSE(Factory::GetDebugTrace());
    EXPECT_EQ(Factory::DebugTrace("program %s", "Skin"), 0u);
    Factory::SetDebugTrace(true);
    EXPECT_EQ(Factory::DebugTrace("program %s", "Skin"), 12u);
    // Of 1500 characters 1023 are kept, which with the terminator make 1024.
    const std::string longText(1500, 'x');
    EXPECT_EQ(Factory::DebugTrace("%s", longText.c_str()), 1023u) << "cut to the buffer";
    Factory::SetDebugTrace(false);
}

}  // namespace
