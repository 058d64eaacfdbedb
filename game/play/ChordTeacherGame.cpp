// The chord teacher.
//
// [SECTION] the key table and the lesson chart
// [SECTION] construction and set-up
// [SECTION] the scene, the hand and the lesson's states
// [SECTION] judging, sounds and results
#include "game/play/ChordTeacherGame.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "game/play/NoteGem.h"
#include "tov/Log/Log.h"

namespace {

// Teaches one chord of a song by swapping the song's chart for a short lesson built from it.
// OnGameStart reads which chord is wanted, finds the hardest level that plays it, has
// TQBuildChordLesson write the lesson and makes that the current chart. From then on the base
// class runs the game, while UpdateSong advances the lesson's own clock and shows fingers on a
// hand model and on the string markers. Hits play synth notes, and the end writes a success record
// for the menus. This shared port stands in when no lesson port is set, so m_lesson is never null.
ITQLessonPort s_nullLesson;

constexpr int32_t kFingerCount = 4;

//===--- [SECTION] the key table and the lesson chart -------------------===//

struct KeyEntry {
    // The key counts semitones up from C, 0 to 11, so equal pitches such as C# and Db share a
    // number.
    const char* name;
    int32_t key;
};

// Sharps and flats first, so "C#" is not read as "C".
constexpr KeyEntry kKeys[] = {
    {"C#", 1}, {"Db", 1}, {"D#", 3}, {"Eb", 3}, {"F#", 6}, {"Gb", 6}, {"G#", 8}, {"Ab", 8},
    {"A#", 10}, {"Bb", 10}, {"B", 11}, {"C", 0}, {"D", 2}, {"E", 4}, {"F", 5}, {"G", 7},
    {"A", 9},
};

TQChartPhrase LessonPhrase(const char* name) {
    TQChartPhrase phrase;
    // snprintf cuts a long name at 31 bytes and always writes the NUL, so the fixed field stays a
    // valid string.
    std::snprintf(phrase.name, sizeof(phrase.name), "%s", name);
    return phrase;
}

// Opens a section and a phrase iteration at the same time. The two indices that come back are not
// needed, as the lesson is built strictly forward in time.
void AppendLessonPart(TQSongData& chart, float time, const char* section, const char* phrase) {
    TQChartBuilder::AppendSection(chart, time, section, 0);
    int32_t phraseIndex = -1;
    int32_t iteration = -1;
    TQChartBuilder::AppendTemplateUse(chart, time, LessonPhrase(phrase), phraseIndex, iteration);
}

void AppendSoundNotify(TQSongData& chart, float time, const char* voice) {
    char text[kChartActionTextSize];
    std::snprintf(text, sizeof(text), "SoundNotify(%s)", voice);
    TQChartBuilder::AppendEvent(chart, time, text);
}

TQChartNote SingleNote(int32_t string, int32_t fret) {
    TQChartNote note;
    note.string = string;
    note.fret = fret;
    return note;
}

// The time the song first plays the chord in the level: its first chord
// note, else its first hand shape; false when it plays it nowhere.
bool FindChordTime(const TQChartLevel& level, int32_t chordTemplate, float& time) {
    for (const TQChartNote& note : level.notes) {
        if (note.chordTemplate == chordTemplate) {
            time = note.time;
            return true;
        }
    }
    // Reached only when no note of the level uses the chord, so a note wins even over an earlier
    // hand shape.
    for (const TQChartHandShape& shape : level.handShapes) {
        if (shape.chordTemplate == chordTemplate) {
            time = shape.startTime;
            return true;
        }
    }
    return false;
}

}  // namespace

int32_t TQChordKeyOf(const char* chordName) {
    if (chordName == nullptr) return 0;
    for (const KeyEntry& entry : kKeys) {
        // Only the start of the name is compared, without regard to case: "Am7" gives 9 and "bbm"
        // gives 10. An empty or unknown name falls through to 0, the same value as C.
        if (strncasecmp(chordName, entry.name, std::strlen(entry.name)) == 0) return entry.key;
    }
    return 0;
}

