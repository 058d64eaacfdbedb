// The camera classes' property accessors, shutdown tables and transforms.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "CameraTestWorld.h"
#include "game/presentation/cameras/CameraProperties.h"
#include "runtime/tiv/camera/CameraService.h"

namespace {

using namespace cameratest;

// Both parsers return whether they took the whole text, and they write the output only when they
// did. Each row runs through both widths, so it also shows where the 16-bit and 32-bit ranges
// part.
TEST(CameraPropertyText, IntegersTakeBaseZeroAndRefuseSignsTrailersAndOverflow) {
    struct Case {
        const char* text;
        bool uint16Taken;
        uint16_t uint16Value;
        bool uint32Taken;
        uint32_t uint32Value;
    };
    // Base zero reads the prefix: 0x10 is 16, and 010 is octal 8. That makes 09 a refusal, because
    // 9 is no octal digit and is left over after the 0. 70000 is above 65535 and fits only 32
    // bits, and 4294967296 is one more than 32 bits can hold. The minus sign needs its own
    // refusal, since the C library's unsigned conversions accept "-1" and wrap it to a huge value.
    const Case cases[] = {
        {"0x10", true, 16, true, 16},
        {"010", true, 8, true, 8},
        {"65535", true, 65535, true, 65535},
        {"70000", false, 0, true, 70000},
        {"4294967295", false, 0, true, 0xFFFFFFFFu},
        {"4294967296", false, 0, false, 0},
        {"-1", false, 0, false, 0},
        {"12x", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"0x", false, 0, false, 0},
        {"09", false, 0, false, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        // 7 is the value of no row, so finding it afterwards proves that a refused text left the
        // output alone.
        uint16_t small = 7;
        EXPECT_EQ(tqcamera::ParseUInt16(row.text, small), row.uint16Taken);
        EXPECT_EQ(small, row.uint16Taken ? row.uint16Value : 7);
        uint32_t large = 7;
        EXPECT_EQ(tqcamera::ParseUInt32(row.text, large), row.uint32Taken);
        EXPECT_EQ(large, row.uint32Taken ? row.uint32Value : 7u);
    }
}

// A point is finite exactly when each coordinate is, whatever the others
// hold: the largest values, the smallest, negative zero and subnormals are
// finite; an infinity or a NaN in any place is not.
TEST(CameraPointTest, APointIsFiniteExactlyWhenEachCoordinateIs) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Thirteen values give 169 pairs and 2197 triples. The extremes rule out shortcuts: max plus
    // max overflows to infinity although both coordinates are finite, so a check on the sum of the
    // coordinates would fail here.
    const float values[] = {0.0f,
                            -0.0f,
                            1.0f,
                            -3.5f,
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            inf,
                            -inf,
                            nan,
                            -nan};
    for (const float x : values)
        for (const float y : values) {
            // The expected result comes from the standard library's check on each coordinate
            // alone, so it does not depend on the function under test.
            const bool both = std::isfinite(x) && std::isfinite(y);
            EXPECT_EQ(tqcamera::IsFinite(tov::Point2{x, y}), both) << x << " " << y;
            for (const float z : values) {
                const bool all = both && std::isfinite(z);
                EXPECT_EQ(tqcamera::IsFinite(tov::Point3{x, y, z}), all) << x << " " << y << " " << z;
            }
        }
}

TEST(CameraPropertyText, FloatsRefuseTrailersAndNonFiniteValuesInAnyLocale) {
    // A decimal comma locale must not change how "1.5" reads.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string that the returned
    // pointer refers to.
    const std::string saved = previous != nullptr ? previous : "C";
    // If the host does not have this locale, the call returns null and changes nothing. The rows
    // hold under either locale, so the test can still run.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case {
        const char* text;
        bool taken;
        float value;
    };
    // "1,5" is refused even where the comma is the decimal sign. "1e40" is well formed but lies
    // above the largest float, about 3.4e38, so it would become infinity. The words nan and inf
    // are refused although the C conversions accept them.
    const Case cases[] = {{"1.5", true, 1.5f},  {"-2.25", true, -2.25f}, {"1.5x", false, 0},
                          {"nan", false, 0},    {"inf", false, 0},       {"1e40", false, 0},
                          {"", false, 0},       {"1,5", false, 0}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        // 9 is the value of no row, so it marks an output that was not written.
        float value = 9.0f;
        EXPECT_EQ(tqcamera::ParseFloat32(row.text, value), row.taken);
        EXPECT_EQ(value, row.taken ? row.value : 9.0f);
    }
    // The locale belongs to the whole process, so it has to be put back for the tests that follow.
    // The checks in the loop are non-fatal, so a failing row still reaches this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
    tov::Point3 point{1, 2, 3};
    // The 4 parses before the nan is met, yet x must stay 1. The point is replaced only when all
    // three coordinates are good.
    EXPECT_FALSE(tqcamera::ParsePoint3("4 nan 6", point));
    ExpectNear(point, {1, 2, 3});
    EXPECT_TRUE(tqcamera::ParsePoint3("4 5 6", point));
    ExpectNear(point, {4, 5, 6});
}

