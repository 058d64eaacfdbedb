// The chord shooter's graveyard as a fretboard seen from above: six string
// columns across twenty fret rows, placed by a reference entity that marks
// its middle (column 2.5, row 10.5) and scaled by it, mirrored across the
// strings for a left-handed player and along the frets for reversed frets.
// Every placement of the scenery, the zombies and the gun goes through
// GridPoint; what a chord lights on it is answered here too.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/minigames/chordshooter/ChordTapperConfig.h"

namespace chordshooter {

struct GridVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The colour of each string's open-string line, and of the zombies that
// stand for it (two strings differ); a string index past the tables takes
// string 5's colour, one below them string 0's.
struct StringColour {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};
StringColour ColourOfString(int32_t string);
StringColour ZombieColourOfString(int32_t string);

// The material that draws a node in its "SelectedColor": the zombies'
// bodies and eyes and the grave stones' numbers.
constexpr const char* kColouriseMaterial = "TQColorizeMaterial";

class ChordTapperGrid {
public:
    // How many string widths the gun stands beyond the outer string.
    static constexpr float kGunDistance = 3.5f;
    // The frets whose grave stones have a highlight texture: 1..19 (index
    // n for stone n; stones from 20 on are never lit).
    static constexpr int32_t kHighlightTextures = 20;

    ChordTapperGrid() = default;
    // `scale` is the reference entity's (the grid's unit is 100 of it).
    ChordTapperGrid(const GridVector& reference, float scale, bool mirrorStrings, bool mirrorFrets);

    // Column counts strings (0..5), row frets (1..20); fractions allowed.
    GridVector GridPoint(float column, float row) const;
    // Where the zombies walk: row 0, beyond the outer string.
    GridVector GunPoint() const;
    // Where the camera's viewing direction meets the grid's plane, from its
    // position and the third component of its direction (degrees).
    GridVector ViewPoint(const GridVector& camera, float directionDegrees) const;
    // The column of the grave stones.
    float StoneColumn() const { return mirrorStrings_ ? 5.7f : -0.7f; }

    float Scale() const { return scale_; }
    const GridVector& Origin() const { return origin_; }

private:
    GridVector origin_;
    float scale_ = 0.0f;
    float stringStep_ = 1.0f;
    float fretStep_ = 1.0f;
    bool mirrorStrings_ = false;
};

// What showing a chord lights: the strings it plays open (their lines go to
// the hand position) and the grave stones of its hand window.
struct ChordLights {
    std::vector<int32_t> openStrings;
    float handPosition = 0.0f;
    std::vector<int32_t> litStones;
};
// `stones` are the fret numbers of the grave stones in the world.
ChordLights LightsOfChord(const ChordTapper_Chord& chord, const std::vector<int32_t>& stones);

}  // namespace chordshooter
