// Pose bindings and buffers: channels by type, reuse of bound names, the
// transform controller's three channels, hash sizes, the accumulation
// root, buffer growth and flags, and the stream record with its checks.
#include <string>
#include <vector>

#include "engine/animation/curves/KyConstFloatEvaluator.h"
#include "engine/animation/curves/KyConstPoint3Evaluator.h"
#include "engine/animation/curves/KyConstTransformEvaluator.h"
#include "engine/animation/pose/KyPoseBinding.h"
#include "engine/animation/pose/KyPoseBuffer.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace animtest {
namespace {

// Type numbers for GetCount and GetStart, which address the channels as one group for each type.
// An index in a handle counts from the start of its group.
constexpr uint32_t kFloat = 2;
constexpr uint32_t kPoint3 = 3;
constexpr uint32_t kRotation = 4;
// Shared by Transform and by one Float below, which has to carry exactly the same names to meet
// the transform's entry.
const char kTransform[] = "KyTransformController";

class PoseBindingTest : public AnimationTest {};

// Position, rotation and scale are all set, so such an evaluator asks for three channels. Two
// calls with the same object name produce equal tags, which lets the tests look up an entry with a
// fresh evaluator instead of keeping the one they added.
KyPointer<KyEvaluator> Transform(const char* object) {
    KyPointer<KyEvaluator> evaluator = new KyConstTransformEvaluator(
        KyQuatTransform({1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 1.0f));
    evaluator->SetIDTag(KyFixedString(object), KyFixedString(), KyFixedString(kTransform), KyFixedString(),
                        KyFixedString());
    return evaluator;
}

// The id tells apart floats that share an object and a controller type. Without it the field is an
// empty string, so two calls with equal arguments name the same channel.
KyPointer<KyEvaluator> Float(const char* object, const char* ctlrType, const char* id = nullptr) {
    KyPointer<KyEvaluator> evaluator = new KyConstFloatEvaluator(0.5f);
    evaluator->SetIDTag(KyFixedString(object), KyFixedString(), KyFixedString(ctlrType), KyFixedString(),
                        id != nullptr ? KyFixedString(id) : KyFixedString());
    return evaluator;
}

// AddBindings wants an array of plain pointers. It lives only for this call, while the caller's
// smart pointers keep the evaluators alive. The result is passed on, because a refusal is one of
// the cases tested.
bool Add(KyPoseBinding& binding, const std::vector<KyPointer<KyEvaluator>>& evaluators) {
    std::vector<KyEvaluator*> raw;
    for (const auto& evaluator : evaluators) raw.push_back(evaluator);
    return binding.AddBindings(raw.data(), static_cast<uint32_t>(raw.size()), nullptr);
}

TEST_F(PoseBindingTest, ATransformTakesThreeChannelsAndBoundNamesAddNothing) {
    KyPointer<KyPoseBinding> binding = new KyPoseBinding(nullptr, KyFixedString(), false);
    const std::vector<KyPointer<KyEvaluator>> clip = {Transform("Arm"), Float("Arm", "KyAlphaController")};
    ASSERT_TRUE(Add(*binding, clip));
    // The transform takes one rotation, one point and one float for its scale; the alpha value
    // takes a second float. That makes four channels but two entries, since the three channels of
    // a transform share one entry.
    EXPECT_EQ(binding->GetChannelCount(), 4u);
    EXPECT_EQ(binding->GetCount(kFloat), 2u);
    EXPECT_EQ(binding->GetCount(kPoint3), 1u);
    EXPECT_EQ(binding->GetCount(kRotation), 1u);
    EXPECT_EQ(binding->GetEntryCount(), 2u);
    const KyPoseBinding::BindingEntry* arm = binding->GetEntry(clip[0]->GetIDTag());
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->m_kHandle.GetDataType(), KyPoseBuffer::PB_ROTATION);
    EXPECT_EQ(arm->m_usPosIndex, 0u);
    EXPECT_EQ(arm->m_usScaleIndex, 0u);
    // The entry's own handle names the rotation. GetHandle derives the handle for another type
    // from the same entry, here from its scale index.
    EXPECT_EQ(arm->GetHandle(KyPoseBuffer::PB_FLOAT).GetIndex(), 0u);
    const KyPoseBinding::BindingEntry* alpha = binding->GetEntry(clip[1]->GetIDTag());
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->m_kHandle.GetDataType(), KyPoseBuffer::PB_FLOAT);
    // Index 1 because the transform came first and its scale took float 0. The order in which
    // evaluators are added decides the numbers.
    EXPECT_EQ(alpha->m_kHandle.GetIndex(), 1u);
    // The channel list names each channel's entry, group by group.
    const uint16_t* channels = binding->GetChannelList();
    // The list spans all groups, so an index within the floats has to be added to the group's
    // start. The value found there is a position in the entry array.
    EXPECT_EQ(channels[binding->GetStart(kFloat) + 1], alpha - binding->GetEntries());

