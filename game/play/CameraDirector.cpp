/*
 * Frames the stretch of neck that the chart needs around the current song time and drives a camera
 * entity with it. The director binds a camera entity that the game entity maps by name; its update
 * then moves the attached entities to that camera and runs the current strategy. The bot strategy
 * turns the chart into fret entries, sends them to the camera entity as one framing event and
 * passes their box to the world's framer, while the scripted strategy passes an empty box and
 * sends no framing event. Both mark the director as framed, and it holds back the start event
 * until that has happened. A reset or cleared flags make it wait for a new framing.
 */
#include "game/play/CameraDirector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/play/GameSession.h"
#include "game/play/PhraseLevels.h"
#include "game/play/SongData.h"
#include "game/play/SongGame.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Streams/DataStream.h"

namespace {

// Takes the place of a missing world, so the director can call through m_world without a null
// check.
ITQCameraWorld g_nullWorld;

using namespace cameraprops;

// Anchors store 0 and -1 for "no fret": they show from fret 1.
int32_t AnchorFret(const TQChartAnchor& anchor) {
    return anchor.fret < kLowestFret ? kLowestFret : anchor.fret;
}

// Both ends are in range. The anchor pass tests the stored fret with this, before AnchorFret lifts
// it, so an anchor stored below the lowest fret is passed over there.
bool InFretRange(int32_t fret) {
    return fret >= kLowestFret && fret <= kHighestFret;
}

// The fret entries of one call.
class FretWindow {
public:
    // Writes straight into the caller's vector, which has to outlive the window.
    explicit FretWindow(std::vector<TQFretEntry>& entries) : m_entries(entries) {}

    // Merges with the newest entry if the fret is the same: its end may grow, but its start and
    // counting flag stay. Fret 5 counting over 1 to 2, then fret 5 at 3, leaves one counting entry
    // from 1 to 3. Older entries are not searched, so a fret that returns after another one gets a
    // second entry.
    void AddFretSpan(int32_t fret, bool counting, float a, float b) {
        if (!m_entries.empty() && m_entries.back().fret == fret) {
            m_entries.back().end = std::max(m_entries.back().end, b);
            return;
        }
        m_entries.push_back({fret, counting, a, b});
    }

    // Every note position of the level in [a, b + 0.001) with its two
    // neighbours on the neck.
    void AddNotePositions(const TQChartLevel& level, float a, float b) {
        for (const TQChartSlideExtension& position : level.slideExtensions) {
            const float t = position.time;
            const int32_t f = position.fret;
            // The small margin lets a position exactly at b in, even when a equals b. Written as a
            // negated test, it also drops a time that is not a number.
            if (!(t >= a && t < b + 0.001f) || f < 0 || f > kHighestFret + 1) continue;
            AddFretSpan(f, false, t, t);
            // Neighbours stop at the ends of the neck: position 1 adds 2 but not 0, and position
            // 26 adds 25 but not 27.
            if (f <= 25) AddFretSpan(f + 1, false, t, t);
            if (f >= 2 && f <= 27) AddFretSpan(f - 1, false, t, t);
        }
    }