// Writes the lesson forward in time, with t always at the next free moment and u as the unit. For
// frets 0 2 2 0 0 0 with fingers 2 and 3 on the fretted strings: single notes at 15u and 18u, all
// six strings from 31u to 46u, one chord at 59u, then shapes from 62u, 74u and 86u with their
// chords at 68u, 80u and 92u. The length ends at 107u. A bad level or chord returns false before
// the builder is touched.
bool TQBuildChordLesson(TQChartBuilder& builder, const TQSongData& song, int32_t level,
                        int32_t chordTemplate) {
    if (level < 0 || size_t(level) >= song.levels.size() || chordTemplate < 0 ||
        size_t(chordTemplate) >= song.chordTemplates.size())
        return false;
    const TQChordTemplate& chord = song.chordTemplates[size_t(chordTemplate)];
    const TQChartLevel& songLevel = song.levels[size_t(level)];

    builder.Begin();
    builder.SetBeatPeriod(TQGame_PlaySong_ChordTeacher::kLessonUnit);
    TQSongData& chart = *builder.GetChart();
    chart.tuning = song.tuning;
    chart.arrangementType = song.arrangementType;
    const float u = TQGame_PlaySong_ChordTeacher::kLessonUnit;

    // The hand stands where the song plays the chord.
    int32_t fret = 1;
    float chordTime = 0.0f;
    int32_t anchor = -1;
    if (FindChordTime(songLevel, chordTemplate, chordTime) &&
        song.FindIndexAtTime(chordTime, level, anchor))
        fret = songLevel.anchors[size_t(anchor)].fret;
    TQChartBuilder::AppendMarker(chart, 0.0f, fret);

    float t = 5.0f * u;
    AppendSoundNotify(chart, t, "PE_VO_7755");
    t += 10.0f * u;

    // One finger at a time: every string the finger presses.
    AppendLessonPart(chart, t, "Single Notes", "single");
    for (int32_t finger = 1; finger <= kFingerCount; ++finger) {
        for (int32_t string = 0; string < kChartStringCount; ++string) {
            // Open strings are left out because no finger presses them. A finger that holds
            // several strings gives one note for each, from string 0 upwards.
            if (chord.fingers[string] != finger || chord.frets[string] < 1) continue;
            TQChartBuilder::AppendNote(chart, t, SingleNote(string, chord.frets[string]));
            t += 3.0f * u;
        }
    }
    AppendSoundNotify(chart, t, "PE_VO_7757");
    t += 10.0f * u;
    // The length is extended to where the next part begins, so the wait after the voice cue
    // belongs to the chart.
    TQChartBuilder::ExtendLength(chart, t);

    // Every string the chord plays, open ones too.
    AppendLessonPart(chart, t, "All Notes", "strings");
    for (int32_t string = 0; string < kChartStringCount; ++string) {
        if (chord.frets[string] == -1) continue;
        TQChartBuilder::AppendNote(chart, t, SingleNote(string, chord.frets[string]));
        t += 3.0f * u;
    }
    AppendSoundNotify(chart, t, "PE_VO_7758");
    t += 10.0f * u;
    TQChartBuilder::ExtendLength(chart, t);
    TQChartBuilder::AppendShapedNote(chart, t, chord, TQChartNote());
    t += 3.0f * u;

    // The whole chord three times, each after its hand shape.
    AppendLessonPart(chart, t, "Single Chord", "chord");
    for (int32_t repeat = 0; repeat < 3; ++repeat) {
        // The shape covers the 6u before the strike and ends exactly on it. FindHandShapeAt
        // includes the end, so the fingers are still shown at the moment of the chord.
        TQChartBuilder::AppendSpan(chart, t, t, t + 6.0f * u);
        t += 6.0f * u;
        TQChartBuilder::AppendShapedNote(chart, t, chord, TQChartNote());
        t += 6.0f * u;
    }
    TQChartBuilder::AppendEvent(chart, t, "Sound(Play_ChordBook_InGame_Complete)");
    TQChartBuilder::ExtendLength(chart, t + 9.0f * u);
    // A failed Finish releases the builder, so on false there is no half-built lesson to use.
    if (!builder.Finish()) {
        builder.Release();
        return false;
    }
    return true;
}

//===--- [SECTION] construction and set-up ------------------------------===//

