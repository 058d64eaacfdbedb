// The shared gameplay helpers: buffers, clamped counters, counted assignment
// and the content database's number tables.
#include <gtest/gtest.h>

#include "data/json/JSON.h"
#include "data/tests/Support/JsonEnvironment.h"
#include "game/play/GameplayHelpers.h"
#include "game/play/SongData.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

// One buffer passes through each kind of storage in turn, so every step also has to let go of what
// the step before it left behind.
TEST(GameplayHelpers, BuffersTakeFreshStorageAndRecordsStartEmpty) {
    TQFloatBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(8));
    EXPECT_EQ(buffer.GetSize(), 8u);
    EXPECT_EQ(buffer.GetCapacity(), 8u);
    buffer.GetSamples()[7] = 1.5f;
    // The size now counts records, not floats or bytes.
    ASSERT_TRUE(buffer.AllocateRecords(3));
    EXPECT_EQ(buffer.GetSize(), 3u);
    // The last record is the one examined, so the starting values must have reached the end of the
    // block. -1 marks a note, time or chunk that is not set; 0 would be a valid value.
    const TQBenchmarkNoteRecord& record = buffer.GetRecords()[2];
    EXPECT_EQ(record.note, -1);
    EXPECT_FLOAT_EQ(record.microphoneTime, -1.0f);
    EXPECT_EQ(record.benchmarkHit, 0);
    EXPECT_EQ(record.chunk, -1);
    // Foundation memory goes back to the foundation; the sanitizers check both.
    buffer.Adopt(static_cast<float*>(tov::Malloc(16 * sizeof(float))), 16);
    EXPECT_TRUE(buffer.IsFoundationAllocated());
    // Asking for nothing succeeds: the adopted block is given up, the size falls to 0 and the
    // foundation mark is cleared with it.
    ASSERT_TRUE(buffer.Allocate(0));
    EXPECT_FALSE(buffer.IsFoundationAllocated());
    EXPECT_EQ(buffer.GetSize(), 0u);
}

// The answer tells whether the value changed, not whether it was clamped: 3 + 5 with a bound of 5
// is clamped to 5 and still answers true.
TEST(GameplayHelpers, ClampAddStaysWithinZeroAndTheUpperBound) {
    struct Row {
        int32_t delta, value, upper, result;
        bool changed;
    };
    // -7 + 3 would be -4 and stops at 0; a value already at its bound stays there and reports no
    // change. In the last row the plain int32 sum 2147483647 + 5 would overflow, yet the result
    // must be the bound, 9.
    const Row rows[] = {
        {1, 3, 5, 4, true},  {5, 3, 5, 5, true},  {-7, 3, 5, 0, true},
        {0, 3, 5, 3, false}, {1, 5, 5, 5, false}, {2147483647, 5, 9, 9, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.delta);
        int32_t value = row.value;
        EXPECT_EQ(TQClampAdd(row.delta, value, row.upper), row.changed);
        EXPECT_EQ(value, row.result);
    }
}

TEST(GameplayHelpers, CountedAssignHoldsTheNewObjectOnce) {
    TQSongDataPtr first(new TQSongData());
    TQSongDataPtr second(new TQSongData());
    // The slot starts as null because the helper releases whatever object it finds there.
    TQSongData* slot = nullptr;
    TQCountedAssign(slot, first.Get());
    // Assigning the held object again must not count it twice: one reference is the smart
    // pointer's, one the slot's.
    TQCountedAssign(slot, first.Get());
    EXPECT_EQ(first->GetRefCount(), 2);
    TQCountedAssign(slot, second.Get());
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 2);
    // Null empties the slot. Without this the slot's reference to the second object would never be
    // released, since a raw pointer releases nothing by itself.
    TQCountedAssign(slot, static_cast<TQSongData*>(nullptr));
    EXPECT_EQ(second->GetRefCount(), 1);
}

TEST(GameplayHelpers, JsonNumberTables) {
    const char* text =
        "{\"Weights\": [1.5, 2, -3.25], \"Mixed\": [1, \"x\", 3], \"Single\": 0.75,"
        " \"Text\": \"7\", \"Object\": {}}";
    const char* cursor = text;
    JSONValuePtr parsed = JSONParseText(&cursor, nullptr);
    ASSERT_NE(parsed, nullptr);
    const JSONObject* object = parsed->AsObject();
    ASSERT_NE(object, nullptr);

    TQArray<float> floats;
    EXPECT_TRUE(TQReadJsonFloatArray(object, "Weights", floats));
    EXPECT_EQ(floats, (TQArray<float>{1.5f, 2.0f, -3.25f}));
    TQArray<int32_t> ints;
    EXPECT_TRUE(TQReadJsonIntArray(object, "Weights", ints));
    // Fractions are cut toward zero: 1.5 gives 1, and -3.25 gives -3, not -4.
    EXPECT_EQ(ints, (TQArray<int32_t>{1, 2, -3}));
    // The list keeps its size and the numbers before the first that is none.
    EXPECT_FALSE(TQReadJsonIntArray(object, "Mixed", ints));
    ASSERT_EQ(ints.size(), 3u);
    // Only the 1 stands before "x", so nothing is checked about the other two places.
    EXPECT_EQ(ints[0], 1);
    // A value that is no list, a missing name and a null object are all answered with false.
    EXPECT_FALSE(TQReadJsonFloatArray(object, "Object", floats));
    EXPECT_FALSE(TQReadJsonFloatArray(object, "Missing", floats));
    EXPECT_FALSE(TQReadJsonFloatArray(nullptr, "Weights", floats));

    float single = 0.0f;
    double number = 0.0;
    EXPECT_TRUE(TQReadJsonFloat(object, "Single", single));
    EXPECT_FLOAT_EQ(single, 0.75f);
    // Text is not converted, even when it reads as a number. `number` keeps its 0 through both
    // failed reads.
    EXPECT_FALSE(TQReadJsonDouble(object, "Text", number));
    EXPECT_FALSE(TQReadJsonDouble(object, "Unknown name", number));
    EXPECT_DOUBLE_EQ(number, 0.0);
}

