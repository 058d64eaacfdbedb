// The camera bot: presets, framing of the coming notes, the controllers,
// the turn and the tunings.
#include <gtest/gtest.h>

#include "CameraTestWorld.h"
#include "game/presentation/cameras/CameraBot.h"

namespace {

using namespace cameratest;

std::string Rates(const char* acceleration, const char* deceleration, const char* reverse) {
    std::string body;
    const char* values[12] = {acceleration, acceleration, deceleration, deceleration, reverse, reverse,
                              acceleration, acceleration, deceleration, deceleration, reverse, reverse};
    for (size_t i = 0; i < 12; ++i) {
        body += Of("TQCameraBot", TQCameraBot::kRateProperties[i], ("Rate" + std::to_string(i)).c_str(),
                   "Float32", values[i]);
    }
    return body;
}

std::string BotModel(const char* name, uint32_t id, const std::string& extra) {
    return gameworld::Model(name, id,
                            Mixin("TQCameraBot", TQCameraBot::kModelID) + Placement() +
                                BaseProperties("TQCameraBot") + Rates("30", "13", "40") +
                                Of("TQCameraBot", TQCameraBot::kSideReferenceDistance, "SideReference",
                                   "Float32", "20") +
                                extra);
}

void WritePoint(tov::DataStream& stream, const tov::Point3& point) {
    stream.WriteFloat32(point.x);
    stream.WriteFloat32(point.y);
    stream.WriteFloat32(point.z);
}

tov::DataStream SetupRecord(const tov::Point3& reference, float lowEnd, float highEnd, bool leftHanded) {
    tov::DataStream stream;
    WritePoint(stream, reference);
    WritePoint(stream, {reference.x, lowEnd, reference.z});
    WritePoint(stream, {reference.x, highEnd, reference.z});
    WritePoint(stream, {0.0f, 0.0f, 0.0f});
    stream.WriteUInt8(leftHanded ? 1 : 0);
    stream.Reset();
    return stream;
}

struct Span {
    float low, high;
};

tov::DataStream FrameRecord(float low, float high, bool tracking, uint16_t count = 0,
                            const std::vector<Span>& spans = {}) {
    tov::DataStream stream;
    stream.WriteFloat32(0.0f);
    stream.WriteUInt8(tracking ? 1 : 0);
    WritePoint(stream, {0.0f, low, 0.0f});
    WritePoint(stream, {0.0f, high, 0.0f});
    stream.WriteFloat32(0.0f);
    stream.WriteFloat32(0.0f);
    stream.WriteUInt16(count);
    for (const Span& span : spans) {
        stream.WriteFloat32(span.low);
        stream.WriteFloat32(span.high);
        stream.WriteFloat32(0.0f);
        stream.WriteFloat32(0.0f);
    }
    stream.Reset();
    return stream;
}

class CameraBotTest : public World {
protected:
    void SetUp() override {
        world.AddModel(BotModel("BotCamera", 5101,
                                Of("TQCameraBot", TQCameraBot::kPresetIndex, "Preset", "UInt32", "0")));
        world.AddModel(BotModel("PresetlessBot", 5102, ""));
        entity = Spawn("BotCamera");
        ASSERT_NE(entity, nullptr);
        bot = Camera<TQCameraBot>(entity);
        ASSERT_NE(bot, nullptr);
    }
    void Setup(float lowEnd = -30.0f, float highEnd = 30.0f, bool leftHanded = false) {
        tov::DataStream record = SetupRecord({0.0f, 0.0f, 0.0f}, lowEnd, highEnd, leftHanded);
        EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kSetupFraming, &record));
    }
    void Frame(float low, float high, bool tracking = false) {
        tov::DataStream record = FrameRecord(low, high, tracking);
        EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kFrameNotes, &record));
    }
    void Activate() {
        SetActive(entity, true);
        bot->Update();  // starts the clock
    }
    void Tick(double seconds) {
        session.now += seconds;
        bot->Update();
    }
    tun::EntityPtr entity;
    TQCameraBot* bot = nullptr;
};

TEST_F(CameraBotTest, PresetIndicesBeyondTheTableAndMissingOnesSelectRowZero) {
    EXPECT_EQ(entity->SetPropertyValueFromString(TQCameraBot::kPresetIndex, "2"), 0);
    EXPECT_EQ(&bot->Preset(), &TQCameraBot::kPresets[2]);
    EXPECT_EQ(entity->SetPropertyValueFromString(TQCameraBot::kPresetIndex, "7"), 0);
    uint32_t index = 99;
    entity->GetPropertyValue(TQCameraBot::kPresetIndex, &index, tun::UInt32Type::kDataType);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(&bot->Preset(), &TQCameraBot::kPresets[0]);
    tun::EntityPtr presetless = Spawn("PresetlessBot");
    EXPECT_EQ(&Camera<TQCameraBot>(presetless)->Preset(), &TQCameraBot::kPresets[0]);
}

