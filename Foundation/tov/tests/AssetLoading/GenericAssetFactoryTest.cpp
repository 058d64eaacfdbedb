// The generic file factory's load steps, called directly as the manager would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AssetLoadingHarness.h"
#include "tov/Assets/Loading/GenericAssetFactory.h"
#include "tov/Assets/Loading/GenericAssetLoadResponse.h"
#include "tov/Files/File.h"

using namespace assetloadtest;

namespace {

constexpr tov::Category kCategory{tov::Category::kUsagePrivate, 0x0AB, 0x07F30002};

// flag3 goes in as the last constructor argument and comes back through the response's GetFlag.
tov::SmartPointer<tov::AssetLoadRequest> Request(const std::string& urn, const std::string& path,
                                                 bool flag3 = false) {
    return new tov::AssetLoadRequest(urn.c_str(), kCategory, path.c_str(), true, false, flag3);
}

// The response stays null when the limit runs out before a done answer, so the tests assert it
// before they read it.
struct Loaded {
    std::vector<int32_t> steps;
    tov::SmartPointer<tov::GenericAssetLoadResponse> response;
};

// Calls LoadAsset until it answers done (at most `limit` calls).
Loaded LoadToEnd(tov::GenericAssetFactory& factory, tov::AssetLoadRequest* request,
                 int limit = 100) {
    Loaded loaded;
    for (int call = 0; call < limit; ++call) {
        tov::AssetLoadResponsePtr response;
        // No manager is passed: these tests drive the factory alone, and each call stands for one
        // turn the manager would give the request.
        const int32_t step = factory.LoadAsset(nullptr, request, &response);
        loaded.steps.push_back(step);
        if (step == tov::kAssetLoadDone) {
            loaded.response = tov::QueryInterfaceAs<tov::GenericAssetLoadResponse>(response.Get());
            break;
        }
    }
    return loaded;
}

// The marker keeps a response without a buffer apart from one with an empty buffer; an appended
// zero is part of the returned string.
std::string Bytes(const tov::GenericAssetLoadResponse* response) {
    if (response->GetData() == nullptr) return "<null>";
    return std::string(reinterpret_cast<const char*>(response->GetData()), response->GetDataSize());
}

TEST(GenericAssetFactory, ReadsFilesInChunksAndAnswersTheirBytes) {
    struct Case {
        const char* name;
        const char* contents;  // null: no such file
        bool appendNul;
        uint32_t maxReadSize;
        std::vector<int32_t> steps;
        int32_t result;
        std::string bytes;
    };
    const std::string ten = "0123456789";
    // In steps, 1 is done and 2 is progress; result 9 is loaded and 3 is a failed open. Ten bytes
    // in chunks of four are read as 4, 4 and 2, hence {2, 2, 1}. Eight bytes are read as 4 and 4,
    // hence {2, 1}: the load ends with the chunk that reaches the file's size, without a further
    // empty read. The appended zero costs no step.
    const Case cases[] = {
        {"whole file with its zero",
         "0123456789",
         true,
         tov::GenericAssetFactory::kReadWholeFile,
         {1},
         9,
         ten + std::string(1, '\0')},
        {"whole file without a zero",
         "0123456789",
         false,
         tov::GenericAssetFactory::kReadWholeFile,
         {1},
         9,
         ten},
        {"empty file",
         "",
         true,
         tov::GenericAssetFactory::kReadWholeFile,
         {1},
         9,
         std::string(1, '\0')},
        {"chunks of four", "0123456789", true, 4, {2, 2, 1}, 9, ten + std::string(1, '\0')},
        {"chunks that end exactly", "01234567", false, 4, {2, 1}, 9, "01234567"},
        {"missing file", nullptr, true, tov::GenericAssetFactory::kReadWholeFile, {1}, 3, "<null>"},
    };
    TempFiles files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the file name, so names must differ and be valid in a path.
        // "absent" is never written, which makes its open fail.
        const std::string path =
            c.contents != nullptr ? files.Write(c.name, c.contents) : files.Path("absent");
        tov::SmartPointer<tov::GenericAssetFactory> factory =
            new tov::GenericAssetFactory(c.appendNul, c.maxReadSize);
        tov::SmartPointer<tov::AssetLoadRequest> request = Request("urn:x", path, true);
        Loaded loaded = LoadToEnd(*factory, request);
        EXPECT_EQ(loaded.steps, c.steps);
        ASSERT_NE(loaded.response, nullptr);
        EXPECT_EQ(loaded.response->GetResult(), c.result);
        EXPECT_EQ(Bytes(loaded.response), c.bytes);
        // For the missing file, bytes holds the six-character marker, not data, so the expected
        // size is given as 0. The empty file still has size 1 because of its appended zero.
        EXPECT_EQ(loaded.response->GetDataSize(), c.contents != nullptr ? c.bytes.size() : 0u);
        EXPECT_STREQ(loaded.response->GetLocation().c_str(), path.c_str());
        EXPECT_TRUE(loaded.response->GetFlag());  // the request's flag3
        // A finished load, failed or not, must give up its pending entry.
        EXPECT_EQ(factory->GetPendingCount(), 0u);
    }
}

