// The action control over a recording host: the behaviour set, the chart's
// control actions as the song reaches them, seeks, and crowd events by
// accuracy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/play/ArrangementProgress.h"
#include "game/play/GameActionControl.h"
#include "game/play/SongData.h"
#include "tov/Streams/DataStream.h"

namespace {

// Builds a chart entry from a time and a name. At most one character less than the buffer holds is
// copied, so a longer name is cut and the last byte stays as the action was constructed.
TQChartAction Action(float time, const char* name) {
    TQChartAction action;
    action.time = time;
    std::strncpy(action.text, name, sizeof(action.text) - 1);
    return action;
}

// Plays the song game's part for the control: it supplies chart, progress, song time and accuracy,
// and turns each behaviour call into one line of text. Tests move the song by setting now and then
// calling Update.
class RecordingHost : public ITQActionControlHost {
public:
    RecordingHost(const std::vector<TQChartAction>& actions,
                  const std::vector<TQChartAction>& events)
        : chart(new TQSongData()) {
        chart->songLength = 100.0f;
        for (const TQChartAction& a : actions) chart->controlActions.push_back(a);
        for (const TQChartAction& e : events) chart->crowdCues.push_back(e);
        // Runs after both lists are filled, because the progress is set up from the chart. Its
        // actionStates and cueStates are then indexed in the order the lists were given.
        progress.Init(*chart);
    }

    void CallBehavior(const char* name, const tov::DataStream* arguments) override {
        std::string line = name;
        if (arguments != nullptr) {
            // The arguments arrive const, so a copy is rewound and read instead of the caller's
            // stream.
            tov::DataStream copy(*arguments);
            copy.Seek(0);
            // This behaviour carries a time before the name, sent as the float's bits in an
            // unsigned integer; it must be read first or the name would be read from the wrong
            // place. A time of 2.5 prints as "2.500000" and is cut to "2.50".
            if (line == "PreprocessControlActions") {
                uint32_t pattern = 0;
                float time = 0.0f;
                copy.ReadUInt32(pattern);
                std::memcpy(&time, &pattern, sizeof(time));
                line += " " + std::to_string(time).substr(0, 4);
            }
            tov::utf8string text;
            if (copy.ReadString(text)) line += std::string(" ") + text.c_str();
        }
        raised.push_back(line);
    }
    const TQSongData* GetChart() override { return chart.Get(); }
    TQArrangementProgress* GetRuntime() override { return &progress; }
    float GetSongTime() override { return now; }
    float GetSongEndTime() override { return chart->songLength; }
    float GetNoteAccuracy() override { return accuracy; }
    void ReactToChartEvent(const TQChartAction& event) override { crowd.push_back(event.text); }

    size_t Count(const std::string& line) const {
        size_t n = 0;
        for (const std::string& r : raised) n += r == line ? 1 : 0;
        return n;
    }

