// The query calls on a running engine with a 3-D sine playing: each call's
// answer and its refusals, read after the commands that set the values ran.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CapturedTone.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/Query.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/objects/ActorNode.h"
#include "audio/engine/objects/AudioNode.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/FirstSoundBank.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/PositioningItems.h"

namespace {

namespace Query = AU::SoundEngine::Query;
using AU::SoundEngine::GetIDFromString;

constexpr AuGameObjectID kPlaying = 7;    // plays the sine, every value set
constexpr AuGameObjectID kQuiet = 8;      // registered, nothing set
constexpr AuGameObjectID kUnknown = 99;   // never registered
// Serves as both input and answer: the bank's attenuation is built with it, and the positioning
// and radius queries have to return the same number.
constexpr float kRadius = 50.0f;

// The bank items, the setters and the expected answers get their ids through this one function, so
// a name spelled the same way refers to the same thing in all three.
AuUniqueID Id(const char* name) {
    return GetIDFromString(name);
}

// Extends the attenuated bank with what the queries need beyond a playing sound: a state group, a
// parameter default and an effect item. The effect has the same id that the environment setters
// use later.
bankgen::BankDescription QueryBank() {
    bankgen::BankDescription bank =
        bankgen::MakeAttenuatedBank(bankgen::LinearAttenuation(Id("Query_Attenuation"), kRadius));
    bankgen::GameSyncs syncs;
    syncs.stateGroups.push_back(bankgen::StateGroup{Id("Query_Mood"), 0, {}});
    // The default of 12 differs from the global 3 and the object's 6 set in SetUp, so the number a
    // parameter query returns shows which of the three it read.
    syncs.defaults.push_back(bankgen::GameParameterDefault{Id("Query_Gain"), 12.0f});
    bank.gameSyncs = syncs;
    bankgen::EffectDescription room;
    room.id = Id("Query_Room");
    bank.items.push_back(bankgen::EffectItem(room, true));
    return bank;
}

// One row of the table test. The call is stored and not run while the table is built; it runs in
// the loop at the end, so the expectations inside it are reported under that row's name.
struct QueryCase {
    const char* what;
    std::function<AURESULT()> call;
    AURESULT expected;
};

// Builds the same engine state before each test. Both tests compare against the literal numbers in
// SetUp, so a value changed here has to be changed in their expectations too.
class QueryAnswers : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        CapturedEngineTest::SetUp();
        StartWithBank(QueryBank(), kPlaying);
        // kQuiet is registered but gets no values, which separates the answer for an unset value
        // from the refusal for an unknown object. kUnknown must stay unregistered for the
        // AU_IDNotFound rows.
        ASSERT_EQ(AU::SoundEngine::RegisterGameObj(kQuiet, "quiet"), AU_Success);
        namespace SE = AU::SoundEngine;
        // The point 3, 0, 4 is 5 away from the origin. Its x of 3 and orientation x of 1 both
        // differ from what a never-positioned object reports.
        SE::SetPosition(kPlaying, AuSoundPosition{{3.0f, 0.0f, 4.0f}, {1.0f, 0.0f, 0.0f}});
        SE::SetActiveListeners(kPlaying, 5);
        // Three sends let the rows below try an array with room to spare (4), one too short (2)
        // and none at all (0). Query_Room comes first because the rows check the first entry,
        // which is also there when the list is cut to 2.
        const AuEnvironmentValue sends[] = {{Id("Query_Room"), 0.5f}, {11, 0.25f}, {12, 1.0f}};
        SE::SetGameObjectEnvironmentsValues(kPlaying, sends, 3);
        SE::SetGameObjectDryLevelValue(kPlaying, 0.5f);
        // 0.5 is chosen because it does not survive storage exactly, while 1.0 does; the
        // obstruction row checks both.
        SE::SetObjectObstructionAndOcclusion(kPlaying, 1, 0.5f, 1.0f);
        SE::SetState(Id("Query_Mood"), Id("Happy"));
        SE::SetSwitch(Id("Query_Surface"), Id("Gravel"), kPlaying);
        // The global value is 3 and the next call gives kPlaying its own 6, so kQuiet and kUnknown
        // should still read 3.
        SE::SetRTPCValue(Id("Query_Gain"), 3.0f);
        SE::SetRTPCValue(Id("Query_Gain"), 6.0f, kPlaying);
        // The values at the first, second and last places differ (0.5, 0.25, 1.0), so a query that
        // mixed up speakers would fail the rows that read them.
        SE::SetEnvironmentVolumes(Id("Query_Room"),
                                  AuSpeakerVolumes{0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 1.0f});
        SE::BypassEnvironment(Id("Query_Room"), true);
        Post(bankgen::kAttenuatedEvent);
        // Rendering has to come after the setters and the post: the tests expect the values to be
        // readable and the sound to be playing.
        Render(2);
    }
};

