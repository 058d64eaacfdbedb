// The asset config service: the settings it reads from the section
// "AssetWeb", the path it hands to the locator, and its answers to
// configuration messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssetTestSupport.h"

namespace {

using assettest::ConfigListener;
using assettest::Text;
using tov::SmartPointer;
using Texts = std::vector<std::string>;

// Passes settings to the services as start arguments, such as AssetWeb.Path, and checks what the
// config service read, how far the locator got and which messages went out. The locator is at
// state 0 without a path, at 1 once configured with one, and at 3 after it has seen an asset
// server's settings. Posted messages are delivered on a later frame, so the tests call RunFrames
// before they look at the listener.
class AssetConfig : public assettest::AssetFolderTest {};

Texts ToTexts(const tov::AssetURITextList& list) {
    Texts texts;
    for (const tov::utf8string& text : list) texts.push_back(Text(text));
    return texts;
}

TEST_F(AssetConfig, ReadsTheAssetWebSection) {
    struct Case {
        const char* name;
        Texts settings;  // "<name>=<value>" in the section, the root's path as "@"
        std::string path, rapidPath;
        // Reads true when the section is there but does not name it, as in the path-only case;
        // with no section it is false.
        bool preloadGraphs;
        Texts queryTests, queryTestResults;
        int32_t locatorState;
    };
    const Case cases[] = {
        {"path only: the rapid path follows it", {"Path=@"}, "@", "@", true, {}, {}, 1},
        {"everything set",
         {"Path=@", "RapidPath=\\fast", "PreloadGraphs=false", "QueryTest1=urn:a",
          "QueryTest2=urn:b", "QTestResult1=one"},
         "@",
         "\\fast",
         false,
         {"urn:a", "urn:b"},
         {"one"},
         1},
        {"numbered values stop at the first gap",
         {"Path=@", "QueryTest1=urn:a", "QueryTest3=urn:c", "QTestResult2=two"},
         "@",
         "@",
         true,
         {"urn:a"},
         {},
         1},
        {"a section without a path configures nothing",
         {"PreloadGraphs=1"},
         "",
         "",
         true,
         {},
         {},
         0},
        {"no section at all", {}, "", "", false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteStore();
        const std::string root = WindowsPath("assets");
        auto expand = [&root](const std::string& text) { return text == "@" ? root : text; };
        std::vector<std::string> arguments;
        for (const std::string& setting : c.settings) {
            // The @ and anything after it give way to the root: "Path=@" becomes "AssetWeb.Path="
            // followed by the root's Windows path.
            const size_t at = setting.find('@');
            arguments.push_back("AssetWeb." +
                                (at == std::string::npos ? setting : setting.substr(0, at) + root));
        }
        StartServices(arguments);
        ASSERT_FALSE(m_manager->HasFailure());
        tov::AssetConfigService* config = ConfigService();
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(Text(config->GetPath()), expand(c.path));
        EXPECT_EQ(Text(config->GetRapidPath()), expand(c.rapidPath));
        EXPECT_EQ(config->GetPreloadGraphs(), c.preloadGraphs);
        EXPECT_EQ(ToTexts(config->GetQueryTests()), c.queryTests);
        EXPECT_EQ(ToTexts(config->GetQueryTestResults()), c.queryTestResults);
        EXPECT_EQ(m_locator->GetState(), c.locatorState);
        EXPECT_EQ(m_configuredCalls, c.locatorState);
        // GoogleTest runs SetUp and TearDown once per test, not per case, so the loop does it by
        // hand to get new services. SetUp comes last because the framework still calls TearDown
        // after the body; the call counter is put back separately.
        TearDown();
        SetUp();
        m_configuredCalls = 0;
    }
}

TEST_F(AssetConfig, PostsItsPathAndAnswersServerConfigs) {
    WriteStore();
    const std::string root = WindowsPath("assets");
    SmartPointer<ConfigListener> listener(new ConfigListener());
    StartServices({"AssetWeb.Path=" + root});
    // The messages of the config service's initialisation are still queued:
    // they go out at the next tick.
    m_messages->Subscribe(listener, &tov::InvalidCategory, 0, false);
    m_messages->Subscribe(listener, &tov::kAssetServerCategory, 0, false);
    RunFrames(1);
    const std::string posted = "1038:" + root + ":0";
    const std::string path = "1039:" + root + ":0";
    EXPECT_EQ(listener->received, (Texts{posted, path}));

    listener->received.clear();
    SmartPointer<tov::AssetConfigurationMessage> asked(
        new tov::AssetConfigurationMessage(tov::kAssetServerConfigType));
    asked->SetText("server settings");
    Post(asked.Get(), tov::kAssetLocatorRequestCategory);
    // One frame delivers the request, the next the answer it causes. The answer repeats the text
    // it was asked with and ends in 1, where the service's own first message ended in 0.
    RunFrames(2);
    EXPECT_EQ(listener->received, Texts{"1038:server settings:1"});
    // The locator took the answer as the asset server's arrival.
    EXPECT_EQ(m_locator->GetState(), 3);

    listener->received.clear();
    ConfigService()->ForwardPathToAssetServer();
    RunFrames(1);
    EXPECT_EQ(listener->received, Texts{"1037:" + root + ":0"});
}

// The second argument false leaves the configuration manager out; the start then counts as failed
// and the locator stays at 0.
TEST_F(AssetConfig, NoConfigurationManagerFailsTheStart) {
    StartServices({}, false);
    EXPECT_TRUE(m_manager->HasFailure());
    EXPECT_EQ(m_locator->GetState(), 0);
}

}  // namespace
