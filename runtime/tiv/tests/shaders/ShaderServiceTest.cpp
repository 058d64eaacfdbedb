// The shader service's start-up over a locator that answers one query a
// frame and libraries that record what they load: the tag queries within
// the budget, the libraries' tags, files registered with the factory and
// loaded by their library, answers that come late, and no libraries at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/system/KyMain.h"
#include "runtime/tiv/shaders/ShaderService.h"
#include "runtime/tiv/tests/entityworld/EntityWorld.h"
#include "tov/Assets/AssetLocatorDefaults.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Messages/MessageService.h"
#include "tov/Strings/InternedString.h"

namespace {

// Answers one query a frame from its table (held back queries wait the
// given number of frames); every query is remembered.
class FakeLocator : public tov::AssetLocatorDefaults {
    TOV_DECLARE_CLASS(FakeLocator, 0xE0F3A058)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    explicit FakeLocator(tov::MessageService* messages) : m_messages(messages) {}
    // The query is recorded before the refusal check, so a test can see what was asked even when
    // nothing is accepted. An accepted query is only queued here; its answer comes from a later
    // part of the frame's work, in OnTick. Looking up the delay with operator[] inserts 0 for a
    // URN the test did not list, which means no extra wait.
    bool Locate(tov::utf8string uri, tov::Category reply, int32_t) override {
        queries.push_back(uri.c_str());
        if (refuses) return false;
        m_waiting.push_back({uri, reply, delays[uri.c_str()]});
        return true;
    }

    // All waiting delays count down first, then the first entry at zero is answered and the loop
    // stops, so a tick gives at most one answer. A delayed query does not block those queued
    // behind it. A delay of 1 drops to 0 and can be answered in the same tick; a delay of 40 can
    // be answered on its 40th tick at the earliest.
    int32_t OnTick() override {
        for (Waiting& waiting : m_waiting)
            if (waiting.delay > 0) --waiting.delay;
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (it->delay > 0) continue;
            // The entry is copied because the erase on the next line destroys it and invalidates
            // the iterator. The break after the delivery keeps the loop from advancing that
            // iterator.
            const Waiting answer = *it;
            m_waiting.erase(it);
            tov::SmartPointer<tov::AssetLocatorResponse> response(
                new tov::AssetLocatorResponse(tov::kAssetLocatorResultType));
            response->SetURI(answer.uri);
            int id = 0;
            // A URN without an entry in the table still gets a response, one with no locations, so
            // the asker is told that nothing was found. Location ids are numbered from "0" within
            // each response.
            for (const std::string& path : files[answer.uri.c_str()]) {
                tov::AssetLocation location;
                location.path = path.c_str();
                response->AddLocation(std::to_string(id++).c_str(), location);
            }
            m_messages->DeliverToSubscribers(response, answer.reply, false);
            break;
        }
        return tov::kStepPending;
    }

    std::map<std::string, std::vector<std::string>> files;  // by URN
    std::map<std::string, int> delays;                       // frames, by URN
    std::vector<std::string> queries;
    // A locator with no asset web to look in refuses every query.
    bool refuses = false;

private:
    struct Waiting {
        tov::utf8string uri;
        tov::Category reply;
        int delay = 0;
    };
    tov::MessageService* m_messages;
    std::deque<Waiting> m_waiting;
};
TOV_IMPLEMENT_CLASS(FakeLocator, tov::IAssetLocatorService)

class FakeLibrary : public KyShaderLibrary {
public:
    FakeLibrary(const char* name, std::vector<std::string> tags)
        : KyShaderLibrary(name), m_tags(std::move(tags)) {}
    KyShader* GetShader(KyRenderer*, const char*, uint32_t) override { return nullptr; }
    uint32_t GetAssetTagCount() const override { return static_cast<uint32_t>(m_tags.size()); }
    // The returned pointer belongs to the library and stays valid as long as the library does,
    // since the tags never change after construction. An index past the end gives null.
    const char* GetAssetTag(uint32_t index) const override {
        return index < m_tags.size() ? m_tags[index].c_str() : nullptr;
    }
    // Loading always succeeds and keeps the order of the calls, which the tests compare exactly.
    bool LoadShader(const char* path) override {
        loaded.push_back(path);
        return true;
    }
    std::vector<std::string> loaded;

private:
    std::vector<std::string> m_tags;
};