    // The same clip again, then a float of the transform's own names: the
    // scale channel serves it.
    KyPointer<KyPoseBinding> before = static_cast<KyPoseBinding*>(binding->Clone());
    ASSERT_TRUE(Add(*binding, clip));
    ASSERT_TRUE(Add(*binding, {Float("Arm", kTransform)}));
    EXPECT_EQ(binding->GetChannelCount(), 4u);
    EXPECT_EQ(binding->GetEntryCount(), 2u);
    EXPECT_TRUE(binding->IsEqual(before));
}

TEST_F(PoseBindingTest, AChannelOfNoTypeGetsNoChannel) {
    KyPointer<KyPoseBinding> binding = new KyPoseBinding(nullptr, KyFixedString(), false);
    // −FLT_MAX marks a value that is not set, so this evaluator's channel has no type.
    KyPointer<KyEvaluator> none = new KyConstFloatEvaluator(-FLT_MAX);
    none->SetIDTag(KyFixedString("Arm"), KyFixedString(), KyFixedString("KyAlphaController"), KyFixedString(),
                   KyFixedString());
    // Position and scale are unset and the rotation is valid: the transform gets one channel here
    // where a full one gets three.
    KyPointer<KyEvaluator> rotationOnly = new KyConstTransformEvaluator(
        KyQuatTransform({-FLT_MAX, -FLT_MAX, -FLT_MAX}, {1.0f, 0.0f, 0.0f, 0.0f}, -FLT_MAX));
    rotationOnly->SetIDTag(KyFixedString("Hand"), KyFixedString(), KyFixedString(kTransform), KyFixedString(),
                           KyFixedString());
    ASSERT_TRUE(Add(*binding, {none, rotationOnly}));
    EXPECT_EQ(binding->GetChannelCount(), 1u);
    EXPECT_EQ(binding->GetCount(kRotation), 1u);
    // Without a channel there is no entry either, so a lookup has to allow for null even when the
    // evaluator was passed to AddBindings with success.
    EXPECT_EQ(binding->GetEntry(none->GetIDTag()), nullptr);
}

TEST_F(PoseBindingTest, TheHashTableHas31Or127BucketsByCount) {
    struct Row {
        uint32_t first;
        uint32_t second;
        uint16_t afterFirst;
        uint16_t afterSecond;
    };
    // The limit lies between 36 and 37 entries. The third row crosses it in two steps: 20 entries
    // fit 31 buckets, and 20 + 40 = 60 force a change to 127 in a binding that is already filled.
    const Row rows[] = {{36, 0, 31, 31}, {37, 0, 127, 127}, {20, 40, 31, 127}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first);
        KyPointer<KyPoseBinding> binding = new KyPoseBinding(nullptr, KyFixedString(), false);
        std::vector<KyPointer<KyEvaluator>> first;
        std::vector<KyPointer<KyEvaluator>> second;
        // The number serves as the id and makes each name distinct; equal names would share one
        // entry and the count would never reach the limit.
        for (uint32_t i = 0; i < row.first; ++i) first.push_back(Float("Node", "KyAlphaController", std::to_string(i).c_str()));
        for (uint32_t i = 0; i < row.second; ++i) second.push_back(Float("Other", "KyAlphaController", std::to_string(i).c_str()));
        ASSERT_TRUE(Add(*binding, first));
        EXPECT_EQ(binding->GetHashTableSize(), row.afterFirst);
        if (!second.empty()) {
            ASSERT_TRUE(Add(*binding, second));
        }
        EXPECT_EQ(binding->GetHashTableSize(), row.afterSecond);
        // Every entry is found after a rehash.
        for (const auto& evaluator : first) EXPECT_NE(binding->GetEntry(evaluator->GetIDTag()), nullptr);
        // The second group went in together with the change of size, so its entries are looked up
        // as well.
        for (const auto& evaluator : second) EXPECT_NE(binding->GetEntry(evaluator->GetIDTag()), nullptr);
    }
}