TEST_F(CameraBotTest, SetupFramingPlacesTheAnchorsAndTheNeckWindow) {
    Setup();
    ExpectNear(bot->m_nearAnchor, {37.0f, 0.0f, 14.5f});
    ExpectNear(bot->m_farAnchor, {101.07f, 0.0f, 46.55f});
    const float k = std::sqrt(64.07f * 64.07f + 32.05f * 32.05f) / std::sqrt(101.07f * 101.07f + 46.55f * 46.55f);
    EXPECT_NEAR(bot->m_neckLow.y, -30.0f * k, 1e-3f);
    EXPECT_NEAR(bot->m_neckHigh.y, 30.0f * k, 1e-3f);
    EXPECT_NEAR(bot->m_neckHalfWidth, 30.0f * k, 1e-3f);
    ExpectNear(Read(entity, kTQDirectionProperty), {270.0f, 352.0f, 170.0f}, 0.05f);
    EXPECT_EQ(bot->m_neckOffsetZoom1, 20.0f);
    Setup(-30.0f, 30.0f, true);
    ExpectNear(Read(entity, kTQDirectionProperty), {270.0f, 8.0f, 170.0f}, 0.05f);
    EXPECT_EQ(bot->m_neckOffsetZoom0, -8.0f);
}

TEST_F(CameraBotTest, NarrowSpansFrameFromTheNearAnchorAndWideOnesFromTheFar) {
    Setup();
    struct Case {
        const char* name;
        float low, high;
        tov::Point3 focus;
    };
    const Case cases[] = {
        {"narrow", -5.0f, 5.0f, {37.0f, 8.0f, 14.5f}},
        {"narrow off centre", 0.0f, 10.0f, {37.0f, 13.0f, 14.5f}},
        {"wide", -50.0f, 50.0f, {101.07f, 20.0f, 46.55f}},
        {"wide off centre", 10.0f, 110.0f, {101.07f, 20.0f, 46.55f}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Frame(row.low, row.high);
        tov::Point3 focus;
        ExpectNear(bot->GetFocusPoint(focus), row.focus);
    }
}

TEST_F(CameraBotTest, AnInactiveBotFollowsTheNotesWithoutMoving) {
    Setup();
    Write(entity, kTQPositionProperty, {0.0f, 0.0f, 0.0f});
    bot->Update();
    Frame(-5.0f, 5.0f);
    Tick(0.05);
    ExpectNear(Read(entity, kTQPositionProperty), {0.0f, 0.0f, 0.0f});
    tov::Point3 focus;
    ExpectNear(bot->GetFocusPoint(focus), {37.0f, 8.0f, 14.5f});
}

TEST_F(CameraBotTest, AnActiveBotFliesTowardTheFocusAndWritesTheMainCamera) {
    Setup();
    Activate();
    EXPECT_EQ(session.mainCamera, entity->GetID());
    Frame(-5.0f, 5.0f);
    const tov::Point3 start = Read(entity, kTQPositionProperty);
    for (int i = 0; i < 200; ++i) Tick(1.0 / 60.0);
    const tov::Point3 end = Read(entity, kTQPositionProperty);
    EXPECT_LT(std::fabs(end.x - 37.0f), std::fabs(start.x - 37.0f));
    EXPECT_NEAR(end.y, 8.0f, 1.0f);
    SetActive(entity, false);
    EXPECT_EQ(session.mainCamera, 0u);
}

TEST_F(CameraBotTest, ALongFrameCountsOneFifteenthOfASecond) {
    Setup();
    Activate();
    Frame(-5.0f, 5.0f);
    Tick(0.2);
    // From rest the neck controller speeds up by its acceleration (30 near
    // and far) for 1/15 s.
    EXPECT_NEAR(bot->m_neck.speed, 2.0f, 1e-4f);
}

TEST_F(CameraBotTest, AFocusBehindTheMotionCoastsOnTheReverseDeceleration) {
    Setup();
    Activate();
    Write(entity, kTQPositionProperty, {50.0f, 0.0f, 0.0f});
    bot->m_focusPoint = {40.0f, 0.0f, 0.0f};
    bot->m_side.speed = 10.0f;
    bot->m_side.direction = {1.0f, 0.0f, 0.0f};
    Tick(0.05);
    EXPECT_TRUE(bot->m_side.coasting);
    EXPECT_GT(Read(entity, kTQPositionProperty).x, 50.0f);  // still moving away
    // 10 - 0.05 × 40 = 8, then the step's own speed-up by 0.05 × 30.
    EXPECT_NEAR(bot->m_side.speed, 8.0f + 1.5f, 1e-4f);
    // Braked to a stop, it turns round and heads for the focus.
    bool stoppedCoasting = false;
    float nearest = 1000.0f;
    for (int i = 0; i < 30; ++i) {
        Tick(0.05);
        stoppedCoasting = stoppedCoasting || !bot->m_side.coasting;
        nearest = std::min(nearest, std::fabs(Read(entity, kTQPositionProperty).x - 40.0f));
    }
    EXPECT_TRUE(stoppedCoasting);
    EXPECT_LT(nearest, 10.0f);
}

TEST_F(CameraBotTest, FixedTuningAndRestoreTuningSwitchTheRates) {
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kStart, nullptr));
    EXPECT_TRUE(bot->m_tracking);
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kFixedTuning, nullptr));
    EXPECT_FALSE(bot->m_tracking);
    EXPECT_EQ(bot->m_sideAccelerationNear, 7.0f);
    EXPECT_EQ(bot->m_neckAccelerationFar, 7.0f);
    EXPECT_EQ(bot->m_sideReverseFar, 13.0f);
    EXPECT_EQ(bot->m_neckDecelerationNear, 13.0f);
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kRestoreTuning, nullptr));
    EXPECT_TRUE(bot->m_tracking);
    EXPECT_EQ(bot->m_sideAccelerationNear, 30.0f);
    EXPECT_EQ(bot->m_neckAccelerationFar, 30.0f);
    EXPECT_EQ(bot->m_sideReverseFar, 40.0f);
    EXPECT_EQ(bot->m_neckDecelerationNear, 13.0f);
    EXPECT_FALSE(bot->InvokeBehavior(0x12345678, nullptr));
}

