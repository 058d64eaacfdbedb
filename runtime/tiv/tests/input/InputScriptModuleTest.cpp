// The script module "tivInput": its variables, argument checks and the
// listeners its functions make and clear.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "runtime/tiv/input/InputScriptModule.h"
#include "runtime/tiv/tests/input/InputWorld.h"
#include "runtime/tun/tests/Lua/LuaTestSupport.h"

namespace {

// Runs Lua snippets against the tivInput table, in a new world and a new Lua state for each test.
// The one entity, Hero, has a Jump binding from its model, so every test starts with one listener
// registered. The tests splice the entity's id into the script text and compare what luatest::Eval
// and ErrorOf return as strings. What a script did is then checked from the C++ side, by the
// listener count and the recorded calls.
class InputScripts : public testing::Test {
protected:
    void SetUp() override {
        world.reset(new inputworld::InputWorld());
        world->AddModel(inputworld::HandlerModel("Hero", 5000, "Jump=OnInput", true));
        hero = world->Spawn("Hero");
        world->Frames(3);
        state = luaL_newstate();
        luaL_openlibs(state);
        luaopen_tivInput(state);
        // Entity ids are 64-bit integers; Lua reads them as its signed ones.
        id = std::to_string(static_cast<int64_t>(hero->GetID()));
    }
    void TearDown() override {
        // The teardown runs against the order of SetUp: the Lua state first, then the entity, and
        // last the world, whose destructor shuts the services down.
        lua_close(state);
        hero = nullptr;
        world.reset();
    }

    std::unique_ptr<inputworld::InputWorld> world;
    tun::EntityPtr hero;
    lua_State* state = nullptr;
    std::string id;
};

TEST_F(InputScripts, TheVariablesAreReadOnlyIntegers) {
    // math.type tells an integer from a float, so the joined text is "integer1"; a constant stored
    // as a float would give "float1.0".
    EXPECT_EQ(luatest::Eval(state, "return math.type(tivInput.CallbackImmediate) .. tivInput.CallbackImmediate"),
              "integer1");
    EXPECT_EQ(luatest::Eval(state, "return tivInput.InvalidCallbackID + tivInput.CallbackNormal"), "0");
    EXPECT_NE(luatest::ErrorOf(state, "tivInput.CallbackNormal = 3").find("This variable is immutable"),
              std::string::npos);
}

TEST_F(InputScripts, WrongArgumentCountsRaiseAndRegisterNothing) {
    // Two arguments, the id and 'Jump', fall below the minimum of three. The range 3..4 leaves the
    // last one, the callback type, optional.
    EXPECT_EQ(luatest::ErrorOf(state, "tivInput.ListenForInputActionEvent(" + id + ", 'Jump')"),
              "Error in tivInput::ListenForInputActionEvent expected 3..4 args, got 2");
    EXPECT_EQ(luatest::ErrorOf(state, "tivInput.ListenForInputStickEvent(" + id + ", 'Jump', 'OnInput', 0, 1)"),
              "Error in tivInput::ListenForInputStickEvent expected 3..4 args, got 5");
    EXPECT_EQ(luatest::ErrorOf(state, "tivInput.ClearRegisteredInputEvents()"),
              "Error in tivInput::ClearRegisteredInputEvents expected 1..1 args, got 0");
    // Three arguments pass the count check, so the table in place of the id is what raises here.
    EXPECT_NE(luatest::ErrorOf(state, "tivInput.ListenForInputActionEvent({}, 'Jump', 'OnInput')")
                  .find("Type error in"),
              std::string::npos);
    // The one listener is the Jump binding of Hero's model.
    EXPECT_EQ(world->Input().GetListenerCount(), 1u);
}

TEST_F(InputScripts, ListenersRegisterQueuedOrImmediateAndClearWithTheComponentsOwn) {
    const std::string listen = "return tivInput.ListenForInputActionEvent(" + id + ", 'Fire', 'OnInputNow', "
                               "tivInput.CallbackImmediate)";
    // This runs before the text in listen is evaluated, so if it returns n, the immediate listener
    // gets n + 1. With no callback type given, the listener is queued.
    const std::string queued = luatest::Eval(state, "return tivInput.ListenForInputStickEvent(" + id +
                                                        ", 'Fire', 'OnInput')");
    EXPECT_EQ(luatest::Eval(state, listen), std::to_string(std::stoul(queued) + 1));
    EXPECT_EQ(world->Input().GetListenerCount(), 3u);
    EXPECT_EQ(luatest::Eval(state, "return tivInput.ListenForInputActionEvent(0, 'Fire', 'OnInput')"), "0");
    // One listener was made by the action function and one by the stick function, yet this stick
    // event reaches both: they are matched by event name.
    world->Input().SendStickEvent("Fire", 0, 1.0f, tov::Category(), 0.0f, 0.0f, 0.0f);
    ASSERT_EQ(inputworld::Calls().size(), 1u);
    EXPECT_EQ(inputworld::Calls()[0].behavior, "OnInputNow");
    world->Frame();
    EXPECT_EQ(inputworld::Calls().size(), 2u);
    luatest::Eval(state, "tivInput.ClearRegisteredInputEvent(tivInput.InvalidCallbackID)");
    EXPECT_EQ(world->Input().GetListenerCount(), 3u);
    luatest::Eval(state, "tivInput.ClearRegisteredInputEvent(" + queued + ")");
    EXPECT_EQ(world->Input().GetListenerCount(), 2u);
    // Two are left, the immediate Fire listener and the model's Jump; clearing by entity takes
    // both.
    luatest::Eval(state, "tivInput.ClearRegisteredInputEvents(" + id + ")");
    EXPECT_EQ(world->Input().GetListenerCount(), 0u);
}

}  // namespace
