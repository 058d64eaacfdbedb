// The script module's tests: a world of recording fakes installed for a
// test's life, a Lua state with the module open, and a way to call a body
// as the trampoline would without Lua.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Application/Win32/script/ScriptBuiltin.h"
#include "Application/Win32/script/ScriptFamilies.h"
#include "Application/Win32/script/ScriptGameKinds.h"
#include "Application/Win32/script/ScriptWorld.h"
#include "game/play/Game.h"
// The fakes hold games, whose entity pointer needs the whole entity.
#include "runtime/tun/Entities/Entity.h"

namespace scripttest {

// What the fakes were asked, in order ("Pause", "CreateGame TQGame_X").
struct CallLog {
    // One log serves all the fakes of a world, so it also shows the order of calls between
    // different fakes. Comparing the whole vector checks order and number; Has checks presence
    // only.
    std::vector<std::string> calls;
    void Add(std::string call) { calls.push_back(std::move(call)); }
    // Compares whole entries: Has("Key") does not find "Key 5 13 down".
    bool Has(const std::string& call) const {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }
};

// A game that records what the built-ins ask of it.
class FakeGame : public TQGame {
public:
    // The entity id is what GetGameEntityID later returns, so tests give each game its own number
    // to tell them apart.
    explicit FakeGame(CallLog& log, uint64_t entityId = 0) : m_log(log) { InitWithEntity(entityId, 0); }
    bool RefreshArrangement() override { return true; }
    bool PrepareSession() override { return false; }
    void OnPlayerProfileReloaded(int32_t) override {}
    bool Start() override { return true; }
    void Pause() override {}
    void Resume() override {}
    bool Init() override { return true; }
    void ReadPlaybackSettings() override {}
    // Logged under its own name, apart from UpdatePresentation, so a test can tell which of the
    // two a built-in called.
    void Restart() override { m_log.Add("Restart"); }
    // Reports the step as done at once, so a caller that repeats until done needs a single call.
    int32_t ResetVisuals() override { return kGameStepDone; }
    void UpdateHud() override {}
    int32_t UnloadSong() override { return kGameStepDone; }
    void UpdatePresentation() override { m_log.Add("UpdatePresentation"); }
    bool DoGameSupportSpeedOption() override { return true; }
    // The suffix tells a command with arguments from one with null: "Command 1 stream" against
    // "Command 1".
    void HandleCommand(tov::DataStream* arguments, int32_t player) override {
        m_log.Add("Command " + std::to_string(player) + (arguments != nullptr ? " stream" : ""));
    }
    bool IsMinigame() override { return minigame; }
    // May be changed in the middle of a test, which turns the same game from a song into a
    // minigame.
    bool minigame = false;

protected:
    CallLog& m_log;
};

// A split game of two fake halves.
class FakeSplitGame : public FakeGame, public ITQSplitGame {
public:
    // The whole game has id 100 and the halves have the ids passed in; all three write to the same
    // log.
    FakeSplitGame(CallLog& log, uint64_t first, uint64_t second)
        : FakeGame(log, 100), m_first(log, first), m_second(log, second) {}
    // Index 0 is the first half and any other index gives the second. The pointers are to members,
    // so they last as long as the split game.
    TQGame* GetHalfGame(int32_t index) override { return index == 0 ? &m_first : &m_second; }

private:
    FakeGame m_first;
    FakeGame m_second;
};

class FakeSession : public ITQScriptSession {
public:
    explicit FakeSession(CallLog& log) : m_log(log) {}
    TQGame* GetCurrentGame() override { return game; }
    void SetMusicManagerEntity(uint64_t id) override { musicManager = id; }
    uint64_t GetMusicManagerEntity() override { return musicManager; }
    // Only logs the type: no game is made, and the current game stays what the test set.
    void CreateGame(const char* type) override { m_log.Add(std::string("CreateGame ") + type); }
    // Does not change what IsPaused answers; a test sets that field itself.
    void Pause() override { m_log.Add("Pause"); }
    bool IsPaused() override { return paused; }
    void SetMarkerStyle(int32_t word) override { marker = word; }
    int32_t GetMarkerStyle() override { return marker; }
    void SetEntityShown(uint64_t id, bool shown) override {
        m_log.Add("Shown " + std::to_string(id) + (shown ? " true" : " false"));
    }
    double GetMasterTime() override { return masterTime; }
    bool IsSimpleUnitTest() override { return simpleTest; }
    bool IsAdvancedUnitTest() override { return advancedTest; }
    // False means there is no entry, and the value is left as it was. An entry holding false
    // returns true with the value false, so the two cases stay apart.
    bool ReadSecondEntityBool(uint32_t id, bool& value) override {
        auto found = secondEntityBools.find(id);
        if (found == secondEntityBools.end()) return false;
        value = found->second;
        return true;
    }
    bool IsGameRunning() override { return gameRunning; }
    void SetBackgroundMusicAllowed(bool allowed) override { backgroundMusic = allowed; }
    bool IsBackgroundMusicAllowed() override { return backgroundMusic; }
    // Answers only for games the test listed as song games; for others, null included unless
    // listed, both flags stay untouched.
    bool ReadJudgeFlags(TQGame* g, bool& inWindow, bool& lastHit) override {
        if (songGames.count(g) == 0) return false;
        inWindow = judgeInWindow;
        lastHit = judgeLastHit;
        return true;
    }
    int32_t GetPlayState(TQGame* g) override { return songGames.count(g) != 0 ? playState : -1; }
    int32_t RunTuningStep(TQGame* g) override {
        // Looked up before the map is indexed below, because indexing with an unknown game would
        // insert it and make it a song game from then on. It also keeps an unlisted null from
        // being used for the entity id.
        if (songGames.count(g) == 0) return -1;
        m_log.Add("Tuning " + std::to_string(g->GetGameEntityID()));
        return songGames[g];
    }
    // A listed game with entity id 6 has six strings, and an unlisted one has none.
    int32_t GetStringCount(TQGame* g) override {
        return songGames.count(g) != 0 ? static_cast<int32_t>(g->GetGameEntityID()) : 0;
    }
    tov::utf8string GetSongToneName(TQGame* g) override {
        return songGames.count(g) != 0 ? songTone : tov::utf8string();
    }

