// The asset locator over a generated asset-web store: answers posted for the
// next frame with absolute paths, lookups by name, tag, id and local id, the
// states, and the dormant asset-server protocol driven by a stand-in server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssetTestSupport.h"
#include "tov/Assets/AssetWeb/AssetWebVocabulary.h"

namespace {

using assettest::kBass1;
using assettest::kSong1;
using assettest::kSong2;
using assettest::Requester;
using assettest::ServerStandIn;
using tov::SmartPointer;
using Texts = std::vector<std::string>;

class AssetLocator : public assettest::AssetFolderTest {
protected:
    // The store has to be on disk before the services start, because the locator opens the
    // configured path during the frames that StartServices runs.
    void StartWithStore() {
        WriteStore();
        StartServices({"AssetWeb.Path=" + Root()});
    }
    std::string Root() const { return WindowsPath("assets"); }
    std::string Absolute(const std::string& relative) const {
        return WindowsPath("assets\\" + relative);
    }
    // Subscribes on the requester's own category. The same category has to be passed to Locate, or
    // the answer would go elsewhere.
    SmartPointer<Requester> Subscribed() {
        SmartPointer<Requester> requester(new Requester());
        m_messages->Subscribe(requester, &requester->category, 0, false);
        return requester;
    }
    // Connects a stand-in asset server the way a net layer would: an
    // AssetServerConfig answered by the config service, then the connect notice.
    SmartPointer<ServerStandIn> ConnectServer() {
        SmartPointer<ServerStandIn> server(new ServerStandIn());
        m_messages->Subscribe(server, &tov::kAssetServerCategory, 0, false);
        SmartPointer<tov::AssetConfigurationMessage> config(
            new tov::AssetConfigurationMessage(tov::kAssetServerConfigType));
        // The text must not be empty: a server configuration without text makes the locator drop
        // the connection, as ServerConfigWithoutTextDisconnects shows.
        config->SetText("asset server at work");
        Post(config.Get(), tov::kAssetLocatorRequestCategory);
        Post(new tov::StreamMessage(tov::kAssetServerConnectedType), tov::InvalidCategory);
        RunFrames(3);
        return server;
    }
    // The category on which the locator takes in the server's replies; the requests it sends out
    // name it as their reply category.
    tov::Category Reply() const { return tov::MakeAssetLocatorReplyCategory(0); }
};

TEST_F(AssetLocator, AnswersOnTheNextFrameWithAbsolutePaths) {
    StartWithStore();
    // State 1 is the local store without a server; 0 means not configured, and 3 means that a
    // server is connected as well.
    ASSERT_EQ(m_locator->GetState(), 1);
    ASSERT_TRUE(m_locator->IsReady());
    SmartPointer<Requester> requester = Subscribed();

    ASSERT_TRUE(m_locator->Locate("urn:Song1", requester->category, 0));
    // Locate must not call the requester back from inside the call: the answer is posted, so the
    // list stays empty until the next frame.
    EXPECT_TRUE(requester->answers.empty());
    RunFrames(1);
    ASSERT_EQ(requester->answers.size(), 1u);
    const Requester::Answer& answer = requester->answers[0];
    // The requester's own query comes back, without the default tag.
    EXPECT_EQ(answer.uri, "urn:Song1");
    EXPECT_EQ(answer.category, requester->category.GetValue());
    // The store holds the relative path "Songs/song1.json"; the answer joins it to the asset root
    // and turns its slashes into backslashes.
    EXPECT_EQ(answer.locations, Texts{std::string(kSong1) + "=" + Absolute("Songs\\song1.json")});
    // The parts are name, tag URN and local id URN. The tag URN puts the asset's tags before its
    // name, and the stored local id 17 comes back with the "urn:llid:" prefix.
    EXPECT_EQ(answer.names, Texts{"Song1|urn:DX9:Guitar:Song1|urn:llid:17"});
    // Extra frames show that one query gives one answer and is not repeated.
    RunFrames(2);
    EXPECT_EQ(requester->answers.size(), 1u);
}

TEST_F(AssetLocator, FindsAssetsByNameTagIdAndLocalId) {
    StartWithStore();
    SmartPointer<Requester> requester = Subscribed();
    struct Case {
        std::string uri;
        Texts ids;
    };
    // Tags and name must all match: "urn:Guitar:Bass1" finds nothing because Bass1 lacks the
    // Guitar tag. A bare "urn" leaves only the default tag DX9, which all three assets carry.
    // Unknown names and the scheme "file" still get an answer, one with no locations.
    const Case cases[] = {
        {"urn:Song2", {kSong2}},           {"urn:Guitar", {kSong1, kSong2}},
        {"urn", {kSong1, kSong2, kBass1}}, {std::string(kBass1), {kBass1}},
        {"urn:llid:18", {kSong2}},         {"urn:Nothing", {}},
        {"urn:Guitar:Bass1", {}},          {"file:Song1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        // The requester is shared by the cases, so the list is emptied to make the size check
        // below count one case only.
        requester->answers.clear();
        ASSERT_TRUE(m_locator->Locate(c.uri.c_str(), requester->category, 0));
        RunFrames(1);
        ASSERT_EQ(requester->answers.size(), 1u);
        EXPECT_EQ(requester->answers[0].uri, c.uri);
        Texts ids;
        for (const std::string& location : requester->answers[0].locations) {
            // A location is recorded as "id=path" and the ids hold no '=', so the text before the
            // first one is the id.
            ids.push_back(location.substr(0, location.find('=')));
        }
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(AssetLocator, UnconfiguredLocatorAnswersFalseAndPostsNothing) {
    StartServices({});
    // StartServices also stops waiting when a service fails, so this check tells an idle locator
    // from a failed one.
    ASSERT_FALSE(m_manager->HasFailure());
    EXPECT_EQ(m_locator->GetState(), 0);
    EXPECT_FALSE(m_locator->IsReady());
    SmartPointer<Requester> requester = Subscribed();
    // The false result tells the caller that no answer will come; with a store, even a query
    // without matches returns true and is answered.
    EXPECT_FALSE(m_locator->Locate("urn:Song1", requester->category, 0));
    RunFrames(2);
    EXPECT_TRUE(requester->answers.empty());
}

TEST_F(AssetLocator, ConfigureTwiceReopensTheStore) {
    StartWithStore();
    // The callback given to the locator in StartServices raises this counter, so it shows how
    // often a configuration was reported.
    EXPECT_EQ(m_configuredCalls, 1);
    ASSERT_TRUE(m_locator->Configure(Root().c_str(), Root().c_str()));
    EXPECT_EQ(m_locator->GetState(), 1);
    EXPECT_EQ(m_configuredCalls, 2);
    // An empty root changes nothing but still reports the configuration.
    EXPECT_FALSE(m_locator->Configure("", ""));
    EXPECT_EQ(m_configuredCalls, 3);

    // This lookup runs after the refused empty root, which proves that the reopened store is still
    // in use.
    SmartPointer<Requester> requester = Subscribed();
    ASSERT_TRUE(m_locator->Locate("urn:Bass1", requester->category, 0));
    RunFrames(1);
    ASSERT_EQ(requester->answers.size(), 1u);
    EXPECT_EQ(requester->answers[0].locations,
              Texts{std::string(kBass1) + "=" + Absolute("Bass\\bass1.json")});
}

TEST_F(AssetLocator, TripleFilesMergeIntoTheStore) {
    StartWithStore();
    const std::string extra = "urn:uuid:00000000-0000-4000-8000-0000000000c1";
    // Builds one statement per line. The DX9 tag is there because the locator adds its default tag
    // to queries, and an asset without it would not match.
    std::string graph;
    for (const auto& [predicate, object] :
         std::vector<std::pair<const char*, const char*>>{{tov::kAssetWebName, "Extra"},
                                                          {tov::kAssetWebRelPath, "x/extra.nt"},
                                                          {tov::kAssetWebTag, "DX9"},
                                                          {tov::kAssetWebLabel, "Mine"}}) {
        graph += "<" + extra + "> <" + predicate + "> \"" + object + "\" .\n";
    }
    // The graph lies outside the asset root on purpose: its relative paths are still resolved
    // against the root, not against the folder of the graph. The file x/extra.nt is never created,
    // so a lookup does not need the asset itself to exist.
    WriteFile("package/AggregateGraph.nt", graph);
    // A missing file is reported by the result alone and does not keep the next file from loading.
    EXPECT_FALSE(m_locator->LoadTripleFile(WindowsPath("package\\Missing.nt").c_str()));
    ASSERT_TRUE(m_locator->LoadTripleFile(WindowsPath("package\\AggregateGraph.nt").c_str()));

    SmartPointer<Requester> requester = Subscribed();
    // "Mine" is the asset's label, not its name "Extra", so this lookup matches by label.
    ASSERT_TRUE(m_locator->Locate("urn:Mine", requester->category, 0));
    RunFrames(1);
    ASSERT_EQ(requester->answers.size(), 1u);
    EXPECT_EQ(requester->answers[0].locations, Texts{extra + "=" + Absolute("x\\extra.nt")});
}

TEST_F(AssetLocator, ResponseCategoriesAreDistinctPerRequester) {
    const tov::Category first = tov::AssetLocatorService::MakeResponseCategory();
    const tov::Category second = tov::AssetLocatorService::MakeResponseCategory();
    EXPECT_NE(first, second);
    for (const tov::Category& category : {first, second}) {
        EXPECT_EQ(category.GetUsage(), 0);
        EXPECT_EQ(category.GetBaseID(), 0x0700000Eu);
        EXPECT_EQ(category.GetNetID() % 2, 0u);
    }
    // Net ids go up in steps of two and wrap within the mask, which has bit 0 clear and so keeps
    // them even: after 0x1FFFE comes 0x20000 & 0x1FFFE = 0. The two calls above must follow each
    // other directly for this to hold.
    EXPECT_EQ(second.GetNetID(), (first.GetNetID() + 2) & 0x1FFFE);
}

TEST_F(AssetLocator, ConnectedServerGetsTheQueriesUnlessForcedLocal) {
    StartWithStore();
    SmartPointer<ServerStandIn> server = ConnectServer();
    ASSERT_EQ(m_locator->GetState(), 3);
    EXPECT_TRUE(m_locator->IsAssetServerConnected());
    // Connecting alone makes the locator send one announcement, type 1031, with an empty URI.
    EXPECT_EQ(server->received, Texts{"1031:"});

    SmartPointer<Requester> requester = Subscribed();
    ASSERT_TRUE(m_locator->Locate("urn:Song1", requester->category, 0));
    // The query counts as pending as soon as Locate returns, before any frame has carried it to
    // the server.
    EXPECT_EQ(m_locator->GetPendingCount(), 1u);
    // The last argument 1 forces a local lookup, so this query never shows up in the server's
    // list.
    ASSERT_TRUE(m_locator->Locate("urn:Song2", requester->category, 1));
    RunFrames(1);
    // The server sees the default tag appended to the query, while the requester gets its own text
    // back without it.
    EXPECT_EQ(server->received, (Texts{"1031:", "1030:urn:Song1:DX9"}));
    ASSERT_EQ(server->requests.size(), 1u);
    EXPECT_EQ(server->requests[0]->GetReplyCategory(), Reply());
    EXPECT_EQ(server->requests[0]->GetResponseCategory(), requester->category);
    // The forced local query was answered from the store.
    ASSERT_EQ(requester->answers.size(), 1u);
    EXPECT_EQ(requester->answers[0].uri, "urn:Song2");

    // The server's answer reaches the requester with the paths made absolute.
    SmartPointer<tov::AssetLocatorResponse> result(
        new tov::AssetLocatorResponse(tov::kAssetLocatorResultType));
    // The reply repeats the URI as the server received it, tag included, and names the requester's
    // category, so the locator can settle the pending query.
    result->SetURI("urn:Song1:DX9");
    result->SetCategory(requester->category);
    result->AddLocation(kSong1, "Song1", "", "", "Songs/song1.json", "urn:llid:17");
    Post(result.Get(), Reply());
    // One frame brings the reply to the locator, the next brings the locator's own answer to the
    // requester.
    RunFrames(2);
    EXPECT_EQ(m_locator->GetPendingCount(), 0u);
    ASSERT_EQ(requester->answers.size(), 2u);
    EXPECT_EQ(requester->answers[1].uri, "urn:Song1");
    EXPECT_EQ(requester->answers[1].locations,
              Texts{std::string(kSong1) + "=" + Absolute("Songs\\song1.json")});

    // Unlike a lookup, a detail request carries the URI without the default tag, as the third
    // entry below shows.
    EXPECT_TRUE(m_locator->SendDetailRequest("urn:Song1", "why"));
    EXPECT_TRUE(m_locator->SendValue(42));
    RunFrames(1);
    EXPECT_EQ(server->received,
              (Texts{"1031:", "1030:urn:Song1:DX9", "103A:urn:Song1", "103C:42"}));

    // A disconnect leaves the local metadata.
    Post(new tov::StreamMessage(tov::kAssetServerDisconnectedType), tov::InvalidCategory);
    RunFrames(1);
    EXPECT_EQ(m_locator->GetState(), 1);
    // A second disconnect, called directly, gives 1 again and leaves the state alone, so repeated
    // notices do no harm.
    EXPECT_EQ(m_locator->HandleDisconnect(nullptr, tov::InvalidCategory), 1);
    EXPECT_EQ(m_locator->GetState(), 1);
    EXPECT_FALSE(m_locator->SendDetailRequest("urn:Song1", "why"));
}

// A changed asset: the answer that names it waits until its bytes are written
// below the asset root; answers that arrive meanwhile follow in arrival order.
TEST_F(AssetLocator, ChangedAssetsAreDownloadedBeforeTheirAnswer) {
    StartWithStore();
    SmartPointer<ServerStandIn> server = ConnectServer();
    SmartPointer<Requester> requester = Subscribed();
    server->received.clear();

    struct Download {
        const char* path;  // the location path the server names
        uint32_t status;
        const char* written;  // the file expected below the folder, or null
    };
    // The bytes are written only with status 0 and a path that stays below the asset root. Seen
    // from "assets", "Songs/../../escape.json" goes down one folder and up two, so it would end up
    // beside "assets". The held answers must be released in all these cases, written or not.
    const Download downloads[] = {
        {"Songs/new.json", 0, "assets/Songs/new.json"},
        {"Songs/status1.json", 1, nullptr},
        {"../../outside.json", 0, nullptr},
        {"Songs/../../escape.json", 0, nullptr},
    };
    for (const Download& d : downloads) {
        SCOPED_TRACE(d.path);
        requester->answers.clear();
        server->received.clear();
        SmartPointer<tov::AssetLocatorResponse> notice(
            new tov::AssetLocatorResponse(tov::kAssetChangeNoticeType));
        // The notice needs only the id; the empty location shows that the path comes from the
        // later result.
        notice->AddLocation(kSong1, tov::AssetLocation{});
        Post(notice.Get(), Reply());
        // The notice must arrive before the results below, or the locator would pass them on
        // without a download.
        RunFrames(1);

        for (const char* uri : {"urn:Song1:DX9", "urn:Song2:DX9"}) {
            SmartPointer<tov::AssetLocatorResponse> result(
                new tov::AssetLocatorResponse(tov::kAssetLocatorResultType));
            result->SetURI(uri);
            result->SetCategory(requester->category);
            // Index 8 is the digit after "urn:Song", so '1' picks the changed asset and '2' the
            // unchanged one.
            const bool first = uri[8] == '1';
            result->AddLocation(first ? kSong1 : kSong2, "", "", "",
                                first ? d.path : "Songs/song2.json", "");
            Post(result.Get(), Reply());
        }
        RunFrames(2);
        // Only the changed Song1 is asked for, by its id; Song2 needs no download.
        EXPECT_EQ(server->received, Texts{std::string("1034:") + kSong1});
        EXPECT_EQ(m_locator->GetOutstandingCount(), 1);
        // Song2's answer is complete but waits as well, since passing it on now would put it ahead
        // of Song1.
        EXPECT_TRUE(requester->answers.empty());

        SmartPointer<tov::AssetDataResponse> data(new tov::AssetDataResponse());
        // The data reply carries the asset id as its URI, the same text as in the data request.
        data->SetURI(kSong1);
        data->AddLocation(kSong1, "", "", "", d.path, "");
        data->SetStatus(d.status);
        data->SetData("bytes", 5);
        Post(data.Get(), Reply());
        RunFrames(2);
        EXPECT_EQ(m_locator->GetOutstandingCount(), 0);
        ASSERT_EQ(requester->answers.size(), 2u);
        EXPECT_EQ(requester->answers[0].uri, "urn:Song1");
        EXPECT_EQ(requester->answers[1].uri, "urn:Song2");
        if (d.written != nullptr) {
            EXPECT_EQ(ReadFile(d.written), "bytes");
        }
    }
    EXPECT_FALSE(Exists("assets/Songs/status1.json"));
    EXPECT_FALSE(Exists("outside.json"));
    EXPECT_FALSE(Exists("../outside.json"));
    EXPECT_FALSE(Exists("escape.json"));
    // The received texts are cleared for each case but the requests are not, so this counts one
    // data request for each of the four cases.
    ASSERT_EQ(server->requests.size(), 4u);
    EXPECT_EQ(server->requests[0]->GetReplyCategory(), Reply());
}

TEST_F(AssetLocator, ServerConfigWithoutTextDisconnects) {
    StartWithStore();
    ConnectServer();
    ASSERT_EQ(m_locator->GetState(), 3);
    // Only the config service's answers (source 1) count: a bare message with
    // source 0 on InvalidCategory is ignored.
    tov::AssetConfigurationMessage ignored(tov::kAssetServerConfigType);
    m_locator->HandleAssetConfigMsg(&ignored, tov::InvalidCategory);
    EXPECT_EQ(m_locator->GetState(), 3);
    SmartPointer<tov::AssetConfigurationMessage> empty(
        new tov::AssetConfigurationMessage(tov::kAssetServerConfigType));
    // The text is left empty but the category is the one the config service answers on, so this
    // message is heeded and ends the connection.
    Post(empty.Get(), tov::kAssetLocatorRequestCategory);
    RunFrames(2);
    EXPECT_EQ(m_locator->GetState(), 1);
}

}  // namespace