// The steps of the practice presentation; nothing else of the companions.
class TQGame_PlaySong_ChordTeacher::Companions : public ITQModeCompanions {
public:
    explicit Companions(TQGame_PlaySong_ChordTeacher& game) : m_game(game) {}
    // Runs on the game's own steps and host, so this object must not be called once those members
    // are gone.
    bool StepPresentation(TQPresentation which) override {
        return TQStepPracticePresentation(m_game.m_steps, which, *m_game.m_host);
    }

private:
    TQGame_PlaySong_ChordTeacher& m_game;
};

// The host is built from m_flowPorts, and members are set up in the order the class declares them,
// so m_flowPorts must be declared before m_host.
TQGame_PlaySong_ChordTeacher::TQGame_PlaySong_ChordTeacher()
    : TQGame_PlaySong(1),
      m_flowPorts(TQCompleteFlowPorts(TQFlowPorts())),
      m_lesson(&s_nullLesson),
      m_host(std::make_unique<TQPracticePresentationHost>(*this, m_flowPorts)),
      m_companions(std::make_unique<Companions>(*this)),
      m_steps(TQMakePracticeSteps()) {
    SetModeCompanions(m_companions.get());
}

TQGame_PlaySong_ChordTeacher::~TQGame_PlaySong_ChordTeacher() {
    // The base class still has the raw companion pointer, and its destructor runs after
    // m_companions is destroyed, so the pointer is cleared first.
    SetModeCompanions(nullptr);
    m_lesson->BindHand(0);
}

void TQGame_PlaySong_ChordTeacher::SetFlowPorts(const TQFlowPorts& ports) {
    // Results and presentation are used later without a null test, so the ports go through
    // TQCompleteFlowPorts here just as in the constructor.
    m_flowPorts = TQCompleteFlowPorts(ports);
}

// The port is not owned. It must outlive the game, whose destructor still calls BindHand on it,
// and it should be set before Init, which binds the hand on the port of that moment.
void TQGame_PlaySong_ChordTeacher::SetLessonPort(ITQLessonPort* port) {
    m_lesson = port != nullptr ? port : &s_nullLesson;
}

bool TQGame_PlaySong_ChordTeacher::Init() {
    if (!TQGame_PlaySong::Init()) return false;
    m_recommendation = 0;
    if (!Scripts().ReadEntityRef(TQScriptEntity::kMusicManager, kRecommendationProperty,
                                 m_recommendation))
        m_recommendation = 0;
    m_handEntityId = 0;
    m_hasHand = false;
    // m_hasHand becomes true only if the property reads, the id is not 0 and the port accepts it.
    // The hand calls on the port during play depend on this flag.
    if (Scripts().ReadEntityRef(TQScriptEntity::kGame, kHandEntityProperty, m_handEntityId) &&
        m_handEntityId != 0)
        m_hasHand = m_lesson->BindHand(m_handEntityId);
    // The lesson strikes one chord again and again: a chord still ringing
    // from the last strike is no new one.
    EnableChordRestrikeGuard();
    m_markersEnabled = true;
    return true;
}

bool TQGame_PlaySong_ChordTeacher::PrepareSession() {
    if (Scripts().IsAnyProfileSaveBusy()) Scripts().RebindProfileEntities();
    return TQGame_PlaySong::PrepareSession();
}

bool TQGame_PlaySong_ChordTeacher::Tick() {
    // When the base tick returns false, neither input nor camera is updated.
    if (!TQGame_PlaySong::Tick()) return false;
    UpdateInputState();
    Camera().Update();
    return true;
}

void TQGame_PlaySong_ChordTeacher::Stop() {
    // A gem points at its note record in the chart, so the note lists are cleared before the chart
    // is let go.
    ClearNoteLists();
    SetChart(nullptr);
    TQGame_PlaySong::Stop();
}

// A recommendation comes first and may name the chord by text or by id alone. Only if there is
// none, or the port cannot resolve it, is the start command read, and there a name is required.
// m_chordId is -1 when just the name is known.
bool TQGame_PlaySong_ChordTeacher::ReadChord() {
    m_chordName.clear();
    m_chordId = -1;
    if (m_recommendation != 0 &&
        m_lesson->FindRecommendedChord(m_recommendation, m_chordName, m_chordId))
        return !m_chordName.empty() || m_chordId >= 0;
    JSONObjectPtr start = m_flowPorts.results->GetGameStartCommand();
    if (start == nullptr) return false;
    start->GetStringMember(JSONKey::Intern("ChordName"), m_chordName);
    if (!start->GetIntMember(JSONKey::Intern("ChordId"), m_chordId)) m_chordId = -1;
    return !m_chordName.empty();
}