// Naming a root and passing true reserves two channels of each type before anything is bound. The
// root's transform then uses channel 0 of each group, and other objects start at index 2.
TEST_F(PoseBindingTest, TheAccumulationRootOwnsChannelsZeroAndOne) {
    KyPointer<KyPoseBinding> binding = new KyPoseBinding(nullptr, KyFixedString("Arm"), true);
    EXPECT_EQ(binding->GetAccumChannelCount(), 2u);
    EXPECT_EQ(binding->GetCount(kFloat), 2u);
    EXPECT_EQ(binding->GetCount(kPoint3), 2u);
    EXPECT_EQ(binding->GetCount(kRotation), 2u);
    ASSERT_TRUE(Add(*binding, {Transform("Arm"), Transform("Hand")}));
    const KyPoseBinding::BindingEntry* arm = binding->GetEntry(Transform("Arm")->GetIDTag());
    ASSERT_NE(arm, nullptr);
    // Comparing the raw value checks the type and the index of the handle at once.
    EXPECT_EQ(arm->m_kHandle.m_value, KyPoseBufferHandle(KyPoseBuffer::PB_ROTATION, 0).m_value);
    EXPECT_EQ(arm->m_usPosIndex, 0u);
    EXPECT_EQ(arm->m_usScaleIndex, 0u);
    const KyPoseBinding::BindingEntry* hand = binding->GetEntry(Transform("Hand")->GetIDTag());
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->m_usPosIndex, 2u);
    // Six channels were reserved. The root adds none, and the second transform adds its rotation,
    // position and scale: 6 + 3 = 9.
    EXPECT_EQ(binding->GetChannelCount(), 9u);
}

// A buffer takes its size from the binding when it is made and does not follow later adds by
// itself. Grow brings it up to date, and handles handed out earlier must still reach the same
// values.
TEST_F(PoseBindingTest, AGrownBufferKeepsValuesAndNumbers) {
    KyPointer<KyPoseBinding> binding = new KyPoseBinding(nullptr, KyFixedString(), false);
    // The float of "A" gets index 0 and the transform's scale index 1, so alpha and position below
    // are the first channels of their groups.
    ASSERT_TRUE(Add(*binding, {Float("A", "KyAlphaController"), Transform("Arm")}));
    KyPoseBuffer buffer(binding);
    const KyPoseBufferHandle alpha(KyPoseBuffer::PB_FLOAT, 0);
    const KyPoseBufferHandle position(KyPoseBuffer::PB_POINT3, 0);
    buffer.SetValid(alpha, true);
    buffer.SetValid(alpha, true);  // twice counts once
    EXPECT_EQ(buffer.GetValidChannelCount(), 1u);
    *static_cast<float*>(buffer.GetValue(alpha)) = 0.75f;
    EXPECT_EQ(buffer.GetValue(position), nullptr);  // not valid
    // Two more floats take indices 2 and 3. The binding now has more channels than the buffer,
    // which is the state Grow has to deal with.
    ASSERT_TRUE(Add(*binding, {Float("B", "KyAlphaController"), Float("C", "KyAlphaController")}));
    // True means that the buffer was enlarged. The second call finds it as large as the binding
    // and answers false.
    EXPECT_TRUE(buffer.Grow(true, true));
    EXPECT_FALSE(buffer.Grow(true, true));
    EXPECT_EQ(buffer.GetChannelCount(), binding->GetChannelCount());
    ASSERT_NE(buffer.GetValue(alpha), nullptr);
    EXPECT_EQ(*static_cast<float*>(buffer.GetValue(alpha)), 0.75f);
    // Float 3 exists after growing, but a new channel starts out not valid, and GetValue answers
    // null for it just as it does for an index past the group.
    EXPECT_EQ(buffer.GetValue(KyPoseBufferHandle(KyPoseBuffer::PB_FLOAT, 3)), nullptr);
    EXPECT_EQ(buffer.GetValue(KyPoseBufferHandle(KyPoseBuffer::PB_FLOAT, 4)), nullptr);  // past the group
    EXPECT_EQ(buffer.GetValidChannelCount(), 1u);
    // The counter has to fall again with the flag, or the number of valid channels would drift
    // from the flags it sums up.
    buffer.SetValid(alpha, false);
    EXPECT_EQ(buffer.GetValidChannelCount(), 0u);
    buffer.SetValid(KyPoseBufferHandle(), true);  // the invalid type is ignored
    EXPECT_EQ(buffer.GetValidChannelCount(), 0u);
}

