// The camera bot: presets, framing of the coming notes, the controllers,
// the turn and the tunings.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <iomanip>
#include <limits>

#include "CameraTestWorld.h"
#include "game/presentation/cameras/CameraBot.h"

namespace {

using namespace cameratest;

// Builds the twelve rate properties of a test model from three numbers. The table comes out as two
// equal halves, and in each half a rate fills two neighbouring slots, so the side and the neck
// controller get the same rates and near equals far. With near equal to far, distance has no
// effect on a rate, which lets the fixture tests work out speeds by hand.
std::string Rates(const char* acceleration, const char* deceleration, const char* reverse) {
    std::string body;
    // Must stay in step with the order of kRateProperties, since the loop below pairs the two
    // arrays by index alone.
    const char* values[12] = {acceleration, acceleration, deceleration, deceleration, reverse, reverse,
                              acceleration, acceleration, deceleration, deceleration, reverse, reverse};
    for (size_t i = 0; i < 12; ++i) {
        // The names Rate0 to Rate11 keep the properties distinct in the model. The string behind
        // c_str() is a temporary that lives until the end of the full expression, which covers the
        // call to Of but nothing after it.
        body += Of("TQCameraBot", TQCameraBot::kRateProperties[i], ("Rate" + std::to_string(i)).c_str(),
                   "Float32", values[i]);
    }
    return body;
}

// Gives the bot its placement, the base properties, the rates 30, 13 and 40 and a side reference
// distance of 20. The caller's extra text goes last, which is how one model gets a preset index
// and another goes without.
std::string BotModel(const char* name, uint32_t id, const std::string& extra) {
    return gameworld::Model(name, id,
                            Mixin("TQCameraBot", TQCameraBot::kModelID) + Placement() +
                                BaseProperties("TQCameraBot") + Rates("30", "13", "40") +
                                Of("TQCameraBot", TQCameraBot::kSideReferenceDistance, "SideReference",
                                   "Float32", "20") +
                                extra);
}

// Writes x, y, z in that order, with no padding or count. Both record builders go through it, so a
// change here alters the setup and the frame layout together.
void WritePoint(tov::DataStream& stream, const tov::Point3& point) {
    stream.WriteFloat32(point.x);
    stream.WriteFloat32(point.y);
    stream.WriteFloat32(point.z);
}

// Packs the arguments of kSetupFraming: the reference point, the two neck ends, a zero point and
// the hand as one byte. The ends share the reference's x and z and differ along y, so the neck
// runs along the y axis in these tests. The hand byte comes last, so a record cut by one byte
// loses exactly that.
tov::DataStream SetupRecord(const tov::Point3& reference, float lowEnd, float highEnd, bool leftHanded) {
    tov::DataStream stream;
    WritePoint(stream, reference);
    WritePoint(stream, {reference.x, lowEnd, reference.z});
    WritePoint(stream, {reference.x, highEnd, reference.z});
    WritePoint(stream, {0.0f, 0.0f, 0.0f});
    stream.WriteUInt8(leftHanded ? 1 : 0);
    // Comes after the last write, so that the behaviour can read the record from its start. The
    // bytes and the size stay available afterwards: the test of short records copies from such a
    // stream.
    stream.Reset();
    return stream;
}

// The y range of one coming note, as the frame record carries it.
struct Span {
    float low, high;
};

// Packs the arguments of kFrameNotes: a float, the tracking byte, the low and high points, two
// floats, the span count and then the spans. The count is passed apart from the spans, so a test
// can make a record announce more spans than it holds. With the defaults the record ends on a
// count of zero.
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
    // Each span takes four floats, its low and high followed by two zeros; the reader has to step
    // over all four to land on the next span.
    for (const Span& span : spans) {
        stream.WriteFloat32(span.low);
        stream.WriteFloat32(span.high);
        stream.WriteFloat32(0.0f);
        stream.WriteFloat32(0.0f);
    }
    stream.Reset();
    return stream;
}

// The same value to the bit (a NaN matches any NaN: its payload means
// nothing).
::testing::AssertionResult SameBits(float expected, float actual) {
    // Comparing the bit patterns is stricter than ==: 0.0f and -0.0f count as different, and a
    // result one unit off in the last place fails. NaN needs the test of its own because its
    // payload bits may differ.
    if ((std::isnan(expected) && std::isnan(actual)) ||
        std::bit_cast<uint32_t>(expected) == std::bit_cast<uint32_t>(actual)) {
        return ::testing::AssertionSuccess();
    }
    // Nine significant digits are enough to tell any two floats apart, so a difference in the last
    // bit shows in the message. The failure output can also be pasted back as a literal without
    // loss.
    return ::testing::AssertionFailure() << std::setprecision(9) << "expected " << expected << ", got " << actual;
}

