// The menus' song preview and the ramped audio parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Application/Win32/session/audio/AudioParameterRamps.h"
#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/songs/SongPreview.h"
#include "tov/Log/Logger.h"

namespace {

using Strings = std::vector<std::string>;

// Records the calls; LoadBank answers as told and may call back at once
// from another thread, as the engine's bank thread can.
class FakeAudio : public AudioService {
    // Pairs with TOV_IMPLEMENT_CLASS below, which stands outside the unnamed namespace; that is
    // why the namespace is closed and opened again around it.
    TOV_DECLARE_CLASS(FakeAudio, 0xE0F26C20)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Notes the call, then either runs the callback before returning or keeps it for AnswerLoad.
    // The return value is loadAnswer in both cases, so a test can combine any answer with either
    // timing.
    int32_t LoadBank(const char* bankName, BankCallback callback, void* cookie) override {
        calls.push_back(std::string("load ") + bankName);
        if (callBackAtOnce) {
            // The join holds this call until the callback has finished. A caller that kept a lock
            // which the callback needs would hang here, so the test fails by never ending.
            std::thread bankThread([&] { callback(bankName, 0, cookie); });
            bankThread.join();
        } else {
            // Only one load is kept: a second one replaces the first. The name is copied into a
            // string, since the caller's pointer need not last until the answer.
            pending = {callback, cookie, bankName};
        }
        return loadAnswer;
    }
    bool UnloadBank(const char* bankName, BankCallback) override {
        calls.push_back(std::string("unload ") + bankName);
        return true;
    }
    uint32_t PostEvent(const char* eventName, uint32_t, EventCallback, void*) override {
        calls.push_back(std::string("post ") + eventName);
        return 1;
    }
    // The position is in milliseconds, while the phrase times from the services are in seconds.
    void SeekOnEvent(const char* eventName, int32_t positionMs) override {
        calls.push_back(std::string("seek ") + eventName + " " + std::to_string(positionMs));
    }
    // The parameter calls leave no note, so the list holds just banks, events and seeks.
    bool SetGlobalRTPC(const char*, float) override { return true; }
    bool SetRTPC(const char*, float) override { return true; }
    bool GetGlobalRTPC(const char*, float&) override { return false; }
    bool GetPlayPosition(uint32_t, int32_t&) override { return false; }

    // Delivers the kept callback on the calling thread with result 0. Clearing it afterwards makes
    // a second call do nothing.
    void AnswerLoad() {
        if (pending.callback != nullptr) pending.callback(pending.bank.c_str(), 0, pending.cookie);
        pending = {};
    }

    Strings calls;
    int32_t loadAnswer = kBankLoadStarted;
    bool callBackAtOnce = false;
    struct {
        BankCallback callback = nullptr;
        void* cookie = nullptr;
        std::string bank;
    } pending;
};

}  // namespace

TOV_IMPLEMENT_CLASS(FakeAudio, AudioService)

