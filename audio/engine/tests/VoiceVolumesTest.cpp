// Speaker gains of positioned voices: several positions, obstruction and
// occlusion, listeners, the cone under scaling, sources heard without 3-D,
// and the positions an instance hands its voice.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NodeFakes.h"
#include "PoolFixture.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/GlobalLimits.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/Listener.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/VoiceVolumes.h"
#include "audio/engine/objects/NodeServices.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/Sound.h"
#include "tools/bankgen/BankBytes.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

constexpr AuUniqueID kVolumesAttenuationId = 77;
constexpr AuGameObjectID kEmitter = 5;
constexpr AuChannelMask kCentre = 4;
// Channels take their vectors in ascending bit order: with this mask the centre channel is dry[0]
// and the LFE channel dry[1].
constexpr AuChannelMask kCentreAndLfe = 4 | 8;
constexpr float kGainTolerance = 0.003f;

class VolumesAttenuation final : public IAuAttenuations {
public:
    // The summary is reset even for an unknown id, so a caller that ignores the result reads
    // defaults and not old values.
    bool GetSummary(AuUniqueID id, AuAttenuationSummary& summary) override {
        summary = AuAttenuationSummary{};
        return id == kVolumesAttenuationId;
    }
    const AuAttenuationCurves* GetCurves(AuUniqueID id) override {
        return id == kVolumesAttenuationId ? &curves : nullptr;
    }
    AuAttenuationCurves curves;
};

// -40 dB over 100 units; the second curve -20 dB over 100.
constexpr AuCurvePoint kVolumesSteep[2] = {{0.0f, 0.0f, AuCurveInterpolation_Linear},
                                           {100.0f, -40.0f, AuCurveInterpolation_Linear}};
constexpr AuCurvePoint kVolumesGentle[2] = {{0.0f, 0.0f, AuCurveInterpolation_Linear},
                                            {100.0f, -20.0f, AuCurveInterpolation_Linear}};

float Gain(float decibels) {
    // Amplitude decibels: -20 gives 0.1 and -3.0103 gives 0.7071.
    return std::pow(10.0f, decibels / 20.0f);
}

// By default an emitter faces down -z, so one placed ahead on +z looks back at the origin.
AuSoundPosition At(float x, float y, float z, AuVector orientation = {0.0f, 0.0f, -1.0f}) {
    return AuSoundPosition{{x, y, z}, orientation};
}

class VoiceVolumes : public DefaultPoolTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the registry is made and given
        // up while the pools are in place.
        DefaultPoolTest::SetUp();
        CAuSpeakerPan::Init();
        ASSERT_EQ(CAuListener::Init(), AU_Success);
        ASSERT_EQ(registry.Init(), AU_Success);
        object = registry.RegisterObject(kEmitter);
        ASSERT_NE(object, nullptr);
        // An attenuation's curveIndex entries pick from these records: 0 is the steep curve, 1 the
        // gentle one.
        curveRecords[0] = AuCurve{kVolumesSteep, 2, AuCurveScaling_None};
        curveRecords[1] = AuCurve{kVolumesGentle, 2, AuCurveScaling_None};
        attenuation.curves.curves = curveRecords;
        attenuation.curves.curveCount = 2;
        g_pNodeAttenuations = &attenuation;
        positioning.kind = 3;
        positioning.spatialized = true;
    }
    void TearDown() override {
        // The attenuation is a member of this fixture, so the global pointer must be cleared
        // before the fixture goes.
        g_pNodeAttenuations = nullptr;
        // The environment curves belong to a singleton; without this, curves set by one test would
        // still apply in the next.
        CAuEnvironmentsMgr::Get().Term();
        registry.Term();
        DefaultPoolTest::TearDown();
    }
    void Place(std::initializer_list<AuSoundPosition> positions, MultiPositionType type) {
        // The assertion leaves Place alone and not the calling test, so after a failure here the
        // test goes on with the earlier positioning.
        ASSERT_EQ(registry.SetObjectPosition(kEmitter, positions.begin(),
                                             static_cast<uint16_t>(positions.size()), type, -1),
                  AU_Success);
        // The voice reads the object's own position list, so pointer and count are fetched again
        // after every change.
        positioning.positions = object->Positions();
        positioning.positionCount = object->NumPositions();
        // The low three bits carry the type; the five bits above them are all set.
        positioning.positionFlags = static_cast<uint8_t>(type | (31u << 3));
    }
    void Compute(AuChannelMask mask = kCentre, bool applyDryLevel = false) {
        // Compute writes its results back into base as well as dry and wet, for instance a raised
        // low-pass. Tests that check several rows therefore set base again before each call.
        CAuVoiceVolumes::Compute(object, base, positioning, mask, dry, wet, obstructionLowPass,
                                 applyDryLevel);
    }

    CAuRegistryMgr registry;
    CAuRegisteredObj* object = nullptr;
    AuCurve curveRecords[2];
    VolumesAttenuation attenuation;
    AuVoicePositioning positioning;
    AuBaseVolumes base;
    AuSpeakerVector dry[CAuVoiceVolumes::kMaxChannels];
    AuSpeakerVector wet[CAuVoiceVolumes::kMaxChannels];
    // Starts at a value no test expects, so a 0 read afterwards shows that Compute wrote it.
    float obstructionLowPass = -1.0f;
};

}  // namespace

