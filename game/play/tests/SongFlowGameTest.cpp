// The song flow mode over recording ports and a generated chart: unplugged
// play, the restart, the crowd, the second player, the phrases' save data,
// the action control through a whole song and its paused frames.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/ChordTeacherGame.h"
#include "game/play/FirstExperienceGame.h"
#include "game/play/NoteBook.h"
#include "game/play/PlaySongTunerGame.h"
#include "game/play/ReplayGame.h"
#include "game/play/RiffLevellerGame.h"
#include "game/play/SongData.h"
#include "game/play/SongDirectory.h"
#include "game/play/SongFlowGame.h"
#include "game/play/SongSaves.h"
#include "game/play/tests/GameWorld.h"
#include "game/play/TechniquesGame.h"
#include "tools/songgen/SongGenerator.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tools/songgen/TestPlaySession.h"
#include "tov/Streams/DataStream.h"

namespace {

// Game entity: tuning is done; music manager: the stored tuning.
constexpr uint32_t kFlowStoredTuning = 0xC43DF107;

// One object answers the three ports and keeps what they read and write in plain maps. The entity
// argument is ignored everywhere, so a property id holds one value whichever entity is asked; a
// test that sets an id sets it for all of them.
class FlowPorts : public ITQSongScripts, public ITQSongAudio, public ITQPlayerInputPort {
public:
    // The ports carry raw pointers to this object, so it has to outlive each game that was given
    // them. The fields not set here keep the defaults of TQSongGamePorts.
    TQSongGamePorts Ports() {
        TQSongGamePorts ports;
        ports.scripts = this;
        ports.audio = this;
        ports.input = this;
        return ports;
    }
    bool HasEntity(TQScriptEntity) override { return true; }
    void SendGameEvent(const char* name) override { events.push_back(name); }
    // The arguments are dropped and the name goes into the same list as SendGameEvent's, so Raised
    // counts both kinds of event together.
    void SendEvent(const char* name, const int32_t*, const char*) override {
        events.push_back(name);
    }
    // An id that was never written answers false and leaves the caller's value as it was. That
    // differs from a stored false, which answers true and sets the value; the replay test depends
    // on this to tell "absent" from "refused".
    bool ReadBool(TQScriptEntity, uint32_t id, bool& value) override {
        auto found = bools.find(id);
        if (found == bools.end()) return false;
        value = found->second;
        return true;
    }
    void WriteBool(TQScriptEntity, uint32_t id, bool value) override { bools[id] = value; }
    bool ReadInt(TQScriptEntity, uint32_t id, int32_t& value) override {
        auto found = ints.find(id);
        if (found == ints.end()) return false;
        value = found->second;
        return true;
    }
    void WriteInt(TQScriptEntity, uint32_t id, int32_t value) override { ints[id] = value; }
    // Membership in the set means true. A path that is not in the set falls back to the caller's
    // default, so a test can switch an option on but cannot force one off whose default is true.
    bool IsConfigTrue(const char* path, bool defaultValue) override {
        return config.count(path) != 0 || defaultValue;
    }
    // Master and frame time both return the one clock, which moves when a tick helper adds to it.
    // Time therefore stands still between frames, however many calls a test makes.
    double GetMasterTime() override { return clock; }
    double GetFrameTime() override { return clock; }
    // Every post gets the same handle, 7. It differs from -1, the value the tick helpers compare
    // the song's playing id with to see whether the audio runs.
    int32_t PostEvent(const char* name, bool) override {
        posted.push_back(name);
        return 7;
    }
    void SeekEvent(const char*, int32_t milliseconds) override { seekedTo = milliseconds; }
    // A negative position means the audio has no place to report yet, and the caller's value stays
    // untouched. The tick helpers end that phase by copying the last seek position in.
    bool GetPlayPosition(int32_t, int32_t& milliseconds) override {
        if (position < 0) return false;
        milliseconds = position;
        return true;
    }
    bool StartRecording(int32_t inputCode, float songSeconds) override {
        // Writes the request as one line of text, so a length of 4.0 seconds on input 0 becomes
        // "record input 0 for 4000 ms". The tests build their expected line with the same
        // multiplication and truncation to int; change both together or the strings no longer
        // match.
        posted.push_back("record input " + std::to_string(inputCode) + " for " +
                         std::to_string(int(songSeconds * 1000.0f)) + " ms");
        return true;
    }
    void StopRecording() override { posted.push_back("recording ends"); }
    void RestartRecording() override { posted.push_back("recording restarts"); }
    int32_t FindSlotByCode(int32_t) override { return -1; }
    bool ReadText(TQScriptEntity, uint32_t id, tov::utf8string& value) override {
        auto found = texts.find(id);
        if (found == texts.end()) return false;
        value = found->second.c_str();
        return true;
    }
    void WriteText(TQScriptEntity, uint32_t id, const char* value) override { texts[id] = value; }
    // The arrangement's "VocalsAssetId" attribute; empty: none.
    bool ReadArrangementText(const tov::ID128&, const char* field,
                             tov::utf8string& value) override {
        if (std::string(field) == "UIName") {
            value = "Flow Song";
            return true;
        }
        if (std::string(field) != "VocalsAssetId" || vocalsAsset.empty()) return false;
        value = vocalsAsset.c_str();
        return true;
    }
    // Every arrangement names an activity for the rich presence.
    bool ReadArrangementNumber(const tov::ID128&, const char* field, double& value) override {
        if (std::string(field) != "RichPresenceContextID") return false;
        value = 2.0;
        return true;
    }
    void SetRichPresenceText(const char* text) override {
        posted.push_back(std::string("presence ") + text);
    }
    void AskTimelineCommit(int32_t, int32_t) override { posted.push_back("timeline commit"); }

    // Counts whole-string matches since the list was last cleared. A longer event name that begins
    // with the given one is not counted.
    size_t Posted(const std::string& name) const {
        size_t n = 0;
        for (const std::string& p : posted) n += p == name ? 1 : 0;
        return n;
    }
    size_t Raised(const std::string& name) const {
        size_t n = 0;
        for (const std::string& e : events) n += e == name ? 1 : 0;
        return n;
    }

