// The action control.
#include "game/play/GameActionControl.h"

#include <algorithm>
#include <cstring>

#include "game/play/ArrangementProgress.h"
#include "game/play/SongData.h"
#include "tov/Streams/DataStream.h"

namespace {

// Argument streams start with room for a long name.
constexpr uint32_t kActionArgumentCapacity = 1024;

// The search for the terminator stops at the size of the text array, so a name that fills the
// whole array is still read within bounds. The view points into the action and is valid only as
// long as the chart's list is.
std::string_view ActionName(const TQChartAction& action) {
    return std::string_view(action.text, strnlen(action.text, sizeof(action.text)));
}

// The actions with lo <= time <= hi of a list in time order.
std::pair<size_t, size_t> ActionWindow(const TQArray<TQChartAction>& list, float lo, float hi) {
    // The result is a half-open index range. For times 1, 2, 2, 5 with lo and hi both 2 it is {1,
    // 3}. The second search starts at the first one's result, so a hi below lo gives an empty
    // range and never a reversed one.
    const auto first = std::lower_bound(
        list.begin(), list.end(), lo,
        [](const TQChartAction& action, float time) { return action.time < time; });
    const auto last = std::upper_bound(
        first, list.end(), hi,
        [](float time, const TQChartAction& action) { return time < action.time; });
    return {size_t(first - list.begin()), size_t(last - list.begin())};
}

}  // namespace

float TQCrowdEventThreshold(const char* name) {
    // Only the first letter counts, and case matters: 'E' and 'e' both give 0.0, but 'a' falls to
    // the default. A null or empty name also gets 2.0, which an accuracy between 0 and 1 cannot
    // reach.
    switch (name != nullptr ? name[0] : '\0') {
        case 'A':
            return 0.5f;
        case 'D':
            return 0.8f;
        case 'G':
            return 1.0f;
        case 'B':
        case 'E':
        case 'e':
            return 0.0f;
        default:
            return 2.0f;
    }
}

void TQActionControl::Raise(const char* name) {
    m_host.CallBehavior(name, nullptr);
}

void TQActionControl::OnGameStart() {
    m_enabled = false;
    Raise("OnActionsGameStart");
}

void TQActionControl::OnSongStart() {
    const TQSongData* chart = m_host.GetChart();
    // This flag gates all later events of the set, so a chart without control actions raises none
    // of them until the next game start.
    m_enabled = chart != nullptr && !chart->controlActions.empty();
    if (!m_enabled) return;
    Raise("OnGameSongStart");
    m_lastActionTime = 0.0f;
    for (const TQChartAction& action : chart->controlActions) {
        tov::DataStream arguments(kActionArgumentCapacity);
        uint32_t pattern = 0;
        // Copies the float's bits unchanged into an integer for the raw write; a time of 1.0 is
        // written as 0x3F800000.
        std::memcpy(&pattern, &action.time, sizeof(pattern));
        arguments.PutRaw32(pattern);
        arguments.WriteString(ActionName(action));
        // Back to the beginning, so that the receiver reads from the first value and not from the
        // end of what was just written.
        arguments.Seek(0);
        m_host.CallBehavior("PreprocessControlActions", &arguments);
    }
}

void TQActionControl::Update() {
    const TQSongData* chart = m_host.GetChart();
    TQArrangementProgress* runtime = m_host.GetRuntime();
    if (chart == nullptr || runtime == nullptr) return;
    const float now = m_host.GetSongTime();
    const float last = m_lastActionTime;
    const float end = m_host.GetSongEndTime();

    // The lists are in time order: past the song time nothing more is due,
    // so each walk ends there rather than at the window's far end.
    if (m_enabled) {
        // Normally this is last to now: last 10, end 200 and now 12 give 10 to 12. If a seek put
        // last beyond the song's end, the bounds swap: last 100, end 90 and now 95 give 90 to 95.
        const auto [first, stop] = ActionWindow(chart->controlActions, std::min(last, end),
                                                std::min(std::max(last, end), now));
        // States belong to actions by index, so the walk stops at the shorter of the two lists.
        for (size_t i = first; i < stop && i < runtime->actionStates.size(); ++i) {
            const TQChartAction& action = chart->controlActions[i];
            TQActionState& state = runtime->actionStates[i];
            // The window includes its low end, so the action played last is found again on every
            // update; the fired flag is what keeps it from running twice.
            if (action.time > now || state.fired != 0) continue;
            // Moves the low end for the next update only. The local copy taken above stays as it
            // was, so the crowd cues below still use the window from before these actions.
            m_lastActionTime = action.time;
            tov::DataStream arguments(kActionArgumentCapacity);
            arguments.WriteString(ActionName(action));
            arguments.Seek(0);
            m_host.CallBehavior("DoControlAction", &arguments);
            // Counts every run, including replays after a seek back, since seeking changes only
            // the fired flag.
            ++state.runCount;
            state.fired = 1;
        }
    }

    // Cues have no swapped window: with last beyond the song's end they are skipped. Otherwise
    // they are walked even when the control is disabled, so a chart with cues but no control
    // actions still reaches the crowd.
    if (last > end) return;
    const auto [first, stop] = ActionWindow(chart->crowdCues, last, std::min(end, now));
    for (size_t i = first; i < stop && i < runtime->cueStates.size(); ++i) {
        const TQChartAction& event = chart->crowdCues[i];
        if (event.time > now || runtime->cueStates[i] != 0) continue;
        if (m_host.GetNoteAccuracy() >= TQCrowdEventThreshold(event.text))
            m_host.ReactToChartEvent(event);
        // Considered once, whether the crowd heard it or not.
        runtime->cueStates[i] = 1;
    }
}

void TQActionControl::OnTick() {
    if (m_enabled) Raise("OnGameTick");
}

void TQActionControl::OnPausedTick() {
    if (m_enabled) Raise("OnGamePausedTick");
}

void TQActionControl::OnPause() {
    if (m_enabled) Raise("OnGamePause");
}

void TQActionControl::OnResume() {
    if (m_enabled) Raise("OnGameResume");
}

void TQActionControl::OnGameEnd() {
    if (m_enabled) Raise("OnActionsGameEnd");
}

void TQActionControl::OnStop() {
    if (m_enabled) Raise("OnActionsGameStop");
}

void TQActionControl::SeekForward(float target) {
    MarkActions(target, true);
}

void TQActionControl::SeekBack(float target) {
    MarkActions(target, false);
}

void TQActionControl::MarkActions(float target, bool forward) {
    const TQSongData* chart = m_host.GetChart();
    TQArrangementProgress* runtime = m_host.GetRuntime();
    if (chart != nullptr && runtime != nullptr) {
        for (size_t i = 0; i < chart->controlActions.size() && i < runtime->actionStates.size();
             ++i) {
            const bool before = chart->controlActions[i].time < target;
            // Forward: what lies before the target counts as played; back:
            // what lies at or after it plays again.
            if (before == forward) runtime->actionStates[i].fired = forward ? 1 : 0;
        }
    }
    // Set even without a chart or runtime. The next window starts at the target and includes it,
    // so an action exactly there is still due after a forward seek.
    m_lastActionTime = target;
}