// Straight ahead is front left and front right at -3 dB each; to the right,
// front right and rear right.
TEST_F(VoiceVolumes, SeveralPositionsKeepTheLouderOrAddTheirGains) {
    struct Row {
        MultiPositionType type;
        float volume;
        float frontLeft;
        float frontRight;
        float rearRight;
    };
    // Two speakers at 0.7071 share the power equally: the squares add up to 1.
    const float corner = Gain(-3.0103f);
    // Front right is the speaker both positions feed. Directions keep the louder share, 0.707;
    // sources add theirs, and at -10 dB that is 2 * 0.707 * 0.316 = 0.447. Without the lower
    // volume the sum would be 1.414, above full gain.
    for (const Row row : {Row{MultiPositionType_MultiDirections, 0.0f, corner, corner, corner},
                          Row{MultiPositionType_MultiSources, -10.0f, corner * Gain(-10.0f),
                              2.0f * corner * Gain(-10.0f), corner * Gain(-10.0f)}}) {
        SCOPED_TRACE(row.type);
        Place({At(0.0f, 0.0f, 10.0f), At(10.0f, 0.0f, 0.0f)}, row.type);
        base = AuBaseVolumes{row.volume, 0.0f, 0.0f};
        Compute();
        EXPECT_NEAR(dry[0].values[AuSpeaker_FrontLeft], row.frontLeft, kGainTolerance);
        EXPECT_NEAR(dry[0].values[AuSpeaker_FrontRight], row.frontRight, kGainTolerance);
        EXPECT_NEAR(dry[0].values[AuSpeaker_RearRight], row.rearRight, kGainTolerance);
        EXPECT_EQ(dry[0].values[AuSpeaker_RearLeft], 0.0f);
        EXPECT_EQ(dry[0].values[AuSpeaker_Center], 0.0f);
        EXPECT_EQ(dry[0].values[AuSpeaker_Lfe], 0.0f);
        // With no attenuation, obstruction or dry level in play nothing separates the two paths,
        // so exact equality is expected.
        for (uint32_t lane = 0; lane < AuNumSpeakerLanes; ++lane)
            EXPECT_EQ(wet[0].values[lane], dry[0].values[lane]) << lane;
    }
}

TEST_F(VoiceVolumes, SeveralPositionsWithoutAnyAreSilentAndLeaveTheBaseAlone) {
    for (MultiPositionType type :
         {MultiPositionType_MultiSources, MultiPositionType_MultiDirections}) {
        SCOPED_TRACE(type);
        Place({}, type);
        base = AuBaseVolumes{3.0f, 2.0f, 10.0f};
        Compute(kCentreAndLfe);
        for (uint32_t c = 0; c < 2; ++c) {
            for (uint32_t lane = 0; lane < AuNumSpeakerLanes; ++lane) {
                EXPECT_EQ(dry[c].values[lane], 0.0f);
                EXPECT_EQ(wet[c].values[lane], 0.0f);
            }
        }
        // Having no position differs from having no listener: the low-pass in base keeps its 10
        // here, where a voice without a listener gets 100.
        EXPECT_EQ(obstructionLowPass, 0.0f);
        EXPECT_EQ(base.volume, 3.0f);
        EXPECT_EQ(base.lowPass, 10.0f);
    }
}

