// The session and game-flow built-ins over a fake session, scene and game.
#include <gtest/gtest.h>

#include "Application/Win32/tests/ScriptTestSupport.h"
#include "game/ui/service/GFxValueHandles.h"
#include "tov/Streams/DataStream.h"

namespace {

using namespace scripttest;

// Checks the session and game-flow built-ins by calling their rows' bodies directly on a
// FakeWorld. A test places a fake game in the session, or leaves it null, calls rows through
// CallBody, and reads the result, the call log or the fake scene. Many cases come in pairs, with
// and without the thing a built-in needs, so that doing nothing is checked as closely as acting.
const TQBuiltinSpec& SessionRow(const char* name) {
    return FindRow(TQSessionBuiltins(), name);
}

// Before Init the manager is 0, and GameInit(9) neither restarts the game nor changes its id 7.
// After Init(42) the same call does both, and the game's id becomes 9.
TEST(ScriptSessionBuiltins, TheMusicManagerIsZeroAndGameInitWaitsUntilInit) {
    FakeWorld world;
    FakeGame game(world.log, 7);
    world.session->game = &game;
    EXPECT_EQ(CallBody(world, SessionRow("TQMusicService_GetMusicManager"), {}).result.integer, 0);
    CallBody(world, SessionRow("TQMusicService_GameInit"), {Integer(9)});
    EXPECT_FALSE(world.log.Has("Restart"));
    EXPECT_EQ(game.GetGameEntityID(), 7u);

    CallBody(world, SessionRow("TQMusicService_Init"), {Integer(42)});
    EXPECT_EQ(CallBody(world, SessionRow("TQMusicService_GetMusicManager"), {}).result.integer, 42);
    CallBody(world, SessionRow("TQMusicService_GameInit"), {Integer(9)});
    EXPECT_TRUE(world.log.Has("Restart"));
    EXPECT_EQ(game.GetGameEntityID(), 9u);
}

// Value 1 gives the first half's id 11, while 2 and also 0 give the second half's 22. A split
// game's own id is 100, so an answer taken from the whole game would stand out. The closing check
// shows that existence is answered with the entity id, here 33, not with 1.
TEST(ScriptSessionBuiltins, GameChildHalvesFollowTheirValueAndOtherGamesGiveZero) {
    FakeWorld world;
    FakeSplitGame split(world.log, 11, 22);
    FakeGame plain(world.log, 33);
    const struct {
        TQGame* game;
        int64_t half;
        int64_t expected;
    } cases[] = {{&split, 1, 11}, {&split, 2, 22}, {&split, 0, 22},  {&plain, 1, 0},
                 {&plain, 2, 0},  {nullptr, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.half);
        world.session->game = c.game;
        EXPECT_EQ(CallBody(world, SessionRow("TQMusicService_DoesGameChildExist"), {Integer(c.half)})
                      .result.integer,
                  c.expected);
    }
    world.session->game = &plain;
    EXPECT_EQ(CallBody(world, SessionRow("TQMusicService_DoesGameExist"), {}).result.integer, 33);
}

// Without a game the speed question is false and the two commands leave the log empty. With one,
// the Restart built-in must reach UpdatePresentation and not the game's own Restart, which the
// fake logs under a different name.
TEST(ScriptSessionBuiltins, RestartIsThePresentationHookAndGameQuestionsNeedAGame) {
    FakeWorld world;
    EXPECT_FALSE(CallBody(world, SessionRow("TQMusicService_DoGameSupportSpeedOption"), {}).result.boolean);
    CallBody(world, SessionRow("TQMusicService_Restart"), {});
    CallBody(world, SessionRow("TQMusicService_SetTimeStretch"), {Number(50)});
    EXPECT_TRUE(world.log.calls.empty());

    FakeGame game(world.log);
    world.session->game = &game;
    EXPECT_TRUE(CallBody(world, SessionRow("TQMusicService_DoGameSupportSpeedOption"), {}).result.boolean);
    CallBody(world, SessionRow("TQMusicService_Restart"), {});
    EXPECT_TRUE(world.log.Has("UpdatePresentation"));
    EXPECT_FALSE(world.log.Has("Restart"));
}

// Without a stream the command never reaches the game. With a stream and no player, the default
// 65535 arrives.
TEST(ScriptSessionBuiltins, CommandsNeedAStreamAndDefaultToNoParticularPlayer) {
    FakeWorld world;
    FakeGame game(world.log);
    world.session->game = &game;
    CallBody(world, SessionRow("TQMusicService_Command"), {});
    EXPECT_TRUE(world.log.calls.empty());
    // Lives on the test's stack. Its count is expected to be 0 at the end while the argument still
    // points at it, so that pointer by itself counts as no reference.
    tov::DataStream stream;
    TQScriptValue argument;
    argument.stream = &stream;
    CallBody(world, SessionRow("TQMusicService_Command"), {argument});
    CallBody(world, SessionRow("TQMusicService_Command"), {argument, Integer(1)});
    EXPECT_EQ(world.log.calls, (std::vector<std::string>{"Command 65535 stream", "Command 1 stream"}));
    // The game had its own copy, gone again.
    EXPECT_EQ(stream.GetRefCount(), 0);
}

// Phase 0 is logged as down and phase 1 as up; 2 and 7 send nothing. The first two arguments are
// the movie's id and the key.
TEST(ScriptSessionBuiltins, KeyEventsGoOnlyForPhasesZeroAndOne) {
    FakeWorld world;
    for (int64_t phase : {2, 0, 1, 7}) {
        CallBody(world, SessionRow("TQMusicService_DispatchGfxEvent"),
                 {Integer(5), Integer(13), Integer(phase)});
    }
    EXPECT_EQ(world.log.calls, (std::vector<std::string>{"Key 5 13 down", "Key 5 13 up"}));
}

TEST(ScriptSessionBuiltins, TheDatabaseBridgeAttachesOnlyToARegisteredFlashHandle) {
    FakeWorld world;
    const uikit::Value flashObject("bridge");
    const uint64_t handle = GFxValueHandles::Register(flashObject, 1);
    // A script number is never an address: the object's own address as a
    // number names nothing.
    const auto address = static_cast<int64_t>(reinterpret_cast<uintptr_t>(&flashObject));
    // Zero, a real address and a number 1000 past the valid handle: none of them may attach
    // anything.
    for (int64_t id : {int64_t{0}, address, static_cast<int64_t>(handle + 1000)}) {
        CallBody(world, SessionRow("TQMusicService_AttachDatabaseBridge"), {Integer(1), Integer(id)});
    }
    EXPECT_TRUE(world.scene->attached.empty());
    CallBody(world, SessionRow("TQMusicService_AttachDatabaseBridge"),
             {Integer(1), Integer(static_cast<int64_t>(handle))});
    ASSERT_EQ(world.scene->attached.size(), 1u);
    EXPECT_EQ(world.scene->attached[0], GFxValueHandles::Find(handle));
    EXPECT_STREQ(world.scene->attached[0]->GetString(), "bridge");
    // The handle table is reached by static calls and not through the world, so the test takes its
    // entry out itself. This comes after the checks because the scene keeps only a pointer to the
    // registered value.
    GFxValueHandles::Unregister(handle);
    EXPECT_EQ(GFxValueHandles::Find(handle), nullptr);
}

// Only the advanced flag is set, so the two unit test questions must give different answers. The
// clock value 12.5 is exact in binary, which allows a plain comparison.
TEST(ScriptSessionBuiltins, FlagsVisibilityAndThePreloadStep) {
    FakeWorld world;
    EXPECT_EQ(CallBody(world, SessionRow("TQMusicService_GetVisibility"), {}).result.integer, -1);
    world.session->advancedTest = true;
    EXPECT_TRUE(CallBody(world, SessionRow("TQMusicService_IsUnitTestEnabled"), {}).result.boolean);
    EXPECT_FALSE(CallBody(world, SessionRow("UnitTest_IsSimpleUnitTestEnabled"), {}).result.boolean);
    world.session->masterTime = 12.5;
    EXPECT_EQ(CallBody(world, SessionRow("TQMusicService_GetClockTime"), {}).result.number, 12.5);

    // Only false to true clears the step's bit.
    CallBody(world, SessionRow("TQRenderContext_SetPreLoadFinish"), {Boolean(false)});
    // The flag starts false, so the three calls go false to false, false to true and true to true,
    // and the middle one alone logs an entry.
    CallBody(world, SessionRow("TQRenderContext_SetPreLoadFinish"), {Boolean(true)});
    CallBody(world, SessionRow("TQRenderContext_SetPreLoadFinish"), {Boolean(true)});
    EXPECT_EQ(world.log.calls, (std::vector<std::string>{"ClearPreloadStep"}));
    EXPECT_TRUE(CallBody(world, SessionRow("TQRenderContext_GetPreLoadFinish"), {}).result.boolean);
}

}  // namespace
