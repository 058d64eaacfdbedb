// The Lua script factory: require scanning, locating required modules one at
// a time, its two caches and reloads. Locator answers are given by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "runtime/tun/Scripts/LuaScriptFactory.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Files/File.h"

namespace {

using namespace tun;

// Records the locates instead of asking a locator.
class LocatingScriptFactory : public LuaScriptFactory {
public:
    std::vector<std::string> locates;

protected:
    void RequestLocate(tov::AssetFactoryManager*, const tov::utf8string& urn) override {
        locates.push_back(urn.c_str());
    }
};

// A file that says it holds 100 bytes and reads 10.
class ShortFile final : public tov::File {
public:
    bool IsGood() const override { return true; }
    bool Seek(int64_t, int32_t) override { return true; }
    uint32_t GetSize() override { return 100; }
    uint32_t RawRead(void* buffer, uint32_t count) override {
        const uint32_t given = count < 10 ? count : 10;
        std::memset(buffer, 'x', given);
        return given;
    }
    uint32_t RawWrite(const void*, uint32_t) override { return 0; }
};

class ScriptFactory : public testing::Test {
protected:
    std::string Write(const std::string& module, const std::string& text) {
        folder.Write(module + ".lua", text);
        return folder.Windows(module + ".lua");
    }
    tov::SmartPointer<ScriptFactoryRequest> Request(const std::string& module,
                                                    bool reload = false) {
        return new ScriptFactoryRequest(MakeScriptURN(module.c_str()), module.c_str(), kAnswers,
                                        folder.Windows(module + ".lua").c_str(), true, false,
                                        reload);
    }
    // Answers the oldest locate with the module's file, or with nothing.
    void Answer(bool found = true) {
        ASSERT_LT(answered, factory->locates.size());
        const std::string urn = factory->locates[answered++];
        tov::SmartPointer<tov::AssetLocatorResponse> answer(new tov::AssetLocatorResponse());
        answer->SetURI(urn.c_str());
        const std::string module = urn.substr(urn.rfind(':') + 1);
        if (found) {
            answer->AddLocation("urn:uuid:1", module.c_str(), "", "",
                                folder.Windows(module + ".lua").c_str(), "urn:llid:");
        }
        factory->HandleAssetLocatorResponse(answer, LuaScriptFactory::kOwnCategory);
    }
    // Steps the load until it is done, answering each locate as it comes.
    tov::SmartPointer<ScriptFactoryResponse> Run(ScriptFactoryRequest* request, bool found = true) {
        for (int call = 0; call < 50; ++call) {
            tov::SmartPointer<tov::AssetLoadResponse> response;
            if (factory->LoadAsset(nullptr, request, &response) == tov::kAssetLoadDone) {
                EXPECT_EQ(factory->GetPendingCount(), 0u);
                return tov::QueryInterfaceAs<ScriptFactoryResponse>(response.Get());
            }
            while (answered < factory->locates.size()) Answer(found);
        }
        ADD_FAILURE() << "the load never finished";
        return nullptr;
    }
    static std::vector<std::string> Modules(const ScriptFactoryResponse& response) {
        std::vector<std::string> names;
        for (const ScriptEntry& entry : response.GetScripts())
            names.push_back(entry.moduleName.c_str());
        return names;
    }

    static constexpr tov::Category kAnswers{tov::Category::kUsagePrivate, 0xFFF, 0x07F0100B};
    fv_test::TempFolder folder;
    tov::SmartPointer<LocatingScriptFactory> factory{new LocatingScriptFactory()};
    size_t answered = 0;
};

TEST(ScriptRequires, AreFoundPerLineAfterRequireOrDofile) {
    struct Row {
        const char* text;
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {"local c = require 'Common'\r\ndofile(\"Util\")\n", {"Common", "Util"}},
        {"require(\"Double\") .. 'Single'", {"Single"}},  // a single-quoted text wins
        {"x = require\n'Next'", {}},                      // the name is on another line
        {"-- require 'Commented'", {"Commented"}},        // the scan is textual
        {"requirement = 'Word'", {"Word"}},
        {"require('')\ndofile 'Last'", {"Last"}},
        {"print('no module here')", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TextList names;
        LuaScriptFactory::ParseRequires(row.text, names);
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), row.names);
    }
}

TEST_F(ScriptFactory, RequiredModulesAreLocatedOneAtATimeInOrder) {
    Write("Main", "local c = require 'Common'\nlocal u = dofile(\"Util\")\nreturn 1 -- done");
    Write("Common", "require 'Util'\nreturn {}");
    Write("Util", "return {}");
    auto request = Request("Main");
    tov::SmartPointer<tov::AssetLoadResponse> response;
    EXPECT_EQ(factory->LoadAsset(nullptr, request, &response), tov::kAssetLoadProgress);
    EXPECT_EQ(factory->locates, (std::vector<std::string>{"urn:lua-behavior:Common"}));
    // Nothing more is asked while the first locate is outstanding.
    EXPECT_EQ(factory->LoadAsset(nullptr, request, &response), tov::kAssetLoadWait);
    EXPECT_EQ(factory->locates.size(), 1u);

    tov::SmartPointer<ScriptFactoryResponse> done = Run(request);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->GetResult(), tov::kAssetLoadLoaded);
    // Util was asked for once, although both Main and Common require it.
    EXPECT_EQ(factory->locates,
              (std::vector<std::string>{"urn:lua-behavior:Common", "urn:lua-behavior:Util"}));
    EXPECT_EQ(Modules(*done), (std::vector<std::string>{"Main", "Common", "Util"}));
    EXPECT_EQ(done->GetScripts()[0].text,
              "local c = require 'Common'\nlocal u = dofile(\"Util\")\nreturn 1 -- done");
    EXPECT_EQ(done->GetModuleName(), "Main");
    EXPECT_FALSE(done->IsReload());
}