void TQGame_PlaySong_ChordTeacher::OnGameStart() {
    TQSongData* song = GetChart();
    m_lessonBuilt = false;
    if (song == nullptr) return;
    // The song's chart stays held while the lesson is built from it.
    TQSongDataPtr held(song);
    const char* refusal = nullptr;
    int32_t found = -1;
    if (!ReadChord()) {
        refusal = "the start command names no chord (\"ChordName\")";
    } else {
        if (m_chordId == -1 && !song->FindChordTemplateByName(m_chordName.c_str(), m_chordId))
            m_chordId = -1;
        // Goes from the highest level down and stops at the first that plays the chord: with ten
        // levels it tries 9, then 8, and so on.
        for (int32_t level = int32_t(song->levels.size()) - 1; level >= 0 && found < 0; --level) {
            const TQChartLevel& candidate = song->levels[size_t(level)];
            float time = 0.0f;
            if (m_chordId >= 0 && FindChordTime(candidate, m_chordId, time)) found = level;
        }
        if (found < 0)
            refusal = "the chart plays no such chord";
        else if (!TQBuildChordLesson(m_builder, *song, found, m_chordId))
            refusal = "its lesson could not be built";
    }
    if (refusal != nullptr) {
        TOV_LOG(tov::kLogErr2, "chord teacher: no lesson for \"%s\" (chord %d): %s",
                m_chordName.c_str(), m_chordId, refusal);
        // Nothing is played: the game goes on to its end without a chart.
        SetChart(nullptr);
        TQGame_PlaySong::OnGameStart();
        return;
    }
    m_lessonBuilt = true;
    // From here GetChart returns the lesson, so the swap has to come before the judging road and
    // the base start, or both would work from the song.
    SetChart(m_builder.GetChart());
    SetSongEventName("");
    BuildJudgingRoad();
    // Sets all six strings, and OnGameEnd puts them back to 0 so the offset does not outlast the
    // lesson.
    SetSynthOffsets(song->tuning == 1 ? -2.0f : 0.0f);
    TQGame_PlaySong::OnGameStart();
}

void TQGame_PlaySong_ChordTeacher::SetSynthOffsets(float offset) {
    for (int32_t i = 0; i < kChartStringCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "SynthOffset_%d", i);
        Audio().SetParameter(name, offset);
    }
}

void TQGame_PlaySong_ChordTeacher::OnGameEnd() {
    SetSynthOffsets(0.0f);
    ClearNoteLists();
    SetChart(nullptr);
    TQGame_PlaySong::OnGameEnd();
}

//===--- [SECTION] the scene, the hand and the lesson's states ----------===//

int32_t TQGame_PlaySong_ChordTeacher::UpdateScene() {
    const int32_t scene = TQGame_PlaySong::UpdateScene();
    if (scene != kDone) return scene;
    if (!m_hasHand) return kDone;
    // Starts false, so a read that writes nothing keeps the scene waiting. Without a hand the
    // scene is not held up at all.
    bool ready = false;
    m_lesson->ReadHandBool(kHandReadyProperty, ready);
    m_handReady = ready;
    return m_handReady ? kDone : kStay;
}

// Looks up two animations for each finger by name, "reset_2" and "left_2" or "right_2" for the
// second. Names count from 1, the array from 0.
void TQGame_PlaySong_ChordTeacher::SetUpHandAnimations() {
    if (!m_hasHand) return;
    const bool left = Highway().IsLeftHanded();
    m_lesson->PlayHandAnimation(m_lesson->FindHandAnimation(left ? "left_hand" : "right_hand"),
                                1.0f);
    m_lesson->ShowHand(true);
    for (int32_t k = 1; k <= kFingerCount; ++k) {
        Marker& finger = m_fingers[k - 1];
        char name[16];
        std::snprintf(name, sizeof(name), "reset_%d", k);
        finger.offAnimation = m_lesson->FindHandAnimation(name);
        std::snprintf(name, sizeof(name), "%s_%d", left ? "left" : "right", k);
        finger.onAnimation = m_lesson->FindHandAnimation(name);
        // -2 means the animation was not found. A finger needs both of its animations, since
        // UpdateFingers stops one and plays the other at each change.
        finger.enabled = finger.offAnimation != -2 && finger.onAnimation != -2;
        finger.shown = false;
        // The off animation is played at once so that the hand's pose agrees with shown = false.
        if (finger.enabled) m_lesson->PlayHandAnimation(finger.offAnimation, 1.0f);
    }
}