    std::vector<std::string> events;
    std::vector<std::string> posted;
    std::map<uint32_t, bool> bools;
    std::map<uint32_t, int32_t> ints;
    std::map<uint32_t, std::string> texts;
    std::string vocalsAsset;
    std::set<std::string> config;
    double clock = 0.0;
    int32_t seekedTo = 0;
    // Starts at -1, so GetPlayPosition fails until a tick helper has seen the song event playing.
    int32_t position = -1;
};

// Keeps the calls in one list instead of three counters, so a test can check their order, such as
// a spawn followed by a clear.
struct CrowdLog : ITQCrowd {
    void Spawn() override { calls.push_back("spawn"); }
    void Clear() override { calls.push_back("clear"); }
    void Reset() override { calls.push_back("reset"); }
    std::vector<std::string> calls;
};

// Player 0 has a last song record and any other index gets null. The same JSON object lives as
// long as the fixture, so a test can read back what a game wrote into it.
struct LastSongData : ITQResultsData {
    JSONObjectPtr GetLastSongData(int32_t player) override { return player == 0 ? last : nullptr; }
    JSONObjectPtr last = new JSONObject();
};

struct PlayNextCareer : ITQCareer {
    void EnablePlayNext(int32_t player, bool on) override { switches.push_back({player, on}); }
    std::vector<std::pair<int32_t, bool>> switches;
};

// Records what the restart and the initialisation ask of the song game.
class CountingFlow : public TQGame_PlaySong_Flow {
public:
    using TQGame_PlaySong_Flow::TQGame_PlaySong_Flow;
    // The name is logged before the base method runs, and the base still does its work. The list
    // thus shows the order in which the operations were entered, and a call nested in another
    // would follow it.
    void ResetAnchors() override {
        calls.push_back("anchors");
        TQGame_PlaySong_Flow::ResetAnchors();
    }
    void ApplyDynamicDifficulty() override {
        calls.push_back("dynamic");
        TQGame_PlaySong_Flow::ApplyDynamicDifficulty();
    }
    void PreparePhrases() override {
        calls.push_back("fixed");
        TQGame_PlaySong_Flow::PreparePhrases();
    }
    std::vector<std::string> calls;
};

// Records the song frame's named operations in the order they run.
class FrameOrderFlow : public TQGame_PlaySong_Flow {
public:
    using TQGame_PlaySong_Flow::TQGame_PlaySong_Flow;
    // As in the other logging subclasses, the entry is made on the way in and the real operation
    // follows, so the frame under test behaves as usual while its order is recorded.
    void PreparePhrases() override {
        calls.push_back("phrases");
        TQGame_PlaySong_Flow::PreparePhrases();
    }
    void OnMissedBeatLate(float t) override {
        calls.push_back("judge");
        TQGame_PlaySong_Flow::OnMissedBeatLate(t);
    }
    void UpdateNotesInWindow(float t) override {
        calls.push_back("window");
        TQGame_PlaySong_Flow::UpdateNotesInWindow(t);
    }
    void UpdateNoteGems(float t) override {
        calls.push_back("gems");
        TQGame_PlaySong_Flow::UpdateNoteGems(t);
    }
    std::vector<std::string> calls;
};

struct PhraseBar : ITQRenderFrame {
    // The parameter hides the list of the same name, hence the explicit this. Each call is kept,
    // so a test sees repeated calls as well as the final state.
    void SetPhraseInfoBarShown(bool shown) override { this->shown.push_back(shown); }
    std::vector<bool> shown;
};

// Records the action control's behaviours instead of raising them.
class RecordingFlow : public TQGame_PlaySong_Flow {
public:
    using TQGame_PlaySong_Flow::TQGame_PlaySong_Flow;
    std::vector<std::string> actions;

protected:
    void CallActionBehavior(const char* name, const tov::DataStream* arguments) override {
        std::string line = name;
        // The arguments are const, so a copy is rewound and its first string read. With the text
        // "x" the recorded line is "DoControlAction x"; if no string can be read the line stays
        // the bare name. Other behaviours are recorded by name alone.
        if (arguments != nullptr && line == "DoControlAction") {
            tov::DataStream copy(*arguments);
            copy.Seek(0);
            tov::utf8string text;
            if (copy.ReadString(text)) line += std::string(" ") + text.c_str();
        }
        actions.push_back(line);
    }
};

// The id is built anew at each use, and the directory must find the same record each time, so the
// bytes are fixed. The vocals test changes byte 1 to get a second, distinct id.
tov::ID128 FlowSongId() {
    tov::ID128 id;
    id.bytes[0] = 0x3A;
    id.bytes[15] = 0x07;
    return id;
}

class SongFlowTest : public ::testing::Test {
protected:
    // Builds the world that the tests share: the directory holds the song before any game asks for
    // it, and tuning counts as finished. The flow ports point at the fixture's own crowd, results
    // and phrase bar, so a test that puts a local object there must think of its lifetime.
    SongFlowTest() : directory(new TQSongDirectory(nullptr)) {
        session.directory = directory.Get();
        AddSong();
        ports.bools[songprops::kTuningFinished] = true;
        ports.ints[kFlowStoredTuning] = 0;
        flowPorts.crowd = &crowd;
        flowPorts.results = &results;
        flowPorts.renderFrame = &bar;
    }

    // The song with its chart; the directory lets a chart go with its last
    // game.
    void AddSong() {
        songgen::SongSettings settings;
        // An iteration takes two bars, so six bars give 6 / 2 = 3 iterations over two phrases. The
        // phrase save test relies on both numbers.
        settings.bars = 6;  // three iterations: phrases 0, 1, 0
        settings.phrases = 2;
        TQArrangementInfo record;
        record.persistentId = FlowSongId();
        // The record carries a finished chart, so loading the arrangement needs no chart file.
        record.chartData = songgen::GenerateSong(settings).chart;
        record.songEvent = "Play_Song";
        directory->InsertRecord(record.persistentId, record);
    }