namespace {

class Services : public ITQPreviewServices {
public:
    AudioService* GetAudioService() override { return &audio; }
    // Times follow from the indices, so a test can foresee the seek: phrases 2 to 3 run from 20.0
    // to 35.0 seconds. With phrases off, the call fails and leaves both times as they were.
    bool GetPhraseTimes(const tov::utf8string&, int32_t start, int32_t end, float& startTime,
                        float& endTime) override {
        if (!phrases) return false;
        startTime = 10.0f * float(start);
        endTime = 10.0f * float(end) + 5.0f;
        return true;
    }
    FakeAudio audio;
    bool phrases = true;
};

class Preview : public testing::Test {
protected:
    // Takes the notes and leaves the list empty, so each check sees just the calls made since the
    // last one.
    Strings TakeCalls() {
        Strings calls;
        calls.swap(services.audio.calls);
        return calls;
    }
    // Must stay above the preview: members are built in this order and destroyed in reverse, so
    // the services exist for the preview's whole life.
    Services services;
    TQSongPreview preview{services};
};

TEST_F(Preview, WaitsHalfASecondLoadsTheBankAndPlaysFromThePhrase) {
    preview.Request("Song1", "ID1", 2, 3);
    EXPECT_EQ(TakeCalls(), (Strings{"post Stop_30SecPreview"})) << "a request stops first";
    EXPECT_EQ(preview.GetState(), TQSongPreview::kRequested);
    // The delay is half a second: 0.3 leaves 0.2 to wait, and the second 0.3 passes it, so the
    // load is asked for in that same update.
    preview.Update(0.3f);
    EXPECT_TRUE(TakeCalls().empty());
    preview.Update(0.3f);
    EXPECT_EQ(TakeCalls(), (Strings{"load Song_Song1.bnk"}));
    EXPECT_EQ(preview.GetState(), TQSongPreview::kBankLoading);
    preview.Update(0.016f);
    EXPECT_TRUE(TakeCalls().empty()) << "waits for the bank";
    // The answer only changes the state. The event is posted by the next Update, not from within
    // the callback.
    services.audio.AnswerLoad();
    EXPECT_EQ(preview.GetState(), TQSongPreview::kBankLoaded);
    preview.Update(0.016f);
    // The seek comes after the post, as it acts on an event that is playing. Phrase 2 starts at
    // 20.0 seconds, hence 20000.
    EXPECT_EQ(TakeCalls(), (Strings{"post Play_30Sec_Song1", "seek Play_30Sec_Song1 20000"}));
    EXPECT_EQ(preview.GetState(), TQSongPreview::kPlaying);
}

TEST_F(Preview, ABankLoadedAlreadyPlaysInTheSameFrameFromTheStartWithoutPhrases) {
    // With this answer the preview waits for no callback: the kept one is never delivered here,
    // and the event is still posted within the same Update.
    services.audio.loadAnswer = kBankAlreadyLoaded;
    // An empty id with phrases of -1 asks for no phrase, so no seek follows the post.
    preview.Request("Song1", "", -1, -1);
    TakeCalls();
    preview.Update(0.5f);
    EXPECT_EQ(TakeCalls(), (Strings{"load Song_Song1.bnk", "post Play_30Sec_Song1"}));
    EXPECT_EQ(preview.GetState(), TQSongPreview::kPlaying);

    // A phrase whose times are missing still seeks, to the start.
    services.phrases = false;
    preview.Request("Song2", "ID2", 0, 1);
    preview.Update(0.5f);
    const Strings calls = TakeCalls();
    // Calling back() on an empty list is undefined, so the test stops here if nothing was called.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "seek Play_30Sec_Song2 0");
}

TEST_F(Preview, TheBankCallbackMayComeWhileTheServiceAnswersTheLoad) {
    // The callback takes the preview's lock on its own thread while the load
    // is still in the service: the preview must not hold it then.
    services.audio.callBackAtOnce = true;
    preview.Request("Song1", "", -1, -1);
    preview.Update(0.5f);
    // The callback reports the end before LoadBank has returned "started". The preview must not
    // set its state back to loading on that return, or it would wait for an answer that has
    // already come.
    EXPECT_EQ(preview.GetState(), TQSongPreview::kBankLoaded) << "its end was not lost";
    preview.Update(0.016f);
    EXPECT_EQ(preview.GetState(), TQSongPreview::kPlaying);
}

TEST_F(Preview, AnUnknownBankIsAskedForEveryFrame) {
    services.audio.loadAnswer = kBankUnknown;
    preview.Request("Nowhere", "", -1, -1);
    TakeCalls();
    // The default logger prints to standard output; an application test run
    // before this one may have left its own.
    tov::DestroyLogger();
    testing::internal::CaptureStdout();
    // Each frame is as long as the whole delay, but the repeats don't depend on that: the delay
    // stays at 0 after the first refusal.
    for (int frame = 0; frame < 3; ++frame) preview.Update(0.5f);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(TakeCalls(),
              (Strings{"load Song_Nowhere.bnk", "load Song_Nowhere.bnk", "load Song_Nowhere.bnk"}));
    // The retry is kept, but said once.
    const std::string line = "does not know Song_Nowhere.bnk";
    const size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    // Searching on from one past the first hit finds a second copy of the line if there is one.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
    EXPECT_EQ(preview.GetState(), TQSongPreview::kRequested);
    // The state stays at requested with no time left to wait, so the next Update asks for the bank
    // again.
    EXPECT_EQ(preview.GetDelay(), 0.0f);
}

// A request always stops the preview first; whether it also unloads depends on how far the
// previous one came.
TEST_F(Preview, ASecondRequestUnloadsOnlyABankWhoseLoadHadStarted) {
    preview.Request("Song1", "", -1, -1);
    preview.Request("Song2", "", -1, -1);
    EXPECT_EQ(TakeCalls(), (Strings{"post Stop_30SecPreview", "post Stop_30SecPreview"}))
        << "the first never loaded";
    // Starts the load of Song2 but leaves it unanswered. A load under way counts as started, so
    // the next request unloads that bank too.
    preview.Update(0.5f);
    preview.Request("Song3", "", -1, -1);
    EXPECT_EQ(TakeCalls(),
              (Strings{"load Song_Song2.bnk", "post Stop_30SecPreview", "unload Song_Song2.bnk"}));
    // This is Song2's callback arriving while Song3 waits. Were it taken for Song3's, the preview
    // would play a bank that has not been loaded.
    services.audio.AnswerLoad();
    EXPECT_EQ(preview.GetState(), TQSongPreview::kRequested) << "a late answer of the old one";
    preview.Stop();
    EXPECT_EQ(preview.GetState(), TQSongPreview::kIdle);
    // An idle preview has a delay of -1, which keeps it apart from a request whose delay has run
    // down to 0.
    EXPECT_EQ(preview.GetDelay(), -1.0f);
}

// The values a ramp applies, in order.
std::vector<float> s_applied;
// Apply has no argument for a context, so the values go into a variable shared by the tests; each
// clears it before use.
void Apply(const char*, float value) {
    s_applied.push_back(value);
}

TEST(AudioParameterRamps, RateAndTimeRampsReachTheirTargetAndThenRest) {
    // At rate 2 a frame of 0.125 s moves the value by 0.25, so going from 0 to 1 takes 4 frames.
    // Over 2 s the same way takes 2 / 0.125 = 16 frames.
    const struct {
        const char* name;
        TQAudioParameterRamps::Ramp ramp;
        int framesToTarget;  // of 0.125 s
    } rows[] = {
        {"rate 2", {2.0f, 2.0f, 0.0f, 0.0f}, 4},
        {"time 2 s", {0.0f, 0.0f, 2.0f, 2.0f}, 16},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TQAudioParameterRamps ramps(&Apply);
        ramps.AddRamp("Music", row.ramp);
        s_applied.clear();
        ramps.SetStoredValue("Music", 0.0f);
        EXPECT_EQ(s_applied, std::vector<float>{0.0f}) << "the first value is applied at once";
        ramps.SetStoredValue("Music", 1.0f);
        // Three frames more than needed: a ramp that went on applying its target would leave extra
        // values in the list.
        for (int frame = 0; frame < row.framesToTarget + 3; ++frame) ramps.Update(0.125f);
        ASSERT_EQ(int(s_applied.size()), 1 + row.framesToTarget) << "resting once there";
        // Entry 0 is the value applied at once, so entry 1 is the first step: 0.25 for the rate,
        // 0.0625 for the time.
        EXPECT_NEAR(s_applied[1], 1.0f / float(row.framesToTarget), 1e-6f);
        EXPECT_EQ(s_applied.back(), 1.0f);

        // Falling back at the same pace; a reset applies the next value at once.
        s_applied.clear();
        ramps.SetStoredValue("Music", 0.0f);
        ramps.Update(0.125f);
        // One step down from 1: 0.75 for the rate, 0.9375 for the time.
        EXPECT_NEAR(s_applied.back(), 1.0f - 1.0f / float(row.framesToTarget), 1e-6f);
        // Without the reset, 0.25 would only be a new target to move towards.
        ramps.Reset("Music");
        ramps.SetStoredValue("Music", 0.25f);
        EXPECT_EQ(s_applied.back(), 0.25f);
    }
}

TEST(AudioParameterRamps, AParameterWithoutARampIsAppliedAtOnce) {
    TQAudioParameterRamps ramps(&Apply);
    s_applied.clear();
    ramps.SetStoredValue("GateTime", 0.5f);
    ramps.SetStoredValue("GateTime", 0.5f);
    ramps.Update(1.0f);
    // The same value set twice is applied twice, and Update adds nothing for a parameter that has
    // no ramp.
    EXPECT_EQ(s_applied, (std::vector<float>{0.5f, 0.5f}));
    // Neither a rate nor a time: the value stays where it was applied.
    ramps.AddRamp("Still", {});
    ramps.SetStoredValue("Still", 1.0f);
    ramps.SetStoredValue("Still", 2.0f);
    ramps.Update(1.0f);
    // The first value is applied at once, as with other ramps. The second is only stored as a
    // target, and with no rate or time nothing moves towards it.
    EXPECT_EQ(s_applied.back(), 1.0f);
}

}  // namespace
