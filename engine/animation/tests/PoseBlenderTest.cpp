// The pose blender: fixed-point weights by priority and ease, exclusion of
// lower levels, one pattern for channels alike, the value pass of every
// type with additive sequences on top, and the referenced winner.
#include <cmath>
#include <vector>

#include "engine/animation/curves/KyConstFloatEvaluator.h"
#include "engine/animation/curves/KyConstQuaternionEvaluator.h"
#include "engine/animation/pose/KyPoseBlender.h"
#include "engine/animation/tests/AnimationTestSupport.h"

namespace animtest {
namespace {

// Runs KyPoseBlender over hand-filled pose buffers and checks both what it returns and what it
// leaves behind. A test binds evaluators to get channels, fills a buffer per sequence, describes
// the sequences as an Input array and calls Blend. Blend answers with a pose and a single sequence
// through its out parameters, and writes a word per channel into the flags of the input buffers:
// the valid bit joined with a fixed-point share, or the excluded mark. In that share 0x1000000
// stands for one, so 0x400000 is 0.25.
constexpr uint32_t V = KyPoseBlender::kValid;
constexpr uint32_t X = KyPoseBlender::kExcluded;

KyPointer<KyEvaluator> Named(KyEvaluator* evaluator, const char* object, const char* ctlr) {
    evaluator->SetIDTag(KyFixedString(object), KyFixedString(), KyFixedString(ctlr), KyFixedString(),
                        KyFixedString());
    return KyPointer<KyEvaluator>(evaluator);
}

class PoseBlenderTest : public AnimationTest {
protected:
    // Returns void because ASSERT_TRUE needs a void function; a failure leaves Bind but not the
    // test that called it. Channels are numbered within their type in the order given, so of two
    // float evaluators A gets index 0 and B index 1.
    void Bind(const std::vector<KyPointer<KyEvaluator>>& evaluators) {
        m_spBinding = new KyPoseBinding(nullptr, KyFixedString(), false);
        std::vector<KyEvaluator*> raw;
        for (const auto& evaluator : evaluators) raw.push_back(evaluator);
        ASSERT_TRUE(m_spBinding->AddBindings(raw.data(), static_cast<uint32_t>(raw.size()), nullptr));
    }
    // Hands out a raw pointer while m_buffers holds the counted one, so the buffer lives as long
    // as the fixture. Bind must come first, as the buffer is built on m_spBinding.
    KyPoseBuffer* Buffer() {
        m_buffers.push_back(new KyPoseBuffer(m_spBinding));
        return m_buffers.back();
    }
    // The cast from the untyped pointer is unchecked, so T must be the type the channel stores. A
    // channel left unset counts as not animated by that sequence.
    template <typename T>
    static void Set(KyPoseBuffer* buffer, uint16_t type, uint16_t index, const T& value) {
        const KyPoseBufferHandle handle(type, index);
        buffer->SetValid(handle, true);
        *static_cast<T*>(buffer->GetValue(handle)) = value;
    }
    // The flags are one flat array with a block per type, so a channel's word lies at the block's
    // start plus its index. Block 2 holds the floats and block 4 the rotations.
    static uint32_t WordOf(const KyPoseBuffer* buffer, uint32_t typeIndex, uint32_t index) {
        return buffer->GetFlags()[buffer->GetStart(typeIndex) + index];
    }

