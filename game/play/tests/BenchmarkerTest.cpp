// The benchmarker: a synthesised take replayed through a detection host, the
// report with its mismatch lines, bad descriptions and recordings, a stop in
// the middle of the analysis, and the game around the job.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "audio/input/BufferCapture.h"
#include "audio/input/SoundInputMgr.h"
#include "game/notedetect/BenchmarkRecording.h"
#include "game/notedetect/DetectionEnvironment.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/play/BenchmarkerGame.h"
#include "game/play/GameRegistry.h"
#include "game/play/MovieTextPort.h"
#include "audio/input/synth/GuitarSynth.h"
#include "tov/Streams/DataStream.h"

namespace {

// A cued note of a take: its pitch and time, whether the recording judged it
// hit, and whether the take really plays it.
struct TakeNote {
    int32_t note;
    double time;
    bool recordedHit;
    bool played;
};

// The file holds bare floats in the machine's byte order, without a header. An empty signal still
// creates the file, so a recording of no length differs from a missing one.
void WriteRaw(const std::string& path, const Signal& samples) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!samples.empty()) std::fwrite(samples.data(), sizeof(float), samples.size(), file);
    std::fclose(file);
}

void WriteTake(const fv_test::TempFolder& folder, const std::string& name,
               const std::vector<TakeNote>& notes, double seconds) {
    GuitarSynth synth;
    Signal signal;
    // The length is set before any note is plucked, so a take without notes is still a silent
    // recording of the full time.
    synth.EnsureLength(signal, seconds);
    TQCuedNoteList cued;
    for (const TakeNote& note : notes) {
        // A note that is not played is still cued below. This is how a take gets a note that the
        // description knows and the audio lacks.
        if (note.played) synth.Pluck(signal, note.time, float(note.note));
        TQCuedNote entry;
        entry.note = note.note;
        // The three times are equal, so the take has no delay between the cue and the sound.
        entry.cueTime = entry.clockTime = entry.microphoneTime = note.time;
        entry.wasHit = note.recordedHit ? 1 : 0;
        cued.push_back(entry);
    }
    ASSERT_TRUE(WriteRecordedSongData(cued, name.c_str(), folder.Native(name + ".xml").c_str()));
    WriteRaw(folder.Native(name + ".raw"), signal);
}

// The player's calibrated noise floor, which detection measures levels from.
class CalibratedEnvironment : public StandaloneDetectionEnvironment {
public:
    // The object registers itself as the one global environment and its destructor takes it out
    // again, so two of them must not overlap.
    CalibratedEnvironment() { SetDetectionEnvironment(this); }
    ~CalibratedEnvironment() override { SetDetectionEnvironment(nullptr); }
    int32_t GetInputId(int32_t hostIndex) override { return hostIndex == 0 ? 0 : 5; }
    bool GetGlobalRTPC(const char* name, float& value) override {
        // The value is written for every name, but only the noise floor returns true, so a caller
        // has to look at the result first.
        value = -70.0f;
        return std::string(name) == "P1_NoiseFloor";
    }
};

// A host of an instrument slot whose analysis runs on the caller's thread,
// as the job drives it.
struct AnalysisHost {
    // Declared before the host so that it is registered when the host is built and still there
    // when the host is destroyed, as members end in reverse order.
    CalibratedEnvironment environment;
    AnalysisHost() : host(0) {
        SoundInputMgr::GetInstance().SetSlotCapture(0, new BufferCapture());
        host.Init();
        // Starting and stopping at once leaves the host prepared but idle, ready for the job to
        // drive it.
        host.Start(1);
        host.Stop();
    }
    ~AnalysisHost() { SoundInputMgr::GetInstance().SetSlotCapture(0, nullptr); }
    TQNoteDetectionHost host;
};

class BenchmarkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The job puts the folder directly in front of the file name, so the slash at the end is
        // needed.
        job.SetFolder((folder.Path() + "/").c_str());
        job.SetHost(&analysis.host);
    }
    std::string Text() { return job.GetStatusText(job.GetStatus()).c_str(); }

    fv_test::TempFolder folder;
    AnalysisHost analysis;
    // Declared last, so the job ends before the host it points to and the folder it reads from.
    TQBenchmarker job;
};

