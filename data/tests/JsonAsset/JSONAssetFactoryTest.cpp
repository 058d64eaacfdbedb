// The JSON asset factory: one call opens, reads, parses and answers; and JSON
// documents loaded as assets through the manager's loader thread.
#include <gtest/gtest.h>

#include <string>

#include "Foundation/tov/tests/AssetLoading/AssetLoadingHarness.h"
#include "data/json/JSON.h"
#include "data/tests/Support/JsonEnvironment.h"
#include "data/json/JSONAssetFactory.h"

using namespace assetloadtest;

namespace {

// Each request carries this category, and the response must hand the same one back.
constexpr tov::Category kCategory{tov::Category::kUsagePrivate, 0x0AB, 0x07F30005};

// The urn and the path vary independently, which lets two requests with different urns point at
// the same file.
tov::SmartPointer<tov::AssetLoadRequest> Request(const std::string& urn, const std::string& path) {
    return new tov::AssetLoadRequest(urn.c_str(), kCategory, path.c_str(), true, false, false);
}

// Gives null both for a response of another class and for a JSON response without a root, so the
// tests can call it on failed loads too.
JSONValuePtr RootOf(tov::AssetLoadResponse* response) {
    auto* json = tov::QueryInterfaceAs<JSONFactory::Response>(response);
    return json != nullptr ? json->GetRoot() : nullptr;
}

TEST(JSONFactory, AnswersEachDocumentInOneCall) {
    struct Case {
        const char* name;
        const char* contents;  // null: no such file
        int32_t result;
        int32_t rootType;  // -1: no root
    };
    // Result 9 goes with a document that produced a root, 6 with a file that was found but not
    // parsed, and 1 with a file that does not exist. An empty file therefore counts as a parse
    // failure, and text after a complete value is no error.
    const Case cases[] = {
        {"object", R"({"song":{"bpm":120},"tags":["a"]})", 9, kJSONTypeObject},
        {"bare number", "42", 9, kJSONTypeNumber},
        {"text after the value", "[1,2] and more", 9, kJSONTypeArray},
        {"invalid", R"({"song": )", 6, -1},
        {"empty", "", 6, -1},
        {"missing", nullptr, 1, -1},
    };
    TempFiles files;
    tov::SmartPointer<JSONFactory> factory = new JSONFactory();
    EXPECT_EQ(factory->GetThreadSafety(), tov::kAssetFactoryLoaderThreadOnly);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            c.contents != nullptr ? files.Write(c.name, c.contents) : files.Path("absent");
        tov::SmartPointer<tov::AssetLoadRequest> request = Request("urn:doc", path);
        tov::AssetLoadResponsePtr response;
        // A failed load is also finished in this one call: the return value is kAssetLoadDone in
        // all six cases, and success or failure shows only in the response's result.
        EXPECT_EQ(factory->LoadAsset(nullptr, request, &response), tov::kAssetLoadDone);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->GetClassID(), JSONFactory::Response::kClassID);
        EXPECT_EQ(response->GetResult(), c.result);
        EXPECT_STREQ(response->GetURN().c_str(), "urn:doc");
        EXPECT_STREQ(response->GetLocation().c_str(), path.c_str());
        EXPECT_TRUE(response->GetResponseCategory() == kCategory);
        JSONValuePtr root = RootOf(response);
        EXPECT_EQ(root != nullptr ? root->GetType() : -1, c.rootType);
        // Nothing may stay registered as under way, after failures as well, since a leftover entry
        // could make a later load of the same request wait.
        EXPECT_EQ(factory->GetPendingCount(), 0u);
    }
}

