// Technique kinds and names of chart notes, the gem model of a note and the
// name tables of the highway.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/json/HashString.h"
#include "game/play/NoteClassification.h"

namespace {

// Only time, string and fret are set, so each technique field keeps its default until a row
// changes it. Passing -1 gives a note that has a string but no fret.
TQChartNote Fretted(int32_t fret = 5) {
    TQChartNote note;
    note.time = 1.0f;
    note.string = 2;
    note.fret = fret;
    return note;
}

// Kind and model are chosen in separate orders, so each row states both. Edge values are part of
// the table: a bend of -1 still counts as a bend, while a sustain of -0.5 counts as none.
TEST(NoteClassification, TheFirstTechniqueInOrderDecidesTheKindAndModel) {
    struct Row {
        const char* name;
        void (*setup)(TQChartNote&);
        int32_t kind;
        const char* kindName;
        const char* model;  // null: the slap or pluck id
    };
    const Row rows[] = {
        {"plain", [](TQChartNote&) {}, kTechniqueNone, nullptr, "TQNotePlain_D"},
        {"fret-hand mute over all",
         [](TQChartNote& n) {
             // A value of 0 already counts as a mute here. The mute decides the kind over tremolo
             // and bend, yet the model is the bend's.
             n.fretHandMute = 0;
             n.tremolo = 1;
             n.bend = 2;
         },
         kTechniqueFretHandMute, "Fret Hand Mute", "TQNoteBend_D"},
        {"tremolo", [](TQChartNote& n) { n.tremolo = 1; }, kTechniqueTremolo, "Tremolo",
         "TQNoteTremolo_D"},
        {"harmonic", [](TQChartNote& n) { n.harmonic = 1; }, kTechniqueHarmonic, "Harmonic",
         "TQNoteHarmonic_D"},
        {"palm mute", [](TQChartNote& n) { n.palmMute = 1; }, kTechniquePalmMute, "Palm Mute",
         "TQNotePalmMute_D"},
        {"bend and slide",
         [](TQChartNote& n) {
             // The slide ranks first for the kind and the bend ranks first for the model, so this
             // note is called "Slide" but drawn as a bend.
             n.bend = 1;
             n.slideTarget = 7;
         },
         kTechniqueSlide, "Slide", "TQNoteBend_D"},
        {"bend", [](TQChartNote& n) { n.bend = -1; }, kTechniqueBend, "Bend", "TQNoteBend_D"},
        {"sustain", [](TQChartNote& n) { n.sustain = 0.5f; }, kTechniqueSustain, "Sustain",
         "TQNoteSustain_D"},
        {"no sustain below zero", [](TQChartNote& n) { n.sustain = -0.5f; }, kTechniqueNone,
         nullptr, "TQNotePlain_D"},
        {"hammer-on", [](TQChartNote& n) { n.hammerOn = 1; }, kTechniqueHammerOn, "Hammer On",
         "TQNoteHammerOn_D"},
        {"pull-off", [](TQChartNote& n) { n.pullOff = 1; }, kTechniquePullOff, "Pull Off",
         "TQNotePullOff_D"},
        {"slap before hammer-on",
         [](TQChartNote& n) {
             // Unset is -1 for this field, so 0 is a real slap. It has no named model and is
             // expected to take the fixed slap id.
             n.slap = 0;
             n.hammerOn = 1;
         },
         kTechniqueSlap, "Slap", nullptr},
        {"pluck", [](TQChartNote& n) { n.pluck = 2; }, kTechniquePluck, "Pluck", nullptr},
        {"open string over palm mute",
         [](TQChartNote& n) {
             // Fret 0 changes the model alone: the kind stays palm mute while the gem becomes the
             // open-string one.
             n.fret = 0;
             n.palmMute = 1;
         },
         kTechniquePalmMute, "Palm Mute", "TQNoteOpen_D"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TQChartNote note = Fretted();
        row.setup(note);
        EXPECT_EQ(TQClassifyTechnique(note), row.kind);
        EXPECT_EQ(TQHasTechnique(note), row.kind != kTechniqueNone);
        // The starting text shows that a failed lookup returns false and also leaves the output as
        // it was.
        tov::utf8string name = "unchanged";
        EXPECT_EQ(TQGetTechniqueName(row.kind, name), row.kindName != nullptr);
        EXPECT_EQ(name, row.kindName != nullptr ? row.kindName : "unchanged");
        uint32_t model = 0;
        ASSERT_TRUE(TQSelectNoteModel(note, model));
        // A named model is identified by the hash of its name. Rows without a name fall to the
        // slap id when slap is set, otherwise to the pluck id.
        const uint32_t expected = row.model != nullptr ? tov::HashString(row.model)
                                  : note.slap != -1    ? kSlapNoteModelId
                                                       : kPluckNoteModelId;
        EXPECT_EQ(model, expected);
    }
    tov::utf8string name;
    EXPECT_FALSE(TQGetTechniqueName(-1, name));
    EXPECT_FALSE(TQGetTechniqueName(11, name));
}

TEST(NoteClassification, ANoteWithoutStringOrFretHasNoModel) {
    // The odd starting value proves that neither refusal below writes to the output.
    uint32_t model = 123;
    TQChartNote chord;
    chord.chordTemplate = 0;
    EXPECT_FALSE(TQSelectNoteModel(chord, model));
    // This note keeps its string 2, so a missing fret alone is enough to refuse a model.
    EXPECT_FALSE(TQSelectNoteModel(Fretted(-1), model));
    EXPECT_EQ(model, 123u);
    // Each look of each string is a model of its own.
    std::vector<uint32_t> ids;
    for (int32_t look = 0; look < kNoteLookCount; ++look) {
        for (int32_t string = 0; string < 6; ++string)
            ids.push_back(TQGetNoteLookModelId(look, string));
    }
    // std::unique drops only neighbouring duplicates, so the ids must be sorted first. Getting the
    // end back means that nothing was dropped.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    // One past the last look gives id 0 instead of reading beyond the table.
    EXPECT_EQ(TQGetNoteLookModelId(kNoteLookCount, 0), 0u);
}

TEST(NoteClassification, NameTables) {
    EXPECT_STREQ(TQGetStringColorName(0), "red");
    EXPECT_STREQ(TQGetStringColorName(5), "purple");
    EXPECT_EQ(TQGetStringColorName(6), nullptr);
    EXPECT_STREQ(TQGetBodyPartModelName(kBodyPartNoteSlap, 0), "TQBodyPartNoteSlap_E");
    // The suffix is not the index: index 0 ends in "_E" and index 5 in "_E7".
    EXPECT_STREQ(TQGetBodyPartModelName(kBodyPartPanelPluck, 5), "TQBodyPartPanelPluck_E7");
    EXPECT_EQ(TQGetBodyPartModelName(kBodyPartModelCount, 0), nullptr);

    // Each call appends to the array, so the four results pile up in call order and are compared
    // at once.
    TQArray<tov::utf8string> names;
    TQGetBeatNumberModelName(kGuitarClassBass, false, names);
    TQGetBeatNumberModelName(kGuitarClassBass, true, names);
    TQGetBeatNumberModelName(kGuitarClassStandard, true, names);
    // Class 7 is unknown and falls back to the standard name; the flag still picks the hand, here
    // "RH".
    TQGetBeatNumberModelName(7, false, names);
    EXPECT_EQ(names,
              (TQArray<tov::utf8string>{"TQBeatNumberRHBass", "TQBeatNumberLHBass",
                                        "TQBeatNumberLHStandard", "TQBeatNumberRHStandard"}));

    // Text that does not parse, and null, both give the zero id.
    EXPECT_TRUE(TQParseID128("not an id").IsZero());
    EXPECT_TRUE(TQParseID128(nullptr).IsZero());
    // Braces and dashes are accepted on input and left out of the text form.
    EXPECT_EQ(TQParseID128("{00112233-4455-6677-8899-AABBCCDDEEFF}").ToString(),
              "00112233445566778899AABBCCDDEEFF");
}

}  // namespace
