// Extra-data controllers: elements of float arrays by index, the ids they
// answer, and extra data that is missing or of another class.
#include <gtest/gtest.h>

#include "engine/animation/controllers/KyExtraDataControllers.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "engine/main/scene/KyNode.h"

namespace animtest {
namespace {

// Puts a named array of four floats on a node, points a controller at it by name and checks which
// elements its reads and writes reach. The fixture owns the node and keeps a plain pointer to the
// array, so a test can look at the values behind the controller's back. Tests that use a target
// give the controller its extra-data name before the target. An index outside the array, a missing
// name or data of another class must leave the stored values unchanged.
class ExtraDataControllerTest : public AnimationTest {
protected:
    // The element at index i starts as i + 1, so a value shows where it came from. A second call
    // replaces both the node and the array pointer.
    KyNode* NodeWithFloats(const char* name) {
        m_node = new KyNode();
        const float values[] = {1, 2, 3, 4};
        KyFloatsExtraData* floats = new KyFloatsExtraData(4, values);
        floats->SetName(KyFixedString(name));
        m_node->AddExtraData(floats);
        m_floats = floats;
        return m_node;
    }
    KyPointer<KyNode> m_node;
    // Not an owning pointer: it is good only while m_node holds the array.
    KyFloatsExtraData* m_floats = nullptr;
};

TEST_F(ExtraDataControllerTest, FloatArrayIndicesInsideReadAndWriteAndPastTheEndDoNot) {
    KyPointer<KyFloatsExtraDataController> controller = new KyFloatsExtraDataController();
    controller->SetExtraDataName(KyFixedString("Blink"));
    controller->SetTarget(NodeWithFloats("Blink"));
    struct Row {
        int32_t index;
        float read;
        bool writes;
    };
    // The last element, one past it, a negative index and the first element. Row order matters,
    // since a write to element 3 stays for the later rows.
    const Row rows[] = {{3, 4.0f, true}, {4, 0.0f, false}, {-1, 0.0f, false}, {0, 1.0f, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        controller->SetFloatsExtraDataIndex(row.index);
        // A value found nowhere in the array, so a read of 0 proves that the output was written
        // and not just left alone.
        float value = -5.0f;
        // An index outside the array still reports success; only the value, 0, tells the
        // difference.
        ASSERT_TRUE(controller->GetTargetValue(value));
        EXPECT_EQ(value, row.read);
        // Taken afresh for each row: after the first row element 3 is 9, and the original values
        // would no longer match.
        const float before[4] = {m_floats->GetValue(0), m_floats->GetValue(1), m_floats->GetValue(2),
                                 m_floats->GetValue(3)};
        controller->UpdateValue(0.0f, 9.0f, 0);
        for (uint32_t i = 0; i < 4; ++i) {
            const bool written = row.writes && static_cast<int32_t>(i) == row.index;
            EXPECT_EQ(m_floats->GetValue(i), written ? 9.0f : before[i]) << i;
        }
    }
}

TEST_F(ExtraDataControllerTest, APoint3AtIndexTwoWritesTwoElementsAndSkipsTheThird) {
    KyPointer<KyFloatsExtraDataPoint3Controller> controller = new KyFloatsExtraDataPoint3Controller();
    controller->SetExtraDataName(KyFixedString("Wave"));
    controller->SetTarget(NodeWithFloats("Wave"));
    controller->SetFloatsExtraDataIndex(2);
    // The components go to elements 2, 3 and 4. The array ends at 3, so 7 and 8 are stored and 9
    // is dropped.
    controller->UpdateValue(0.0f, KyPoint3{7, 8, 9}, 0);
    EXPECT_EQ(m_floats->GetValue(0), 1.0f);
    EXPECT_EQ(m_floats->GetValue(1), 2.0f);
    EXPECT_EQ(m_floats->GetValue(2), 7.0f);
    EXPECT_EQ(m_floats->GetValue(3), 8.0f);
    // Index −1: the second and third components must not wrap to 0 and 1.
    controller->SetFloatsExtraDataIndex(-1);
    controller->UpdateValue(0.0f, KyPoint3{5, 5, 5}, 0);
    EXPECT_EQ(m_floats->GetValue(0), 1.0f);
    EXPECT_EQ(m_floats->GetValue(1), 2.0f);
}

TEST_F(ExtraDataControllerTest, TheIdIsNameAndIndexMadeOnce) {
    KyPointer<KyFloatsExtraDataController> controller = new KyFloatsExtraDataController();
    controller->SetExtraDataName(KyFixedString("Blink"));
    controller->SetFloatsExtraDataIndex(2);
    const char* first = controller->GetCtlrID();
    EXPECT_STREQ(first, "Blink[2]");
    // This compares addresses, not text, so the second call must return the string made by the
    // first.
    EXPECT_EQ(controller->GetCtlrID(), first);
    KyPointer<KyFloatsExtraDataController> fresh = new KyFloatsExtraDataController();
    // With no target and no name, the pose evaluator still has a posed value, 0, and the 3 put in
    // beforehand shows that it was written.
    KyPointer<KyEvaluator> pose = fresh->CreatePoseEvaluator(0);
    float value = 3.0f;
    ASSERT_TRUE(pose->GetChannelPosedValue(0, &value));
    EXPECT_EQ(value, 0.0f);
}

TEST_F(ExtraDataControllerTest, ExtraDataMissingOrOfAnotherClassIsLeftAlone) {
    KyPointer<KyFloatExtraDataController> controller = new KyFloatExtraDataController();
    controller->SetExtraDataName(KyFixedString("Blink"));
    KyNode* node = NodeWithFloats("Blink");  // floats, not one float
    controller->SetTarget(node);
    // The check passes because extra data of that name exists; its class is not part of the
    // answer. With no such name, as further down, it fails.
    EXPECT_TRUE(controller->CheckTargetType(node));
    // 6 is none of the four stored values, so a stray write would show.
    controller->SetInterpolator(new KyFloatInterpolator(6.0f));
    controller->ResetTimeExtrema();
    controller->Update(0.5f);
    EXPECT_EQ(m_floats->GetValue(0), 1.0f);
    // True is returned although nothing could be stored, so the result does not tell whether a
    // write took place.
    EXPECT_TRUE(controller->UpdateValue(0.0f, 6.0f, 0));
    EXPECT_EQ(m_floats->GetValue(0), 1.0f);

    KyPointer<KyFloatExtraDataController> missing = new KyFloatExtraDataController();
    missing->SetExtraDataName(KyFixedString("Absent"));
    missing->SetTarget(node);
    EXPECT_FALSE(missing->CheckTargetType(node));
    EXPECT_EQ(missing->GetExtraData(), nullptr);

    KyFloatExtraData* single = new KyFloatExtraData();
    single->SetName(KyFixedString("Glow"));
    node->AddExtraData(single);
    KyPointer<KyFloatExtraDataController> glow = new KyFloatExtraDataController();
    glow->SetExtraDataName(KyFixedString("Glow"));
    glow->SetTarget(node);
    // The counterpart to the cases above: with both name and class matching, the value arrives.
    glow->UpdateValue(0.0f, 0.75f, 0);
    EXPECT_EQ(single->GetValue(), 0.75f);
    // A single float has no index, so its id is the bare name without brackets.
    EXPECT_STREQ(glow->GetCtlrID(), "Glow");
}

}  // namespace
}  // namespace animtest