::testing::AssertionResult SameBits(const tov::Point3& expected, const tov::Point3& actual) {
    // Uses the float version for each coordinate and drops its message; a failure prints both
    // points whole, so the coordinates that did match are visible too.
    if (SameBits(expected.x, actual.x) && SameBits(expected.y, actual.y) && SameBits(expected.z, actual.z))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::setprecision(9) << "expected (" << expected.x << ", " << expected.y
                                         << ", " << expected.z << "), got (" << actual.x << ", " << actual.y << ", "
                                         << actual.z << ")";
}

// One controller step on each side of every rule's edge, with non-finite
// inputs among them: the results to the bit, so that the step's arithmetic
// may be rearranged (the branches turned into selects) but not changed. The
// controller starts each case coasting with rates 1, 2, 3, which the step
// must overwrite; the target is the position plus the delta.
TEST(CameraBotControllerTest, EachRuleGivesTheSameBitsOnBothSidesOfItsEdge) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // One row holds the complete input of a step and the complete state after it. The rows are
    // filled by position, so a field added or moved here shifts the values in the whole table.
    struct Case {
        const char* name;
        // The controller's heading before the step; all zeros means it has none yet.
        tov::Point3 direction;
        float speed;
        // In order: acceleration near and far, deceleration near and far, reverse deceleration
        // near and far, and the reference distance over which near blends into far.
        TQCameraBot::Tuning tuning;
        // The delta leads from the position to the focus, and its length is the distance that the
        // rates and the braking rule work with.
        tov::Point3 delta, position;
        float dt;
        // After the step.
        tov::Point3 directionAfter;
        // The rates blended for this distance. At distance 5 with reference 20 the blend is 0.25,
        // so 30 and 60 give 37.5, 13 and 26 give 16.25, and 40 and 80 give 50. A reference of zero
        // gives a blend of zero, the near rates.
        float acceleration, deceleration, reverse;
        // True when the step ends still carried along the old heading, with the focus not ahead of
        // it.
        bool coasting;
        float speedAfter;
        // The position the step returns. It is the target itself once the move would cover the
        // remaining distance, so a step does not overshoot the focus.
        tov::Point3 moved;
    };
    // From rest with delta (3, 0, 4): the distance is 5, the acceleration 37.5, the speed after
    // 1/60 s is 0.625 and the move about 0.0104 along (0.6, 0, 0.8), so x goes from 37 to
    // 37.00625. The controller brakes when the speed squared exceeds distance times deceleration:
    // at speed 4, distance 4 and deceleration 4 the two are equal and it still speeds up to 5,
    // while 4.0000005 brakes to 3.0000005. Braking stops at zero.
    const Case cases[] = {
        {"at rest on the focus: stopped",
         {0.0f, 0.0f, 0.0f}, 0.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 0.0f, 0.0f}, 30.0f, 13.0f, 40.0f, false, 0.0f, {37.0f, 2.0f, 14.5f}},
        {"a step under the heading threshold: no heading, the speed still grows",
         {0.0f, 0.0f, 0.0f}, 0.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {9.999999e-07f, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 0.0f, 0.0f}, 30.000002f, 13.000001f, 40.000004f, false, 0.50000006f, {37.0f, 2.0f, 14.5f}},
        {"a step on the heading threshold",
         {0.0f, 0.0f, 0.0f}, 0.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {1.0e-06f, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 0.0f, 0.0f}, 30.000002f, 13.000001f, 40.000004f, false, 0.50000006f, {37.0f, 2.0f, 14.5f}},
        {"a step just over the heading threshold",
         {0.0f, 0.0f, 0.0f}, 0.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {1.0000001e-06f, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {1.0f, 0.0f, 0.0f}, 30.000002f, 13.000001f, 40.000004f, false, 0.50000006f, {37.0f, 2.0f, 14.5f}},
        {"from rest across the neck",
         {0.0f, 0.0f, 0.0f}, 0.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {3.0f, 0.0f, 4.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.6f, 0.0f, 0.8f}, 37.5f, 16.25f, 50.0f, false, 0.62500006f, {37.00625f, 2.0f, 14.508333f}},
        {"from rest along the neck",
         {0.0f, 0.0f, 0.0f}, 0.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, 37.5f, 16.25f, 50.0f, false, 0.62500006f, {37.0f, 2.0104167f, 14.5f}},
        {"moving toward, far from braking",
         {0.0f, 1.0f, 0.0f}, 2.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, 37.5f, 16.25f, 50.0f, false, 2.625f, {37.0f, 2.04375f, 14.5f}},
        {"moving toward, braking",
         {0.0f, 1.0f, 0.0f}, 20.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 2.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, 33.0f, 14.3f, 44.0f, false, 19.761667f, {37.0f, 2.3293612f, 14.5f}},
        {"speed squared just under distance times deceleration",
         {0.0f, 1.0f, 0.0f}, 3.9999998f, {4.0f, 8.0f, 4.0f, 8.0f, 40.0f, 80.0f, 0.0f},
         {0.0f, 4.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.25f,
         {0.0f, 1.0f, 0.0f}, 4.0f, 4.0f, 40.0f, false, 5.0f, {37.0f, 3.25f, 14.5f}},
        {"speed squared equal to distance times deceleration",
         {0.0f, 1.0f, 0.0f}, 4.0f, {4.0f, 8.0f, 4.0f, 8.0f, 40.0f, 80.0f, 0.0f},
         {0.0f, 4.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.25f,
         {0.0f, 1.0f, 0.0f}, 4.0f, 4.0f, 40.0f, false, 5.0f, {37.0f, 3.25f, 14.5f}},
        {"speed squared just over distance times deceleration",
         {0.0f, 1.0f, 0.0f}, 4.0000005f, {4.0f, 8.0f, 4.0f, 8.0f, 40.0f, 80.0f, 0.0f},
         {0.0f, 4.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.25f,
         {0.0f, 1.0f, 0.0f}, 4.0f, 4.0f, 40.0f, false, 3.0000005f, {37.0f, 2.75f, 14.5f}},
        {"braking to exactly zero",
         {0.0f, 1.0f, 0.0f}, 15.0f, {60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 0.0f},
         {0.0f, 1.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.25f,
         {0.0f, 1.0f, 0.0f}, 60.0f, 60.0f, 60.0f, false, 0.0f, {37.0f, 2.0f, 14.5f}},
        {"braking to just over zero",
         {0.0f, 1.0f, 0.0f}, 15.000001f, {60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 0.0f},
         {0.0f, 1.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.25f,
         {0.0f, 1.0f, 0.0f}, 60.0f, 60.0f, 60.0f, false, 9.536743e-07f, {37.0f, 2.0000002f, 14.5f}},
        {"braking past zero",
         {0.0f, 1.0f, 0.0f}, 14.0f, {60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 0.0f},
         {0.0f, 1.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.25f,
         {0.0f, 1.0f, 0.0f}, 60.0f, 60.0f, 60.0f, false, 0.0f, {37.0f, 2.0f, 14.5f}},
        {"the move just short of the focus",
         {0.0f, 0.0f, 0.0f}, 0.0f, {4.0f, 8.0f, 4.0f, 8.0f, 40.0f, 80.0f, 0.0f},
         {0.0f, 1.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.49999997f,
         {0.0f, 1.0f, 0.0f}, 4.0f, 4.0f, 40.0f, false, 1.9999999f, {37.0f, 3.0f, 14.5f}},
        {"the move exactly onto the focus",
         {0.0f, 0.0f, 0.0f}, 0.0f, {4.0f, 8.0f, 4.0f, 8.0f, 40.0f, 80.0f, 0.0f},
         {0.0f, 1.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.5f,
         {0.0f, 1.0f, 0.0f}, 4.0f, 4.0f, 40.0f, false, 2.0f, {37.0f, 3.0f, 14.5f}},
        {"the move just past the focus: the target",
         {0.0f, 0.0f, 0.0f}, 0.0f, {4.0f, 8.0f, 4.0f, 8.0f, 40.0f, 80.0f, 0.0f},
         {0.0f, 1.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.50000006f,
         {0.0f, 1.0f, 0.0f}, 4.0f, 4.0f, 40.0f, false, 2.0000002f, {37.0f, 3.0f, 14.5f}},
        {"a focus behind the motion: coasting",
         {1.0f, 0.0f, 0.0f}, 10.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {-10.0f, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {1.0f, 0.0f, 0.0f}, 45.0f, 19.5f, 60.0f, true, 9.75f, {37.1625f, 2.0f, 14.5f}},
        {"a focus square to the motion: coasting",
         {1.0f, 0.0f, 0.0f}, 10.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 0.0f, 3.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {1.0f, 0.0f, 0.0f}, 34.5f, 14.95f, 46.0f, true, 8.984167f, {37.149734f, 2.0f, 14.5f}},
        {"a focus just ahead of square: no coasting",
         {1.0f, 0.0f, 0.0f}, 10.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.001f, 0.0f, 3.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.00033333333f, 0.0f, 0.99999994f}, 34.5f, 14.95f, 46.0f, false, 9.7508335f, {37.000053f, 2.0f, 14.662514f}},
        {"reverse braking to exactly zero: heading for the focus again",
         {1.0f, 0.0f, 0.0f}, 15.0f, {60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 0.0f},
         {-1.0f, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.25f,
         {-1.0f, 0.0f, 0.0f}, 60.0f, 60.0f, 60.0f, false, 15.0f, {36.0f, 2.0f, 14.5f}},
        {"reverse braking to just over zero: coasting",
         {1.0f, 0.0f, 0.0f}, 15.000001f, {60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 0.0f},
         {-1.0f, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.25f,
         {1.0f, 0.0f, 0.0f}, 60.0f, 60.0f, 60.0f, true, 15.000001f, {36.0f, 2.0f, 14.5f}},
        {"reverse braking past zero",
         {1.0f, 0.0f, 0.0f}, 1.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {-10.0f, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {-1.0f, 0.0f, 0.0f}, 45.0f, 19.5f, 60.0f, false, 0.75000006f, {36.9875f, 2.0f, 14.5f}},
        {"on the focus while moving: coasting on the far reverse rate",
         {0.0f, 1.0f, 0.0f}, 5.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, 30.0f, 13.0f, 40.0f, true, 3.4499998f, {37.0f, 2.0575f, 14.5f}},
        {"on the focus while moving, braked to a stop",
         {0.0f, 1.0f, 0.0f}, 1.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.05f,
         {0.0f, 1.0f, 0.0f}, 30.0f, 13.0f, 40.0f, false, 0.0f, {37.0f, 2.0f, 14.5f}},
        {"on the focus moving without a heading",
         {0.0f, 0.0f, 0.0f}, 5.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 0.0f, 0.0f}, 30.0f, 13.0f, 40.0f, true, 0.0f, {37.0f, 2.0f, 14.5f}},
        {"a negative speed speeds up",
         {0.0f, 1.0f, 0.0f}, -1.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, 37.5f, 16.25f, 50.0f, false, -0.37499994f, {37.0f, 1.99375f, 14.5f}},
        {"a negative-zero speed",
         {0.0f, 1.0f, 0.0f}, -0.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, 37.5f, 16.25f, 50.0f, false, 0.62500006f, {37.0f, 2.0104167f, 14.5f}},
        {"a negative-zero reference distance blends nothing",
         {0.0f, 0.0f, 0.0f}, 0.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, -0.0f},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, 30.0f, 13.0f, 40.0f, false, 0.5f, {37.0f, 2.0083334f, 14.5f}},
        {"a time step of zero",
         {0.0f, 1.0f, 0.0f}, 3.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.0f,
         {0.0f, 1.0f, 0.0f}, 37.5f, 16.25f, 50.0f, false, 3.0f, {37.0f, 2.0f, 14.5f}},
        {"a long time step",
         {0.0f, 1.0f, 0.0f}, 3.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.06666667f,
         {0.0f, 1.0f, 0.0f}, 37.5f, 16.25f, 50.0f, false, 5.5f, {37.0f, 2.3666668f, 14.5f}},
        {"a distance whose square overflows",
         {0.0f, 0.0f, 0.0f}, 0.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {1.0e+30f, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 0.0f, 0.0f}, kInf, kInf, kInf, false, kInf, {1.0e+30f, 2.0f, 14.5f}},
        {"an infinite delta",
         {0.0f, 0.0f, 0.0f}, 0.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {kInf, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {kNaN, 0.0f, 0.0f}, kInf, kInf, kInf, false, kInf, {kInf, 2.0f, 14.5f}},
        {"an infinite delta while moving",
         {1.0f, 0.0f, 0.0f}, 4.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {kInf, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {kNaN, 0.0f, 0.0f}, kInf, kInf, kInf, false, kInf, {kInf, 2.0f, 14.5f}},
        {"a NaN delta",
         {0.0f, 0.0f, 0.0f}, 0.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {kNaN, 0.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 0.0f, 0.0f}, kNaN, kNaN, kNaN, false, kNaN, {kNaN, 2.0f, 14.5f}},
        {"a NaN delta while moving",
         {1.0f, 0.0f, 0.0f}, 4.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, kNaN, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 0.0f, 0.0f}, kNaN, kNaN, kNaN, false, kNaN, {37.0f, kNaN, 14.5f}},
        {"a NaN position",
         {0.0f, 0.0f, 0.0f}, 0.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 5.0f, 0.0f}, {kNaN, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, 37.5f, 16.25f, 50.0f, false, 0.62500006f, {kNaN, 2.0104167f, 14.5f}},
        {"an infinite position",
         {0.0f, 0.0f, 0.0f}, 0.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 5.0f, 0.0f}, {37.0f, kInf, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, 37.5f, 16.25f, 50.0f, false, 0.62500006f, {37.0f, kInf, 14.5f}},
        {"a NaN heading while moving",
         {kNaN, 0.0f, 0.0f}, 4.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, 37.5f, 16.25f, 50.0f, false, 4.625f, {37.0f, 2.0770833f, 14.5f}},
        {"a NaN speed",
         {0.0f, 1.0f, 0.0f}, kNaN, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, 37.5f, 16.25f, 50.0f, false, 0.0f, {37.0f, 2.0f, 14.5f}},
        {"an infinite speed",
         {0.0f, 1.0f, 0.0f}, kInf, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, 37.5f, 16.25f, 50.0f, false, kInf, {37.0f, 7.0f, 14.5f}},
        {"an infinite speed behind",
         {0.0f, -1.0f, 0.0f}, kInf, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, -1.0f, 0.0f}, 37.5f, 16.25f, 50.0f, true, kInf, {37.0f, 7.0f, 14.5f}},
        {"a NaN rate",
         {0.0f, 1.0f, 0.0f}, 3.0f, {kNaN, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, kNaN, 16.25f, 50.0f, false, kNaN, {37.0f, 7.0f, 14.5f}},
        {"an infinite reference distance",
         {0.0f, 1.0f, 0.0f}, 3.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, kInf},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, 30.0f, 13.0f, 40.0f, false, 3.5f, {37.0f, 2.0583334f, 14.5f}},
        {"a NaN reference distance",
         {0.0f, 1.0f, 0.0f}, 3.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, kNaN},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, 0.016666668f,
         {0.0f, 1.0f, 0.0f}, kNaN, kNaN, kNaN, false, 0.0f, {37.0f, 2.0f, 14.5f}},
        {"a NaN time step",
         {0.0f, 1.0f, 0.0f}, 3.0f, {30.0f, 60.0f, 13.0f, 26.0f, 40.0f, 80.0f, 20.0f},
         {0.0f, 5.0f, 0.0f}, {37.0f, 2.0f, 14.5f}, kNaN,
         {0.0f, 1.0f, 0.0f}, 37.5f, 16.25f, 50.0f, false, kNaN, {37.0f, 7.0f, 14.5f}},
    };
    // Builds a fresh controller for each row, so no state carries over and the rows can be
    // reordered or removed freely.
    for (const Case& row : cases) {
        // Adds the row's name to a failure; without it the checks below would report the same
        // source lines for every row.
        SCOPED_TRACE(row.name);
        TQCameraBot::Controller controller;
        controller.direction = row.direction;
        controller.speed = row.speed;
        controller.acceleration = 1.0f;
        controller.deceleration = 2.0f;
        controller.reverseDeceleration = 3.0f;
        controller.coasting = true;
        // The sum is rounded to float, so target minus position need not equal the delta: 37 plus
        // 1e-06 is still 37. That is why the step takes the delta and the target separately, and
        // why rows with a tiny delta grow in speed but stay at x = 37.
        const tov::Point3 target{row.position.x + row.delta.x, row.position.y + row.delta.y,
                                 row.position.z + row.delta.z};
        // The step returns the new position and changes the controller in place, so the controller
        // may be checked only after this call.
        const tov::Point3 moved =
            TQCameraBot::StepController(controller, row.tuning, row.delta, row.position, target, row.dt);
        EXPECT_TRUE(SameBits(row.moved, moved));
        EXPECT_TRUE(SameBits(row.directionAfter, controller.direction));
        EXPECT_TRUE(SameBits(row.acceleration, controller.acceleration));
        EXPECT_TRUE(SameBits(row.deceleration, controller.deceleration));
        EXPECT_TRUE(SameBits(row.reverse, controller.reverseDeceleration));
        EXPECT_EQ(controller.coasting, row.coasting);
        EXPECT_TRUE(SameBits(row.speedAfter, controller.speed));
    }
}

// A world with one spawned bot, driven the way the game drives it: records go in through
// behaviours, time through the session clock. Tests also read and set the bot's members directly
// where no property shows the state.
class CameraBotTest : public World {
protected:
    void SetUp() override {
        // This model names preset 0; the next one leaves the property out, to cover a bot without
        // a preset index.
        world.AddModel(BotModel("BotCamera", 5101,
                                Of("TQCameraBot", TQCameraBot::kPresetIndex, "Preset", "UInt32", "0")));
        world.AddModel(BotModel("PresetlessBot", 5102, ""));
        entity = Spawn("BotCamera");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use entity
        // and bot without checking them.
        ASSERT_NE(entity, nullptr);
        bot = Camera<TQCameraBot>(entity);
        ASSERT_NE(bot, nullptr);
    }
    // By default the neck runs 30 units to each side of a reference at the origin, so the expected
    // anchors in the tests are also offsets from the reference.
    void Setup(float lowEnd = -30.0f, float highEnd = 30.0f, bool leftHanded = false) {
        tov::DataStream record = SetupRecord({0.0f, 0.0f, 0.0f}, lowEnd, highEnd, leftHanded);
        // True says that the behaviour is known, not that the record was accepted: a cut or
        // non-finite record returns true as well. Tests of the content have to look at the bot's
        // members.
        EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kSetupFraming, &record));
    }
    // Frames one range of notes with an empty span list. With tracking off, the focus takes its
    // final place within the call, so a test can check it without any ticks.
    void Frame(float low, float high, bool tracking = false) {
        tov::DataStream record = FrameRecord(low, high, tracking);
        EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kFrameNotes, &record));
    }
    // The first Update has no earlier time to measure from, so it is spent here; the first Tick of
    // a test then covers exactly the seconds it names.
    void Activate() {
        SetActive(entity, true);
        bot->Update();  // starts the clock
    }
    // Moves the clock before the update, since the bot takes its time step from the clock. Steps
    // up to 1/15 s count in full; longer ones are cut to that.
    void Tick(double seconds) {
        session.now += seconds;
        bot->Update();
    }
    tun::EntityPtr entity;
    // Borrowed from the entity above and valid as long as that entity lives; the fixture does not
    // delete it.
    TQCameraBot* bot = nullptr;
};

// Compares addresses, not contents, so Preset() has to return the table's own row and not a copy.
TEST_F(CameraBotTest, PresetIndicesBeyondTheTableAndMissingOnesSelectRowZero) {
    EXPECT_EQ(entity->SetPropertyValueFromString(TQCameraBot::kPresetIndex, "2"), 0);
    EXPECT_EQ(&bot->Preset(), &TQCameraBot::kPresets[2]);
    // Writing an index past the table still reports success; the value is replaced by 0 in the
    // property itself, which the read below shows.
    EXPECT_EQ(entity->SetPropertyValueFromString(TQCameraBot::kPresetIndex, "7"), 0);
    // Starts at a value the property cannot hold, so a read that leaves it untouched fails the
    // check instead of passing as 0.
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
    // The distance between the two anchors over the distance from the reference to the far anchor:
    // about 71.64 / 111.27 = 0.644. The neck's ends at 30 units shrink by it to about 19.3, the
    // half width of the window that is compared with the notes.
    const float k = std::sqrt(64.07f * 64.07f + 32.05f * 32.05f) / std::sqrt(101.07f * 101.07f + 46.55f * 46.55f);
    EXPECT_NEAR(bot->m_neckLow.y, -30.0f * k, 1e-3f);
    EXPECT_NEAR(bot->m_neckHigh.y, 30.0f * k, 1e-3f);
    EXPECT_NEAR(bot->m_neckHalfWidth, 30.0f * k, 1e-3f);
    ExpectNear(Read(entity, kTQDirectionProperty), {270.0f, 352.0f, 170.0f}, 0.05f);
    EXPECT_EQ(bot->m_neckOffsetZoom1, 20.0f);
    // A second setup on the same bot replaces the first completely. For the left hand the view is
    // mirrored: the middle angle 352 becomes 8, and the offset along the neck changes sign.
    Setup(-30.0f, 30.0f, true);
    ExpectNear(Read(entity, kTQDirectionProperty), {270.0f, 8.0f, 170.0f}, 0.05f);
    EXPECT_EQ(bot->m_neckOffsetZoom0, -8.0f);
}

// A span of -5 to 5 fits the window of about 19.3 to each side, so the focus sits at the near
// anchor with y = middle + 8; for 0 to 10 that is 5 + 8 = 13. A half width of 50 goes all the way
// to the far anchor, where y is 20 whatever the middle, as the last row shows with a middle of 60.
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
        // GetFocusPoint fills this variable and also returns the point, so the call can stand
        // inside the check.
        tov::Point3 focus;
        ExpectNear(bot->GetFocusPoint(focus), row.focus);
    }
}

TEST_F(CameraBotTest, AnInactiveBotFollowsTheNotesWithoutMoving) {
    Setup();
    Write(entity, kTQPositionProperty, {0.0f, 0.0f, 0.0f});
    // Spends the first update, as Activate does, so that the Tick below really covers 0.05 s and
    // the bot does not stay put merely for lack of elapsed time.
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
    // 200 ticks of 1/60 s are about 3.3 s of flight. The check on y allows a whole unit because
    // the controller may still be moving about the focus.
    for (int i = 0; i < 200; ++i) Tick(1.0 / 60.0);
    const tov::Point3 end = Read(entity, kTQPositionProperty);
    EXPECT_LT(std::fabs(end.x - 37.0f), std::fabs(start.x - 37.0f));
    EXPECT_NEAR(end.y, 8.0f, 1.0f);
    // Deactivating the bot must also give up the main camera, whose id goes back to 0.
    SetActive(entity, false);
    EXPECT_EQ(session.mainCamera, 0u);
}

TEST_F(CameraBotTest, ALongFrameCountsOneFifteenthOfASecond) {
    Setup();
    Activate();
    Frame(-5.0f, 5.0f);
    // The step of 0.2 s is cut to 1/15 s, giving 30 / 15 = 2; uncut, the speed would be 6.
    Tick(0.2);
    // From rest the neck controller speeds up by its acceleration (30 near
    // and far) for 1/15 s.
    EXPECT_NEAR(bot->m_neck.speed, 2.0f, 1e-4f);
}

TEST_F(CameraBotTest, AFocusBehindTheMotionCoastsOnTheReverseDeceleration) {
    Setup();
    Activate();
    Write(entity, kTQPositionProperty, {50.0f, 0.0f, 0.0f});
    // Set directly, with no Frame call afterwards that would compute it anew. The bot at x = 50
    // moves in +x while the focus lies 10 units behind it.
    bot->m_focusPoint = {40.0f, 0.0f, 0.0f};
    bot->m_side.speed = 10.0f;
    bot->m_side.direction = {1.0f, 0.0f, 0.0f};
    Tick(0.05);
    EXPECT_TRUE(bot->m_side.coasting);
    // The speed-up applies although the bot is moving away: 8 squared is 64, below distance times
    // deceleration, 10 × 13 = 130, so the braking rule does not hold.
    EXPECT_GT(Read(entity, kTQPositionProperty).x, 50.0f);  // still moving away
    // 10 - 0.05 × 40 = 8, then the step's own speed-up by 0.05 × 30.
    EXPECT_NEAR(bot->m_side.speed, 8.0f + 1.5f, 1e-4f);
    // Braked to a stop, it turns round and heads for the focus.
    bool stoppedCoasting = false;
    float nearest = 1000.0f;
    // While coasting, a tick takes off 2 and gives back 1.5, so the speed falls by 0.5 a tick and
    // needs about sixteen of these thirty ticks to reach zero; the rest are for the way back.
    for (int i = 0; i < 30; ++i) {
        Tick(0.05);
        // Remembers the first tick without coasting, since the flag may be set again if the bot
        // later passes the focus.
        stoppedCoasting = stoppedCoasting || !bot->m_side.coasting;
        nearest = std::min(nearest, std::fabs(Read(entity, kTQPositionProperty).x - 40.0f));
    }
    EXPECT_TRUE(stoppedCoasting);
    // The bot started 10 units from the focus and first moved further away, so a distance below 10
    // proves that it turned round.
    EXPECT_LT(nearest, 10.0f);
}

TEST_F(CameraBotTest, FixedTuningAndRestoreTuningSwitchTheRates) {
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kStart, nullptr));
    EXPECT_TRUE(bot->m_tracking);
    // Fixed tuning puts the accelerations at 7 and the decelerations and reverse rates at 13, and
    // switches tracking off, so it has to come after kStart for the change to show.
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kFixedTuning, nullptr));
    EXPECT_FALSE(bot->m_tracking);
    EXPECT_EQ(bot->m_sideAccelerationNear, 7.0f);
    EXPECT_EQ(bot->m_neckAccelerationFar, 7.0f);
    EXPECT_EQ(bot->m_sideReverseFar, 13.0f);
    EXPECT_EQ(bot->m_neckDecelerationNear, 13.0f);
    // Brings back the model's own rates of 30, 13 and 40, so the bot has to keep them while the
    // fixed ones are in use. Tracking comes back on with them.
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kRestoreTuning, nullptr));
    EXPECT_TRUE(bot->m_tracking);
    EXPECT_EQ(bot->m_sideAccelerationNear, 30.0f);
    EXPECT_EQ(bot->m_neckAccelerationFar, 30.0f);
    EXPECT_EQ(bot->m_sideReverseFar, 40.0f);
    EXPECT_EQ(bot->m_neckDecelerationNear, 13.0f);
    // An unknown behaviour id is the case that returns false.
    EXPECT_FALSE(bot->InvokeBehavior(0x12345678, nullptr));
}

