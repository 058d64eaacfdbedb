// The song game around the song: visuals reset, the scene's steps, loading
// completed, presentations, tuning, the song intro, the feature intro, the
// HUD menu, the venue, the vocals hand-off, beat markers, marker gems and
// unloading, each against recording ports; and the entity helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/play/ArrangementProgress.h"
#include "game/play/EntityHelpers.h"
#include "game/play/NoteGem.h"
#include "game/play/RefObject.h"
#include "game/play/SongData.h"
#include "game/play/SongDirectory.h"
#include "game/play/SongGame.h"
#include "game/play/TunerString.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tools/songgen/SongGenerator.h"
#include "tools/songgen/TestPlaySession.h"
#include "tov/Streams/DataStream.h"

namespace songscene {

using Key = std::pair<int, uint32_t>;
// Builds the map key of a property. The enum is cast to int so that the pair orders in a std::map,
// and because the entity is part of the key, the same id on two entities makes two separate
// entries.
Key K(TQScriptEntity entity, uint32_t id) {
    return {static_cast<int>(entity), id};
}

// Pads to eight upper-case digits, so 1011 becomes 0x000003F3. Expected log lines must be spelled
// in exactly this form, since they are compared as whole strings.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

// Every port of the song game; the calls of the presentation land in one
// log, in order, and the properties in maps by entity.
class Recorder : public ITQSongScripts,
                 public ITQHighway,
                 public ITQCameraDirector,
                 public ITQVenue,
                 public ITQHud,
                 public ITQModeCompanions,
                 public ITQTunerStringWorld {
public:
    // Hands out the same object for all seven ports. That is what puts calls to the highway, the
    // camera and the HUD into one log and lets a test check their order against each other.
    TQSongGamePorts Ports() {
        TQSongGamePorts ports;
        ports.scripts = this;
        ports.highway = this;
        ports.camera = this;
        ports.venue = this;
        ports.hud = this;
        ports.companions = this;
        ports.tunerStrings = this;
        return ports;
    }
    void Log(const std::string& line) { log.push_back(line); }
    // Matches a whole line, not a part of it, so the expected text must include the arguments the
    // port writes after the name.
    bool Has(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // Position of the first line, -1 when absent.
    int IndexOf(const std::string& line) const {
        // Only the first occurrence counts. A test that cares about a later one clears the log
        // before the step it examines.
        auto found = std::find(log.begin(), log.end(), line);
        return found == log.end() ? -1 : static_cast<int>(found - log.begin());
    }

    // ---- Scripts
    bool HasEntity(TQScriptEntity entity) override {
        // Only the music manager can be missing, by hasManager; the other script entities are
        // reported as present.
        return entity != TQScriptEntity::kMusicManager || hasManager;
    }
    void SendGameEvent(const char* name) override { Log(std::string("event ") + name); }
    // The numeric argument is left out of the log. The text follows after a space, and only when
    // it is not null, so an event without text logs just its name.
    void SendEvent(const char* name, const int32_t*, const char* text) override {
        Log(std::string("event ") + name + (text != nullptr ? std::string(" ") + text : ""));
    }
    // This read and its siblings fail when the test has stored nothing under the key and then
    // leave the value untouched. A test can thus drive the game's own defaults simply by not
    // filling a map.
    bool ReadBool(TQScriptEntity e, uint32_t id, bool& value) override {
        return Read(bools, K(e, id), value);
    }
    bool ReadInt(TQScriptEntity e, uint32_t id, int32_t& value) override {
        return Read(ints, K(e, id), value);
    }
    bool ReadFloat(TQScriptEntity e, uint32_t id, float& value) override {
        return Read(floats, K(e, id), value);
    }
    bool ReadText(TQScriptEntity e, uint32_t id, tov::utf8string& value) override {
        // The map keeps std::string while the port wants its own string type, so the text is read
        // into a local and converted only on success.
        std::string text;
        if (!Read(texts, K(e, id), text)) return false;
        value = text.c_str();
        return true;
    }
    bool ReadUInt16(TQScriptEntity e, uint32_t id, uint16_t& value) override {
        int32_t read = 0;
        if (!Read(ints, K(e, id), read)) return false;
        // 16-bit properties have no map of their own: they are stored in ints and narrowed here,
        // so a test sets them through ints.
        value = static_cast<uint16_t>(read);
        return true;
    }
    bool ReadEntityRef(TQScriptEntity e, uint32_t id, tun::EntityID& value) override {
        return Read(refs, K(e, id), value);
    }
    // Writes land in the same maps the reads look in. A value the game writes is therefore seen by
    // its own later reads as well as by the test, and a value from an earlier state stays until
    // something overwrites it.
    void WriteBool(TQScriptEntity e, uint32_t id, bool value) override { bools[K(e, id)] = value; }
    void WriteInt(TQScriptEntity e, uint32_t id, int32_t value) override { ints[K(e, id)] = value; }
    void WriteText(TQScriptEntity e, uint32_t id, const char* value) override {
        texts[K(e, id)] = value;
    }
    void RemoveProperty(TQScriptEntity e, uint32_t id) override {
        // Only texts are erased, but the line is logged even when there was nothing to erase, so
        // the log shows the request and the map shows the result.
        texts.erase(K(e, id));
        Log("remove " + Hex(id));
    }
    // Logs the size of the argument stream, not its contents. Tests tell the arguments apart by
    // length, such as 9 bytes for an entity id followed by a bool.
    void RunImmediateBehavior(TQScriptEntity e, uint32_t id,
                              const tov::DataStream& arguments) override {
        Log("behavior " + std::to_string(int(e)) + " " + Hex(id) + " " +
            std::to_string(arguments.GetSize()) + " bytes");
    }
    void SendEntityEvent(tun::EntityID entity, const char* name, const char* text) override {
        Log("entity " + std::to_string(entity) + " " + name + " " + (text ? text : ""));
    }
    bool IsConfigTrue(const char* path, bool defaultValue) override {
        auto found = config.find(path);
        // A path that the test has not configured falls back to the default the caller passed, not
        // to false.
        return found != config.end() ? found->second : defaultValue;
    }
    // Both clocks return the same value, and it moves only when a test sets it. Time limits can so
    // be checked at exact moments without waiting.
    double GetFrameTime() override { return now; }
    double GetMasterTime() override { return now; }
    tov::utf8string GetPlayerName(int32_t index) override { return index == 0 ? "Alice" : "Bob"; }
    void RequestModel(const char* name) override {
        // Requests for the tuner string model stay out of the log, so the request lines seen by
        // the tests are those for other models.
        if (std::string(name) == TQTunerString::kModelName) return;
        Log(std::string("request ") + name);
    }
    bool IsModelLoaded(const char* name) override { return loaded.count(name) != 0; }
    // The arrangement id is ignored: one database map, keyed by field name, answers for whichever
    // arrangement the game asks about.
    bool ReadArrangementText(const tov::ID128&, const char* field,
                             tov::utf8string& value) override {
        return Read(database, std::string(field), value);
    }
    bool ReadArrangementNumber(const tov::ID128&, const char* field, double& value) override {
        return Read(numbers, std::string(field), value);
    }
    void ApplyPlayerSettings(TQArrangementProgress&, const tov::ID128&) override {
        Log("player settings");
    }
    void SendDatabaseMessage(const char* channel, const char* message) override {
        Log(std::string("message ") + channel + " " + message);
    }
    bool ReadTransientText(const char* name, tov::utf8string& value) override {
        return Read(transient, std::string(name), value);
    }
    void WriteTransientText(const char* name, const char* value) override {
        transient[name] = value;
    }
    void SetRichPresenceText(const char* text) override { Log(std::string("presence ") + text); }
    int32_t CountStatisticsEntries(int32_t player, int32_t guitarClass) override {
        // The question is logged with its player and class, while the same count is returned for
        // each of them. The test checks through the log that the right pair was asked for.
        Log("statistics of player " + std::to_string(player) + " class " +
            std::to_string(guitarClass));
        return statistics;
    }
    void Unlock(const char* key) override { Log(std::string("unlock ") + key); }
    void AskTimelineCommit(int32_t player, int32_t guitarClass) override {
        Log("timeline commit of player " + std::to_string(player) + " class " +
            std::to_string(guitarClass));
    }
    void StepOnlinePlayer() override { Log("online step"); }

    // ---- Highway
    bool StepLoading() override { return loadingSteps-- > 0; }
    TQInstrumentRecord GetInstrument() override { return instrument; }
    bool IsLeftHanded() override { return leftHanded; }
    int32_t GetStringCount() override { return strings; }
    void NeedSetUp() override { Log("highway set-up"); }
    void ShowGameplayParts(uint32_t mask, float time, bool shown) override {
        // The time is cut to whole seconds in the log, so 0.5 would read as 0.
        Log("parts " + Hex(mask) + " " + std::to_string(int(time)) + (shown ? " on" : " off"));
    }
    void ShowLanes() override { Log("lanes shown"); }
    void SetLanesFlag(bool on) override { Log(std::string("lanes flag ") + (on ? "on" : "off")); }
    void Unload() override { Log("highway unload"); }
    void AttachToInstrument() override { Log("attach instrument"); }
    void AttachCameraEntity() override { Log("attach camera"); }
    // Kept as a list instead of a log line, so the test can compare the floats themselves and the
    // ordered log is not disturbed.
    void SetPresentationValues(float a, float b, float c) override { presentation = {a, b, c}; }
    void SetModelSet(const std::vector<tov::utf8string>& models) override {
        Log("model set " + std::to_string(models.size()));
    }
    bool HasStrings() override { return highwayStrings; }
    void PrepareStringLayer() override { Log("string layer prepared"); }
    void ResetStringLayerForPlay() override { Log("string layer reset"); }
    void StepStrings() override { Log("strings step"); }
    void ShowHudParts(bool shown) override {
        Log(std::string("hud parts ") + (shown ? "on" : "off"));
    }
    void ClearLanes() override { Log("lanes cleared"); }
    // Keeps the model and the beat's time in the order of the calls and reports success, so the
    // caller may treat the beat as spawned.
    bool SpawnBeatMarker(uint32_t model, const TQChartBeat& beat) override {
        markers.emplace_back(model, beat.time);
        return true;
    }
    bool AttachMarkerGem(TQGem& gem, uint32_t model, int32_t value, const TQChartNote*, float first,
                         float) override {
        // Refuses before the gem is initialised or anything is logged. This is the case in which
        // SpawnMarkerGem must give up its gem and return null.
        if (!gemEntity) return false;
        // The gem is set up with the time it was spawned for, as a gem that got its entity.
        gem.InitOther(first, -0.1f, 0.1f);
        Log("marker gem " + Hex(model) + " " + std::to_string(value));
        return true;
    }

    // ---- Camera
    void SendBehavior(uint32_t id) override { Log("camera " + Hex(id)); }
    void SetShown(bool shown) override {
        Log(std::string("camera ") + (shown ? "shown" : "hidden"));
    }
    bool IsCameraReady() override { return cameraReady; }
    void Reset() override { Log("camera reset"); }
    tov::utf8string GetCameraKind() override { return cameraKind.c_str(); }
    void UpdateTarget() override { Log("camera target"); }
    void ClearFlags() override { Log("camera flags cleared"); }
    bool HasEntity() override { return cameraEntity; }
    tov::utf8string GetCameraName() override { return cameraName.c_str(); }
    void SwitchToCamera(const char* name) override {
        // Remembers the new name, so that GetCameraName answers with it from now on. The game can
        // then see that the wanted camera is already in place and does not switch a second time.
        cameraName = name;
        Log(std::string("camera switch ") + name);
    }
    void SwitchToScripted(uint16_t player) override {
        Log("camera scripted " + std::to_string(player));
    }

    // ---- Venue
    bool HasCrowd() override { return crowd; }
    // Kept apart from crowd, so a test can have a crowd that exists but does not become ready, as
    // the five-second wait needs.
    bool IsCrowdReady() override { return crowdReady; }
    void StartCrowd() override { Log("crowd start"); }
    void FadePostEffects(float time, bool in) override {
        Log("post effects " + std::to_string(int(time)) + (in ? " in" : " out"));
    }
    void RestartClipFade() override { Log("clip fade restart"); }
    void SetSceneBackground(const float (&rgba)[4]) override {
        background = {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    void BindReactionEntities(tun::EntityID a, tun::EntityID b) override {
        Log("bind " + std::to_string(a) + " " + std::to_string(b));
    }
    void SetClipFadeActive(bool) override { Log("clip fade active"); }
    void RestoreRenderValues() override { Log("render values restored"); }
    void ResetCrowdLights() override { Log("crowd lights reset"); }
    void ResetPostEffects() override { Log("post effects reset"); }
    void ResetClipFade() override { Log("clip fade reset"); }
    // Answers from the same flag as HasCrowd: for the recorder a crowd that exists is also active.
    bool IsCrowdActive() override { return crowd; }
    void SetCrowdState(int32_t state, float transition) override {
        Log("crowd state " + std::to_string(state) + " " + std::to_string(int(transition)));
    }
    void SetCrowdPlaying(bool) override { Log("crowd playing"); }
    void SetCrowdPresenting(bool on) override {
        Log(std::string("crowd presenting ") + (on ? "on" : "off"));
    }
    void ReleasePostEffectEntities() override { Log("post effect entities released"); }
    void StopVocalsBanner() override { Log("vocals banner stopped"); }

    // ---- HUD
    void SetHidden(bool hidden) override {
        Log(std::string("hud ") + (hidden ? "hidden" : "shown"));
    }

    // ---- Companions
    void SetVocalsAsset(const char* id) override { Log(std::string("vocals asset ") + id); }
    bool HasVocals() override { return vocals; }
    void StartVocalsLoad() override { Log("vocals load"); }
    bool AreVocalsLoaded() override { return vocalsLoaded; }
    void TakeVocalsData() override { Log("vocals take"); }
    void PrepareVocals() override { Log("vocals prepare"); }
    // Shares its flag with HasVocals, so a test turns the vocals on for loading and for play with
    // one assignment.
    bool IsVocalsActive() override { return vocals; }
    void SetVocalsMuted(bool muted) override {
        Log(std::string("vocals muted ") + (muted ? "yes" : "no"));
    }
    void ApplyVocalsMute() override { Log("vocals mute applied"); }
    void UnloadVocals() override { Log("vocals unload"); }
    void StoreVocalsResults() override { Log("vocals results"); }
    // std::to_string prints a float with six decimals, which is why the tests look for "feedback
    // 2.000000".
    void ResetFeedback(float delay) override { Log("feedback " + std::to_string(delay)); }
    void BuildSections(const TQSongData&) override { Log("sections built"); }
    bool IsTimelineOn() override { return timeline; }
    void ClearHints() override { Log("feedback cleared"); }
    // Reports that there is nothing more to present, so a presentation state does not hold the
    // game back.
    bool StepPresentation(TQPresentation) override { return false; }

    // ---- Tuner strings' world
    bool HasModel(const char*) override { return tunerModel; }
    // Counts up before returning. Starting from 100, the first entity is 101 and six strings get
    // 101 to 106, the numbers the tuning test looks for.
    tun::EntityID SpawnEntity(uint32_t) override { return ++lastEntity; }
    void DespawnEntity(tun::EntityID entity) override {
        Log("tuner string gone " + std::to_string(entity));
    }
    // An overload of the script port's WriteInt, told apart by the type of the entity. It gathers
    // the low and the high note of a string into one pair, in whichever order they are written;
    // other ids are ignored.
    void WriteInt(tun::EntityID entity, uint32_t id, int32_t value) override {
        if (id == TQTunerString::kLowNoteProperty) windows[entity].first = value;
        if (id == TQTunerString::kHighNoteProperty) windows[entity].second = value;
    }
    // Returns true for each id but fills in a value for just two of them. Visibility is fixed to
    // true, while tunerOperational lets a test hold the strings back.
    bool ReadBool(tun::EntityID, uint32_t id, bool& value) override {
        if (id == TQTunerString::kOperationalProperty) value = tunerOperational;
        if (id == TQTunerString::kVisibleProperty) value = true;
        return true;
    }
    void SendEvent(tun::EntityID entity, const char* name) override {
        Log("tuner string " + std::to_string(entity) + " " + name);
    }

    // Tests often clear this after their preparation, so that only the calls of the step under
    // test remain and whole lists can be compared.
    std::vector<std::string> log;
    std::map<Key, bool> bools;
    std::map<Key, int32_t> ints;
    std::map<Key, float> floats;
    std::map<Key, std::string> texts;
    std::map<Key, tun::EntityID> refs;
    std::map<std::string, tov::utf8string> database;
    std::map<std::string, double> numbers;
    std::map<std::string, tov::utf8string> transient;
    std::map<std::string, bool> config;
    std::set<std::string> loaded;
    std::map<tun::EntityID, std::pair<int32_t, int32_t>> windows;
    // Model and beat time of each spawned marker, in the order of the calls.
    std::vector<std::pair<uint32_t, float>> markers;
    std::vector<float> presentation;
    std::vector<float> background;
    TQInstrumentRecord instrument;
    std::string cameraKind;
    // Differs from the name the tuning test asks for, so that the first comparison there leads to
    // a switch.
    std::string cameraName = "Stage";
    double now = 0.0;
    // Number of StepLoading calls that still report busy. It is decremented after the comparison,
    // so 2 gives true, true and then false; going below zero keeps the answer false.
    int loadingSteps = 0;
    int32_t statistics = 0;
    int32_t strings = 6;
    tun::EntityID lastEntity = 100;
    bool hasManager = true;
    bool leftHanded = false;
    bool highwayStrings = true;
    bool gemEntity = true;
    bool cameraReady = true;
    bool cameraEntity = true;
    bool crowd = false;
    bool crowdReady = false;
    bool vocals = false;
    bool vocalsLoaded = true;
    bool timeline = false;
    bool tunerModel = true;
    // Starts as true so that scenes run through; a test clears it to keep the scene waiting for
    // the strings.
    bool tunerOperational = true;

private:
    // Shared lookup of the Read functions. A missing key returns false and does not create an
    // entry, which operator[] would do, and the caller's value is written only when the key
    // exists.
    template <typename Map, typename Value>
    static bool Read(const Map& map, const typename Map::key_type& key, Value& value) {
        auto found = map.find(key);
        if (found == map.end()) return false;
        value = found->second;
        return true;
    }
};

// A mode that asks for models with its scene.
class PreloadingGame : public TQGame_PlaySong {
public:
    // The list is empty unless a test fills it, so by default the scene has no models of the mode
    // to wait for.
    std::vector<tov::utf8string> GetPreloadModels() override { return models; }
    std::vector<tov::utf8string> models;
};

// Gives an equal id on each call, so the record is inserted under the same id that the game is
// later told to load.
tov::ID128 ArrangementId() {
    tov::ID128 id;
    id.bytes[0] = 0x64;
    id.bytes[15] = 0x03;
    return id;
}

// Written on the game entity: true when the HUD menu is hidden, false when it is shown.
constexpr uint32_t kGameHudHidden = 0xC8932E20;
// The counterpart on the second entity; the two are set and cleared together.
constexpr uint32_t kSecondHudHidden = 0x6C5D34EC;
// A request the scripts leave on the second entity. When it is true, entering the game state hides
// the HUD before OnGameStart is sent.
constexpr uint32_t kSecondHudHideRequest = 0x7F087B79;
// Run on the game entity during loading completed, before OnLoadingCompletedEnd.
constexpr uint32_t kLoadingDoneBehavior = 0xCAD00509;
// With a 0 stored here on the game entity, the loading-done behavior is not run; with no value
// stored it is.
constexpr uint32_t kGameLevelHoldsBack = 0xC79BAEC6;

// A directory with one generated arrangement, a game on the recorder that
// has loaded it, and the player already tuned.
class SongGameScene : public ::testing::Test {
protected:
    // The order matters: the session must know the directory, the record must be in it, and the
    // game must have its ports and its id before LoadArrangement, which LoadSongData then builds
    // on.
    SongGameScene() : directory(new TQSongDirectory(nullptr)) {
        session.directory = directory.Get();
        songgen::SongSettings settings;
        settings.bars = 4;
        TQArrangementInfo record;
        record.persistentId = ArrangementId();
        record.chartData = songgen::GenerateSong(settings).chart;
        // The value that entering the song state is later expected to pass to the venue as the
        // crowd state.
        record.crowdState = 3;
        directory->InsertRecord(record.persistentId, record);
        // Tests that are about tuning overwrite this with false.
        ports.bools[K(TQScriptEntity::kGame, songprops::kTuningFinished)] = true;
        game.SetPorts(ports.Ports());
        game.SetArrangementId(ArrangementId());
        // EXPECT and not ASSERT, because the fatal checks of GoogleTest return from the function
        // and cannot be used in a constructor.
        EXPECT_TRUE(game.LoadArrangement());
        game.LoadSongData();
    }

    bool TickUntil(uint16_t state, int limit = 100) {
        // The state is checked before each tick, so a game that is already there is not ticked at
        // all, and at most limit ticks are made.
        for (int i = 0; i < limit && game.GetCurrentState() != state; ++i) game.Tick();
        return game.GetCurrentState() == state;
    }
    // Ticks until the scene step; the number of ticks it took, -1 past the limit.
    int TicksToSceneStep(int step, int limit = 100) {
        // The check comes before the tick, so the result is the number of ticks made: 0 when the
        // step is already reached. With a limit of 5 there are five checks, each followed by a
        // tick.
        for (int i = 0; i < limit; ++i) {
            // The step number is only taken as an answer while the game is in the scene state, so
            // a number left from elsewhere does not count.
            if (game.GetCurrentState() == kPlayStateScene && game.GetSceneStep() == step) return i;
            game.Tick();
        }
        return -1;
    }
    // Log lines from the first with the prefix on.
    std::vector<std::string> From(const std::string& first) const {
        // The line must match as a whole. When it is absent the result is empty, so a comparison
        // with an expected list fails instead of reading before the start of the log.
        const int start = ports.IndexOf(first);
        if (start < 0) return {};
        return std::vector<std::string>(ports.log.begin() + start, ports.log.end());
    }

    // Members are destroyed in reverse order: the game goes first, while the recorder, the
    // directory and the session it was connected to still exist. Keep the game last.
    songgen::TestPlaySession session;
    tov::SmartPointer<TQSongDirectory> directory;
    Recorder ports;
    PreloadingGame game;
};

//===--- visuals reset ---------------------------------------------------===//

TEST_F(SongGameScene, ResetVisualsReadsTheHighwayValuesAndResetsTheFeedbackQueue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The "not finite" case stores values whose reads succeed, so its defaults have to come from a
    // check of the value. The "no music manager" case leaves good values in the map, and these
    // must not be used.
    const struct {
        const char* name;
        bool manager;
        bool written;
        float a, b;
        float wantA, wantB;
    } cases[] = {
        {"values of the music manager", true, true, 6.0f, 0.5f, 6.0f, 0.5f},
        {"no values: defaults", true, false, 0.0f, 0.0f, 4.0f, 1.0f},
        {"not finite: defaults", true, true, nan, std::numeric_limits<float>::infinity(), 4.0f,
         1.0f},
        {"no music manager", false, true, 6.0f, 0.5f, 4.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new game for each case, so that values taken over in one case cannot pass for the
        // result of the next.
        PreloadingGame fresh;
        ports.log.clear();
        ports.hasManager = c.manager;
        ports.floats.clear();
        if (c.written) {
            ports.floats[K(TQScriptEntity::kMusicManager, 0xD68D177D)] = c.a;
            ports.floats[K(TQScriptEntity::kMusicManager, 0x987B3DF8)] = c.b;
        }
        fresh.SetPorts(ports.Ports());
        EXPECT_EQ(fresh.ResetVisuals(), kGameStepDone);
        EXPECT_EQ(fresh.GetHighwayValueA(), c.wantA);
        EXPECT_EQ(fresh.GetHighwayValueB(), c.wantB);
        EXPECT_EQ(fresh.GetHighwayValueC(), c.wantA) << "C starts as A";
        EXPECT_TRUE(ports.Has("camera flags cleared"));
        EXPECT_TRUE(ports.Has("highway set-up"));
        EXPECT_TRUE(ports.Has("feedback 2.000000"));
    }
}

//===--- scene -----------------------------------------------------------===//

TEST_F(SongGameScene, TheSceneStepsRunInOrderAndWaitForTheModelsAndTheTunerStrings) {
    // Scene step 5 has to wait until both names are in loaded; the test adds them only after it
    // has seen the wait.
    game.models = {"ModelA", "ModelB"};
    ports.instrument.guitarClass = 2;
    ports.instrument.guitarSimulated = true;
    ports.loadingSteps = 2;
    // Holds the game in scene step 6 later on, when the models are already in.
    ports.tunerOperational = false;
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(TickUntil(kPlayStateScene));
    EXPECT_EQ(ports.background, (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
    // These are the values the game passes on by default, since the test stores none for them.
    EXPECT_EQ(ports.presentation, (std::vector<float>{2.0f, 0.5f, 3.0f}));
    // The first two ticks find the highway busy, the third gets false and ends step 0, which makes
    // three ticks.
    EXPECT_EQ(TicksToSceneStep(1), 3) << "two busy loading steps, then step 0 ends";
    // A bass played on a guitar: a bass class, the standard kind.
    EXPECT_EQ(ports.texts[K(TQScriptEntity::kGame, 0x471B80E2)], "Bass");
    EXPECT_EQ(ports.texts[K(TQScriptEntity::kGame, 0xAD0E1A8A)], "Standard");
    // From step 1 to step 5 is one tick each, as nothing in between has to be waited for without a
    // crowd.
    EXPECT_EQ(TicksToSceneStep(5), 4);
    EXPECT_TRUE(ports.Has("attach instrument"));
    EXPECT_TRUE(ports.Has("attach camera"));
    EXPECT_TRUE(ports.Has("model set 2"));
    EXPECT_TRUE(ports.Has("request ModelA"));
    EXPECT_TRUE(ports.Has("request ModelB"));
    // Five more ticks do not leave step 5. The helper returns -1 because the step was not reached,
    // not because the scene ended.
    EXPECT_EQ(TicksToSceneStep(6, 5), -1) << "the models are not in";
    ports.loaded = {"ModelA", "ModelB"};
    EXPECT_EQ(TicksToSceneStep(6), 1);
    // More ticks than the step would need by itself, to show that it waits for the strings and
    // does not just take a while.
    for (int i = 0; i < 5; ++i) game.Tick();
    EXPECT_EQ(game.GetSceneStep(), 6) << "the tuner strings are not operational";
    // One window for each string of the highway; the recorder reports six.
    ASSERT_EQ(ports.windows.size(), 6u);
    // The map is ordered by entity id, so its first entry belongs to entity 101, the first string
    // spawned.
    EXPECT_EQ(ports.windows.begin()->second, (std::pair<int32_t, int32_t>{35, 45}))
        << "a simulated bass tunes with the guitar's windows";
    ports.tunerOperational = true;
    ASSERT_TRUE(TickUntil(kPlayStateLoadingCompleted, 3));
}

TEST_F(SongGameScene, WithoutACrowdTheSceneDoesNotWaitAndACrowdIsWaitedForAtMostFiveSeconds) {
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(TickUntil(kPlayStateScene));
    // With loadingSteps at 0, steps 0, 1 and 2 take one tick each.
    ASSERT_EQ(TicksToSceneStep(3), 3);
    EXPECT_EQ(TicksToSceneStep(4), 1) << "no crowd: step 3 passes at once";
    EXPECT_FALSE(ports.Has("crowd start"));

    // The first game has already gone past the crowd step, so the wait needs a second game with
    // its own loading. It uses the same recorder, whose log has no "crowd start" up to this point,
    // as the check above has shown.
    PreloadingGame crowded;
    ports.crowd = true;
    crowded.SetPorts(ports.Ports());
    crowded.SetArrangementId(ArrangementId());
    ASSERT_TRUE(crowded.LoadArrangement());
    crowded.LoadSongData();
    ASSERT_TRUE(crowded.Start());
    for (int i = 0; i < 20 && crowded.GetSceneStep() != 3; ++i) crowded.Tick();
    ASSERT_EQ(crowded.GetSceneStep(), 3);
    // This tick runs step 3 for the first time and starts the crowd at time 0, from which the wait
    // is measured.
    crowded.Tick();
    EXPECT_TRUE(ports.Has("crowd start"));
    // Just under the limit: 4.9 seconds have passed, so the game must stay in the step.
    ports.now = 4.9;
    crowded.Tick();
    EXPECT_EQ(crowded.GetSceneStep(), 3) << "the crowd is not ready yet";
    // The limit is inclusive. crowdReady is still false, so only the time can have let the scene
    // go on.
    ports.now = 5.0;
    crowded.Tick();
    EXPECT_EQ(crowded.GetSceneStep(), 4) << "five seconds are the limit";
}

//===--- loading completed and presentations ----------------------------===//

TEST_F(SongGameScene, LoadingCompletedLastsElevenStepsWithTheVenueCameraAndStrings) {
    // The two entities that the venue is bound to on entry; their ids reappear in the log as "bind
    // 11 12".
    ports.refs[K(TQScriptEntity::kGame, 0x6FEB845B)] = 11;
    ports.refs[K(TQScriptEntity::kGame, 0x556D1C73)] = 12;
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(TickUntil(kPlayStateScene));
    // Here the counter only bounds the loop, so that a scene that gets stuck fails the test
    // instead of hanging it.
    int steps = 0;
    while (game.GetCurrentState() != kPlayStateLoadingCompleted && steps++ < 50) game.Tick();
    // Counting starts again at 1, because the tick that changed the state also ran the first step.
    // Ten more ticks then make eleven.
    steps = 1;  // the step that entered it
    while (game.GetCurrentState() == kPlayStateLoadingCompleted && steps < 50) {
        game.Tick();
        ++steps;
    }
    EXPECT_EQ(steps, 11);
    game.Tick();  // the intro presentation has nothing to present
    const std::vector<std::string> enter = {"bind 11 12",
                                            "clip fade active",
                                            "render values restored",
                                            "camera shown",
                                            "camera target",
                                            "parts 0x000003F3 0 off",
                                            "string layer prepared",
                                            "event OnLoadingCompletedStart"};
    std::vector<std::string> seen = From("bind 11 12");
    // Only the first eight lines are compared. Taking the smaller size cuts a long log but does
    // not pad a short one with empty lines.
    seen.resize(std::min(seen.size(), enter.size()));
    EXPECT_EQ(seen, enter);
    EXPECT_TRUE(ports.Has("behavior 1 0xCAD00509 9 bytes")) << "game entity id and true";
    // The behavior has to run before the end event, as scripts that react to the event may count
    // on its effect.
    EXPECT_LT(ports.IndexOf("behavior 1 0xCAD00509 9 bytes"),
              ports.IndexOf("event OnLoadingCompletedEnd"));
    EXPECT_LT(ports.IndexOf("event OnLoadingCompletedEnd"), ports.IndexOf("crowd playing"))
        << "the intro presentation's end sets the crowd playing";
}

TEST_F(SongGameScene, AHeldLevelOrAHighwayWithoutStringsSkipsItsStep) {
    ports.ints[K(TQScriptEntity::kGame, kGameLevelHoldsBack)] = 0;
    ports.highwayStrings = false;
    ASSERT_TRUE(game.Start());
    // Getting this far shows that the steps are skipped and do not hold up the states that follow.
    ASSERT_TRUE(TickUntil(kPlayStateIntroPresentation));
    EXPECT_FALSE(ports.Has("string layer prepared"));
    // -1 means that the line is absent: the behavior was not run at all.
    EXPECT_EQ(ports.IndexOf("behavior 1 " + Hex(kLoadingDoneBehavior) + " 9 bytes"), -1);
    EXPECT_TRUE(ports.Has("event OnLoadingCompletedEnd"));
}

// Plays the parent of a split game. Requests for a state are ignored, and the halves that report
// as loaded are collected in order.
struct SplitSlots : ITQSplitParent {
    void RequestHalfState(int32_t, uint16_t) override {}
    void OnHalfLoaded(int32_t half) override { loaded.push_back(half); }
    std::vector<int32_t> loaded;
};

TEST_F(SongGameScene, AHalfOfASplitGameNamesItsPlayerAndSaysWhenItLoaded) {
    SplitSlots parent;
    // With false as the second argument the game reports itself as half 0, which the last check
    // relies on.
    game.SetSplitParent(&parent, false, nullptr);
    ports.refs[K(TQScriptEntity::kGame, 0xA12CA83C)] = 42;
    // The states are changed directly and without ticks, so the expected calls come from entering
    // and leaving states, not from their steps.
    game.ChangeState(kPlayStateScene);
    game.ChangeState(kPlayStateLoadingCompleted);
    // The name goes to the entity stored as reference 42, and "Alice" is the recorder's name for
    // player index 0.
    EXPECT_TRUE(ports.Has("entity 42 SetPlayerName Alice"));
    game.ChangeState(kPlayStateIntroPresentation);
    // Reported once in the whole sequence; a second report would make the list longer.
    EXPECT_EQ(parent.loaded, (std::vector<int32_t>{0}));
}

//===--- tuning ----------------------------------------------------------===//

TEST_F(SongGameScene, ArticulationArrangementsNeverNeedTuning) {
    // Takes back the fixture's finished flag, so that only the arrangement type can decide whether
    // tuning is needed.
    ports.bools[K(TQScriptEntity::kGame, songprops::kTuningFinished)] = false;
    for (const char* type : {"Articulation", "ArticulationBass", "Lead"}) {
        SCOPED_TRACE(type);
        game.GetChart()->arrangementType = type;
        game.ChangeState(kPlayStateTuning);
        const bool needed = ports.bools[K(TQScriptEntity::kGame, songprops::kTuningNeeded)];
        EXPECT_EQ(needed, std::string(type) == "Lead");
        // Leaves the tuning state, so that the next type enters it afresh and the decision is made
        // again.
        game.ChangeState(kPlayStateIdle);
    }
}

TEST_F(SongGameScene, TuningStartGivesThePluckingAndPicksTheCamera) {
    ports.bools[K(TQScriptEntity::kGame, songprops::kTuningFinished)] = false;
    ports.database["PluckedType"] = "Pick";
    ports.cameraKind = "ScriptedCamera";
    // Read as a 16-bit value from ints and passed on as the player of the scripted camera, hence
    // "camera scripted 2".
    ports.ints[K(TQScriptEntity::kGame, 0xBCEFD851)] = 2;
    game.ChangeState(kPlayStateTuning);
    EXPECT_EQ(ports.texts[K(TQScriptEntity::kGame, 0xC03C4B96)], "Pick");
    EXPECT_TRUE(ports.Has("camera scripted 2"));
    const std::vector<std::string> tail = {"event OnTuningStart", "clip fade restart",
                                           "camera target"};
    // Compares up to the end of the log, so it also shows that nothing is called after the camera
    // target has been updated.
    EXPECT_EQ(From("event OnTuningStart"), tail);

    // Not needed, a bot camera and no entry: the director starts over and
    // the plucking is removed.
    game.ChangeState(kPlayStateIdle);
    ports.log.clear();
    ports.database.clear();
    ports.cameraKind = "BotCamera";
    ports.bools[K(TQScriptEntity::kGame, songprops::kTuningFinished)] = true;
    game.ChangeState(kPlayStateTuning);
    // Uses count, because operator[] would create an empty entry and hide whether the property was
    // removed.
    EXPECT_EQ(ports.texts.count(K(TQScriptEntity::kGame, 0xC03C4B96)), 0u);
    EXPECT_TRUE(ports.Has("remove 0xC03C4B96"));
    EXPECT_TRUE(ports.Has("camera reset"));
    EXPECT_FALSE(ports.Has("camera scripted 1"));
}

TEST_F(SongGameScene, TuningStepsTheStringsSwitchesToTheWantedCameraAndMutesTheVocals) {
    const uint32_t finished = songprops::kTuningFinished;
    ports.bools[K(TQScriptEntity::kGame, finished)] = false;
    ports.vocals = true;
    // The tuner strings are spawned by the scene, so it is run to its end before the tuning state
    // is entered. The loop is bounded in case it gets stuck.
    game.ChangeState(kPlayStateScene);
    for (int i = 0; i < 20 && game.GetCurrentState() == kPlayStateScene; ++i) game.Tick();
    game.ChangeState(kPlayStateTuning);
    ports.log.clear();
    game.Tick();
    EXPECT_TRUE(ports.Has("strings step"));
    EXPECT_TRUE(ports.Has("tuner string 101 OnGameTick")) << "a visible string ticks";
    ports.bools[K(TQScriptEntity::kGame, finished)] = true;
    // Differs from the recorder's initial camera "Stage", so the next tick has to switch.
    ports.texts[K(TQScriptEntity::kGame, 0x3C551D82)] = "Crowd";
    // Tuning is finished but the camera is not, which keeps the game in the tuning state for one
    // more tick.
    ports.cameraReady = false;
    game.Tick();
    // The camera is hidden before the switch and shown after it, so the change itself is not seen;
    // the behavior is sent last.
    EXPECT_EQ(From("camera hidden"),
              (std::vector<std::string>{"camera hidden", "camera switch Crowd", "camera shown",
                                        "camera 0x6F7958EB"}));
    ports.cameraReady = true;
    ports.log.clear();
    game.Tick();
    EXPECT_EQ(game.GetCurrentState(), kPlayStateSongIntro);
    // Were the camera switched again, its hide line would come first. The recorder took over the
    // name "Crowd", so the game finds the wanted camera already in place.
    EXPECT_EQ(ports.log.front(), "camera 0xAF798EF1") << "the camera was not switched again";
    // Each of the six strings spawned in the scene has to be despawned when tuning ends, none left
    // over.
    for (int string = 101; string <= 106; ++string)
        EXPECT_TRUE(ports.Has("tuner string gone " + std::to_string(string)));
    // The second entity does not say the vocals are on: they are muted.
    EXPECT_TRUE(ports.Has("vocals muted yes"));
    EXPECT_TRUE(ports.Has("vocals mute applied"));
}

//===--- song intro, feature intro, HUD ----------------------------------===//

TEST_F(SongGameScene, TheSongIntroForgetsTheCrowdStateResetsTheStringsAndBuildsSections) {
    // The crowd state is only passed to a venue whose crowd is active.
    ports.crowd = true;
    game.ChangeState(kPlayStateSong);
    // State 3 comes from the arrangement's record, and 0 is the transition time, so the state
    // applies at once.
    EXPECT_TRUE(ports.Has("crowd state 3 0")) << "the record's crowd value at song start";
    EXPECT_EQ(game.GetCrowdState(), 3);
    ports.bools[K(TQScriptEntity::kGame, 0x9C49D247)] = true;
    game.ChangeState(kPlayStateSongIntro);
    // The remembered state goes from 3 back to -1, which stands for no state set.
    EXPECT_EQ(game.GetCrowdState(), -1);
    EXPECT_TRUE(ports.Has("string layer reset"));
    // The sections must exist before the scripts hear that the intro has started.
    EXPECT_LT(ports.IndexOf("sections built"), ports.IndexOf("event OnIntroStart"));
}

TEST_F(SongGameScene, TheFeatureIntroHandsTheMenuContextAndUnlocksByInstrument) {
    // Two entries on class 1 and five on class 2 unlock, each with the name for its class; a
    // single entry on class 2 does not.
    const struct {
        int32_t guitarClass;
        int32_t entries;
        bool timeline;
        const char* unlock;  // nullptr: none
    } cases[] = {{1, 2, true, "unlock PlayNextFeatureIntroVO"},
                 {2, 5, false, "unlock BassPlayNextFeatureIntroVO"},
                 {2, 1, false, nullptr}};
    for (const auto& c : cases) {
        // Puts both values into one number for the failure message: class 2 with 5 entries shows
        // as 205.
        SCOPED_TRACE(c.guitarClass * 100 + c.entries);
        ports.log.clear();
        // Replaces the whole map, so the MenuContext written in the previous case is gone and the
        // check below can only pass if this case has copied it.
        ports.transient = {{"UI.Temp.MenuContextOnSongSuccess", "Career"}};
        ports.instrument.guitarClass = c.guitarClass;
        ports.statistics = c.entries;
        ports.timeline = c.timeline;
        game.ChangeState(kPlayStateFeatureIntro);
        EXPECT_EQ(ports.transient["MenuContext"], "Career");
        EXPECT_EQ(ports.Has(c.unlock != nullptr ? c.unlock : "unlock PlayNextFeatureIntroVO"),
                  c.unlock != nullptr);
        // The game's player and the arrangement's class: the timeline that
        // is counted and marked is that one.
        const std::string classText = " of player 0 class " + std::to_string(c.guitarClass);
        EXPECT_TRUE(ports.Has("statistics" + classText));
        EXPECT_EQ(ports.Has("timeline commit" + classText), c.timeline);
        // Stepping the online player comes after everything else the state does on entry.
        EXPECT_EQ(ports.log.back(), "online step");
        game.ChangeState(kPlayStateIdle);
    }
}

TEST_F(SongGameScene, TheHudMenuShowsAndHidesAsMirrorImages) {
    ports.log.clear();
    game.OnHideHudMenu();
    EXPECT_TRUE(ports.bools[K(TQScriptEntity::kSecond, kSecondHudHidden)]);
    EXPECT_TRUE(ports.bools[K(TQScriptEntity::kGame, kGameHudHidden)]);
    // The complete list is compared, so the order counts: the parts are switched first and the
    // scripts are told last.
    EXPECT_EQ(ports.log, (std::vector<std::string>{"hud parts off", "lanes flag off", "hud hidden",
                                                   "event OnHideHudMenu"}));
    ports.log.clear();
    game.OnShowHudMenu();
    EXPECT_FALSE(ports.bools[K(TQScriptEntity::kSecond, kSecondHudHidden)]);
    EXPECT_FALSE(ports.bools[K(TQScriptEntity::kGame, kGameHudHidden)]);
    // The lanes flag is set to off on showing as well as on hiding, so in this one line the two
    // calls do not mirror each other.
    EXPECT_EQ(ports.log, (std::vector<std::string>{"hud parts on", "lanes flag off", "hud shown",
                                                   "event OnShowHudMenu"}));
}

TEST_F(SongGameScene, TheGameStateHidesTheHudTheScriptsAskedToHideAndReportsPresence) {
    ports.bools[K(TQScriptEntity::kSecond, kSecondHudHideRequest)] = true;
    ports.bools[K(TQScriptEntity::kGame, kGameHudHidden)] = true;
    ports.numbers["RichPresenceContextID"] = 2;
    ports.database["UIName"] = "$[1234]Song|A";
    game.ChangeState(kPlayStateGame);
    // Hiding comes before the start event, so scripts that handle OnGameStart already find the HUD
    // hidden.
    EXPECT_LT(ports.IndexOf("event OnHideHudMenu"), ports.IndexOf("event OnGameStart"));
    // The name is passed on whole, including its bracketed key and the separator.
    EXPECT_TRUE(ports.Has("presence $[1234]Song|A"));

    // A negative context or no name: no presence.
    for (double context : {-1.0, 0.0}) {
        ports.log.clear();
        ports.numbers["RichPresenceContextID"] = context;
        if (context == 0.0) ports.database.erase("UIName");
        game.UpdateRichPresence();
        EXPECT_TRUE(ports.log.empty()) << context;
    }
}

//===--- arrangement, vocals and unloading -------------------------------===//

TEST_F(SongGameScene, TheVocalsFollowTheChosenArrangementFromLoadToPreparation) {
    // The fixture's game has already loaded its arrangement, so the path from choice to
    // preparation needs a fresh one.
    PreloadingGame fresh;
    ports.vocals = true;
    ports.vocalsLoaded = false;
    ports.database["VocalsAssetId"] = "Vocals_7";
    // The chosen arrangement is read as text from the music manager, not set directly as the
    // fixture does.
    ports.texts[K(TQScriptEntity::kMusicManager, songprops::kArrangementIdOthers)] =
        ArrangementId().ToString().c_str();
    fresh.SetPorts(ports.Ports());
    ASSERT_TRUE(fresh.RefreshArrangement());
    EXPECT_TRUE(ports.Has("vocals asset Vocals_7"));
    ASSERT_TRUE(fresh.LoadArrangement());
    EXPECT_TRUE(ports.Has("vocals load"));
    // The arrangement itself is loaded by now, so the vocals alone keep the song data from being
    // ready.
    EXPECT_FALSE(fresh.IsSongDataReady()) << "the vocals are not loaded";
    ports.vocalsLoaded = true;
    EXPECT_TRUE(fresh.IsSongDataReady());
    ports.log.clear();
    fresh.LoadSongData();
    // The vocals' data must be taken before the player's settings are applied, and the vocals are
    // prepared only after both.
    EXPECT_EQ(ports.log,
              (std::vector<std::string>{"vocals take", "player settings", "vocals prepare"}));
    EXPECT_EQ(ports.texts.count(K(TQScriptEntity::kGame, 0x2ABBDADF)), 1u) << "the tone name";
}

TEST_F(SongGameScene, UnloadingReleasesEveryPartInOneCall) {
    game.CreateSongPopupMarker();
    ASSERT_NE(game.GetSongPopupMarker(), nullptr);
    // Only a popup that is shown gets the HideSongPopup message, so the flag is set by hand.
    game.GetSongPopupMarker()->shown = true;
    // Binds the venue, so that unloading has something to undo: the crowd lights, the post
    // effects, the clip fade and the render values.
    game.UpdateVenueReaction();
    ports.log.clear();
    EXPECT_EQ(game.UnloadSong(), kGameStepDone);
    // The chart is released with the song, so pointers to its notes must not be used after this
    // call.
    EXPECT_EQ(game.GetChart(), nullptr);
    EXPECT_FALSE(game.GetSongPopupMarker()->shown);
    // The exact order of a full unload. The last four lines belong to the bound venue and drop out
    // when none is bound.
    const std::vector<std::string> expected = {"feedback cleared",
                                               "event OnStopMicrophone",
                                               "message HUD HideSongPopup",
                                               "highway unload",
                                               "lanes cleared",
                                               "crowd presenting off",
                                               "post effect entities released",
                                               "vocals unload",
                                               "vocals banner stopped",
                                               "crowd lights reset",
                                               "post effects reset",
                                               "clip fade reset",
                                               "render values restored"};
    EXPECT_EQ(ports.log, expected);

    // Nothing left to hide and no venue bound: neither is undone again.
    ports.log.clear();
    // Unloading twice is allowed and still reports done; the parts that depend on a shown popup or
    // a bound venue are left out.
    EXPECT_EQ(game.UnloadSong(), kGameStepDone);
    EXPECT_FALSE(ports.Has("message HUD HideSongPopup"));
    EXPECT_FALSE(ports.Has("crowd lights reset"));

    TQGame_PlaySong second(2);
    second.CreateSongPopupMarker();
    EXPECT_EQ(second.GetSongPopupMarker(), nullptr) << "only the first player has a popup";
}

//===--- beat markers, marker gems and objects ---------------------------===//

TEST_F(SongGameScene, BeatMarkersSpawnEveryMarkedBeatOfTheRangeOnce) {
    // The expected times are taken from the generated chart itself: beats that start a measure,
    // from 1.0 inclusive to 4.0 exclusive.
    const TQSongData& chart = *game.GetChart();
    std::vector<float> marked;
    for (const TQChartBeat& beat : chart.beats)
        if (beat.measureStart != 0 && beat.time >= 1.0f && beat.time < 4.0f)
            marked.push_back(beat.time);
    // Without this, an empty range would let the comparisons below pass with nothing spawned.
    ASSERT_FALSE(marked.empty());
    const struct {
        int32_t guitarClass;
        bool left;
        uint32_t model;
    } cases[] = {{2, false, 0xC5DB36E4},
                 {2, true, 0xC5DB34B2},
                 {1, false, 0xB21D5177},
                 {1, true, 0xB21D0485}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.model));
        // The progress remembers which beats have been spawned, so it is reset before each case;
        // otherwise the later cases would get no markers.
        game.GetProgress()->Reset();
        ports.markers.clear();
        ports.instrument.guitarClass = c.guitarClass;
        ports.leftHanded = c.left;
        // The first call gives the range backwards and has to spawn the markers. The second covers
        // the same range, so the size check below also shows that it added none.
        game.SpawnBeatMarkers(4.0f, 1.0f);  // either order
        game.SpawnBeatMarkers(1.0f, 4.0f);  // none twice
        ASSERT_EQ(ports.markers.size(), marked.size());
        for (size_t i = 0; i < marked.size(); ++i) {
            EXPECT_EQ(ports.markers[i].first, c.model);
            EXPECT_EQ(ports.markers[i].second, marked[i]);
        }
    }
    ports.markers.clear();
    // A range with an end that is not a number spawns nothing, even though its other end lies at
    // 100.
    game.SpawnBeatMarkers(std::numeric_limits<float>::quiet_NaN(), 100.0f);
    EXPECT_TRUE(ports.markers.empty());
}

TEST_F(SongGameScene, AMarkerGemJoinsTheNotesOnlyWithItsEntity) {
    // Points into the loaded chart, so it is valid only while the song stays loaded.
    const TQChartNote* note = &game.GetChart()->levels.front().notes.front();
    const size_t before = game.GetNotes().LiveCount();
    TQGem* gem = game.SpawnMarkerGem(7, note, 1.5f, 2.0f);
    ASSERT_NE(gem, nullptr);
    // The 7 given to SpawnMarkerGem reaches the highway unchanged, together with the marker's
    // model.
    EXPECT_TRUE(ports.Has("marker gem 0xFAFBBCBF 7"));
    EXPECT_EQ(game.GetNotes().LiveCount(), before + 1);
    ports.gemEntity = false;
    EXPECT_EQ(game.SpawnMarkerGem(7, note, 1.5f, 2.0f), nullptr);
    // The count has not moved, so a gem that was refused is not left among the live notes.
    EXPECT_EQ(game.GetNotes().LiveCount(), before + 1);
}

struct Counted : TQRefObject {};

TEST(SongGameObjects, ReleaseObjectDeletesOnlyWhatNobodyElseCounts) {
    // Taken as a base, because other objects may be alive already; only the return to this number
    // matters.
    const int32_t live = TQRefObject::GetLiveObjectCount();
    // Null counts as released, so callers need not check for it first.
    EXPECT_TRUE(TQGame_PlaySong::ReleaseObject(nullptr));
    // Nobody has counted the new object, so it is deleted at once.
    EXPECT_TRUE(TQGame_PlaySong::ReleaseObject(new Counted()));
    EXPECT_EQ(TQRefObject::GetLiveObjectCount(), live);

    auto* shared = new Counted();
    // Two holders. The first release lowers the count from 2 to 1 and keeps the object, the second
    // takes it to 0 and deletes it, so the pointer must not be used afterwards.
    shared->IncRefCount();
    shared->IncRefCount();
    EXPECT_TRUE(TQGame_PlaySong::ReleaseObject(shared));
    EXPECT_EQ(shared->GetRefCount(), 1) << "the other holder keeps it";
    EXPECT_TRUE(TQGame_PlaySong::ReleaseObject(shared));
    EXPECT_EQ(TQRefObject::GetLiveObjectCount(), live);
}

//===--- entity helpers --------------------------------------------------===//

class RecordingAnimation : public tun::IAnimationService {
public:
    tun::IActorAnimation* GetActorAnimation(tun::EntityID) override { return nullptr; }
    // Writes each start as one line of text, so a test sees the order of starts and stops as well
    // as the values. The two unnamed arguments are not recorded.
    bool ActivateSequence(tun::EntityID entity, uint32_t sequence, bool endFlag, int32_t priority,
                          float weight, float easeIn, float easeOut, uint32_t timeSync,
                          float frequency, float startA, bool, float) override {
        char line[160];
        std::snprintf(line, sizeof(line),
                      "start %llu %u end=%d p=%d w=%.1f in=%.1f out=%.1f %s f=%.1f t=%.1f",
                      static_cast<unsigned long long>(entity), sequence, endFlag, priority, weight,
                      easeIn, easeOut, timeSync == tun::kNoSequence ? "nosync" : "sync", frequency,
                      startA);
        calls.push_back(line);
        return true;
    }
    bool DeactivateSequence(tun::EntityID entity, uint32_t sequence, float easeOut) override {
        calls.push_back("stop " + std::to_string(entity) + " " + std::to_string(sequence) + " " +
                        std::to_string(easeOut));
        return true;
    }
    bool ListenForTextKey(tun::EntityID, const tov::utf8string&, const tov::utf8string*,
                          uint32_t) override {
        return false;
    }
    std::vector<std::string> calls;
};

TEST(EntityHelpers, ActorSequencesNeedAnActorAndASequence) {
    RecordingAnimation animation;
    // Each of the three calls lacks just one thing: the service, the entity or the sequence. None
    // may reach the service.
    EXPECT_FALSE(TQStartActorSequence(nullptr, 5, 3, 1.0f, false, false));
    EXPECT_FALSE(TQStartActorSequence(&animation, tun::kInvalidEntityID, 3, 1.0f, false, false));
    EXPECT_FALSE(TQStartActorSequence(&animation, 5, tun::kNoSequence, 1.0f, false, false));
    TQStopActorSequence(&animation, 5, tun::kNoSequence);
    EXPECT_TRUE(animation.calls.empty());

    // With both flags set, the sequence is first stopped without easing and then started with
    // end=1. The speed 2.0 arrives as the frequency, while weight, priority and easing keep fixed
    // values.
    EXPECT_TRUE(TQStartActorSequence(&animation, 5, 3, 2.0f, true, true));
    TQStopActorSequence(&animation, 5, 3);
    EXPECT_EQ(animation.calls, (std::vector<std::string>{
                                   "stop 5 3 0.000000",
                                   "start 5 3 end=1 p=0 w=1.0 in=0.0 out=0.0 nosync f=2.0 t=0.0",
                                   "stop 5 3 0.000000"}));
}

TEST(EntityHelpers, StretchedEntitiesSpanTheDepthBetweenTwoPoints) {
    gameworld::World world;
    // The model declares the two properties the stretch helpers write; both start at zero, so the
    // values read later come from the helpers.
    world.AddModel(gameworld::Model(
        "Stretched", 0x7E5B0001,
        gameworld::Property(kStretchScaleProperty, "Scale", "Point3", "0,0,0") +
            gameworld::Property(kStretchOffsetProperty, "Offset", "Point3", "0,0,0")));
    world.Start();
    tun::EntityPtr entity = world.Spawn("Stretched");
    ASSERT_NE(entity, nullptr);
    // Reads the property back from the entity, so the check covers what was really stored and not
    // what the helper worked out.
    auto read = [&](uint32_t id) {
        tov::Point3 value;
        entity->GetPropertyValue(id, &value, tun::Point3Type::kDataType);
        return value;
    };
    const tov::Point3 a{0.0f, -2.0f, 0.0f};
    const tov::Point3 b{0.0f, -10.0f, 0.0f};
    // The depth from -2 to -10 is 8, which becomes the z scale. The middle lies at -6 and is
    // stored with its sign turned, as 6. The width 0.5 is the x scale, and half of it, negated, is
    // the x offset -0.25. The points are given far end first.
    TQStretchEntityBetween(entity, 0.5f, b, a);
    EXPECT_EQ(read(kStretchScaleProperty), (tov::Point3{0.5f, 1.0f, 8.0f}));
    EXPECT_EQ(read(kStretchOffsetProperty), (tov::Point3{-0.25f, 0.0f, 6.0f}));
    // Without a width the x scale is 1 and the x offset 0. The points now come in the other order
    // and give the same depth and offset, so their order does not matter.
    TQStretchEntityAlong(entity, a, b);
    EXPECT_EQ(read(kStretchScaleProperty), (tov::Point3{1.0f, 1.0f, 8.0f}));
    EXPECT_EQ(read(kStretchOffsetProperty), (tov::Point3{0.0f, 0.0f, 6.0f}));
    TQStretchEntityAlong(nullptr, a, b);  // nothing to stretch
}

TEST(EntityHelpers, CameraControllersExistForTheTwoKindsOnly) {
    ITQCameraDirector owner;
    const auto scripted = TQMakeCameraController("ScriptedCamera", &owner);
    const auto bot = TQMakeCameraController("BotCamera", &owner);
    ASSERT_NE(scripted, nullptr);
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(scripted->GetKind(), TQCameraController::Kind::kScripted);
    EXPECT_EQ(bot->GetKind(), TQCameraController::Kind::kBot);
    EXPECT_EQ(bot->GetOwner(), &owner);
    // The names must match exactly: a different case, an empty name or an unknown kind gives null,
    // so callers have to check the result.
    for (const char* name : {"", "scriptedcamera", "FreeCamera"})
        EXPECT_EQ(TQMakeCameraController(name, &owner), nullptr) << name;
    EXPECT_EQ(TQMakeCameraController(nullptr, &owner), nullptr);
}

}  // namespace songscene