TEST(CameraPropertyStreams, ShortOrNonFiniteValuesAreRefusedWhole) {
    tov::DataStream stream;
    // Two floats are 8 bytes, while a point needs 12. The read must fail without storing the two
    // coordinates that are there.
    stream.WriteFloat32(1.0f);
    stream.WriteFloat32(2.0f);
    stream.Reset();
    tov::Point3 point{7, 7, 7};
    EXPECT_FALSE(tqcamera::ReadValue(stream, point));
    ExpectNear(point, {7, 7, 7});
    // A refused read also leaves the stream at its start, so the caller can go on from a known
    // position.
    EXPECT_EQ(stream.GetPosition(), 0u);
    tov::DataStream infinite;
    // Here the length is right and only the value is bad. The float in the variable must survive
    // that as well.
    infinite.WriteFloat32(std::numeric_limits<float>::infinity());
    infinite.Reset();
    float value = 3.0f;
    EXPECT_FALSE(tqcamera::ReadValue(infinite, value));
    EXPECT_EQ(value, 3.0f);
}

// Spawns one entity that carries the camera component and its placement properties. The tests
// write through the entity and look at the component's fields, or call the transform helpers on
// the entity.
class CameraAccessors : public World {
protected:
    void SetUp() override {
        world.AddModel(gameworld::Model(
            "StageCam", 5001,
            Mixin("TQCamera", TQCamera::kModelID) + Placement() + BaseProperties("TQCamera") +
                Of("TQCamera", TQCamera::kPositionRateProperty, "PositionRate", "Float32", "0.5")));
        camera = Spawn("StageCam");
        ASSERT_NE(camera, nullptr);
        component = Camera<TQCamera>(camera);
        ASSERT_NE(component, nullptr);
    }
    tun::EntityPtr camera;
    TQCamera* component = nullptr;
};

TEST_F(CameraAccessors, TextReachesTheFieldsThroughTheEntity) {
    // The model gives the rate as the text 0.5, so the default has already gone from text to the
    // field by the time the entity is spawned.
    EXPECT_EQ(component->m_positionRate, 0.5f);
    // Zero is the success result of the property calls, and anything else is a refusal. The text
    // goes through the same base zero rule, so 0x2 is 2.
    EXPECT_EQ(camera->SetPropertyValueFromString(ITQCameraImpl::kPlayerProperty, "0x2"), 0);
    EXPECT_EQ(component->m_player, 2);
    EXPECT_NE(camera->SetPropertyValueFromString(ITQCameraImpl::kPlayerProperty, "70000"), 0);
    // The field keeps 2. Cutting 70000 down to 16 bits would have left 4464 here instead.
    EXPECT_EQ(component->m_player, 2);
    EXPECT_NE(camera->SetPropertyValueFromString(TQCamera::kPositionRateProperty, "1.5x"), 0);
    EXPECT_EQ(component->m_positionRate, 0.5f);
    EXPECT_EQ(camera->SetPropertyValueFromString(TQCamera::kPositionRateProperty, "1.5"), 0);
    EXPECT_EQ(component->m_positionRate, 1.5f);
    // A SInt16 write of the player is refused: the property is UInt16.
    const int16_t wrongType = 3;
    EXPECT_NE(camera->SetPropertyValue(ITQCameraImpl::kPlayerProperty, &wrongType,
                                       tun::SInt16Type::kDataType),
              0);
    EXPECT_EQ(component->m_player, 2);
}