// The creators below set these when they are called, so null means that the creator has not run in
// this test. They are plain pointers for looking at the libraries' records, and TearDown clears
// them.
FakeLibrary* g_effects = nullptr;
FakeLibrary* g_binaries = nullptr;

// Each tag given here turns into a query with "urn:" in front, so this library adds the interest
// in "urn:fx-shader" and two more.
bool CreateEffects(KyRenderer*, uint32_t count, const char* const*, bool, KyShaderLibrary*& out) {
    EXPECT_EQ(count, 0u);
    out = g_effects = new FakeLibrary("Effects", {"fx-shader", "fx-shader-compiled", "fxl-shader"});
    return true;
}
bool CreateBinaries(KyRenderer*, uint32_t, const char* const*, bool, KyShaderLibrary*& out) {
    out = g_binaries = new FakeLibrary("Binaries", {"kestrion-binary-shader"});
    return true;
}
// Reports failure and leaves the output pointer untouched, so the caller has no library to add.
bool CreateNothing(KyRenderer*, uint32_t, const char* const*, bool, KyShaderLibrary*&) {
    return false;
}

// Turns each "*.src" file into two files for the effect library; refuses
// a file named "broken.src".
class FakeParser : public KyShaderLibraryParser {
public:
    uint32_t Parse(const char*, bool) override { return 0; }
    uint32_t GetTagCount() const override { return 1; }
    const char* GetTag(uint32_t index) const override { return index == 0 ? "shader-source" : nullptr; }
    // This is one of the tags of the effect library, not its name, which is "Effects". Change it
    // and the parsed files no longer reach that library.
    const char* GetLibraryName() const override { return "fx-shader"; }
    // Refuses any path with "broken" in it before adding an output. Otherwise the last four
    // characters are cut off unchecked, so the path must end in an extension like ".src":
    // "C:\content\Water.src" becomes "C:\content\Water_vs.fx" and "C:\content\Water_ps.fx", in
    // that order.
    bool ParseFile(const char* path, std::vector<tov::utf8string>& outputs) override {
        const std::string source = path;
        if (source.find("broken") != std::string::npos) return false;
        const std::string stem = source.substr(0, source.size() - 4);
        outputs.push_back((stem + "_vs.fx").c_str());
        outputs.push_back((stem + "_ps.fx").c_str());
        return true;
    }
};
KyShaderLibraryParser* CreateParser() { return new FakeParser(); }

class ShaderServiceTest : public ::testing::Test {
protected:
    // Builds everything except the shader service. Start makes that one, so a test can first
    // register its creators and parsers and fill the locator's tables.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        ASSERT_NE(KyD3DShaderFactory::CreateShaderFactory(), nullptr);
        services = new entityworld::SteppedManager();
        messages = new tov::MessageService();
        locator = new FakeLocator(messages);
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID, messages);
        services->RegisterSystemService(tov::kAssetLocatorServiceClassID, locator, 2110);
    }
    void TearDown() override {
        // The services stop before the factory and the string table they work with are taken down.
        // The rest undoes SetUp in reverse order.
        services->ShutdownAndWait();
        shaders = nullptr;
        services = nullptr;
        // Creators are registered through static calls and would outlive the test, so all three
        // are removed, whether or not this test registered them.
        for (auto creator : {&CreateEffects, &CreateBinaries, &CreateNothing})
            KyShaderFactory::UnregisterLibraryCreator(creator);
        KyShaderFactory::UnregisterLibraryParser(&CreateParser);
        KyD3DShaderFactory::DestroyShaderFactory();
        g_effects = g_binaries = nullptr;
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // The budget is set before the service is registered, so it already holds in the first frame
    // the manager gives it.
    void Start(float budget) {
        shaders = new ShaderService(true);
        shaders->SetTimeBudget(budget);
        services->RegisterSystemService(ShaderService::kClassID, shaders, shaders->GetPriority());
    }
    // Frames until the service finished, at most `limit`.
    int RunToDone(int limit = 200) {
        int frames = 0;
        // States up to 2 count as still running. Reaching the limit is not a failure here, so a
        // caller has to check the service's own state afterwards.
        while (frames < limit &&
               services->GetSystemServiceState(ShaderService::kClassID) <= 2) {
            services->RunOnce();
            ++frames;
        }
        return frames;
    }
    // Both parts must hold: the name is known, and it leads to exactly this path, with upper and
    // lower case compared as written.
    static bool Registered(const char* name, const char* path) {
        KyFixedString found;
        return KyShaderFactory::FindProgramFile(name, found) && std::string(found.GetText()) == path;
    }

    tov::SmartPointer<entityworld::SteppedManager> services;
    tov::SmartPointer<tov::MessageService> messages;
    tov::SmartPointer<FakeLocator> locator;
    tov::SmartPointer<ShaderService> shaders;
};