TEST(JSONFactory, WaitsWhileALoadOfTheSameRequestOrFileIsUnderWay) {
    TempFiles files;
    const std::string path = files.Write("doc.json", R"({"n":7})");
    tov::SmartPointer<JSONFactory> factory = new JSONFactory();
    tov::SmartPointer<tov::AssetLoadRequest> request = Request("urn:doc", path);
    tov::AssetLoadResponsePtr response;

    // The request's own load is marked as under way: nothing is read.
    factory->SetPendingLoad(request, new JSONFactory::JSONFactoryData());
    EXPECT_EQ(factory->LoadAsset(nullptr, request, &response), tov::kAssetLoadWait);
    EXPECT_EQ(response, nullptr);
    // Clears the first mark, so the next wait can be caused only by the other request.
    factory->RemovePendingLoad(request);

    // Another request reads the same file: wait once, then load.
    tov::SmartPointer<tov::AssetLoadRequest> other = Request("urn:other", path);
    tov::IAssetResponseData* data = nullptr;
    // The lookup by itself makes the other request count as under way: SetPendingLoad is not
    // called for it, yet the next load of the same file has to wait.
    factory->FindPendingLoad(other, &data);
    EXPECT_EQ(factory->LoadAsset(nullptr, request, &response), tov::kAssetLoadWait);
    // The other request is still registered here and is removed only at the end of the test, so
    // the wait is granted once and does not last until that load finishes.
    EXPECT_EQ(factory->LoadAsset(nullptr, request, &response), tov::kAssetLoadDone);
    int32_t n = 0;
    EXPECT_TRUE(JSONGetIntAtPath("n", RootOf(response), n));
    EXPECT_EQ(n, 7);
    factory->RemovePendingLoad(other);
}

TEST(JSONFactory, DocumentsLoadOnTheLoaderThreadAndReachTheRequester) {
    // Documents are parsed on the loader thread and read on this one, so the test stops here
    // unless the library is in its thread-safe mode.
    ASSERT_TRUE(JSONThreadSafe.load());
    TempFiles files;
    LoadingHarness harness;
    ASSERT_TRUE(harness.Start());
    tov::SmartPointer<JSONFactory> factory = new JSONFactory();
    ASSERT_TRUE(
        tov::AssetFactoryManager::RegisterAssetFactory(LoadingHarness::kResponses, factory));
    // This request is sent with an empty path, so the file has to come from the locator's entry;
    // the location checked below is that file's path.
    harness.locator->Add("urn:manifest", "urn:uuid:m",
                         files.Write("manifest.json", R"({"Entries":{"count":3}})"));

    harness.Send("urn:manifest", "");
    harness.Send("urn:broken", files.Write("broken.json", "{\"a\":"));
    harness.Send("urn:absent", files.Path("absent.json"));
    // No file of this name is written, yet the expected answer is the refusal and not "not found",
    // so the thread rule takes precedence over the missing file.
    harness.Send("urn:main-thread", files.Path("x.json"), false, false);
    // Loading runs on another thread, so all four answers must be in before Find is used; the
    // later checks dereference its result directly.
    ASSERT_TRUE(harness.RunUntilAnswers(4));

    const Answer* manifest = harness.requester->Find("urn:manifest");
    ASSERT_NE(manifest, nullptr);
    EXPECT_EQ(manifest->result, tov::kAssetLoadLoaded);
    EXPECT_EQ(manifest->location, files.Path("manifest.json"));
    int32_t count = 0;
    EXPECT_TRUE(JSONGetIntAtPath("Entries.count", RootOf(manifest->message), count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(harness.requester->Find("urn:broken")->result, tov::kAssetLoadParseFailed);
    EXPECT_EQ(harness.requester->Find("urn:absent")->result, tov::kAssetLoadNotFound);
    EXPECT_EQ(RootOf(harness.requester->Find("urn:absent")->message), nullptr);
    // A loader-thread factory refuses a request that forbids the loader thread.
    EXPECT_EQ(harness.requester->Find("urn:main-thread")->result, tov::kAssetLoadNeedsBackground);

    // The factory was registered through a static call and not through the harness, so the test
    // removes it itself. Getting the same pointer back shows that nothing replaced it meanwhile.
    EXPECT_EQ(tov::AssetFactoryManager::UnregisterAssetFactory(LoadingHarness::kResponses).Get(),
              factory.Get());
}

}  // namespace
