// The scale climber's fretboard display: the selected scale on six fret
// columns by six string rows of the HUD movie, and the next notes marked.
#include <algorithm>
#include <string>

#include "game/minigames/climber/ScaleClimberGame.h"

namespace {

tov::utf8string Number(int32_t value) {
    return std::to_string(value).c_str();
}

}  // namespace

// Maps an absolute fret, key offset included, to a display column. With m_firstShownFret at 4,
// fret 4 gives column 1 and fret 9 gives 6; left-handed, fret 4 gives 6 and fret 9 gives 1. The
// result is not clamped, so callers must skip values outside 1..6.
int32_t ScaleClimber::FretboardColumn(int32_t fret) const {
    const bool left = m_stage != nullptr && m_stage->LeftHanded();
    return left ? m_firstShownFret - fret + 6 : fret - m_firstShownFret + 1;
}

// String 0 is row 1 normally. Inverted, the rows count down from the string count: with four
// strings, string 0 is row 4 and string 3 is row 1.
int32_t ScaleClimber::FretboardRow(int32_t string) const {
    const bool inverted = m_stage != nullptr && m_stage->InvertedStrings();
    return inverted ? m_player.stringCount - string : string + 1;
}

void ScaleClimber::ClearFretboard() {
    HudList("setScaleName", {""});
    for (int32_t line = 1; line <= 6; ++line) HudList("setStringLineVisible", {"false", Number(line)});
    Hud("setLineBgVisible", "false");
    for (int32_t k = 1; k <= 6; ++k) {
        HudList("setStringFretText", {"", Number(k)});
        for (int32_t i = 1; i <= 6; ++i) {
            HudList("setSubStringVisible", {"false", Number(i), Number(k)});
            HudList("playString", {"normal", Number(i), Number(k)});
        }
    }
}

// The display is wiped before the new scale is drawn, because cells and fret labels of the
// previous one would otherwise stay lit beside it.
void ScaleClimber::ShowScale(bool withName) {
    if (m_stage == nullptr || m_stage->table == nullptr) return;
    const ScaleClimberScaleTable& table = *m_stage->table;
    const ScaleClimberScale* scale = table.SelectedScale();
    if (scale == nullptr) return;
    const std::string inverted = m_stage->InvertedStrings() ? "true" : "false";
    const std::string bass = m_player.guitarClass == 2 ? "true" : "false";
    Hud("ExecuteFunction", ("setStringLeftHand(" + inverted + "," + bass + ")").c_str());
    ClearFretboard();
    const int32_t offset = table.SelectedKeyOffset();
    if (withName) {
        const bool keyChosen = table.selectedKey >= 0 && size_t(table.selectedKey) < table.keys.size();
        const std::string key = keyChosen ? table.keys[size_t(table.selectedKey)].name.c_str() : "";
        HudList("setScaleName", {(key + " " + scale->name.c_str()).c_str()});
    }
    Hud("setLineBgVisible", "true");
    for (int32_t line = 1; line <= 6; ++line) HudList("setStringLineVisible", {"true", Number(line)});
    // The scale's span centred in the six columns; a low scale in a low key
    // would start below the nut, so the first shown fret stops at 0.
    int32_t first = 0;
    // Frets 5 to 8 in a key with offset 0 have span 3, so the window starts at 5 - (5 - 3) / 2 = 4
    // and the notes fall in columns 2 to 5. Frets 0 to 3 would start at -1, which the clamp below
    // turns into 0.
    if (!scale->frets.empty()) {
        const int32_t low = scale->frets.front();
        const int32_t span = int32_t(scale->frets.back()) - low;
        first = low - (5 - span) / 2 + offset;
    }
    m_firstShownFret = std::max(0, first);
    for (const ScaleClimberNote& note : scale->notes) {
        const int32_t fret = offset + int32_t(note.fret);
        const int32_t column = FretboardColumn(fret);
        // A note outside the six columns has no cell to mark.
        if (column < 1 || column > 6) continue;
        HudList("setSubStringVisible", {"true", Number(column), Number(FretboardRow(note.string))});
        // The label belongs to the column, so notes on the same fret write the same number again
        // and a column without notes stays blank.
        HudList("setStringFretText", {Number(fret), Number(column)});
    }
}

void ScaleClimber::HighlightStrings(int32_t idA, int32_t idB) {
    const int32_t strings = std::clamp(m_player.stringCount, 0, 6);
    for (int32_t row = 1; row <= 6; ++row) {
        for (int32_t i = 1; i <= strings; ++i) HudList("playString", {"normal", Number(i), Number(row)});
    }
    if (m_stage == nullptr) return;
    // A platform's fret goes in as it stands, without the key offset that ShowScale adds to a
    // scale's notes. An id that matches no platform marks nothing.
    for (const ScaleClimberPlatform& platform : m_stage->platforms) {
        if (platform.id != idA && platform.id != idB) continue;
        const int32_t column = FretboardColumn(int32_t(platform.desc.fret));
        if (column < 1 || column > 6) continue;
        HudList("playString", {"effect", Number(column), Number(FretboardRow(platform.desc.string))});
    }
}
