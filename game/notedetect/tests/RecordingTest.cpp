// Recordings: the "RecordedSongData" XML file, the names of recordings, the
// recorder's files and ring, and a synthesised song recorded and replayed
// through the benchmark player with the same judgements.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DetectionRig.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "game/notedetect/BenchmarkPlayer.h"
#include "game/notedetect/BenchmarkRecording.h"
#include "game/notedetect/DetectionRecorder.h"
#include "game/notedetect/JudgeNote.h"
#include "game/notedetect/NoteTests.h"
#include "game/notedetect/RecordedFrame.h"
#include "audio/input/synth/Presets.h"

namespace {

// The stem the fake environment's song and clock give a log.
constexpr char kRiffLogStem[] = "Riff_-03-05-24-06-07-08";

// Binary mode keeps every byte as written, since callers compare sizes, offsets and embedded zero
// bytes. A file that cannot be opened gives an empty string, not an error, so a missing file shows
// up as a failed comparison.
std::string ReadWholeTestFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The note id 7 and clock time 3.5 are fixed so that the test below can find them in the XML text
// and then show that the reader does not bring them back.
TQCuedNote MakeCuedNote(int32_t note, double cueTime, double heard, bool hit) {
    TQCuedNote cued;
    cued.note = note;
    cued.cueTime = cueTime;
    cued.microphoneTime = heard;
    cued.wasHit = hit ? 1 : 0;
    cued.noteId = 7;
    cued.clockTime = 3.5;
    return cued;
}

// One list holds a note of each kind: plain, sustained, bent, slid, tremolo and chord. The text is
// checked first, then the notes read back, because the reader restores less than the writer
// stores.
TEST(RecordedSongData, WrittenAndReadBack) {
    fv_test::TempFolder folder;
    const std::string path = folder.Native("song.xml");
    TQCuedNoteList notes;
    notes.push_back(MakeCuedNote(40, 1.0, 1.02, true));  // no technique
    TQCuedNote sustain = MakeCuedNote(45, 2.0, 2.01, true);
    sustain.length = 0.75f;
    sustain.percentComplete = 80.0f;
    notes.push_back(sustain);
    TQCuedNote bend = MakeCuedNote(57, 3.0, 3.05, false);
    bend.bend = 1;
    bend.slideTarget = 62;  // a bend wins over a slide
    bend.length = 0.5f;
    bend.percentComplete = 25.0f;
    notes.push_back(bend);
    TQCuedNote slide = MakeCuedNote(47, 4.0, 4.1, true);
    slide.slideTarget = 52;
    slide.length = 0.3f;
    slide.percentComplete = 100.0f;
    notes.push_back(slide);
    TQCuedNote tremolo = MakeCuedNote(52, 5.0, 5.0, true);
    tremolo.tremolo = 1;
    tremolo.length = 1.5f;
    tremolo.percentComplete = 50.0f;
    notes.push_back(tremolo);
    TQCuedNote chord = MakeCuedNote(-1, 6.0, 6.03, true);
    chord.isChord = 1;
    chord.chordNotes[0] = 45;
    chord.SetChordName("Asus2add9");  // nine letters: eight are kept
    notes.push_back(chord);
    // The title holds angle brackets, an ampersand and quotes, which would break the markup if
    // written raw. Reading all six notes back shows that the document still parses.
    ASSERT_TRUE(WriteRecordedSongData(notes, "A <Song> & \"more\"", path.c_str()));

    const std::string text = ReadWholeTestFile(path);
    EXPECT_EQ(text.find("<?xml version=\"1.0\" ?>"), 0u);
    EXPECT_NE(text.find("<RecordedSongData XMLVersion=\"1.1\" NDVersion=\"1.1\">"),
              std::string::npos);
    EXPECT_NE(text.find("<CuedNotes Length=\"6\">"), std::string::npos);
    EXPECT_NE(text.find("<!--All of the notes that were cued in the song-->"), std::string::npos);
    // Times are written with two decimals, so 1.02 appears as 1.02 and 3.5 as 3.50.
    EXPECT_NE(text.find("<CuedNote Note=\"40\" CueTime=\"1.00\" ClockTime=\"3.50\" "
                        "MicrophoneTime=\"1.02\" WasHit=\"1\" NoteId=\"7\" />"),
              std::string::npos)
        << "a note without technique has no Technique element";
    // The bend also had slide target 62, yet the element names only the bend. That is why the
    // slide target of this note reads back as -1 further down.
    EXPECT_NE(text.find("<Technique Type=\"Bend\" Bend=\"1\" Length=\"0.50\" PercentComplete=\"25\" />"),
              std::string::npos);
    EXPECT_NE(text.find("<Chord Name=\"Asus2add\" ChordNote0=\"45\" ChordNote1=\"-1\""),
              std::string::npos);

    TQCuedNoteList back;
    ReadRecordedSongData(path.c_str(), back);
    ASSERT_EQ(back.size(), notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "note " << i);
        EXPECT_EQ(back[i].note, notes[i].note);
        // Half a unit of the last written decimal, 0.005, is the most that rounding to two
        // decimals can change a time or a length.
        EXPECT_NEAR(back[i].cueTime, notes[i].cueTime, 0.005);
        EXPECT_NEAR(back[i].microphoneTime, notes[i].microphoneTime, 0.005);
        EXPECT_EQ(back[i].wasHit, notes[i].wasHit);
        EXPECT_NEAR(back[i].length, notes[i].length, 0.005);
        // Not stored, or not read: the reader's defaults.
        EXPECT_EQ(back[i].noteId, -1);
        EXPECT_EQ(back[i].clockTime, -1.0);
        EXPECT_EQ(back[i].isChord, 0);
    }
    // The plain note has no Technique element, so its completion falls back to -1. The others are
    // stored as whole percents, which a float holds exactly, so plain equality is enough.
    EXPECT_EQ(back[0].percentComplete, -1.0f);
    EXPECT_EQ(back[1].percentComplete, 80.0f);
    EXPECT_EQ(back[2].bend, 1);
    EXPECT_EQ(back[2].slideTarget, -1);
    EXPECT_EQ(back[3].slideTarget, 52);
    EXPECT_EQ(back[4].tremolo, 1);
    char name[TQCuedNote::kChordNameLength + 1];
    // This reads the name from the note in memory, not from the file: the cut to eight characters
    // happens when the name is set. The buffer has one more byte for the terminator.
    chord.ChordName(name, sizeof(name));
    EXPECT_STREQ(name, "Asus2add");
}