TEST_F(CameraBotTest, ShortOrNonFiniteRecordsChangeNothing) {
    Setup();
    Frame(-5.0f, 5.0f);
    const tov::Point3 near = bot->m_nearAnchor;
    // A reference at x = 1000 would carry the near anchor far away, so an anchor that has not
    // moved shows that nothing of the record was applied, even though all its points are complete
    // and just the hand byte is cut.
    tov::DataStream shortSetup = SetupRecord({1000.0f, 0.0f, 0.0f}, -30.0f, 30.0f, false);
    tov::DataStream cut;
    cut.WriteRawBuffer(shortSetup.GetBuffer(), shortSetup.GetSize() - 1);
    cut.Reset();
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kSetupFraming, &cut));
    ExpectNear(bot->m_nearAnchor, near);
    // This record has its full length, so it is the value check and not the length check that has
    // to turn it down.
    tov::DataStream nan = SetupRecord({std::nanf(""), 0.0f, 0.0f}, -30.0f, 30.0f, false);
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kSetupFraming, &nan));
    ExpectNear(bot->m_nearAnchor, near);

    // Accepted, this wide span would move the focus to the far anchor. The cut removes half of the
    // span count at the end, and the focus must stay where the narrow frame before it put it.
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
    // Announces 500 spans but holds two, given in descending order to show the sorting as well.
    // The reader has to stop at the end of the bytes rather than trust the count.
    tov::DataStream record = FrameRecord(-5.0f, 5.0f, false, 500, {{3.0f, 4.0f}, {1.0f, 2.0f}});
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kFrameNotes, &record));
    // An assertion and not an expectation, because the lines below index into the vector.
    ASSERT_EQ(bot->m_noteSpans.size(), 2u);
    EXPECT_EQ(bot->m_noteSpans[0].low, 1.0f);  // kept sorted
    EXPECT_EQ(bot->m_noteSpans[1].low, 3.0f);
    // The next frame's record replaces them.
    tov::DataStream next = FrameRecord(-5.0f, 5.0f, false, 1, {{7.0f, 8.0f}});
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kFrameNotes, &next));
    ASSERT_EQ(bot->m_noteSpans.size(), 1u);
    EXPECT_EQ(bot->m_noteSpans[0].low, 7.0f);
}