    // The note positions can only widen the range of frets, while the anchor's own entry is a
    // counting one, which the bot's Execute treats as reaching three frets further.
    void AddAnchor(const TQChartLevel& level, const TQChartAnchor& anchor, float lo, float hi) {
        AddNotePositions(level, lo, hi);
        AddFretSpan(AnchorFret(anchor), true, lo, hi);
    }

private:
    std::vector<TQFretEntry>& m_entries;
};

// The notes of the iteration in [lo, hi] of a level: false when there are none.
bool FindIterationNotes(const TQChartLevel& level, int32_t iteration, float lo, float hi,
                        size_t& first, size_t& last) {
    // The searches by time need the notes sorted by start time. The outputs are written only when
    // the result is true.
    const auto& notes = level.notes;
    const size_t n = notes.size();
    size_t i = static_cast<size_t>(
        std::partition_point(notes.begin(), notes.end(),
                             [lo](const TQChartNote& note) { return note.time < lo; }) -
        notes.begin());
    // A note that began before lo still belongs to the span if it sounds past it. With lo at 10, a
    // note at 9 with sustain 2 is taken, and one with sustain 1 is not, as it ends exactly at 10.
    // Just the one note before lo is looked at.
    if (i > 0 && notes[i - 1].iteration == iteration && notes[i - 1].time + notes[i - 1].sustain > lo) {
        i = i - 1;
    } else if (i >= n || notes[i].iteration != iteration) {
        return false;
    }
    if (notes[i].time + notes[i].sustain < lo) {
        if (i + 1 >= n || notes[i + 1].iteration != iteration) return false;
        ++i;
    }
    // A first note exactly at hi does not count, but one at hi behind an earlier note does become
    // the last. That last note is picked by time alone and may belong to the next iteration; the
    // note pass filters it out again.
    if (notes[i].time >= hi) return false;
    const size_t end = static_cast<size_t>(
        std::partition_point(notes.begin(), notes.end(),
                             [hi](const TQChartNote& note) { return note.time <= hi; }) -
        notes.begin());
    if (end == 0 || end - 1 < i) return false;
    first = i;
    last = end - 1;
    return true;
}

// The anchor in force at a: the one holding it, else the last one ending
// before it, else the first.
size_t AnchorInForce(const TQArray<TQChartAnchor>& anchors, float a) {
    // Anchors must be in time order. With anchors 0 to 4 and 4 to 8, a time of 4 gives the second,
    // because an anchor no longer holds its own end; a time of 9 gives the second as well, as the
    // last one ended. An empty list gives 0, which is no valid index, so Collect checks for that
    // first.
    const size_t endedBefore = static_cast<size_t>(
        std::partition_point(anchors.begin(), anchors.end(),
                             [a](const TQChartAnchor& anchor) { return anchor.endTime < a; }) -
        anchors.begin());
    for (size_t k = endedBefore; k < anchors.size() && anchors[k].startTime <= a; ++k) {
        if (a < anchors[k].endTime || a == anchors[k].startTime) return k;
    }
    return endedBefore > 0 ? endedBefore - 1 : 0;
}

// The first anchor ending after b, or the last.
size_t FirstAnchorEndingAfter(const TQArray<TQChartAnchor>& anchors, size_t from, float b) {
    // An anchor ending exactly at b is passed over in favour of the next. The list must not be
    // empty, or the size minus one below would wrap around.
    for (size_t k = from; k < anchors.size(); ++k) {
        if (anchors[k].endTime > b) return k;
    }
    return anchors.size() - 1;
}

// Also turns away the -1 that GetIterationLevel returns when the game has no levels.
bool ValidLevel(const TQSongData& chart, int32_t level) {
    return level >= 0 && static_cast<size_t>(level) < chart.levels.size();
}

void Widen(tov::Point3& boxMin, tov::Point3& boxMax, const tov::Point3& p) {
    boxMin.x = std::min(boxMin.x, p.x);
    boxMin.y = std::min(boxMin.y, p.y);
    boxMin.z = std::min(boxMin.z, p.z);
    boxMax.x = std::max(boxMax.x, p.x);
    boxMax.y = std::max(boxMax.y, p.y);
    boxMax.z = std::max(boxMax.z, p.z);
}

// The order x, y, z is part of the framing event's layout.
void WritePoint(tov::DataStream& stream, const tov::Point3& p) {
    stream.WriteFloat32(p.x);
    stream.WriteFloat32(p.y);
    stream.WriteFloat32(p.z);
}

}  // namespace

//===--- [SECTION] the song game's view ----------------------------------------===//

namespace {
// Fills in for a missing highway in the constructor below.
ITQHighwayView g_nullHighway;
}

// Neither the game nor the highway is owned here; both have to outlive this view.
TQSongCameraGame::TQSongCameraGame(TQGame_PlaySong& game, ITQHighwayView* highway)
    : m_game(game), m_highway(highway != nullptr ? highway : &g_nullHighway) {}

const TQSongData* TQSongCameraGame::GetChart() {
    return m_game.GetChart();
}

bool TQSongCameraGame::IsTuningOver() {
    // Relies on the order of the play states: those after tuning must compare greater.
    return m_game.GetCurrentState() > kPlayStateTuning;
}

float TQSongCameraGame::GetSongTime() {
    return m_game.GetSongTime();
}

float TQSongCameraGame::GetNoteWindowStart() {
    // Equal to the song time, so the larger of the two that Collect takes is the song time for
    // this game.
    return m_game.GetSongTime();
}

float TQSongCameraGame::GetLookAheadTime() {
    // Without levels the look-ahead is 0, and the strategy's own look-ahead alone sets the length
    // of the window.
    return m_game.GetLevels() != nullptr ? m_game.GetLevels()->noteLookAhead : 0.0f;
}

