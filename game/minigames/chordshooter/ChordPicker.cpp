// The chord shooter's chord picker and chord shape queries.
#include "game/minigames/chordshooter/ChordPicker.h"

#include <algorithm>

#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

namespace {

// Draws of one pick before the picker stops trusting chance.
constexpr int32_t kMaxDraws = 64;

// Whether `name` may follow the current chord.
bool MayFollow(const ChordTapper_Config& config, const tov::utf8string& name,
               bool alternativesOnly) {
    // The current chord is refused by name, so a level whose names are all the current chord
    // offers nothing to follow it.
    if (name == config.currentChordName) return false;
    if (!alternativesOnly) return true;
    // A level can name a chord the configuration does not hold. With `alternativesOnly` such a
    // name is refused by the null check here; without it the name has already passed.
    const ChordTapper_ChordRef chord = FindChord(config, name);
    return chord != nullptr && ChordHasAlternatives(*chord);
}

// One draw from the level's shares, or over its names where no share
// exceeds the draw. False for a level without names.
bool Draw(const ChordTapper_Level& level, tov::utf8string& name) {
    const float x = tov::RandomUnit();
    for (const ChordTapper_WeightedChord& entry : level.weightedChords) {
        // The weights are running shares by now: file weights 1 and 3 are stored as 0.25 and 1.0,
        // so a draw of 0.1 takes the first entry and 0.6 the second. The strict comparison keeps a
        // leading entry of share 0 from winning on a draw of 0.
        if (entry.weight > x) {
            name = entry.name;
            return true;
        }
    }
    // Guards the modulo below against a division by zero.
    if (level.chordNames.empty()) return false;
    name = level.chordNames[size_t(tov::CRand()) % level.chordNames.size()];
    return true;
}

}  // namespace

ChordTapper_ChordRef FindChord(const ChordTapper_Config& config, const tov::utf8string& name) {
    for (const ChordTapper_ChordRef& chord : config.chords) {
        if (chord->name == name) return chord;
    }
    return nullptr;
}

ChordTapper_ChordRef PickChord(int32_t level, ChordTapper_Config& config, bool advance,
                               bool alternativesOnly) {
    // The cap and the rule on alternatives are settled before the record is looked up, so a level
    // above 25 is played as 25.
    if (level >= 25) {
        level = 25;
    } else if (level <= 8) {
        alternativesOnly = false;
    }
    const ChordTapper_Level* record = config.Level(level);
    // Even a repeat needs a level record: without levels the current chord is not looked at.
    if (record == nullptr) return nullptr;
    if (!advance) {
        if (ChordTapper_ChordRef current = FindChord(config, config.currentChordName)) {
            // The count stops at 0, so repeated requests for the same chord cannot drive it
            // negative.
            if (current->useCount > 0) --current->useCount;
            return current;
        }
        return nullptr;
    }
    if (config.currentChordName != ChordTapper_Config::kNoChord) {
        if (ChordTapper_ChordRef current = FindChord(config, config.currentChordName)) {
            // The outgoing chord is counted, before the draw replaces its name.
            ++current->useCount;
        }
    }
    tov::utf8string picked;
    bool found = false;
    for (int32_t draw = 0; draw < kMaxDraws && !found; ++draw) {
        // `picked` may still hold a refused name after a failed draw; it counts only together with
        // `found`.
        found = Draw(*record, picked) && MayFollow(config, picked, alternativesOnly);
    }
    if (!found) {
        for (const tov::utf8string& name : record->chordNames) {
            // Unlike the draws, this pass also insists that the name is a configured chord.
            if (MayFollow(config, name, alternativesOnly) && FindChord(config, name) != nullptr) {
                picked = name;
                found = true;
                break;
            }
        }
        if (!found) picked = config.currentChordName;
        TOV_LOG(tov::kLogErr2, "level %d offers no other chord by chance, %s asked", int(level),
                picked.c_str());
    }
    // The name is stored even when no chord bears it, so the caller's log line can tell which name
    // failed.
    config.currentChordName = picked;
    return FindChord(config, picked);
}

const ChordTapper_ChordRef& ChordTapperChordQueue::Request(int32_t chordLevel,
                                                           ChordTapper_Config& config,
                                                           bool advance, bool alternativesOnly,
                                                           bool restart) {
    if (restart) queue_.clear();
    queue_.push_back(PickChord(chordLevel, config, advance, alternativesOnly));
    advanced_ = advance;
    // One chord goes in and one comes out per request, so the queue is empty between requests and
    // its front is the chord just pushed.
    current_ = queue_.front();
    queue_.erase(queue_.begin());
    if (current_ == nullptr) {
        TOV_LOG(tov::kLogErr2, "no chord named %s to ask: the play ends",
                config.currentChordName.c_str());
    }
    return current_;
}

std::pair<int32_t, int32_t> ChordFretSpan(const ChordTapper_Chord& chord) {
    // The start values are crossed on purpose of the min and max below: frets 0, 2, 2, 1, 0, -1
    // narrow them to (1, 2).
    int32_t lowest = 20;
    int32_t highest = 1;
    for (const ChordTapper_Note& note : chord.notes) {
        if (note.fret == 0 || note.fret == -1) continue;
        lowest = std::min(lowest, note.fret);
        highest = std::max(highest, note.fret);
    }
    return {lowest, highest};
}

float ChordLowestFret(const ChordTapper_Chord& chord) { return float(ChordFretSpan(chord).first); }

bool ChordInHandWindow(const ChordTapper_Chord& chord, int32_t fret) {
    const int32_t lowest = ChordFretSpan(chord).first;
    // With lowest fret 5 the window is 5, 6, 7 and 8.
    return fret >= lowest && fret <= lowest + 3;
}

float ChordHandPosition(const ChordTapper_Chord& chord) {
    // The middle of the hand window: lowest fret 5 gives 6.5, halfway between 5 and 8.
    return ChordLowestFret(chord) - 0.5f + 2.0f;
}

bool ChordHasAlternatives(const ChordTapper_Chord& chord) { return !chord.alternatives.empty(); }