TEST(GenericAssetFactory, ASecondRequestForAFileBeingReadWaitsOnceThenLoadsOnItsOwn) {
    TempFiles files;
    const std::string path = files.Write("shared", "abcdefgh");
    // With chunks of four, the eight-byte file needs two calls, which leaves the first load half
    // done when the second request arrives.
    tov::SmartPointer<tov::GenericAssetFactory> factory = new tov::GenericAssetFactory(true, 4);
    tov::SmartPointer<tov::AssetLoadRequest> first = Request("urn:first", path);
    tov::SmartPointer<tov::AssetLoadRequest> second = Request("urn:second", path);

    tov::AssetLoadResponsePtr unused;
    EXPECT_EQ(factory->LoadAsset(nullptr, first, &unused), tov::kAssetLoadProgress);
    EXPECT_EQ(factory->LoadAsset(nullptr, second, &unused), tov::kAssetLoadWait);
    // The first load has to end before the second is run on; its opening chunk was read above, so
    // a single step remains.
    Loaded a = LoadToEnd(*factory, first);
    Loaded b = LoadToEnd(*factory, second);
    EXPECT_EQ(a.steps, (std::vector<int32_t>{1}));
    // The second request starts from the beginning with its own two chunks and takes nothing over
    // from the first.
    EXPECT_EQ(b.steps, (std::vector<int32_t>{2, 1}));
    ASSERT_NE(a.response, nullptr);
    ASSERT_NE(b.response, nullptr);
    // Equal bytes in different buffers: each response has its own copy of the file.
    EXPECT_NE(a.response->GetData(), b.response->GetData());
    EXPECT_EQ(Bytes(a.response), Bytes(b.response));
    EXPECT_STREQ(b.response->GetURN().c_str(), "urn:second");
}

// A failed open must not leave its reservation behind: later requests for the
// same path would otherwise wait for it for ever.
TEST(GenericAssetFactory, AFailedOpenLeavesNothingPendingForThatPath) {
    TempFiles files;
    const std::string path = files.Path("late");
    // Both requests must go through this one factory, since a reservation left behind would live
    // in it.
    tov::SmartPointer<tov::GenericAssetFactory> factory =
        new tov::GenericAssetFactory(true, tov::GenericAssetFactory::kReadWholeFile);
    tov::SmartPointer<tov::AssetLoadRequest> early = Request("urn:early", path);
    Loaded missing = LoadToEnd(*factory, early);
    ASSERT_NE(missing.response, nullptr);
    EXPECT_EQ(missing.response->GetResult(), tov::kAssetLoadOpenFailed);

    // Creates the file at the very path that just failed, because Write and Path build the same
    // path from the same name.
    files.Write("late", "now here");
    tov::SmartPointer<tov::AssetLoadRequest> later = Request("urn:later", path);
    Loaded found = LoadToEnd(*factory, later);
    EXPECT_EQ(found.steps, (std::vector<int32_t>{1}));
    ASSERT_NE(found.response, nullptr);
    EXPECT_EQ(found.response->GetResult(), tov::kAssetLoadLoaded);
}

// A file that promises more bytes than it delivers (it shrank after its size
// was taken, or the device fails).
class ShrunkFile : public tov::File {
public:
    // The counter belongs to the caller and is raised on destruction, which is how the test sees
    // the file being closed.
    ShrunkFile(uint32_t claimed, uint32_t delivered, int* closed)
        : m_claimed(claimed), m_left(delivered), m_closed(closed) {}
    ~ShrunkFile() override { ++*m_closed; }
    bool IsGood() const override { return true; }
    // Claims success without moving anything; the bytes left only ever go down.
    bool Seek(int64_t, int32_t) override { return true; }
    uint32_t GetSize() override { return m_claimed; }
    // Hands out what is left, then 0 for every later call. With 10 bytes delivered and reads of 8,
    // the answers are 8, 2 and 0, while GetSize goes on claiming 100.
    uint32_t RawRead(void* buffer, uint32_t count) override {
        const uint32_t n = count < m_left ? count : m_left;
        std::memset(buffer, 'x', n);
        m_left -= n;
        return n;
    }
    uint32_t RawWrite(const void*, uint32_t) override { return 0; }

private:
    uint32_t m_claimed;
    uint32_t m_left;
    int* m_closed;
};

// A global, because the hook is a plain function and has no other way to reach a counter.
int g_closed = 0;
// Ignores the path, so the request can name a file that does not exist. Whoever opens the file has
// to destroy it.
tov::File* OpenShrunkFile(const char*, int32_t, uint32_t, bool) {
    return new ShrunkFile(100, 10, &g_closed);
}

TEST(GenericAssetFactory, AStalledReadEndsAsAFailedLoadAndClosesItsFile) {
    // Starts from zero again, as the global keeps its value when the test is repeated in one
    // process.
    g_closed = 0;
    const tov::File::GetFileHook previous = tov::File::GetGetFileHook();
    tov::File::SetGetFileHook(&OpenShrunkFile);
    tov::SmartPointer<tov::GenericAssetFactory> factory = new tov::GenericAssetFactory(true, 8);
    tov::SmartPointer<tov::AssetLoadRequest> request = Request("urn:shrunk", "any");
    Loaded loaded = LoadToEnd(*factory, request);
    // Put back before the first assertion: a failed ASSERT leaves the test at once, and later
    // tests would then open shrunk files.
    tov::File::SetGetFileHook(previous);

    // Two chunks of 8 bytes, then the file has nothing left: failed, not "progress".
    EXPECT_EQ(loaded.steps, (std::vector<int32_t>{2, 2, 1}));
    ASSERT_NE(loaded.response, nullptr);
    EXPECT_EQ(loaded.response->GetResult(), tov::kAssetLoadOpenFailed);
    // The ten bytes that did arrive are not handed out as a partial result.
    EXPECT_EQ(loaded.response->GetDataSize(), 0u);
    // Checked while the factory is still alive, so it is the end of the load that closes the file,
    // not the factory's destruction.
    EXPECT_EQ(g_closed, 1);
    EXPECT_EQ(factory->GetPendingCount(), 0u);
}

}  // namespace