float TQSongCameraGame::GetSpeed() {
    return m_game.GetSpeed();
}

float TQSongCameraGame::GetExplicitEndTime() {
    return m_game.GetExplicitEndTime();
}

int32_t TQSongCameraGame::GetIterationLevel(int32_t iteration) {
    return m_game.GetLevels() != nullptr ? m_game.GetLevels()->GetPhraseIterationLevel(iteration)
                                         : -1;
}

int32_t TQSongCameraGame::GetCurrentAnchorFret() {
    return m_game.GetCurrentAnchorFret();
}

uint16_t TQSongCameraGame::GetPlayerNumber() {
    return m_game.GetPlayerNumber();
}

//===--- [SECTION] strategies -----------------------------------------------===//

bool TQCameraDirectorStrategy::MayFrame(TQGameCameraDirector& director) {
    // A true result guarantees a game and a chart, which the strategies then use without checking
    // again.
    if (m_game == nullptr || m_game->GetChart() == nullptr || !m_game->IsHighwayShown())
        return false;
    // While held, the camera gets the held event at each attempt to frame, and nothing is marked
    // as framed.
    if (director.IsHeld()) {
        director.SendEvent(kHeldBehavior);
        return false;
    }
    return m_game->GetHudMode() == 2;
}

tov::Point3 TQCameraDirectorStrategy::FramerReference() {
    // Uses m_game unchecked, so it may be called only after MayFrame has returned true.
    tov::Point3 position;
    return m_game->GetInstrumentPosition(position) ? position : m_game->GetHighwayOrigin();
}

void TQScriptedCameraDirector::Execute(TQGameCameraDirector& director) {
    if (!MayFrame(director)) return;
    // Marked before the framer is looked for, so the start event goes out even when there is no
    // framer or camera.
    director.MarkFramed();
    ITQCameraWorld& world = director.World();
    if (!world.HasFramer() || director.GetCamera() == nullptr) return;
    // The minimum lies above the maximum, so the box holds no point and gives the framer no range
    // of frets.
    world.Frame(director.GetCamera(), tov::Point3{10000.0f, 10000.0f, 10000.0f},
                tov::Point3{-10000.0f, -10000.0f, -10000.0f}, FramerReference(), false,
                !m_game->IsTuningOver());
}