    // Takes a game from construction to a loaded song. The ports go in before Init, and the
    // arrangement id is set before LoadArrangement, which has to succeed before the song data is
    // loaded. The ASSERTs here return from this helper and not from the calling test.
    void Load(TQGame_PlaySong_Flow& flow) {
        flow.SetPorts(ports.Ports());
        flow.SetFlowPorts(flowPorts);
        flow.Init();
        flow.ReadPlaybackSettings();
        flow.SetArrangementId(FlowSongId());
        ASSERT_TRUE(flow.LoadArrangement());
        flow.LoadSongData();
        ASSERT_NE(flow.GetChart(), nullptr);
    }

    // Ticks at 60 Hz until the state (or the limit); the song event moves on
    // from its seek position at real speed once it plays.
    bool TickUntil(TQGame_PlaySong_Flow& flow, uint16_t state, int limit = 20000) {
        // A game is started only from the none state, so a second call carries on from where the
        // first one stopped. The result is false when the start or a tick fails, or when the limit
        // runs out: 20000 frames at 60 Hz are about 333 seconds of game time.
        if (flow.GetCurrentState() == kPlayStateNone && !flow.Start()) return false;
        for (int i = 0; i < limit && flow.GetCurrentState() != state; ++i) {
            if (flow.GetSongPlayingId() != -1) {
                // The first playing frame takes over the seek position, and later frames add to
                // it. The step is an integer division, 1000 / 60 = 16 ms, while the clock gains
                // about 16.67 ms; after 60 frames the audio has moved 960 ms and the clock 1000
                // ms.
                if (ports.position < 0) ports.position = ports.seekedTo;
                ports.position += 1000 / 60;
            }
            ports.clock += 1.0 / 60.0;
            // The settings are read before each tick, so a change that a test makes to the ports
            // between frames is seen by the next one.
            flow.ReadPlaybackSettings();
            if (!flow.Tick()) return false;
        }
        return flow.GetCurrentState() == state;
    }

    // Steps the clock and the audio as TickUntil does, but neither starts the game nor looks at
    // the result of a tick. Call it on a running game and check the state afterwards; 120 frames
    // are two seconds.
    void TickFrames(TQGame_PlaySong_Flow& flow, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (flow.GetSongPlayingId() != -1) {
                if (ports.position < 0) ports.position = ports.seekedTo;
                ports.position += 1000 / 60;
            }
            ports.clock += 1.0 / 60.0;
            flow.ReadPlaybackSettings();
            flow.Tick();
        }
    }

    songgen::TestPlaySession session;
    tov::SmartPointer<TQSongDirectory> directory;
    FlowPorts ports;
    CrowdLog crowd;
    LastSongData results;
    PhraseBar bar;
    // Holds pointers to the three recorders above, and each game is handed this set through
    // SetFlowPorts. A pointer replaced here reaches the games that are given the ports afterwards.
    TQFlowPorts flowPorts;
};

// The arrangement's record names its vocals arrangement: the flow reads
// that chart with its own and holds it while the song lasts; an asset that
// no record has, or none, leaves the game without vocals.
TEST_F(SongFlowTest, TheArrangementsVocalsChartIsHeldWithTheSong) {
    // A second record is added whose id differs from the song's in one byte. The song's record
    // does not mention it: the link comes from the text that the ports return for the vocals
    // attribute.
    tov::ID128 vocalsId = FlowSongId();
    vocalsId.bytes[1] = 0x55;
    songgen::SongSettings settings;
    settings.bars = 2;
    settings.vocals = true;
    TQArrangementInfo vocals;
    vocals.persistentId = vocalsId;
    vocals.chartData = songgen::GenerateSong(settings).chart;
    directory->InsertRecord(vocalsId, vocals);
    // This test never calls SetArrangementId, so RefreshArrangement gets the song's id from this
    // text property.
    ports.texts[songprops::kArrangementIdOthers] = FlowSongId().ToString().c_str();
    // Held here too, so that no game's unload lets the charts go.
    ASSERT_NE(TQSongDirectory::AddSongDataRef(FlowSongId()), nullptr);
    ASSERT_NE(TQSongDirectory::AddSongDataRef(vocalsId), nullptr);

    const struct {
        // The three cases are an id with a record, an empty string, which makes the port answer
        // that there is no attribute, and an id that was never inserted. The two-bar chart yields
        // 8 vocal records, and the other two cases must end with none.
        std::string asset;
        size_t sung;  // vocal records held
    } cases[] = {
        {vocalsId.ToString().c_str(), 8}, {"", 0}, {"00000000000000000000000000000099", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asset);
        ports.vocalsAsset = c.asset;
        TQGame_PlaySong_Flow flow;
        flow.SetPorts(ports.Ports());
        flow.SetFlowPorts(flowPorts);
        flow.Init();
        // Vocals are active straight after Init, before any chart is known. The flag says that the
        // flow wants them, so it stays apart from whether a chart was found.
        EXPECT_TRUE(flow.GetVocals().IsActive()) << "the flow asks for vocals";
        ASSERT_TRUE(flow.RefreshArrangement());
        ASSERT_TRUE(flow.IsSongDataReady());
        flow.LoadSongData();
        const TQSongData* sung = flow.GetVocals().GetChart();
        // A missing chart is counted as 0, so the cases without vocals pass through the same
        // comparison. The states are checked next because there has to be one for each vocal
        // record.
        EXPECT_EQ(sung != nullptr ? sung->vocals.size() : 0u, c.sung);
        EXPECT_EQ(flow.GetVocals().GetStates().size(), c.sung);
        flow.UnloadSong();
        EXPECT_EQ(flow.GetVocals().GetChart(), nullptr);
    }
    // Gives back the two references taken above. Until here they kept both charts loaded across
    // the three games, each of which unloads its song.
    TQSongDirectory::ReleaseSongData(FlowSongId());
    TQSongDirectory::ReleaseSongData(vocalsId);
}