// Calls the accessors directly through the component's table, once in the host's byte order and
// once in the other one. Whatever order the stream is set to, writing and reading must cancel out.
TEST_F(CameraAccessors, ValuesRoundTripThroughStreamsOfEitherByteOrder) {
    const tun::PropertyAccessorMap& table = component->GetPropertyAccessors();
    for (const int32_t order : {tov::kByteOrderHost, tov::kByteOrderOther}) {
        SCOPED_TRACE(order);
        // The bytes differ from each other, so a missing swap shows: 0x0102 read in the wrong
        // order would come back as 0x0201.
        component->m_player = 0x0102;
        component->m_valueB = 0x01020304;
        component->m_positionRate = 2.75f;
        component->m_label = "cam";
        tov::DataStream stream;
        stream.GetStreamInfo()->SetByteOrder(order);
        // The stream is read in sequence, so the loop that reads further down has to take the IDs
        // in exactly this order.
        for (const tun::PropertyID id : {ITQCameraImpl::kPlayerProperty, 0x67A87223u,
                                         TQCamera::kPositionRateProperty, 0xA6DCA883u}) {
            table.at(id)->Write(component, stream);
        }
        // The player is written first, so byte 0 belongs to it. On a little-endian host the other
        // order puts the high byte 0x01 first. Without this check, a stream that ignored its byte
        // order would still pass the round trip.
        if (order == tov::kByteOrderOther) {
            EXPECT_EQ(stream.GetBuffer()[0], 0x01);
        }
        // The fields are wiped so that the values checked below can only have come from the
        // stream.
        component->m_player = 0;
        component->m_valueB = 0;
        component->m_positionRate = 0.0f;
        component->m_label = "";
        stream.Reset();
        for (const tun::PropertyID id : {ITQCameraImpl::kPlayerProperty, 0x67A87223u,
                                         TQCamera::kPositionRateProperty, 0xA6DCA883u}) {
            EXPECT_TRUE(table.at(id)->Read(component, stream));
        }
        EXPECT_EQ(component->m_player, 0x0102);
        EXPECT_EQ(component->m_valueB, 0x01020304u);
        EXPECT_EQ(component->m_positionRate, 2.75f);
        EXPECT_STREQ(component->m_label.c_str(), "cam");
    }
}

// The registry works on the maps themselves, not on copies: clearing it empties the maps that were
// registered, and drops them from the registry as well.
TEST(CameraTables, ClearingEmptiesEveryRegisteredTableOnce) {
    // The registry is shared by the whole process. Anything registered before this test would
    // upset the counts below.
    TQClearRegisteredPropertyTables();
    std::map<int, int> first{{1, 1}};
    std::map<int, int> second{{2, 2}};
    TQRegisterPropertyTable(first);
    TQRegisterPropertyTable(second);
    EXPECT_EQ(TQRegisteredPropertyTableCount(), 2u);
    TQClearRegisteredPropertyTables();
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(TQRegisteredPropertyTableCount(), 0u);
    // The first map is no longer registered after the clear, so it can be registered again and
    // counts as one new table.
    first[3] = 3;
    TQRegisterPropertyTable(first);
    EXPECT_EQ(TQRegisteredPropertyTableCount(), 1u);
    // Both maps are locals. Clearing here takes the registered one out before it is destroyed, so
    // the registry is not left referring to it.
    TQClearRegisteredPropertyTables();
}

// At most one turn is added or taken away for each angle: -30 becomes 330 and 360 becomes 0, but
// 725 only comes down to 365. Callers must not expect a result below 360 for angles of two turns
// or more.
TEST(CameraTransforms, AnglesWrapOnceIntoAFullTurn) {
    ExpectNear(TQWrapAngles360({-30.0f, 360.0f, 725.0f}), {330.0f, 0.0f, 365.0f});
    ExpectNear(TQWrapAngles360({0.0f, 359.5f, -360.0f}), {0.0f, 359.5f, 0.0f});
}

TEST(CameraTransforms, DirectionsAndRotationsConvertBothWays) {
    // A direction of (0, 90, 0) is a rotation by -90 degrees about y.
    const tov::Matrix3 rotation = TQDirectionToRotation({0.0f, 90.0f, 0.0f});
    // The expected matrix is built with the library's own y rotation by minus a quarter turn in
    // radians, so a flipped sign or swapped axes in the conversion would show.
    tov::Matrix3 expected;
    expected.MakeYRotation(-1.5707963f);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(rotation.m[r][c], expected.m[r][c], 1e-5f);
        }
    }
    // The way back gives z as 300, not as the equal angle -60, so the direction comes out in the 0
    // to 360 range.
    ExpectNear(TQRotationToDirection(TQDirectionToRotation({30.0f, 20.0f, 300.0f})),
               {30.0f, 20.0f, 300.0f}, 1e-2f);
}