// The distance curve, occlusion and obstruction each lower the front speakers
// of an emitter 10 units ahead; obstruction leaves the wet path alone.
TEST_F(VoiceVolumes, ObstructionLowersTheDryPathOnlyAndOcclusionBoth) {
    // At 10 units the steep curve takes 4 dB from the dry path and the gentle one 2 dB from the
    // wet path, so a mix-up of the two would show.
    attenuation.curves.curveIndex[AuAttenuationCurves::DryVolume] = 0;
    attenuation.curves.curveIndex[AuAttenuationCurves::WetVolume] = 1;
    CAuEnvironmentsMgr& environments = CAuEnvironmentsMgr::Get();
    // These curves are read at a percentage, 0 to 100, although the registry is given obstruction
    // and occlusion as fractions of 1.
    ASSERT_EQ(environments.SetCurve(CAuEnvironmentsMgr::Obstruction, CAuEnvironmentsMgr::Volume,
                                    kVolumesGentle, 2, AuCurveScaling_None, true),
              AU_Success);
    ASSERT_EQ(environments.SetCurve(CAuEnvironmentsMgr::Occlusion, CAuEnvironmentsMgr::Volume,
                                    kVolumesSteep, 2, AuCurveScaling_None, true),
              AU_Success);
    ASSERT_EQ(environments.SetCurve(CAuEnvironmentsMgr::Obstruction, CAuEnvironmentsMgr::LowPass,
                                    kVolumesGentle, 2, AuCurveScaling_None, true),
              AU_Success);
    positioning.attenuationId = kVolumesAttenuationId;
    Place({At(0.0f, 0.0f, 10.0f)}, MultiPositionType_SingleSource);
    struct Row {
        float obstruction;
        float occlusion;
        float dryDb;  // front left
        float wetDb;
    };
    // Stored as bytes: 0.5 reads back as 127/255.
    const float half = 127.0f / 255.0f * 100.0f;
    // half is 49.8. Obstruction at 0.5 costs 0.2 * 49.8 = 9.96 dB, so dry falls to -16.97 dB and
    // wet stays at -5.01. Occlusion at 0.5 costs 0.4 * 49.8 = 19.92 dB on both, giving -26.93 and
    // -24.93.
    for (const Row row :
         {Row{0.0f, 0.0f, -3.01f - 4.0f, -3.01f - 2.0f},
          Row{0.5f, 0.0f, -3.01f - 4.0f - 0.2f * half, -3.01f - 2.0f},
          Row{0.0f, 0.5f, -3.01f - 4.0f - 0.4f * half, -3.01f - 2.0f - 0.4f * half}}) {
        SCOPED_TRACE(testing::Message() << row.obstruction << " " << row.occlusion);
        ASSERT_EQ(registry.SetObstructionOcclusion(kEmitter, 0, row.obstruction, row.occlusion),
                  AU_Success);
        base = AuBaseVolumes{};
        Compute();
        EXPECT_NEAR(dry[0].values[AuSpeaker_FrontLeft], Gain(row.dryDb), kGainTolerance);
        EXPECT_NEAR(wet[0].values[AuSpeaker_FrontLeft], Gain(row.wetDb), kGainTolerance);
        // The gentle curve serves as the low-pass curve as well, so its negative answer, -9.96,
        // comes out as it is. Occlusion does not enter this value.
        EXPECT_NEAR(obstructionLowPass, row.obstruction > 0.0f ? -0.2f * half : 0.0f, 1e-3f);
    }
}