// Gathers fret entries for the window from s to e1. Anchors are tried first; the notes themselves
// are read only if no anchor contributed, and frame.anchored tells Execute which of the two
// happened.
TQBotFrame TQBotCameraDirector::Collect(const TQSongData& chart, ITQCameraGame& game,
                                        float lookAhead) {
    TQBotFrame frame;
    FretWindow window(frame.entries);
    const float chartEnd = chart.songLength;
    const float gameLookAhead = game.GetLookAheadTime();
    float s = std::max(game.GetSongTime(), game.GetNoteWindowStart());
    // The window uses the longer look-ahead, while e2 uses the game's own and stops at the chart's
    // end. At song time 10 with look-aheads 3 and 2 and a chart end of 11, e1 is 13 and e2 is 11.
    float e1 = s + std::max(lookAhead, gameLookAhead);
    float e2 = std::min(s + gameLookAhead, chartEnd);
    bool anyNotes = false;
    float firstNote = 0.0f;
    for (const TQChartLevel& level : chart.levels) {
        if (level.notes.empty()) continue;
        firstNote = anyNotes ? std::min(firstNote, level.notes.front().time)
                             : level.notes.front().time;
        anyNotes = true;
    }
    // Before the first note of the chart, over all its levels, the window jumps ahead to it: at
    // time 0 with the first note at 8 and a look-ahead of 3, it covers 8 to 11.
    if (anyNotes && firstNote > s) {
        s = firstNote;
        e1 = s + std::max(lookAhead, gameLookAhead);
        e2 = std::min(s + gameLookAhead, chartEnd);
    }
    float held = 0.0f;
    // A note that still sounds pulls the start back but leaves both ends alone, so the window gets
    // longer instead of moving.
    if (game.GetEarliestSoundingNote(held) && held < s) s = held;
    const float explicitEnd = game.GetExplicitEndTime();
    // A negative explicit end means there is none; 0 counts as a set end. The cut applies to the
    // anchor pass, while windowEnd keeps the uncut e1.
    const float T = explicitEnd >= 0.0f ? explicitEnd : chartEnd;
    const float E1 = std::min(e1, T);
    const float E2 = std::min(e2, T);
    frame.windowStart = s;
    frame.windowEnd = e1;

    const auto& iterations = chart.phraseIterations;
    if (iterations.empty()) return frame;
    const size_t n = iterations.size();
    const size_t startsBy = static_cast<size_t>(
        std::partition_point(iterations.begin(), iterations.end(),
                             [s](const TQChartPhraseIteration& it) { return it.startTime <= s; }) -
        iterations.begin());
    // Steps back to the iteration that holds s. With starts at 0, 10 and 20, s at 12 and e1 at 15,
    // the visit runs from index 1 to index 2: one iteration past the window is included for the
    // fallback below.
    const size_t firstVisited = startsBy > 0 ? startsBy - 1 : 0;
    const size_t afterE1 = static_cast<size_t>(
        std::partition_point(iterations.begin(), iterations.end(),
                             [e1](const TQChartPhraseIteration& it) { return it.startTime <= e1; }) -
        iterations.begin());
    const size_t lastVisited = afterE1 < n ? afterE1 : n - 1;
    // The last iteration has no successor and runs to the end of the chart.
    auto nextStart = [&](size_t i) { return i + 1 < n ? iterations[i + 1].startTime : chartEnd; };

    // Anchor pass.
    bool contributed = false;
    // The contributed flag carries over from one iteration to the next, as the fallbacks apply
    // only while nothing has been added.
    for (size_t i = firstVisited; i <= lastVisited; ++i) {
        const int32_t levelIndex = game.GetIterationLevel(static_cast<int32_t>(i));
        if (!ValidLevel(chart, levelIndex)) continue;
        const TQChartLevel& level = chart.levels[static_cast<size_t>(levelIndex)];
        const float start = iterations[i].startTime;
        const float a = std::max(start, s);
        const float b = std::min(nextStart(i), E1);
        bool afterWindow = false;
        bool closing = false;
        bool enclosing = false;
        // An iteration that starts after the window is used only if the window gave nothing. The
        // anchor at its start then goes in with its full length, so the camera already faces what
        // comes next.
        if (start > E1) {
            if (contributed) continue;
            afterWindow = true;
        } else if (start < s) {
            if (i + 1 < n && iterations[i + 1].startTime < s) continue;
            // The last iteration has begun before the window, so no later one can supply an
            // anchor.
            if (i + 1 == n) {
                closing = true;
            } else if (!(std::min(E1, E2) > nextStart(i)) && !contributed) {
                // The window lies inside this iteration: for an iteration from 10 to 20 and a
                // window from 12 to 15, no later iteration comes into view.
                enclosing = true;
            }
        }
        const auto& anchors = level.anchors;
        if (anchors.empty()) continue;
        const size_t from = AnchorInForce(anchors, a);
        const size_t to = FirstAnchorEndingAfter(anchors, from, b);
        if (afterWindow) {
            const TQChartAnchor& anchor = anchors[from];
            window.AddAnchor(level, anchor, anchor.startTime, anchor.endTime);
            contributed = true;
            continue;
        }
        int64_t candidate = -1;
        for (size_t k = from; k <= to; ++k) {
            const TQChartAnchor& anchor = anchors[k];
            if (!InFretRange(anchor.fret) || anchor.startTime > b || anchor.endTime < a) continue;
            const float lo = std::max(anchor.startTime, a);
            const float hi = std::min(anchor.endTime, b);
            // Anchors that merely touch the window have no length in it and are dropped. Those
            // that pass are remembered as candidate even without notes; the last one wins.
            if (!(hi > lo)) continue;
            candidate = static_cast<int64_t>(k);
            size_t first = 0;
            size_t last = 0;
            // An anchor counts only if the iteration has notes in its part of the window, so empty
            // stretches do not widen the view.
            if (FindIterationNotes(level, static_cast<int32_t>(i), lo, hi, first, last)) {
                window.AddAnchor(level, anchor, lo, hi);
                contributed = true;
            }
        }
        // With no notes in the window, the last overlapping anchor still gives the camera
        // something to frame.
        if (enclosing && !contributed && candidate >= 0) {
            const TQChartAnchor& anchor = anchors[static_cast<size_t>(candidate)];
            window.AddAnchor(level, anchor, std::max(anchor.startTime, a),
                             std::min(anchor.endTime, b));
            contributed = true;
        }
        if (closing && !contributed) {
            // Takes the anchor after the last one examined, or the last in the list if there is
            // none: with five anchors and to at 4, the index stays 4.
            const TQChartAnchor& anchor = anchors[to + 1 < anchors.size() ? to + 1 : anchors.size() - 1];
            window.AddAnchor(level, anchor, std::max(anchor.startTime, a),
                             std::min(anchor.endTime, b));
            contributed = true;
        }
    }
    frame.anchored = contributed;
    if (contributed) return frame;

    // Note pass.
    for (size_t i = firstVisited; i <= lastVisited; ++i) {
        const int32_t levelIndex = game.GetIterationLevel(static_cast<int32_t>(i));
        if (!ValidLevel(chart, levelIndex)) continue;
        const TQChartLevel& level = chart.levels[static_cast<size_t>(levelIndex)];
        const float a = std::max(iterations[i].startTime, s);
        // Bounded by e1 and not by E1, so an explicit end time does not shorten this pass.
        const float b = std::min(nextStart(i), e1);
        size_t first = 0;
        size_t last = 0;
        if (!FindIterationNotes(level, static_cast<int32_t>(i), a, b, first, last)) continue;
        for (size_t k = first; k <= last; ++k) {
            const TQChartNote& note = level.notes[k];
            const float end = note.time + note.sustain;
            // Drops notes outside the span. The break leaves just this iteration's notes, and only
            // once there is an entry to show.
            if (note.time >= b || end < a) {
                if (note.time >= e1 && !frame.entries.empty()) break;
                continue;
            }
            if (note.chordTemplate != -1) {
                if (note.chordTemplate >= 0 &&
                    static_cast<size_t>(note.chordTemplate) < chart.chordTemplates.size()) {
                    // A chord is placed by its lowest fretted string: frets 0, 7, 5 and -1 give 5.
                    // A chord without a fretted string, or with an index outside the templates,
                    // adds nothing.
                    int32_t lowest = -1;
                    for (int32_t fret : chart.chordTemplates[static_cast<size_t>(note.chordTemplate)].frets) {
                        if (fret > 0 && (lowest < 0 || fret < lowest)) lowest = fret;
                    }
                    if (lowest > 0) window.AddFretSpan(lowest, true, note.time, end);
                }
            } else if (note.fret == 0) {
                // An open note has no place on the neck, so it borrows the fret of the anchor at
                // its time, or else of the game's current anchor, but at least fret 1.
                int32_t anchor = -1;
                int32_t fret = game.GetCurrentAnchorFret() >= 1 ? game.GetCurrentAnchorFret() : 1;
                if (chart.FindIndexAtTime(note.time, levelIndex, anchor))
                    fret = AnchorFret(level.anchors[static_cast<size_t>(anchor)]);
                window.AddFretSpan(fret, true, note.time, end);
            } else if (note.fret > 0) {
                // A single fretted note does not count: it widens the range of frets but gets no
                // record of its own in the framing event.
                window.AddFretSpan(note.fret, false, note.time, end);
            }
            // The slide's target is in view for the whole note, not just from the moment the slide
            // arrives. Values outside the neck are ignored.
            if (InFretRange(note.slideTarget)) window.AddFretSpan(note.slideTarget, false, note.time, end);
        }
    }
    return frame;
}

