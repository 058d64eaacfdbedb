// The game interface's base: binding to the game entity,
// the events it raises for the scripts and the timing of unit-test runs.
#include <gtest/gtest.h>

#include <memory>

#include "game/play/Game.h"
#include "game/play/GameSession.h"
#include "game/play/tests/GameWorld.h"

namespace {

using gameworld::Heard;

// A minimal concrete TQGame that lets the tests drive the base's binding, events and timing: most
// overrides do nothing, and Start and EndIntro arm the phase timers from the session's clock.
// SessionDouble below supplies that clock from plain fields, so a session must be installed with
// SetGameSession before either method runs.
class TestGame : public TQGame {
public:
    bool RefreshArrangement() override { return true; }
    bool PrepareSession() override { return false; }
    void OnPlayerProfileReloaded(int32_t) override {}
    bool Start() override {
        ArmStartPhaseTimer(GetGameSession()->GetNow());
        return true;
    }
    void Pause() override {}
    void Resume() override {}
    bool Init() override { return initAnswer; }
    void ReadPlaybackSettings() override {}
    void Restart() override {}
    int32_t ResetVisuals() override { return kGameStepDone; }
    void UpdateHud() override {}
    int32_t UnloadSong() override { return kGameStepDone; }

    // What a song game does when its intro ends.
    void EndIntro() {
        // The start timer goes first; left armed, it would still count as over on later ticks and
        // hide what the play timer does.
        DisarmStartPhaseTimer();
        ArmPlayPhaseTimer(GetGameSession()->GetNow());
    }

    // Init's answer; a test sets it to false to see InitWithEntity carry it through to
    // IsInitialized().
    bool initAnswer = true;
};

// Holds two independent clocks: the phase timers are armed from `now`, the play limit is measured
// on `masterTime`. A test can let one run out while the other stands still.
class SessionDouble : public IGameSession {
public:
    tun::EntityManager* GetEntityManager() const override { return entities; }
    float GetNow() const override { return now; }
    double GetMasterTime() const override { return masterTime; }
    bool IsSimpleUnitTest() const override { return simpleTest; }
    bool IsAdvancedUnitTest() const override { return advancedTest; }
    void ArmTestTiming(float simple, float advanced) override {
        // The count tells "never armed" from "armed with zero limits", which the limit fields
        // alone would not show.
        ++armed;
        simpleLimit = simple;
        advancedLimit = advanced;
    }
    bool IsUnitTestPlayOver(double startTime) const override {
        // The comparison is strict: started at 100 with a limit of 30, a run goes on at 130 and is
        // over at 131. The advanced limit applies whenever advancedTest is set.
        return masterTime - startTime > (advancedTest ? advancedLimit : simpleLimit);
    }

    tun::EntityManager* entities = nullptr;
    float now = 0.0f;
    double masterTime = 0.0;
    bool simpleTest = false;
    bool advancedTest = false;
    int armed = 0;
    float simpleLimit = 0.0f;
    float advancedLimit = 0.0f;
};

// Members are destroyed in reverse order, so the game and the entity reference go before the world
// shuts its services down.
class GameOnItsEntity : public testing::Test {
protected:
    void SetUp() override {
        world.AddModel(gameworld::Model("TQGame", 700, ""));
        // The property defaults are the figures the tests reckon with: play limits of 30 s and 60
        // s, phases of 8 s and 20 s.
        world.AddModel(gameworld::Model(
            "TestGameEntity", 701,
            "<mixin id=\"700\" name=\"TQGame\"/>" +
                gameworld::Property(kSimplePlayLimitProperty, "SimpleLimit", "Float32", "30") +
                gameworld::Property(kAdvancedPlayLimitProperty, "AdvancedLimit", "Float32", "60") +
                gameworld::Property(kStartPhaseDurationProperty, "StartPhase", "Float32", "8") +
                gameworld::Property(kPlayPhaseDurationProperty, "PlayPhase", "Float32", "20") +
                gameworld::Behavior("OnUnitTestEnd", 710) + gameworld::Behavior("OnHello", 711)));
        world.Start();
        entity = world.Spawn("TestGameEntity");
        session.entities = world.entities.Get();
        SetGameSession(&session);
    }
    // The installed session is a member of this fixture, so the global pointer is cleared before
    // that member is gone.
    void TearDown() override { SetGameSession(nullptr); }

    // Events are answered while frames run, not when they are sent, so this comes before any look
    // at Heard().
    void Deliver() {
        for (int i = 0; i < 3; ++i) world.Frame(0.01);
    }

