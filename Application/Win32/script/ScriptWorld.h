// What the built-ins of the game's script module reach: one narrow interface
// per neighbour. Each interface's own bodies are its null object: they do
// nothing and answer the neutral value (false, 0, an empty text), which is
// what a built-in answers when the session, the game or the neighbour is
// absent. The program's world (ProgramScriptWorld.h) answers through the
// session and its services; tests install fakes.
//
// Index: [Session] [Detection] [Sound and tones] [Options] [Presentation]
//        [Progression and online] [Application] [The world]
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/uikit/Kit.h"
#include "tov/Strings/utf8string.h"

class TQGame;
namespace tov {
class DataStream;
}

//===-- [Session] ---------------------------------------------------------===//

// The session service and the presentation switches that live on it.
class ITQScriptSession {
public:
    virtual ~ITQScriptSession() = default;

    // The current game, or null (also without a session).
    virtual TQGame* GetCurrentGame() { return nullptr; }
    virtual void PublishVersion(uint64_t entityId) {}
    virtual void SetMusicManagerEntity(uint64_t entityId) {}
    virtual uint64_t GetMusicManagerEntity() { return 0; }
    virtual void CreateGame(const char* typeName) {}
    virtual void DestroyGame() {}
    virtual void RequestTitleStep() {}
    virtual void StartRandomEncoreDemo() {}
    virtual void RequestGameStart() {}
    // True while the stop is still busy.
    virtual bool StopGame() { return false; }
    virtual void TogglePause() {}
    virtual void Pause() {}
    virtual void Resume() {}
    virtual bool IsPaused() { return false; }
    virtual bool IsGameRunning() { return false; }
    virtual void ResetPlayerProfile(int32_t player) {}
    virtual void EnableRunLimit() {}
    virtual bool IsRunLimitEnabled() { return false; }
    virtual void ClearSubtitle() {}
    virtual double GetMasterTime() { return 0.0; }
    virtual float GetFrameDelta() { return 0.0f; }
    virtual float GetPlayTime() { return 0.0f; }
    // The profile service's pause request, else the game's own ask.
    virtual bool IsInputMissing() { return false; }
    virtual void SetMenuInitialized(bool initialized) {}
    // The visibility word, -1 until set.
    virtual void SetMarkerStyle(int32_t word) {}
    virtual int32_t GetMarkerStyle() { return -1; }
    virtual void SetEntityShown(uint64_t entityId, bool shown) {}
    virtual void EndUnitTest() {}
    // The stream's localised text; empty without a session.
    virtual tov::utf8string LocalizeFromStream(tov::DataStream& stream) { return {}; }
    virtual void ResolveFlatModel(const char* name) {}
    virtual bool IsSimpleUnitTest() { return false; }
    virtual bool IsAdvancedUnitTest() { return false; }
    virtual bool IsBinarizedUnitTest() { return false; }
    // A Boolean property of the scripts' second entity; false when missing.
    virtual bool ReadSecondEntityBool(uint32_t propertyId, bool& value) { return false; }
    virtual void SetBackgroundMusicAllowed(bool allowed) {}
    virtual bool IsBackgroundMusicAllowed() { return true; }

    // ---- What a song game answers; a game of another kind answers as none.
    // The judge's in-window and last-result flags; false: not a song game.
    virtual bool ReadJudgeFlags(TQGame* game, bool& inWindow, bool& lastHit) { return false; }
    // The play state; -1 for a game that is no song game.
    virtual int32_t GetPlayState(TQGame* game) { return -1; }
    // One step of the tuning state: 0 when tuning is finished and the camera
    // ready; -1 for a game that is no song game.
    virtual int32_t RunTuningStep(TQGame* game) { return -1; }
    // The string count of the game's highway instrument.
    virtual int32_t GetStringCount(TQGame* game) { return 0; }
    // The song game's own tone (empty when it plays none).
    virtual tov::utf8string GetSongToneName(TQGame* game) { return {}; }
};

// Neighbours of the session's built-ins that are not built yet.
class ITQScriptSceneServices {
public:
    virtual ~ITQScriptSceneServices() = default;
    // The Flash movie of the entity hears a key; down false is a key-up.
    virtual void SendKeyToMovie(uint64_t entityId, uint32_t keyCode, bool down) {}
    // The scene-graph service's shelve.
    virtual void Shelve(uint64_t entityId, bool shelve) {}
    // The animation service's two cache clears.
    virtual void EmptyAnimationCaches() {}
    // The render click's preload step and its finished flag.
    virtual bool IsPreloadFinished() { return false; }
    // Clears bit 0 of the preload step's flag word; false without one.
    virtual bool ClearPreloadStepFlag() { return false; }
    virtual void SetPreloadFinished(bool finished) {}
    // The content database's bridge attached to the movie at the variable
    // path `flashObject` holds (both valid during the call; the movie null
    // when the handle was given without one).
    virtual void AttachDatabaseBridge(const uikit::Value& flashObject, uikit::MovieView* movie) {}
};

