// What a song game's vocals reach in the program: the microphones' hosts
// (input codes 1 and 3, through the players' input table), their note
// matchers and detectors, the render frame's lyrics line (set up with the
// chart's lyrics font, or the built-in one when the chart's has no glyphs,
// and shut down with the host),
// and the game's own times and events.
//
// Main thread only.
#pragma once

#include "game/play/LyricsFont.h"
#include "game/play/SongVocals.h"

class TQGame_PlaySong;

class HeadlessVocalsHost : public ITQVocalsHost {
public:
    // The game must outlive the host.
    explicit HeadlessVocalsHost(TQGame_PlaySong& game) : m_game(game) {}
    ~HeadlessVocalsHost() override;

    // The matcher of the code gets the vocal as a cue of its pitch over its
    // length; its hit ratio is the note's score.
    int32_t AddExpectedVocal(int32_t code, const TQChartVocal& vocal) override;
    bool IsRecordActive(int32_t code, int32_t slot) override;
    // The detector's pitch lies within 0.3 of the note.
    bool IsPitchMatched(int32_t code, int32_t pitch) override;
    bool IsAnyPitchDetected(int32_t code) override;
    float GetRecordScore(int32_t code, int32_t slot) override;
    void ResetRecord(int32_t code, int32_t slot) override;
    int32_t FindInputSlot(int32_t code, bool refresh) override;
    // The microphone's host hears it as a guitar would: a voice lies in its
    // range.
    void StartInput(int32_t code, const char* playEvent, const char* stopEvent, float volume,
                    float noiseFloor) override;
    void StopInput(int32_t slot) override;
    // The host that detects for the code (the default host when no slot
    // holds it) starts its input time again from 0.
    void ResetInputClock(int32_t code) override;
    // The song directory's record: ready unless it is listed with neither
    // its chart nor a load under way.
    bool IsSongLoaded(const tov::ID128& song) override;
    void ShowLyrics(const TQSongData& chart, const std::vector<TQVocalJudgeState>& states) override;
    void SetLyricsTime(float songTime) override;
    float GetSongTime() override;
    float GetSmoothedSongTime() override;
    // The chart's iteration the song time lies in.
    bool GetIterationWindow(float& start, float& end) override;
    bool IsAutoPlay() override;
    void SendGameEvent(const char* name) override;
    void SendGameEventWithArgs(const char* name, const tov::DataStream& arguments) override;

private:
    TQGame_PlaySong& m_game;
    TQLyricsFont m_defaultFont;  // built when a chart brings none
    bool m_lyricsShown = false;
};
