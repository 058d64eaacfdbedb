// The font configuration reader: encodings, sections, font mappings and their
// styles, translations, the messages that stop the reading, and what
// applying a configuration hands to the kit loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/main/system/KyMain.h"
#include "game/ui/manager/KyGFxFontConfig.h"
#include "game/ui/manager/KyGFxManager.h"
#include "tools/movie/MovieWriter.h"
#include "tov/Strings/InternedString.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The text as UTF-16 of that order, with its mark.
std::vector<uint8_t> Utf16(const std::string& ascii, bool bigEndian) {
    std::vector<uint8_t> out =
        bigEndian ? std::vector<uint8_t>{0xFE, 0xFF} : std::vector<uint8_t>{0xFF, 0xFE};
    for (char c : ascii) {
        if (bigEndian) out.push_back(0);
        out.push_back(static_cast<uint8_t>(c));
        if (!bigEndian) out.push_back(0);
    }
    return out;
}

class FontConfig : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        folder = std::filesystem::path(testing::TempDir()) / "fontconfig_test";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        set = nullptr;
        std::filesystem::remove_all(folder);
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (folder / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Reads `text` as a file; the standard error stream's output in `errors`.
    bool Load(const std::string& text, std::string* errors = nullptr) {
        return LoadBytes(Bytes(text), errors);
    }
    bool LoadBytes(const std::vector<uint8_t>& bytes, std::string* errors = nullptr) {
        const std::string path = Write("fonts.txt", bytes);
        set = new KyGFxFontConfigSet(&loader);
        testing::internal::CaptureStderr();
        const bool loaded = set->Load(&loader, path.c_str());
        const std::string printed = testing::internal::GetCapturedStderr();
        if (errors != nullptr) *errors = printed;
        return loaded;
    }
    const uikit::FontMap::Entry* Mapped(const char* alias) const {
        const KyGFxFontConfig* current = set->GetCurrent();
        if (current == nullptr || current->GetFontMap() == nullptr) return nullptr;
        return current->GetFontMap()->Find(alias);
    }

    std::filesystem::path folder;
    uikit::Loader loader;
    KyPointer<KyGFxFontConfigSet> set;
};

TEST_F(FontConfig, TheByteOrderMarkChoosesTheEncoding) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string text;
    };
    std::vector<uint8_t> oddLittle = Utf16("ab", false);
    oddLittle.push_back('c');  // half a unit: dropped
    std::vector<uint8_t> oddBig = Utf16("ab", true);
    oddBig.push_back('c');
    const std::vector<Case> cases = {
        {"UTF-16 little-endian", Utf16("[x]", false), "[x]"},
        {"UTF-16 big-endian", Utf16("[x]", true), "[x]"},
        {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 'o', 'k'}, "ok"},
        {"no mark", Bytes("ok"), "ok"},
        {"odd little-endian", oddLittle, "ab"},
        {"odd big-endian", oddBig, "ab"},
        {"non-ASCII little-endian",
         {0xFF, 0xFE, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE},
         "\xC3\xA9\xF0\x9F\x98\x80"},
        {"lone surrogate",
         {0xFF, 0xFE, 0x00, 0xD8, 'a', 0},
         "\xEF\xBF\xBD"
         "a"},
        {"mark only", {0xFF, 0xFE}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KyGFxFontConfigSet::DecodeText(c.bytes.data(), c.bytes.size()), c.text);
    }
}

TEST_F(FontConfig, AUtf16FileIsReadAsUtf16AndAUtf8MarkIsSkipped) {
    ASSERT_TRUE(
        LoadBytes(Utf16("[FontConfig \"Deutsch\"]\r\nmap \"$Title\" = \"Serif\"\r\n", false)));
    EXPECT_STREQ(set->GetCurrentName(), "Deutsch");
    ASSERT_NE(Mapped("$Title"), nullptr);
    EXPECT_EQ(Mapped("$Title")->target, "Serif");

    std::vector<uint8_t> marked = {0xEF, 0xBB, 0xBF};
    const std::vector<uint8_t> body = Bytes("[FontConfig \"English\"]\n");
    marked.insert(marked.end(), body.begin(), body.end());
    ASSERT_TRUE(LoadBytes(marked));
    EXPECT_STREQ(set->GetCurrentName(), "English");
}

TEST_F(FontConfig, SectionHeadsIgnoreTheKeywordsCaseAndAnUnnamedOneIsUnnamed) {
    ASSERT_TRUE(Load("[fontconfig \"Japanese\"]\n[FONTCONFIG]\n[FontConfig \"English\"]\n"));
    ASSERT_EQ(set->GetConfigs().size(), 3u);
    EXPECT_EQ(set->GetConfigs()[0]->GetName(), "Japanese");
    EXPECT_EQ(set->GetConfigs()[1]->GetName(), "Unnamed");
    EXPECT_EQ(set->GetConfigs()[2]->GetName(), "English");
    // The first is applied at load.
    EXPECT_STREQ(set->GetCurrentName(), "Japanese");
}