// Whatever a curve answers, the spread, the low-pass and the levels keep to
// their meaning: the spread panner finishes and every gain stays a gain.
TEST_F(VoiceVolumes, CurveValuesOutsideTheirMeaningAreClampedWhereTheyAreRead) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {-50.0f, -25.0f, 1.0e9f, nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        // A curve of one point gives the same answer at every distance, so the emitter's position
        // does not soften the bad value.
        const AuCurvePoint answer[1] = {{0.0f, bad, AuCurveInterpolation_Linear}};
        curveRecords[0] = AuCurve{answer, 1, AuCurveScaling_None};
        // Every use reads the same record, so one pass tries the bad value as a level, a spread
        // and a low-pass at once.
        for (uint8_t& use : attenuation.curves.curveIndex) use = 0;
        positioning.attenuationId = kVolumesAttenuationId;
        Place({At(3.0f, 0.0f, 10.0f)}, MultiPositionType_SingleSource);
        base = AuBaseVolumes{};
        // Front left, front right and LFE: three channels, hence the three vectors checked below.
        Compute(3 | 8);
        for (const AuSpeakerVector* vectors : {dry, wet}) {
            for (uint32_t c = 0; c < 3; ++c) {
                for (float value : vectors[c].values) {
                    // Written as a pair of comparisons so that NaN fails as well, since it
                    // compares false with both bounds.
                    EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << c << ": " << value;
                }
            }
        }
        EXPECT_TRUE(base.lowPass >= 0.0f && base.lowPass <= 100.0f) << base.lowPass;
    }
}

TEST_F(VoiceVolumes, WithoutAListenerTheVoiceIsSilentAndFullyFiltered) {
    Place({At(0.0f, 0.0f, 10.0f)}, MultiPositionType_SingleSource);
    // No bit set means no listener hears the voice. Place does not touch this mask, so setting it
    // afterwards works as well as before.
    positioning.listenerMask = 0;
    base = AuBaseVolumes{0.0f, 0.0f, 20.0f};
    Compute(kCentreAndLfe);
    for (uint32_t c = 0; c < 2; ++c) {
        for (float value : dry[c].values) EXPECT_EQ(value, 0.0f);
        for (float value : wet[c].values) EXPECT_EQ(value, 0.0f);
    }
    // The filter goes from the 20 set above to its full 100; it is not left at the voice's own
    // value.
    EXPECT_EQ(base.lowPass, 100.0f);
}

// A listener that does not spatialise hears its fixed levels plus the
// distance; the LFE channel's level goes to the LFE entry of its own vector.
TEST_F(VoiceVolumes, AListenerWithoutSpatialisationGivesItsOwnLevels) {
    attenuation.curves.curveIndex[AuAttenuationCurves::DryVolume] = 0;
    positioning.attenuationId = kVolumesAttenuationId;
    // The first five levels line up with lanes 0 to 4 and the sixth is the LFE level. All differ,
    // so a swapped lane would be noticed.
    const AuSpeakerVolumes levels{-1.0f, -2.0f, -3.0f, -4.0f, -5.0f, -6.0f};
    ASSERT_EQ(CAuListener::SetSpatialization(0, false, &levels), AU_Success);
    Place({At(0.0f, 0.0f, 50.0f)}, MultiPositionType_SingleSource);
    base = AuBaseVolumes{};
    Compute(kCentreAndLfe);
    const float expected[5] = {-1.0f, -2.0f, -3.0f, -4.0f, -5.0f};
    for (uint32_t lane = 0; lane < 5; ++lane)
        EXPECT_NEAR(dry[0].values[lane], Gain(expected[lane] - 20.0f), kGainTolerance) << lane;
    EXPECT_EQ(dry[0].values[AuSpeaker_Lfe], 0.0f);
    // The LFE level takes no distance loss: -6 dB stays a gain of 0.501, where the other lanes
    // lose 20 dB.
    EXPECT_NEAR(dry[1].values[AuSpeaker_Lfe], Gain(-6.0f), kGainTolerance);
    EXPECT_EQ(dry[1].values[AuSpeaker_FrontLeft], 0.0f);
    EXPECT_EQ(base.lowPass, 0.0f);
}