TEST_F(SongFlowTest, UnpluggedScoresTwiceAndForcesLevel128) {
    ports.config.insert("TQ.Profile.ForceUnplugged");
    TQGame_PlaySong_Flow flow;
    Load(flow);
    EXPECT_TRUE(flow.IsUnplugged());
    EXPECT_DOUBLE_EQ(flow.GetScoreScale(), 2.0);
    EXPECT_EQ(flow.GetForcedLevel(), TQGame_PlaySong_Flow::kUnpluggedLevel);
    ASSERT_NE(flow.GetBook(), nullptr);
    // The scale has to arrive in the note book as well as in the game, as the two values are held
    // separately.
    EXPECT_DOUBLE_EQ(flow.GetBook()->scoreScale, 2.0);
    flow.OnIntroStart();
    EXPECT_EQ(bar.shown, std::vector<bool>{false}) << "no phrase bar unplugged";

    // The option is gone before the second game is loaded, and the first one keeps its mode. That
    // first game is still alive and holds the chart, so no extra reference is needed here. A
    // forced level of -1 means that none is forced.
    ports.config.clear();
    TQGame_PlaySong_Flow plugged;
    Load(plugged);
    EXPECT_DOUBLE_EQ(plugged.GetScoreScale(), 1.0);
    EXPECT_EQ(plugged.GetForcedLevel(), -1);
}

// The scripts' request to hide the HUD at the game's start reaches the
// flow through the base's session flags.
TEST_F(SongFlowTest, TheScriptsHudHideRequestHidesTheHudAtGameStart) {
    constexpr uint32_t kSecondHudHideRequest = 0x7F087B79;
    // Held here, so that the first game's unload does not let the chart go.
    ASSERT_NE(TQSongDirectory::AddSongDataRef(FlowSongId()), nullptr);
    for (const bool requested : {true, false}) {
        SCOPED_TRACE(requested ? "hide asked" : "no hide asked");
        ports.bools[kSecondHudHideRequest] = requested;
        // The ports outlive the game of each pass, so without this the event from the first pass
        // would be counted again in the second, where 0 is expected.
        ports.events.clear();
        TQGame_PlaySong_Flow flow;
        Load(flow);
        flow.OnGameStart();
        EXPECT_EQ(ports.Raised("OnHideHudMenu"), requested ? 1u : 0u);
    }
    TQSongDirectory::ReleaseSongData(FlowSongId());
}

// The flow's timeline-commit flag is on: its feature intro asks for the
// commit. The flow names no rich presence of its own.
TEST_F(SongFlowTest, TheFeatureIntroAsksForTheTimelineCommitAndNoPresenceIsSet) {
    TQGame_PlaySong_Flow flow;
    Load(flow);
    flow.OnGameStart();
    flow.UpdateRichPresence();
    flow.OnFeatureIntroStart();
    EXPECT_EQ(ports.Posted("timeline commit"), 1u);
    // The ports do offer a name, "Flow Song", and an activity number, so the data for a presence
    // text is there. The count of 0 therefore comes from the flow and not from a failed read.
    EXPECT_EQ(ports.Posted("presence Flow Song"), 0u);
}

TEST_F(SongFlowTest, ARestartOutsideTheSongStateDoesNothing) {
    TQGame_PlaySong_Flow flow;
    Load(flow);
    ASSERT_TRUE(TickUntil(flow, kPlayStateSongIntro));
    // In the intro the request is refused, and the presentation update that follows must leave the
    // state, the score and the crowd alone.
    EXPECT_FALSE(flow.DoGameSupportRestart());
    flow.UpdatePresentation();
    EXPECT_EQ(flow.GetCurrentState(), kPlayStateSongIntro);
    EXPECT_EQ(ports.Raised("OnRefreshScore"), 0u);
    EXPECT_TRUE(crowd.calls == std::vector<std::string>{"spawn"});

    ASSERT_TRUE(TickUntil(flow, kPlayStateSong));
    TickFrames(flow, 120);  // a while into the song
    ASSERT_EQ(flow.GetCurrentState(), kPlayStateSong);
    // In the song state the same two calls together restart once: one score refresh, a crowd reset
    // instead of a second spawn, and a return to the intro with the song time at 0.
    EXPECT_TRUE(flow.DoGameSupportRestart());
    flow.UpdatePresentation();
    EXPECT_EQ(flow.GetCurrentState(), kPlayStateSongIntro);
    EXPECT_EQ(ports.Raised("OnRefreshScore"), 1u);
    EXPECT_EQ(crowd.calls.back(), "reset");
    EXPECT_FLOAT_EQ(flow.GetSongTime(), 0.0f) << "the song starts over";
    ASSERT_TRUE(TickUntil(flow, kPlayStateSong));
    EXPECT_FALSE(flow.IsSongFinished()) << "the restarted song is not taken for finished";
    // The count-in's action played before the restart plays again after it.
    ASSERT_TRUE(TickUntil(flow, kPlayStateOutroPresentation));
    // Run counts survive the restart. The first action ran in the cut play and again in the new
    // one, giving 2; the cut play ended about two seconds in, before the last action, which
    // therefore ran once.
    EXPECT_EQ(flow.GetProgress()->actionStates.front().runCount, 2);
    EXPECT_EQ(flow.GetProgress()->actionStates.back().runCount, 1);
}

// A restart in the song drops what the session recorded of the play (no
// replay keeps it) and records the new play afresh; the phrases take their
// fixed levels after the dynamic difficulty had its say.
TEST_F(SongFlowTest, ARestartRecordsAfreshAndPreparesThePhrasesAfterTheDifficulty) {
    CountingFlow flow;
    Load(flow);
    // The expected line is taken from the loaded chart's length, so it stays right if the
    // generator's settings change.
    const std::string start =
        "record input 0 for " + std::to_string(int(flow.GetChart()->songLength * 1000.0f)) + " ms";
    ASSERT_TRUE(TickUntil(flow, kPlayStateSong));
    TickFrames(flow, 120);
    ASSERT_TRUE(flow.IsRecordingSound());
    // Both logs are emptied just before the restart, so the counts below cover the restart alone
    // and not the first play's own recording start. Here UpdatePresentation triggers the restart
    // by itself.
    ports.posted.clear();
    flow.calls.clear();
    flow.UpdatePresentation();
    EXPECT_EQ(ports.Posted("recording restarts"), 1u);
    EXPECT_EQ(ports.Posted("recording ends"), 0u) << "nothing of the cut play is kept";
    EXPECT_FALSE(flow.IsRecordingSound());
    // Guards the end() - 2 below, which needs two entries. Only the last two calls are compared,
    // so other calls may come before them; what matters is that the fixed levels are prepared last
    // and are not overwritten by the dynamic difficulty.
    ASSERT_GE(flow.calls.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(flow.calls.end() - 2, flow.calls.end()),
              (std::vector<std::string>{"dynamic", "fixed"}));
    ASSERT_TRUE(TickUntil(flow, kPlayStateSong));
    // Entering the song state is not enough to start the recording; it begins once the song's
    // audio is under way, so a few more frames are run first.
    TickFrames(flow, 2);
    EXPECT_EQ(ports.Posted(start), 1u) << "the new play is recorded from its audio";
    EXPECT_TRUE(flow.IsRecordingSound());

    // A game that keeps no replay records nothing, so nothing restarts.
    ports.bools[TQGame_PlaySong_Flow::kReplayWantedProperty] = false;
    CountingFlow plain;
    Load(plain);
    ASSERT_TRUE(TickUntil(plain, kPlayStateSong));
    TickFrames(plain, 120);
    ports.posted.clear();
    plain.UpdatePresentation();
    EXPECT_EQ(ports.Posted("recording restarts"), 0u);
}