TEST_F(QueryAnswers, EachQueryReadsTheEngineAndRefusesWhatItCannotAnswer) {
    const AuUniqueID sound = Id(bankgen::kAttenuatedSound);
    const AuUniqueID event = Id(bankgen::kAttenuatedEvent);
    // These locals receive the answers of the rows and outlive the table, so the stored calls can
    // hold references to them. The rows share them, and what one row writes is still there when
    // the next one runs.
    AuListenerPosition listener{};
    AuSpeakerVolumes volumes{};
    bool flag = false;
    AuUniqueID value = 0;
    float level = 0.0f;
    float second = 0.0f;
    uint32_t count = 0;
    AuSoundPosition position{};
    AuEnvironmentValue sends[4] = {};
    AuObjectInfo infos[4] = {};
    AuPositioningInfo positioning{};
    RTPCValue_type type = RTPCValue_Default;

    // Makes a row for a parameter query. The type is both question and answer: it goes in as the
    // scope asked for and comes back as the scope that supplied the value. For example, kQuiet
    // asked for GameObject gives 3 and Global.
    auto rtpc = [&](auto name, AuGameObjectID object, RTPCValue_type asked, float expected,
                    RTPCValue_type answered) {
        // The arguments are captured by copy because the helper has returned by the time the row
        // runs. Only the shared outputs are held by reference.
        return [=, &level, &type] {
            type = asked;
            const AURESULT result = Query::GetRTPCValue(name, object, level, type);
            EXPECT_EQ(type, answered);
            EXPECT_EQ(level, expected);
            return result;
        };
    };
    auto switchOf = [&](auto group, AuGameObjectID object) {
        return [=, &value] {
            // Cleared first, so that a Gravel left by an earlier row cannot pass for this row's
            // answer.
            value = 0;
            const AURESULT result = Query::GetSwitch(group, object, value);
            // The helper also serves the refused rows, and those have no switch to compare.
            if (result == AU_Success) {
                EXPECT_EQ(value, Id("Gravel"));
            }
            return result;
        };
    };
    auto stateOf = [&](auto group) {
        return [=, &value] {
            const AURESULT result = Query::GetState(group, value);
            EXPECT_EQ(value, Id("Happy"));
            return result;
        };
    };
    // Makes a row for the sends query. The count goes in as the room in the array and comes back
    // as the number of entries: 3 sends into room for 2 gives 2 and AU_PartialSuccess. The rows
    // for a null array and an unregistered object expect the count back as it was.
    auto sendsOf = [&](AuGameObjectID object, uint32_t asked, AuEnvironmentValue* into,
                       uint32_t expected) {
        return [=, &count] {
            count = asked;
            const AURESULT result = Query::GetGameObjectEnvironmentsValues(object, into, count);
            EXPECT_EQ(count, expected);
            // The unregistered row also passes this test, as it expects 4 with a real array. It
            // then reads the entry an earlier row stored, so it must stay after a row that filled
            // the array, and the refusal must leave the array alone.
            if (expected != 0 && into != nullptr) {
                EXPECT_EQ(into[0].environmentId, Id("Query_Room"));
            }
            return result;
        };
    };
    // Makes a row for the node list. A count of 0 with no array asks for the size and gets 1 with
    // AU_PartialSuccess, whereas a count of 2 with no array is refused and stays 2.
    auto objectsOf = [&](auto name, uint32_t asked, AuObjectInfo* into, uint32_t expected) {
        return [=, &count] {
            count = asked;
            const AURESULT result = Query::QueryAudioObjectIDs(name, count, into);
            EXPECT_EQ(count, expected);
            // As with the sends, the rows for an event that is not loaded or has no name compare
            // the entry left by the listing rows before them, so the order of these rows matters.
            if (into != nullptr && expected != 0) {
                EXPECT_EQ(into[0].objectID, sound);
            }
            return result;
        };
    };

    // Rows run from top to bottom and share their outputs, so check what a row leaves behind
    // before moving it or adding one in between.
    const std::vector<QueryCase> cases = {
        {"listener 0 where it starts",
         [&] {
             const AURESULT result = Query::GetListenerPosition(0, listener);
             EXPECT_EQ(listener.front.z, 1.0f);
             EXPECT_EQ(listener.top.y, 1.0f);
             return result;
         },
         AU_Success},
        {"listener 8", [&] { return Query::GetListenerPosition(8, listener); }, AU_InvalidParameter},
        {"listener 0 spatialised",
         [&] {
             // The flag starts false and no earlier row touches it, so true can only come from
             // this query.
             const AURESULT result = Query::GetListenerSpatialization(0, flag, volumes);
             EXPECT_TRUE(flag);
             return result;
         },
         AU_Success},
        {"listener 9 spatialised", [&] { return Query::GetListenerSpatialization(9, flag, volumes); },
         AU_InvalidParameter},
        {"state by id", stateOf(Id("Query_Mood")), AU_Success},
        {"state by narrow name", stateOf("Query_Mood"), AU_Success},
        {"state by wide name", stateOf(L"QUERY_MOOD"), AU_Success},
        {"switch by id", switchOf(Id("Query_Surface"), kPlaying), AU_Success},
        {"switch by narrow name", switchOf("Query_Surface", kPlaying), AU_Success},
        {"switch by wide name", switchOf(L"Query_Surface", kPlaying), AU_Success},
        {"switch of an unregistered object", switchOf(Id("Query_Surface"), kUnknown),
         AU_IDNotFound},
        {"switch without a name", switchOf(static_cast<const char*>(nullptr), kPlaying),
         AU_IDNotFound},
        {"parameter: the object's own", rtpc(Id("Query_Gain"), kPlaying, RTPCValue_GameObject, 6.0f,
                                             RTPCValue_GameObject),
         AU_Success},
        {"parameter: an object without its own reads the global",
         rtpc("Query_Gain", kQuiet, RTPCValue_GameObject, 3.0f, RTPCValue_Global), AU_Success},
        {"parameter: an unregistered object reads the global",
         rtpc(L"Query_Gain", kUnknown, RTPCValue_GameObject, 3.0f, RTPCValue_Global), AU_Success},
        {"parameter: the global", rtpc(Id("Query_Gain"), kPlaying, RTPCValue_Global, 3.0f,
                                       RTPCValue_Global),
         AU_Success},
        {"parameter: the default", rtpc(Id("Query_Gain"), kPlaying, RTPCValue_Default, 12.0f,
                                        RTPCValue_Default),
         AU_Success},
        {"parameter the engine does not know",
         rtpc(Id("Query_Nowhere"), kPlaying, RTPCValue_GameObject, 0.0f, RTPCValue_Unavailable),
         AU_Success},
        {"parameter without a name",
         [&] { return Query::GetRTPCValue(static_cast<const wchar_t*>(nullptr), kPlaying, level, type); },
         AU_IDNotFound},
        {"position set",
         [&] {
             const AURESULT result = Query::GetPosition(kPlaying, position);
             EXPECT_EQ(position.position.x, 3.0f);
             EXPECT_EQ(position.orientation.x, 1.0f);
             return result;
         },
         AU_Success},
        {"position never set",
         [&] {
             // The row before left x at 3 and orientation x at 1. An object without a position
             // still answers with success, and the query must overwrite those with its starting
             // position, one unit along z and facing back.
             const AURESULT result = Query::GetPosition(kQuiet, position);
             EXPECT_EQ(position.position.x, 0.0f);
             EXPECT_EQ(position.position.z, 1.0f);
             EXPECT_EQ(position.orientation.z, -1.0f);
             return result;
         },
         AU_Success},
        {"position of an unregistered object", [&] { return Query::GetPosition(kUnknown, position); },
         AU_IDNotFound},
        {"active listeners",
         [&] {
             const AURESULT result = Query::GetActiveListeners(kPlaying, count);
             EXPECT_EQ(count, 5u);
             return result;
         },
         AU_Success},
        {"active listeners of an unregistered object",
         [&] { return Query::GetActiveListeners(kUnknown, count); }, AU_IDNotFound},
        {"3 sends into room for 4", sendsOf(kPlaying, 4, sends, 3), AU_Success},
        {"3 sends into room for 2", sendsOf(kPlaying, 2, sends, 2), AU_PartialSuccess},
        {"sends into no room", sendsOf(kPlaying, 0, sends, 0), AU_InvalidParameter},
        {"sends into no array", sendsOf(kPlaying, 2, nullptr, 2), AU_InvalidParameter},
        {"sends of an object without any", sendsOf(kQuiet, 4, sends, 0), AU_Success},
        {"sends of an unregistered object", sendsOf(kUnknown, 4, sends, 4), AU_IDNotFound},
        {"dry level",
         [&] {
             const AURESULT result = Query::GetGameObjectDryLevelValue(kPlaying, level);
             EXPECT_EQ(level, 0.5f);
             return result;
         },
         AU_Success},
        {"dry level of an unregistered object",
         [&] { return Query::GetGameObjectDryLevelValue(kUnknown, level); }, AU_IDNotFound},
        {"obstruction and occlusion in steps of 1/255",
         [&] {
             const AURESULT result =
                 Query::GetObjectObstructionAndOcclusion(kPlaying, 1, level, second);
             // Obstruction is kept as a whole number of 255ths: 0.5 * 255 is 127.5, stored as 127,
             // which reads back as about 0.498. Occlusion of 1.0 is 255 of 255 and returns
             // exactly.
             EXPECT_FLOAT_EQ(level, 127.0f / 255.0f);
             EXPECT_EQ(second, 1.0f);
             return result;
         },
         AU_Success},
        {"obstruction for listener 8",
         [&] { return Query::GetObjectObstructionAndOcclusion(kPlaying, 8, level, second); },
         AU_InvalidParameter},
        {"obstruction of an unregistered object",
         [&] { return Query::GetObjectObstructionAndOcclusion(kUnknown, 0, level, second); },
         AU_IDNotFound},
        {"environment volumes",
         [&] {
             // Checks the second and the sixth value passed to SetEnvironmentVolumes.
             const AURESULT result = Query::GetEnvironmentVolumes(Id("Query_Room"), volumes);
             EXPECT_EQ(volumes.frontRight, 0.25f);
             EXPECT_EQ(volumes.lfe, 1.0f);
             return result;
         },
         AU_Success},
        {"environment volume is the first",
         [&] {
             const AURESULT result = Query::GetEnvironmentVolume(Id("Query_Room"), level);
             // The single-volume query answers with the first of the six speaker volumes, 0.5, and
             // not with their peak of 1.0.
             EXPECT_EQ(level, 0.5f);
             return result;
         },
         AU_Success},
        {"environment bypass",
         [&] {
             // The spatialisation row left the flag true, so it has to be cleared for this check
             // to mean anything.
             flag = false;
             const AURESULT result = Query::GetEnvironmentBypass(Id("Query_Room"), flag);
             EXPECT_TRUE(flag);
             return result;
         },
         AU_Success},
        {"count the event's nodes", objectsOf(event, 0, nullptr, 1), AU_PartialSuccess},
        {"list the event's nodes by narrow name", objectsOf(bankgen::kAttenuatedEvent, 4, infos, 1),
         AU_Success},
        {"list the event's nodes by wide name", objectsOf(L"Play_Sine_Attenuated", 4, infos, 1),
         AU_Success},
        {"list into no array", objectsOf(event, 2, nullptr, 2), AU_InvalidParameter},
        {"nodes of an event not loaded", objectsOf("Play_Nowhere", 4, infos, 4), AU_IDNotFound},
        {"nodes of an event without a name",
         objectsOf(static_cast<const char*>(nullptr), 4, infos, 4), AU_IDNotFound},
        {"positioning of the 3-D sound",
         [&] {
             const AURESULT result = Query::GetPositioningInfo(sound, positioning);
             EXPECT_TRUE(positioning.hasAttenuation);
             EXPECT_EQ(positioning.maxDistance, kRadius);
             return result;
         },
         AU_Success},
        {"positioning of a bus",
         [&] { return Query::GetPositioningInfo(Id(bankgen::kFirstSoundMasterBus), positioning); },
         AU_NotCompatible},
        {"positioning of a node not loaded",
         [&] { return Query::GetPositioningInfo(Id("Nowhere"), positioning); }, AU_IDNotFound},
    };
    for (const QueryCase& each : cases) {
        // Every row fails at the same source line, so the trace is what names the one that did.
        SCOPED_TRACE(each.what);
        EXPECT_EQ(each.call(), each.expected);
    }
}