// Angles back from a quaternion make the same turn again, also looking
// straight up or down, where roll and yaw share one axis and only their
// difference is the turn's (q and -q are one turn).
TEST(CameraTransforms, AnglesOfAQuaternionMakeTheSameTurnAgain) {
    // The rows with y at exactly 90 or -90 are the straight up and down cases. Those at 89.9 and
    // 89.95 lie just beside them, where a formula for ordinary angles loses precision.
    const tov::Point3 cases[] = {
        {0.0f, 0.0f, 0.0f},     {30.0f, 20.0f, -60.0f},   {-170.0f, 45.0f, 175.0f},
        {10.0f, 90.0f, 40.0f},  {25.0f, -90.0f, -120.0f}, {0.0f, 89.9f, 180.0f},
        {20.0f, 89.95f, 50.0f}, {-40.0f, -89.9f, 150.0f}, {170.0f, 90.0f, -170.0f}};
    for (const tov::Point3& degrees : cases) {
        const tov::Quaternion q = TQQuaternionOfAngles(degrees);
        const tov::Point3 angles = TQAnglesOfQuaternion(q);
        // An arcsine or arctangent fed with a value slightly out of range could give NaN, so each
        // angle is checked for being a number before its range.
        for (float angle : {angles.x, angles.y, angles.z}) {
            EXPECT_TRUE(std::isfinite(angle));
            EXPECT_LE(std::fabs(angle), 180.0f);
        }
        // Only y is compared directly. Near the poles x and z may come back as another pair that
        // makes the same turn, which the dot product below judges.
        EXPECT_NEAR(angles.y, degrees.y, 0.05f)
            << degrees.x << " " << degrees.y << " " << degrees.z;
        // For unit quaternions the dot product is 1 or -1 when they stand for the same turn, hence
        // the absolute value.
        const tov::Quaternion again = TQQuaternionOfAngles(angles);
        EXPECT_NEAR(std::fabs(q.Dot(again)), 1.0f, 1e-4f)
            << degrees.x << " " << degrees.y << " " << degrees.z << " came back as " << angles.x
            << " " << angles.y << " " << angles.z;
    }
}