void TQBotCameraDirector::Execute(TQGameCameraDirector& director) {
    if (!MayFrame(director)) return;
    float lookAhead = kDefaultLookAhead;
    tun::Entity* camera = director.GetCameraEntity();
    // The camera's own property comes first, then the session's value. The default is put back
    // before the session is asked, so nothing from the failed read is left over.
    if (camera == nullptr ||
        camera->GetPropertyValue(kLookAhead, &lookAhead, tun::Float32Type::kDataType) != 0) {
        lookAhead = kDefaultLookAhead;
        director.World().ReadSessionFloat(kSessionLookAhead, lookAhead);
    }
    if (!std::isfinite(lookAhead) || lookAhead < 0.0f) lookAhead = kDefaultLookAhead;
    const TQBotFrame frame = Collect(*m_game->GetChart(), *m_game, lookAhead);
    // Nothing is marked as framed here, so the start event waits for the first frame with entries.
    if (frame.entries.empty()) return;

    const float songTime = m_game->GetSongTime();
    float speed = m_game->GetSpeed();
    // The speed divides the time offsets below, so zero, negative and non-finite values are
    // replaced.
    if (!std::isfinite(speed) || speed <= 0.0f) speed = 1.0f;
    int32_t lowest = frame.entries.front().fret;
    int32_t highest = frame.entries.front().fret;
    int16_t count = 0;
    for (const TQFretEntry& entry : frame.entries) {
        lowest = std::min(lowest, entry.fret);
        // A counting entry covers four frets: fret 5 alone gives 5 to 8, and a plain entry at 10
        // beside it raises the highest to 10.
        highest = std::max(highest, entry.counting ? entry.fret + 3 : entry.fret);
        if (entry.counting) ++count;
    }
    // The box starts inverted, so the first point widened into it sets both corners.
    tov::Point3 boxMin{10000.0f, 10000.0f, 10000.0f};
    tov::Point3 boxMax{-10000.0f, -10000.0f, -10000.0f};
    Widen(boxMin, boxMax, m_game->GetHighwayFretPosition(lowest));
    Widen(boxMin, boxMax, m_game->GetHighwayFretPosition(highest));

    tov::DataStream arguments;
    // The receiver has to read the fields in this order. The count must match the number of
    // records that follow, which is why both the count and the loop below take just the counting
    // entries.
    arguments.WriteFloat32(songTime);
    arguments.WriteBool(director.IsStarted());
    WritePoint(arguments, boxMin);
    WritePoint(arguments, boxMax);
    arguments.WriteInt32(lowest);
    arguments.WriteInt32(highest);
    arguments.WriteInt16(count);
    for (const TQFretEntry& entry : frame.entries) {
        if (!entry.counting) continue;
        const float x1 = m_game->GetHighwayFretPosition(entry.fret).x;
        const float x2 = m_game->GetHighwayFretPosition(entry.fret + 3).x;
        // Converts chart time into playing time from now: at song time 10 and speed 0.5, an entry
        // at 12 is 4 seconds away. An entry that has already begun gives a negative offset.
        const float startOffset = (entry.start - songTime) / speed;
        const float endOffset = entry.end == entry.start ? startOffset : (entry.end - songTime) / speed;
        // Puts the smaller x first, whichever way x runs along the neck.
        arguments.WriteFloat32(std::min(x1, x2));
        arguments.WriteFloat32(std::max(x1, x2));
        arguments.WriteFloat32(startOffset);
        arguments.WriteFloat32(endOffset);
    }
    // Rewinds the stream so that reading begins with the song time.
    arguments.Seek(0);
    director.SendEvent(kFramingBehavior, &arguments);
    director.MarkFramed();

    ITQCameraWorld& world = director.World();
    if (!world.HasFramer() || director.GetCamera() == nullptr) return;
    if (frame.anchored) {
        world.Frame(director.GetCamera(), boxMin, boxMax, FramerReference(), true,
                    !m_game->IsTuningOver());
    } else {
        // Frames built from notes replace the height of the two fret positions with a very tall
        // range, leaving x and z as they were.
        boxMin.y = -1000.0f;
        boxMax.y = 1000.0f;
        world.Frame(director.GetCamera(), boxMin, boxMax, FramerReference(), false, false);
    }
}