    // A plain pointer that the session does not own; null means no current game. The test keeps
    // the game alive while built-ins run.
    TQGame* game = nullptr;
    uint64_t musicManager = 0;
    bool paused = false;
    int32_t marker = -1;
    double masterTime = 0.0;
    bool simpleTest = false;
    bool advancedTest = false;
    bool gameRunning = false;
    std::map<uint32_t, bool> secondEntityBools;
    bool backgroundMusic = true;
    // Song games with what their tuning step answers; the string count of
    // a song game is its entity id.
    std::map<TQGame*, int32_t> songGames;
    bool judgeInWindow = false;
    bool judgeLastHit = true;
    int32_t playState = 9;
    tov::utf8string songTone;

private:
    CallLog& m_log;
};

class FakeOptions : public ITQScriptOptions {
public:
    bool ReadBool(int32_t player, const char* name, bool& value) override {
        // Noted before the lookup, so a failed read counts too. ReadString and GetGuitarClass add
        // nothing here.
        queried.push_back(player);
        // The name becomes a std::string in the key, so it is matched by its characters and not by
        // its address.
        auto found = bools.find({player, name});
        if (found == bools.end()) return false;
        value = found->second;
        return true;
    }
    bool ReadString(int32_t player, const char* name, tov::utf8string& value) override {
        auto found = texts.find({player, name});
        if (found == texts.end()) return false;
        value = found->second.c_str();
        return true;
    }
    // A player without an entry gets class 1.
    int32_t GetGuitarClass(int32_t player) override {
        auto found = classes.find(player);
        return found != classes.end() ? found->second : 1;
    }
    std::map<std::pair<int32_t, std::string>, bool> bools;
    std::map<std::pair<int32_t, std::string>, std::string> texts;
    std::map<int32_t, int32_t> classes;
    std::vector<int32_t> queried;
};

class FakeSound : public ITQScriptSound {
public:
    explicit FakeSound(CallLog& log) : m_log(log) {}
    bool PostEvent(const char* name) override {
        m_log.Add(std::string("Post ") + name);
        return true;
    }
    // std::to_string writes six decimals, so an expected entry for 0.5 ends in "0.500000".
    void SetParameter(const char* name, float value) override {
        m_log.Add(std::string("Parameter ") + name + " " + std::to_string(value));
    }
    void SetMasterVolume(float volume) override { m_log.Add("Master " + std::to_string(volume)); }

private:
    CallLog& m_log;
};

class FakeTones : public ITQScriptTones {
public:
    explicit FakeTones(CallLog& log) : m_log(log) {}
    // The slot becomes active even when activates is false, so a refusal shows in the return value
    // alone. Activating by name leaves the slot as it was.
    bool ActivateBySlot(uint32_t player, uint32_t slot) override {
        m_log.Add("Slot " + std::to_string(player) + " " + std::to_string(slot));
        activeSlot = static_cast<int32_t>(slot);
        return activates;
    }
    bool ActivateByName(uint32_t player, const tov::utf8string& name) override {
        m_log.Add("Name " + std::to_string(player) + " " + name.c_str());
        return activates;
    }
    int32_t GetMultiplayerMode() override { return mode; }
    // Not logged, unlike ClearMultiplayerValues, so a test checks the mode field after this call.
    void SetMultiplayerMode(int32_t value) override { mode = value; }
    void ClearMultiplayerValues() override {
        mode = 0;
        m_log.Add("ClearMultiplayer");
    }
    void ResetMultiplayerPairs() override { m_log.Add("ResetPairs"); }
    // One active slot stands for all players; it is -1 until a slot is activated.
    int32_t GetActiveSlot(int32_t) override { return activeSlot; }
    // Slot 1 alone has a name; the empty text for the others lets a test reach the case without
    // one.
    tov::utf8string GetSlotDisplayName(uint32_t, int32_t slot) override {
        return slot == 1 ? tov::utf8string("Crunchy") : tov::utf8string();
    }
    // Knows a single key. For any other it returns false and leaves the name as it was.
    bool FindPresetName(const tov::utf8string& key, tov::utf8string& name) override {
        if (key != "Emulated_Bass") return false;
        name = "Emulated Bass";
        return true;
    }
    void ShowPopup(const tov::utf8string& text, int32_t slot, const tov::utf8string& name) override {
        m_log.Add(std::string("Popup ") + text.c_str() + " " + std::to_string(slot) + " " + name.c_str());
    }
    tov::utf8string LocalizeActivated() override { return tov::utf8string("ACTIVATED"); }