// An emitter turned 60 degrees away: with a total scaling of 2 the cosine is
// taken against half the length, reaches 1 and the cone is not heard.
TEST_F(VoiceVolumes, TheConeDividesByTheScaledDistance) {
    attenuation.curves.coneEnabled = true;
    // The cone's angles are in radians and lie 1.0 apart, so the share of the outside level is
    // simply the angle minus 0.5.
    attenuation.curves.coneInsideAngle = 0.5f;
    attenuation.curves.coneOutsideAngle = 1.5f;
    positioning.attenuationId = kVolumesAttenuationId;
    positioning.coneOutsideVolume = -20.0f;
    positioning.coneLowPass = 40.0f;
    // The default direction -z turned by 60 degrees (1.0472 radians) towards +x; it keeps unit
    // length.
    const AuVector turned{std::sin(1.0471976f), 0.0f, -std::cos(1.0471976f)};
    Place({At(0.0f, 0.0f, 10.0f, turned)}, MultiPositionType_SingleSource);
    struct Row {
        float scaling;
        float outside;  // share of the outside level
    };
    // At scaling 1 the share is 0.547: the dry path loses 10.94 dB more and the low-pass becomes
    // 21.9. At scaling 2 the cosine 0.5 is divided by 0.5, giving 1 and an angle of 0, which lies
    // inside the cone.
    for (const Row row : {Row{1.0f, 1.0471976f - 0.5f}, Row{2.0f, 0.0f}}) {
        SCOPED_TRACE(row.scaling);
        ASSERT_EQ(registry.SetAttenuationScaling(kEmitter, row.scaling), AU_Success);
        base = AuBaseVolumes{};
        Compute();
        EXPECT_NEAR(dry[0].values[AuSpeaker_FrontLeft], Gain(-3.01f - 20.0f * row.outside),
                    kGainTolerance);
        // The cone's volume acts on the dry path only; the wet gain is the same in both rows.
        EXPECT_NEAR(wet[0].values[AuSpeaker_FrontLeft], Gain(-3.01f), kGainTolerance);
        EXPECT_NEAR(base.lowPass, 40.0f * row.outside, 1e-3f);
    }
}

// Without 3-D the source sits in the middle of the 2-D pan law: each corner
// at -6 dB for a centre channel, each side's two corners for a stereo pair.
TEST_F(VoiceVolumes, WithoutSpatialisationTheCentredPanLawApplies) {
    positioning.spatialized = false;
    // Kind 2, and kind 3 with spatialisation off, have to end in the same pan law.
    for (uint32_t kind : {2u, 3u}) {
        SCOPED_TRACE(kind);
        positioning.kind = kind;
        Place({At(0.0f, 0.0f, 10.0f)}, MultiPositionType_SingleSource);
        base = AuBaseVolumes{};
        Compute(kCentre);
        // The centre channel is spread over four corners at 0.5 each, whose squares again add up
        // to 1; the centre speaker itself gets nothing.
        for (uint32_t lane :
             {AuSpeaker_FrontLeft, AuSpeaker_FrontRight, AuSpeaker_RearLeft, AuSpeaker_RearRight})
            EXPECT_NEAR(dry[0].values[lane], 0.5f, kGainTolerance) << lane;
        EXPECT_EQ(dry[0].values[AuSpeaker_Center], 0.0f);
        // Mask 3 is the stereo pair: dry[0] is the left channel and feeds the left corners, dry[1]
        // the right channel and the right corners.
        Compute(3);
        EXPECT_NEAR(dry[0].values[AuSpeaker_FrontLeft], 0.5f, kGainTolerance);
        EXPECT_NEAR(dry[0].values[AuSpeaker_RearLeft], 0.5f, kGainTolerance);
        EXPECT_EQ(dry[0].values[AuSpeaker_FrontRight], 0.0f);
        EXPECT_NEAR(dry[1].values[AuSpeaker_FrontRight], 0.5f, kGainTolerance);
        EXPECT_NEAR(dry[1].values[AuSpeaker_RearRight], 0.5f, kGainTolerance);
        EXPECT_EQ(dry[1].values[AuSpeaker_FrontLeft], 0.0f);
    }
}

TEST_F(VoiceVolumes, TheDryLevelScalesOnlyTheDryPath) {
    Place({At(0.0f, 0.0f, 10.0f)}, MultiPositionType_SingleSource);
    ASSERT_EQ(registry.SetDryLevel(kEmitter, 0.25f), AU_Success);
    base = AuBaseVolumes{};
    // The dry level counts only when the last argument asks for it, and the other tests leave that
    // at false. Here the dry gain becomes 0.25 * 0.707 = 0.177.
    Compute(kCentre, true);
    EXPECT_NEAR(dry[0].values[AuSpeaker_FrontRight], 0.25f * Gain(-3.01f), kGainTolerance);
    EXPECT_NEAR(wet[0].values[AuSpeaker_FrontRight], Gain(-3.01f), kGainTolerance);
}