std::unique_ptr<TQCameraDirectorStrategy> TQCreateCameraDirector(const char* name,
                                                                  ITQCameraGame* game) {
    // Names must match exactly, including case. A null or unknown name gives no strategy, which
    // SwitchCamera takes as a request to ignore.
    if (name == nullptr) return nullptr;
    if (std::strcmp(name, "ScriptedCamera") == 0)
        return std::make_unique<TQScriptedCameraDirector>(game);
    if (std::strcmp(name, "BotCamera") == 0) return std::make_unique<TQBotCameraDirector>(game);
    return nullptr;
}

//===--- [SECTION] the director ---------------------------------------------===//

TQGameCameraDirector::TQGameCameraDirector(ITQCameraGame* game, ITQCameraWorld* world)
    : m_game(game), m_world(world != nullptr ? world : &g_nullWorld) {}

TQGameCameraDirector::~TQGameCameraDirector() = default;

void TQGameCameraDirector::SetDirector(std::unique_ptr<TQCameraDirectorStrategy> strategy) {
    // Destroys the previous strategy, so a strategy must not call this from its own Execute.
    m_director = std::move(strategy);
}

void TQGameCameraDirector::SwitchCamera(const char* kind) {
    // The strategy is created before anything is changed, so an unknown kind leaves the camera,
    // kind and strategy as they are.
    std::unique_ptr<TQCameraDirectorStrategy> strategy = TQCreateCameraDirector(kind, m_game);
    if (strategy == nullptr) return;
    // Once a game entity has given a camera, the strategy films the camera
    // it maps under the same name.
    IGameSession* session = GetGameSession();
    tun::EntityManager* entities = session != nullptr ? session->GetEntityManager() : nullptr;
    tun::Entity* gameEntity = entities != nullptr && m_gameEntityId != 0 ? entities->LookupEntity(m_gameEntityId) : nullptr;
    if (gameEntity != nullptr && m_cameraName != kind) {
        // A copy is needed because BindCamera overwrites m_cameraName before it knows whether the
        // entity has a camera.
        const tov::utf8string previous = m_cameraName;
        // A name it does not map keeps the camera that films (a mapped
        // entity without a camera unbinds on the way: that one is bound
        // again).
        if (!BindCamera(gameEntity, kind, m_slot) && !HasEntity() && !previous.empty())
            BindCamera(gameEntity, previous.c_str(), m_slot);
    }
    m_kind = kind;
    SetDirector(std::move(strategy));
}

