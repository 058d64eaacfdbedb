// The KFM factory's answers on written actor files: every clip, a missing
// clip file, an unreadable actor file, a request of the wrong class, a
// missing actor file, and two clips of one file.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "runtime/tiv/animation/ActorMessages.h"
#include "runtime/tiv/animation/KFMFactory.h"
#include "runtime/tiv/tests/animation/ActorFiles.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"

namespace {

// Runs the factory mostly without a manager: Load steps a fresh one on the calling thread until it
// reports done, checks what holds for success and failure alike (nothing pending, a response of
// the factory's own class, the request's URN) and hands the response to the test. Two things are
// kept apart: the status from LoadAsset says whether the work is finished, while GetResult says
// how it went. Requests passed to Load must carry urn:arm, which it expects back.
class KFMFactoryTest : public fvtest::ActorFiles {
protected:
    KFMFactoryResponse* Load(tov::AssetLoadRequest* request) {
        tov::SmartPointer<KFMFactory> factory(new KFMFactory(nullptr));
        tov::SmartPointer<tov::AssetLoadResponse> response;
        // Starts as in progress so that the loop is entered. Eight steps bound it, so a factory
        // that does not finish fails the check below instead of hanging.
        int32_t status = tov::kAssetLoadProgress;
        for (int step = 0; step < 8 && status != tov::kAssetLoadDone; ++step)
            status = factory->LoadAsset(nullptr, request, &response);
        EXPECT_EQ(status, tov::kAssetLoadDone);
        EXPECT_EQ(factory->GetPendingCount(), 0u);
        factory->Shutdown();
        // Keeps the response alive once the local pointer goes, because the caller gets a plain
        // pointer. That pointer is good until the next Load or the fixture's end.
        last = response;
        EXPECT_NE(response, nullptr);
        if (response == nullptr) return nullptr;
        EXPECT_EQ(response->GetClassID(), KFMFactoryResponse::kClassID);
        EXPECT_EQ(response->GetURN(), "urn:arm");
        return static_cast<KFMFactoryResponse*>(response.Get());
    }
    KFMFactoryResponse* LoadKfm(const std::string& path) {
        tov::SmartPointer<KFMFactoryRequest> request(
            new KFMFactoryRequest("urn:arm", tov::Category(), path.c_str(), false));
        return Load(request);
    }

    tov::SmartPointer<tov::AssetLoadResponse> last;
};

// The manager's count belongs to the main thread while the factory's
// Shutdown and last release come on the loader thread: the factory must take
// no count of it, or the two threads' changes to that count can race and
// the manager is never freed.
TEST_F(KFMFactoryTest, HoldsNoCountOfTheManagerItIsMadeWith) {
    tov::SmartPointer<tov::AssetFactoryManager> manager(new tov::AssetFactoryManager(4, 1, nullptr));
    const int32_t held = manager->GetRefCount();
    tov::SmartPointer<KFMFactory> factory(new KFMFactory(manager));
    EXPECT_EQ(manager->GetRefCount(), held);
    // Captured by reference, so setting it to null gives up the test's own count on this thread. A
    // copy in the lambda would leave the main thread holding the factory.
    std::thread loader([&factory] {
        factory->Shutdown();
        factory = nullptr;
    });
    // The count is compared after the join, when the other thread can no longer change it.
    loader.join();
    EXPECT_EQ(manager->GetRefCount(), held);
}

TEST_F(KFMFactoryTest, AnActorFileGivesATemplateWithEveryClip) {
    KFMFactoryResponse* response = LoadKfm(WriteArm());
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->GetResult(), kKFMLoaded);
    KyActorManager* actor = response->GetTemplate();
    ASSERT_NE(actor, nullptr);
    for (uint32_t id : {animgen::kIdleID, animgen::kWaveID, animgen::kBendID}) {
        SCOPED_TRACE(id);
        EXPECT_NE(actor->GetSequence(id), nullptr);
    }
    // No model yet: the scene-graph service attaches it later.
    EXPECT_EQ(actor->GetModelRoot(), nullptr);
}

TEST_F(KFMFactoryTest, AMissingClipFileGivesEightWithTheOtherClipsLoaded) {
    const std::string kfm = WriteArm();
    // Deleted after writing, so the actor file still lists the clip. The loss is reported in the
    // result but does not cost the template.
    std::filesystem::remove(Path("wave.kf"));
    KFMFactoryResponse* response = LoadKfm(kfm);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->GetResult(), kKFMSequencesMissing);
    KyActorManager* actor = response->GetTemplate();
    ASSERT_NE(actor, nullptr);
    EXPECT_NE(actor->GetSequence(animgen::kIdleID), nullptr);
    EXPECT_EQ(actor->GetSequence(animgen::kWaveID), nullptr);
    EXPECT_NE(actor->GetSequence(animgen::kBendID), nullptr);
}

TEST_F(KFMFactoryTest, TwoClipsOfOneFileBothLoadFromIt) {
    KFMFactoryResponse* response = LoadKfm(WriteArm(true));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->GetResult(), kKFMLoaded);
    KyActorManager* actor = response->GetTemplate();
    ASSERT_NE(actor, nullptr);
    ASSERT_NE(actor->GetSequence(animgen::kIdleID), nullptr);
    ASSERT_NE(actor->GetSequence(animgen::kWaveID), nullptr);
    // The names show that the two ids lead to two different sequences, not twice to the same one
    // in the shared file.
    EXPECT_STREQ(actor->GetSequence(animgen::kIdleID)->GetName().GetText(), "idle");
    EXPECT_STREQ(actor->GetSequence(animgen::kWaveID)->GetName().GetText(), "wave");
}

TEST_F(KFMFactoryTest, FailuresGiveTheirResultsAndNoTemplate) {
    WriteBytes("junk.kfm", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'c', 't', 'o', 'r', '\n'});
    // The rows differ in what is wrong: the plain request points to a good actor file, so its
    // class alone is at fault, and none.kfm is not written at all, which gives the general
    // open-failed result and not a KFM one.
    struct Case {
        const char* name;
        std::string path;
        bool plainRequest;
        int32_t result;
    } cases[] = {
        {"unparsable", Path("junk.kfm"), false, kKFMNotParsed},
        {"plain request", WriteArm(), true, kKFMNotAKFMRequest},
        {"missing file", Path("none.kfm"), false, tov::kAssetLoadOpenFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both branches convert to the base pointer that Load takes, so the factory has to tell
        // the classes apart at run time.
        tov::SmartPointer<tov::AssetLoadRequest> request(
            c.plainRequest ? new tov::AssetLoadRequest("urn:arm", tov::Category(), c.path.c_str(), true,
                                                       false, false)
                           : new KFMFactoryRequest("urn:arm", tov::Category(), c.path.c_str(), false));
        KFMFactoryResponse* response = Load(request);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->GetResult(), c.result);
        EXPECT_EQ(response->GetTemplate(), nullptr);
    }
}

}  // namespace
