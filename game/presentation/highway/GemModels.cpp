// The per-string models of the gems' pieces, by role.
#include "game/presentation/highway/GemModels.h"

#include "game/play/NoteClassification.h"
#include "game/presentation/highway/HighwayModelIds.h"

namespace {

// Model ids are this base plus the role in the second byte and the string in the lowest. The
// highest role, 14 on string 5, ends at 0x0E05 above the base, well below the 0x8000 where the
// glyph ids start, so the two ranges cannot meet.
constexpr uint32_t kRoleBase = 0x6E470000;
// Indexed by TQGemRole, so the order must follow the enum. The four empty names are the slap and
// pluck roles 9 to 12, which TQGemModelName answers from the body-part names before it reads this
// table.
const char* const kRoleNames[kGemRoleCount] = {
    "LaneMarker", "LaneMarkerInverted", "OpenHead", "SlideHead", "SlideBody", "SlideEnd", "PalmMute",
    "Tremolo",    "PullOff",            "",         "",         "",          "",         "ChordString",
    "ChordOpenString"};

bool Valid(TQGemRole role, int32_t string) { return role < kGemRoleCount && string >= 0 && string < 6; }

}  // namespace

uint32_t TQGemModelId(TQGemRole role, int32_t string) {
    // Role kGemChordString (13) on string 2 gives 0x6E470000 + 0xD00 + 2 = 0x6E470D02. An invalid
    // pair gives 0.
    return Valid(role, string) ? kRoleBase + (uint32_t(role) << 8) + uint32_t(string) : 0;
}

const char* TQGemStringSuffix(int32_t string) { return string >= 0 && string < 6 ? kTQStringSuffixes[string] : nullptr; }

const std::vector<TQGemModelEntry>& TQGemModels() {
    // Built on the first call and kept for the life of the program, so references to the entries
    // stay good. The string models come first, grouped by string, then the fixed ones, then the
    // glyphs.
    static const std::vector<TQGemModelEntry> models = [] {
        std::vector<TQGemModelEntry> list;
        for (int32_t string = 0; string < 6; ++string) {
            for (uint32_t role = 0; role < kGemRoleCount; ++role)
                list.push_back({TQGemModelName(TQGemRole(role), string), TQGemModelId(TQGemRole(role), string), string});
            for (int32_t look = 0; look < kNoteLookCount; ++look)
                list.push_back({std::string("TQGemLook") + std::to_string(look) + "_" + kTQStringSuffixes[string],
                                TQGetNoteLookModelId(look, string), string});
        }
        // These entries leave out the string, which keeps the default of -1.
        const TQGemModelEntry fixed[] = {
            {"TQChordGem", 0x273C0DA6},          {kSlapNoteModelName, kSlapNoteModelId},
            {kPluckNoteModelName, kPluckNoteModelId}, {"TQGemTailSegment", kTQTailSegment},
            {"TQGemTailSegmentTremolo", kTQTailSegmentTremolo}, {"TQGemTailSegmentOpen", kTQTailSegmentOpen},
            {"TQGemTailSegmentOpenTremolo", kTQTailSegmentOpenTremolo}, {"TQGemTailEnd", kTQTailEnd},
            {"TQGemTailEndTremolo", kTQTailEndTremolo}, {"TQGemTailEndOpen", kTQTailEndOpen},
            {"TQGemTailEndOpenTremolo", kTQTailEndOpenTremolo}, {"TQGemBendHeadLow", kTQBendHeadLow},
            {"TQGemBendHeadHigh", kTQBendHeadHigh}, {"TQGemBendBodyLow", kTQBendBodyLow},
            {"TQGemBendBodyHigh", kTQBendBodyHigh}, {"TQChordTick", kTQChordTick},
            {"TQChordBox", kTQChordBox},          {"TQChordRepeatBox", kTQChordRepeatBox},
            {"TQChordPieceA", kTQChordPieceA},    {"TQChordPieceB", kTQChordPieceB},
            {"TQChordPieceC", kTQChordPieceC},    {"TQLetter_Unknown", kTQGlyphFallback},
            {"TQSpanStart", kTQSpanStart},        {"TQSpanEnd", kTQSpanEnd},
            {"TQSpanMiddle", kTQSpanMiddle},      {"TQSpan", kTQSpanItemModel},
            {"TQBeatLineGuitar", kTQBeatLineGuitar}, {"TQBeatLineGuitarLeft", kTQBeatLineGuitarLeft},
            {"TQBeatLineBass", kTQBeatLineBass},  {"TQBeatLineBassLeft", kTQBeatLineBassLeft},
        };
        for (const TQGemModelEntry& entry : fixed) list.push_back(entry);
        // The glyphs of chord names; each contains the name-piece model.
        const char* const glyphs[] = {"add", "aug", "maj", "sus", "diminished", "sharp", "slash", "comma", "dot",
                                      "flat", "m", "leftparenthesis", "rightparenthesis", "A", "B", "C", "D", "E",
                                      "F", "G", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        // Glyph ids count up in list order: "add" is 0x6E478000, "A", the fourteenth, is
        // 0x6E47800D and "9" is 0x6E47801D. A glyph put in the middle would shift the ids of those
        // after it, and models already written under the old ids would no longer match.
        uint32_t next = kRoleBase + 0x8000;
        for (const char* glyph : glyphs) list.push_back({std::string("TQLetter_") + glyph, next++});
        return list;
    }();
    return models;
}

std::string TQGemModelName(TQGemRole role, int32_t string) {
    // Must come before the switch, since the default branch indexes both name tables with no check
    // of its own.
    if (!Valid(role, string)) return std::string();
    switch (role) {
    case kGemNoteSlap: return TQGetBodyPartModelName(kBodyPartNoteSlap, string);
    case kGemPanelSlap: return TQGetBodyPartModelName(kBodyPartPanelSlap, string);
    case kGemNotePluck: return TQGetBodyPartModelName(kBodyPartNotePluck, string);
    case kGemPanelPluck: return TQGetBodyPartModelName(kBodyPartPanelPluck, string);
    default: return std::string("TQGem_") + kRoleNames[role] + "_" + kTQStringSuffixes[string];
    }
}
