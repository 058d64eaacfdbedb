// The script module "tukAnimation" in a Lua state over the animation
// world: its variables and constants, argument counts and kinds, the
// defaults of optional arguments, and what a script sees of an actor.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "runtime/tiv/animation/AnimationScriptModule.h"
#include "runtime/tiv/tests/animation/AnimationWorld.h"
#include "runtime/tun/tests/Lua/LuaTestSupport.h"

namespace animscript {

using animworld::AnimationWorld;
using animworld::kOwnActorModel;
using animworld::kSharedActorModel;

// Checks the tukAnimation module by running short Lua chunks and comparing the text they return or
// the error they raise. The fixture opens the module in a fresh Lua state on top of the animation
// world, and Animate adds an entity with a loaded actor for the tests that need one. Calls made
// from Lua are then checked against the same actor in C++, so a binding that returns the right
// value but does nothing is caught. The state is closed before the world is torn down.
const std::string kScriptUrn = "urn:uuid:00000000-0000-0000-0000-000000000a13";

class AnimationScriptModuleTest : public AnimationWorld {
protected:
    void SetUp() override {
        AnimationWorld::SetUp();
        state = luaL_newstate();
        luaL_openlibs(state);
        // An empty stack makes the count and index checks below exact: whatever is at index 1 came
        // from the opener.
        lua_settop(state, 0);
        ASSERT_EQ(luaopen_tukAnimation(state), 1);
        // The module table is the opener's one result.
        ASSERT_EQ(lua_gettop(state), 1);
        ASSERT_TRUE(lua_istable(state, 1));
        // The module table is dropped from the stack; the chunks reach it through the global name
        // tukAnimation.
        lua_settop(state, 0);
    }
    // The Lua state goes first, while the world its module works on still exists.
    void TearDown() override {
        lua_close(state);
        actor = nullptr;
        entity = nullptr;
        AnimationWorld::TearDown();
    }
    // An entity animated by the arm actor (its default sequence idle).
    void Animate() {
        // The ASSERTs in here leave only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well. Otherwise they would go on with a null actor
        // and an empty id.
        const std::string kfm = WriteArm();
        AddActorModel(kOwnActorModel, kScriptUrn, false, "idle");
        entity = Spawn(kOwnActorModel);
        AnswerLocate(kScriptUrn, kScriptUrn, kfm);
        ASSERT_TRUE(WaitForLoads());
        ModelArrives(entity);
        actor = service->GetActorManager(entity->GetID());
        ASSERT_NE(actor, nullptr);
        Frames(1);
        // Kept as text, ready to be pasted into chunks. The signed cast matters for ids from 2^63
        // up: the largest one is written "-1", which Lua reads as an integer with the same 64
        // bits, while its unsigned decimal form would become a float.
        id = LuaId(entity->GetID());
    }
    // Entity ids are 64-bit integers; Lua reads them as its signed ones.
    static std::string LuaId(tun::EntityID entity) { return std::to_string(static_cast<int64_t>(entity)); }
    std::string Eval(const std::string& code) { return luatest::Eval(state, code); }
    std::string ErrorOf(const std::string& code) { return luatest::ErrorOf(state, code); }

    lua_State* state = nullptr;
    tun::EntityPtr entity;
    KyActorManager* actor = nullptr;
    // The entity's id as Lua source text; empty until Animate has run.
    std::string id;
};

// The sequence constants are integers, 4294967294 being 2^32 - 2, while the frequency and
// transition constants are floats. Lua prints a float with its ".0", so the expected strings check
// the kind of number as well as its value.
TEST_F(AnimationScriptModuleTest, TheVariablesAreReadOnlyAndTheConstantsAreNumbers) {
    EXPECT_EQ(Eval("return math.type(tukAnimation.kInvalidSequence) .. tukAnimation.kInvalidSequence"),
              "integer4294967294");
    EXPECT_EQ(Eval("return tukAnimation.kSequenceNone"), "4294967294");
    EXPECT_EQ(Eval("return tukAnimation.kSequenceDataFreq"), "-1.0");
    EXPECT_NE(ErrorOf("tukAnimation.kSequenceNone = 3").find("This variable is immutable"), std::string::npos);
    // The failed assignment must not have changed the value either.
    EXPECT_EQ(Eval("return tukAnimation.kSequenceNone"), "4294967294");
    const struct {
        const char* name;
        const char* value;
    } constants[] = {{"NoTransition", "0.0"}, {"Blending", "1.0"}, {"Morphing", "2.0"}, {"CrossFading", "3.0"}};
    for (const auto& c : constants) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Eval(std::string("return tukAnimation.") + c.name), c.value);
    }
    // Counts the functions in the module's table. Adding or removing a binding changes this
    // number, so the expected 31 has to change with it.
    EXPECT_EQ(Eval("local n = 0 for k, v in pairs(tukAnimation) do if type(v) == 'function' then n = n + 1 end end "
                   "return n"),
              "31");
}

