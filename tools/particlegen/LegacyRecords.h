// Records of the older particle classes (systems, their data, modifiers,
// emitters and colliders) in the form of any readable file version: names
// inline before 20.1.0.1, particle records with a second vector before
// 10.3.0.5, rotation speeds from 20.0.0.2, RadiusVar from 10.3.0.2, the
// rotation modifier's later fields from 20.0.0.2. The particle library's
// tests and the fuzzer's seeds build their older files from these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kyf/KyfBytes.h"

namespace particlegen {

inline constexpr uint32_t kLegacyNull = 0xFFFFFFFF;

// A modifier's name: a string index from 20.1.0.1, else the inline text.
struct LegacyName {
    uint32_t index = kLegacyNull;
    std::string text;
};

// The modifier part: name, order, the target link, active.
void PutLegacyModifier(kyf::FieldWriter& out, uint32_t version, const LegacyName& name, uint32_t order,
                       uint32_t target, bool active = true);

struct LegacyEmitterFields {
    float speed = 2.0f, speedVar = 0.5f, declination = 0.3f, declinationVar = 0.1f;
    float planarAngle = 0.0f, planarAngleVar = 3.14159f;
    float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    float radius = 0.2f, radiusVar = 0.05f, lifeSpan = 1.5f, lifeSpanVar = 0.2f;
};
// The emitter part after the modifier's (RadiusVar only from 10.3.0.2).
void PutLegacyEmitter(kyf::FieldWriter& out, uint32_t version, const LegacyEmitterFields& fields);

struct LegacyRotationFields {
    float speed = 1.0f, speedVar = 0.25f, angle = 0.5f, angleVar = 0.125f;
    bool randomSign = true, randomAxis = false;
    float axis[3] = {0, 0, 1};
};
// The rotation modifier's part after the modifier's.
void PutLegacyRotation(kyf::FieldWriter& out, uint32_t version, const LegacyRotationFields& fields);

// The KyPSysData record: a KyParticlesData of `vertices` particles (with
// angle and axis arrays when `rotationAngles`), one particle record each
// (velocity (i, 0, 1), age i, life span 2, last update 0, generation i,
// code 0), the rotation speeds (written from 20.0.0.2 when `speeds`), and
// the two added-particle counters.
void PutLegacyPSysData(kyf::FieldWriter& out, uint32_t version, uint16_t vertices, bool rotationAngles,
                       bool speeds);
// KyMeshPSysData's part after it: pool size, fill flag, generation count,
// one dropped value per generation, the particle-mesh node link.
void PutLegacyMeshPSysData(kyf::FieldWriter& out, uint32_t generations, uint32_t poolSize, bool fill,
                           uint32_t meshes = kLegacyNull);

// The system record (KyParticleSystem or KyMeshParticleSystem): the
// geometry part over `data`, the world-space flag and the modifier links.
void PutLegacySystem(kyf::FieldWriter& out, uint32_t version, uint32_t nameIndex, const std::string& inlineName,
                     uint32_t data, bool worldSpace, const std::vector<uint32_t>& modifiers);

// The file's first line for a version.
std::string LegacyFileLine(uint32_t version);

}  // namespace particlegen

namespace particlegen {

// The older fountain: a root node "fountain" over a KyParticleSystem (or,
// with `meshSystem`, a KyMeshParticleSystem with a mesh emitter and a
// mesh-update modifier of three older shapes) and a node "ground". The
// plain system has box, sphere and cylinder emitters; rotation, grow-fade,
// position, bound-update and colour modifiers (keys at 0.2 and 0.8); an
// age-death modifier whose spawn modifier the collider manager's planar and
// spherical colliders share; gravity, drag, bomb and the six fields; and
// the emitter, initial-rotation-speed, field-magnitude, modifier-active,
// reset-on-loop, update and a transform controller.
struct LegacyFountain {
    uint32_t version = 0x14030009;  // 20.3.0.9
    bool bigEndian = false;
    bool meshSystem = false;
    // The mesh system's mesh-update modifier (without it the data's two
    // generations stand, with no masters).
    bool meshUpdate = true;
    // The system as the top-level object, without the root node.
    bool systemAtTop = false;
    // This many systems side by side under the root (each with its own
    // data, modifiers, controllers and shapes; the second is named
    // "water2", and so on), before the ground.
    uint32_t systems = 1;
    uint16_t capacity = 1024;
    // Colour keys: 2 at 0.2 and 0.8, or this many from 0 to 0.5.
    uint32_t colorKeys = 2;
    float emitterColor[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    uint32_t gravityForceType = 7;
    // The modifiers the emitter controller and the field-magnitude
    // controller name (empty: the first emitter, "box" or "shapes", and
    // "air").
    std::string emitterControllerModifier;
    std::string magnitudeControllerModifier;
    // The box emitter stored without a name (no string; an empty inline
    // name before 20.1.0.1).
    bool unnamedBox = false;
    // The mesh system's data's default pool size.
    uint32_t poolSize = 8;
    // The mesh system's last shape holds the system's controllers from this
    // place of their chain on (0, the emitter controller, to 6, the
    // transform controller) as its own, as a damaged file may link them;
    // -1: the shapes have no controllers.
    int32_t shapeControllers = -1;
    // The mesh system's prototypes name the root, which holds the system, as
    // a damaged file may: its mesh-update modifier's meshes end with it, and
    // its data's particle meshes are it (no effect without the root).
    bool prototypesNameRoot = false;
    // A controller manager whose target is the first system, with a palette
    // whose scene and only entry (the system's name) are that system, placed
    // as a hand-made or damaged file may place it: in the ground node's
    // chain, or as a top-level object of its own after the others.
    enum class ManagerPlace { kNone, kGroundChain, kTopLevel };
    ManagerPlace systemManager = ManagerPlace::kNone;
    // That manager's target and its palette's scene: the system (as above),
    // or the ground node, the system then only the palette's entry. The
    // scene may also be left out.
    enum class ManagerTarget { kSystem, kGround, kGroundWithoutScene };
    ManagerTarget systemManagerTarget = ManagerTarget::kSystem;
};
kyf::Bytes LegacyFountainFile(const LegacyFountain& fountain);
// What the fountain's writer stores, for checks that derive by the
// conversion's rules what a load must make of it: each emitter's fields
// (the rotation modifier holds LegacyRotationFields' defaults) and the
// colour data's keys as time and four channels.
LegacyEmitterFields FountainEmitterFields(const LegacyFountain& fountain);
struct LegacyColorKey {
    float time;
    float color[4];
};
std::vector<LegacyColorKey> FountainColorKeys(const LegacyFountain& fountain);
// Seeds for the fuzzer: the older fountain in both byte orders, at
// 20.3.0.10, inline names (20.0.0.2) and the older records (10.2.0.0), the
// mesh system and the system at the top.
std::vector<kyf::Bytes> LegacyParticleSeedFiles();

}  // namespace particlegen