    gameworld::World world;
    SessionDouble session;
    tun::EntityPtr entity;
    TestGame game;
};

TEST_F(GameOnItsEntity, SetupBindsTheEntityAndKeepsInitsAnswer) {
    // Taken before binding, so the checks below measure the game's own reference and not those of
    // the world and the test.
    const int32_t unbound = entity->GetRefCount();
    game.initAnswer = false;
    game.InitWithEntity(entity->GetID(), 2);
    EXPECT_EQ(entity->GetRefCount(), unbound + 1);
    EXPECT_EQ(game.GetGameEntity(), entity.Get());
    EXPECT_EQ(game.GetInputCode(), 2);
    EXPECT_FALSE(game.IsInitialized());
    game.initAnswer = true;
    // No entity was spawned under this id. Binding again must drop the first reference even though
    // nothing replaces it.
    game.InitWithEntity(entity->GetID() + 1000, 0);
    EXPECT_EQ(game.GetGameEntity(), nullptr) << "an unknown id binds no entity";
    EXPECT_TRUE(game.IsInitialized());
    EXPECT_EQ(entity->GetRefCount(), unbound) << "the old reference is released";
}

TEST_F(GameOnItsEntity, EventsReachTheGameEntityUnderEachOwner) {
    game.SendEvent("OnHello");  // no entity yet: nothing is sent
    game.InitWithEntity(entity->GetID(), 0);
    tov::DataStream arguments(32);
    arguments.WriteString("from-the-game");
    // The stream still stands at its end from writing and is not rewound here, yet the string must
    // arrive. The send therefore has to take the data from its beginning and leave the caller's
    // position where it was.
    game.SendEventWithArgs("OnHello", arguments);
    game.SendGameEvent("OnHello");
    game.SendModelEventWithArgs("TQGame", "OnHello", arguments);
    // An unknown model and an unknown behaviour are both passed over: neither adds a line to the
    // expected list.
    game.SendModelEvent("NoSuchModel", "OnHello");
    game.SendEvent("NoSuchBehavior");
    Deliver();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"OnHello from-the-game", "OnHello",
                                                 "OnHello from-the-game"}));
    EXPECT_EQ(arguments.GetPosition(), arguments.GetSize()) << "the caller's stream is its own";
}

TEST_F(GameOnItsEntity, OutsideTestRunsTickGoesOnAndRefreshReadsNothing) {
    game.InitWithEntity(entity->GetID(), 0);
    game.Start();
    // With neither test flag set, Refresh leaves the limit at 0 although the entity holds 30.
    game.Refresh();
    // Both clocks jump far past every limit and past the start phase that Start armed, so a Tick
    // that looked at them here would answer false.
    session.masterTime = 1e6;
    session.now = 1e6f;
    EXPECT_TRUE(game.Tick());
    EXPECT_EQ(session.armed, 0);
    EXPECT_EQ(game.GetSimplePlayLimit(), 0.0f);
    game.Stop();
    Deliver();
    EXPECT_TRUE(Heard().empty());
}

TEST_F(GameOnItsEntity, ATestRunEndsWhenThePlayLimitOfItsKindIsOver) {
    // Limits 30 s (simple) and 60 s (advanced) from the entity.
    const struct {
        bool advanced;
        double elapsed;
        bool goesOn;
    } cases[] = {{false, 29.0, true},
                 {false, 31.0, false},
                 {true, 31.0, true},
                 {true, 59.0, true},
                 {true, 61.0, false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "advanced " << row.advanced << ", " << row.elapsed);
        session.simpleTest = !row.advanced;
        session.advancedTest = row.advanced;
        // The start time is not zero on purpose: a game that compared the master time itself with
        // the limit would end the 29 s row at 129.
        session.masterTime = 100.0;
        // A fresh game for each row takes its limits and start time anew. Start is not called, so
        // no phase timer is armed and the play limit alone decides.
        TestGame probe;
        probe.InitWithEntity(entity->GetID(), 0);
        probe.Refresh();
        EXPECT_EQ(probe.GetSimplePlayLimit(), 30.0f);
        EXPECT_EQ(probe.GetAdvancedPlayLimit(), 60.0f);
        EXPECT_EQ(session.simpleLimit, 30.0f);
        EXPECT_EQ(session.advancedLimit, 60.0f);
        session.masterTime = 100.0 + row.elapsed;
        EXPECT_EQ(probe.Tick(), row.goesOn);
    }
}

TEST_F(GameOnItsEntity, PhaseTimersEndATestRunAfterTheirDurations) {
    session.simpleTest = true;
    game.InitWithEntity(entity->GetID(), 0);
    game.Refresh();
    // The master clock stays at 0 throughout, so the play limit cannot end this run. The start
    // phase ends at 10 + 8 = 18: 17.5 goes on, 18.5 does not.
    session.now = 10.0f;
    game.Start();  // start phase of 8 s from 10 s
    session.now = 17.5f;
    EXPECT_TRUE(game.Tick());
    session.now = 18.5f;
    EXPECT_FALSE(game.Tick());
    // The play phase ends at 18.5 + 20 = 38.5, so 38 goes on and 39 does not.
    game.EndIntro();  // play phase of 20 s from 18.5 s
    EXPECT_FALSE(game.IsStartPhaseTimerArmed());
    session.now = 38.0f;
    EXPECT_TRUE(game.Tick());
    session.now = 39.0f;
    EXPECT_FALSE(game.Tick());
    game.Stop();
    EXPECT_FALSE(game.IsPlayPhaseTimerArmed());
    Deliver();
    // The end is heard once, although two ticks answered false.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"OnUnitTestEnd"}));
}

TEST_F(GameOnItsEntity, ASplitChildDoesNoTestWork) {
    session.advancedTest = true;
    game.SetSplitChild(true);
    game.InitWithEntity(entity->GetID(), 0);
    game.Refresh();
    EXPECT_EQ(session.armed, 0);
    game.Start();
    // The test flag is on and both clocks are far past every limit, so the split-child mark is
    // what keeps Tick answering true.
    session.masterTime = 1e6;
    session.now = 1e6f;
    EXPECT_TRUE(game.Tick());
    game.Stop();
    Deliver();
    EXPECT_TRUE(Heard().empty());
}

}  // namespace