// A song frame of the flow prepares the phrases, judges with the timed
// judge, then moves the gems in view to the verdicts and marks the next
// notes, in that order, once each.
TEST_F(SongFlowTest, ASongFrameJudgesBeforeTheGemsInViewFollow) {
    FrameOrderFlow flow;
    Load(flow);
    ASSERT_TRUE(TickUntil(flow, kPlayStateSong));
    TickFrames(flow, 30);  // the song audio reports its place
    // Everything logged on the way into the song is dropped, and exactly one frame follows. The
    // comparison of the whole list then proves both the order and that no operation ran twice.
    flow.calls.clear();
    TickFrames(flow, 1);
    EXPECT_EQ(flow.calls, (std::vector<std::string>{"phrases", "judge", "window", "gems"}));
}

// The game entity says whether the play is kept as a replay (so whether
// the player's sound is recorded); absent, it is. Nothing is kept before
// the song's audio starts.
TEST_F(SongFlowTest, TheGameEntityDecidesWhetherThePlayIsKeptAsAReplay) {
    const struct {
        const char* name;
        int wanted;  // -1 absent
        bool kept;
    } rows[] = {{"absent", -1, true}, {"asked", 1, true}, {"refused", 0, false}};
    ASSERT_NE(TQSongDirectory::AddSongDataRef(FlowSongId()), nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The absent case has to erase the id, since storing false would be the refused case. The
        // map is shared by the passes, so each row sets its own condition from scratch.
        if (row.wanted < 0)
            ports.bools.erase(TQGame_PlaySong_Flow::kReplayWantedProperty);
        else
            ports.bools[TQGame_PlaySong_Flow::kReplayWantedProperty] = row.wanted == 1;
        TQGame_PlaySong_Flow flow;
        Load(flow);
        // The song's start and its audio sync are called by hand instead of ticking, which shows
        // the two moments apart: no replay exists after the first, and the second creates it if it
        // is wanted.
        flow.OnSongStart();
        EXPECT_EQ(flow.GetReplay(), nullptr) << "not before the song's audio";
        flow.SyncAudioPosition();
        EXPECT_EQ(flow.GetReplay() != nullptr, row.kept);
        EXPECT_EQ(flow.IsRecordingSound(), row.kept);
        flow.Stop();
    }
    TQSongDirectory::ReleaseSongData(FlowSongId());
}

// The flow's initialisation switches its play-next recommender on before
// the song game's and leaves no anchor of an earlier song behind.
TEST_F(SongFlowTest, InitSwitchesThePlayNextRecommenderOnAndResetsTheAnchors) {
    PlayNextCareer career;
    flowPorts.career = &career;
    for (const uint16_t player : {uint16_t(1), uint16_t(2)}) {
        SCOPED_TRACE(player);
        career.switches.clear();
        CountingFlow flow(player);
        flow.SetPorts(ports.Ports());
        flow.SetFlowPorts(flowPorts);
        ASSERT_TRUE(flow.Init());
        // The expected player is the game's own index, as the constructor takes 1 or 2 and the
        // career is addressed by index. Comparing the whole list also rules out a second switch or
        // a switch back off.
        EXPECT_EQ(career.switches,
                  (std::vector<std::pair<int32_t, bool>>{{flow.GetPlayerIndex(), true}}));
        // The anchors are reset once by Init itself, before any arrangement has been set.
        EXPECT_EQ(flow.calls, std::vector<std::string>{"anchors"});
    }
}

TEST_F(SongFlowTest, TheSecondPlayersGameNeverPostsPlayCrowd) {
    // The split parent takes the request and does nothing with it, since this test looks at the
    // posted audio and not at the split screen's states.
    struct Slots : ITQSplitParent {
        void RequestHalfState(int32_t, uint16_t) override {}
    } slots;
    TQGame_PlaySong_Flow first(1), second(2);
    Load(first);
    Load(second);
    second.SetSplitParent(&slots, true, &first);
    // The second player's game goes first, with the log cleared for each. Tuning start, song start
    // and resume each post the crowd sound once for player 1, so 1 + 1 + 1 = 3, and none of them
    // does for player 2.
    for (TQGame_PlaySong_Flow* flow : {&second, &first}) {
        ports.posted.clear();
        flow->OnTuningStart();
        flow->OnSongStart();
        flow->Resume();
        EXPECT_EQ(ports.Posted("Play_Crowd"), flow == &first ? 3u : 0u);
    }
    EXPECT_EQ(first.GetSongPopup() != nullptr, true);
    EXPECT_EQ(second.GetSongPopup(), nullptr) << "only player 1's game has a popup";
}