    KyPointer<KyPoseBinding> m_spBinding;
    std::vector<KyPointer<KyPoseBuffer>> m_buffers;
};

TEST_F(PoseBlenderTest, WeightsFollowPriorityAndEaseWithAtMostTwoLevels) {
    Bind({Named(new KyConstFloatEvaluator(0.0f), "A", "KyAlphaController"),
          Named(new KyConstFloatEvaluator(0.0f), "B", "KyAlphaController")});
    struct Case {
        const char* name;
        std::vector<int32_t> priorities;
        std::vector<float> eases;
        std::vector<float> weights;
        std::vector<uint32_t> words;
        float value;  // of values 2, 6, 10
    };
    // Weights 1 and 3 on one level become 1/4 and 3/4: 2 * 0.25 + 6 * 0.75 = 5. On two levels the
    // upper takes its ease, 0.25, and the lower the remaining 0.75, again 5. An upper ease of 1
    // leaves nothing to pass down. In the last case two levels take 0.5 each, 2 * 0.5 + 6 * 0.5 =
    // 4, and the third is shut out though fully eased in.
    const Case cases[] = {
        {"weights 1 and 3", {0, 0}, {1.0f, 1.0f}, {1.0f, 3.0f}, {V | 0x400000, V | 0xC00000}, 5.0f},
        {"top eased to 0.25", {2, 1}, {0.25f, 1.0f}, {1.0f, 1.0f}, {V | 0x400000, V | 0xC00000}, 5.0f},
        {"top eased in excludes lower", {2, 1}, {1.0f, 1.0f}, {1.0f, 1.0f}, {V | 0x1000000, X}, 2.0f},
        {"a third level is excluded", {3, 2, 1}, {0.5f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f},
         {V | 0x800000, V | 0x800000, X}, 4.0f},
    };
    const float values[] = {2.0f, 6.0f, 10.0f};
    // One blender serves the four cases, yet its pattern count is 1 after each, so the count
    // starts afresh with every Blend.
    KyPointer<KyPoseBlender> blender = new KyPoseBlender(m_spBinding);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<KyPoseBlender::Input> inputs(c.priorities.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            KyPoseBuffer* buffer = Buffer();
            Set(buffer, KyPoseBuffer::PB_FLOAT, 0, values[i]);
            Set(buffer, KyPoseBuffer::PB_FLOAT, 1, values[i]);
            inputs[i].m_pkPoseBuffer = buffer;
            inputs[i].m_iPriority = c.priorities[i];
            inputs[i].m_fEaseSpinner = c.eases[i];
            // The weight goes in with the ease already multiplied; the bare ease goes in as the
            // spinner and sets how much passes to the level below.
            inputs[i].m_fWeight = c.eases[i] * c.weights[i];
        }
        KyPoseBuffer* pose = nullptr;
        // Not null to start with, so the null expected after a real blend must have been written
        // by Blend. It is never dereferenced.
        KyControllerSequence* single = reinterpret_cast<KyControllerSequence*>(1);
        const bool blended = c.words[1] != X;
        EXPECT_TRUE(blender->Blend(inputs.data(), static_cast<uint32_t>(inputs.size()), 0, pose, single));
        for (size_t i = 0; i < inputs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(WordOf(inputs[i].m_pkPoseBuffer, 2, 0), c.words[i]);
            EXPECT_EQ(WordOf(inputs[i].m_pkPoseBuffer, 2, 1), c.words[i]);
        }
        // The second channel reused the first one's pattern.
        EXPECT_EQ(blender->GetPatternCount(), 1u);
        // With a single input left, its own buffer comes back as the pose and the case's value
        // goes unused.
        if (!blended) {
            EXPECT_EQ(pose, inputs[0].m_pkPoseBuffer);
            continue;
        }
        ASSERT_EQ(pose, blender->GetResult());
        EXPECT_EQ(single, nullptr);
        EXPECT_NEAR(*static_cast<float*>(pose->GetValue(KyPoseBufferHandle(KyPoseBuffer::PB_FLOAT, 0))), c.value,
                    1e-5f);
    }
}

TEST_F(PoseBlenderTest, AChannelOfOneSequenceRotationsAcrossHemispheresAndALowLOD) {
    Bind({Named(new KyConstFloatEvaluator(0.0f), "A", "KyAlphaController"),
          Named(new KyConstFloatEvaluator(0.0f), "B", "KyAlphaController"),
          Named(new KyConstQuaternionEvaluator(tov::Quaternion{}), "Arm", "KyRotController")});
    KyPoseBuffer* first = Buffer();
    KyPoseBuffer* second = Buffer();
    // Unit length, 0.64 + 0.36 = 1. Summed as they stand with equal shares, q and -q would cancel
    // to zero although they are the same rotation.
    const tov::Quaternion q{0.8f, 0.0f, 0.6f, 0.0f};
    Set(first, KyPoseBuffer::PB_FLOAT, 0, 2.0f);
    Set(second, KyPoseBuffer::PB_FLOAT, 0, 6.0f);
    Set(second, KyPoseBuffer::PB_FLOAT, 1, 7.0f);  // only the second animates B
    Set(first, KyPoseBuffer::PB_ROTATION, 0, q);
    Set(second, KyPoseBuffer::PB_ROTATION, 0, -q);
    KyPoseBlender::Input inputs[2];
    inputs[0].m_pkPoseBuffer = first;
    inputs[1].m_pkPoseBuffer = second;
    KyPointer<KyPoseBlender> blender = new KyPoseBlender(m_spBinding);
    KyPoseBuffer* pose = nullptr;
    KyControllerSequence* single = nullptr;
    ASSERT_TRUE(blender->Blend(inputs, 2, 0, pose, single));
    ASSERT_EQ(pose, blender->GetResult());
    // B has one sequence, so its share is the whole 0x1000000 and the 7 arrives unscaled.
    EXPECT_EQ(WordOf(second, 2, 1), V | 0x1000000);
    EXPECT_EQ(*static_cast<float*>(pose->GetValue(KyPoseBufferHandle(KyPoseBuffer::PB_FLOAT, 1))), 7.0f);
    const auto* rotation =
        static_cast<tov::Quaternion*>(pose->GetValue(KyPoseBufferHandle(KyPoseBuffer::PB_ROTATION, 0)));
    ASSERT_NE(rotation, nullptr);
    EXPECT_NEAR(rotation->Dot(*rotation), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(rotation->Dot(q)), 1.0f, 1e-5f);

    // Every channel's LOD is below the one asked for: nothing takes part.
    ASSERT_FALSE(blender->Blend(inputs, 2, 1, pose, single));
    // The pose still pointed at the earlier result, so the failed call has to clear it.
    EXPECT_EQ(pose, nullptr);
    EXPECT_EQ(WordOf(first, 2, 0), X);
    EXPECT_EQ(WordOf(second, 4, 0), X);
}

// Rotations blended by weight a channel at a time: the far hemisphere's
// rotation flipped into the sum's, a channel only one sequence animates
// taking its rotation whole, every result normalised.
TEST_F(PoseBlenderTest, RotationsSumByWeightInOneHemisphereChannelByChannel) {
    Bind({Named(new KyConstQuaternionEvaluator(tov::Quaternion{}), "Arm", "KyRotController"),
          Named(new KyConstQuaternionEvaluator(tov::Quaternion{}), "Hand", "KyRotController"),
          Named(new KyConstQuaternionEvaluator(tov::Quaternion{}), "Head", "KyRotController")});
    struct Case {
        const char* name;
        tov::Quaternion first;
        tov::Quaternion second;
        bool secondAnimates;
    };
    const float r = std::sqrt(0.5f);
    // Case k lies on channel k, so one Blend covers all three. r makes a quarter turn about y.
    // With shares 0.25 and 0.75 the sum is w 0.780, y 0.530, of length 0.943; normalised that is w
    // 0.827, y 0.562, and the far hemisphere must give the same.
    const Case cases[] = {
        {"one hemisphere", {1.0f, 0.0f, 0.0f, 0.0f}, {r, 0.0f, r, 0.0f}, true},
        {"far hemisphere", {1.0f, 0.0f, 0.0f, 0.0f}, {-r, 0.0f, -r, 0.0f}, true},
        {"first only", {0.6f, 0.0f, 0.0f, 0.8f}, {}, false},
    };
    KyPoseBuffer* first = Buffer();
    KyPoseBuffer* second = Buffer();
    for (uint16_t k = 0; k < 3; ++k) {
        Set(first, KyPoseBuffer::PB_ROTATION, k, cases[k].first);
        if (cases[k].secondAnimates) Set(second, KyPoseBuffer::PB_ROTATION, k, cases[k].second);
    }
    KyPoseBlender::Input inputs[2];
    inputs[0].m_pkPoseBuffer = first;
    inputs[0].m_fWeight = 1.0f;
    inputs[1].m_pkPoseBuffer = second;
    inputs[1].m_fWeight = 3.0f;
    KyPointer<KyPoseBlender> blender = new KyPoseBlender(m_spBinding);
    KyPoseBuffer* pose = nullptr;
    KyControllerSequence* single = nullptr;
    ASSERT_TRUE(blender->Blend(inputs, 2, 0, pose, single));
    ASSERT_EQ(pose, blender->GetResult());
    for (uint16_t k = 0; k < 3; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        tov::Quaternion expected = c.first;
        if (c.secondAnimates) {
            const tov::Quaternion near = c.first.Dot(c.second) < 0.0f ? -c.second : c.second;
            expected = c.first * 0.25f + near * 0.75f;
            expected.Normalize();
        }
        const auto* rotation = static_cast<tov::Quaternion*>(
            pose->GetValue(KyPoseBufferHandle(KyPoseBuffer::PB_ROTATION, k)));
        ASSERT_NE(rotation, nullptr);
        // Compared part by part, so the sign counts too: the same rotation with its sign flipped
        // would fail.
        EXPECT_NEAR(rotation->w, expected.w, 1e-6f);
        EXPECT_NEAR(rotation->x, expected.x, 1e-6f);
        EXPECT_NEAR(rotation->y, expected.y, 1e-6f);
        EXPECT_NEAR(rotation->z, expected.z, 1e-6f);
    }
}

TEST_F(PoseBlenderTest, AnAdditiveSequenceAddsItsDifferenceOrItsWholeValue) {
    Bind({Named(new KyConstFloatEvaluator(0.0f), "A", "KyAlphaController")});
    struct Case {
        const char* name;
        bool reference;
        float expected;
    };
    // The base gives 2. Against the snapshot the additive sequence contributes 3 - 1, which makes
    // 4; without the channel there it contributes its full 3, which makes 5.
    const Case cases[] = {{"snapshot of 1", true, 4.0f}, {"snapshot lacks the channel", false, 5.0f}};
    KyPointer<KyPoseBlender> blender = new KyPoseBlender(m_spBinding);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KyPoseBuffer* additive = Buffer();
        KyPoseBuffer* snapshot = Buffer();
        KyPoseBuffer* base = Buffer();
        Set(additive, KyPoseBuffer::PB_FLOAT, 0, 3.0f);
        if (c.reference) Set(snapshot, KyPoseBuffer::PB_FLOAT, 0, 1.0f);
        Set(base, KyPoseBuffer::PB_FLOAT, 0, 2.0f);
        KyPoseBlender::Input inputs[2];
        inputs[0].m_pkPoseBuffer = additive;
        inputs[0].m_pkSnapshot = snapshot;
        // A priority of -9 does not shut the additive sequence out; its contribution still arrives
        // in full on top of the base.
        inputs[0].m_iPriority = -9;
        inputs[1].m_pkPoseBuffer = base;
        KyPoseBuffer* pose = nullptr;
        KyControllerSequence* single = nullptr;
        ASSERT_TRUE(blender->Blend(inputs, 2, 0, pose, single));
        ASSERT_EQ(pose, blender->GetResult());
        EXPECT_FLOAT_EQ(*static_cast<float*>(pose->GetValue(KyPoseBufferHandle(KyPoseBuffer::PB_FLOAT, 0))),
                        c.expected);
        // Only the additive one: nothing to apply.
        ASSERT_FALSE(blender->Blend(inputs, 1, 0, pose, single));
        EXPECT_EQ(pose, nullptr);
        EXPECT_EQ(single, nullptr);
    }
}