void TQGame_PlaySong_ChordTeacher::OnSceneEnd() {
    SetUpHandAnimations();
    ResetStringMarkers();
    SetPlayerName();
    PreparePhrases();
    Camera().SendBehavior(kCameraSceneEnd);
}

void TQGame_PlaySong_ChordTeacher::OnLoadingCompletedStart() {
    TQGame_PlaySong::OnLoadingCompletedStart();
    // The clip fade stays at 0 until PlaceHand sets it to 1 at the song's start, so this value
    // covers the time before the hand has its position.
    if (m_hasHand) m_lesson->SetHandClipFade(0.0f);
}

void TQGame_PlaySong_ChordTeacher::PlaceHand() {
    if (!m_hasHand) return;
    m_lesson->SetHandClipFade(1.0f);
    float base[3] = {0.0f, 0.0f, 0.0f};
    m_lesson->ReadHandVector(kHandBasePosition, base);
    // The base position is read for a left-handed highway; otherwise its second coordinate is
    // mirrored.
    if (!Highway().IsLeftHanded()) base[1] = -base[1];
    const TQSongData* chart = GetChart();
    m_handColumn = 1;
    if (chart != nullptr && !chart->levels.empty() && !chart->levels[0].anchors.empty())
        m_handColumn = std::min(chart->levels[0].anchors[0].fret, kMaxHandColumn);
    float offset[3];
    Highway().GetFretPosition(m_handColumn, false, offset);
    const float position[3] = {base[0] + offset[0], base[1] + offset[1], base[2] + offset[2]};
    m_lesson->WriteHandVector(kHandPosition, position);
}

void TQGame_PlaySong_ChordTeacher::OnSongStart() {
    PlaceHand();
    Audio().PostEvent("Play_ChordBook_EnterMode", false);
    // A chord known by id alone has an empty name and therefore gives key 0.
    Audio().SetParameter("Techniques_Key", float(TQChordKeyOf(m_chordName.c_str())));
    TQGame_PlaySong::OnSongStart();
    // Taken after the base start, so the first SyncSongTime does not count the time spent loading
    // as song time.
    m_lastClock = Clock();
    // The lesson's own clock knows where it is from the start.
    m_songPositionKnown = true;
}

void TQGame_PlaySong_ChordTeacher::SyncSongTime() {
    const double now = Clock();
    double dt = now - m_lastClock;
    // Written as a negated test so that a NaN step becomes 0 too, not just a negative one. Song
    // time therefore does not run backwards through the clock.
    if (!(dt > 0.0)) dt = 0.0;
    m_lastClock = now;
    // A step longer than kMaxClockStep is cut to it. As m_lastClock has already moved on, the rest
    // is dropped, not caught up later, and a long stall does not skip part of the lesson.
    m_songTime += m_timeFactor * float(std::min(dt, double(kMaxClockStep)));
    UpdateSmoothedTime();
    Scripts().SetSongTime(m_songTime);
}

void TQGame_PlaySong_ChordTeacher::UpdateFingers(float t) {
    const TQSongData* chart = GetChart();
    if (!m_hasHand || chart == nullptr || chart->levels.empty()) return;
    bool lit[kFingerCount] = {false, false, false, false};
    int32_t shape = -1;
    // The shape at t comes first. Only when there is none is the time kFingerLookAhead later
    // tried, so the next shape shows early but never replaces the present one.
    if (chart->FindHandShapeAt(t, 0, shape) ||
        chart->FindHandShapeAt(t + kFingerLookAhead, 0, shape)) {
        const int32_t chord = chart->levels[0].handShapes[size_t(shape)].chordTemplate;
        if (chord >= 0 && size_t(chord) < chart->chordTemplates.size()) {
            for (int32_t finger : chart->chordTemplates[size_t(chord)].fingers) {
                // Finger values 0 and -1 mean no finger and are passed over, which also keeps the
                // index within the array of four.
                if (finger >= 1 && finger <= kFingerCount) lit[finger - 1] = true;
            }
        }
    }
    for (int32_t k = 0; k < kFingerCount; ++k) {
        Marker& finger = m_fingers[k];
        // Acts only on a change, so a finger that stays lit across frames does not have its
        // animation restarted.
        if (!finger.enabled || lit[k] == finger.shown) continue;
        m_lesson->StopHandAnimation(lit[k] ? finger.offAnimation : finger.onAnimation);
        m_lesson->PlayHandAnimation(lit[k] ? finger.onAnimation : finger.offAnimation, 1.0f);
        finger.shown = lit[k];
    }
}