// Without a camera record for the entity, a placement goes to the position and direction
// properties, and the functions that need a node report false.
TEST_F(CameraAccessors, TransformsWithoutACameraNodeWriteTheProperties) {
    TQSetEntityTransform(TQDirectionToRotation({10.0f, 20.0f, 30.0f}), camera, {1.0f, 2.0f, 3.0f});
    ExpectNear(Read(camera, kTQPositionProperty), {1.0f, 2.0f, 3.0f});
    ExpectNear(Read(camera, kTQDirectionProperty), {10.0f, 20.0f, 30.0f}, 1e-2f);
    EXPECT_FALSE(TQGetCameraWorldTransform(nullptr, nullptr, camera));
    EXPECT_FALSE(TQCameraFarNearRatioMatches(camera));
    TQEntityTransform transform;
    // False means only that there was no node. The transform is still filled in from the
    // properties, as the two checks below show.
    EXPECT_FALSE(TQGetEntityNodeTransform(transform, camera, ""));
    ExpectNear(transform.translation, {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(transform.scale, 1.0f);
}

// The core camera service with its records and nothing to wait for (the
// test world has no render service).
class BareCoreCameras : public CameraService {
public:
    // The service finishes its start and its shutdown in a single step and then stays pending in
    // every tick, so it keeps running until it is unregistered.
    int32_t OnPreInit() override { return tov::kPreInitSucceeded; }
    int32_t OnInit() override { return tov::kStepComplete; }
    int32_t OnTick() override { return tov::kStepPending; }
    int32_t OnShutdown() override { return tov::kStepComplete; }
};

// Handles kept across placements keep the core camera service they found:
// a service registered, removed or replaced since must be the one placed.
TEST_F(CameraAccessors, KeptHandlesPlaceThroughTheCoreCameraServiceAsItIsNow) {
    tov::ServiceManager& services = *world.services;
    // Being listed is what counts for the placements, so the test waits for that state instead of
    // assuming that registering takes effect at once.
    auto isListed = [&] { return services.GetSystemService(CameraService::kClassID) != nullptr; };
    // Runs the service manager for at most ten frames, so a service that never changes state fails
    // the test instead of hanging it. The assertion leaves only the lambda; the test body goes on
    // after a failure.
    auto runUntil = [&](bool listed) {
        for (int frame = 0; frame < 10 && isListed() != listed; ++frame) services.RunOnce();
        ASSERT_EQ(isListed(), listed);
    };
    const tov::Matrix3 rotation = TQDirectionToRotation({10.0f, 20.0f, 30.0f});
    TQPlacementHandles handles;
    // The first use of the handles comes while no core camera service is listed. Having found
    // nothing then must not stick.
    TQSetEntityTransform(rotation, camera, {1.0f, 2.0f, 3.0f}, handles);

    tov::SmartPointer<BareCoreCameras> first(new BareCoreCameras());
    // The camera record is made under the entity's ID, which is how a placement of the entity
    // reaches this node.
    KyCamera* firstNode = first->CreateCamera(camera->GetID(), nullptr);
    ASSERT_NE(firstNode, nullptr);
    ASSERT_EQ(services.RegisterSystemServiceDefault(CameraService::kClassID, first.Get()), 2);
    runUntil(true);
    // The same handles now have to find the service that was registered after their first use.
    TQSetEntityTransform(rotation, camera, {4.0f, 5.0f, 6.0f}, handles);
    ExpectNear(firstNode->GetTranslate(), {4.0f, 5.0f, 6.0f});
    EXPECT_TRUE(TQGetCameraWorldTransform(nullptr, nullptr, camera));

    services.UnregisterSystemService(first.Get());
    runUntil(false);
    TQSetEntityTransform(rotation, camera, {7.0f, 8.0f, 9.0f}, handles);
    // The smart pointer keeps the first service and its node alive after the removal, so a stale
    // handle would visibly move this node to 7, 8, 9. The placement must go to the properties
    // instead.
    ExpectNear(firstNode->GetTranslate(), {4.0f, 5.0f, 6.0f});
    ExpectNear(Read(camera, kTQPositionProperty), {7.0f, 8.0f, 9.0f});

    // A second service takes over the same class ID while the first object still exists, so only
    // the handles' own check can tell them apart.
    tov::SmartPointer<BareCoreCameras> second(new BareCoreCameras());
    KyCamera* secondNode = second->CreateCamera(camera->GetID(), nullptr);
    ASSERT_NE(secondNode, nullptr);
    ASSERT_EQ(services.RegisterSystemServiceDefault(CameraService::kClassID, second.Get()), 2);
    runUntil(true);
    TQSetEntityTransform(rotation, camera, {1.5f, 2.5f, 3.5f}, handles);
    ExpectNear(secondNode->GetTranslate(), {1.5f, 2.5f, 3.5f});
    // The node of the replaced service must stay where it was last put, which proves that the
    // placement did not reach both.
    ExpectNear(firstNode->GetTranslate(), {4.0f, 5.0f, 6.0f});
    // The service is taken off the list before the local pointers are released.
    services.UnregisterSystemService(second.Get());
    runUntil(false);
}

// The entity has only a position and a scale and no camera component, so these helpers must work
// on any placed entity and not just on cameras.
TEST_F(World, PositionAndScaleWithoutASceneGraphWriteTheSignedProperties) {
    world.AddModel(gameworld::Model(
        "Placed", 5901,
        gameworld::Property(kTQPositionProperty, "Position", "Point3", "0,0,0") +
            gameworld::Property(kTQScaleProperty, "Scale", "Float32", "1")));
    tun::EntityPtr placed = Spawn("Placed");
    ASSERT_NE(placed, nullptr);
    TQSetEntityPosition(placed, {4.0f, 5.0f, 6.0f});
    ExpectNear(Read(placed, kTQPositionProperty), {4.0f, 5.0f, 6.0f});
    // The sign has to survive: -2 must be read back as -2, not as its size 2.
    TQSetEntityScale(-2.0f, placed);
    float scale = 0.0f;
    EXPECT_EQ(placed->GetPropertyValue(kTQScaleProperty, &scale, tun::Float32Type::kDataType), 0);
    EXPECT_EQ(scale, -2.0f);
    // No camera record: the flags have nowhere to go and nothing reads one.
    TQCameraSetFlags(placed, true, true);
    EXPECT_FALSE(TQGetCameraTransform(placed, nullptr, nullptr));
    // A null entity is ignored by both setters. There is nothing to compare, so returning normally
    // is the whole check.
    TQSetEntityPosition(nullptr, {1.0f, 1.0f, 1.0f});
    TQSetEntityScale(3.0f, nullptr);
}

}  // namespace