// The game's callback gets a row per channel, wet rows only with wet
// output, and may change the gains the voice then mixes.
TEST_F(VoiceVolumes, TheSpeakerMatrixReachesTheCallbackWhichMayChangeIt) {
    CAuPlayingMgr playing(nullptr);
    // The manager is a local object, so the global must be cleared again before the test returns.
    g_pPlayingMgr = &playing;
    AuPostingData posting;
    posting.playingId = 12;
    // Static, because a lambda that captures nothing can be passed as a plain function pointer and
    // can still reach a static local.
    static AuSpeakerMatrix s_seen;
    const auto callback = [](AuCallbackType, AuCallbackInfo* info) {
        // The cast holds because the callback is registered for AU_SpeakerVolumeMatrix alone, so
        // the info it gets is of that kind.
        AuSpeakerMatrix* matrix = static_cast<AuSpeakerVolumeMatrixCallbackInfo*>(info)->matrix;
        // This copies the row pointers and not the gains. The checks below can thus compare
        // addresses and show that the callback works on the very vectors the voice mixes.
        s_seen = *matrix;
        matrix->dry[1][AuSpeaker_Lfe] = 0.5f;
    };
    ASSERT_EQ(playing.AddPlayingID(posting, callback, nullptr, AU_SpeakerVolumeMatrix, 3),
              AU_Success);
    Place({At(0.0f, 0.0f, 10.0f)}, MultiPositionType_SingleSource);
    Compute(kCentreAndLfe);
    for (bool withWet : {false, true}) {
        SCOPED_TRACE(withWet);
        // Cleared so that rows seen in the first pass cannot pass for those of the second.
        s_seen = AuSpeakerMatrix{};
        EXPECT_EQ(CAuVoiceVolumes::SendSpeakerMatrix(12, 2, kCentreAndLfe, withWet, dry, wet),
                  AU_Success);
        EXPECT_EQ(s_seen.channelCount, 2u);
        EXPECT_EQ(s_seen.channelMask, kCentreAndLfe);
        EXPECT_EQ(s_seen.dry[0], dry[0].values);
        EXPECT_EQ(s_seen.dry[1], dry[1].values);
        // Rows past the channel count stay null, so a callback has to go by channelCount.
        EXPECT_EQ(s_seen.dry[2], nullptr);
        EXPECT_EQ(s_seen.wet[0], withWet ? wet[0].values : nullptr);
        EXPECT_EQ(dry[1].values[AuSpeaker_Lfe], 0.5f);
    }
    playing.Term();
    g_pPlayingMgr = nullptr;
    // Without a playing manager there is nobody to call, and the send reports failure.
    EXPECT_EQ(CAuVoiceVolumes::SendSpeakerMatrix(12, 2, kCentreAndLfe, false, dry, wet), AU_Fail);
}

//===-- instances ----------------------------------------------------------===//

namespace {

// Makes EnsurePositioning public, so that tests can edit a node's positioning record directly, and
// inherits the constructors so that Make can build it from an id.
class VolumesSound : public CAuSound {
public:
    using CAuActorNode::EnsurePositioning;
    using CAuSound::CAuSound;
};

class VoiceVolumesOfInstances : public NodeServicesTest {
protected:
    void SetUp() override {
        NodeServicesTest::SetUp();
        CAuSpeakerPan::Init();
        ASSERT_EQ(CAuListener::Init(), AU_Success);
        sound = Make<VolumesSound>(AuUniqueID{10});
    }
    void TearDown() override {
        // The instance refers to the sound and the game object, so it goes before the base fixture
        // takes those down. Tests that delete it themselves set the pointer to null, which avoids
        // a second delete here.
        if (instance != nullptr) AuDelete(g_DefaultPoolId, instance);
        NodeServicesTest::TearDown();
    }
    void Start() {
        AuInstanceCreateInfo info;
        info.node = sound;
        info.gameObject = g_pRegistryMgr->GetObjAndAddref(kEmitter);
        instance = AuNew<CAuPlaybackInstance>(g_DefaultPoolId, info);
        // Gives back the reference that GetObjAndAddref took for the creation info; it is needed
        // only until the instance is built.
        info.gameObject->Release();
        ASSERT_EQ(instance->Init(), AU_Success);
    }
    void GameDefined() {
        CAuPositioningRecord* record = sound->EnsurePositioning();
        record->kind = CAuPositioningRecord::GameDefined;
        // Or-ed in, so the other flags of the record keep their values.
        record->flags |= CAuPositioningRecord::Spatialized;
    }
    VolumesSound* sound = nullptr;
    CAuPlaybackInstance* instance = nullptr;
};

}  // namespace