TEST_F(FontConfig, AFontMappingsStylesAndScaleGiveItsFlags) {
    struct Case {
        const char* line;
        uint32_t flags;
        float scale;
        const char* warning;  // what the standard error stream shows
    };
    const Case cases[] = {
        {"map \"a\" = \"Sans\"", 16, 1.0f, ""},
        {"map \"a\" = \"Sans\" Bold", 2, 1.0f, ""},
        {"map \"a\" = \"Sans\" 0.75", 16, 0.75f, ""},
        {"map \"a\" = \"Sans\" Bold Italic 0.9", 3, 0.9f, ""},
        {"map \"a\" = \"Sans\" italic fauxbold", 9, 1.0f, ""},
        {"map \"a\" = \"Sans\" NoAutoFit", 32, 1.0f, ""},
        {"map \"a\" = \"Sans\" Normal Bold", 0, 1.0f,
         "Warning: FontConfig(2) - unexpected map font style 'Bold'\n"},
        {"map \"a\" = \"Sans\" Italic Normal 2", 1, 2.0f,
         "Warning: FontConfig(2) - unexpected map font style 'Normal'\n"},
        {"map \"a\" = \"Sans\" Heavy", 16, 1.0f,
         "Warning: FontConfig(2) - unknown map font style 'Heavy'\n"},
        {"map \"a\" = \"Sans\" Heavy Bold .5", 2, 0.5f,
         "Warning: FontConfig(2) - unknown map font style 'Heavy'\n"},
        {"MAP \"a\" = \"Sans\" BOLD", 2, 1.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string errors;
        ASSERT_TRUE(Load(std::string("[FontConfig \"E\"]\n") + c.line + "\n", &errors));
        const uikit::FontMap::Entry* entry = Mapped("a");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->target, "Sans");
        EXPECT_EQ(entry->flags, c.flags);
        EXPECT_FLOAT_EQ(entry->scale, c.scale);
        EXPECT_EQ(errors, c.warning);
    }
}