// A valid channel 0 makes channel 1 of the same type valid too, as long as the group has at least
// two channels. A group whose channel 0 is not valid stays as it is.
TEST_F(PoseBindingTest, AccumulationPairsNeedTwoChannels) {
    KyPointer<KyPoseBinding> binding = new KyPoseBinding(nullptr, KyFixedString("Arm"), true);
    ASSERT_TRUE(Add(*binding, {Float("B", "KyAlphaController")}));  // float group of three
    KyPoseBuffer buffer(binding);
    buffer.SetValid(KyPoseBufferHandle(KyPoseBuffer::PB_FLOAT, 0), true);
    buffer.SetValid(KyPoseBufferHandle(KyPoseBuffer::PB_ROTATION, 0), true);
    // Float and rotation are completed and the points are not, so two valid channels become four.
    // The third float belongs to "B" and stays out of the pair.
    buffer.ValidateAccumulationPairs();
    EXPECT_TRUE(buffer.IsValid(KyPoseBufferHandle(KyPoseBuffer::PB_FLOAT, 1)));
    EXPECT_TRUE(buffer.IsValid(KyPoseBufferHandle(KyPoseBuffer::PB_ROTATION, 1)));
    EXPECT_FALSE(buffer.IsValid(KyPoseBufferHandle(KyPoseBuffer::PB_POINT3, 1)));
    EXPECT_EQ(buffer.GetValidChannelCount(), 4u);

    // A float group of one channel is left alone.
    KyPointer<KyPoseBinding> single = new KyPoseBinding(nullptr, KyFixedString(), false);
    ASSERT_TRUE(Add(*single, {Float("B", "KyAlphaController")}));
    KyPoseBuffer one(single);
    one.SetValid(KyPoseBufferHandle(KyPoseBuffer::PB_FLOAT, 0), true);
    one.ValidateAccumulationPairs();
    EXPECT_EQ(one.GetValidChannelCount(), 1u);

    // Starts without a binding or channels; CopyTo has to supply the size, the flags and the
    // binding itself.
    KyPoseBuffer copy;
    buffer.CopyTo(copy);
    EXPECT_EQ(copy.GetValidChannelCount(), 4u);
    EXPECT_EQ(copy.GetBinding(), binding.Get());
    EXPECT_TRUE(copy.IsValid(KyPoseBufferHandle(KyPoseBuffer::PB_ROTATION, 1)));
    // Clearing the copy must not reach the source, so the flags can't be shared between the two
    // buffers.
    copy.InvalidateAll();
    EXPECT_EQ(copy.GetValidChannelCount(), 0u);
    EXPECT_TRUE(buffer.IsValid(KyPoseBufferHandle(KyPoseBuffer::PB_ROTATION, 1)));
}

// 0x10000 evaluators with distinct ids ask for 65536 channels, one more than a 16-bit count can
// hold. The whole call is refused and the binding stays empty; no part of the list is bound.
TEST_F(PoseBindingTest, BindingsPast65535ChannelsAreRefused) {
    KyPointer<KyPoseBinding> binding = new KyPoseBinding(nullptr, KyFixedString(), false);
    std::vector<KyPointer<KyEvaluator>> many;
    for (uint32_t i = 0; i < 0x10000; ++i) many.push_back(Float("N", "KyAlphaController", std::to_string(i).c_str()));
    EXPECT_FALSE(Add(*binding, many));
    EXPECT_EQ(binding->GetChannelCount(), 0u);
    EXPECT_EQ(binding->GetEntryCount(), 0u);
}