TEST_F(ShaderServiceTest, WithoutLibraryCreatorsItIsDoneAtOnce) {
    Start(ShaderService::kDefaultTimeBudget);
    // With neither creators nor parsers there is nothing to ask for, so a few frames are enough
    // and the locator must stay unasked.
    RunToDone(10);
    EXPECT_EQ(shaders->GetState(), ShaderService::kDone);
    EXPECT_TRUE(locator->queries.empty());
}

TEST_F(ShaderServiceTest, TheTagQueriesGoOutWithinTheBudgetAndTheirAnswersComeFirst) {
    KyShaderFactory::RegisterLibraryCreator("Effects", &CreateEffects);
    KyShaderFactory::RegisterLibraryCreator("Nothing", &CreateNothing);
    // No time at all: one query per call.
    Start(0.0f);
    int frames = 0;
    // The limit of 100 frames ends the loop if the queries stop coming; the assertion after it
    // then reports the shortfall.
    while (locator->queries.size() < 18 && frames < 100) {
        services->RunOnce();
        ++frames;
        // After frame n at most n queries may be out. A frame that sent two would break this at
        // once, while a frame that sends none is allowed.
        EXPECT_LE(locator->queries.size(), size_t(frames));
    }
    ASSERT_EQ(locator->queries.size(), 18u);
    EXPECT_GE(frames, 18);
    EXPECT_EQ(locator->queries.front(), "urn:fx-shader");
    EXPECT_EQ(locator->queries.back(), "urn:vertex-program-object-vso");
    // One answer a frame: the library queries wait for all eighteen.
    EXPECT_EQ(shaders->GetState(), ShaderService::kTagQueries);
    RunToDone();
    EXPECT_EQ(shaders->GetState(), ShaderService::kDone);
    EXPECT_EQ(shaders->GetLibraryCount(), 1u);  // the failing creator adds none
}

TEST_F(ShaderServiceTest, FilesOfTheLibrariesTagsAreRegisteredAndLoadedByTheirLibrary) {
    KyShaderFactory::RegisterLibraryCreator("Effects", &CreateEffects);
    KyShaderFactory::RegisterLibraryCreator("Binaries", &CreateBinaries);
    locator->files["urn:fx-shader"] = {"C:\\content\\shaders\\Water.FX", "C:\\content\\Glow.fx"};
    locator->files["urn:kestrion-binary-shader"] = {"C:\\content\\Skin.ksb"};
    // With ".cg" added the file name has 263 characters, which puts it over the length limit
    // checked at the end of the test.
    const std::string longName(260, 'a');
    locator->files["urn:cg-shader"] = {"C:\\content\\" + longName + ".cg"};
    // The binary library's answer comes long after every other.
    locator->delays["urn:kestrion-binary-shader"] = 40;
    Start(ShaderService::kDefaultTimeBudget);
    // The 40 ticks of delay fit well within the 200 frames that RunToDone allows by default.
    RunToDone();
    ASSERT_EQ(shaders->GetState(), ShaderService::kDone);

    std::vector<std::string> urns;
    // The tags are kept in their "urn:" form, the same strings the locator is asked for and uses
    // as keys of its table.
    for (const auto& [urn, library] : shaders->GetLibraryTags()) urns.push_back(urn.c_str());
    EXPECT_EQ(urns, (std::vector<std::string>{"urn:fx-shader", "urn:fx-shader-compiled",
                                              "urn:fxl-shader", "urn:kestrion-binary-shader"}));
    ASSERT_NE(g_effects, nullptr);
    ASSERT_NE(g_binaries, nullptr);
    EXPECT_EQ(g_effects->loaded, (std::vector<std::string>{"C:\\content\\shaders\\Water.FX",
                                                            "C:\\content\\Glow.fx"}));
    // The late answer is still loaded.
    EXPECT_EQ(g_binaries->loaded, (std::vector<std::string>{"C:\\content\\Skin.ksb"}));
    // Lookup goes by the bare file name and ignores case, while the stored path keeps the case the
    // locator gave.
    EXPECT_TRUE(Registered("water.fx", "C:\\content\\shaders\\Water.FX"));
    EXPECT_TRUE(Registered("GLOW.FX", "C:\\content\\Glow.fx"));
    EXPECT_TRUE(Registered("skin.ksb", "C:\\content\\Skin.ksb"));
    // A file name of 260 characters or more is not registered.
    KyFixedString found;
    EXPECT_FALSE(KyShaderFactory::FindProgramFile((longName + ".cg").c_str(), found));
}

