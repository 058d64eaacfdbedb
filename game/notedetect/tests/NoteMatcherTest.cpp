// The note matcher: registration, the per-block technique and hold tests,
// classification of what was played, and a performance judged against its
// chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "DetectionRig.h"
#include "game/notedetect/NoteMapping.h"
#include "audio/input/synth/Presets.h"

namespace {

// Drives the note matcher with synthesised playing and checks what it concludes. A record
// describes one expected note; DeriveKind picks its test from the technique fields, AddRecord
// places it in a slot, and the blocks stepped through the rig then update it there until the slot
// is released. Tests read a slot's state after each block or at the end of the run. A test that
// changes a technique field after this helper returns has to call DeriveKind again, because the
// kind was settled from the earlier fields.
TQNoteRecord SustainRecord(int32_t note, int32_t string, int32_t fret, float time, float sustain) {
    TQNoteRecord record;
    record.note = note;
    record.string = string;
    record.fret = fret;
    record.noteTime = time;
    record.windowStart = -0.1f;
    record.windowEnd = 0.1f;
    record.sustain = sustain;
    record.DeriveKind();
    return record;
}

TEST(NoteMatcher, KindFollowsTheTechnique) {
    struct Case {
        const char* what;
        void (*fill)(TQNoteRecord&);
        int32_t kind;
    };
    // The cases fix an order of precedence: cue beats tremolo, tremolo beats bend, bend beats
    // slide and slide beats sustain. Cases from the slide on set a lower-ranked field too, so a
    // reordered DeriveKind fails here. A bend of 0 counts as no bend.
    const Case cases[] = {
        {"plain", [](TQNoteRecord&) {}, kRecordPlain},
        {"sustain", [](TQNoteRecord& r) { r.sustain = 0.5f; }, kRecordSustain},
        {"slide",
         [](TQNoteRecord& r) {
             r.slideTo = 7;
             r.sustain = 0.5f;
         },
         kRecordSlide},
        {"bend",
         [](TQNoteRecord& r) {
             r.bend = 1;
             r.slideTo = 7;
         },
         kRecordBend},
        {"no bend", [](TQNoteRecord& r) { r.bend = 0; }, kRecordPlain},
        {"tremolo",
         [](TQNoteRecord& r) {
             r.tremolo = 1;
             r.bend = 2;
         },
         kRecordTremolo},
        {"cue",
         [](TQNoteRecord& r) {
             r.cueFlag = 1;
             r.tremolo = 1;
         },
         kRecordCue},
    };
    for (const Case& c : cases) {
        TQNoteRecord record;
        EXPECT_EQ(record.kind, kRecordUnset);
        c.fill(record);
        record.DeriveKind();
        EXPECT_EQ(record.kind, c.kind) << c.what;
    }
    TQNoteRecord cue = TQNoteMatcher::MakeCueRecord(2.0f, 45, 0.5f);
    EXPECT_EQ(cue.kind, kRecordCue);
    // These window edges are exact binary fractions, so comparing floats for equality is sound.
    EXPECT_EQ(cue.windowStart, -0.125f);
    EXPECT_EQ(cue.windowEnd, 0.25f);
}

TEST(NoteMatcher, SlotsFillAndFree) {
    DetectionRig rig;
    TQNoteMatcher& matcher = rig.Matcher();
    // Set before the records are added, because registration stamps the record with the input
    // time; slot 17 is checked for this 3.5 below.
    rig.host.SetInputTime(3.5);
    for (int32_t i = 0; i < TQNoteMatcher::kSlotCount; ++i)
        ASSERT_EQ(matcher.AddRecord(SustainRecord(40 + i % 20, 0, 0, 1.0f, 0.5f)), i);
    // A full matcher refuses the record rather than overwriting one, and GetLastSlot then answers
    // -1 instead of the last good index.
    EXPECT_EQ(matcher.AddRecord(SustainRecord(40, 0, 0, 1.0f, 0.5f)), -1);
    EXPECT_EQ(matcher.GetLastSlot(), -1);
    TQNoteRecord record;
    ASSERT_TRUE(matcher.GetRecord(17, record));
    EXPECT_EQ(record.registeredAt, 3.5);
    // The -1 returned lets a caller release and clear its stored slot in one assignment. The freed
    // index is the one the next record gets.
    EXPECT_EQ(matcher.ReleaseSlot(17), -1);
    EXPECT_FALSE(matcher.IsSlotActive(17));
    EXPECT_EQ(matcher.AddRecord(SustainRecord(40, 0, 0, 1.0f, 0.5f)), 17);
    // Queries on inactive or missing slots.
    matcher.ResetAllRecords();
    for (int32_t slot : {-1, 0, 100}) {
        EXPECT_FALSE(matcher.IsSlotActive(slot));
        EXPECT_FALSE(matcher.IsHeld(slot));
        // A missing record answers -1, which stays distinct from the 0 of a live record that was
        // never held.
        EXPECT_EQ(matcher.GetHitRatio(slot), -1.0f);
        EXPECT_EQ(matcher.GetHeldVolume(slot), -1.0f);
        EXPECT_EQ(matcher.GetTremoloCount(slot), 0);
        EXPECT_EQ(matcher.GetBendProgress(slot), -1.0f);
        EXPECT_EQ(matcher.ClassifyPlayedNote(1.0f, slot), kPlayedUnclassified);
        // Both start at 0 so that the -1 below proves the call writes its outputs even when there
        // is no record.
        int32_t fret = 0, string = 0;
        EXPECT_EQ(matcher.GetClassification(slot, fret, string), -1);
        EXPECT_EQ(fret, -1);
        EXPECT_EQ(string, -1);
    }
}

TEST(NoteMatcher, ReRegisteringANoteGivesItsOldSlotBack) {
    EnvironmentScope scope;
    // Creates the matchers that the static calls below look up by input number; the matching
    // destroy call ends the test.
    TQCreateNoteDetectionHosts();
    TQNoteMatcher* matcher = TQGetNoteMatcherForInput(5);
    ASSERT_NE(matcher, nullptr);
    // The same note object goes through all the registrations. It carries its slot in matcherSlot,
    // which is how a repeated call can find the old record.
    TQJudgeNote note;
    note.expectedNote = 52;
    note.fret = 2;
    note.hasTechnique = true;
    note.technique.string = 2;
    note.technique.sustain = 0.5f;
    note.noteTime = 4.0f;
    note.windowStart = -0.1f;
    note.windowEnd = 0.1f;
    // Far more registrations than slots: without giving the old record back,
    // dead records would fill the matcher.
    for (int32_t i = 0; i < 3 * TQNoteMatcher::kSlotCount; ++i)
        ASSERT_EQ(TQNoteMatcher::DetectSingleNote(note, 5), 0) << "registration " << i;
    EXPECT_TRUE(TQNoteMatcher::WasSlotReRegistered());
    EXPECT_EQ(note.inputId, 5);
    // Slot 1 being free shows that the old record was given back before a new slot was taken;
    // otherwise the registrations would have spread over the slots.
    EXPECT_FALSE(matcher->IsSlotActive(1));
    TQNoteRecord record;
    ASSERT_TRUE(matcher->GetRecord(0, record));
    EXPECT_EQ(record.kind, kRecordSustain);
    EXPECT_EQ(record.string, 2);
    EXPECT_EQ(record.fret, 2);
    // Releasing also clears the slot stored in the note, so the chord registration below starts
    // from a clean note and gets slot 0 again.
    TQNoteMatcher::ReleaseNote(note);
    EXPECT_EQ(note.matcherSlot, -1);
    EXPECT_FALSE(matcher->IsSlotActive(0));

    const int32_t chord[6] = {40, 47, 52, 56, 59, 64};
    note.expectedNote = -1;
    // The note still carries fret 2 from before; with noFret set, the record must hold 0 instead.
    note.noFret = true;
    ASSERT_EQ(TQNoteMatcher::DetectChord(note, 5, chord), 0);
    ASSERT_TRUE(matcher->GetRecord(0, record));
    EXPECT_EQ(record.chordNotes[5], 64);
    EXPECT_EQ(record.fret, 0);
    TQDestroyNoteDetectionHosts();
    // The lookup answers null from here on, so the matcher pointer fetched at the start is not
    // used past the destroy call.
    EXPECT_EQ(TQGetNoteMatcherForInput(5), nullptr);
}

// Steps the rig and answers the record of the slot after every block.
std::vector<TQNoteRecord> Follow(DetectionRig& rig, const Signal& signal, int32_t slot) {
    std::vector<TQNoteRecord> states;
    // GetRecord fills a local copy, so the list is a history: entry i is the record as it stood
    // after block i, and it can be lined up with frame i of another run over the same signal.
    rig.Run(signal, [&](size_t, const TQNoteFrame&) {
        TQNoteRecord record;
        rig.Matcher().GetRecord(slot, record);
        states.push_back(record);
    });
    return states;
}

TEST(NoteMatcher, PlainNotesAreNeverHoldTested) {
    DetectionRig rig;
    GuitarSynth synth;
    Signal signal;
    synth.Pluck(signal, 0.1, 45.0f, {});
    synth.EnsureLength(signal, 1.0);
    // With a sustain of 0 the kind is plain, which gets no hold test. The slot is live, so the hit
    // ratio is 0 and not -1, while the held volume stays at -1 because no block was measured.
    int32_t slot = rig.Matcher().AddRecord(SustainRecord(45, 1, 0, 0.1f, 0.0f));
    std::vector<TQNoteRecord> states = Follow(rig, signal, slot);
    EXPECT_EQ(states.back().kind, kRecordPlain);
    EXPECT_EQ(states.back().testedBlocks, 0);
    EXPECT_EQ(rig.Matcher().GetHitRatio(slot), 0.0f);
    EXPECT_EQ(rig.Matcher().GetHeldVolume(slot), -1.0f);
}

TEST(NoteMatcher, HeldNoteSurvivesTwoMissedBlocks) {
    DetectionRig rig;
    GuitarSynth synth;
    Signal signal;
    PluckOptions options;
    options.duration = 0.6f;
    synth.Pluck(signal, 0.1, 57.0f, options);
    options.duration = 0.6f;
    // The second note starts just as the first one stops, so the expected 57 is replaced by
    // another pitch rather than fading into silence.
    synth.Pluck(signal, 0.7, 64.0f, options);
    int32_t slot = rig.Matcher().AddRecord(SustainRecord(57, 2, 7, 0.1f, 0.6f));
    std::vector<TQNoteRecord> states = Follow(rig, signal, slot);
    std::vector<TQNoteFrame> frames;

    // The last block whose sustain note is the expected one.
    size_t last = 0;
    {
        // Follow keeps records but not frames, so a second rig hears the same signal to find the
        // block. It needs no record, as the sustain note comes from the detector.
        DetectionRig again;
        again.Run(signal, [&](size_t b, const TQNoteFrame& frame) {
            if (frame.sustainNote == 57) last = b;
        });
    }
    // Makes sure the note was held for a while before it was lost, and that the next check keeps
    // last + 3 inside the list.
    ASSERT_GT(last, 8u);
    ASSERT_LT(last + 3, states.size());
    EXPECT_TRUE(states[last].isHeld);
    EXPECT_TRUE(states[last + 1].isHeld);
    EXPECT_TRUE(states[last + 2].isHeld);
    EXPECT_FALSE(states[last + 3].isHeld);
    // The two forgiven blocks count as held. If 57 is last heard in block 12, blocks 13 and 14
    // still raise heldBlocks, and block 15 ends the hold and leaves the count where it was.
    EXPECT_EQ(states[last + 2].heldBlocks, states[last].heldBlocks + 2);
    EXPECT_EQ(states[last + 3].heldBlocks, states[last + 2].heldBlocks);
    // Losing the note afterwards does not take back a pass already earned.
    EXPECT_TRUE(states.back().techniquePassed);
}

TEST(NoteMatcher, TechniquesArePassedOnlyWhenPerformed) {
    struct Case {
        const char* what;
        const char* preset;  // null: a plain pluck of `plucked`
        float plucked;
        TQNoteRecord record;
        bool passes;
    };
    // The bend is counted in semitones from the fretted note: 57 bent by 2 must reach 59. Plucking
    // 59 outright is the failing partner of this case, because the starting note was never heard.
    auto bend = [] {
        TQNoteRecord r = SustainRecord(57, 2, 7, 0.25f, 1.0f);
        r.bend = 2;
        r.lateTest = 1;
        r.DeriveKind();
        return r;
    };
    auto slide = [] {
        TQNoteRecord r = SustainRecord(47, 1, 2, 0.25f, 0.6f);
        // A slide target is a fret and not a note: from fret 2 to fret 7 on the same string, 47
        // becomes 52. Its failing partner holds 47 and never arrives.
        r.slideTo = 7;
        r.lateTest = 1;
        r.DeriveKind();
        return r;
    };
    const Case cases[] = {
        {"bend a tone", "bend", 0.0f, bend(), true},
        {"target without the bend", nullptr, 59.0f, bend(), false},
        {"slide up five frets", "slide", 0.0f, slide(), true},
        {"start of the slide only", nullptr, 47.0f, slide(), false},
        {"sustained note", nullptr, 50.0f, SustainRecord(50, 2, 0, 0.25f, 0.8f), true},
        {"another note", nullptr, 52.0f, SustainRecord(50, 2, 0, 0.25f, 0.8f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Signal signal;
        bool bass = false;
        if (c.preset != nullptr) {
            ASSERT_TRUE(MakePreset(c.preset, signal, bass));
        } else {
            GuitarSynth synth;
            PluckOptions options;
            options.duration = 1.5f;
            synth.Pluck(signal, 0.25, c.plucked, options);
        }
        DetectionRig rig;
        int32_t slot = rig.Matcher().AddRecord(c.record);
        std::vector<TQNoteFrame> frames;
        std::vector<TQNoteRecord> states;
        std::vector<float> progress;
        rig.Run(signal, [&](size_t, const TQNoteFrame& frame) {
            // Frames, records and progress grow together, one entry per block, so a single block
            // index reads all three below.
            frames.push_back(frame);
            TQNoteRecord record;
            rig.Matcher().GetRecord(slot, record);
            states.push_back(record);
            progress.push_back(rig.Matcher().GetBendProgress(slot));
        });
        EXPECT_EQ(bool(states.back().techniquePassed), c.passes);
        // What follows looks for the block of the pass, which exists only for the bend that
        // succeeds.
        if (c.record.kind != kRecordBend || !c.passes) continue;
        // A bend passes on the block its target rises, after its start.
        size_t passed = 0;
        while (!states[passed].techniquePassed) ++passed;
        EXPECT_TRUE(frames[passed].HasRisingPeak(59));
        // The start was noted in an earlier block than the pass, so the two stages cannot both
        // come from one frame.
        EXPECT_TRUE(states[passed - 1].bendStarted);
        EXPECT_GT(progress[passed], 0.9f);
        // Eight blocks before the pass the progress is still near 0, which shows that it climbs
        // with the pitch instead of starting high.
        EXPECT_LT(progress[passed - 8], 0.1f);
    }
}

TEST(NoteMatcher, SlidesAndSustainsStartWhenTheirNoteWasStruckInTheWindow) {
    // The frames carry the time of their sound, and an onset lingers for
    // several frames after its attack: a slide or a sustain struck early or
    // late inside the window starts, one struck outside it does not, however
    // long the frames after it still hear its note inside the window (a
    // sustain's window runs on to its end).
    const struct {
        // Seconds from the due time of 1.0. The window set below reaches 0.15 either way, so 0.1
        // falls inside and 0.2 outside on both sides.
        float shift;
        bool starts;
    } rows[] = {{-0.2f, false}, {-0.1f, true}, {0.0f, true}, {0.1f, true}, {0.2f, false}};
    for (const bool slides : {true, false}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(testing::Message() << (slides ? "slide" : "sustain") << " struck "
                                            << row.shift << " s off");
            TQNoteRecord record = SustainRecord(47, 1, 2, 1.0f, 0.5f);
            record.windowStart = -0.15f;
            record.windowEnd = 0.15f;
            if (slides) record.slideTo = 7;
            record.DeriveKind();
            ASSERT_EQ(record.kind, slides ? kRecordSlide : kRecordSustain);
            GuitarSynth synth;
            Signal signal;
            synth.Pluck(signal, 0.3, 40.0f);  // something rings before it, as in a song
            PluckOptions options;
            options.duration = 0.55f;
            if (slides) {
                // Here the target is a MIDI note, 52, matching fret 7 in the record. The glide
                // ends 0.375 s after the pluck, inside the 0.55 s the note lasts.
                options.slideTarget = 52;
                options.slideStart = 0.125f;
                options.slideTime = 0.25f;
            }
            // For the shift of -0.2 the pluck comes at 0.8 and still rings when the window opens
            // at 0.85. Hearing the note inside the window is therefore not enough; its attack has
            // to lie there.
            synth.Pluck(signal, 1.0 + row.shift, 47.0f, options);
            synth.EnsureLength(signal, 2.0);

            DetectionRig rig;
            rig.environment.inputClock = true;
            const int32_t slot = rig.Matcher().AddRecord(record);
            rig.Run(signal, [](size_t, const TQNoteFrame&) {});
            // Asks whether the technique started, not whether it was completed, so the rows depend
            // on the time of the attack alone.
            EXPECT_EQ(rig.Matcher().WasTechniqueSeen(slot), row.starts);
        }
    }
}

TEST(NoteMatcher, TremoloPicksAreCounted) {
    TQNoteRecord tremolo = SustainRecord(52, 0, 12, 0.25f, 1.5f);
    tremolo.tremolo = 1;
    tremolo.DeriveKind();
    Signal picked, held;
    bool bass = false;
    ASSERT_TRUE(MakePreset("tremolo", picked, bass));
    GuitarSynth synth;
    PluckOptions options;
    options.duration = 1.9f;
    // A long ring keeps the single pluck sounding, so any extra count would have to come from its
    // ringing and not from new picks.
    options.ringTime = 6.0f;
    synth.Pluck(held, 0.25, 52.0f, options);

    DetectionRig rig;
    int32_t slot = rig.Matcher().AddRecord(tremolo);
    Follow(rig, picked, slot);
    const int32_t pickedCount = rig.Matcher().GetTremoloCount(slot);
    // A fresh rig, so that neither the detector's history nor the first record's count carries
    // over.
    DetectionRig once;
    slot = once.Matcher().AddRecord(tremolo);
    Follow(once, held, slot);
    // Twelve picks about three blocks apart; the count answers at most one
    // pick per pair of blocks.
    EXPECT_GE(pickedCount, 6);
    EXPECT_LE(pickedCount, 12);
    // One is allowed, since the pluck has an attack of its own.
    EXPECT_LE(once.Matcher().GetTremoloCount(slot), 1);
}

// The lane dash's picking measure: a tremolo record made as the game
// begins counts the picks inside its window as well as past it, and the
// ringing of one pluck is no pick train.
TEST(NoteMatcher, AnOpenEndedTremoloRecordCountsPicksFromItsStart) {
    Signal picked, held;
    bool bass = false;
    ASSERT_TRUE(MakePreset("tremolo", picked, bass));
    GuitarSynth synth;
    PluckOptions options;
    options.duration = 1.9f;
    options.ringTime = 6.0f;
    synth.Pluck(held, 0.25, 52.0f, options);
    struct Row {
        float madeAt;
        const Signal* signal;
        int32_t least, most;
    };
    // The second row makes the record forty seconds early: the count must not depend on how long
    // ago that was. The last row plays one long pluck and may count its single attack.
    const Row rows[] = {{0.0f, &picked, 6, 12}, {-40.0f, &picked, 6, 12}, {0.0f, &held, 0, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.madeAt);
        DetectionRig rig;
        const TQNoteRecord record = TQNoteMatcher::MakeTremoloRecord(row.madeAt, 52, 1);
        // The maker settles the kind itself, so the caller adds the record without calling
        // DeriveKind.
        EXPECT_EQ(record.kind, kRecordTremolo);
        const int32_t slot = rig.Matcher().AddRecord(record);
        Follow(rig, *row.signal, slot);
        EXPECT_GE(rig.Matcher().GetTremoloCount(slot), row.least);
        EXPECT_LE(rig.Matcher().GetTremoloCount(slot), row.most);
    }
}

TEST(NoteMatcher, ClassificationOfWhatWasPlayed) {
    struct Case {
        float played;  // < 0: nothing
        int32_t code;
        int32_t string;
        int32_t fret;
    };
    // Expected: string 1, fret 5 (MIDI 50).
    const Case cases[] = {
        {-1.0f, kPlayedNothing, -1, -1},   {50.0f, kPlayedExpected, 1, 5},
        {51.0f, kPlayedNear, 1, 6},        {49.0f, kPlayedNear, 1, 4},
        {55.0f, kPlayedOtherString, 2, 5}, {64.0f, kPlayedOtherString, 4, 5},
        {62.0f, kPlayedOther, 3, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "played " << c.played);
        DetectionRig rig;
        GuitarSynth synth;
        Signal signal;
        // The silent case leaves the signal empty; the resize below then fills it with zeros, and
        // cuts or pads the others to the same length.
        if (c.played > 0.0f) synth.Pluck(signal, 0.3, c.played, {});
        // Within the second of frames the history keeps.
        signal.resize(48000, 0.0f);
        // Registered a little before the note, as the judge does: the
        // classification looks at the frames heard since.
        const size_t registration = 4;
        // Four blocks are 8192 samples, about 0.17 s at 48000 a second, so the record is in place
        // before the pluck at 0.3 s.
        for (size_t b = 0; b < registration; ++b) rig.Step(signal, b * 2048);
        int32_t slot = rig.Matcher().AddRecord(SustainRecord(50, 1, 5, 0.3f, 0.5f));
        for (size_t offset = registration * 2048; offset < signal.size(); offset += 2048)
            rig.Step(signal, offset);
        int32_t fret = 0, string = 0;
        // ClassifyPlayedNote has not been called yet: stepping the blocks is enough for the slot
        // to hold an answer.
        EXPECT_EQ(rig.Matcher().GetClassification(slot, fret, string), c.code);
        EXPECT_EQ(string, c.string);
        EXPECT_EQ(fret, c.fret);
        // A bend is always judged another note.
        TQNoteRecord bend = SustainRecord(50, 1, 5, 0.3f, 0.5f);
        bend.bend = 1;
        // Needed again because the helper had already settled the kind as a sustain before the
        // bend was set. Without it the record would be judged as a sustained note.
        bend.DeriveKind();
        slot = rig.Matcher().AddRecord(bend);
        EXPECT_EQ(rig.Matcher().ClassifyPlayedNote(0.9f, slot), kPlayedOther);
        // A chord expects no single note: nothing played is nothing played.
        TQNoteRecord chord = SustainRecord(-1, 1, 5, 0.3f, 0.5f);
        const int32_t notes[6] = {-1, 45, 52, 57, 61, 64};
        std::copy(notes, notes + 6, chord.chordNotes);
        slot = rig.Matcher().AddRecord(chord);
        // The case that plays 64 matters here: 64 is one of the six chord notes, and still a lone
        // note must not be reported as the expected one.
        if (c.played < 0.0f)
            EXPECT_EQ(rig.Matcher().ClassifyPlayedNote(0.9f, slot), kPlayedNothing);
        else
            EXPECT_NE(rig.Matcher().ClassifyPlayedNote(0.9f, slot), kPlayedExpected);
    }
}

// The riff's chart: each note registered 0.2 s before it is due and read
// back when its sustain ends, as the game's judge does.
TEST(NoteMatcher, PerformanceIsJudgedAgainstItsChart) {
    // Notes 2 and 5 of the chart are left out of the performance. The list is indexed by chart
    // note without a bounds check, so it must have at least kRiffScoreCount entries.
    const std::vector<bool> played = {true, true, false, true, true, false, true, true};
    GuitarSynth synth;
    Signal performance;
    for (size_t i = 0; i < kRiffScoreCount; ++i)
        if (played[i]) RenderScore(synth, performance, &kRiffScore[i], 1, false);
    // Leaves enough blocks for the last notes to reach their read-back time; otherwise they would
    // never be marked done.
    synth.EnsureLength(performance, 5.0);

    DetectionRig rig;
    // A chart note passes through three states: waiting (slot -1, not done), registered (slot 0 or
    // above) and judged (slot -1 again, done). The result fields start at values that fail the
    // checks for a played note.
    struct Judged {
        int32_t slot = -1;
        bool done = false;
        float hitRatio = -1.0f;
        bool passed = false;
        int32_t classification = -1;
    };
    std::vector<Judged> judged(kRiffScoreCount);
    const float sustain = 0.35f;
    rig.Run(performance, [&](size_t, const TQNoteFrame&) {
        const float now = float(rig.time);
        for (size_t i = 0; i < kRiffScoreCount; ++i) {
            const ScoreNote& note = kRiffScore[i];
            Judged& j = judged[i];
            // Without the done test, a judged note would be registered again on the next block,
            // since its slot is back at -1 and its time has passed.
            if (j.slot < 0 && !j.done && now >= note.time - 0.2) {
                TQNoteRecord record =
                    SustainRecord(MidiOf(kInstrumentGuitar, note.string, note.fret, 0), note.string,
                                  note.fret, float(note.time), sustain);
                j.slot = rig.Matcher().AddRecord(record);
                // Inside the lambda a failed assertion leaves the lambda alone, not the test, so
                // the remaining blocks still run.
                ASSERT_GE(j.slot, 0);
            }
            // For a note due at 1.0 s the record is made in the first block at or after 0.8 s and
            // read in the first one at or after 1.35 s.
            if (j.slot >= 0 && now >= note.time + sustain) {
                j.hitRatio = rig.Matcher().GetHitRatio(j.slot);
                j.passed = rig.Matcher().WasTechniquePassed(j.slot);
                j.classification = rig.Matcher().ClassifyPlayedNote(-1.0f, j.slot);
                // Comes after the three reads, because a released slot answers -1 for its hit
                // ratio and has no classification. Releasing as it goes also keeps slots free for
                // later notes.
                rig.Matcher().ReleaseSlot(j.slot);
                j.slot = -1;
                j.done = true;
            }
        }
    });
    for (size_t i = 0; i < kRiffScoreCount; ++i) {
        SCOPED_TRACE(testing::Message() << "chart note " << i);
        // Stops here if the note was never read back, so that starting values are not mistaken for
        // results.
        ASSERT_TRUE(judged[i].done);
        if (played[i]) {
            // Not a full 1.0: a block or so at the edges of the note may miss.
            EXPECT_GE(judged[i].hitRatio, 0.9f);
            EXPECT_TRUE(judged[i].passed);
            EXPECT_EQ(judged[i].classification, kPlayedExpected);
        } else {
            // Exactly 0 and not -1: the record was live, and the ringing or the attacks of
            // neighbouring notes did not count towards it.
            EXPECT_EQ(judged[i].hitRatio, 0.0f);
            EXPECT_FALSE(judged[i].passed);
            EXPECT_EQ(judged[i].classification, kPlayedNothing);
        }
    }
}

}  // namespace