void TQGame_PlaySong_ChordTeacher::ResetStringMarkers() {
    for (Marker& marker : m_strings) {
        // Clears number and animations along with the shown flag. The enabled flag comes from
        // m_markersEnabled, so Init must have run before.
        marker = Marker();
        marker.enabled = m_markersEnabled;
    }
}

void TQGame_PlaySong_ChordTeacher::UpdateStringNumbers() {
    for (int32_t string = 0; string < kChartStringCount; ++string) {
        Marker& marker = m_strings[string];
        if (!marker.enabled) continue;
        TQStringMarkerState state;
        // The state is looked at only if the read succeeds. A marker that fails any part of this
        // test is treated as holding no finger and is reset below.
        const bool holds = Highway().ReadStringMarker(string, state) && state.number > 0 &&
                           (state.mode == 2 || state.mode == 3) &&
                           (state.kind == 1 || state.kind == 3);
        if (holds) {
            if (marker.shown && marker.number == state.number) continue;
            char name[24];
            std::snprintf(name, sizeof(name), "number_%02d", int(state.number));
            // When the number changes while shown, the old animation is handed over with the new
            // one; -2 says there is none. Finger 3 plays "number_03".
            marker.onAnimation = Highway().PlayStringMarkerAnimation(
                string, name, marker.shown ? marker.onAnimation : -2);
            marker.shown = true;
            marker.number = state.number;
            TOV_LOG(tov::kLogLvl1, "chord teacher: string %d shows finger %d", int(string),
                    int(state.number));
        } else if (marker.shown) {
            marker.offAnimation =
                Highway().PlayStringMarkerAnimation(string, "number_reset", marker.onAnimation);
            marker.onAnimation = -2;
            marker.shown = false;
            marker.number = 0;
        }
    }
}

// Puts back only what is shown, fingers and string numbers alike, and leaves the flags matching
// the animations, so a second call does nothing.
void TQGame_PlaySong_ChordTeacher::ResetMarkers() {
    for (Marker& finger : m_fingers) {
        if (!finger.enabled || !finger.shown) continue;
        m_lesson->StopHandAnimation(finger.onAnimation);
        m_lesson->PlayHandAnimation(finger.offAnimation, 1.0f);
        finger.shown = false;
    }
    for (int32_t string = 0; string < kChartStringCount; ++string) {
        Marker& marker = m_strings[string];
        if (!marker.shown) continue;
        marker.offAnimation =
            Highway().PlayStringMarkerAnimation(string, "number_reset", marker.onAnimation);
        marker.onAnimation = -2;
        marker.shown = false;
        marker.number = 0;
    }
}

int32_t TQGame_PlaySong_ChordTeacher::UpdateSong() {
    // This is the path after a refused lesson: without a chart the base class alone carries the
    // game to its end.
    if (GetChart() == nullptr) return TQGame_PlaySong::UpdateSong();
    // While frozen, m_lastClock is not renewed either. The first step afterwards may span the
    // whole pause, and the cap in SyncSongTime keeps it small.
    if (!IsFrozen()) {
        SyncSongTime();
        FindBeats(m_songTime);
    }
    // Runs after the clock so that judging, fingers and numbers all work with this frame's time.
    UpdateNoteRoad(TQJudgeStyle::kWaiting);
    UpdateFingers(m_songTime);
    UpdateStringNumbers();
    if (IsSongFinished()) {
        // Markers are reset before the state ends, because returning kDone here means they get no
        // further update. The base update is skipped for this frame as well.
        ResetMarkers();
        m_lesson->ReportLessonEnd(m_recommendation, true);
        return kDone;
    }
    return TQGame_PlaySong::UpdateSong();
}