TEST_F(SongFlowTest, ThreeIterationsGiveThreePhraseSaveEntriesInOrder) {
    TQGame_PlaySong_Flow flow;
    Load(flow);
    ASSERT_EQ(flow.GetChart()->phraseIterations.size(), 3u);
    // The phrase save data is written at the feature intro, so no song has to be played; the
    // levels compared below are the ones the iterations were given at loading.
    flow.OnFeatureIntroStart();
    JSONValuePtr saved = results.last->GetMember(JSONKey::Intern("PhrasesSaveData"));
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(saved->AsArray(), nullptr);
    ASSERT_EQ(saved->AsArray()->GetCount(), 3u);
    const char* names[] = {"phrase0", "phrase1", "phrase0"};
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const JSONObject* entry = saved->AsArray()->GetAt(k)->AsObject();
        tov::utf8string name;
        ASSERT_TRUE(entry->GetStringMember(JSONKey::Intern("Name"), name));
        EXPECT_STREQ(name.c_str(), names[k]);
        // Iterations 0, 1 and 2 map to phrases 0, 1 and 0. The repeated phrase gets an entry of
        // its own, with the level of its iteration and not a merged one.
        const TQChartPhrase& phrase = flow.GetChart()->phrases[k % 2];
        // The two start values differ from each other and are not levels one would expect, so a
        // value that was never filled in would show in the comparison.
        int32_t top = -1, level = -9;
        ASSERT_TRUE(entry->GetIntMember(JSONKey::Intern("MaxDifficulty"), top));
        ASSERT_TRUE(entry->GetIntMember(JSONKey::Intern("Difficulty"), level));
        EXPECT_EQ(top, phrase.maxDifficulty);
        EXPECT_EQ(level, flow.GetProgress()->iterationStates[k].level);
    }
    EXPECT_TRUE(flow.GetResultsAction().recordResults);
    EXPECT_TRUE(flow.GetResultsAction().storeHighScore) << "no career event is played";
}

// The results data of a world with the player's profile and its song saves.
struct SavedLevelsData : LastSongData {
    // Adds access to the entities on top of the last song record. The three pointers are borrowed
    // from the test's world and are null until set; the profiles count as loaded as soon as there
    // is a profile, which belongs to player 0.
    tun::EntityManager* GetEntityManager() override { return entities; }
    tun::FlatModelManager* GetFlatModelManager() override { return models; }
    tun::Entity* GetProfileEntity(int32_t player) override {
        return player == 0 ? profile : nullptr;
    }
    bool AreProfilesLoaded() override { return profile != nullptr; }
    tun::EntityManager* entities = nullptr;
    tun::FlatModelManager* models = nullptr;
    tun::Entity* profile = nullptr;
};

TEST_F(SongFlowTest, TheSongStartsItsPhrasesAtTheLevelsSavedInThePlayersProfile) {
    using namespace songsaveprops;
    using gameworld::Model;
    using gameworld::Property;
    auto assocRef = [](uint32_t id, const char* name) {
        return "<property id=\"" + std::to_string(id) + "\" name=\"" + name +
               "\" type=\"AssocEntityRef\"/>";
    };
    gameworld::World world;
    // The models form a chain: the profile refers to a container, the container to songs, and each
    // song to its phrases. Property ids and types have to match what TQSongSaves looks up, hence
    // the shared constants.
    world.AddModel(Model("Profile", 0x7E71001, Property(kContainer, "SongSaves", "EntityRef", "")));
    world.AddModel(Model("SongSaves", kContainerModel, assocRef(kSongEntities, "Songs")));
    world.AddModel(Model("SongSave", kSongModel,
                         Property(kSongId, "SongId", "String", "") +
                             Property(kDisplayText, "DisplayText", "String", "") +
                             assocRef(kPhraseEntities, "Phrases")));
    world.AddModel(Model("PhraseSave", kPhraseModel,
                         Property(kPhraseName, "Name", "String", "") +
                             Property(kCurrentLevel, "Current", "UInt32", "0") +
                             Property(kCounter, "Counter", "SInt32", "0")));
    world.Start();
    tun::EntityPtr profile = world.Spawn("Profile");
    SavedLevelsData data;
    data.entities = world.entities.Get();
    data.models = world.models.Get();
    data.profile = profile.Get();
    flowPorts.results = &data;

    // The saves are created through the class that manages them in the game, so the test does not
    // repeat how the entities are linked or how a song id is stored.
    TQSongSaves saves(data);
    tun::Entity* save = saves.FindOrCreateSongEntity(profile.Get(), FlowSongId(), true);
    ASSERT_NE(save, nullptr);
    tun::Entity* phrase = saves.FindOrCreatePhraseEntity(save, "phrase1");
    ASSERT_NE(phrase, nullptr);
    const uint32_t level = 6;
    const int32_t counter = 3;
    // The type passed has to agree with the one declared in the model, UInt32 for the level and
    // SInt32 for the counter. A return of 0 means that the value was stored.
    ASSERT_EQ(phrase->SetPropertyValue(kCurrentLevel, &level, tun::UInt32Type::kDataType), 0);
    ASSERT_EQ(phrase->SetPropertyValue(kCounter, &counter, tun::SInt32Type::kDataType), 0);

    TQGame_PlaySong_Flow flow;
    Load(flow);
    ASSERT_EQ(flow.GetProgress()->phraseStates.size(), 2u);
    // Only "phrase1" was given a save, so the second phrase state is the one to check: level 6 and
    // counter 3 arrive as its start level and starting repetitions.
    EXPECT_EQ(flow.GetProgress()->phraseStates[1].startLevel, 6);
    EXPECT_EQ(flow.GetProgress()->phraseStates[1].startingRepetitions, 3);
    // The data object is local to this test, so the fixture's ports are pointed back at the
    // fixture's own results.
    flowPorts.results = &results;
}

// The feature intro hands the song's longest streak to the last song
// record, where the results read it.
TEST_F(SongFlowTest, TheFeatureIntroWritesTheLongestStreakIntoTheLastSong) {
    TQGame_PlaySong_Flow flow;
    Load(flow);
    ASSERT_NE(flow.GetBook(), nullptr);
    // The streak is put straight into the book, so the check covers the hand-over to the last song
    // record and not the counting of notes.
    flow.GetBook()->longestStreak = 37;
    flow.OnFeatureIntroStart();
    int32_t streak = -1;
    ASSERT_TRUE(results.last->GetIntMember(JSONKey::Intern("LongestStreak"), streak));
    EXPECT_EQ(streak, 37);
}

