// The clock registry, the master time, the game clock and step timing.
#include <gtest/gtest.h>

#include <vector>

#include "ServiceTestSupport.h"
#include "tov/Services/GameClock.h"

namespace {

using servicetest::ManualTime;
using servicetest::ScriptedService;
using tov::SmartPointer;

// Drives the service manager's clock registry, a game clock and per-step timing with hand-set
// time, so that expected values can be worked out in advance. A test sets ManualTime::now, runs a
// frame with RunOnce and then reads clocks or service records; the fixture swaps in the manual
// source before each of its tests and restores the old one afterwards. LoggingClock writes updates
// and its own destruction to a shared log, which lets order and ownership be compared as one list
// of events. Tests that hand times straight to GameClock::Update need neither the manager nor the
// fixture.
struct ClockEvent {
    tov::ClassID id;
    double masterTime;  // negative: destroyed
    bool operator==(const ClockEvent&) const = default;
};

// Its destructor logs too, so a deletion by the manager appears in the same sequence as the
// updates. The log is borrowed and must outlive the clock.
class LoggingClock : public tov::IClock {
public:
    LoggingClock(tov::ClassID id, std::vector<ClockEvent>* log) : m_id(id), m_log(log) {}
    ~LoggingClock() override { m_log->push_back({m_id, -1.0}); }
    double GetCurrentTime() const override { return m_time; }
    void Update(double masterTime) override {
        // Doubling keeps this clock's time distinct from the master time, so a lookup that
        // returned the wrong one would show.
        m_time = masterTime * 2.0;
        m_log->push_back({m_id, masterTime});
    }
    tov::ClassID GetClassID() const override { return m_id; }

private:
    tov::ClassID m_id;
    std::vector<ClockEvent>* m_log;
    double m_time = 0.0;
};

class ServiceClocks : public ::testing::Test {
protected:
    void SetUp() override {
        ManualTime::now = 0.0;
        // The time source is static on RealTimeClock, so the previous one is kept for TearDown;
        // otherwise later tests would read manual time. ManualTime::now also outlives a test,
        // hence the reset to 0.
        m_previous = tov::RealTimeClock::SetTimeSource(&ManualTime::Read);
    }
    void TearDown() override { tov::RealTimeClock::SetTimeSource(m_previous); }

private:
    tov::RealTimeClock::TimeSource m_previous = nullptr;
};

TEST_F(ServiceClocks, AdvancesRegisteredClocksByClassIdWithTheFrameMasterTime) {
    std::vector<ClockEvent> log;
    // Registered first although its id is the highest, so the update order checked below cannot
    // come from registration order.
    auto* kept = new LoggingClock(0x30, &log);
    {
        SmartPointer<tov::ServiceManager> manager(new tov::ServiceManager());
        manager->GetMasterClock().SetOffset(100.0);
        EXPECT_TRUE(manager->RegisterClock(kept));
        EXPECT_TRUE(manager->RegisterClock(new LoggingClock(0x10, &log)));
        EXPECT_TRUE(manager->RegisterClock(new LoggingClock(0x20, &log)));
        // This clock lives on the stack, so a refused registration must not leave the manager
        // owning it: the manager deletes the clocks it holds.
        LoggingClock duplicate(0x20, &log);
        EXPECT_FALSE(manager->RegisterClock(&duplicate));
        EXPECT_FALSE(manager->UnregisterClock(&duplicate));  // not this very clock
        EXPECT_EQ(manager->GetClock(0x20)->GetClassID(), 0x20u);
        EXPECT_EQ(manager->GetClock(0x40), nullptr);

        ManualTime::now = 1.5;
        manager->RunOnce();
        // The clocks all receive one value, offset plus source time: 100 + 1.5 = 101.5.
        EXPECT_EQ(log, (std::vector<ClockEvent>{{0x10, 101.5}, {0x20, 101.5}, {0x30, 101.5}}));
        EXPECT_EQ(manager->GetMasterClock().GetTime(), 101.5);
        EXPECT_EQ(manager->GetTime(0x20), 203.0);
        // Unknown ids, and the master clock's own id, read 0.
        EXPECT_EQ(manager->GetTime(0x40), 0.0);
        EXPECT_EQ(manager->GetTime(tov::RealTimeClock::kClassID), 0.0);

        // Ownership of an unregistered clock returns to the caller.
        EXPECT_TRUE(manager->UnregisterClock(kept));
        EXPECT_EQ(manager->GetTime(0x30), 0.0);
        // Only destructions are left to check after this. Leaving the block destroys the local
        // duplicate first, then the manager with its clocks 0x10 and 0x20, which is why 0x20
        // appears twice.
        log.clear();
    }
    // The manager deletes the clocks still registered, and only those.
    EXPECT_EQ(log, (std::vector<ClockEvent>{{0x20, -1.0}, {0x10, -1.0}, {0x20, -1.0}}));
    log.clear();
    delete kept;
    EXPECT_EQ(log, (std::vector<ClockEvent>{{0x30, -1.0}}));
}

TEST_F(ServiceClocks, GameClockThroughTheManagerDropsAStall) {
    SmartPointer<tov::ServiceManager> manager(new tov::ServiceManager());
    ManualTime::now = 5.0;
    // This frame brings the master time to 5.0 before the game clock is created from it, so the
    // first step below measures 0.1 and not the whole time since 0.
    manager->RunOnce();
    ASSERT_TRUE(manager->RegisterClock(new tov::GameClock(manager->GetMasterClock().GetTime())));
    struct Step {
        double master;
        double gameTime;
    };
    // Two seconds pass between 5.1 and 7.1, but the game clock takes only 0.25 of them and reaches
    // 0.35. The other 1.75 seconds are lost: the next step adds its plain 0.1.
    const Step steps[] = {{5.1, 0.1}, {7.1, 0.35}, {7.2, 0.45}, {7.3, 0.55}};
    for (const Step& step : steps) {
        ManualTime::now = step.master;
        manager->RunOnce();
        EXPECT_NEAR(manager->GetTime(tov::GameClock::kClassID), step.gameTime, 1e-9) << step.master;
    }
}

// Each script step is an operation on the clock followed by the expected time
// and delta (the update steps) or paused state.
TEST(GameClock, FollowsScaledRealTimeWithCapPauseAndFixedStep) {
    enum Op { kUpdate, kPause, kResume, kScale, kFixed };
    struct Step {
        Op op;
        // The master time for kUpdate, the factor for kScale and the step length for kFixed;
        // kPause and kResume ignore it.
        double value;
        double time;
        // Compared after kUpdate only; in the other rows the value is a filler.
        double delta;
        bool paused;
    };
    struct Case {
        const char* name;
        double created;
        std::vector<Step> steps;
    };
    // Paused updates still move the time the clock measures from. In the nested case the updates
    // at 2.0 and 3.0 add nothing, yet 3.1 adds 0.1; measured from 1.0 it would add the capped
    // 0.25. Scale 0 works alike: the update at 1.0 is measured from 0.9. A surplus resume must not
    // count against the next pause. The fixed step of 0.5 is above the 0.25 cap, so it shows that
    // the cap does not apply there.
    const Case cases[] = {
        {"stall of two seconds advances a quarter and does not catch up",
         10.0,
         {{kUpdate, 10.1, 0.1, 0.1, false},
          {kUpdate, 12.1, 0.35, 0.25, false},
          {kUpdate, 12.2, 0.45, 0.1, false}}},
        {"nested pause needs two resumes and restarts without a jump",
         0.0,
         {{kUpdate, 1.0, 0.25, 0.25, false},
          {kPause, 0, 0.25, 0, true},
          {kPause, 0, 0.25, 0, true},
          {kUpdate, 2.0, 0.25, 0.0, true},
          {kResume, 0, 0.25, 0, true},
          {kUpdate, 3.0, 0.25, 0.0, true},
          {kResume, 0, 0.25, 0, false},
          {kUpdate, 3.1, 0.35, 0.1, false}}},
        {"resume without pause changes nothing; the next pause still pauses",
         0.0,
         {{kUpdate, 0.2, 0.2, 0.2, false},
          {kResume, 0, 0.2, 0, false},
          {kUpdate, 0.3, 0.3, 0.1, false},
          {kPause, 0, 0.3, 0, true},
          {kUpdate, 1.0, 0.3, 0.0, true},
          {kResume, 0, 0.3, 0, false},
          {kUpdate, 1.1, 0.4, 0.1, false}}},
        {"half scale adds half a second per real second",
         0.0,
         {{kUpdate, 0.2, 0.2, 0.2, false},
          {kScale, 0.5, 0.2, 0, false},
          {kUpdate, 0.4, 0.3, 0.1, false},
          {kUpdate, 0.6, 0.4, 0.1, false},
          {kUpdate, 0.8, 0.5, 0.1, false},
          {kUpdate, 1.0, 0.6, 0.1, false},
          {kUpdate, 1.2, 0.7, 0.1, false}}},
        {"scale 0 stands still; scale 1 continues from there",
         0.0,
         {{kUpdate, 0.2, 0.2, 0.2, false},
          {kScale, 0.0, 0.2, 0, false},
          {kUpdate, 0.5, 0.2, 0.0, false},
          {kUpdate, 0.9, 0.2, 0.0, false},
          {kScale, 1.0, 0.2, 0, false},
          {kUpdate, 1.0, 0.3, 0.1, false}}},
        {"fixed step ignores real time and the cap, but not a pause",
         0.0,
         {{kFixed, 0.5, 0, 0, false},
          {kUpdate, 0.01, 0.5, 0.5, false},
          {kUpdate, 0.02, 1.0, 0.5, false},
          {kPause, 0, 1.0, 0, true},
          {kUpdate, 5.0, 1.0, 0.0, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tov::GameClock clock(c.created);
        EXPECT_EQ(clock.GetClassID(), 0xE001001Bu);
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(index++);
            switch (step.op) {
                case kUpdate:
                    clock.Update(step.value);
                    EXPECT_NEAR(clock.GetDelta(), step.delta, 1e-9);
                    break;
                case kPause:
                    clock.Pause();
                    break;
                case kResume:
                    clock.Resume();
                    break;
                case kScale:
                    EXPECT_TRUE(clock.SetScale(step.value));
                    break;
                case kFixed:
                    clock.SetFixedStepMode(true);
                    clock.SetFixedStep(step.value);
                    break;
            }
            EXPECT_NEAR(clock.GetTime(), step.time, 1e-9);
            EXPECT_EQ(clock.IsPaused(), step.paused);
        }
    }
}

TEST(GameClock, RefusesANegativeScale) {
    tov::GameClock clock(0.0);
    ASSERT_TRUE(clock.SetScale(2.0));
    // The refusal leaves the earlier scale in force, so 0.1 seconds of real time become 0.2.
    EXPECT_FALSE(clock.SetScale(-0.5));
    EXPECT_EQ(clock.GetScale(), 2.0);
    clock.Update(0.1);
    EXPECT_NEAR(clock.GetTime(), 0.2, 1e-9);
}

TEST_F(ServiceClocks, BooksEveryStepIntoARingOfTwentyStartingAtSlotZero) {
    for (bool timing : {true, false}) {
        SCOPED_TRACE(timing ? "timing on" : "timing off");
        SmartPointer<tov::ServiceManager> manager(new tov::ServiceManager());
        manager->SetTimingEnabled(timing);
        SmartPointer<ScriptedService> service(new ScriptedService("Timed", nullptr));
        // The n-th step takes n milliseconds of manual time.
        int steps = 0;
        service->action = [&](const std::string&) { ManualTime::now += ++steps * 0.001; };
        manager->RegisterSystemServiceDefault(0x77, service);

        const tov::ServiceRecord* record = manager->FindServiceRecord(0x77);
        ASSERT_NE(record, nullptr);
        // The position names the slot written last, so starting at 19 makes the first step wrap
        // round to slot 0.
        EXPECT_EQ(record->ringPos, 19);
        // One call per frame: PreInit, Init, then 23 ticks. All of them count as steps.
        for (int frame = 0; frame < 25; ++frame) manager->RunOnce();
        ASSERT_EQ(steps, 25);

        if (!timing) {
            EXPECT_EQ(record->stepCount, 0);
            EXPECT_EQ(record->ringPos, 19);
            continue;
        }
        EXPECT_EQ(record->stepCount, 25);
        // The sum of 1 to 25 is 325, so 0.325 seconds. The total includes the five steps that the
        // ring has already overwritten.
        EXPECT_NEAR(record->totalTime, 25 * 26 / 2 * 0.001, 1e-9);
        // Step n lands in slot (n - 1) % 20: step 25 in slot 4 and step 21 in slot 0, while slot 5
        // still holds step 6.
        EXPECT_EQ(record->ringPos, 4);
        EXPECT_NEAR(record->recentTimes[4], 0.025, 1e-9);  // newest
        EXPECT_NEAR(record->recentTimes[5], 0.006, 1e-9);  // oldest kept
        EXPECT_NEAR(record->recentTimes[0], 0.021, 1e-9);
    }
}

}  // namespace