// kQuiet is registered yet inactive, so activity here follows from playing a sound and not from
// being registered.
TEST_F(QueryAnswers, OnlyTheObjectPlayingIsActiveWithItsAttenuationRadius) {
    EXPECT_TRUE(Query::GetIsGameObjectActive(kPlaying));
    EXPECT_FALSE(Query::GetIsGameObjectActive(kQuiet));
    EXPECT_FALSE(Query::GetIsGameObjectActive(kUnknown));

    AuArray<AuGameObjectID> active;
    // The array needs its pool before the query can add entries to it.
    active.SetPool(g_DefaultPoolId);
    ASSERT_EQ(Query::GetActiveGameObjects(active), AU_Success);
    ASSERT_EQ(active.Length(), 1u);
    EXPECT_EQ(active[0], kPlaying);

    AuArray<GameObjDst> radii;
    radii.SetPool(g_DefaultPoolId);
    ASSERT_EQ(Query::GetMaxRadius(radii), AU_Success);
    ASSERT_EQ(radii.Length(), 1u);
    EXPECT_EQ(radii[0].gameObjID, kPlaying);
    EXPECT_EQ(radii[0].maxDistance, kRadius);
    EXPECT_EQ(Query::GetMaxRadius(kPlaying), kRadius);
    // An object that plays nothing answers -1, which cannot be confused with a real radius, not
    // even one of 0.
    EXPECT_EQ(Query::GetMaxRadius(kQuiet), -1.0f);
}

}  // namespace
