// The presentation built-ins over a fake controller, crowd and cameras.
#include <gtest/gtest.h>

#include <cfloat>
#include <map>

#include "Application/Win32/script/ScriptPresentation.h"
#include "Application/Win32/tests/ScriptTestSupport.h"

namespace {

using namespace scripttest;

// Stands in for the presentation controller: effect switches, fades and depth values sit in public
// members that tests set and read directly, while entity, crowd and debug camera calls go to the
// shared log. PresentationWorld installs it, and the built-ins reach it through that world. An
// effect exists only once it has an entry in the map, which lets a test choose between a present
// and an absent effect.
class FakePresentation : public ITQScriptPresentation {
public:
    explicit FakePresentation(CallLog& log) : m_log(log) {}
    bool HasPostEffects() override { return true; }
    bool HasEffect(TQPostEffect effect) override { return effects.count(effect) != 0; }
    // operator[] inserts a missing effect as false, after which HasEffect would answer true.
    // Asking about an absent effect therefore changes the fake.
    bool IsEffectOn(TQPostEffect effect) override { return effects[effect]; }
    void SetEffectOn(TQPostEffect effect, bool on) override { effects[effect] = on; }
    // Never fails: a value that has no record yet yields a default one.
    bool GetFade(TQPostValue value, TQFadeRecord& record) override {
        record = fades[value];
        return true;
    }
    void SetFade(TQPostValue value, const TQFadeRecord& record) override { fades[value] = record; }
    TQDepthParameters GetDepthParameters() override { return depth; }
    void SetDepthParameters(const TQDepthParameters& parameters) override { depth = parameters; }
    void SelectEntity(uint64_t id) override { m_log.Add("Select " + std::to_string(id)); }
    bool HasCrowd() override { return true; }
    void CreateFans(int32_t type) override { m_log.Add("Fans " + std::to_string(type)); }
    bool IsDebugCameraActive(int32_t slot) override {
        // Even a query is logged, so an empty log proves that a call was stopped before it got
        // here.
        m_log.Add("Active? " + std::to_string(slot));
        return slot == 2;
    }
    void SetDebugCameraModelName(int32_t slot, const tov::utf8string& name) override {
        m_log.Add("Model " + std::to_string(slot) + " " + name.c_str());
    }
    // Debug cameras give 100 plus the slot and slot cameras 200 plus the slot, so the number alone
    // tells which one was asked.
    uint64_t GetDebugCameraEntity(int32_t slot) override { return 100 + slot; }
    uint64_t GetSlotCameraEntity(int32_t slot) override { return 200 + slot; }
    // The camera ID is ignored, and the sign of z alone decides the result.
    bool ProjectWithCamera(uint64_t, const tov::Point3& point, tov::Point2& screen) override {
        // Behind the camera: the largest float in both coordinates.
        screen = point.z < 0 ? tov::Point2{FLT_MAX, FLT_MAX} : tov::Point2{0.25f, 0.75f};
        return true;
    }

