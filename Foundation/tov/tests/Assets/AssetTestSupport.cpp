// The generated store, the service set-up and the recording stand-ins of the
// asset tests.
#include "AssetTestSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tov/Assets/AssetWeb/AssetWebVocabulary.h"

namespace assettest {

// Generates the store, runs the services and records the traffic for the asset tests. WriteStore
// puts the metadata on disk, StartServices registers the services and steps frames until the
// locator is up, and Post and RunFrames then move messages. The recording classes turn a message
// into one line of text, so that a test can compare whole lists.
TOV_IMPLEMENT_CLASS(Requester, tov::IBase)
TOV_IMPLEMENT_CLASS(ServerStandIn, tov::IBase)
TOV_IMPLEMENT_CLASS(ConfigListener, tov::IBase)

const char* const kSong1 = "urn:uuid:00000000-0000-4000-8000-0000000000a1";
// The ids sort as Song1, Song2, Bass1. Answers list their locations in id order, so the expected
// lists in the tests depend on these last digits.
const char* const kSong2 = "urn:uuid:00000000-0000-4000-8000-0000000000a2";
const char* const kBass1 = "urn:uuid:00000000-0000-4000-8000-0000000000b1";

namespace {

// Subscribe is given only an object and a category; these static objects tie a message type to the
// method that takes it.
const tov::AssetMessageHandler<tov::AssetLocatorResponse, Requester> s_requesterResult(
    tov::kAssetLocatorResultType, &Requester::OnResult);
// The locate, detail and data requests share OnRequest; the type number at the start of the
// recorded text tells them apart.
const tov::AssetMessageHandler<tov::AssetLocatorRequest, ServerStandIn> s_serverLocate(
    tov::kAssetServerLocateRequestType, &ServerStandIn::OnRequest);
const tov::AssetMessageHandler<tov::AssetLocatorRequest, ServerStandIn> s_serverDetail(
    tov::kAssetServerDetailRequestType, &ServerStandIn::OnRequest);
const tov::AssetMessageHandler<tov::AssetLocatorRequest, ServerStandIn> s_serverData(
    tov::kAssetDataRequestType, &ServerStandIn::OnRequest);
const tov::AssetMessageHandler<tov::AssetLocatorResponse, ServerStandIn> s_serverAnnounce(
    tov::kAssetLocatorAnnounceType, &ServerStandIn::OnAnnounce);
const tov::AssetMessageHandler<tov::AssetServerValue, ServerStandIn> s_serverValue(
    tov::kAssetServerValueType, &ServerStandIn::OnValue);
// The three configuration types share one method too, again told apart by the recorded type.
const tov::AssetMessageHandler<tov::AssetConfigurationMessage, ConfigListener> s_listenConfig(
    tov::kAssetServerConfigType, &ConfigListener::OnConfig);
const tov::AssetMessageHandler<tov::AssetConfigurationMessage, ConfigListener> s_listenForward(
    tov::kAssetConfigForwardType, &ConfigListener::OnConfig);
const tov::AssetMessageHandler<tov::AssetConfigurationMessage, ConfigListener> s_listenPath(
    tov::kAssetConfigPathType, &ConfigListener::OnConfig);

// Writes one N-Triples line with the object as a quoted literal. Nothing is escaped, so the object
// must not contain quotes, backslashes or line breaks.
std::string Statement(const std::string& subject, const char* predicate,
                      const std::string& object) {
    return "<" + subject + "> <" + predicate + "> \"" + object + "\" .\n";
}

// Gives upper-case digits without prefix or padding, so 0x103A becomes "103A", the form the tests
// expect.
std::string Hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
}

}  // namespace

// Copies by length, so the text needs no terminating zero.
std::string Text(const tov::utf8string& text) {
    return std::string(text.data(), text.size());
}

void Requester::OnResult(tov::AssetLocatorResponse* message, const tov::Category& category) {
    // Stores the category the message was delivered on, which lets a test check that the answer
    // came over the requester's own one.
    Answer answer{Text(message->GetURI()), category.GetValue(), {}, {}};
    for (const auto& [id, location] : message->GetLocations()) {
        answer.locations.push_back(Text(id) + "=" + Text(location.path));
        answer.names.push_back(Text(location.name) + "|" + Text(location.tagURN) + "|" +
                               Text(location.llidURN));
    }
    answers.push_back(std::move(answer));
}

void ServerStandIn::OnRequest(tov::AssetLocatorRequest* message, const tov::Category&) {
    received.push_back(Hex(message->GetClassID()) + ":" + Text(message->GetURI()));
    // Keeps a reference to the message, so tests can still read its categories after delivery.
    requests.emplace_back(message);
}

void ServerStandIn::OnAnnounce(tov::AssetLocatorResponse* message, const tov::Category&) {
    received.push_back(Hex(message->GetClassID()) + ":" + Text(message->GetURI()));
}

void ServerStandIn::OnValue(tov::AssetServerValue* message, const tov::Category&) {
    // The type is in hex but the value in decimal: 42 is recorded as "103C:42".
    received.push_back(Hex(message->GetClassID()) + ":" + std::to_string(message->GetValue()));
}

void ConfigListener::OnConfig(tov::AssetConfigurationMessage* message, const tov::Category&) {
    received.push_back(Hex(message->GetClassID()) + ":" + Text(message->GetText()) + ":" +
                       std::to_string(message->GetSource()));
}

void AssetFolderTest::SetUp() { TempFolderTest::SetUp(); }

void AssetFolderTest::TearDown() {
    // The manager is null when a test never started the services. Otherwise it is shut down while
    // the locator and the message service are still held, and the folder's own teardown comes
    // last, after its users are gone.
    if (m_manager != nullptr) m_manager->ShutdownAndWait();
    m_locator = nullptr;
    m_messages = nullptr;
    m_manager = nullptr;
    TempFolderTest::TearDown();
}