TEST(RecordedSongData, IgnoredIntervalsAndBadFiles) {
    fv_test::TempFolder folder;
    // The interval runs from 2 to 4, so the notes heard at 2.00 and 4.00 stay and the one at 3.00
    // goes. Five elements less that one leave four notes.
    const std::string path = folder.Write(
        "ignores.xml",
        "<?xml version=\"1.0\" ?>\n<RecordedSongData XMLVersion=\"1.1\" NDVersion=\"1.1\">"
        "<Ignores><Ignore start=\"2\" end=\"4\" /></Ignores>"
        "<CuedNotes Length=\"4\">"
        "<CuedNote Note=\"40\" MicrophoneTime=\"2.00\" WasHit=\"1\" />"
        "<CuedNote Note=\"41\" MicrophoneTime=\"3.00\" WasHit=\"1\" />"
        "<CuedNote Note=\"42\" MicrophoneTime=\"4.00\" WasHit=\"0\" />"
        "<CuedNote MicrophoneTime=\"9\" />"
        "<CuedNote Note=\"nan\" MicrophoneTime=\"inf\" CueTime=\"-nan\" WasHit=\"nan\" />"
        "</CuedNotes></RecordedSongData>");
    TQCuedNoteList notes;
    ReadRecordedSongData(path.c_str(), notes);
    // The bounds of an ignored interval are read, its inside is not; numbers
    // that are not numbers read as missing.
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].note, 40);
    EXPECT_EQ(notes[1].note, 42);
    // This is the element that carries only a microphone time. A missing note number reads as -1
    // and a missing cue time as 0, the same values the "nan" attributes give in the next note.
    EXPECT_EQ(notes[2].note, -1);
    EXPECT_EQ(notes[2].cueTime, 0.0);
    EXPECT_EQ(notes[3].note, -1);
    EXPECT_EQ(notes[3].microphoneTime, -1.0);
    EXPECT_EQ(notes[3].cueTime, 0.0);
    EXPECT_EQ(notes[3].wasHit, 0);

    // Each entry must yield no notes. In cut.xml the byte E2 opens a three-byte UTF-8 character
    // and is followed by a zero byte. A decoder that trusted that length would step over the zero
    // and the x, land on the closing quote and go on to read a note 4. The explicit lengths 10 and
    // 66 keep the embedded zeros in the strings.
    const std::string bad[] = {
        folder.Native("missing.xml"),
        folder.Write("broken.xml", "<RecordedSongData><CuedNotes>"),
        folder.Write("other.xml", "<SomethingElse><CuedNotes><CuedNote Note=\"1\"/></CuedNotes>"
                                  "</SomethingElse>"),
        folder.Write("binary.xml", std::string("\0\x01\x02garbage", 10)),
        // Past its end, bytes that would finish it with one note.
        folder.Write("cut.xml", "<?xml version='1.0' encoding='UTF-8'?><RecordedSongData a='\xE2" +
                                    std::string("\0x'><CuedNotes><CuedNote Note='4'/>"
                                                "</CuedNotes></RecordedSongData>",
                                                66)),
        folder.Write("deep.xml", [] {
            // Forty thousand elements are opened and none closed, so a parser that recursed once
            // per level without a limit could run out of stack.
            std::string deep;
            for (int i = 0; i < 40000; ++i) deep += "<RecordedSongData>";
            return deep;
        }()),
    };
    for (const std::string& file : bad) {
        // A stale note is put in before each read, so an empty list afterwards proves that the
        // reader clears its output even when it fails, and not merely that it added nothing.
        notes.push_back(TQCuedNote());
        ReadRecordedSongData(file.c_str(), notes);
        EXPECT_TRUE(notes.empty()) << file;
    }
}