TEST_F(CameraBotTest, ZeroDivisorsFallBackToNeutralValues) {
    Setup();
    // Set on the bot after Setup, in place of the 20 from the model. The blend divides the
    // distance by this value, so zero has to be caught before it turns the rates, and with them
    // the position, into infinity or NaN.
    bot->m_sideReferenceDistance = 0.0f;
    Activate();
    Frame(-5.0f, 5.0f);
    Tick(0.05);
    const tov::Point3 moved = Read(entity, kTQPositionProperty);
    EXPECT_TRUE(tqcamera::IsFinite(moved));
    EXPECT_EQ(bot->m_side.acceleration, bot->m_sideAccelerationNear);  // r = 0
    // A turn of no length ends at once on the basis direction.
    bot->ClearMotionState();
    // With the focus on the bot's own position there is no way left to fly, so progress measured
    // against that way would divide by zero. The finite direction below shows that no NaN reached
    // the property.
    bot->m_focusPoint = moved;
    Tick(0.05);
    EXPECT_FALSE(bot->m_turnActive);
    EXPECT_TRUE(tqcamera::IsFinite(Read(entity, kTQDirectionProperty)));
}

// A bot flying after notes that move, narrow and wide, with the lag zoom on,
// a long frame among short ones and the turn running at the start: its
// place, direction, focus and both controllers after the run, to the bit,
// so that reordering the step's reads and writes or its arithmetic cannot
// change the flight.
TEST_F(CameraBotTest, AFlightAfterMovingNotesEndsOnTheSameBits) {
    Setup();
    // Start comes before the bot is activated, so tracking and the turn are already set when the
    // flight's first update runs.
    EXPECT_TRUE(bot->InvokeBehavior(TQCameraBot::kStart, nullptr));
    Activate();
    for (int frame = 0; frame < 120; ++frame) {
        const float middle = 12.0f * std::sin(0.05f * static_cast<float>(frame));
        // A half width of 4 fits the neck window of about 19.3, while 40 is beyond it, so the bot
        // first flies to the near framing and from frame 60 on zooms out.
        const float half = frame < 60 ? 4.0f : 40.0f;
        // The notes go in before the tick, so a step flies toward the focus of its own frame.
        // Swapping the two lines would lag the flight by a frame and change the bits below.
        Frame(middle - half, middle + half, true);
        Tick(frame == 40 ? 0.2 : 1.0 / 60.0);
        // Checks the path midway, since two different flights could still end alike once the turn
        // is over. The direction is then a fraction of a degree off its final value, which it
        // reaches exactly by the end.
        if (frame == 30) {
            SCOPED_TRACE("while the turn runs");
            EXPECT_TRUE(bot->m_turnActive);
            EXPECT_TRUE(SameBits({3.83263254f, 4.12138891f, 1.54767072f}, Read(entity, kTQPositionProperty)));
            EXPECT_TRUE(SameBits({270.041992f, 352.005829f, 169.993622f}, Read(entity, kTQDirectionProperty)));
        }
    }
    EXPECT_TRUE(SameBits({39.310276f, 17.1428661f, 17.4613285f}, Read(entity, kTQPositionProperty)));
    EXPECT_TRUE(SameBits({270.0f, 352.0f, 170.0f}, Read(entity, kTQDirectionProperty)));
    tov::Point3 focus;
    // The focus is still short of the far anchor at x = 101.07, so the lag zoom is under way when
    // the run stops and its arithmetic is part of what is compared.
    EXPECT_TRUE(SameBits({96.9230728f, 17.9731941f, 44.475563f}, bot->GetFocusPoint(focus)));
    EXPECT_TRUE(SameBits(29.2499771f, bot->m_side.speed));
    EXPECT_TRUE(SameBits(3.50001574f, bot->m_neck.speed));
    // The side controller steers in x and z and the neck controller along y, so each heading has
    // zeros in the other's axes. Their speeds differ widely because they are stepped separately.
    EXPECT_TRUE(SameBits({0.905409217f, 0.0f, 0.424539983f}, bot->m_side.direction));
    EXPECT_TRUE(SameBits({0.0f, 1.0f, 0.0f}, bot->m_neck.direction));
}

}  // namespace
