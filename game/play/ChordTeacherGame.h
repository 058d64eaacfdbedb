// The chord teacher ("PlaySong_ChordTeacher", "TQGame_PlaySong_ChordTeacher"):
// it teaches one chord of the song's chart with a short lesson chart of its
// own — the chord's fretted notes one finger at a time, then every string it
// plays, then the whole chord several times — played without song audio on
// the mode's own clock, the waiting judge holding the lesson at each note.
// A hand model's fingers follow the chord's hand shapes. At the end the
// chord counts as mastered ("$[7686]Chord [1] Mastered!").
//
// The chord comes from the career recommendation that started the game, or
// from the start command ("GameStartCommand": "ChordName", and "ChordId"
// when known). Without one, or when the chart has no such chord, no lesson
// is built: one log line, and the game ends without playing anything.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "game/play/ChartBuilder.h"
#include "game/play/LessonPorts.h"
#include "game/play/PracticeSteps.h"
#include "game/play/SongFlowPorts.h"
#include "game/play/SongGame.h"

class JSONObject;

// The key of a chord by the start of its name (case ignored): 1 "C#"/"Db"
// ... 11 "B", 0 "C" and any name the table does not know.
int32_t TQChordKeyOf(const char* chordName);

// Lays the lesson of the song's chord template (found in `level`) out on a
// new chart of the builder, finished; false (and nothing built) for an
// index outside the song's lists.
[[nodiscard]] bool TQBuildChordLesson(TQChartBuilder& builder, const TQSongData& song,
                                      int32_t level, int32_t chordTemplate);

class TQGame_PlaySong_ChordTeacher : public TQGame_PlaySong {
public:
    // The lesson's time unit, seconds.
    static constexpr float kLessonUnit = 0.337f;
    // The most clock time one step of the lesson clock takes (1/15 s).
    static constexpr float kMaxClockStep = 0.06666667f;
    // How far ahead a hand shape already lights the fingers, seconds.
    static constexpr float kFingerLookAhead = 2.0f;
    // The highest fret column the hand is placed at.
    static constexpr int32_t kMaxHandColumn = 22;
    // Entity properties and behaviours of the content.
    static constexpr uint32_t kRecommendationProperty = 0xD74E0C49;  // session entity
    static constexpr uint32_t kHandEntityProperty = 0x31C9913C;      // game entity
    static constexpr uint32_t kHandReadyProperty = 0x17AEBA8E;       // hand, Boolean
    static constexpr uint32_t kHandBasePosition = 0x7BCE47B8;        // hand, vector
    static constexpr uint32_t kHandPosition = 0xFD95CA52;            // hand, vector
    static constexpr uint32_t kCameraSceneEnd = 0x237E0D08;

    // One finger or string marker of the hand model.
    struct Marker {
        bool enabled = false;       // both animations were found
        bool shown = false;         // the on animation plays
        int32_t onAnimation = -2;   // -2: none
        int32_t offAnimation = -2;  // -2: none
        int32_t number = 0;         // a string's: the finger number its on animation shows
    };

    TQGame_PlaySong_ChordTeacher();
    ~TQGame_PlaySong_ChordTeacher() override;

    // The ports stay with their owner and must outlive the game; null
    // entries are the do-nothing ones.
    void SetFlowPorts(const TQFlowPorts& ports);
    void SetLessonPort(ITQLessonPort* port);

    // ---- TQGame
    void Stop() override;
    bool Init() override;
    bool Tick() override;
    // While a signed-in player's profile is being saved, both players'
    // records are bound to their profile entities again first.
    bool PrepareSession() override;

    // ---- TQGame_PlaySong
    bool IsStartAllowed() override { return LoadArrangement(); }
    // Builds the lesson and plays it in place of the song's chart.
    void OnGameStart() override;
    void OnGameEnd() override;
    // Waits for the hand model once the scene is in.
    int32_t UpdateScene() override;
    void OnSceneEnd() override;
    void OnLoadingCompletedStart() override;
    void OnSongStart() override;
    int32_t UpdateSong() override;
    void OnPresentOutroStart() override;
    void OnPresentOutroEnd() override;
    void OnFeatureIntroStart() override;
    void SyncSongTime() override;
    // The lesson has no song audio: its clock is the game's.
    bool HasSongAudio() override { return false; }
    // A beginner gets the full count-in, two bars, at every start.
    void UpdateCountIn(bool /*shortCountIn*/, bool alignToMeasure) override {
        TQGame_PlaySong::UpdateCountIn(false, alignToMeasure);
    }
    void UpdateRichPresence() override {}
    // The note display of the highway's instrument shows the object.
    void OnExtraTick(ITQNoteDisplayObject* object) override { ForwardToNoteDisplay(object); }
    bool IsDynamicDifficultyEnabled() override { return false; }
    // A played and finished note sounds its pitches and the lesson's
    // "correct" sound once; nothing at all for any other note.
    void EndTechniqueEvents(TQGem& gem) override;

    // The results: "Performance" of the context ("Success", "Header",
    // "SubHeader", "PlaySound"); false for a null context.
    bool DestroyHelper(JSONObject* context);

    int32_t GetChordId() const { return m_chordId; }
    const tov::utf8string& GetChordName() const { return m_chordName; }
    bool HasLesson() const { return m_lessonBuilt; }
    bool HasHand() const { return m_hasHand; }
    const Marker& GetFinger(int32_t finger) const { return m_fingers[finger - 1]; }
    // The number marker of a string, 0 to 5.
    const Marker& GetStringMarker(int32_t string) const { return m_strings[string]; }
    TQGamePresentation* GetPresentation(TQPresentation which) const { return m_steps.Get(which); }

private:
    class Companions;

    // The chord from the recommendation or the start command; false when
    // none is named.
    bool ReadChord();
    void PlaceHand();
    void SetUpHandAnimations();
    // The fingers of the hand shape at (or 2 s after) the time light up.
    void UpdateFingers(float t);
    // Each string whose fret-hand marker holds a finger (placed or gliding,
    // a single finger or the first string of a barre) shows its number.
    void UpdateStringNumbers();
    void ResetStringMarkers();
    // Fingers back to their rest, string numbers hidden.
    void ResetMarkers();
    void SetSynthOffsets(float offset);
    double Clock() { return Scripts().GetFrameTime(); }

    TQFlowPorts m_flowPorts;  // every entry filled
    ITQLessonPort* m_lesson;
    std::unique_ptr<TQPracticePresentationHost> m_host;
    std::unique_ptr<Companions> m_companions;
    TQPracticeSteps m_steps;
    tun::EntityID m_recommendation = 0;  // the career recommendation that started the game
    int32_t m_chordId = -1;              // the chord template taught; -1 not known
    tov::utf8string m_chordName;
    bool m_hasHand = false;
    bool m_handReady = false;
    tun::EntityID m_handEntityId = 0;
    int32_t m_handColumn = -1;  // fret column the hand is placed at
    Marker m_fingers[4];        // fingers 1 to 4
    bool m_markersEnabled = false;
    Marker m_strings[kChartStringCount];  // the number markers of the strings
    TQChartBuilder m_builder;             // holds the lesson chart while it plays
    bool m_lessonBuilt = false;
    double m_lastClock = 0.0;  // session clock at the last lesson-clock step
};
