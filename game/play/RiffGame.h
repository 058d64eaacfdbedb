// What the three riff games (leveller, free speed, accelerator) share: a
// song game that plays one section of the song over and over. Each attempt
// starts in the song intro (state 8, with its count-in) and plays the
// section in the song state (9); the mode judges the attempt at its end and
// restarts it or ends the challenge. The section comes from a career
// recommendation, else the game-start command, else the game entity's two
// times. Progress reaches the scripts as named events on the game entity
// (arguments in a data stream), sounds as audio events, texts localised.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "game/play/PracticeGameKinds.h"
#include "game/play/PracticeSteps.h"
#include "game/play/RiffActions.h"
#include "game/play/RiffSection.h"
#include "game/play/SongFlowPorts.h"
#include "game/play/SongGame.h"

namespace tov {
class DataStream;
}

// Entity properties of the riff games (the session's CurrentPlayNext and the
// items' are in PlayNextItems.h).
namespace riffprops {
constexpr uint32_t kAttempts = 0x02D5CE76;            // uint32, game entity (default 5)
constexpr uint32_t kErrorLimit = 0x4420A5D5;          // uint32, game entity (default 3)
constexpr uint32_t kSectionStart = 0xF148FA45;        // float, game entity
constexpr uint32_t kSectionEnd = 0xEBA5986F;          // float, game entity
constexpr uint32_t kStartSpeed = 0x8066D504;          // float, game entity (accelerator)
constexpr uint32_t kSpeedStep = 0x3BCA5536;           // float, game entity (accelerator)
// The camera director's event at a restart of the section.
constexpr uint32_t kCameraRestart = 0x532CB36E;
}  // namespace riffprops

// The game's career result, told to the career at the end of a challenge.
struct TQRiffCareerResult {
    bool completed = false;  // the recommended exercise was played to its end
    bool succeeded = false;  // and it counts as a success
};

// The career as the riff games see it; without one nothing is recommended.
class ITQRiffCareer : public ITQPlayNextRecords {
public:
    // The recommendation's section and title, when the career accepts it.
    virtual bool FillRecommendedSection(tun::EntityID /*recommendation*/,
                                        const TQSongData& /*chart*/, TQRiffSection& /*section*/,
                                        tov::utf8string& /*title*/) {
        return false;
    }
    virtual bool RecommendationExists(tun::EntityID /*recommendation*/) { return false; }
    // Its completed property set.
    virtual void MarkRecommendationCompleted(tun::EntityID /*recommendation*/) {}
    virtual void ReportResult(const TQRiffCareerResult& /*result*/) {}
};

class TQGame_PlaySong_Riff : public TQGame_PlaySong, public ITQRiffPracticeGame {
public:
    static constexpr float kDefaultSectionEnd = 100000.0f;
    static constexpr uint32_t kDefaultAttempts = 5;
    static constexpr uint32_t kDefaultErrorLimit = 3;

    TQGame_PlaySong_Riff();
    ~TQGame_PlaySong_Riff() override;

    // The flow's ports the riff games use (presentation world, career's
    // steps, the database through the results data); null entries are the
    // do-nothing ones. They stay with their owner and outlive the game.
    void SetFlowPorts(const TQFlowPorts& ports);
    void SetRiffCareer(ITQRiffCareer* career);

    // ---- TQGame
    // The restart of the section: in the song state, back to the song
    // intro at the section's start.
    void UpdatePresentation() override;
    bool Tick() override;
    void UpdateHud() override {}
    bool Init() override;