TEST_F(SongFlowTest, AChartWithoutIterationsGivesAnEmptyPhraseSaveArray) {
    TQGame_PlaySong_Flow flow;
    flow.SetPorts(ports.Ports());
    flow.SetFlowPorts(flowPorts);
    TQSongDataPtr bare(new TQSongData());
    bare->songLength = 4.0f;
    // The chart is given to the game directly, without the directory, an arrangement or Init. It
    // has a length but no phrases and no iterations.
    flow.SetChart(bare.Get());
    flow.OnFeatureIntroStart();
    JSONValuePtr saved = results.last->GetMember(JSONKey::Intern("PhrasesSaveData"));
    // The member has to exist even with nothing to save: an empty array is expected, not a missing
    // key.
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(saved->AsArray(), nullptr);
    EXPECT_EQ(saved->AsArray()->GetCount(), 0u);
    EXPECT_FALSE(flow.ReportSessionStats()) << "no profile: nothing to report, nothing waits";
}

// The player's sound is recorded from the song's audio to the song's end,
// once, for as long as the song lasts; a replay plays the recording and
// never records over it.
TEST_F(SongFlowTest, ThePlayersSoundIsRecordedFromTheSongsAudioToItsEndOnce) {
    TQGame_PlaySong_Flow flow;
    TQGame_PlaySong_Replay replay;
    // The order of the pair matters, since the replay borrows the chart that the flow loads in the
    // first pass. That chart must therefore still be held by the flow after its Stop.
    for (TQGame_PlaySong_Flow* game : {&flow, static_cast<TQGame_PlaySong_Flow*>(&replay)}) {
        const bool records = game == &flow;
        SCOPED_TRACE(records ? "flow" : "replay");
        ports.posted.clear();
        if (records) {
            Load(*game);
        } else {
            // A replay loads its song only with a record; its chart is enough.
            game->SetPorts(ports.Ports());
            game->SetFlowPorts(flowPorts);
            game->SetChart(flow.GetChart());
        }
        const std::string start = "record input 0 for " +
                                  std::to_string(int(game->GetChart()->songLength * 1000.0f)) +
                                  " ms";
        game->OnSongStart();
        EXPECT_EQ(ports.Posted(start), 0u) << "not before the song's audio";
        // The audio position is synchronised twice because this happens repeatedly during a song.
        // The second call must not start another recording; likewise the Stop after the song's end
        // must not end it a second time.
        game->SyncAudioPosition();
        game->SyncAudioPosition();
        EXPECT_EQ(game->IsRecordingSound(), records);
        game->OnSongEnd();
        game->Stop();
        EXPECT_EQ(ports.Posted(start), records ? 1u : 0u);
        EXPECT_EQ(ports.Posted("recording ends"), records ? 1u : 0u);
        EXPECT_FALSE(game->IsRecordingSound());
    }
}

// The crowd the game spawned, after its game end.
class SongFlowCrowdTest : public SongFlowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SongFlowCrowdTest, ACrowdMarkedByTheEventOutroSurvivesTheGameEnd) {
    const bool marked = GetParam();
    // The unmarked case leaves the property absent instead of storing false.
    if (marked) ports.bools[presentationids::kCrowdKeptForEvent] = true;
    TQGame_PlaySong_Flow flow;
    Load(flow);
    flow.OnGameStart();
    // The second game start must not spawn a second crowd, which is why a single "spawn" is
    // expected in both cases.
    flow.OnGameStart();
    flow.OnGameEnd();
    EXPECT_EQ(flow.IsCrowdSpawned(), marked);
    EXPECT_EQ(crowd.calls, marked ? std::vector<std::string>{"spawn"}
                                  : (std::vector<std::string>{"spawn", "clear"}));
    // The mark protects the crowd from the game's end but not from an unload. In the marked case
    // this is where the "clear" is added; in the unmarked case it is already in the log.
    flow.UnloadSong();
    EXPECT_FALSE(flow.IsCrowdSpawned()) << "an unload clears what is left";
    EXPECT_EQ(crowd.calls.back(), "clear");
}

// Runs the test with both false and true, so each branch of the expectations is reached.
INSTANTIATE_TEST_SUITE_P(MarkedOrNot, SongFlowCrowdTest, ::testing::Bool());