TEST_F(AnimationScriptModuleTest, WrongCountsAndKindsRaiseTheirErrors) {
    // The message gives the least and greatest count allowed: "2..2" is a fixed count, "3..12"
    // means three required arguments and nine optional ones. The cases cover both too few and too
    // many.
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"tukAnimation.SetPaused(1)", "Error in tukAnimationBindings::SetPaused expected 2..2 args, got 1"},
        {"tukAnimation.GetCurrentAnimationId()",
         "Error in tukAnimationBindings::GetCurrentAnimationId expected 1..1 args, got 0"},
        {"tukAnimation.ActivateLayeredSequenceById(1, 2)",
         "Error in tukAnimationBindings::ActivateLayeredSequenceById expected 3..12 args, got 2"},
        {"tukAnimation.DeactivateLayeredSequence(1, 'a', 0, 0)",
         "Error in tukAnimationBindings::DeactivateLayeredSequence expected 2..3 args, got 4"},
        {"tukAnimation.ListenForTextKeyEvents(1)",
         "Error in tukAnimationBindings::ListenForTextKeyEvents expected 2..4 args, got 1"},
        {"tukAnimation.GetSequenceWeightById(1, 2)",
         "Error in tukAnimationBindings::GetSequenceWeightById expected 3..3 args, got 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(ErrorOf(c.call), c.error);
    }
    // Here the counts are right and one argument has the wrong kind, so the check for the count
    // passes and the one for the kind has to raise the error.
    const char* kinds[] = {
        "tukAnimation.GetCurrentAnimationId({})",
        "tukAnimation.GetAnimationIdFromName(1, {})",
        "tukAnimation.SetPaused(1, {})",
        "tukAnimation.ActivateLayeredSequenceById(1, 2, false, 0, 'heavy')",
    };
    for (const char* call : kinds) {
        SCOPED_TRACE(call);
        EXPECT_NE(ErrorOf(call).find("Type error in"), std::string::npos);
    }
}

// The locate is never answered, so the entity exists but its actor data does not. Queries must
// return empty values and not raise errors.
TEST_F(AnimationScriptModuleTest, AnEntityWithoutActorDataGivesTheEmptyAnswers) {
    AddActorModel(kSharedActorModel, kScriptUrn, true);
    tun::EntityPtr waiting = Spawn(kSharedActorModel);
    const std::string e = LuaId(waiting->GetID());
    EXPECT_EQ(Eval("return tukAnimation.GetCurrentAnimationId(" + e + ") == tukAnimation.kInvalidSequence"),
              "true");
    EXPECT_EQ(Eval("return tukAnimation.GetCurrentAnimationName(" + e + ")"), "");
    EXPECT_EQ(Eval("return #tukAnimation.GetActiveSequences(" + e + ")"), "0");
    EXPECT_EQ(Eval("return tukAnimation.ActivateLayeredSequence(" + e + ", 'wave', false)"), "false");
    // A failed query returns false and then the number passed in, as a float: the 5 comes back as
    // "5.0".
    EXPECT_EQ(Eval("local ok, v = tukAnimation.GetSequenceDurationById(" + e + ", 2, 5) return tostring(ok) .. v"),
              "false5.0");
}

// Passes only the three required arguments, so the weight, priority and frequency checked below
// are the binding's defaults: weight 1, priority 0 and the clip's own frequency.
TEST_F(AnimationScriptModuleTest, ThreeArgumentsActivateWithTheDefaults) {
    ASSERT_NO_FATAL_FAILURE(Animate());
    EXPECT_EQ(Eval("return tukAnimation.ActivateLayeredSequenceById(" + id + ", 2, false)"), "true");
    KyControllerSequence* wave = actor->GetActiveSequence(animgen::kWaveID, true, true);
    ASSERT_NE(wave, nullptr);
    EXPECT_FLOAT_EQ(wave->GetWeight(), 1.0f);
    EXPECT_EQ(wave->GetPriority(), 0);
    const auto* waveData = actor->GetSequence(animgen::kWaveID);
    ASSERT_NE(waveData, nullptr);
    EXPECT_FLOAT_EQ(wave->GetFrequency(), waveData->GetFrequency());
    // The 7 is the number to return on failure. Getting 1.0 shows that the weight was really read
    // from the sequence.
    EXPECT_EQ(Eval("local ok, w = tukAnimation.GetSequenceWeightById(" + id + ", 2, 7) return tostring(ok) .. w"),
              "true1.0");
    // If wave is missing, the chunk returns the length of the list, so the failure message shows
    // how many sequences were active.
    EXPECT_EQ(Eval("local t = tukAnimation.GetActiveSequences(" + id + ") "
                   "for _, n in ipairs(t) do if n == 'wave' then return 'found' end end return #t"),
              "found");
    // By name, and an unknown name.
    EXPECT_EQ(Eval("return tukAnimation.DeactivateLayeredSequence(" + id + ", 'wave')"), "true");
    EXPECT_EQ(Eval("return tukAnimation.ActivateLayeredSequence(" + id + ", 'nosuch', false)"), "false");
    EXPECT_EQ(Eval("return tukAnimation.GetAnimationIdFromName(" + id + ", 'bend')"), "3");
    // Together with the calls above, this fixes the ids used in the chunks: idle is 1, wave 2 and
    // bend 3.
    EXPECT_EQ(Eval("return tukAnimation.GetAnimationNameFromId(" + id + ", 1)"), "idle");
}