void TQGame_PlaySong_ChordTeacher::OnPresentOutroStart() {
    if (m_hasHand) m_lesson->StartHandClipFade(2.5f);
    TQGame_PlaySong::OnPresentOutroStart();
}

void TQGame_PlaySong_ChordTeacher::OnPresentOutroEnd() {
    Scripts().SendEvent("OnEndOfSong");
    TQGame_PlaySong::OnPresentOutroEnd();
}

//===--- [SECTION] judging, sounds and results --------------------------===//

void TQGame_PlaySong_ChordTeacher::EndTechniqueEvents(TQGem& gem) {
    // Goes on only for a gem that was hit and is done; for others not even the base method is
    // called.
    if (!(gem.isHit || gem.hitResult) || !gem.isDone) return;
    // Sounds belong to the song state and to a gem whose technique has not ended yet, so a gem
    // already marked is not sounded again.
    if (GetCurrentState() == kPlayStateSong && !gem.techniqueEnded && gem.noteRecord != nullptr) {
        const TQChartNote& note = *gem.noteRecord;
        const TQSongData* chart = GetChart();
        char name[32];
        if (gem.isChord && chart != nullptr && note.chordTemplate >= 0 &&
            size_t(note.chordTemplate) < chart->chordTemplates.size()) {
            const TQChordTemplate& chord = chart->chordTemplates[size_t(note.chordTemplate)];
            // One synth event for each played string: frets 0 2 2 0 0 0 post Play_Synth_0_0,
            // Play_Synth_1_2 and so on, six in all, followed by one sound for the whole chord.
            for (int32_t string = 0; string < kChartStringCount; ++string) {
                if (chord.frets[string] == -1) continue;
                std::snprintf(name, sizeof(name), "Play_Synth_%d_%d", string, chord.frets[string]);
                Audio().PostEvent(name, false);
            }
            Audio().PostEvent("Play_ChordBook_InGame_CorrectChord", false);
        } else {
            std::snprintf(name, sizeof(name), "Play_Synth_%d_%d", note.string,
                          gem.isOpenString ? 0 : note.fret);
            Audio().PostEvent(name, false);
            Audio().PostEvent("Play_ChordBook_InGame_CorrectNote", false);
        }
    }
    TQGame_PlaySong::EndTechniqueEvents(gem);
}

void TQGame_PlaySong_ChordTeacher::OnFeatureIntroStart() {
    TQGame_PlaySong::OnFeatureIntroStart();
    JSONObjectPtr root = m_flowPorts.results->GetTransientRoot();
    if (root == nullptr) return;
    constexpr const char* kContext = "UI.Temp.MenuContextOnSongSuccess";
    JSONValue* context = root->FindPath(kContext);
    // The menus read the record there; a context nobody set is made.
    if (context == nullptr || context->AsObject() == nullptr) {
        root->SetPath(kContext, JSONObjectPtr(new JSONObject()));
        // Looked up again because the first result was null or no object. If the path still gives
        // nothing, DestroyHelper gets null and writes no record.
        context = root->FindPath(kContext);
    }
    DestroyHelper(context != nullptr ? context->AsObject() : nullptr);
}

// Fills the "Performance" record inside the context. An existing record is reused, so members not
// set here keep their values. Returns false only for a null context.
bool TQGame_PlaySong_ChordTeacher::DestroyHelper(JSONObject* context) {
    if (context == nullptr) return false;
    JSONObjectPtr performance;
    if (!context->GetObjectMember(JSONKey::Intern("Performance"), performance) ||
        performance == nullptr)
        performance = context->SetNewObjectMember(JSONKey::Intern("Performance"));
    ITQPresentationWorld& texts = *m_flowPorts.presentation;
    // Success is always true: the record is written without looking at how many notes were hit.
    performance->SetBoolMember(JSONKey::Intern("Success"), true);
    performance->SetStringMember(JSONKey::Intern("Header"),
                                 texts.Localize("$[6134]Challenge Complete", nullptr).c_str());
    performance->SetStringMember(
        JSONKey::Intern("SubHeader"),
        texts.Localize("$[7686]Chord [1] Mastered!", m_chordName.c_str()).c_str());
    performance->SetStringMember(JSONKey::Intern("PlaySound"), "Play_ChordBook_Results_Complete");
    return true;
}