    // ---- TQGame_PlaySong
    bool IsStartAllowed() override { return LoadArrangement(); }
    void UpdateRichPresence() override {}
    // A section is judged by its mastery and attempts, never by points.
    void UpdateNoteState(bool /*hit*/, const TQGem& /*gem*/) override {}
    // The note display of the highway's instrument shows the object.
    void OnExtraTick(ITQNoteDisplayObject* object) override { ForwardToNoteDisplay(object); }
    bool IsDynamicDifficultyEnabled() override { return false; }
    // Every attempt counts the full count-in in, however it was asked.
    void UpdateCountIn(bool /*shortCountIn*/, bool alignToMeasure) override {
        TQGame_PlaySong::UpdateCountIn(false, alignToMeasure);
    }
    // A phrase the player never played is practised from its first level.
    int32_t StartLevelOfUnplayedPhrase(int32_t) const override { return 0; }
    // The whole song's iteration levels: the section's own inside it, each
    // phrase's current level elsewhere.
    void BuildPhraseLevels() override;
    void OnFeatureIntroStart() override;
    // The waiting judge holds the song at the note the game marks as the
    // current one: the earliest the judge has begun, until its technique ends.
    void JudgeNotes(float t, bool& waiting, int32_t& unfreeze) override;
    // The phrase-statistics report through the mode's action, once a game.
    bool ReportSessionStats() override;
    void OnGameStart() override;

    // ---- The scripts' questions: in the song state; the mastery option
    // also needs no recommendation to have started the game.
    virtual bool QueryA() { return GetCurrentState() == kPlayStateSong; }
    virtual bool QueryB() { return GetCurrentState() == kPlayStateSong; }

    // ---- Levels of the section
    // The mastery the section would have with every iteration at `level`
    // (1-based, capped per iteration); false without a section.
    virtual bool GetMasteryAtLevel(uint32_t level, int32_t& percent);
    virtual int32_t GetLevelCount();
    virtual void SetLevel(uint32_t level) = 0;
    void ForceSetDifficulty(uint32_t level) override { SetLevel(level); }
    // The level iteration i plays at: the section's for its iterations,
    // else its phrase's current level, else 0.
    int32_t GetPhraseIterationId(int32_t iteration) const;

    // ---- Reading
    const TQRiffSection& GetSection() const { return m_section; }
    const tov::utf8string& GetTitle() const { return m_title; }
    const tov::utf8string& GetHeader() const { return m_header; }
    const tov::utf8string& GetSubHeader() const { return m_subHeader; }
    uint32_t GetAttemptsLeft() const { return m_attemptsLeft; }
    int32_t GetNoteCount() const { return m_noteCount; }
    bool IsFromCommand() const { return m_fromCommand; }
    float GetSectionStartTime() const { return m_sectionStartTime; }
    float GetSectionEndTime() const { return m_sectionEndTime; }
    const TQRiffCareerResult& GetCareerResult() const { return m_careerResult; }
    // Mastery over the current levels.
    int32_t Mastery() const { return TQLevelMastery(m_section.currentLevels, m_section.maxLevels); }
    // The record of the results ("Performance" of the object): false for null.
    virtual bool DestroyHelper(JSONObject* object) = 0;
    virtual TQRiffAction& RiffAction() = 0;

protected:
    // Where the section came from.
    enum class Source : uint8_t { kEntityTimes, kCommand, kRecommendation };

    // ---- Hooks a mode or a test may replace.
    // Hits and misses of the attempt, as the song game books them.
    virtual float AttemptHits() const;
    virtual float AttemptMisses() const;
    // Clock time of this frame, seconds.
    virtual double Clock() { return Scripts().GetFrameTime(); }

    // Steps 1 to 3 of the choice: the recommendation, the command or the
    // entity's times. Fills the section, its title, the section times and
    // the flags, and the note count.
    Source ChooseSection();
    // The title when none was found: the phrase, the interval or "Error".
    void EnsureSectionName();
    // The section's current levels into the game's phrase state.
    void ApplyLevels();
    // The song's time fields to the section's start and end.
    void SectionTimesToSong();
    // A new attempt from the section's start: judge, book and iteration
    // counts start over, the phrase levels stay.
    void StartSongAudio();
    // The attempt starts over in the song intro (unless there already).
    void RestartAttempt();
    // The per-frame update up to the mode's own rules.
    void UpdateCommon(TQJudgeStyle style);
    // Once per attempt, when every note of the section was judged.
    void PostLastNoteSound(float judged, bool failed, const char* failSound, const char* maxSound,
                           const char* upSound);
    // The section restart of the scripts: the mode re-reads its section
    // first (SetupSection(false)), then calls this.
    void RestartSection();
    // An unsigned count of the game entity, when present and sensible.
    void ReadCount(uint32_t property, uint32_t& value);
    bool ReadEntityFloat(uint32_t property, float& value);