TEST_F(VoiceVolumesOfInstances, PositionsForOneListenerSitJustInFrontOfIt) {
    GameDefined();
    // Front, top and position: the listener stands at x = 5 and looks along +x.
    const AuListenerPosition at{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {5.0f, 0.0f, 0.0f}};
    ASSERT_EQ(CAuListener::SetPosition(2, at), AU_Success);
    const AuSoundPosition two[2] = {{{1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}},
                                    {{4.0f, 5.0f, 6.0f}, {0.0f, 0.0f, 1.0f}}};
    ASSERT_EQ(
        g_pRegistryMgr->SetObjectPosition(kEmitter, two, 2, MultiPositionType_MultiSources, 2),
        AU_Success);
    Start();
    AuVoicePositioning positioning;
    instance->GetVoicePositioning(positioning);
    EXPECT_EQ(positioning.kind, 3u);
    EXPECT_TRUE(positioning.spatialized);
    ASSERT_EQ(positioning.positionCount, 1u);
    EXPECT_FLOAT_EQ(positioning.positions[0].position.x, 5.001f);
    EXPECT_FLOAT_EQ(positioning.positions[0].orientation.x, -1.0f);

    // Meant for every listener: the object's positions and its type.
    ASSERT_EQ(
        g_pRegistryMgr->SetObjectPosition(kEmitter, two, 2, MultiPositionType_MultiSources, -1),
        AU_Success);
    instance->GetVoicePositioning(positioning);
    ASSERT_EQ(positioning.positionCount, 2u);
    EXPECT_EQ(positioning.positions[1].position.z, 6.0f);
    EXPECT_EQ(positioning.positionFlags & 7u,
              static_cast<uint32_t>(MultiPositionType_MultiSources));
}

// A 2-D voice compares its volume with the threshold in dB; a 3-D one its
// gains: with no listener it is silent whatever its volume.
TEST_F(VoiceVolumesOfInstances, TheThresholdTestFollowsThePositioning) {
    struct Row {
        bool threeD;
        float volume;
        uint32_t listeners;
        bool below;
    };
    // The 2-D rows must come first: GameDefined changes the sound that all rows share, and nothing
    // turns it back. The first two rows place the threshold between -97 and -50 dB.
    for (const Row row : {Row{false, -97.0f, 1, true}, Row{false, -50.0f, 1, false},
                          Row{true, -50.0f, 1, false}, Row{true, 0.0f, 0, true}}) {
        SCOPED_TRACE(testing::Message() << row.threeD << " " << row.volume << " " << row.listeners);
        if (row.threeD) GameDefined();
        sound->SetVolumeAndRange(row.volume, 0.0f, 0.0f);
        const AuSoundPosition ahead{{0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, -1.0f}};
        ASSERT_EQ(g_pRegistryMgr->SetObjectPosition(kEmitter, &ahead, 1,
                                                    MultiPositionType_SingleSource, -1),
                  AU_Success);
        // The value is a bit mask: 1 is listener 0 alone, 0 is no listener at all.
        ASSERT_EQ(g_pRegistryMgr->SetActiveListeners(kEmitter, row.listeners), AU_Success);
        Start();
        AuBaseVolumes base;
        EXPECT_EQ(CAuVoiceVolumes::IsBelowThreshold(*instance, base), row.below);
        // The test for the threshold also fills base, so the caller gets the volume whichever
        // answer comes back.
        EXPECT_NEAR(base.volume, row.volume, 1e-3f);
        // The next row needs a new instance, and Start would overwrite the pointer without
        // deleting the old one.
        AuDelete(g_DefaultPoolId, instance);
        instance = nullptr;
    }
}

