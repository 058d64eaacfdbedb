// Which chord the chord shooter asks next, chords found by name, and the
// small questions on a chord's shape the game and the background ask: its
// fret span, the four-fret window of the hand and where the hand stands.
// Frets: -1 a string not played, 0 an open string, 1 and up fretted.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "game/minigames/chordshooter/ChordTapperConfig.h"

// The first chord of the list with that name; null when none.
ChordTapper_ChordRef FindChord(const ChordTapper_Config& config, const tov::utf8string& name);

// The chord asked next at game level `level` (from 1), made the current
// chord. With `advance` the current chord's use count rises and another
// chord is drawn from the level's shares (uniformly over its names where the
// shares give none); without it the same chord is asked again and its count
// falls by one. From level 9 on `alternativesOnly` asks only chords with
// alternatives. A level that offers no other chord cannot make the draw
// loop for ever: after 64 draws the first other chord of the level's names
// that may be asked is taken, else the current chord stays. Null when the
// name picked is no configured chord (or the file gave no levels).
ChordTapper_ChordRef PickChord(int32_t level, ChordTapper_Config& config, bool advance,
                               bool alternativesOnly);

// The chords the game asks, one request at a time: each request picks one
// chord at the chord level, queues it and makes the queue's front the
// current chord, so the current chord is always the one just picked. A
// request that finds no chord leaves no current chord: the game then ends
// its play as lost (the file named a chord it does not hold).
class ChordTapperChordQueue {
public:
    // `restart` empties the queue first (play start, level rise).
    const ChordTapper_ChordRef& Request(int32_t chordLevel, ChordTapper_Config& config,
                                        bool advance, bool alternativesOnly, bool restart);
    const ChordTapper_ChordRef& Current() const { return current_; }
    bool Advanced() const { return advanced_; }
    void Release() { current_.reset(); }

private:
    std::vector<ChordTapper_ChordRef> queue_;
    ChordTapper_ChordRef current_;
    bool advanced_ = false;
};

// (lowest, highest) fretted note; (20, 1) for open and unplayed strings only.
std::pair<int32_t, int32_t> ChordFretSpan(const ChordTapper_Chord& chord);
float ChordLowestFret(const ChordTapper_Chord& chord);
// True for the frets lowest .. lowest + 3.
bool ChordInHandWindow(const ChordTapper_Chord& chord, int32_t fret);
// lowest + 1.5.
float ChordHandPosition(const ChordTapper_Chord& chord);
bool ChordHasAlternatives(const ChordTapper_Chord& chord);
