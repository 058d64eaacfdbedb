// The chord shooter's HUD texts.
#include "game/minigames/chordshooter/ChordTapperHud.h"

#include <algorithm>

#include "game/minigames/chordshooter/ChordPicker.h"
#include "game/minigames/framework/Minigame.h"
#include "tov/Math/Random.h"

namespace chordshooter {

// The four labels run from the chord's first fret. With a start of 5 they read 5 6 7 8 and fret 7
// sits at position 3; reversed they read 8 7 6 5 and it sits at position 2. Labels and positions
// must be reversed together or the dots would stand under the wrong frets.
std::vector<HudCall> ChordMapCalls(const ChordTapper_Chord& chord, bool leftHanded,
                                   bool reversedFrets) {
    const int32_t start = ChordFretSpan(chord).first;
    std::vector<HudCall> calls;
    HudCall frets{"setChordMapFret", {}};
    for (int32_t i = 0; i < 4; ++i) frets.arguments.push_back(std::to_string(start + i));
    if (reversedFrets) std::reverse(frets.arguments.begin(), frets.arguments.end());
    calls.push_back(frets);
    auto position = [&](int32_t fret) {
        return std::to_string(reversedFrets ? start - fret + 4 : fret - start + 1);
    };
    // String 0 is labelled 1, or 6 for a left-handed player.
    auto label = [&](int32_t string) { return std::to_string(leftHanded ? 6 - string : string + 1); };
    for (const ChordTapper_Note& note : chord.notes) {
        // A muted string adds no call.
        if (note.fret == -1) continue;
        if (note.fret == 0) {
            calls.push_back({"setChordMapLineVisible", {label(note.string), "true"}});
            continue;
        }
        HudCall dot{"setChordMapDotLight", {label(note.string), position(note.fret)}};
        // Alternatives are looked up from the string's fretted note, so one on a string that is
        // open or muted here adds nothing to the diagram.
        for (const ChordTapper_Note& alternative : chord.alternatives) {
            if (alternative.string == note.string) {
                dot.arguments.push_back(position(alternative.fret));
                break;
            }
        }
        calls.push_back(dot);
    }
    calls.push_back({"setChordMapVisible", {"true"}});
    return calls;
}

std::string ShownChordName(const tov::utf8string& name) {
    const std::string text = name.c_str();
    // Without a bracket, find returns npos and substr keeps the whole name.
    return text.substr(0, text.find('('));
}

std::string ScoreTableText(int32_t score, int32_t best) {
    // A tie counts as a high score: 500 against a best of 500 gives true.
    return std::string("Minigame Geese|quack|Score: ") + TQMinigame::FormatScore(score).c_str() +
           "|quack|HighScore: " + (score < best ? "false" : "true") + "|quack";
}

// The result points into the table, so it holds only as long as that entry is left unchanged. The
// empty test also guards the modulo from a division by zero.
const std::string* RandomMessage(const TQMinigameMessageTable& table, const char* category) {
    const auto found = table.find(category);
    if (found == table.end() || found->second.empty()) return nullptr;
    return &found->second[size_t(tov::CRand()) % found->second.size()];
}

}  // namespace chordshooter