TEST_F(CameraBotTest, ShortOrNonFiniteRecordsChangeNothing) {
    Setup();
    Frame(-5.0f, 5.0f);
    const tov::Point3 near = bot->m_nearAnchor;
    tov::DataStream shortSetup = SetupRecord({1000.0f, 0.0f, 0.0f}, -30.0f, 30.0f, false);
    tov::DataStream cut;
    cut.WriteRawBuffer(shortSetup.GetBuffer(), shortSetup.GetSize() - 1);
    cut.Reset();
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kSetupFraming, &cut));
    ExpectNear(bot->m_nearAnchor, near);
    tov::DataStream nan = SetupRecord({std::nanf(""), 0.0f, 0.0f}, -30.0f, 30.0f, false);
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kSetupFraming, &nan));
    ExpectNear(bot->m_nearAnchor, near);

    tov::DataStream shortFrame = FrameRecord(-50.0f, 50.0f, false);
    tov::DataStream cutFrame;
    cutFrame.WriteRawBuffer(shortFrame.GetBuffer(), shortFrame.GetSize() - 1);
    cutFrame.Reset();
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kFrameNotes, &cutFrame));
    tov::Point3 focus;
    ExpectNear(bot->GetFocusPoint(focus), {37.0f, 8.0f, 14.5f});
}

TEST_F(CameraBotTest, ASpanCountBeyondTheBytesReadsTheSpansThereAre) {
    Setup();
    tov::DataStream record = FrameRecord(-5.0f, 5.0f, false, 500, {{3.0f, 4.0f}, {1.0f, 2.0f}});
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kFrameNotes, &record));
    ASSERT_EQ(bot->m_noteSpans.size(), 2u);
    EXPECT_EQ(bot->m_noteSpans[0].low, 1.0f);  // kept sorted
    EXPECT_EQ(bot->m_noteSpans[1].low, 3.0f);
}

TEST_F(CameraBotTest, ZeroDivisorsFallBackToNeutralValues) {
    Setup();
    bot->m_sideReferenceDistance = 0.0f;
    Activate();
    Frame(-5.0f, 5.0f);
    Tick(0.05);
    const tov::Point3 moved = Read(entity, kTQPositionProperty);
    EXPECT_TRUE(tqcamera::IsFinite(moved));
    EXPECT_EQ(bot->m_side.acceleration, bot->m_sideAccelerationNear);  // r = 0
    // A turn of no length ends at once on the basis direction.
    bot->ClearMotionState();
    bot->m_focusPoint = moved;
    Tick(0.05);
    EXPECT_FALSE(bot->m_turnActive);
    EXPECT_TRUE(tqcamera::IsFinite(Read(entity, kTQDirectionProperty)));
}

}  // namespace