TEST_F(ScriptFactory, ASharedModuleIsLocatedOnceAndAnsweredFromTheCaches) {
    Write("First", "require 'Shared'");
    Write("Second", "require 'Shared'\nrequire 'Shared'");
    Write("Shared", "return {}");
    auto first = Run(Request("First"));
    ASSERT_NE(first, nullptr);
    auto second = Run(Request("Second"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(factory->locates, (std::vector<std::string>{"urn:lua-behavior:Shared"}));
    EXPECT_EQ(Modules(*second), (std::vector<std::string>{"Second", "Shared"}));

    // The same request again: the same answer, the files not read again.
    folder.Write("Second.lua", "changed");
    EXPECT_EQ(Run(Request("Second")), second);
}

TEST_F(ScriptFactory, AReloadRereadsOnlyTheMainScript) {
    Write("Main", "require 'Part'\nreturn 1");
    Write("Part", "return 'old'");
    auto loaded = Run(Request("Main"));
    ASSERT_NE(loaded, nullptr);
    Write("Main", "require 'Part'\nreturn 2");
    Write("Part", "return 'new'");
    auto reloaded = Run(Request("Main", true));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded, loaded);
    EXPECT_TRUE(reloaded->IsReload());
    ASSERT_EQ(Modules(*reloaded), (std::vector<std::string>{"Main", "Part"}));
    EXPECT_EQ(reloaded->GetScripts()[0].text, "require 'Part'\nreturn 2");
    EXPECT_EQ(reloaded->GetScripts()[1].text, "return 'old'");
    EXPECT_EQ(factory->locates.size(), 1u);
}

TEST_F(ScriptFactory, FailuresGiveTheirResults) {
    Write("Empty", "");
    Write("Needy", "require 'Gone'\nrequire 'Here'");
    Write("Here", "return {}");
    auto missing = Run(Request("Absent"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetResult(), tov::kAssetLoadOpenFailed);
    EXPECT_TRUE(missing->GetScripts().empty());
    auto empty = Run(Request("Empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetResult(), tov::kAssetLoadParseFailed);

    // A file that reads short is a file that could not be read, not a
    // shorter script.
    tov::File::SetGetFileHook([](const char*, int32_t, uint32_t, bool) -> tov::File* {
        return new ShortFile();
    });
    ScriptEntry shortened{"Short", "Short.lua", "stale"};
    EXPECT_EQ(LuaScriptFactory::ReadScript(shortened), ScriptRead_NoFile);
    EXPECT_TRUE(shortened.text.empty());
    tov::File::SetGetFileHook(nullptr);

    // A module that is not located leaves the rest delivered, with result 8.
    auto request = Request("Needy");
    tov::SmartPointer<tov::AssetLoadResponse> response;
    factory->LoadAsset(nullptr, request, &response);
    Answer(false);
    auto needy = Run(request);
    ASSERT_NE(needy, nullptr);
    EXPECT_EQ(needy->GetResult(), 8);
    EXPECT_EQ(Modules(*needy), (std::vector<std::string>{"Needy", "Here"}));
}

TEST_F(ScriptFactory, FilesTravelAsTheirBytes) {
    // A precompiled chunk holds zero bytes; a text may end in a comment or
    // start with a byte-order mark or a "#!" line. None is rewritten here.
    const std::string chunk("\x1bLua\x54\x00\x19\x93\r\n\x1a\n\x04\x08", 15);
    Write("Chunk", chunk);
    Write("Text", "\xEF\xBB\xBF#!/usr/bin/lua\nreturn {} -- last line");
    auto binary = Run(Request("Chunk"));
    ASSERT_NE(binary, nullptr);
    ASSERT_EQ(binary->GetScripts().size(), 1u);
    EXPECT_EQ(std::string(binary->GetScripts()[0].text.data(), binary->GetScripts()[0].text.size()),
              chunk);
    auto text = Run(Request("Text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetScripts()[0].text, "\xEF\xBB\xBF#!/usr/bin/lua\nreturn {} -- last line");
}

// The factory hears locator answers from its construction to its end, also
// when its registration as a factory was refused and it went at once.
TEST(ScriptFactoryRegistration, AFactoryThatGoesNoLongerHearsLocatorAnswers) {
    {
        tov::SmartPointer<LuaScriptFactory> factory(new LuaScriptFactory());
        EXPECT_EQ(tov::AssetFactoryManager::FindLocatorResponseHandler(
                      LuaScriptFactory::kOwnCategory),
                  factory.Get());
    }
    EXPECT_EQ(tov::AssetFactoryManager::FindLocatorResponseHandler(LuaScriptFactory::kOwnCategory),
              nullptr);
}

}  // namespace