    std::map<TQPostEffect, bool> effects;
    std::map<TQPostValue, TQFadeRecord> fades;
    TQDepthParameters depth;

private:
    CallLog& m_log;
};

class PresentationWorld : public FakeWorld {
public:
    // The base class is built first, so its log already exists when the fake takes a reference to
    // it. m_presentation then owns the fake, and the raw pointer is only for access while the
    // world lives.
    PresentationWorld() : presentation(new FakePresentation(log)) {
        m_presentation.reset(presentation);
        // The stored effects live outside the world and are shared by all tests. They are cleared
        // here and again in the destructor, so that no test sees what another one stored.
        TQGetStoredPostEffects() = TQStoredPostEffects();
    }
    ~PresentationWorld() override { TQGetStoredPostEffects() = TQStoredPostEffects(); }
    FakePresentation* presentation;
};

const TQBuiltinSpec& PresentationRow(const char* name) {
    return FindRow(TQPresentationBuiltins(), name);
}

TEST(ScriptPresentationBuiltins, SetAndPulseFormsFillTheFadeRecord) {
    PresentationWorld world;
    // The current value 0.2 becomes the start of the next fade.
    world.presentation->fades[TQPostValue::kSaturation].value = 0.2f;
    // The set form takes a target and a time. Target and end are both 0.8, and the whole 2 seconds
    // go into the rise with no hold.
    CallBody(world, PresentationRow("TQPostEffect_Saturate"), {Number(0.8), Number(2)});
    TQFadeRecord r = world.presentation->fades[TQPostValue::kSaturation];
    EXPECT_FLOAT_EQ(r.start, 0.2f);
    EXPECT_FLOAT_EQ(r.target, 0.8f);
    EXPECT_FLOAT_EQ(r.end, 0.8f);
    EXPECT_FLOAT_EQ(r.remaining, 2.0f);
    EXPECT_FLOAT_EQ(r.rise, 2.0f);
    EXPECT_EQ(r.hold, 0.0f);

    // The pulse form takes a target and three times. The times 0.5 and 1 are summed and -3 counts
    // as 0, so 1.5 remains.
    CallBody(world, PresentationRow("TQPostEffect_SaturateFade"),
             {Number(1.0), Number(0.5), Number(1), Number(-3)});
    r = world.presentation->fades[TQPostValue::kSaturation];
    EXPECT_FLOAT_EQ(r.target, 1.0f);
    EXPECT_FLOAT_EQ(r.end, 0.8f);  // the pulse returns to the last set form's end
    EXPECT_FLOAT_EQ(r.remaining, 1.5f);  // a negative time counts as none
}

TEST(ScriptPresentationBuiltins, DepthParamsIgnoreTheirSecondValue) {
    PresentationWorld world;
    // The start value of 7 shows that the call does write this field, which ends at 1. The middle
    // argument, 2, appears in none of the three.
    world.presentation->depth.third = 7.0f;
    CallBody(world, PresentationRow("TQPostEffect_DOFParams"), {Number(1), Number(2), Number(3)});
    EXPECT_EQ(world.presentation->depth.nearValue, 1.0f);
    EXPECT_EQ(world.presentation->depth.farValue, 3.0f);
    EXPECT_EQ(world.presentation->depth.third, 1.0f);
}

TEST(ScriptPresentationBuiltins, GlowIsStoredSetAndRestored) {
    PresentationWorld world;
    // Writing false still creates the entry, so the effect counts as present but off. Without it
    // the call below would take the path for a missing effect.
    world.presentation->effects[TQPostEffect::kGlow] = false;
    // The strength is remembered from the fade's end, not from its current value.
    world.presentation->fades[TQPostValue::kGlowStrength].end = 0.1f;
    CallBody(world, PresentationRow("TQPostEffect_StoreAndSet_Glow"), {Boolean(true), Number(0.5)});
    EXPECT_TRUE(world.presentation->effects[TQPostEffect::kGlow]);
    EXPECT_FLOAT_EQ(world.presentation->fades[TQPostValue::kGlowStrength].end, 0.5f);
    // A second store remembers what the first set.
    CallBody(world, PresentationRow("TQPostEffect_StoreAndSet_Glow"), {Boolean(true), Number(0.9)});
    EXPECT_TRUE(TQGetStoredPostEffects().glowOn);
    // The remembered pair is what the first call set, on at 0.5. The original state, off at 0.1,
    // is gone after the second store.
    EXPECT_FLOAT_EQ(TQGetStoredPostEffects().glowStrength, 0.5f);

    // This third store remembers on at 0.9 and switches the glow off. The restore brings back that
    // pair, so only one level is kept.
    CallBody(world, PresentationRow("TQPostEffect_StoreAndSet_Glow"), {Boolean(false), Number(0.9)});
    CallBody(world, PresentationRow("TQPostEffect_RestorePostEffects"), {});
    EXPECT_TRUE(world.presentation->effects[TQPostEffect::kGlow]);
    EXPECT_FLOAT_EQ(world.presentation->fades[TQPostValue::kGlowStrength].end, 0.9f);
    EXPECT_TRUE(world.log.Has("Select 0"));

    // Without the effect object only the stored state turns off.
    PresentationWorld bare;
    // This must follow the construction of the second world, because its constructor clears the
    // stored effects.
    TQGetStoredPostEffects().bloomOn = true;
    CallBody(bare, PresentationRow("TQPostEffect_StoreAndSet_Bloom"),
             {Boolean(true), Number(1), Number(2)});
    EXPECT_FALSE(TQGetStoredPostEffects().bloomOn);
    // count does not insert, unlike operator[], so it shows that no entry was created for the
    // bloom.
    EXPECT_EQ(bare.presentation->effects.count(TQPostEffect::kBloom), 0u);
}

TEST(ScriptPresentationBuiltins, CrowdTypesComeFromTheFirstWordFound) {
    // The words are tried in a fixed order, not by their place in the text: "fast intro" gives 0
    // for intro although fast stands first. Parts of words match too, so "slowfast" gives 2 for
    // slow. The match is case-sensitive, so "FAST" falls to 5, as empty text does.
    const struct {
        const char* text;
        int32_t type;
    } cases[] = {{"medium fast", 3}, {"", 5}, {"fast intro", 0}, {"the outro", 1},
                 {"slowfast", 2},    {"FAST", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PresentationWorld world;
        CallBody(world, PresentationRow("TQCrowdSystem_CreateFans"), {Text(c.text)});
        EXPECT_EQ(world.log.calls, (std::vector<std::string>{"Fans " + std::to_string(c.type)}));
    }
}

TEST(ScriptPresentationBuiltins, DebugCameraSlotsAreOneToThree) {
    PresentationWorld world;
    EXPECT_FALSE(CallBody(world, PresentationRow("CameraService_IsDebugCameraActive"), {Integer(0)})
                     .result.boolean);
    EXPECT_FALSE(CallBody(world, PresentationRow("CameraService_IsDebugCameraActive"), {Integer(4)})
                     .result.boolean);
    CallBody(world, PresentationRow("CameraService_SetDebugCameraModelName"), {Integer(4), Text("x")});
    // Slots 0 and 4 are turned away before the controller is asked, since the fake would have
    // logged both the queries and the model name.
    EXPECT_TRUE(world.log.calls.empty());
    EXPECT_TRUE(CallBody(world, PresentationRow("CameraService_IsDebugCameraActive"), {Integer(2)})
                    .result.boolean);
    // The fake reports slot 2 as active, so its debug camera is returned, 102. Slot 1 is inactive
    // and falls back to its slot camera, 201, and slot 9 is out of range and gives 0.
    EXPECT_EQ(CallBody(world, PresentationRow("CameraService_GetActiveCameraEntity"), {Integer(2)})
                  .result.integer,
              102);
    EXPECT_EQ(CallBody(world, PresentationRow("CameraService_GetActiveCameraEntity"), {Integer(1)})
                  .result.integer,
              201);
    EXPECT_EQ(CallBody(world, PresentationRow("CameraService_GetActiveCameraEntity"), {Integer(9)})
                  .result.integer,
              0);
}

TEST(ScriptPresentationBuiltins, DirectionsAndProjectionThroughLua) {
    PresentationWorld world;
    LuaModule lua(world);
    EXPECT_EQ(lua.Run("local d = TourStage.RotationToDirection({0, 0, 0}) "
                      "assert(d[1] == 1 and d[2] == 0 and d[3] == 0)"),
              "");
    // With a zero rotation the vector comes back unchanged. All three parts are exact in binary,
    // so == is enough.
    EXPECT_EQ(lua.Run("local d = TourStage.GetDirectionFromLocalDirection({0, 0, 0}, {0.5, 2, -3}) "
                      "assert(d[1] == 0.5 and d[2] == 2 and d[3] == -3)"),
              "");
    // Ninety degrees about Y: the result is the matrix times the column.
    EXPECT_EQ(lua.Run("local d = TourStage.GetDirectionFromLocalDirection({0, 90, 0}, {1, 0, 0}) "
                      "local r = TourStage.RotationToDirection({0, 90, 0}) "
                      "assert(math.abs(d[1]) < 1e-6 and math.abs(d[3] + r[3]) < 1e-6)"),
              "");
    // The rotation of a unit direction turns the local X axis onto it.
    for (const char* direction : {"{1, 0, 0}", "{0, 0, 1}", "{0.6, 0, -0.8}"}) {
        SCOPED_TRACE(direction);
        // The chunk goes to a rotation and back. The loop index passed to assert becomes the error
        // value, so a failure names the axis.
        const std::string chunk =
            std::string("local d = ") + direction +
            " local r = TourStage.DirectionToRotation(d) "
            "local x = TourStage.GetDirectionFromLocalDirection(r, {1, 0, 0}) "
            "for i = 1, 3 do assert(math.abs(x[i] - d[i]) < 1e-4, i) end";
        EXPECT_EQ(lua.Run(chunk.c_str()), "");
    }
    // The largest float is about 3.4e38, so both parts exceed 1e38. A point behind the camera thus
    // reaches the script as a table with huge values, not as nil, and a script has to check for
    // them.
    EXPECT_EQ(lua.Run("local p = TourStage.CameraService_WorldPtToScreenPt(7, {0, 0, -5}) "
                      "assert(p ~= nil and p[1] > 1e38 and p[2] > 1e38)"),
              "");
    // The screen point is a plain table without a metatable.
    EXPECT_EQ(lua.Run("local p = TourStage.CameraService_WorldPtToScreenPt(7, {0, 0, 5}) "
                      "assert(p[1] == 0.25 and p[2] == 0.75 and getmetatable(p) == nil)"),
              "");
}

TEST(ScriptPresentationBuiltins, WithoutNeighboursEverythingIsNeutral) {
    // A plain FakeWorld installs no FakePresentation, so each built-in has to cope without a
    // controller. The projection still returns a table, at 0 and 0, so indexing its result does
    // not raise an error.
    FakeWorld world;
    LuaModule lua(world);
    EXPECT_EQ(lua.Run("TourStage.TQPostEffect_Bloom(1, 2, 3) TourStage.TQPostEffect_RestorePostEffects() "
                      "TourStage.TQCrowdSystem_CreateFans('fast') TourStage.TQShowLightsSystem_Init() "
                      "local p = TourStage.CameraService_WorldPtToScreenPt(1, {1, 2, 3}) "
                      "assert(p[1] == 0 and p[2] == 0) "
                      "assert(TourStage.CameraService_GetActiveCameraEntity(1) == 0)"),
              "");
}

}  // namespace
