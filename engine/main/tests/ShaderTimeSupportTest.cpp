// The shader time controller's open key range and the dequantisation of
// 16-bit animation values.
#include <cfloat>
#include <vector>

#include "engine/main/controllers/KyShaderTimeController.h"
#include "engine/main/math/KyDequantize.h"
#include "engine/main/tests/KyTestSupport.h"

namespace kytest {
namespace {

// The smallest concrete shader time controller.
class PassThroughController : public KyShaderTimeController {
public:
    // Empty because the test reads only the key times and the time mapping, neither of which needs
    // an update.
    void Update(float) override {}
    bool CheckTargetType(KyObjectNET*) const override { return true; }
};

using ShaderTimeSupportTest = EngineTest;

TEST_F(ShaderTimeSupportTest, AShaderTimeControllerCoversEveryFloatTime) {
    KyPointer<PassThroughController> controller = new PassThroughController();
    // The lower end is -FLT_MAX; FLT_MIN would be the smallest positive normal value and shut out
    // zero and negative times.
    EXPECT_EQ(controller->GetBeginKeyTime(), -FLT_MAX);
    EXPECT_EQ(controller->GetEndKeyTime(), FLT_MAX);
    EXPECT_TRUE(controller->GetRTTI()->IsKindOf(&KyShaderTimeController::ms_RTTI));
    // Clamped to the open range, a loop time is the time itself.
    controller->SetCycleType(KyTimeController::kClamp);
    EXPECT_FLOAT_EQ(controller->MapToKeyTime(12.5f), 12.5f);
}

TEST(Dequantize, ShortsScaleAroundTheOffset) {
    // Expected values follow offset + scale * value / 32767: with offset 2 and scale 4, -32767
    // gives 2 - 4 = -2.
    const struct Row {
        const char* name;
        std::vector<int16_t> values;
        float offset, scale;
        std::vector<float> expected;
    } rows[] = {
        {"unit scale", {32767, -32767, 0}, 0.0f, 1.0f, {1.0f, -1.0f, 0.0f}},
        {"offset and scale, five values (a step and a rest)",
         {32767, 0, -32767, 16384, 1},
         2.0f,
         4.0f,
         {6.0f, 2.0f, -2.0f, 2.0f + 4.0f * 16384.0f / 32767.0f, 2.0f + 4.0f / 32767.0f}},
        {"nothing", {}, 5.0f, 1.0f, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One slot more than the values need, holding a mark that shows a write past the count. It
        // also keeps back() valid for the empty row.
        std::vector<float> out(row.values.size() + 1, -99.0f);
        // For the empty row the source pointer may be null, so a count of 0 must read nothing.
        KyDequantizeShorts(row.values.data(), row.offset, row.scale, out.data(),
                           static_cast<uint32_t>(row.values.size()));
        // The tolerance is below one quantisation step at unit scale, about 3.05e-5, so an error
        // of a single step would still be noticed.
        for (size_t i = 0; i < row.expected.size(); ++i) EXPECT_NEAR(out[i], row.expected[i], 1e-5f) << i;
        EXPECT_EQ(out.back(), -99.0f) << "nothing past the count is written";
    }
}

}  // namespace
}  // namespace kytest
