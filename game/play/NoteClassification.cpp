// Technique kinds, note models and the display tables.
#include "game/play/NoteClassification.h"

#include "data/json/HashString.h"

namespace {

// Indexed by TQTechniqueKind, so the entries follow the enum's numbering, which is not the order
// TQClassifyTechnique tests in: "Slap" is kind 9 although slap is tested fifth.
const char* const kTechniqueNames[kTechniqueKindCount] = {
    "Fret Hand Mute", "Tremolo",   "Harmonic", "Palm Mute", "Slide", "Bend",
    "Sustain",        "Hammer On", "Pull Off", "Slap",      "Pluck",
};

const char* const kStringColorNames[kChartStringCount] = {"red",    "yellow", "blue",
                                                          "orange", "green",  "purple"};

// Rows follow TQBodyPartModel and columns the string number: part 2 on string 5 is
// "TQBodyPartNotePluck_E7".
const char* const kBodyPartModelNames[kBodyPartModelCount][kChartStringCount] = {
    {"TQBodyPartNoteSlap_E", "TQBodyPartNoteSlap_A", "TQBodyPartNoteSlap_D", "TQBodyPartNoteSlap_G",
     "TQBodyPartNoteSlap_B", "TQBodyPartNoteSlap_E7"},
    {"TQBodyPartPanelSlap_E", "TQBodyPartPanelSlap_A", "TQBodyPartPanelSlap_D",
     "TQBodyPartPanelSlap_G", "TQBodyPartPanelSlap_B", "TQBodyPartPanelSlap_E7"},
    {"TQBodyPartNotePluck_E", "TQBodyPartNotePluck_A", "TQBodyPartNotePluck_D",
     "TQBodyPartNotePluck_G", "TQBodyPartNotePluck_B", "TQBodyPartNotePluck_E7"},
    {"TQBodyPartPanelPluck_E", "TQBodyPartPanelPluck_A", "TQBodyPartPanelPluck_D",
     "TQBodyPartPanelPluck_G", "TQBodyPartPanelPluck_B", "TQBodyPartPanelPluck_E7"},
};

// The highway's gem models are named look and string; their ids are the
// names' hashes, as the flat-model content keys them.
const char* const kNoteLookNames[kNoteLookCount] = {
    "Plain",    "Open",    "PalmMute", "Harmonic", "Tremolo",
    "HammerOn", "PullOff", "Sustain",  "Slide",    "Bend",
};
const char* const kStringSuffixes[kChartStringCount] = {"E", "A", "D", "G", "B", "E7"};

// Hashes the name of every look and string pair once, so that picking a model is a plain array
// read. Look 2 on string 5 is hashed from "TQNotePalmMute_E7". kNoteLookNames must keep the order
// of TQNoteLook, or a gem would get another look's id.
struct NoteLookTables {
    NoteLookTables() {
        for (int32_t look = 0; look < kNoteLookCount; ++look) {
            for (int32_t string = 0; string < kChartStringCount; ++string) {
                const tov::utf8string name(tov::utf8string::kFormatted, "TQNote%s_%s",
                                           kNoteLookNames[look], kStringSuffixes[string]);
                ids[look][string] = tov::HashString(name);
            }
        }
    }
    uint32_t ids[kNoteLookCount][kChartStringCount];
};

// The tables are built on the first call and then kept, so they do not depend on the order in
// which other globals are initialised.
const NoteLookTables& LookTables() {
    static const NoteLookTables tables;
    return tables;
}

}  // namespace

// The first match wins, so a note with several fields set counts for one technique: a bend held
// for 2 seconds is a bend, not a sustain. Sustain must stay last, or it would hide the technique
// of every held note. Fret-hand mute, slap, pluck and slide target use -1 for unset, so a 0 in
// them counts as set.
int32_t TQClassifyTechnique(const TQChartNote& note) {
    if (note.fretHandMute != -1) return kTechniqueFretHandMute;
    if (note.tremolo != 0) return kTechniqueTremolo;
    if (note.harmonic != 0) return kTechniqueHarmonic;
    if (note.palmMute != 0) return kTechniquePalmMute;
    if (note.slap != -1) return kTechniqueSlap;
    if (note.pluck != -1) return kTechniquePluck;
    if (note.hammerOn != 0) return kTechniqueHammerOn;
    if (note.pullOff != 0) return kTechniquePullOff;
    if (note.slideTarget != -1) return kTechniqueSlide;
    if (note.bend != 0) return kTechniqueBend;
    if (TQNoteHasSustain(note)) return kTechniqueSustain;
    return kTechniqueNone;
}

