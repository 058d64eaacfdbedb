// The scenes of the note highway's own content: four highways (guitar and
// bass, either hand) with their fret bars, fret frames, string attach points
// and camera markers; the strings with their fret locators and
// "StringBaseShape" mesh on a six-row texture; the fret marker with its
// noteway locators 480 units deep; the instrument bodies with their peg
// locators; the pegs with their arrow locator; the arrow and the second
// piece; the looks and effects coloured per string, the marks and the
// fret-hand marker. Small and deterministic: the tests build the highway from them and
// fv_highwaykit writes them as .kyf files.
//
// The engine's libraries (and the mesh library) must be started.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyNode.h"
#include "engine/mesh/mesh/KyMesh.h"

namespace highwaykit {

// The pieces are drawn in the neck's own terms: along the neck, height above
// it (the strings' stacking) and depth towards the lanes' far end. The world
// has the neck along +y (frets rising to the right of a player facing the
// strings), up +z and the lanes running away towards -x, so the player and
// the camera stand on the +x side; the camera bot frames in those axes.
constexpr KyPoint3 KitPoint(float along, float height, float depth) { return {-depth, along, height}; }

// Neck length L: fret bar p lies at y = L(1 - 2^(-p/12)).
constexpr float kNeckLength = 100.0f;
// Spacing of the strings (z) and depth of the highway (-x).
constexpr float kStringSpacing = 1.0f;
constexpr float kHighwayDepth = 480.0f;
constexpr float kNotewayWidth = 4.0f;

// The colours of the instrument's two ends, which picture checks look for.
constexpr float kHeadstockColour[3] = {0.45f, 0.3f, 0.15f};
constexpr float kBodyColour[3] = {0.55f, 0.2f, 0.1f};

float FretBarX(int position);
int StringCountOf(bool bass);

// Root "Highway"; `frets` fret positions 0..frets, along -y for the left
// hand.
KyPointer<KyNode> BuildHighway(bool bass, bool leftHanded, int frets);
// Root "String": "StringBaseShape" and the locators of frets 1..frets.
KyPointer<KyNode> BuildString(int frets);
KyPointer<KyNode> BuildFretMarker();
// The body lies beyond the neck's last fret; the left-handed one is the
// mirror image, as the left-handed highway is.
KyPointer<KyNode> BuildBody(int pegs, int frets = 24, bool leftHanded = false);
KyPointer<KyNode> BuildPeg();
KyPointer<KyNode> BuildPiece(const char* name);
// A small quad in the colour of the string index (0..5; grey outside): the
// result looks and string effects.
KyPointer<KyNode> BuildStringPiece(const char* name, int string);
// The fret-hand marker: a finger bar and its number's plate.
KyPointer<KyNode> BuildMarkerShape();
// An item's shape: an upright quad of the colour centred on its root, with
// the bones the gem builders rig ("bone_root", "bone_tail" 40 units deep,
// "bone_1", "Bone_Root", "Bone_Ctrl", "Bone_LeftBack", "Bone_RightBack",
// "Bone_RightFront").
KyPointer<KyNode> BuildGemShape(const char* name, float r, float g, float b);
// An upright bar across the highway (beat lines) or a small glyph plate.
KyPointer<KyNode> BuildBar(const char* name, float width, float height, float r, float g, float b);
// A mesh lying flat, facing +z (seen by a camera above the ground): `width`
// across x and `length` along y, centred on (x, y) at height z, in world
// axes.
KyPointer<KyMesh> BuildFlatQuad(const char* name, float width, float length, float r, float g, float b,
                                float x, float y, float z);

}  // namespace highwaykit