//===-- [Detection] -------------------------------------------------------===//

// One peak of an analysis frame, strongest first.
struct TQScriptPeak {
    int32_t note = 0;        // MIDI note
    float amplitude = 0.0f;  // linear
};

// What a built-in reads of a host and its detector, copied in one go under
// the detector's frame lock (the newest history frame with it).
struct TQDetectorReading {
    float volume = -100.0f;         // current volume, dB
    float volumePercent = 0.0f;     // the volume percent
    float volPercent = 0.0f;        // the "volPercent" property
    float highestVolume = -100.0f;  // dB
    float tuningPitch = -1.0f;      // MIDI note, negative: none
    float quickTuningPitch = -1.0f;
    float maxAutocorrelation = 0.0f;
    int32_t noteId = 0;
    bool chord = false;
    bool onset = false;
    int32_t ringingNote = -1;
    float pumpMeterValue = 0.0f;
    // The precision tuner, when the host uses it.
    bool usesPrecisionTuner = false;
    float tunerPitch = -1.0f;
    float tunerVolume = -100.0f;  // dB
    // The newest history frame.
    bool hasFrame = false;
    float framePitch = -1.0f;
    float frameVolume = -100.0f;  // dB
    std::vector<TQScriptPeak> framePeaks;
    // Tuning peaks: pairs of numbers.
    std::vector<std::pair<float, float>> tuningPeaks;
    tov::utf8string debugText;
    bool recordingAllowed = false;
};

// The five note-detection hosts by index (0..3 the player slots, 4 the
// default host) and the player input code table.
class ITQScriptDetection {
public:
    static constexpr int32_t kDefaultHost = 4;
    virtual ~ITQScriptDetection() = default;

    // The input code of player slot 0..3; 5 (nothing) without inputs.
    virtual int32_t GetInputCode(int32_t slot) { return 5; }
    // False when the host does not exist.
    virtual bool Read(int32_t host, TQDetectorReading& reading) { return false; }
    virtual void SetRecordingAllowed(int32_t host, bool allowed) {}
    virtual void AllowPlayback(int32_t host, bool allowed) {}
    virtual void StartCalibration(int32_t host) {}
    virtual void SetNavigationId(int32_t host, uint64_t entityId) {}
    virtual float AverageTuningPitch(int32_t host, int32_t count, int32_t start, bool requireAll,
                                     bool requireStable) {
        return -2.0f;
    }
    virtual float AverageVolume(int32_t host, int32_t count, int32_t start) { return -100.0f; }
    // The detector's chord match of six per-string notes (-1: not played).
    virtual bool MatchChord(int32_t host, const int32_t notes[6], int32_t mode) { return false; }
    virtual bool IsHarmonicPlayed(int32_t host, int32_t a, int32_t b, int32_t flag) {
        return false;
    }
    virtual void SetUsePrecisionTuner(int32_t host, bool on) {}
    virtual bool IsUsingPrecisionTuner(int32_t host) { return false; }
    virtual float GetProperty(int32_t host, const char* name, const char* value) { return 0.0f; }
    // -1 for a name the detector does not measure.
    virtual float GetChordProperty(int32_t host, const char* name, const int32_t notes[6]) {
        return -1.0f;
    }
    // The three chord-peak counters: chord notes, unrelated, related.
    virtual void CountChordPeaks(int32_t host, const int32_t notes[6], float fraction,
                                 int32_t counts[3]) {}
    virtual bool CountTremolo(int32_t host, int32_t note) { return false; }
    virtual void InitPumpMeter(int32_t host, float a, float b, float c, float d) {}
    // Capture slots whose device reports an instrument cable.
    virtual int32_t CountConnectedInputs() { return 0; }
    // The current game's benchmark task; empty outside the benchmarker.
    virtual tov::utf8string DoBenchmarkTask(const tov::utf8string& task,
                                            const tov::utf8string& argument) {
        return {};
    }
};

//===-- [Sound and tones] -------------------------------------------------===//

class ITQScriptSound {
public:
    virtual ~ITQScriptSound() = default;
    // On the audio service's own game object; false without the service.
    virtual bool PostEvent(const char* name) { return false; }
    // For all game objects, then on the service's own.
    virtual void SetParameter(const char* name, float value) {}
    virtual float GetParameter(const char* name) { return 0.0f; }
    // The voice-over's subtitle and the event with its pending reply.
    virtual bool PlayVoiceOver(const char* eventName, const char* replyName, uint64_t entityId) {
        return false;
    }
    // Clamped to 0..100 and set as "Master_Volume".
    virtual void SetMasterVolume(float volume) {}
};

