// The flat-model ids and names of the highway's feedback content: result
// looks, string effects, marks and the fret-hand marker. They are the
// content's, shared by the code that spawns them and the kit that writes
// them; tables hold one id a string index 0..5.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum TQResultLookKind : int { kTQLookNormal, kTQLookOpen, kTQLookSustained, kTQLookSustainedOpen, kTQLookSlide,
                              kTQLookKindCount };
inline constexpr uint32_t kTQResultLookModels[kTQLookKindCount][6] = {
    {0x5A1C0000, 0x5A1C0001, 0x5A1C0002, 0x5A1C0003, 0x5A1C0004, 0x5A1C0005},  // normal fretted
    {0x5A1C0010, 0x5A1C0011, 0x5A1C0012, 0x5A1C0013, 0x5A1C0014, 0x5A1C0015},  // open string
    {0x5A1C0020, 0x5A1C0021, 0x5A1C0022, 0x5A1C0023, 0x5A1C0024, 0x5A1C0025},  // sustained, bend, tremolo
    {0x5A1C0030, 0x5A1C0031, 0x5A1C0032, 0x5A1C0033, 0x5A1C0034, 0x5A1C0035},  // sustained open
    {0x5A1C0040, 0x5A1C0041, 0x5A1C0042, 0x5A1C0043, 0x5A1C0044, 0x5A1C0045},  // slide
};
inline constexpr uint32_t kTQChordLookModel = 0x26617961;
inline constexpr uint32_t kTQFullChordLookModel = 0xA9813DD2;
inline constexpr uint32_t kTQRepeatTickModel = 0xBF51F21A;

// String effects by the first true flag of the note: bend, slide, sustain;
// else plain.
enum TQStringEffectKind : int { kTQEffectPlain, kTQEffectBend, kTQEffectSlide, kTQEffectSustain, kTQEffectKindCount };
inline constexpr uint32_t kTQStringEffectModels[kTQEffectKindCount][6] = {
    {0x5A1D0000, 0x5A1D0001, 0x5A1D0002, 0x5A1D0003, 0x5A1D0004, 0x5A1D0005},
    {0x5A1D0010, 0x5A1D0011, 0x5A1D0012, 0x5A1D0013, 0x5A1D0014, 0x5A1D0015},
    {0x5A1D0020, 0x5A1D0021, 0x5A1D0022, 0x5A1D0023, 0x5A1D0024, 0x5A1D0025},
    {0x5A1D0030, 0x5A1D0031, 0x5A1D0032, 0x5A1D0033, 0x5A1D0034, 0x5A1D0035},
};
// 0 outside the string indexes.
inline constexpr uint32_t TQStringEffectModel(int32_t string, bool bend, bool slide, bool sustain) {
    if (string < 0 || string >= 6) return 0;
    const int kind = bend ? kTQEffectBend : slide ? kTQEffectSlide : sustain ? kTQEffectSustain : kTQEffectPlain;
    return kTQStringEffectModels[kind][string];
}

// The content's names of the looks and effects above, by kind and string
// index: "TQResultLook<kind>_<string>", "TQResultLookChord",
// "TQResultLookFullChord" and "TQStringEffect<kind>_<string>". The highway
// asks for them to be loaded; the kit writes them.
inline constexpr const char* kTQResultLookKindNames[kTQLookKindCount] = {"Normal", "Open", "Sustained",
                                                                          "SustainedOpen", "Slide"};
inline constexpr const char* kTQStringEffectKindNames[kTQEffectKindCount] = {"Plain", "Bend", "Slide", "Sustain"};
inline constexpr const char* kTQStringSuffixes[6] = {"E", "A", "D", "G", "B", "E7"};
inline constexpr const char* kTQChordLookModelName = "TQResultLookChord";
inline constexpr const char* kTQFullChordLookModelName = "TQResultLookFullChord";
inline std::string TQResultLookModelName(int kind, int string) {
    return std::string("TQResultLook") + kTQResultLookKindNames[kind] + "_" + kTQStringSuffixes[string];
}
inline std::string TQStringEffectModelName(int kind, int string) {
    return std::string("TQStringEffect") + kTQStringEffectKindNames[kind] + "_" + kTQStringSuffixes[string];
}
// Every name above.
inline std::vector<std::string> TQFeedbackLookModelNames() {
    std::vector<std::string> names = {kTQChordLookModelName, kTQFullChordLookModelName};
    for (int s = 0; s < 6; ++s) {
        for (int kind = 0; kind < kTQLookKindCount; ++kind) names.push_back(TQResultLookModelName(kind, s));
        for (int kind = 0; kind < kTQEffectKindCount; ++kind) names.push_back(TQStringEffectModelName(kind, s));
    }
    return names;
}

// Marks on the fret side, and the fret-hand marker (spawned by name).
inline constexpr uint32_t kTQStringErrorModel = 0x6D15B1D3;
inline constexpr const char* kTQWrongFretModelName = "TQFXWrongFret";
inline constexpr const char* kTQMarkerShapeModelName = "TQMarkerShape";

// The colour of each string index, as the looks name it.
inline constexpr const char* kTQStringColours[6] = {"red", "yellow", "blue", "orange", "green", "purple"};