TEST_F(SongFlowTest, EveryChartActionPlaysOnceThroughTheSongAndTheOutroEndsIt) {
    // With auto play on, the notes are hit without an instrument, so the final comparison of hits
    // with played notes can ask for equality.
    ports.config.insert("TQ.EnableAutoPlay");
    RecordingFlow flow;
    Load(flow);
    flow.UpdateInputState();
    ASSERT_TRUE(TickUntil(flow, kPlayStateFeatureIntro));
    const TQSongData& chart = *flow.GetChart();
    ASSERT_FALSE(chart.controlActions.empty());
    size_t preprocessed = 0, played = 0;
    for (const std::string& line : flow.actions) {
        preprocessed += line == "PreprocessControlActions" ? 1 : 0;
        // The space after the name is part of the match, so a call is counted only if its action
        // text could be read from the arguments.
        played += line.rfind("DoControlAction ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(flow.actions.front(), "OnActionsGameStart");
    // Preparing and playing are counted apart, and both must equal the number of actions in the
    // chart. The run counts below then show that no single action ran twice in place of another.
    EXPECT_EQ(preprocessed, chart.controlActions.size());
    EXPECT_EQ(played, chart.controlActions.size());
    for (const TQActionState& state : flow.GetProgress()->actionStates)
        EXPECT_EQ(state.runCount, 1);
    EXPECT_EQ(ports.Raised("OnEndOfSong"), 1u);
    EXPECT_EQ(flow.GetResults().hits, float(flow.GetResults().playedNotes));

    // While the session is paused only the paused frame is heard.
    flow.actions.clear();
    // The HUD update is called without a tick, as in a paused session. Two calls give two paused
    // ticks, and the normal tick further down must raise its own behaviour without a paused one.
    flow.UpdateHud();
    flow.UpdateHud();
    EXPECT_EQ(flow.actions, (std::vector<std::string>{"OnGamePausedTick", "OnGamePausedTick"}));
    flow.actions.clear();
    flow.Tick();
    EXPECT_EQ(flow.actions, std::vector<std::string>{"OnGameTick"});
}

// The calibration tuner, the technique lessons and the first experience
// run the song on their own clock: the song state's start prepares no
// count-in and no song audio.
TEST(SongModesOwnClock, TheSongStartCountsNothingInAndStartsNoSongAudio) {
    const struct {
        const char* name;
        // Each row holds a function that makes its game, because the modes are different classes
        // and every row needs a fresh object behind the common base pointer.
        std::function<std::unique_ptr<TQGame_PlaySong>()> make;
    } rows[] = {
        {"tuner", [] { return std::make_unique<TQGame_PlaySong_Tuner>(); }},
        {"techniques", [] { return std::make_unique<TQGame_PlaySong_Techniques>(); }},
        {"first experience", [] { return std::make_unique<TQGame_PlaySong_FirstExperience>(); }},
    };
    songgen::SongSettings settings;
    settings.bars = 4;
    const TQSongDataPtr chart = songgen::GenerateSong(settings).chart;
    // The chart must have beats, or a missing count-in would prove nothing: the count of -1 and
    // the length of 0 below have to come from the mode itself.
    ASSERT_FALSE(chart->beats.empty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TQGame_PlaySong> game = row.make();
        // Empty ports are enough here, as no event or sound is looked at. The chart is declared
        // outside the loop and outlives each game that is given it.
        game->SetPorts(TQSongGamePorts());
        game->SetChart(chart.Get());
        game->OnSongStart();
        EXPECT_EQ(game->GetCount(), -1.0f);
        EXPECT_EQ(game->GetCountInLength(), 0.0f);
        EXPECT_FALSE(game->HasSongAudio());
        game->ReleaseChart();
    }
}

struct CrowdStates : ITQVenue {
    bool IsCrowdActive() override { return active; }
    // Stores the transition with the state, so a test can tell an immediate change, 0.0, from a
    // faded one.
    void SetCrowdState(int32_t state, float transition) override {
        set.push_back({state, transition});
    }
    bool active = true;
    std::vector<std::pair<int32_t, float>> set;
};

// At the song's start an active crowd goes at once to the arrangement's
// state in the song game's modes, to state 3 in the first experience;
// without an active crowd nothing is set or remembered.
TEST(SongModesCrowd, TheSongStartSetsTheCrowdStateAtOnce) {
    const struct {
        const char* name;
        std::function<std::unique_ptr<TQGame_PlaySong>()> make;
        bool active;
        int32_t state;  // -1: none set
    } rows[] = {
        {"flow", [] { return std::make_unique<TQGame_PlaySong_Flow>(); }, true, 0},
        {"first experience", [] { return std::make_unique<TQGame_PlaySong_FirstExperience>(); },
         true, 3},
        {"first experience, no crowd",
         [] { return std::make_unique<TQGame_PlaySong_FirstExperience>(); }, false, -1},
    };
    songgen::SongSettings settings;
    settings.bars = 4;
    const TQSongDataPtr chart = songgen::GenerateSong(settings).chart;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CrowdStates venue;
        venue.active = row.active;
        TQSongGamePorts ports;
        // Only the venue is connected, and the game gets its chart without an arrangement record.
        // The flow row then expects state 0, while the first experience asks for its fixed 3.
        ports.venue = &venue;
        std::unique_ptr<TQGame_PlaySong> game = row.make();
        game->SetPorts(ports);
        game->SetChart(chart.Get());
        game->OnSongStart();
        if (row.state < 0) {
            EXPECT_TRUE(venue.set.empty());
            // The game's own memory is checked along with the venue. If it remembered a state that
            // was never set, it could later take the crowd to be in that state already.
            EXPECT_EQ(game->GetCrowdState(), -1);
        } else {
            EXPECT_EQ(venue.set, (std::vector<std::pair<int32_t, float>>{{row.state, 0.0f}}));
            EXPECT_EQ(game->GetCrowdState(), row.state);
        }
        game->ReleaseChart();
    }
}

struct NoteDisplayLog : ITQHighway {
    // Keeps the address and not a copy, so the test can check that the very object passed to the
    // tick arrived.
    void ForwardToNoteDisplay(ITQNoteDisplayObject& object) override { shown.push_back(&object); }
    std::vector<const ITQNoteDisplayObject*> shown;
};

// An extra tick's object reaches the note display of the highway's
// instrument in the modes that show it (the flow, its replay, the riff
// modes, the chord teacher, the technique lessons, the first experience);
// no object shows nothing, and the calibration tuner shows none.
TEST(SongModesExtraTick, TheModesThatShowItForwardTheObjectToTheNoteDisplay) {
    const struct {
        const char* name;
        std::function<std::unique_ptr<TQGame_PlaySong>()> make;
        bool forwards;
    } rows[] = {
        {"flow", [] { return std::make_unique<TQGame_PlaySong_Flow>(); }, true},
        {"replay", [] { return std::make_unique<TQGame_PlaySong_Replay>(); }, true},
        {"leveller", [] { return std::make_unique<TQGame_PlaySong_Riff_Leveller>(); }, true},
        {"chord teacher", [] { return std::make_unique<TQGame_PlaySong_ChordTeacher>(); }, true},
        {"techniques", [] { return std::make_unique<TQGame_PlaySong_Techniques>(); }, true},
        {"first experience", [] { return std::make_unique<TQGame_PlaySong_FirstExperience>(); },
         true},
        {"tuner", [] { return std::make_unique<TQGame_PlaySong_Tuner>(); }, false},
    };
    // The object needs no content, as the comparison is by address.
    struct Shown : ITQNoteDisplayObject {
    } object;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NoteDisplayLog highway;
        TQSongGamePorts ports;
        ports.highway = &highway;
        std::unique_ptr<TQGame_PlaySong> game = row.make();
        // Neither a chart nor Init is needed: forwarding the object depends on the mode and on the
        // highway port.
        game->SetPorts(ports);
        // The null tick comes first, while the list is still empty. The highway takes a reference,
        // so a mode has to check the pointer before it forwards anything.
        game->OnExtraTick(nullptr);
        EXPECT_TRUE(highway.shown.empty());
        game->OnExtraTick(&object);
        EXPECT_EQ(highway.shown, row.forwards ? std::vector<const ITQNoteDisplayObject*>{&object}
                                              : std::vector<const ITQNoteDisplayObject*>{});
    }
}

}  // namespace