// Covers reserved channels, transforms and a plain float in one binding. The lookup by name at the
// end needs the hash chains to be usable after loading, not only the channel numbers to be equal.
TEST_F(PoseBindingTest, ASavedBindingLoadsEqual) {
    KyPointer<KyPoseBinding> binding = new KyPoseBinding(nullptr, KyFixedString("Arm"), true);
    ASSERT_TRUE(Add(*binding, {Transform("Arm"), Transform("Hand"), Float("A", "KyAlphaController")}));
    ASSERT_TRUE(LoadBytes(SaveToBytes({binding})));
    auto* loaded = KyDynamicCast<KyPoseBinding>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsEqual(binding));
    EXPECT_EQ(loaded->GetStart(kRotation), binding->GetStart(kRotation));
    const KyPoseBinding::BindingEntry* hand = loaded->GetEntry(Transform("Hand")->GetIDTag());
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->m_usPosIndex, 2u);
}

// A binding record: one float channel and one entry, with fields a row
// may break.
struct RecordFields {
    // The defaults describe a record that loads. A row changes one field, so a refusal can be put
    // down to that field.
    uint16_t floatCount = 1;
    uint16_t channelCount = 1;
    uint16_t channel = 0;
    // 0xFFFF stands for none: here it ends a chain, and in a scale index or a bucket it means that
    // there is nothing to refer to.
    uint16_t next = 0xFFFF;
    uint16_t handleType = KyPoseBuffer::PB_FLOAT;
    uint16_t handleIndex = 0;
    uint16_t scaleIndex = 0xFFFF;
    uint16_t bucket = 0;
};

// Writes the record field by field instead of saving a binding, because a binding built through
// its own methods could not hold these contradictions. The order of the writes is the file layout
// and must match what the loader reads.
kyf::Bytes BindingFile(const RecordFields& f) {
    kyf::FileBytes file;
    file.classes = {"KyPoseBinding"};
    file.strings = {"A"};
    file.topObjects = {0};
    kyf::FieldWriter record = file.Writer();
    record.U32(0xFFFFFFFF).U16(0);
    // Six counts, one for each type number; the third stands at index 2, the number of the floats,
    // and the others are 0.
    record.U16(0).U16(0).U16(f.floatCount).U16(0).U16(0).U16(0);
    record.U16(1).U16(f.channelCount).U16(f.channel);
    record.U32(0).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    // The entry's links: the next entry in its chain, the type and index of its handle, no
    // position, and the scale index.
    record.U16(0).U16(f.next).U16(f.handleType).U16(f.handleIndex).U16(0xFFFF).U16(f.scaleIndex);
    // Two buckets, of which the first leads to the entry and the second is empty.
    record.U16(2).U16(f.bucket).U16(0xFFFF);
    file.objects = {{0, record.Get()}};
    return file.Build();
}

TEST_F(PoseBindingTest, ABindingRecordThatDoesNotAddUpIsRefused) {
    struct Row {
        const char* name;
        RecordFields fields;
        bool loads;
    };
    // The untouched record has to load; otherwise the refusals below would prove nothing.
    std::vector<Row> rows = {{"whole", {}, true}};
    rows.push_back({"counts not the channel count", {}, false});
    // The six counts add up to 1 while the record claims 2 channels.
    rows.back().fields.channelCount = 2;
    rows.push_back({"a channel past the entries", {}, false});
    // There is one entry, so 0 is the only valid value in the channel list.
    rows.back().fields.channel = 1;
    rows.push_back({"a handle past its group", {}, false});
    // The group has one float, so index 1 is the first one past it. The scale index of 1 further
    // down breaks the same limit through another field.
    rows.back().fields.handleIndex = 1;
    rows.push_back({"a handle of no type", {}, false});
    rows.back().fields.handleType = 3;
    rows.push_back({"a scale index past the floats", {}, false});
    rows.back().fields.scaleIndex = 1;
    rows.push_back({"a chain that loops", {}, false});
    // Entry 0 names itself as its successor. A lookup that misses would follow this chain without
    // end, so it has to be found while loading.
    rows.back().fields.next = 0;
    rows.push_back({"a bucket past the entries", {}, false});
    rows.back().fields.bucket = 5;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LoadBytes(BindingFile(row.fields)), row.loads);
    }
}

}  // namespace
}  // namespace animtest