TEST_F(PoseBlenderTest, EqualReferencedWeightsTakeTheEarlierSequence) {
    KyPointer<KyEvaluator> referenced = Named(new KyConstFloatEvaluator(0.0f), "Mesh", "KyMorphWeightsController");
    // Set before Bind, because the flag decides which block the channel is filed under; the count
    // of block 5 confirms it.
    referenced->m_aiEvalChannelTypes[KyEvaluator::EVALFLAGINDEX] |= KyEvaluator::EVAL_FLAG_REFERENCED;
    Bind({referenced, Named(new KyConstFloatEvaluator(0.0f), "A", "KyAlphaController")});
    ASSERT_EQ(m_spBinding->GetCount(5), 1u);
    KyPoseBuffer* first = Buffer();
    KyPoseBuffer* second = Buffer();
    KyPoseBuffer::ReferencedItem a;
    a.m_pkEvaluator = referenced;
    KyPoseBuffer::ReferencedItem b;
    Set(first, KyPoseBuffer::PB_REFERENCED, 0, a);
    Set(second, KyPoseBuffer::PB_REFERENCED, 0, b);
    Set(first, KyPoseBuffer::PB_FLOAT, 0, 1.0f);
    Set(second, KyPoseBuffer::PB_FLOAT, 0, 1.0f);
    // Neither weight is set, so the two tie. Referenced items are not mixed: one is taken whole,
    // here that of the lower index.
    KyPoseBlender::Input inputs[2];
    inputs[0].m_pkPoseBuffer = first;
    inputs[1].m_pkPoseBuffer = second;
    KyPointer<KyPoseBlender> blender = new KyPoseBlender(m_spBinding);
    KyPoseBuffer* pose = nullptr;
    KyControllerSequence* single = nullptr;
    ASSERT_TRUE(blender->Blend(inputs, 2, 0, pose, single));
    const auto* winner = static_cast<KyPoseBuffer::ReferencedItem*>(
        pose->GetValue(KyPoseBufferHandle(KyPoseBuffer::PB_REFERENCED, 0)));
    ASSERT_NE(winner, nullptr);
    EXPECT_EQ(winner->m_pkEvaluator, referenced.Get());
}

}  // namespace
}  // namespace animtest