    void Event(const char* name);
    void Event(const char* name, const tov::DataStream& arguments);
    void Sound(const char* name);
    // The text localised with its [1], [2] arguments; "%%" shows as "%".
    tov::utf8string Localize(const char* text, std::initializer_list<const char*> arguments = {});
    // The challenge's end: the career record and its report.
    void ReportCareer(bool success);
    // The "Performance" member of the object filled with the common fields.
    JSONObjectPtr BeginPerformance(JSONObject& object, bool success, int32_t masteryLast,
                                   int32_t masteryCurrent, const char* sound);
    // A transient object by its dotted path, made when missing; null
    // without a database.
    JSONObjectPtr TransientObject(const char* path);
    // ---- The two speed modes
    // SetLevel: the levels before the first change kept, the phrases'
    // levels in the game's phrase state set to level - 1 (0 gives the
    // maximum); the section re-reads them at its restart.
    void WritePhraseLevels(uint32_t level);
    // The levels the mode keeps back as the current ones, applied: the
    // speed modes' levels before the first change (the leveller puts back
    // its best levels).
    virtual void RestoreLevels();
    int32_t PlainRatio() const {
        return TQPlainLevelRatio(m_section.currentLevels, m_section.maxLevels);
    }
    int32_t PlainRatioBeforeChange() const {
        return TQPlainLevelRatio(
            TQLevelsOrCurrent(m_section.levelsBeforeChange, m_section.currentLevels),
            m_section.maxLevels);
    }
    // The speed-drop loop sound, posted once on and once off.
    void DropSoundOn(const char* play);
    void DropSoundOff(const char* stop);
    bool IsDropSoundOn() const { return m_speedDropSoundOn; }

    ITQResultsData& Data() const { return *m_flowPorts.results; }
    ITQRiffCareer& Career() const { return *m_career; }
    bool HasRecommendation() const;

    TQRiffSection m_section;
    float m_sectionStartTime = 0.0f;
    float m_sectionEndTime = kDefaultSectionEnd;
    tov::utf8string m_title;
    tov::utf8string m_header;
    tov::utf8string m_subHeader;
    tun::EntityID m_recommendation = 0;
    bool m_fromCommand = false;
    bool m_countSuccess = false;
    bool m_levelChanged = false;
    uint32_t m_attemptsLeft = kDefaultAttempts;
    uint32_t m_errorLimit = kDefaultErrorLimit;
    int32_t m_noteCount = -1;
    bool m_lastNotePlayed = false;
    bool m_speedDropSoundOn = false;
    bool m_reported = false;  // this game's statistics are reported
    TQRiffCareerResult m_careerResult;

private:
    class Companions;

    // What the last walk over every iteration's level was made from. The
    // walk runs every frame; while the chart, the progress with its level
    // revision, the section's levels and the phrases' current levels are
    // those it was made from, it would set each iteration to the level it
    // has, so the frame leaves them (a chart is not changed in place).
    struct PhraseLevelWalk {
        bool valid = false;
        const TQSongData* chart = nullptr;
        const TQArrangementProgress* progress = nullptr;
        const TQSongData* progressChart = nullptr;
        uint64_t revision = 0;
        size_t iterations = 0;
        size_t phrases = 0;
        size_t levels = 0;
        bool hasIterations = false;
        int32_t first = -1;
        int32_t last = -1;
        std::vector<int32_t> sectionLevels;
        std::vector<int32_t> phraseLevels;  // per phrase state, its current level
    };
    bool PhraseLevelsInPlace(const TQSongData& chart, const TQArrangementProgress& progress) const;
    // One log line each time the walk prepares the section at new levels.
    void LogPreparedSection(const TQPhraseLevels& levels);
    void KeepPhraseLevelWalk(const TQSongData& chart, const TQArrangementProgress& progress);

    PhraseLevelWalk m_phraseWalk;
    // The section's levels the log last named as prepared: a walk that
    // sets the same levels again is not logged again.
    std::vector<int32_t> m_loggedSectionLevels;
    TQFlowPorts m_flowPorts;  // every entry filled
    ITQRiffCareer* m_career;
    TQPracticeSteps m_steps;
    std::unique_ptr<Companions> m_companions;
};
