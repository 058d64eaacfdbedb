// The chord shooter's graveyard grid.
#include "game/minigames/chordshooter/ChordTapperGrid.h"

#include <algorithm>
#include <cmath>

#include "game/minigames/chordshooter/ChordPicker.h"

namespace chordshooter {

namespace {

// Indexed by string, 0 to 5. The order has to stay in step with the columns of GridPoint, since
// the same string number picks both the colour and the place.
constexpr std::array<StringColour, 6> kStringColours = {{
    {0.8745f, 0.0f, 0.1373f},
    {0.9765f, 0.8471f, 0.0f},
    {0.0f, 0.6588f, 0.9216f},
    {0.9333f, 0.6118f, 0.0f},
    {0.0902f, 0.9098f, 0.0902f},
    {0.4157f, 0.3137f, 0.6078f},
}};

// The bytes 223 0 35, 249 216 0, 0 168 235, 238 130 0, 23 232 23, 163 0 255.
constexpr std::array<StringColour, 6> kZombieColours = {{
    {0.8745098f, 0.0f, 0.1372549f},
    {0.9764706f, 0.8470588f, 0.0f},
    {0.0f, 0.6588235f, 0.9215686f},
    {0.9333333f, 0.5098040f, 0.0f},
    {0.0901961f, 0.9098039f, 0.0901961f},
    {0.6392157f, 0.0f, 1.0f},
}};

StringColour ColourIn(const std::array<StringColour, 6>& table, int32_t string) {
    return table[size_t(std::clamp<int32_t>(string, 0, int32_t(table.size()) - 1))];
}

constexpr float kPi = 3.14159265358979f;

}  // namespace

StringColour ColourOfString(int32_t string) { return ColourIn(kStringColours, string); }

StringColour ZombieColourOfString(int32_t string) { return ColourIn(kZombieColours, string); }

// The reference marks the middle of the grid, so the origin is worked back from it: 2.5 columns,
// and 9.5 rows because GridPoint counts rows from 1. With a reference at 0, 0, a scale of 1 and no
// mirroring, the origin is -250, -950, and GridPoint(2.5, 10.5) lands on 0, 0 again.
ChordTapperGrid::ChordTapperGrid(const GridVector& reference, float scale, bool mirrorStrings,
                                 bool mirrorFrets)
    : scale_(scale * 100.0f),
      stringStep_(mirrorStrings ? -1.0f : 1.0f),
      fretStep_(mirrorFrets ? -1.0f : 1.0f),
      mirrorStrings_(mirrorStrings) {
    // Set in the body because origin_ is declared before the scale and the steps it is computed
    // from, and members are initialised in declaration order.
    origin_ = {reference.x - stringStep_ * scale_ * 2.5f, reference.y - scale_ * fretStep_ * 9.5f,
               reference.z};
}

// The origin is string 0 at fret 1, so row 0 lies one unit before the first fret. Mirroring only
// flips the sign of a step.
GridVector ChordTapperGrid::GridPoint(float column, float row) const {
    return {stringStep_ * column * scale_ + origin_.x, origin_.y + scale_ * (row - 1.0f) * fretStep_,
            origin_.z};
}

// Both branches give the same world x, six units on the positive side of the reference: unmirrored
// -2.5 + 8.5, mirrored 2.5 + 3.5. Mirroring the strings therefore leaves the gun in its place.
GridVector ChordTapperGrid::GunPoint() const {
    return mirrorStrings_ ? GridPoint(-kGunDistance, 0.0f) : GridPoint(kGunDistance + 5.0f, 0.0f);
}

// Only x follows the angle; y stays the camera's. At 90 degrees the point is level with the
// camera's x, at 135 degrees it is the camera's distance from the plane further towards negative
// x.
GridVector ChordTapperGrid::ViewPoint(const GridVector& camera, float directionDegrees) const {
    const float d = std::fabs(camera.z - origin_.z);
    const float t = (180.0f - directionDegrees) * kPi / 180.0f;
    const float sine = std::sin(t);
    // A camera looking along the plane meets it nowhere: it stays above
    // the camera.
    const float x = std::fabs(sine) > 1e-6f ? camera.x - d * std::cos(t) / sine : camera.x;
    return {x, camera.y, origin_.z};
}

ChordLights LightsOfChord(const ChordTapper_Chord& chord, const std::vector<int32_t>& stones) {
    ChordLights lights;
    lights.handPosition = ChordHandPosition(chord);
    for (const ChordTapper_Note& note : chord.notes) {
        // A muted string has fret -1 and so lights no line.
        if (note.fret == 0 && note.string >= 0 && note.string < 6)
            lights.openStrings.push_back(note.string);
    }
    // The result keeps the order of the stones given. The range test keeps each number a valid
    // index into the highlight textures.
    for (int32_t stone : stones) {
        if (stone >= 0 && stone < ChordTapperGrid::kHighlightTextures && ChordInHandWindow(chord, stone))
            lights.litStones.push_back(stone);
    }
    return lights;
}

}  // namespace chordshooter