// Turns the slashes of the whole path, so callers may write either kind; NativePath does the
// reverse for file access.
std::string AssetFolderTest::WindowsPath(const std::string& relative) const {
    std::string path = m_windows + "\\" + relative;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

std::string AssetFolderTest::NativePath(const std::string& relative) const {
    std::string path = m_native + "/" + relative;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

void AssetFolderTest::WriteFile(const std::string& relative, const std::string& text) const {
    const std::filesystem::path path(NativePath(relative));
    // Creates missing parent folders, so a test can name a nested path directly; an existing file
    // is replaced.
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line ends as given on any platform.
    std::ofstream(path, std::ios::binary) << text;
}

bool AssetFolderTest::Exists(const std::string& relative) const {
    return std::filesystem::exists(NativePath(relative));
}

std::string AssetFolderTest::ReadFile(const std::string& relative) const {
    std::ifstream in(NativePath(relative), std::ios::binary);
    // A file that cannot be opened reads as an empty string, so a comparison with expected text
    // fails instead of throwing.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void AssetFolderTest::WriteStore() const {
    const std::string dir = "assets/asset-web-metadata/";
    struct Asset {
        const char* id;
        const char* name;
        const char* path;
        const char* llid;  // empty: none
        bool guitar;
    };
    const Asset assets[] = {
        {kSong1, "Song1", "Songs/song1.json", "17", true},
        {kSong2, "Song2", "Songs/song2.json", "18", true},
        {kBass1, "Bass1", "Bass/bass1.json", "", false},
    };
    std::string names, paths, llids, dx9, guitar;
    for (const Asset& asset : assets) {
        names += Statement(asset.id, tov::kAssetWebName, asset.name);
        paths += Statement(asset.id, tov::kAssetWebRelPath, asset.path);
        // Bass1 has no local id and gets no line at all, rather than one with an empty value.
        if (asset.llid[0] != 0) llids += Statement(asset.id, tov::kAssetWebLLID, asset.llid);
        // All assets get DX9 because StartServices sets it as the locator's default tag.
        dx9 += Statement(asset.id, tov::kAssetWebTag, "DX9");
        if (asset.guitar) guitar += Statement(asset.id, tov::kAssetWebTag, "Guitar");
    }
    std::string soup;
    // Bass is listed as a standard tag although no asset carries it and no Bass.nt is written, so
    // the store also covers a known tag without members.
    for (const char* tag : {"DX9", "Guitar", "Bass"}) {
        soup += Statement(tov::kAssetWebStdTags, tov::kAssetWebStdTagsValue, tag);
    }
    WriteFile(dir + "name.nt", names);
    WriteFile(dir + "relpath.nt", paths);
    WriteFile(dir + "llid.nt", llids);
    WriteFile(dir + "soup.nt", soup);
    WriteFile(dir + "DX9.nt", dx9);
    WriteFile(dir + "Guitar.nt", guitar);
}

void AssetFolderTest::StartServices(std::vector<std::string> settings, bool withConfig) {
    m_manager = new FrameManager();
    m_messages = new tov::MessageService();
    // The ASSERT macros leave only this function when they fail; the calling test goes on, so it
    // has to check the state itself where that matters.
    ASSERT_EQ(m_manager->RegisterSystemServiceDefault(tov::MessageService::kClassID, m_messages),
              2);
    if (withConfig) {
        std::vector<const char*> arguments{"fretvault"};
        // The pointers refer to the strings in settings, which is this function's own copy and
        // stays unchanged until it returns.
        for (const std::string& setting : settings) arguments.push_back(setting.c_str());
        tov::SmartPointer<tov::ConfigManager> config(new tov::ConfigManager(
            "", static_cast<int32_t>(arguments.size()), arguments.data(), false));
        ASSERT_EQ(m_manager->RegisterSystemServiceDefault(tov::IConfigManager::kClassID, config),
                  2);
    }
    // The lambda captures nothing, so it can serve as a plain callback; the counter reaches it
    // through the user pointer and, as a fixture member, outlives the call.
    m_locator = new tov::AssetLocatorService(
        m_manager.Get(), "urn:DX9",
        [](tov::AssetLocatorService*, void* user) { ++*static_cast<int*>(user); },
        &m_configuredCalls);
    ASSERT_EQ(m_manager->RegisterSystemServiceDefault(tov::kAssetLocatorServiceClassID, m_locator),
              2);
    // Looks at the state before running a frame, so no frame is spent once the locator is up. A
    // failure ends the wait too, without failing the test, which leaves HasFailure for the test to
    // check.
    for (int frame = 0; frame < 20; ++frame) {
        if (m_manager->GetSystemServiceState(tov::kAssetLocatorServiceClassID) >=
                tov::kServiceInitialized ||
            m_manager->HasFailure()) {
            return;
        }
        m_manager->RunOnce();
    }
    FAIL() << "the locator never initialised";
}

void AssetFolderTest::RunFrames(int count) {
    for (int i = 0; i < count; ++i) m_manager->RunOnce();
}

void AssetFolderTest::Post(tov::IMessage* message, const tov::Category& category) {
    // Holds a reference during the call, so a test can pass a message straight from new as well as
    // one it keeps itself.
    tov::IMessagePtr held(message);
    m_messages->PostNextTick(message, category, false);
}

tov::AssetConfigService* AssetFolderTest::ConfigService() const {
    // Asks the manager on each call, since the fixture keeps no pointer to this service.
    return m_manager->GetSystemServiceAs<tov::AssetConfigService>();
}

}  // namespace assettest