TEST_F(FontConfig, ErrorsStopTheReadingAtTheirLineAndKeepWhatCameBefore) {
    struct Case {
        const char* text;
        const char* error;
        size_t mappings;  // of the last section read
    };
    const Case cases[] = {
        {"[FontConfig \"E\"]\nmap \"a\" = \"A\"\nmap \"b\" = \"B\" = \nmap \"c\" = \"C\"\n",
         "Error: FontConfig(3) - unexpected statement\n", 1},
        {"[FontConfig \"E\"]\nmap \"a\" = \"A\"\nmap \"b\" = \"B\n",
         "Error: FontConfig(3) - closing quote \" character expected\n", 1},
        {"[FontConfig \"E\"]\nmap \"a\" = \"A\"\nglyphs \"x\"\n",
         "Error: FontConfig(3) - unexpected statement\n", 1},
        // A lone carriage return is a token of its own, so no statement.
        {"[FontConfig \"E\"]\nmap \"a\" = \"A\"\rmap \"b\" = \"B\"\n",
         "Error: FontConfig(2) - unexpected statement\n", 0},
        // A string over a line end drops the line feed and does not count it.
        {"[FontConfig \"E\"]\nmap \"a\nb\" = \"A\"\nnonsense\n",
         "Error: FontConfig(3) - unexpected statement\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string errors;
        ASSERT_TRUE(Load(c.text, &errors));
        EXPECT_EQ(errors, c.error);
        ASSERT_EQ(set->GetConfigs().size(), 1u);
        const uikit::FontMap* map = set->GetConfigs()[0]->GetFontMap();
        EXPECT_EQ(map != nullptr ? map->GetEntries().size() : 0u, c.mappings);
    }
    ASSERT_TRUE(Load("[FontConfig \"E\"]\nmap \"a\nb\" = \"A\"\n"));
    EXPECT_NE(Mapped("ab"), nullptr);
}

TEST_F(FontConfig, AMappingBeforeAnySectionStopsTheReadingAndLeavesNoSet) {
    std::string errors;
    EXPECT_FALSE(Load("\n\nmap \"a\" = \"A\"\n[FontConfig \"E\"]\n", &errors));
    EXPECT_EQ(errors, "Error: FontConfig(3) - file mappings outside of [FontConfig] section\n");
    EXPECT_TRUE(set->GetConfigs().empty());
    EXPECT_STREQ(set->GetCurrentName(), "Default");

    // An empty file and a missing one give no set either.
    EXPECT_FALSE(Load(""));
    KyPointer<KyGFxFontConfigSet> missing = new KyGFxFontConfigSet(&loader);
    EXPECT_FALSE(missing->Load(&loader, (folder / "none.txt").string().c_str()));
    EXPECT_FALSE(missing->Load(nullptr, "x"));
    EXPECT_FALSE(missing->Load(&loader, nullptr));
}

TEST_F(FontConfig, TranslationsServeEveryConfigurationAndDollarTextsGoToTheLocalization) {
    ASSERT_TRUE(
        Load("[FontConfig \"E\"]\ntr \"Yes\" = \"Ja\"\n[FontConfig \"F\"]\ntr \"No\" = \"Non\"\n"));
    KyGFxTranslator* translator = set->GetTranslator();
    std::vector<std::string> asked;
    translator->SetLocalizer([&](const char* text, std::string* out) {
        asked.emplace_back(text);
        *out = "localized";
        return true;
    });
    std::string out;
    EXPECT_TRUE(translator->Translate("Yes", &out));
    EXPECT_EQ(out, "Ja");
    EXPECT_TRUE(translator->Translate("No", &out));
    EXPECT_EQ(out, "Non");
    EXPECT_FALSE(translator->Translate("Maybe", &out));
    EXPECT_TRUE(translator->Translate("$[12]Hello", &out));
    EXPECT_EQ(out, "localized");
    EXPECT_EQ(asked, std::vector<std::string>{"$[12]Hello"});
    EXPECT_EQ(set->GetConfigs()[0]->GetTranslator(), set->GetConfigs()[1]->GetTranslator());
}

TEST_F(FontConfig, ApplyingHandsTheConfigurationToTheLoader) {
    std::string reason;
    ASSERT_TRUE(moviegen::WriteMovieFiles((folder / "fonts_jp.swf").string(),
                                          moviegen::MovieDescription(), "", &reason))
        << reason;
    ASSERT_TRUE(
        Load("[FontConfig \"English\"]\nmap \"$Title\" = \"Sans\"\n"
             "[FontConfig \"Japanese\"]\nfontlib \"fonts_jp.swf\"\nfontlib \"missing.swf\"\n"));
    // English: its map and the translator, no font library.
    EXPECT_EQ(loader.GetState(uikit::kStateFontMap), set->GetConfigs()[0]->GetFontMap());
    EXPECT_EQ(loader.GetState(uikit::kStateTranslator), set->GetTranslator());
    EXPECT_EQ(loader.GetState(uikit::kStateFontLib), nullptr);

    ASSERT_TRUE(set->Apply("Japanese"));
    EXPECT_STREQ(set->GetCurrentName(), "Japanese");
    EXPECT_EQ(loader.GetState(uikit::kStateFontMap), nullptr);
    auto* library = static_cast<uikit::FontLib*>(loader.GetState(uikit::kStateFontLib));
    ASSERT_NE(library, nullptr);
    // The missing movie is skipped.
    ASSERT_EQ(library->GetFontMovieCount(), 1u);
    EXPECT_EQ(std::filesystem::path(library->GetFontMovie(0)).filename(), "fonts_jp.swf");
    EXPECT_EQ(set->GetConfigs()[1]->GetFontLibFiles()[0], (folder / "fonts_jp.swf").string());

    // A name no section has (the case counts) leaves the current one.
    EXPECT_FALSE(set->Apply("japanese"));
    EXPECT_FALSE(set->Apply(nullptr));
    EXPECT_STREQ(set->GetCurrentName(), "Japanese");
    EXPECT_EQ(loader.GetState(uikit::kStateFontLib), library);
}

TEST(FontConfigManager, TheManagerReadsItsBaseFoldersFileAndKeepsNoSetWhenItFails) {
    ASSERT_TRUE(tov::InternedStringTable::Init());
    KyMainInit();
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / "fontconfig_manager";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "fonts.txt") << "[FontConfig \"English\"]\n[FontConfig \"Deutsch\"]\n";
    std::ofstream(folder / "empty.txt");
    {
        uikit::Ptr<uikit::D3D9Renderer> kit =
            uikit::Ptr<uikit::D3D9Renderer>::Adopt(uikit::CreateD3D9Renderer());
        KyPointer<KyGFxManager> manager = KyGFxManager::Create(nullptr, folder.string().c_str(),
                                                               false, kit.Get(), nullptr, nullptr);
        ASSERT_NE(manager, nullptr);
        EXPECT_FALSE(manager->ApplyFontConfig("English"));
        ASSERT_TRUE(manager->LoadFontConfig("fonts.txt"));
        ASSERT_NE(manager->GetFontConfigSet(), nullptr);
        EXPECT_STREQ(manager->GetFontConfigSet()->GetCurrentName(), "English");
        EXPECT_TRUE(manager->ApplyFontConfig("Deutsch"));
        EXPECT_STREQ(manager->GetFontConfigSet()->GetCurrentName(), "Deutsch");
        EXPECT_FALSE(manager->LoadFontConfig("empty.txt"));
        EXPECT_EQ(manager->GetFontConfigSet(), nullptr);
        EXPECT_FALSE(manager->ApplyFontConfig("English"));
    }
    std::filesystem::remove_all(folder);
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
}

}  // namespace