// A refused query is never queued, so no answer will ever arrive for it. The service has to count
// the refusal itself, or it would wait until RunToDone gives up. A library and a parser are both
// registered so that the queries of both kinds are refused.
TEST_F(ShaderServiceTest, QueriesTheLocatorRefusesCountAsAnsweredWithNothing) {
    KyShaderFactory::RegisterLibraryCreator("Effects", &CreateEffects);
    KyShaderFactory::RegisterLibraryParser("Sources", &CreateParser);
    locator->refuses = true;
    Start(ShaderService::kDefaultTimeBudget);
    RunToDone();
    EXPECT_EQ(shaders->GetState(), ShaderService::kDone);
    // Shows that the service did ask, and did not finish early as it does without any creators.
    EXPECT_FALSE(locator->queries.empty());
    ASSERT_NE(g_effects, nullptr);
    EXPECT_TRUE(g_effects->loaded.empty());
}

TEST_F(ShaderServiceTest, ParsedSourcesBecomeFilesOfTheirLibraryEvenWhenTheirAnswerIsLate) {
    KyShaderFactory::RegisterLibraryCreator("Effects", &CreateEffects);
    KyShaderFactory::RegisterLibraryParser("Sources", &CreateParser);
    locator->files["urn:shader-source"] = {"C:\\content\\Water.src", "C:\\content\\broken.src"};
    locator->files["urn:fx-shader"] = {"C:\\content\\Glow.fx"};
    // The parser's answer arrives after every library answer.
    locator->delays["urn:shader-source"] = 60;
    Start(ShaderService::kDefaultTimeBudget);
    // The parser's answer is held for 60 ticks, again inside the default 200 frames, so Glow.fx is
    // loaded before the two parsed files.
    RunToDone();
    ASSERT_EQ(shaders->GetState(), ShaderService::kDone);
    EXPECT_EQ(shaders->GetParserCount(), 1u);
    ASSERT_NE(g_effects, nullptr);
    // The broken source adds nothing; the rest is loaded by the parser's library.
    EXPECT_EQ(g_effects->loaded, (std::vector<std::string>{"C:\\content\\Glow.fx", "C:\\content\\Water_vs.fx",
                                                            "C:\\content\\Water_ps.fx"}));
}

// The counterpart of the first test: no library creator is registered, yet the single parser must
// keep the service from finishing without a query.
TEST_F(ShaderServiceTest, AParserAloneIsEnoughToStartTheQueries) {
    KyShaderFactory::RegisterLibraryParser("Sources", &CreateParser);
    locator->files["urn:shader-source"] = {"C:\\content\\Water.src"};
    Start(ShaderService::kDefaultTimeBudget);
    RunToDone();
    ASSERT_EQ(shaders->GetState(), ShaderService::kDone);
    // No library takes its output: parsed, then dropped.
    EXPECT_EQ(shaders->GetLibraryCount(), 0u);
    // Only the presence of the parser's query is checked, not its place among the others.
    EXPECT_NE(std::find(locator->queries.begin(), locator->queries.end(), "urn:shader-source"),
              locator->queries.end());
}

}  // namespace