// Covers an id that belongs to none of the three clips and a clip that exists but is not playing.
// Both give the same answer.
TEST_F(AnimationScriptModuleTest, AStoppedSequenceGivesFalseAndTheNumberGiven) {
    ASSERT_NO_FATAL_FAILURE(Animate());
    EXPECT_EQ(Eval("local ok, w = tukAnimation.GetSequenceWeightById(" + id + ", 7, 7) return tostring(ok) .. w"),
              "false7.0");
    EXPECT_EQ(Eval("local ok, w = tukAnimation.GetSequenceWeight(" + id + ", 'bend', 7) return tostring(ok) .. w"),
              "false7.0");
}

TEST_F(AnimationScriptModuleTest, NumbersThatAreNotFiniteAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Animate());
    // Wave has to be playing, or the calls on it could return false just because there is no such
    // sequence.
    ASSERT_EQ(Eval("return tukAnimation.ActivateLayeredSequenceById(" + id + ", 2, false)"), "true");
    // In Lua 0/0 is a NaN and math.huge is infinity. E stands for the entity's id, which is known
    // only at run time.
    const char* calls[] = {
        "SetSequenceWeightById(E, 2, 0/0)",
        "SetSequenceFrequencyById(E, 2, math.huge)",
        "SetSequenceWeight(E, 'wave', -math.huge)",
        "ActivateLayeredSequenceById(E, 3, false, 0, 0/0)",
        "DeactivateLayeredSequenceById(E, 2, 0/0)",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        std::string code = std::string("return tukAnimation.") + call;
        // Replaces the first capital E in the chunk. That is the placeholder, because no function
        // name in the list has a capital E before it.
        code.replace(code.find('E'), 1, id);
        EXPECT_EQ(Eval(code), "false");
    }
    // The refused calls must have left no trace: wave still plays at weight 1, in spite of the
    // deactivation, and bend was never started.
    KyControllerSequence* wave = actor->GetActiveSequence(animgen::kWaveID, true, true);
    ASSERT_NE(wave, nullptr);
    EXPECT_FLOAT_EQ(wave->GetWeight(), 1.0f);
    EXPECT_EQ(actor->GetActiveSequence(animgen::kBendID, true, true), nullptr);
    // A weight below 0 is stored as 0.
    EXPECT_EQ(Eval("return tukAnimation.SetSequenceWeightById(" + id + ", 2, -0.5)"), "true");
    EXPECT_FLOAT_EQ(wave->GetWeight(), 0.0f);
}

TEST_F(AnimationScriptModuleTest, ListeningAndClearingAndPausing) {
    ASSERT_NO_FATAL_FAILURE(Animate());
    // Taken as a base because the actor may already have records of its own.
    const uint32_t before = actor->GetCallbackRecordCount();
    EXPECT_EQ(Eval("return tukAnimation.ListenForTextKeyEvents(" + id + ", 'OnKey')"), "true");
    EXPECT_EQ(Eval("return tukAnimation.ListenForTextKeyEvents(" + id + ", 'OnKey', 'end', 'wave')"), "true");
    // The nil keeps the place of the text key so that the clip name can be given without one. An
    // unknown clip is refused and adds no record.
    EXPECT_EQ(Eval("return tukAnimation.ListenForTextKeyEvents(" + id + ", 'OnKey', nil, 'nosuch')"), "false");
    EXPECT_EQ(actor->GetCallbackRecordCount(), before + 2);
    EXPECT_EQ(Eval("return tukAnimation.ActivateLayeredSequenceById(" + id + ", 2, true)"), "true");
    EXPECT_EQ(Eval("return tukAnimation.ClearRegisteredTextKeys(" + id + ")"), "true");
    // Clearing removes every record, including those counted in "before", so the expected number
    // is 0 and not the earlier count.
    EXPECT_EQ(actor->GetCallbackRecordCount(), 0u);

    EXPECT_EQ(Eval("return tukAnimation.IsPaused(" + id + ")"), "false");
    // Sets and reads within one chunk, so the new state must be visible at once, without a frame
    // in between.
    EXPECT_EQ(Eval("tukAnimation.SetPaused(" + id + ", true) return tukAnimation.IsPaused(" + id + ")"), "true");
    EXPECT_TRUE(actor->IsPaused());
    EXPECT_EQ(Eval("tukAnimation.SetPaused(" + id + ", false) return tukAnimation.IsPaused(" + id + ")"), "false");
    EXPECT_EQ(Eval("tukAnimation.SetTargetAnimationByName(" + id + ", 'bend') "
                   "return tukAnimation.GetTargetAnimationName(" + id + ")"),
              "bend");
    // Compares with the lowest of the four transition constants, 0.0. It checks that a number
    // comes back and does not depend on which state the actor is in.
    EXPECT_EQ(Eval("return tukAnimation.GetTransitionState(" + id + ") >= tukAnimation.NoTransition"), "true");
}

}  // namespace animscript