class ITQScriptTones {
public:
    virtual ~ITQScriptTones() = default;
    // True when a tone was activated.
    virtual bool ActivateBySlot(uint32_t player, uint32_t slot) { return false; }
    virtual bool ActivateByName(uint32_t player, const tov::utf8string& name) { return false; }
    virtual void DeactivateTones(int32_t player) {}
    virtual int32_t GetMultiplayerMode() { return 0; }
    virtual void SetMultiplayerMode(int32_t mode) {}
    // Both multiplayer values to 0.
    virtual void ClearMultiplayerValues() {}
    // The players' two-player event pairs back to their defaults.
    virtual void ResetMultiplayerPairs() {}
    // The slot now active for the player, -1 none; the first entry for -1.
    virtual int32_t GetActiveSlot(int32_t player) { return -1; }
    // The display name of a slot's tone (custom or preset); empty: none.
    virtual tov::utf8string GetSlotDisplayName(uint32_t player, int32_t slot) { return {}; }
    // The "Name" of the preset of that key; false when there is none.
    virtual bool FindPresetName(const tov::utf8string& key, tov::utf8string& name) {
        return false;
    }
    virtual void ShowPopup(const tov::utf8string& text, int32_t slot,
                           const tov::utf8string& name) {}
    // "$[5237]ACTIVATED" localised.
    virtual tov::utf8string LocalizeActivated() { return {}; }
};

//===-- [Options] ---------------------------------------------------------===//

// The players' options of the content database.
class ITQScriptOptions {
public:
    virtual ~ITQScriptOptions() = default;
    virtual bool ReadBool(int32_t player, const char* name, bool& value) { return false; }
    virtual bool ReadString(int32_t player, const char* name, tov::utf8string& value) {
        return false;
    }
    // 1 Standard, 2 Bass.
    virtual int32_t GetGuitarClass(int32_t player) { return 1; }
};

//===-- [Presentation] ----------------------------------------------------===//

// The neighbours of the presentation built-ins, none built yet; see
// ScriptPresentation.h for what each stands for.
class ITQScriptPresentation;

//===-- [Progression and online] ------------------------------------------===//

class ITQScriptProgression;

//===-- [Application] -----------------------------------------------------===//

class ITQScriptApplication {
public:
    virtual ~ITQScriptApplication() = default;
    // The service manager's shutdown.
    virtual void RequestShutdown() {}
    // False without the downloadable-content service.
    virtual void EnableContentScan(bool enabled) {}
    // The database exists and its deferred load is done.
    virtual bool IsDeferredLoadFinished() { return false; }
    // The localisation's region, re-read from "TQ.Region" when 0 or 4.
    virtual int32_t GetRegion() { return 0; }
    virtual tov::utf8string ListBlocks(const tov::utf8string& folder) { return {}; }
    virtual tov::utf8string ListReplayCommands() { return {}; }
    virtual tov::utf8string ListReplayPaths() { return {}; }
    virtual void PreloadArrangement(const tov::utf8string& name) {}
    // A display the browser can open on.
    virtual bool HasDisplay() { return false; }
    // Starts the browser on the address without a shell; false when it
    // could not be started.
    virtual bool OpenInBrowser(const char* url) { return false; }
    virtual void Log(const char* text) {}
};

//===-- [The world] -------------------------------------------------------===//

class TQScriptWorld {
public:
    // Every neighbour a null object.
    TQScriptWorld();
    virtual ~TQScriptWorld();

    virtual ITQScriptSession& Session() { return *m_session; }
    virtual ITQScriptSceneServices& Scene() { return *m_scene; }
    virtual ITQScriptDetection& Detection() { return *m_detection; }
    virtual ITQScriptSound& Sound() { return *m_sound; }
    virtual ITQScriptTones& Tones() { return *m_tones; }
    virtual ITQScriptOptions& Options() { return *m_options; }
    virtual ITQScriptPresentation& Presentation() { return *m_presentation; }
    virtual ITQScriptProgression& Progression() { return *m_progression; }
    virtual ITQScriptApplication& Application() { return *m_application; }

protected:
    std::unique_ptr<ITQScriptSession> m_session;
    std::unique_ptr<ITQScriptSceneServices> m_scene;
    std::unique_ptr<ITQScriptDetection> m_detection;
    std::unique_ptr<ITQScriptSound> m_sound;
    std::unique_ptr<ITQScriptTones> m_tones;
    std::unique_ptr<ITQScriptOptions> m_options;
    std::unique_ptr<ITQScriptPresentation> m_presentation;
    std::unique_ptr<ITQScriptProgression> m_progression;
    std::unique_ptr<ITQScriptApplication> m_application;
};

// The world the built-ins use: the installed one, else the program's.
TQScriptWorld& TQGetScriptWorld();
// Installs a world (null: back to the program's); answers the one before.
TQScriptWorld* TQInstallScriptWorld(TQScriptWorld* world);

// The tone activations of the scripts, with the in-game popup "ACTIVATED"
// while a song game (no minigame) runs.
void TQActivateToneByNameWithPopup(TQScriptWorld& world, uint32_t player, tov::utf8string tone);
void TQActivateToneSlotWithPopup(TQScriptWorld& world, uint32_t player, uint32_t slot);