    bool activates = true;
    int32_t mode = 0;
    int32_t activeSlot = -1;

private:
    CallLog& m_log;
};

class FakeScene : public ITQScriptSceneServices {
public:
    explicit FakeScene(CallLog& log) : m_log(log) {}
    void SendKeyToMovie(uint64_t id, uint32_t key, bool down) override {
        m_log.Add("Key " + std::to_string(id) + " " + std::to_string(key) + (down ? " down" : " up"));
    }
    // Keeps the address, not a copy, so a test can check that it is the registered object. It may
    // be read only while that object lives. The movie view is ignored.
    void AttachDatabaseBridge(const uikit::Value& object, uikit::MovieView*) override { attached.push_back(&object); }
    bool IsPreloadFinished() override { return preloadFinished; }
    // Logs and reports success without touching preloadFinished; that field changes only through
    // SetPreloadFinished or the test.
    bool ClearPreloadStepFlag() override {
        m_log.Add("ClearPreloadStep");
        return true;
    }
    void SetPreloadFinished(bool finished) override { preloadFinished = finished; }

    std::vector<const uikit::Value*> attached;
    bool preloadFinished = false;

private:
    CallLog& m_log;
};

class FakeApplication : public ITQScriptApplication {
public:
    explicit FakeApplication(CallLog& log) : m_log(log) {}
    void RequestShutdown() override { m_log.Add("Shutdown"); }
    void EnableContentScan(bool on) override { m_log.Add(on ? "Scan on" : "Scan off"); }
    int32_t GetRegion() override { return region; }
    bool HasDisplay() override { return display; }
    bool OpenInBrowser(const char* url) override {
        m_log.Add(std::string("Browser ") + url);
        return true;
    }
    // The script's text goes into the same log as the other calls, so a test sees where it fell
    // among them.
    void Log(const char* text) override { m_log.Add(std::string("Log ") + text); }