TEST(GameplayHelpers, IndexedFloatPropertiesFillTheirIndexes) {
    constexpr tun::PropertyID kWeights = 0x5EED0001;
    constexpr tun::PropertyID kMenus = 0x5EED0002;
    gameworld::World world;
    world.Start();
    world.AddModel(gameworld::Model("Venue", 41,
                                    "<property id=\"" + std::to_string(kWeights) +
                                        "\" name=\"Weights\" type=\"AssocFloat32\"/>" +
                                        "<property id=\"" + std::to_string(kMenus) +
                                        "\" name=\"Menus\" type=\"AssocEntityRef\"/>"));
    tun::EntityPtr venue = world.Spawn("Venue");
    ASSERT_NE(venue, nullptr);
    EXPECT_STREQ(TQEntity::GetModelName(venue).c_str(), "Venue");
    EXPECT_TRUE(TQEntity::GetModelName(nullptr).empty());

    // Keys that name no index of the list (too large, not a number) are
    // passed over and leave their place at 0.
    const std::pair<const char*, float> entries[] = {
        {"2", 2.5f}, {"0", 0.5f}, {"7", 7.0f}, {"x", 9.0f}};
    // The property itself accepts all four keys, "x" included; sorting out the unusable ones is
    // left to the reader.
    for (const auto& [key, value] : entries)
        ASSERT_EQ(venue->SetPropertyValueByKey(kWeights, key, &value, tun::Float32Type::kDataType),
                  0);
    TQArray<float> weights;
    ASSERT_TRUE(TQReadIndexedFloatProperty(venue, kWeights, weights));
    // Four entries make a list of four places. "2" and "0" fill their own, "7" lies past the last
    // index, 3, and "x" is no index, so places 1 and 3 stay at 0.
    EXPECT_EQ(weights, (TQArray<float>{0.5f, 0.0f, 2.5f, 0.0f}));
    EXPECT_FALSE(TQReadIndexedFloatProperty(venue, 0x5EED00FF, weights));
    EXPECT_FALSE(TQReadIndexedFloatProperty(nullptr, kWeights, weights));

    tun::EntityID target = venue->GetID();
    ASSERT_EQ(
        venue->SetPropertyValueByKey(kMenus, "Rewards", &target, tun::EntityRefType::kDataType), 0);
    tun::EntityID read = 0;
    // Unlike the bool helpers around it, this one answers 0 for success and another value for a
    // key that is not there.
    EXPECT_EQ(TQReadEntityRefByKey(venue, kMenus, "Rewards", read), 0);
    EXPECT_EQ(read, target);
    EXPECT_NE(TQReadEntityRefByKey(venue, kMenus, "Options", read), 0);
}

// A bare service that carries the class id the lookup goes by.
class RenderStandIn : public tov::ISystemService {
    TOV_DECLARE_CLASS(RenderStandIn, 0x07002001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    const char* GetDisplayName() const override { return "RenderService"; }
};
TOV_IMPLEMENT_CLASS(RenderStandIn, tov::ISystemService)

TEST(GameplayHelpers, TheRenderServiceIsFoundByItsClassId) {
    gameworld::World world;
    // Before the registration below, and without a service manager at all, the answer is null.
    EXPECT_EQ(GetRenderService(world.services), nullptr);
    EXPECT_EQ(GetRenderService(nullptr), nullptr);
    tov::SmartPointer<RenderStandIn> render(new RenderStandIn());
    world.services->RegisterSystemServiceDefault(RenderStandIn::kClassID, render);
    world.Start();
    EXPECT_EQ(GetRenderService(world.services), render.Get());
}

// DeleteThis counts instead of freeing, since the test's object lives on the stack.
class EngineObject final : public ITQEngineObject {
public:
    void DeleteThis() override { ++deletes; }
    // The object's own address serves as a recognisable pointer. It is only compared; no KyRTTI
    // exists behind it, so it must not be read through.
    const KyRTTI* GetRTTI() const override { return reinterpret_cast<const KyRTTI*>(this); }
    int deletes = 0;
};

TEST(GameplayHelpers, HeldEngineObjectsAndCameraValues) {
    EngineObject object;
    TQHeldDeleteThis(&object);
    TQHeldDeleteThis(nullptr);
    EXPECT_EQ(object.deletes, 1);
    EXPECT_EQ(TQHeldRTTI(&object), reinterpret_cast<const KyRTTI*>(&object));
    EXPECT_EQ(TQHeldRTTI(nullptr), nullptr);

    TQCameraValues camera;
    // The magnitude is stored without its sign.
    TQSetCameraMagnitude(camera, -2.5f);
    EXPECT_FLOAT_EQ(camera.magnitude, 2.5f);
}

}  // namespace