void TQGameCameraDirector::SwitchToCamera(const char* name) {
    SwitchCamera(name);
    Activate();
}

void TQGameCameraDirector::SwitchToScripted(uint16_t playerNumber) {
    // Stored first, because SwitchCamera passes m_slot on when it binds the new camera.
    m_slot = playerNumber;
    SwitchToCamera("ScriptedCamera");
}

tun::Entity* TQGameCameraDirector::GetCameraEntity() const {
    return m_cameraEntity.Get();
}

void TQGameCameraDirector::Unbind() {
    // The camera name, game entity and slot are kept on purpose of rebinding: SwitchCamera needs
    // the game entity's id to look up another camera.
    m_cameraEntity = nullptr;
    m_camera = nullptr;
    m_cameraEntityId = 0;
    m_cameraModelId = 0;
}

bool TQGameCameraDirector::BindCamera(tun::Entity* gameEntity, const char* name, uint16_t slot) {
    if (gameEntity == nullptr || name == nullptr) return false;
    tun::EntityID id = 0;
    // An id of 0 or the default reference counts as not mapped. Failures up to the entity lookup
    // leave the earlier camera bound.
    if (gameEntity->GetPropertyValueByKey(kCameras, name, &id, tun::kEntityRefDataType) != 0 ||
        id == 0 || id == tun::kDefaultEntityRef)
        return false;
    IGameSession* session = GetGameSession();
    tun::EntityManager* entities = session != nullptr ? session->GetEntityManager() : nullptr;
    tun::Entity* entity = entities != nullptr ? entities->LookupEntity(id) : nullptr;
    if (entity == nullptr) return false;
    m_cameraName = name;
    gameEntity->SetPropertyValue(kBoundCamera, &id, tun::kEntityRefDataType);
    m_cameraEntity = entity;
    m_cameraEntityId = id;
    m_cameraModelId = entity->GetModel() != nullptr ? entity->GetModel()->GetID() : 0;
    m_camera = m_world->FindCamera(id);
    // By now the old camera has been replaced, so failing here leaves nothing bound. SwitchCamera
    // tells the two kinds of failure apart through HasEntity.
    if (m_camera == nullptr) {
        Unbind();
        return false;
    }
    // The cameras keep their player number as UInt16 and refuse other types.
    entity->SetPropertyValue(kSlot, &slot, tun::UInt16Type::kDataType);
    const bool split = m_splitScreen;
    entity->SetPropertyValue(kSplitScreen, &split, tun::BooleanType::kDataType);
    // A split-screen camera is registered under its player's number, or 1 without a game, and does
    // not become the main camera.
    if (split) {
        m_world->RegisterSplitCamera(m_camera, m_game != nullptr ? m_game->GetPlayerNumber() : 1);
    } else {
        m_world->SetMainCamera(m_camera);
    }
    // Recorded only on success, which is what allows SwitchCamera to rebind later.
    m_gameEntityId = gameEntity->GetID();
    m_slot = slot;
    return true;
}

