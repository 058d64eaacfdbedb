// Scene-graph files and values: the KYF factory's results on written files,
// the attachment value's text form and property types, the scene-graph
// cache's answers, the scene-graph service's handles and rotation rule, and
// the messages' stream form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "runtime/tiv/scenegraph/AttachKyfProperties.h"
#include "runtime/tiv/scenegraph/KYFFactory.h"
#include "runtime/tiv/scenegraph/SceneGraphCache.h"
#include "runtime/tiv/scenegraph/SceneGraphMessages.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"
#include "tov/Strings/InternedString.h"

namespace {

using tun::AttachKyfData;

// Brings the engine libraries up before each test and takes them down in the reverse order, so
// engine objects can be created, saved and loaded in a test body. The name table comes up first
// and goes down last.
class EngineLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        // The process id in the folder name keeps test processes running at the same time from
        // writing or deleting each other's files.
        folder = std::filesystem::temp_directory_path() /
                 ("fv_scenegraph_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // A scene file of one node named "Root" with a child "Mount".
    std::string WriteScene(const char* name) {
        KyStream stream;
        KyPointer<KyNode> root = new KyNode();
        root->SetName(KyFixedString("Root"));
        KyPointer<KyNode> mount = new KyNode();
        mount->SetName(KyFixedString("Mount"));
        root->AttachChild(mount);
        // Only the root is inserted; the child goes into the file because it is attached to the
        // root. The file therefore loads with one root, which the cache tests count on.
        stream.InsertObject(root);
        const std::string path = (folder / name).string();
        // EXPECT, not ASSERT: the fatal form needs a function that returns void, and this one
        // returns the path.
        EXPECT_TRUE(stream.Save(path.c_str()));
        return path;
    }
    // Runs the factory directly on one path and returns the result code held in its response.
    // LoadAsset is expected to report done even for a file that cannot be read, so the file's own
    // error is found only in GetResult. The pointer put in kept is not owned by the caller and is
    // good until the next Load.
    int32_t Load(const std::string& path, KYFFactoryResponse** kept = nullptr) {
        KyPointer<KySharedTextureTable> textures = new KySharedTextureTable(false);
        tov::SmartPointer<KYFFactory> factory(new KYFFactory(textures));
        tov::SmartPointer<tov::AssetLoadRequest> request(new tov::AssetLoadRequest(
            "urn:test", tov::Category(), path.c_str(), true, false, false));
        tov::SmartPointer<tov::AssetLoadResponse> response;
        EXPECT_EQ(factory->LoadAsset(nullptr, request, &response), tov::kAssetLoadDone);
        auto* kyf = static_cast<KYFFactoryResponse*>(response.Get());
        // The local pointer lets go of the response on return, so the fixture holds it; without
        // this, the raw pointer handed out through kept would dangle.
        last = response;
        if (kept != nullptr) *kept = kyf;
        return kyf->GetResult();
    }

    std::filesystem::path folder;
    tov::SmartPointer<tov::AssetLoadResponse> last;
};

// Objects of this class are written, then their loader is taken away.
class Vanishing : public KyNode {
public:
    // A class descriptor of its own, returned by GetRTTI, sets this class apart from a plain
    // KyNode in the stream.
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
};
// The name must match the one the loader is registered and unregistered under, or taking that
// loader away would not affect these objects.
const KyRTTI Vanishing::ms_RTTI("FVVanishingNode", &KyNode::ms_RTTI);

// Four files, four results: a whole file gives 9, one with an object that has no loader gives 8, a
// missing one 4, and plain text 6. Only the first two leave a stream in the response.
TEST_F(EngineLibraries, TheFactoryAnswersTheStreamsErrorAsItsResult) {
    const std::string good = WriteScene("good.kyf");
    const std::string text = (folder / "text.kyf").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(text) << "this is no scene-graph file at all";
    KyStream::RegisterLoader("FVVanishingNode",
                             [](const char**, uint32_t) -> KyObject* { return new Vanishing(); });
    KyStream partial;
    partial.InsertObject(new KyNode());
    partial.InsertObject(new Vanishing());
    const std::string partPath = (folder / "partial.kyf").string();
    ASSERT_TRUE(partial.Save(partPath.c_str()));
    // From here on the file names a class nobody can create, while the plain node beside it can
    // still be read. That is what makes the load partial: 8, with a stream, rather than a plain
    // failure.
    KyStream::UnregisterLoader("FVVanishingNode");

    const struct Case {
        std::string path;
        int32_t result;
        bool stream;
    } cases[] = {{good, 9, true},
                 {partPath, 8, true},
                 {(folder / "missing.kyf").string(), 4, false},
                 {text, 6, false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.path);
        KYFFactoryResponse* response = nullptr;
        // The response stays valid for the next check because Load keeps it in the fixture until
        // the following row replaces it.
        EXPECT_EQ(Load(row.path, &response), row.result);
        EXPECT_EQ(response->GetStream() != nullptr, row.stream);
    }
}

// The text has exactly five fields split by semicolons: attach point, asset, offset, rotation,
// scale. The failing rows each break one rule: no scale, a vector of two numbers, a letter after
// the scale, a sixth field. A nan component is accepted.
TEST(AttachKyfData, TextFormsThatParseAndThoseThatDoNot) {
    const struct Case {
        const char* text;
        bool parses;
    } cases[] = {
        {"Mount;urn:gem;<1, 2, 3>;<0, 90, 0>;2.5", true},
        {"Mount;urn:gem;<1, 2, 3>;<0, 90, 0>", false},
        {"Mount;urn:gem;<1, 2>;<0, 90, 0>;1", false},
        {"Mount;urn:gem;<1, 2, 3>;<0, 90, 0>;1x", false},
        {"Mount;urn:gem;<1, 2, 3>;<0, 90, 0>;1;2", false},
        {"Mount;urn:gem;<nan, 2, 3>;<0, 0, 0>;1", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        // Starting from a known attach point shows that a failed parse has not overwritten it,
        // even though "Mount" in the failing rows is itself readable.
        AttachKyfData value("Before", tov::AssetID("urn:before"));
        EXPECT_EQ(value.FromString(row.text), row.parses);
        if (!row.parses) {
            EXPECT_EQ(value.attachPoint, tov::utf8string("Before"));
        }
    }
    AttachKyfData parsed;
    ASSERT_TRUE(parsed.FromString("Mount;urn:gem;<1, 2, 3>;<0, 90, 0>;2.5"));
    EXPECT_EQ(parsed.attachPoint, tov::utf8string("Mount"));
    EXPECT_EQ(parsed.asset.urn, tov::utf8string("urn:gem"));
    // The y components differ, 2 in the offset and 90 in the rotation, so swapping the two vectors
    // would be noticed.
    EXPECT_EQ(parsed.offset.y, 2.0f);
    EXPECT_EQ(parsed.rotation.y, 90.0f);
    EXPECT_EQ(parsed.scale, 2.5f);
}

TEST(AttachKyfData, TheDefaultTextAndItsRoundTrip) {
    const AttachKyfData empty;
    // The defaults are empty names, zero vectors and a scale of 1, and numbers print with six
    // decimals.
    EXPECT_EQ(empty.ToString(),
              tov::utf8string(
                  ";;<0.000000, 0.000000, 0.000000>;<0.000000, 0.000000, 0.000000>;1.000000"));
    AttachKyfData value("Hand", tov::AssetID("urn:uuid:5f000000-0000-4000-8000-000000000031"));
    // These numbers are exact in binary and need no more than six decimals, so printing and
    // parsing them loses nothing and the comparison can be exact.
    value.offset = {0.5f, -1.25f, 3.0f};
    value.rotation = {0.0f, 45.0f, 180.0f};
    value.scale = 0.75f;
    AttachKyfData back;
    ASSERT_TRUE(back.FromString(value.ToString()));
    EXPECT_TRUE(back.IsEqual(value));
}

TEST(AttachKyfProperties, AnUnchangedKeyAnswers14AndBadTextLeavesTheValue) {
    AssocAttachedKyfAssetProperty property;
    AttachKyfData value("Mount", tov::AssetID("urn:gem"));
    EXPECT_EQ(property.SetValueByKey(0, "a", &value), tun::PropertyResult_Ok);
    EXPECT_EQ(property.SetValueByKey(0, "a", &value), tun::PropertyResult_Unchanged);
    // Two fields instead of five, so the parse fails and the value under the key must stay as it
    // was, which the read below confirms.
    EXPECT_EQ(property.SetValueFromStringByKey(0, "a", "not;five"),
              tun::PropertyResult_TypeMismatch);
    AttachKyfData read;
    ASSERT_EQ(property.GetValueByKey(0, "a", &read), tun::PropertyResult_Ok);
    EXPECT_TRUE(read.IsEqual(value));
    // The keyed and the scalar property each refuse the other's kind of access, with a different
    // result for each.
    EXPECT_EQ(property.GetValue(0, &read), tun::PropertyResult_NotScalar);
    AttachedKyfAssetProperty scalar;
    EXPECT_EQ(scalar.GetValueByKey(0, "a", &read), tun::PropertyResult_NotAssociative);
    // Keys in byte order, then the empty key.
    property.SetValueByKey(0, "c", &value);
    tov::utf8string next;
    // An empty key starts the walk, each call gives the key after the one passed in, and an empty
    // result marks the end: "" gives "a", "a" gives "c", "c" gives "".
    property.GetNextKey(0, "", next);
    EXPECT_EQ(next, tov::utf8string("a"));
    property.GetNextKey(0, "a", next);
    EXPECT_EQ(next, tov::utf8string("c"));
    property.GetNextKey(0, "c", next);
    EXPECT_TRUE(next.empty());
    // The starting key must be present. "b" would sort between "a" and "c", but the walk does not
    // go on from the nearest key.
    EXPECT_EQ(property.GetNextKey(0, "b", next), tun::PropertyResult_KeyNotFound);
    // The stream form carries the map whole.
    tov::DataStream stream;
    property.Write(0, stream);
    // Writing leaves the position at the end of the data, so the stream is rewound before the copy
    // reads it.
    stream.Seek(0);
    AssocAttachedKyfAssetProperty copy;
    copy.Read(0, stream);
    EXPECT_TRUE(copy.Equals(&property));
}

//===--- The cache ---------------------------------------------------===//

// Counts the locates the cache asks for.
class CountingLocator : public tov::AssetLocatorService {
public:
    explicit CountingLocator(tov::ServiceManager* manager)
        : tov::AssetLocatorService(manager, "", nullptr, nullptr) {}
    // Accepts the request and records it, but sends no answer. A test that wants one builds the
    // response and hands it to the cache itself, which lets it choose what happens in between.
    bool Locate(tov::utf8string uri, tov::Category, int32_t) override {
        located.push_back(uri.c_str());
        return true;
    }
    std::vector<std::string> located;
};

// The cache's answers on one category: "<context>:<status>:<kind>:<records>".
class CacheAnswers : public tov::IBase {
    TOV_DECLARE_CLASS(CacheAnswers, 0xE0F3A104)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Flattens a response into one string so a whole exchange can be compared at once: "9:8:2:1"
    // is context 9, status 8, kind 2 and one record.
    void Hear(SceneGraphCacheResponse* response, const tov::Category&) {
        heard.push_back(std::to_string(response->GetContext()) + ":" +
                        std::to_string(response->GetStatus()) + ":" +
                        std::to_string(response->GetKind()) + ":" +
                        std::to_string(response->GetData().size()));
        // The lists are kept so tests can compare record pointers between answers. They also count
        // as holders of those records.
        data.push_back(response->GetData());
    }
    std::vector<std::string> heard;
    std::vector<SceneGraphCache::DataList> data;
};
// The handler object below ties the response's class id to Hear; with the subscription made in
// SetUp, that is how a delivered answer gets here.
TOV_IMPLEMENT_CLASS(CacheAnswers, tov::IBase)
const tov::MessageHandler<SceneGraphCacheResponse, CacheAnswers> s_cacheAnswers(
    SceneGraphCacheResponse::kClassID, &CacheAnswers::Hear);

// A cache on a real message service; load answers are handed to it as the
// loader thread's would arrive.
class CacheTest : public EngineLibraries {
protected:
    void SetUp() override {
        // The base goes first, since the services and the cache are built on the engine libraries
        // it brings up.
        EngineLibraries::SetUp();
        services = new tov::ServiceManager();
        messages = new tov::MessageService();
        services->RegisterSystemService(tov::MessageService::kClassID, messages,
                                        messages->GetPriority());
        locator = new CountingLocator(services);
        cache = new SceneGraphCache();
        cache->Init(messages, locator, nullptr);
        answers = new CacheAnswers();
        // A category of its own, so the listener hears only answers to requests that name it.
        // Tests that pass an empty category get their answers delivered to nobody.
        reply = messages->GetGloballyUniqueCategory();
        messages->Subscribe(answers, &reply, 0, false);
    }
    void TearDown() override {
        // The listener is removed and the cache shut down while the message service still exists.
        // The cache and the services are then released before the base closes the libraries.
        messages->Unsubscribe(answers, &reply, false);
        cache->Shutdown();
        cache = nullptr;
        locator = nullptr;
        messages = nullptr;
        services = nullptr;
        EngineLibraries::TearDown();
    }
    // What the factory answers for the path, as the cache hears it.
    void Answer(const std::string& path, bool reload = false) {
        // The reply category is the only thing that differs between a first load and a reload
        // here, so a reload must be answered with the flag set.
        const tov::Category& category =
            reload ? cache->GetReloadReplyCategory() : cache->GetLoadReplyCategory();
        tov::SmartPointer<tov::AssetLoadRequest> request(
            new tov::AssetLoadRequest(path.c_str(), category, path.c_str(), true, false, false));
        KyPointer<KySharedTextureTable> textures = new KySharedTextureTable(false);
        tov::SmartPointer<KYFFactory> factory(new KYFFactory(textures));
        tov::SmartPointer<tov::AssetLoadResponse> response;
        factory->LoadAsset(nullptr, request, &response);
        // Handed over directly on the test's own thread, so the cache's counts can be checked as
        // soon as this returns. The cache's own answers still wait for the message service to
        // deliver them.
        cache->HandleAssetLoadResponse(response, category);
    }
    tov::SmartPointer<tov::ServiceManager> services;
    tov::SmartPointer<CountingLocator> locator;
    tov::SmartPointer<CacheAnswers> answers;
    tov::Category reply;
    tov::SmartPointer<tov::MessageService> messages;
    tov::SmartPointer<SceneGraphCache> cache;
};

TEST_F(CacheTest, ALoadedPathIsAnsweredAtOnceWithTheSharedRecord) {
    const std::string path = WriteScene("shared.kyf");
    SceneGraphCache::DataList first, second;
    // False means the answer will come later as a message; true means the list was filled at once.
    EXPECT_FALSE(cache->RequestSceneGraph(path.c_str(), tov::Category(), 1, first));
    EXPECT_FALSE(cache->RequestSceneGraph(path.c_str(), tov::Category(), 2, first));
    EXPECT_EQ(cache->GetLoadingCount(), 1u);  // one load for both
    Answer(path);
    EXPECT_EQ(cache->GetLoadedCount(), 1u);
    // The two answers are delivered (to no one); they held the record too.
    messages->DeliverDelayedAndQueued();
    ASSERT_TRUE(cache->RequestSceneGraph(path.c_str(), tov::Category(), 3, first));
    ASSERT_TRUE(cache->RequestSceneGraph(path.c_str(), tov::Category(), 4, second));
    ASSERT_EQ(first.size(), 1u);
    // Same pointer, not just equal contents: both callers share one record.
    EXPECT_EQ(first[0].Get(), second[0].Get());
    EXPECT_EQ(first[0]->roots.size(), 1u);
    // Released while a second holder keeps it: it stays; held by the cache,
    // the argument and the caller alone: it goes.
    EXPECT_TRUE(cache->ReleaseSceneGraphData(first[0]));
    EXPECT_EQ(cache->GetLoadedCount(), 1u);
    second.clear();
    EXPECT_TRUE(cache->ReleaseSceneGraphData(first[0]));
    EXPECT_EQ(cache->GetLoadedCount(), 0u);
    // The cache no longer knows the record, so the release is refused. The caller's list still
    // keeps the object itself alive for this call.
    EXPECT_FALSE(cache->ReleaseSceneGraphData(first[0]));
}

TEST_F(CacheTest, AFileThatCannotBeReadKeepsNoRecordAndIsTriedAgain) {
    const std::string missing = (folder / "missing.kyf").string();
    SceneGraphCache::DataList out;
    EXPECT_FALSE(cache->RequestSceneGraph(missing.c_str(), tov::Category(), 1, out));
    // The factory finds no file and answers without a stream, which ends the load but leaves
    // nothing to keep.
    Answer(missing);
    EXPECT_EQ(cache->GetLoadedCount(), 0u);
    EXPECT_EQ(cache->GetLoadingCount(), 0u);
    // A second request starts a new load rather than answering from a
    // record without roots.
    EXPECT_FALSE(cache->RequestSceneGraph(missing.c_str(), tov::Category(), 2, out));
    EXPECT_EQ(cache->GetLoadingCount(), 1u);
}

// Two requests for one URN ask the locator once; the located file, asked
// for by its path meanwhile, is loaded once for all three, and every one is
// answered with the same record.
TEST_F(CacheTest, OneURNIsLocatedOnceAndItsFileSharedWithAPathRequest) {
    const std::string path = WriteScene("located.kyf");
    SceneGraphCache::DataList out;
    EXPECT_FALSE(cache->RequestSceneGraph("urn:gem", reply, 1, out));
    EXPECT_FALSE(cache->RequestSceneGraph("urn:gem", reply, 2, out));
    EXPECT_EQ(locator->located, std::vector<std::string>{"urn:gem"});
    tov::SmartPointer<tov::AssetLocatorResponse> located(new tov::AssetLocatorResponse());
    located->SetURI("urn:gem");
    located->AddLocation("urn:uuid:5f000000-0000-4000-8000-000000000041",
                         tov::AssetLocation{"Gem", "", "", path.c_str(), ""});
    // The answer turns the waiting URN into a file path and starts its load. The path request that
    // follows joins that load, so the loading count stays at 1.
    cache->HandleAssetLocatorResponse(located, cache->GetLocatorReplyCategory());
    EXPECT_FALSE(cache->RequestSceneGraph(path.c_str(), reply, 3, out));
    EXPECT_EQ(cache->GetLoadingCount(), 1u);
    Answer(path);
    messages->DeliverDelayedAndQueued();
    // Answers come in the order of the requests. The 8 is the response's own status, not the
    // factory's result, which is 9 for a file written this way.
    EXPECT_EQ(answers->heard, (std::vector<std::string>{"1:8:0:1", "2:8:0:1", "3:8:0:1"}));
    ASSERT_EQ(answers->data.size(), 3u);
    // The first answer was asked for by URN and the third by path, so equal pointers prove that
    // both names lead to one record.
    EXPECT_EQ(answers->data[0][0].Get(), answers->data[2][0].Get());
    // Resolved now: the URN is answered at once.
    EXPECT_TRUE(cache->RequestSceneGraph("urn:gem", reply, 4, out));
    EXPECT_EQ(locator->located.size(), 1u);
}

// A reload reads the file again into the record its users hold, answered
// with kind 2.
TEST_F(CacheTest, AReloadFillsTheSameRecordWithTheNewObjectsAndAnswersKindTwo) {
    const std::string path = WriteScene("again.kyf");
    SceneGraphCache::DataList out;
    EXPECT_FALSE(cache->RequestSceneGraph(path.c_str(), reply, 1, out));
    Answer(path);
    messages->DeliverDelayedAndQueued();
    ASSERT_EQ(answers->data.size(), 1u);
    // Holding the record across the reload is what makes the later check meaningful: users keep
    // their pointer and see the new roots through it.
    const SceneGraphCache::DataPointer record = answers->data[0][0];
    const KyObject* before = record->roots[0].Get();
    ASSERT_TRUE(cache->ReloadSceneGraph(record, reply, 9));
    // Sent on the reload category, so the cache refills the existing record instead of treating
    // this as a first load.
    Answer(path, true);
    messages->DeliverDelayedAndQueued();
    ASSERT_EQ(answers->heard.size(), 2u);
    EXPECT_EQ(answers->heard[1], "9:8:2:1");
    EXPECT_EQ(answers->data[1][0].Get(), record.Get());
    ASSERT_EQ(record->roots.size(), 1u);
    EXPECT_NE(record->roots[0].Get(), before);
}

//===--- The service's rules -----------------------------------------===//

TEST_F(EngineLibraries, HandlesCountFromOneAndAFreedOneComesBackFirst) {
    tov::SmartPointer<SceneGraphService> service(new SceneGraphService());
    const SceneGraphService::Roots none;
    // No roots means no scene graph, and 0 is the answer for that, which is why real handles start
    // at 1.
    EXPECT_EQ(service->CreateSceneGraph(none, true, false), 0u);
    auto roots = [] { return SceneGraphService::Roots{KyPointer<KyObject>(new KyNode())}; };
    EXPECT_EQ(service->CreateSceneGraph(roots(), false, false), 1u);
    EXPECT_EQ(service->CreateSceneGraph(roots(), false, false), 2u);
    service->RemoveSceneGraph(1);
    EXPECT_EQ(service->GetSceneGraphByHandle(1), nullptr);
    // The freed 1 is used again before the count moves on to 3, so a handle kept after its removal
    // can come to name another scene graph.
    EXPECT_EQ(service->CreateSceneGraph(roots(), false, false), 1u);
    EXPECT_EQ(service->CreateSceneGraph(roots(), false, false), 3u);
    // The service still holds scene graphs at this point, so it is shut down before the fixture
    // closes the engine.
    service->OnShutdown();
}

// Angles are in degrees. With a sine of 1 and a cosine of 0, the lower two rows are (0, cos, -sin)
// and (0, sin, cos), so the sign of the -1 fixes the direction of the turn.
TEST(SceneGraphService, RotationOfNinetyAboutXGivesTheRowsOfTheRule) {
    const KyMatrix3 r = SceneGraphService::RotationOfAngles(90.0f, 0.0f, 0.0f);
    const float rows[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    // The tolerance is needed because the float cosine of 90 degrees comes out very small rather
    // than exactly zero.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.m[i][j], rows[i][j], 1e-6f) << i << "," << j;
}

TEST(SceneGraphService, TheMeshUpdateFilterSetsBitOneAndMovesBitEightToFour) {
    EXPECT_EQ(SceneGraphService::FilterMeshUpdateFlags(0x00), 0x01);
    // 0x0A is 0x08 and 0x02: the 0x08 becomes 0x04, the 0x02 is dropped and 0x01 is added, giving
    // 0x05. The last row shows that the higher bits 0x30 pass through unchanged.
    EXPECT_EQ(SceneGraphService::FilterMeshUpdateFlags(0x0A), 0x05);
    EXPECT_EQ(SceneGraphService::FilterMeshUpdateFlags(0x02), 0x01);
    EXPECT_EQ(SceneGraphService::FilterMeshUpdateFlags(0x30), 0x31);
}

TEST(SceneGraphMessages, AHandleMessageStreamsTheEntityIdThenTheHandle) {
    tov::SmartPointer<SceneGraphAddedMessage> message(new SceneGraphAddedMessage());
    message->SetHandle(7);
    tov::DataStream stream;
    message->ToStream(stream);
    // Fatal on purpose: the comparison below reads 12 bytes starting at byte 8, which needs all 20
    // to be there.
    ASSERT_EQ(stream.GetSize(), 20u);
    // Eight zero bytes for the id, since no entity was set, then the handle 7 as four bytes,
    // lowest first. The 8 bytes in front of these are not compared.
    const uint8_t expected[12] = {0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0};
    EXPECT_EQ(std::memcmp(stream.GetBuffer() + 8, expected, sizeof(expected)), 0);
    stream.Seek(0);
    tov::SmartPointer<SceneGraphAddedMessage> back(new SceneGraphAddedMessage());
    ASSERT_TRUE(back->FromStream(stream));
    EXPECT_EQ(back->GetHandle(), 7u);
    // An id of zero reads back as no entity.
    EXPECT_EQ(back->GetEntity(), nullptr);
}

}  // namespace