bool TQHasTechnique(const TQChartNote& note) {
    return TQClassifyTechnique(note) != kTechniqueNone;
}

bool TQNoteHasSustain(const TQChartNote& note) {
    return note.sustain > 0.0f;
}

bool TQGetTechniqueName(int32_t kind, tov::utf8string& name) {
    // kTechniqueNone (12) lies outside the range too, so a note without a technique gets no name.
    if (kind < 0 || kind >= kTechniqueKindCount) return false;
    name = kTechniqueNames[kind];
    return true;
}

// The order of these tests is not TQClassifyTechnique's, so a note's look and its technique can
// differ. A palm mute with sustain 1.5 is classified as a palm mute but drawn with the Sustain
// look, and a hammer-on at fret 0 takes the Open look. Moving a branch changes the model of such
// combined notes.
bool TQSelectNoteModel(const TQChartNote& note, uint32_t& modelId) {
    if (note.string < 0 || note.string >= kChartStringCount || note.fret < 0) return false;
    const uint32_t(&ids)[kNoteLookCount][kChartStringCount] = LookTables().ids;
    const int32_t s = note.string;
    if (note.bend != 0)
        modelId = ids[kNoteLookBend][s];
    else if (note.slideTarget != -1)
        modelId = ids[kNoteLookSlide][s];
    else if (TQNoteHasSustain(note))
        modelId = ids[kNoteLookSustain][s];
    else if (note.fret == 0)
        modelId = ids[kNoteLookOpenString][s];
    else if (note.palmMute != 0)
        modelId = ids[kNoteLookPalmMute][s];
    else if (note.slap != -1)
        modelId = kSlapNoteModelId;
    else if (note.pluck != -1)
        modelId = kPluckNoteModelId;
    else if (note.harmonic != 0)
        modelId = ids[kNoteLookHarmonic][s];
    else if (note.tremolo != 0)
        modelId = ids[kNoteLookTremolo][s];
    else if (note.hammerOn != 0)
        modelId = ids[kNoteLookHammerOn][s];
    else if (note.pullOff != 0)
        modelId = ids[kNoteLookPullOff][s];
    else
        modelId = ids[kNoteLookPlain][s];
    return true;
}

// Any class but kGuitarClassBass takes the Standard name. Class 2 and left-handed appends
// "TQBeatNumberLHBass".
void TQGetBeatNumberModelName(int32_t guitarClass, bool leftHanded,
                              TQArray<tov::utf8string>& names) {
    const bool bass = guitarClass == kGuitarClassBass;
    names.emplace_back(tov::utf8string::kFormatted, "TQBeatNumber%s%s", leftHanded ? "LH" : "RH",
                       bass ? "Bass" : "Standard");
}

tov::ID128 TQParseID128(const char* text) {
    tov::ID128 id;
    // A null text skips the parse and hands back the id as constructed.
    if (text != nullptr) id.FromGUIDString(text);
    return id;
}

const char* TQGetStringColorName(int32_t string) {
    return string >= 0 && string < kChartStringCount ? kStringColorNames[string] : nullptr;
}

const char* TQGetBodyPartModelName(int32_t part, int32_t string) {
    if (part < 0 || part >= kBodyPartModelCount || string < 0 || string >= kChartStringCount)
        return nullptr;
    return kBodyPartModelNames[part][string];
}

uint32_t TQGetNoteLookModelId(int32_t look, int32_t string) {
    if (look < 0 || look >= kNoteLookCount || string < 0 || string >= kChartStringCount) return 0;
    return LookTables().ids[look][string];
}