    TQSongDataPtr chart;
    TQArrangementProgress progress;
    std::vector<std::string> raised;
    std::vector<std::string> crowd;
    float now = 0.0f;
    float accuracy = 1.0f;
};

// The last time, 200, lies past the song's end at 100, so even running over the end raises
// nothing. OnGameStart is the one call that speaks before the chart is looked at.
TEST(ActionControl, AChartWithoutActionsRaisesNothingAfterTheGameStart) {
    RecordingHost host({}, {});
    TQActionControl control(host);
    control.OnGameStart();
    control.OnSongStart();
    for (float t : {1.0f, 50.0f, 200.0f}) {
        host.now = t;
        control.Update();
    }
    control.OnTick();
    control.OnPausedTick();
    control.OnPause();
    control.OnResume();
    control.OnGameEnd();
    control.OnStop();
    EXPECT_EQ(host.raised, std::vector<std::string>{"OnActionsGameStart"});
    EXPECT_FALSE(control.IsEnabled());
}

TEST(ActionControl, SongStartPreprocessesEveryActionAndTheSetFollowsTheGame) {
    RecordingHost host({Action(1.0f, "First"), Action(2.5f, "Second")}, {});
    TQActionControl control(host);
    control.OnGameStart();
    control.OnSongStart();
    control.OnTick();
    control.OnPause();
    control.OnResume();
    control.OnGameEnd();
    control.OnStop();
    // Preprocessing follows OnGameSongStart at once and takes the actions in chart order, before
    // the first tick and before either action's time is reached.
    EXPECT_EQ(host.raised,
              (std::vector<std::string>{
                  "OnActionsGameStart", "OnGameSongStart", "PreprocessControlActions 1.00 First",
                  "PreprocessControlActions 2.50 Second", "OnGameTick", "OnGamePause",
                  "OnGameResume", "OnActionsGameEnd", "OnActionsGameStop"}));
}

TEST(ActionControl, TwoActionsAtOneTimeBothPlayOnceInListOrder) {
    RecordingHost host({Action(2.0f, "A"), Action(2.0f, "B"), Action(5.0f, "Later")}, {});
    TQActionControl control(host);
    control.OnSongStart();
    // Drops the lines from the song start, so the comparison below sees just what Update raises.
    host.raised.clear();
    // At 1.0 nothing is due, at 2.5 both actions are, and at 3.0 and 4.0 they have already fired.
    for (float t : {1.0f, 2.5f, 3.0f, 4.0f}) {
        host.now = t;
        control.Update();
    }
    EXPECT_EQ(host.raised, (std::vector<std::string>{"DoControlAction A", "DoControlAction B"}));
    EXPECT_EQ(host.progress.actionStates[0].runCount, 1);
    EXPECT_EQ(host.progress.actionStates[1].runCount, 1);
    EXPECT_EQ(host.progress.actionStates[2].fired, 0);
    // The control remembers the action's own time, 2.0, not the 2.5 at which the update noticed
    // it.
    EXPECT_FLOAT_EQ(control.GetLastActionTime(), 2.0f);
}

TEST(ActionControl, SeekingBackPlaysAnActionAgainAndSeekingForwardSkipsOne) {
    RecordingHost host({Action(2.0f, "Back"), Action(6.0f, "Skipped"), Action(9.0f, "End")}, {});
    TQActionControl control(host);
    control.OnSongStart();
    host.now = 3.0f;
    control.Update();
    // Going back to 1.0 clears the fired mark of the action at 2.0 but keeps its run count, so
    // playing it again at 3.0 brings the count to 2.
    control.SeekBack(1.0f);
    EXPECT_EQ(host.progress.actionStates[0].fired, 0);
    host.now = 3.0f;
    control.Update();
    EXPECT_EQ(host.Count("DoControlAction Back"), 2u);
    EXPECT_EQ(host.progress.actionStates[0].runCount, 2);
    // The seek moves the last action time to 7.0. The action at 6.0 now lies before it and is
    // passed over, while the one at 9.0 still plays at 10.0.
    control.SeekForward(7.0f);
    EXPECT_FLOAT_EQ(control.GetLastActionTime(), 7.0f);
    host.now = 10.0f;
    control.Update();
    EXPECT_EQ(host.Count("DoControlAction Skipped"), 0u);
    EXPECT_EQ(host.progress.actionStates[1].runCount, 0) << "a seek leaves the counts alone";
    EXPECT_EQ(host.Count("DoControlAction End"), 1u);
}

TEST(ActionControl, CrowdEventsReachTheCrowdByTheirLetterAndAreConsideredOnce) {
    struct Case {
        const char* name;
        float accuracy;
        bool reaches;
    };
    // The letter sets the accuracy needed: G 1.0, D 0.8, A 0.5, B and E none. The pairs sit on the
    // limit and just under it, which shows that the limit itself is enough. A small e is accepted,
    // a small g is not, and an X reaches nobody at any accuracy.
    const Case cases[] = {
        {"G1", 1.0f, true}, {"G1", 0.99f, false}, {"A2", 0.5f, true},  {"A2", 0.49f, false},
        {"D3", 0.8f, true}, {"D3", 0.79f, false}, {"B0", 0.0f, true},  {"E0", 0.0f, true},
        {"e0", 0.0f, true}, {"X9", 1.0f, false},  {"g1", 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.accuracy));
        RecordingHost host({}, {Action(1.0f, c.name)});
        host.accuracy = c.accuracy;
        TQActionControl control(host);
        control.OnSongStart();  // disabled: events are handled all the same
        host.now = 2.0f;
        // The event at 1.0 is due at 2.0. The second update repeats the same moment to show that a
        // consumed event is not handed on again.
        control.Update();
        control.Update();
        EXPECT_EQ(host.crowd.size(), c.reaches ? 1u : 0u);
        EXPECT_EQ(host.progress.cueStates[0], 1) << "consumed either way";
    }
}

TEST(ActionControl, EventsBeforeTheLastActionTimeAreLeftAfterASeek) {
    // The event at 3 lies before the seek target 5 and also before the action at 8, the event at 9
    // after both. The result is therefore the same whichever of the two is the last action time
    // when events are checked.
    RecordingHost host({Action(8.0f, "Late")}, {Action(3.0f, "E0"), Action(9.0f, "E1")});
    TQActionControl control(host);
    control.OnSongStart();
    control.SeekForward(5.0f);
    host.now = 10.0f;
    control.Update();
    EXPECT_EQ(host.crowd, std::vector<std::string>{"E1"});
    // Passed over is not consumed: unlike an event that failed on accuracy, this one keeps its
    // state at 0.
    EXPECT_EQ(host.progress.cueStates[0], 0);
}

}  // namespace