TEST(RecordingNames, ASongNameNeverChoosesAPath) {
    struct Case {
        const char* song;
        const char* stem;
    };
    // Stems are cut to five characters, and bytes other than plain letters become underscores in
    // these cases. "Riff Test" gives "Riff_", with the space replaced and the rest cut. An
    // accented letter is two bytes in UTF-8 and so gives two underscores. An empty name stays
    // empty.
    const Case cases[] = {
        {"Riff Test", "Riff_"}, {"..\\..\\etc\\passwd", "_____"}, {"/tmp/x", "_tmp_"},
        {"a:b*c?", "a_b_c"},   {"", ""},                          {"\xc3\xa9t\xc3\xa9", "__t__"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        char stem[8];
        MakeSafeFileStem(c.song, 5, stem, sizeof(stem));
        EXPECT_STREQ(stem, c.stem);
        // The playback path takes no song argument: it is built from the environment, so the name
        // and base folder have to be in place before GetPlaybackPath is called.
        EnvironmentScope scope;
        scope.environment.songName = c.song;
        scope.environment.benchmarkBase = "base\\";
        char path[256];
        GetPlaybackPath(path, sizeof(path));
        // The suffix brings its own underscore, so "Riff Test" ends in "Riff__playback.transdata"
        // with two. The replay test below relies on that name.
        EXPECT_EQ(std::string(path), std::string("base\\benchmarker\\") + c.stem +
                                         "_playback.transdata");
    }
}

// A recorder of a host driven by the test, writing into a temporary folder.
class RecorderRig : public DetectionRig {
public:
    // The base folder must end in a backslash because "benchmarker" is appended to it directly.
    // The song name and folder are set before any log starts, since the log's file names come from
    // them.
    RecorderRig() {
        environment.songName = "Riff Test";
        environment.benchmarkBase = folder.Windows() + "\\";
        host.SetRecordingAllowed(true);
        host.EnsureRecorder();
        recorder = host.GetRecorder();
    }
    // Gives the host system's form of a path the recorder knows in Windows form, so that the test
    // can open the same file.
    std::string BenchmarkFile(const std::string& name) const {
        return folder.Native("benchmarker/" + name);
    }

    fv_test::TempFolder folder;
    // Taken from the host; the rig does not delete it.
    TQDetectionRecorder* recorder;
};

TEST(DetectionRecorder, AnEmptyLogWritesThreeStringsAndTwoZeroCounts) {
    RecorderRig rig;
    rig.host.StartLog();
    EXPECT_TRUE(rig.host.IsLoggingActive());
    EXPECT_TRUE(rig.recorder->HasRecordingThread());
    EXPECT_STREQ(rig.recorder->GetLogName(), kRiffLogStem);
    rig.host.StopLog();
    EXPECT_FALSE(rig.recorder->HasRecordingThread());
    // Each string is a four-byte little-endian length, then its characters padded with zeros to a
    // multiple of four: "1.2" gets one zero, "TICK" none, "QUERY" three. TICK and QUERY are each
    // followed by a four-byte count, making 8 + 12 + 16 = 36 bytes. The literals are split because
    // "\0" directly before the digit 1 would be read as a single octal escape.
    const std::string expected("\x03\0\0\0" "1.2\0"
                               "\x04\0\0\0" "TICK" "\0\0\0\0"
                               "\x05\0\0\0" "QUERY\0\0\0" "\0\0\0\0",
                               36);
    EXPECT_EQ(ReadWholeTestFile(rig.BenchmarkFile(std::string(kRiffLogStem) + ".query")), expected);
    TQCuedNoteList notes;
    ReadRecordedSongData(rig.BenchmarkFile(std::string(kRiffLogStem) + ".xml").c_str(), notes);
    EXPECT_TRUE(notes.empty());
    // The frame file is there even though no block was ever stepped.
    EXPECT_TRUE(std::filesystem::exists(rig.BenchmarkFile(std::string(kRiffLogStem) + ".transdata")));

    // A later log gets a stem of its own.
    rig.environment.localTime.tm_sec = 9;
    rig.host.StartLog();
    rig.host.StopLog();
    EXPECT_STREQ(rig.recorder->GetLogName(), "Riff_-03-05-24-06-07-09");
    EXPECT_TRUE(std::filesystem::exists(rig.BenchmarkFile("Riff_-03-05-24-06-07-09.query")));
}

TEST(DetectionRecorder, WithoutItsFileTheLogStillCollectsAndTheRingDropsAndCounts) {
    RecorderRig rig;
    // Something that is no file already takes the recording's name.
    std::filesystem::create_directories(rig.BenchmarkFile(std::string(kRiffLogStem) + ".transdata"));
    // A directory holds the name of the .transdata file, so that file cannot be opened and no
    // recording thread starts. The query and XML files have other names and are still written at
    // the end.
    rig.host.StartLog();
    EXPECT_FALSE(rig.recorder->HasRecordingThread());

    Signal riff;
    bool bass = false;
    ASSERT_TRUE(MakePreset("riff", riff, bass));
    TQJudgeNote note;
    note.expectedNote = 40;
    note.noteTime = 0.25f;
    note.microphoneTime = 0.27;
    note.wasHit = true;
    note.completion = 0.5f;
    // Twenty-five blocks are five more than the ring holds. Each pass also logs one tick and one
    // query, and these do not go through the ring, so all 25 of both must reach the file.
    for (size_t block = 0; block < 25; ++block) {
        rig.Step(riff, block * 2048);
        rig.recorder->LogTick(rig.time);
        // Called for the query it logs; the answer does not matter here.
        TQNoteDetector::CheckNoteInWindow(40, rig.Detector(), int32_t(block), -1.0f, -1.0f);
    }
    rig.recorder->AddCuedNote(note, nullptr, nullptr);
    note.microphoneTime = -1.0;  // never heard: not a cued note
    rig.recorder->AddCuedNote(note, nullptr, nullptr);
    // Nothing drains the ring: it holds twenty records and drops the rest.
    EXPECT_EQ(rig.recorder->GetRingCount(), TQDetectionRecorder::kRingCapacity);
    // 25 frames offered less 20 kept.
    EXPECT_EQ(rig.recorder->GetDroppedFrames(), 5u);
    rig.host.StopLog();

    const std::string query = ReadWholeTestFile(rig.BenchmarkFile(std::string(kRiffLogStem) + ".query"));
    // The sum follows the layout of the empty log: version 8, TICK name 8, count 4, ticks of 8
    // bytes each, QUERY name 12, count 4, queries of 20 bytes each, 736 bytes in all.
    ASSERT_EQ(query.size(), 8u + 8u + 4u + 25u * 8u + 12u + 4u + 25u * 20u);
    uint32_t ticks = 0, queries = 0;
    // The tick count sits at 16, after the version and the TICK name. The query count sits at 16 +
    // 4 + 200 + 12 = 232. Both are copied out because the string's bytes need not be aligned for a
    // 32-bit read.
    std::memcpy(&ticks, query.data() + 16, 4);
    std::memcpy(&queries, query.data() + 16 + 4 + 25 * 8 + 12, 4);
    EXPECT_EQ(ticks, 25u);
    EXPECT_EQ(queries, 25u);
    TQCuedNoteList notes;
    ReadRecordedSongData(rig.BenchmarkFile(std::string(kRiffLogStem) + ".xml").c_str(), notes);
    // Two notes were offered, but the one with microphone time -1 was left out.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].note, 40);
    EXPECT_NEAR(notes[0].microphoneTime, 0.27, 0.005);
}

// The judge of the test's song: every note of the riff is registered 0.2 s
// before it is due and judged when its window has passed, as the game's
// judge does; the recorder hears the judgements.
class RiffJudge {
public:
    // Without a list the notes come from the riff's score; with one they come from a recorded XML
    // file, where string and fret keep their defaults. Both kinds then get the same ids and
    // windows, so the verdicts of the two runs can be compared.
    explicit RiffJudge(const TQCuedNoteList* cued = nullptr) {
        if (cued == nullptr) {
            for (size_t i = 0; i < kRiffScoreCount; ++i) {
                TQJudgeNote note;
                note.expectedNote =
                    GuitarSynth::kGuitarOpen[kRiffScore[i].string] + kRiffScore[i].fret;
                note.noteTime = float(kRiffScore[i].time);
                note.fret = kRiffScore[i].fret;
                note.hasTechnique = true;
                note.technique.string = kRiffScore[i].string;
                note.technique.sustain = 0.2f;
                m_notes.push_back(note);
            }
        } else {
            // From a recording: what the file keeps of each note.
            for (const TQCuedNote& cuedNote : *cued) {
                TQJudgeNote note;
                note.expectedNote = cuedNote.note;
                note.noteTime = float(cuedNote.cueTime);
                note.hasTechnique = true;
                note.technique.sustain = cuedNote.length;
                m_notes.push_back(note);
            }
        }
        // The window is relative to the note's time. A note due at 1.0 s with a sustain of 0.2 s
        // is registered from 0.8 s, its attack is looked for from 0.9 to 1.15 s, and it is judged
        // at the first block after 1.35 s.
        for (size_t i = 0; i < m_notes.size(); ++i) {
            m_notes[i].noteId = int32_t(i);
            m_notes[i].windowStart = -0.1f;
            m_notes[i].windowEnd = 0.15f;
        }
    }

    // After each block, at game time `now`.
    void Judge(DetectionRig& rig, double now) {
        for (TQJudgeNote& note : m_notes) {
            // The input id doubles as the mark that a note was registered. It is not set back
            // after judging, so a note whose slot was released is not registered a second time.
            if (note.inputId == -1 && now >= note.noteTime - 0.2) {
                note.matcherSlot = rig.Matcher().AddRecord(TQNoteMatcher::RecordFromNote(note));
                note.inputId = 0;
            }
            if (note.matcherSlot >= 0 &&
                now > note.noteTime + note.windowEnd + note.technique.sustain) {
                const bool attacked = TQNoteDetector::CheckNoteInWindow(
                    note.expectedNote, rig.Detector(), note.noteId,
                    note.noteTime + note.windowStart, note.noteTime + note.windowEnd);
                // The ratio has to be read before the slot is released below.
                const float held = rig.Matcher().GetHitRatio(note.matcherSlot);
                // A hit needs both an attack inside the window and the note held for at least half
                // of what the matcher measured.
                note.wasHit = attacked && held >= 0.5f;
                // The time of judging is stored for misses too. The recorder skips notes whose
                // microphone time is -1, so without this the missed notes would be absent from the
                // XML and the replay would have fewer notes to judge.
                note.microphoneTime = now;
                note.completion = held;
                if (TQDetectionRecorder* recorder = rig.host.GetRecorder())
                    recorder->AddCuedNote(note, nullptr, nullptr);
                rig.Matcher().ReleaseSlot(note.matcherSlot);
                note.matcherSlot = -1;
                judged.push_back(note.wasHit);
            }
        }
    }

    // Verdicts in the order the notes were judged, which is also the order in which they are
    // handed to the recorder.
    std::vector<bool> judged;

private:
    std::vector<TQJudgeNote> m_notes;
};

TEST(BenchmarkRecording, ASongRecordedAndReplayedIsJudgedTheSame) {
    // The riff with two notes left out.
    GuitarSynth synth;
    Signal song;
    // Notes 2 and 5, counted from zero, are never played, so the expected verdicts are false at
    // exactly those places. Without misses, a judge that always said yes would pass.
    for (size_t i = 0; i < kRiffScoreCount; ++i)
        if (i != 2 && i != 5) RenderScore(synth, song, &kRiffScore[i], 1, false);
    // The signal has to run on past the last note's window and sustain, or that note would never
    // be judged and the count below would fall short.
    synth.EnsureLength(song, 4.8);
    // Whole blocks only; samples left over at the end are not stepped.
    const size_t blocks = song.size() / 2048;

    RecorderRig recording;
    RiffJudge judge;
    recording.host.StartLog();
    ASSERT_TRUE(recording.recorder->HasRecordingThread());
    std::vector<TQNoteFrame> heard;
    for (size_t block = 0; block < blocks; ++block) {
        // A full ring drops by design; on a loaded machine the test must not
        // outrun the recording thread, so it waits for room as a real-time
        // caller's pace would leave it.
        ASSERT_TRUE(WaitUntil([&] {
            return recording.recorder->GetRingCount() < TQDetectionRecorder::kRingCapacity / 2;
        }));
        // The order matters: the block is detected first, then its tick is logged, then the judge
        // asks about it. The frame is copied last for comparison with the file and the replay.
        recording.Step(song, block * 2048);
        recording.recorder->LogTick(recording.time);
        judge.Judge(recording, recording.time);
        heard.push_back(recording.Detector().CopyCurrentFrame());
    }
    // Stopping ends the recording thread, so the files are read only after this.
    recording.host.StopLog();
    ASSERT_EQ(judge.judged.size(), kRiffScoreCount);
    EXPECT_EQ(judge.judged,
              (std::vector<bool>{true, true, false, true, true, false, true, true}));
    // A dropped frame would shorten the file and shift every later record against the heard
    // frames, so the comparisons below depend on this being zero.
    EXPECT_EQ(recording.recorder->GetDroppedFrames(), 0u);

    // Every block went to the file whole, the last ones too.
    const std::string stem = recording.BenchmarkFile(kRiffLogStem);
    const std::string frames = ReadWholeTestFile(stem + ".transdata");
    // The file is a bare array of records with no header, so block n starts at n times the record
    // size.
    ASSERT_EQ(frames.size(), blocks * sizeof(TQRecordedFrame));
    for (size_t block = 0; block < blocks; block += 17) {
        TQRecordedFrame record;
        std::memcpy(&record, frames.data() + block * sizeof(record), sizeof(record));
        EXPECT_EQ(record.frame.loudestNote, heard[block].loudestNote) << block;
        EXPECT_EQ(record.frame.frameId, heard[block].frameId) << block;
        EXPECT_EQ(record.longWindow, 0);
        // The samples are compared bit for bit: the recording must hold the very floats that were
        // fed in.
        EXPECT_EQ(std::memcmp(record.samples, song.data() + block * 2048, 2048 * sizeof(float)), 0);
    }

    // Replayed: the recording becomes the song's playback file.
    RecorderRig replay;
    // Copying a file does not create its folder, and no log has yet run in this rig to make it.
    std::filesystem::create_directories(replay.BenchmarkFile(""));
    std::filesystem::copy_file(stem + ".transdata",
                               replay.BenchmarkFile("Riff__playback.transdata"));
    TQCuedNoteList cued;
    ReadRecordedSongData((stem + ".xml").c_str(), cued);
    ASSERT_EQ(cued.size(), kRiffScoreCount);
    std::vector<bool> recorded;
    for (const TQCuedNote& note : cued) recorded.push_back(note.wasHit != 0);

    // Both switches are set before the log starts, so that StartLog opens the playback file rather
    // than recording a new one.
    replay.host.SetRecordingAllowed(false);
    replay.host.SetPlaybackAllowed(true);
    replay.host.StartLog();
    ASSERT_TRUE(replay.host.GetPlayer()->HasFile());
    RiffJudge replayJudge(&cued);
    size_t replayed = 0;
    // The count goes up only after a block was played, so when the player runs out it equals the
    // number of blocks replayed.
    for (;; ++replayed) {
        // The game clock is set before each block to the time at its end: one hop for block 0, two
        // for block 1. The judge gets the same time.
        replay.environment.gameTime = float(double(replayed + 1) * kHopSeconds);
        if (!replay.host.ProcessPlaybackBlock()) break;
        const TQNoteFrame frame = replay.Detector().CopyCurrentFrame();
        EXPECT_EQ(frame.loudestNote, heard[replayed].loudestNote) << replayed;
        EXPECT_EQ(frame.onset, heard[replayed].onset) << replayed;
        replayJudge.Judge(replay, (replayed + 1) * kHopSeconds);
    }
    replay.host.StopLog();
    EXPECT_EQ(replayed, blocks);
    // Verdicts made from the replayed audio are compared with those stored in the XML, misses
    // included.
    EXPECT_EQ(replayJudge.judged, recorded);
}

TEST(BenchmarkPlayer, PlaysAFileAndStopsAtItsEnd) {
    fv_test::TempFolder folder;
    // Two and a half records: the half is no record.
    std::string bytes;
    // The two records differ in input time (1 and 2) and first sample (10 and 11), so the reads
    // below show which record came out.
    for (int32_t i = 0; i < 2; ++i) {
        TQRecordedFrame record;
        record.Clear();
        record.inputTime = float(i + 1);
        record.samples[0] = float(i + 10);
        bytes.append(reinterpret_cast<const char*>(&record), sizeof(record));
    }
    bytes.append(sizeof(TQRecordedFrame) / 2, '\x7f');
    const std::string path = folder.Write("play.transdata", bytes);

    TQBenchmarkPlayer player;
    // A failed start leaves the player usable: it gives no frame, and the next start succeeds.
    EXPECT_FALSE(player.StartPlayback(folder.Native("missing.transdata").c_str()));
    TQRecordedFrame out;
    EXPECT_FALSE(player.TakeFrame(out));
    ASSERT_TRUE(player.StartPlayback(path.c_str()));
    ASSERT_TRUE(player.TakeFrame(out));
    EXPECT_EQ(out.inputTime, 1.0f);
    ASSERT_TRUE(player.TakeFrame(out));
    EXPECT_EQ(out.samples[0], 11.0f);
    // Only half a record is left, and it is not handed out as a frame.
    EXPECT_FALSE(player.TakeFrame(out));
    player.StopPlayback();
    EXPECT_FALSE(player.IsRunning());
    EXPECT_FALSE(player.TakeFrame(out));
}

TEST(DebugOverlay, ShowsTheNewestFrameWhileEnabled) {
    DetectionRig rig;
    Signal riff;
    bool bass = false;
    ASSERT_TRUE(MakePreset("riff", riff, bass));
    // This block is stepped with the overlay off, and the text must still be empty.
    rig.Step(riff, 0);
    char text[TQDebugOverlay::kTextCapacity];
    rig.host.GetOverlayText(text, sizeof(text));
    EXPECT_STREQ(text, "");
    rig.host.SetOverlayEnabled(true);
    for (size_t block = 1; block < 40; ++block) rig.Step(riff, block * 2048);
    rig.host.GetOverlayText(text, sizeof(text));
    const std::string overlay = text;
    EXPECT_EQ(overlay.find("Max AC: "), 0u);
    EXPECT_NE(overlay.find("DropD 38\nE 40, A 45, D 50, \nG 55, B 59, E 64\n"), std::string::npos);
    // Seven notes at most per line; the stable ones of the riff so far.
    EXPECT_NE(overlay.find("N: 40 43 45 \n"), std::string::npos) << overlay;
    EXPECT_NE(overlay.find("O: \nThresh: 40.00\nThresh2: 5.00\n"), std::string::npos) << overlay;
    const size_t loudest = overlay.find("L: ");
    ASSERT_NE(loudest, std::string::npos);
    // Takes what lies between "L: " and the end of its line. Each note is followed by one space,
    // so counting spaces counts notes.
    const std::string line = overlay.substr(loudest + 3, overlay.find('\n', loudest) - loudest - 3);
    EXPECT_LE(std::count(line.begin(), line.end(), ' '), 7);
    // The overlay is never switched off here, yet after a start and a stop it has nothing left to
    // show.
    rig.host.Start(1);
    rig.host.Stop();
    rig.host.GetOverlayText(text, sizeof(text));
    EXPECT_STREQ(text, "");
}

TEST(DetectionRecorder, NamedCommandsStartAndStopALog) {
    RecorderRig rig;
    rig.host.SetRecordingAllowed(false);
    TQNoteDetector& detector = rig.Detector();
    // Commands travel as property names and answer -1 both times, so the result does not tell
    // which way the toggle went. With recording disallowed at first, one toggle both allows it and
    // starts a log; the next undoes both.
    EXPECT_EQ(detector.GetProperty("ToggleRecording", ""), -1.0f);
    EXPECT_TRUE(rig.host.IsRecordingAllowed());
    EXPECT_TRUE(rig.host.IsLoggingActive());
    EXPECT_GE(rig.host.GetLogStartTime(), 0.0);
    EXPECT_EQ(detector.GetProperty("ToggleRecording", ""), -1.0f);
    EXPECT_FALSE(rig.host.IsLoggingActive());
    EXPECT_FALSE(rig.host.IsRecordingAllowed());
    // -1 means that no log is running.
    EXPECT_EQ(rig.host.GetLogStartTime(), -1.0);
    // Checked before the next log starts, because the clock has not moved and that log would use
    // the same stem.
    EXPECT_TRUE(std::filesystem::exists(rig.BenchmarkFile(std::string(kRiffLogStem) + ".xml")));
    detector.GetProperty("StartRecording", "");
    EXPECT_TRUE(rig.host.IsLoggingActive());
    detector.GetProperty("StopRecording", "");
    EXPECT_FALSE(rig.host.IsLoggingActive());
}

}  // namespace