void TQGameCameraDirector::CollectAttachedEntities(tun::Entity* gameEntity) {
    if (gameEntity == nullptr) return;
    IGameSession* session = GetGameSession();
    tun::EntityManager* entities = session != nullptr ? session->GetEntityManager() : nullptr;
    if (entities == nullptr) return;
    tun::PropertyKeyList keys;
    if (gameEntity->GetPropertyKeys(kCameras, keys) != 0) return;
    // Adds to m_attached without emptying it; two keys that map the same entity give two entries.
    // Ids the manager does not know are skipped.
    for (const tov::utf8string& key : keys) {
        tun::EntityID id = 0;
        if (gameEntity->GetPropertyValueByKey(kCameras, key, &id, tun::kEntityRefDataType) != 0)
            continue;
        if (tun::Entity* entity = entities->LookupEntity(id))
            m_attached.push_back(tov::SmartPointer<tun::Entity>(entity));
    }
}

void TQGameCameraDirector::SetLayoutIndex(uint16_t playerNumber) {
    // Guitar class 2 adds 1 and split screen adds 2, so class 2 in split screen gives 3 and
    // another class without split gives 0.
    uint32_t layout = m_game != nullptr && m_game->GetGuitarClass() == 2 ? 1u : 0u;
    if (m_splitScreen) layout += 2;
    (void)playerNumber;
    for (const auto& entity : m_attached) {
        tov::ClassID type = 0;
        // Entities that lack the layout property are left alone.
        if (entity->GetPropertyDataType(kLayoutIndex, type) != 0) continue;
        entity->SetPropertyValue(kLayoutIndex, &layout, tun::UInt32Type::kDataType);
    }
}

void TQGameCameraDirector::SetHold(bool on) {
    // The flag is kept even without a camera entity, since the strategies check it through
    // MayFrame.
    m_held = on;
    if (m_cameraEntity != nullptr)
        m_cameraEntity->SetPropertyValue(kHold, &on, tun::BooleanType::kDataType);
}

void TQGameCameraDirector::SetShown(bool shown) {
    // Writes the same property as SetHold but leaves m_held alone, so this does not stop the
    // strategies from framing.
    if (m_cameraEntity != nullptr)
        m_cameraEntity->SetPropertyValue(kHold, &shown, tun::BooleanType::kDataType);
}

bool TQGameCameraDirector::SendEvent(uint32_t behavior, const tov::DataStream* arguments) {
    if (m_cameraEntity == nullptr || !m_cameraEntity->CanExecuteBehaviorByID(behavior)) return false;
    // The behavior gets its own copy of the stream, so the caller's const arguments stay
    // untouched; without arguments it gets null.
    tov::DataStreamPtr copy(arguments != nullptr ? new tov::DataStream(*arguments) : nullptr);
    return m_cameraEntity->CallImmediateBehavior(behavior, m_cameraModelId, copy.Get(), 0, 0);
}

bool TQGameCameraDirector::IsSettled() {
    // The bot camera counts as settled by its name alone, even with no camera bound.
    if (m_cameraName == "BotCamera") return true;
    if (m_camera == nullptr) return false;
    const tov::Point3 position = m_camera->GetPosition();
    const tov::Point3 focus = m_camera->GetFocus();
    // The comparison is exact: the smallest remaining distance between position and focus means
    // not settled.
    return position.x == focus.x && position.y == focus.y && position.z == focus.z;
}

void TQGameCameraDirector::Update() {
    if (m_cameraEntity == nullptr) return;
    tov::Point3 position;
    tov::Matrix3 rotation;
    rotation.MakeIdentity();
    if (m_camera != nullptr) {
        position = m_camera->GetPosition();
        rotation = m_camera->GetRotation();
    }
    // The attached entities are placed before the strategy runs, so they take the transform the
    // camera had when this update began. The camera's own entity is left out.
    for (const auto& entity : m_attached) {
        if (entity.Get() != m_cameraEntity.Get()) m_world->SetEntityTransform(entity.Get(), rotation, position);
    }
    if (m_director != nullptr) m_director->Execute(*this);
    // Sent once, after the first framing. Checking after Execute lets the start follow in the same
    // update as that framing.
    if (!m_started && m_framed) {
        SendEvent(kStartBehavior);
        m_started = true;
    }
}

void TQGameCameraDirector::Reset() {
    // Cleared before the reset event so that the update below can send the start event again. Both
    // flags are cleared once more afterwards, and the next framing then starts the camera anew.
    m_started = false;
    SendEvent(kResetBehavior);
    if (m_cameraEntity != nullptr) Update();
    m_started = false;
    m_framed = false;
}

void TQGameCameraDirector::ClearFlags() {
    // Unlike Reset, this sends nothing to the camera entity, and it drops the hold flag as well.
    m_started = false;
    m_framed = false;
    m_held = false;
}
