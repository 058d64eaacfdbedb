// The game parameters of a playing sound's attenuation: each instance
// follows them for its own game object while it lives, and leaves no
// subscription behind.
#include <gtest/gtest.h>

#include "CapturedTone.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/objects/ActorNode.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/PositioningItems.h"

namespace {

// Plays a sound whose attenuation is driven by game parameters and checks that the instance's
// positioning copy follows them. The bank supplies three curves, the fixture registers two game
// objects, and each change goes through SetGameParameter, which renders before Driven reads the
// copy back. The test's rows build on one another, since a value set in one still holds in the
// next. The subscription count taken before the play is compared again once the instance has gone.
constexpr AuGameObjectID kAttenuationRtpcObject = 21;
constexpr AuGameObjectID kOtherRtpcObject = 22;
constexpr AuUniqueID kSpreadRtpc = 501;
constexpr AuUniqueID kFocusRtpc = 502;

// Ids 13 and 14 follow a game parameter each; 20 is not one the copy keeps.
bankgen::BankDescription AttenuationRtpcBank() {
    using bankgen::AttenuationEntry;
    using bankgen::CurvePoint;
    // Only the entries are replaced; the rest of the falloff attenuation stays as made. The curves
    // run straight between their points: 5 on the first gives 50, and 0.5 on the second gives
    // 37.5.
    bankgen::AttenuationDescription attenuation = bankgen::FalloffAttenuation();
    attenuation.entries = {
        AttenuationEntry{0, kSpreadRtpc, 13, 0, {CurvePoint{0.0f, 0.0f}, CurvePoint{10.0f, 100.0f}}},
        AttenuationEntry{0, kFocusRtpc, 14, 0, {CurvePoint{0.0f, 50.0f}, CurvePoint{1.0f, 25.0f}}},
        AttenuationEntry{0, kFocusRtpc, 20, 0, {CurvePoint{0.0f, 7.0f}, CurvePoint{1.0f, 8.0f}}},
    };
    return bankgen::MakeAttenuatedBank(attenuation, "AttenuationRtpcs");
}

class InstanceAttenuationRtpcs : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        StartWithBank(AttenuationRtpcBank(), kAttenuationRtpcObject);
        ASSERT_EQ(AU::SoundEngine::RegisterGameObj(kOtherRtpcObject, "other"), AU_Success);
    }
    // The copy's two driven parameters, read under the lock.
    static void Driven(const CAuPlaybackInstance& instance, float& spread, float& focus) {
        tov::ScopedLock guard(AuGlobalLock());
        const CAuPositioningRecord* copy = instance.PositioningCopy();
        // A failed assertion leaves only this helper, so with a null copy the caller's spread and
        // focus keep their earlier values.
        ASSERT_NE(copy, nullptr);
        spread = copy->drivenParams[0];
        focus = copy->drivenParams[1];
    }
    void SetGameParameter(AuUniqueID rtpc, float value, AuGameObjectID object) {
        ASSERT_EQ(AU::SoundEngine::SetRTPCValue(rtpc, value, object), AU_Success);
        AU::SoundEngine::RenderAudio();
        Render(1);
    }
};

TEST_F(InstanceAttenuationRtpcs, AnInstanceFollowsItsAttenuationsGameParametersUntilItEnds) {
    const uint32_t before = g_pRTPCMgr->NumSubscriptions();
    SetGameParameter(kSpreadRtpc, 5.0f, AU_INVALID_GAME_OBJECT);
    Post(bankgen::kAttenuatedEvent);
    Render(1);
    CAuPlaybackInstance* instance = CAuUpperEngine::First();
    ASSERT_NE(instance, nullptr);
    // The third is the entry with id 20, which is subscribed although neither field read by Driven
    // comes from it.
    EXPECT_EQ(g_pRTPCMgr->NumSubscriptions(), before + 3) << "one per parameter it drives";

    float spread = 0.0f;
    float focus = 0.0f;
    Driven(*instance, spread, focus);
    EXPECT_FLOAT_EQ(spread, 50.0f) << "the value set before the play";
    EXPECT_FLOAT_EQ(focus, 50.0f) << "the default";

    struct Row {
        const char* what;
        AuUniqueID rtpc;
        float value;
        AuGameObjectID object;
        float spread;
        float focus;
    };
    // An object's own value wins over the global one. The second row would give a spread of 100 if
    // object 22's value leaked in, and the last would give 80 if the global 8 replaced the
    // object's 2.
    const Row rows[] = {
        {"global change", kFocusRtpc, 0.5f, AU_INVALID_GAME_OBJECT, 50.0f, 37.5f},
        {"another object's value", kSpreadRtpc, 10.0f, kOtherRtpcObject, 50.0f, 37.5f},
        {"its own object's value", kSpreadRtpc, 2.0f, kAttenuationRtpcObject, 20.0f, 37.5f},
        {"global, held by the object's own", kSpreadRtpc, 8.0f, AU_INVALID_GAME_OBJECT, 20.0f,
         37.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetGameParameter(row.rtpc, row.value, row.object);
        Driven(*instance, spread, focus);
        EXPECT_FLOAT_EQ(spread, row.spread);
        EXPECT_FLOAT_EQ(focus, row.focus);
    }

    AU::SoundEngine::StopAll();
    AU::SoundEngine::RenderAudio();
    Render(4);
    EXPECT_EQ(CAuUpperEngine::Count(), 0u);
    EXPECT_EQ(g_pRTPCMgr->NumSubscriptions(), before);
}

}  // namespace