TEST_F(BenchmarkerTest, FindsThePlayedNotesAndReportsBothKindsOfMismatch) {
    // The third note was judged hit but is silent, and the fourth was judged missed but sounds.
    // Four of the five notes are really played, which gives 4 / 5 = 80 percent.
    const std::vector<TakeNote> notes = {
        {45, 0.5, true, true},  {52, 1.5, true, true},  {57, 2.5, true, false},
        {60, 3.5, false, true}, {64, 4.5, true, true},
    };
    WriteTake(folder, "take", notes, 5.5);
    job.Run("take");
    ASSERT_EQ(job.GetStatus(), kBenchmarkDone) << job.GetMessage().c_str();
    ASSERT_EQ(job.GetResults().size(), notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        // The result has to follow the audio, not the judgement stored with the recording.
        EXPECT_EQ(job.GetResults()[i].benchmarkHit, notes[i].played);
        EXPECT_EQ(job.GetResults()[i].note, notes[i].note);
        if (notes[i].played) {
            EXPECT_GE(job.GetResults()[i].chunk, 0);
        }
    }
    EXPECT_FLOAT_EQ(job.GetPercentPlayed(), 80.0f);
    const std::string text = Text();
    EXPECT_EQ(text.rfind("NumNotes: 5\nPercentPlayed: 80.00\n", 0), 0u) << text;
    EXPECT_NE(text.find("Note #2 (midi 57) time 2.50 \"hit\" but benchd \"miss\" chunk -1\n"),
              std::string::npos)
        << text;
    // The text stops before the chunk number, since the exact chunk of a found note is not fixed
    // here. A note that was not found always reports -1, so the line for note 2 can be matched
    // whole.
    EXPECT_NE(text.find("Note #3 (midi 60) time 3.50 \"not hit\" but benchd \"hit\" chunk "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Note #0"), std::string::npos) << "agreeing notes give no line";
}

TEST_F(BenchmarkerTest, BadInputEndsWithItsMessage) {
    const std::string good =
        "<RecordedSongData><CuedNotes Length=\"1\"><CuedNote Note=\"45\" "
        "MicrophoneTime=\"0.5\" WasHit=\"1\"/></CuedNotes></RecordedSongData>";
    struct Case {
        const char* what;
        const char* name;
        std::string xml;  // empty: no file
        bool raw;
        std::string message;  // after the folder and name, or whole when it starts with '!'
    };
    // The broken UTF-8 case contains a zero byte, so its second part is built with an explicit
    // length of 5; a plain C string would end at that byte.
    const Case cases[] = {
        {"no root", "a", "<!-- nothing -->", true, ".xml (No root element.)"},
        {"another root", "a", "<Other/>", true, ".xml (No root element.)"},
        {"no cued notes", "a", "<RecordedSongData/>", true, ".xml (No CuedNotes element.)"},
        {"no length", "a", "<RecordedSongData><CuedNotes/></RecordedSongData>", true,
         ".xml (No CuedNotes::length attribute.)"},
        {"ends inside a UTF-8 sequence", "a",
         "<?xml version='1.0' encoding='UTF-8'?><RecordedSongData a='\xE2" +
             std::string("\0x'/>", 5),
         true, "!Benchmarker could not load: "},
        {"nested past the bound", "a",
         [] {
             std::string deep;
             // These tags are never closed. Such depth must end in the ordinary load message and
             // not exhaust the stack.
             for (int i = 0; i < 40000; ++i) deep += "<RecordedSongData>";
             return deep;
         }(),
         true, "!Benchmarker could not load: "},
        {"no description", "a", "", true, "!Benchmarker could not load: "},
        {"no recording", "a", good, false, "!Benchmarker could not read file: "},
        {"empty name", "", good, true, "!Benchmarker::DoBenchmark(): No project loaded!"},
        {"a folder in the name", "../a", good, true, "!Benchmarker refuses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one file name, so files left by the case before would hide a missing
        // description or recording.
        std::remove(folder.Native("a.xml").c_str());
        std::remove(folder.Native("a.raw").c_str());
        if (!c.xml.empty()) folder.Write("a.xml", c.xml);
        if (c.raw) WriteRaw(folder.Native("a.raw"), Signal(48000, 0.0f));
        // The same job runs every case, so each run must replace the message of the one before.
        job.Run(c.name);
        EXPECT_EQ(job.GetStatus(), kBenchmarkFailed);
        const std::string message = job.GetMessage().c_str();
        // With the '!' removed, the rest only has to match the start of the message. Otherwise the
        // whole message is compared, such as the folder, \"/a\" and \".xml (No root element.)\".
        if (c.message[0] == '!') {
            EXPECT_EQ(message.rfind(c.message.substr(1), 0), 0u) << message;
        } else {
            EXPECT_EQ(message, "Benchmarker could not read: " + folder.Path() + "/a" + c.message);
        }
        EXPECT_EQ(Text(), message);
    }
}

TEST_F(BenchmarkerTest, ShortOrUncuedTakesPlayNothing) {
    // A recording under one block gives no chunk at all.
    WriteTake(folder, "short", {{45, 0.01, true, true}}, 0.0);
    // This replaces the recording that WriteTake made with one that is a single sample short of a
    // block. The samples are not silent, so only the length keeps the note from being found.
    WriteRaw(folder.Native("short.raw"), Signal(TQNoteDetectionHost::kHop - 1, 0.25f));
    job.Run("short");
    ASSERT_EQ(job.GetStatus(), kBenchmarkDone);
    EXPECT_EQ(job.GetPercentPlayed(), 0.0f);
    // Results follow the cued notes, not the chunks, so there is an entry to read even though
    // nothing was analysed.
    EXPECT_FALSE(job.GetResults()[0].benchmarkHit);

    // No cued note: 0 %, not a division by zero.
    WriteTake(folder, "none", {}, 1.0);
    job.Run("none");
    ASSERT_EQ(job.GetStatus(), kBenchmarkDone);
    EXPECT_EQ(job.GetPercentPlayed(), 0.0f);
    EXPECT_EQ(Text(), "NumNotes: 0\nPercentPlayed: 0.00\n");
}

TEST_F(BenchmarkerTest, AStopDuringTheAnalysisLeavesItAnalyzing) {
    // Ninety seconds of audio make it likely that the analysis is still busy when the stop
    // arrives.
    WriteTake(folder, "long", {{45, 1.0, true, true}}, 90.0);
    ASSERT_TRUE(job.StartBenchmark("long"));
    // The wait lasts at least 10 seconds (200000 times 50 microseconds) before giving up, and ends
    // early if the job finishes first.
    for (int i = 0; i < 200000 && job.GetStatus() != kBenchmarkAnalyzing && !job.IsFinished(); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    ASSERT_EQ(job.GetStatus(), kBenchmarkAnalyzing);
    job.StopThread();
    EXPECT_TRUE(job.IsFinished());
    EXPECT_FALSE(job.IsRunning());
    // A stopped job counts as finished while its status stays at analyzing, so finished alone does
    // not mean that a report exists.
    EXPECT_EQ(job.GetStatus(), kBenchmarkAnalyzing);
    EXPECT_LT(job.GetProgress(), 100.0f);
}

class RecordingMoviePort : public ITQMovieTextPort {
public:
    RecordingMoviePort() { SetMovieTextPort(this); }
    ~RecordingMoviePort() override { SetMovieTextPort(nullptr); }
    // Every text is kept, whichever entity it is meant for, so the last element is what the movie
    // shows now.
    void SetMainText(tun::EntityID, const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};


TEST(BenchmarkerGame, RunsABenchmarkByCommandAndShowsItsReport) {
    fv_test::TempFolder folder;
    WriteTake(folder, "take", {{45, 0.5, true, true}}, 1.5);
    // The set mixes line ends, a backslash and a blank line. The listing must drop the carriage
    // return and the blank line, turn the backslash into a slash and join the names with '|'.
    folder.Write("BenchmarkSet.bset", "take\r\nother\\one\n\n");
    folder.Write("second.raw", "");
    RecordingMoviePort port;
    TQCreateNoteDetectionHosts();

    std::unique_ptr<TQGame> created(TQCreateGame("Benchmarker"));
    auto* game = dynamic_cast<TQGame_Benchmarker*>(created.get());
    ASSERT_NE(game, nullptr);
    game->GetJob().SetFolder((folder.Path() + "/").c_str());
    EXPECT_TRUE(game->DoGameSupportInGameMenu());
    EXPECT_EQ(std::string(game->GetFilesOfType("BenchmarkSet").c_str()), "take|other/one");
    EXPECT_EQ(std::string(game->GetFilesOfType("raw").c_str()), "second|take");
    // A type that contains a path gives an empty list, so a listing cannot reach outside the
    // folder.
    EXPECT_TRUE(game->GetFilesOfType("../raw").empty());

    ASSERT_TRUE(game->Start());
    tov::DataStream command;
    command << tov::utf8string("BenchmarkSong") << tov::utf8string("take");
    // Writing leaves the stream at its end, so it is rewound for the handler to read the command
    // name and then its argument.
    ASSERT_TRUE(command.Seek(0));
    game->HandleCommand(&command, 0);
    for (int i = 0; i < 600000 && !game->GetJob().IsFinished(); ++i) {
        game->Tick();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    // The job can finish after the last Tick of the loop, so one more is needed for the final
    // report to reach the movie.
    game->Tick();
    ASSERT_FALSE(port.texts.empty());
    // The take is found on the input's own host, which has no device of
    // its own here.
    EXPECT_EQ(port.texts.back(), "NumNotes: 1\nPercentPlayed: 100.00\n");
    game->Stop();
    EXPECT_EQ(port.texts.back(), "Quiting...");
    // The game goes before the detection hosts, because its job works on one of them.
    created.reset();
    TQDestroyNoteDetectionHosts();
}

}  // namespace