// A 2-D node's pans and panner switch reach its instances as the bank gave
// them (pans that say anything kept to -100..100), so stereo and
// multichannel sources are panned by the 2-D law.
TEST_F(VoiceVolumesOfInstances, TwoDimensionalPansAndThePannerSwitchReachTheInstance) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float panX;
        bool panner;
        float expectedX;
    };
    // A pan that is not a number becomes 0, the middle, while -1e30 is a number and is clamped to
    // -100. Values already in range pass through unchanged, so the check can be exact.
    for (const Row row : {Row{-100.0f, true, -100.0f}, Row{30.0f, false, 30.0f},
                          Row{nan, true, 0.0f}, Row{-1.0e30f, true, -100.0f}}) {
        SCOPED_TRACE(testing::Message() << row.panX << " " << row.panner);
        bankgen::Positioning flat;
        flat.overrideParent = true;
        flat.panX = row.panX;
        flat.pannerEnabled = row.panner;
        bankgen::BankBytes bytes;
        bankgen::AppendPositioning(bytes, flat);
        // The cursor reads from the storage of bytes, which must stay alive and unchanged until
        // the parameters are set.
        AuItemCursor cursor(bytes.Data().data(), static_cast<uint32_t>(bytes.Size()));
        ASSERT_EQ(sound->SetPositioningParams(cursor), AU_Success);
        Start();
        EXPECT_EQ(instance->IsPanningEnabled(), row.panner);
        AuVoicePositioning positioning;
        instance->GetVoicePositioning(positioning);
        EXPECT_EQ(positioning.panX, row.expectedX);
        AuDelete(g_DefaultPoolId, instance);
        instance = nullptr;
    }
}

// Pans a game parameter drives on a node with an attenuation are fractions
// of its largest distance, whether read at the start or told later.
TEST_F(VoiceVolumesOfInstances, DrivenPansAreFractionsOfTheAttenuationsReach) {
    class Reach final : public IAuAttenuations {
    public:
        bool GetSummary(AuUniqueID id, AuAttenuationSummary& summary) override {
            summary = AuAttenuationSummary{};
            summary.hasDistanceCurve = true;
            // Told pans are percentages of this distance: 40 gives 0.4 * 50 = 20 and 60 gives 30.
            summary.maxDistance = 50.0f;
            return id == kVolumesAttenuationId;
        }
        const AuAttenuationCurves* GetCurves(AuUniqueID) override { return nullptr; }
    } reach;
    g_pNodeAttenuations = &reach;
    CAuPositioningRecord* record = sound->EnsurePositioning();
    record->kind = CAuPositioningRecord::Path;
    record->attenuationId = kVolumesAttenuationId;
    Start();
    instance->PositioningNotification(40.0f, AuParamPanX);
    instance->PositioningNotification(60.0f, AuParamPanY);
    AuVoicePositioning positioning;
    instance->GetVoicePositioning(positioning);
    EXPECT_FLOAT_EQ(positioning.panX, 20.0f);
    EXPECT_FLOAT_EQ(positioning.panY, 30.0f);
    // The instance goes before the global is cleared, and both happen before reach, a local of
    // this test, is destroyed.
    AuDelete(g_DefaultPoolId, instance);
    instance = nullptr;
    g_pNodeAttenuations = nullptr;
}

// The centre's share told by a game parameter is a fraction: one that says
// anything still gives a percentage of 0..100.
TEST_F(VoiceVolumesOfInstances, AToldCentreShareStaysAPercentage) {
    Start();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float value;
        float expected;
    };
    // Despite its name, centerPercent reads back on the same 0 to 1 scale as the value told: 0.25
    // stays 0.25, -0.5 rises to 0, 7 and 1e30 drop to 1. NaN, which has no order to clamp by,
    // becomes 0. One instance serves all rows, so each value replaces the one before.
    for (const Row row : {Row{0.25f, 0.25f}, Row{-0.5f, 0.0f}, Row{7.0f, 1.0f}, Row{nan, 0.0f},
                          Row{1.0e30f, 1.0f}}) {
        SCOPED_TRACE(row.value);
        instance->PositioningNotification(row.value, 11);
        AuVoicePositioning positioning;
        instance->GetVoicePositioning(positioning);
        EXPECT_FLOAT_EQ(positioning.centerPercent, row.expected);
    }
}