    int32_t region = 0;
    bool display = true;

private:
    CallLog& m_log;
};

// Detection over readings the test sets per host.
class FakeDetection : public ITQScriptDetection {
public:
    explicit FakeDetection(CallLog& log) : m_log(log) {}
    // Indexes the array directly, so the slot must be 0 to 3.
    int32_t GetInputCode(int32_t slot) override { return codes[slot]; }
    // A host without an entry returns false and leaves the reading unchanged, so a test makes a
    // missing detector by setting nothing.
    bool Read(int32_t host, TQDetectorReading& reading) override {
        auto found = readings.find(host);
        if (found == readings.end()) return false;
        reading = found->second;
        return true;
    }
    void SetUsePrecisionTuner(int32_t host, bool on) override {
        m_log.Add("Precision " + std::to_string(host) + (on ? " on" : " off"));
    }
    void StartCalibration(int32_t host) override { m_log.Add("Calibrate " + std::to_string(host)); }
    // Writes the six notes in array order and then the mode: host 0 with notes 0 2 2 1 0 0 and
    // mode 1 gives "Chord 0 0 2 2 1 0 0 mode 1". It reports a match in each case.
    bool MatchChord(int32_t host, const int32_t notes[6], int32_t mode) override {
        std::string call = "Chord " + std::to_string(host);
        for (int i = 0; i < 6; ++i) call += " " + std::to_string(notes[i]);
        m_log.Add(call + " mode " + std::to_string(mode));
        return true;
    }
    // The answer is fixed, so a test learns from the entry which count and start were passed, in
    // that order after the host.
    float AverageVolume(int32_t host, int32_t count, int32_t start) override {
        m_log.Add("AverageVolume " + std::to_string(host) + " " + std::to_string(count) + " " +
                  std::to_string(start));
        return -30.0f;
    }
    // Ignores its inputs and copies the three numbers set by the test; the caller's array must
    // have room for three.
    void CountChordPeaks(int32_t, const int32_t*, float, int32_t counts[3]) override {
        for (int i = 0; i < 3; ++i) counts[i] = peakCounts[i];
    }

    int32_t codes[4] = {5, 5, 5, 5};
    std::map<int32_t, TQDetectorReading> readings;
    int32_t peakCounts[3] = {0, 0, 0};

private:
    CallLog& m_log;
};

// The fakes above in place of the session and its neighbours; the rest of
// the world stays the null objects.
class FakeWorld : public TQScriptWorld {
public:
    FakeWorld()
        : session(new FakeSession(log)),
          scene(new FakeScene(log)),
          application(new FakeApplication(log)),
          detection(new FakeDetection(log)),
          options(new FakeOptions()),
          sound(new FakeSound(log)),
          tones(new FakeTones(log)) {
        // Each reset hands a fake to the base's owning pointer, while the public pointer of the
        // same name stays for tests to set up and read. Tests must not delete these. The
        // progression is not replaced here; a world that needs one adds it after this constructor.
        m_detection.reset(detection);
        m_options.reset(options);
        m_sound.reset(sound);
        m_tones.reset(tones);
        m_session.reset(session);
        m_scene.reset(scene);
        m_application.reset(application);
    }

    // Declared first, because members are built in order of declaration and each fake that logs
    // takes a reference to it. It is destroyed before the base's pointers release the fakes, so no
    // fake may log from its destructor.
    CallLog log;
    FakeSession* session;
    FakeScene* scene;
    FakeApplication* application;
    FakeDetection* detection;
    FakeOptions* options;
    FakeSound* sound;
    FakeTones* tones;
};

// Installs a world for the test's life.
class InstalledWorld {
public:
    // Installing returns the world that was there before, and the destructor puts it back. Nested
    // installs must therefore end in reverse order, as scopes do.
    explicit InstalledWorld(TQScriptWorld& world) : m_previous(TQInstallScriptWorld(&world)) {}
    ~InstalledWorld() { TQInstallScriptWorld(m_previous); }

private:
    TQScriptWorld* m_previous;
};

// The row of a family by name; fails the test when missing.
const TQBuiltinSpec& FindRow(TQBuiltinFamily family, const char* name);

// Calls the row's body as the trampoline would: the given arguments, the
// defaults for the positions left out.
TQScriptCall CallBody(TQScriptWorld& world, const TQBuiltinSpec& row,
                      std::vector<TQScriptValue> args);
// These makers each fill the field for their kind and leave the rest at its defaults; Text fills
// both text fields. A body that reads the wrong field then sees a default.
TQScriptValue Integer(int64_t value);
TQScriptValue Number(double value);
TQScriptValue Boolean(bool value);
TQScriptValue Text(const char* value);
TQScriptValue Vector(float x, float y, float z = 0.0f);

// A Lua state with the game's script module open and a world installed.
class LuaModule {
public:
    // The world is installed and not copied, so it must outlive the module.
    explicit LuaModule(TQScriptWorld& world);
    ~LuaModule();
    // Still owned by the module, which closes it on destruction; callers must not close it.
    lua_State* state() const { return m_state; }
    // Runs a chunk; empty when it ran, else the error message.
    std::string Run(const char* chunk);

private:
    // Must stay declared before the state: the world is then installed before the state is made,
    // and it is put back only after the destructor has closed the state, so finalizers run by
    // lua_close still find it.
    InstalledWorld m_world;
    lua_State* m_state;
};

}  // namespace scripttest
