// The older particle records, each in the form of its file version.
#include "tools/particlegen/LegacyRecords.h"

#include <algorithm>
#include <string>

#include "tools/kyf/KyfLegacy.h"

namespace particlegen {

namespace {

// Builds older particle files in memory, field by field, in the layout their version calls for.
// The Put functions append one part of a record each and leave out or reshape fields below the
// version limits here. Builder collects the records and hands out ids that are places in the file,
// so a record can be reserved, referred to by others and filled later. LegacyFountainFile reserves
// the nodes and systems, has PutFountainSystem add everything a system needs, then sets the
// top-level objects and, if asked, a manager. Since the fields are written one after another
// without labels, a field added or dropped shifts all that follow it in the record.
constexpr uint32_t kSecondVectorDropped = 0x0A030005;  // 10.3.0.5
// From here the emitter record has a radius variation after the radius.
constexpr uint32_t kRadiusVar = 0x0A030002;            // 10.3.0.2
// From here the rotation modifier has more than its speed and axis, and the particle data has a
// flag for rotation speeds.
constexpr uint32_t kRotationSpeeds = 0x14000002;       // 20.0.0.2
// From here names are indices into the file's string table; before it the text stands in the
// record itself.
constexpr uint32_t kNameIndices = 0x14010001;          // 20.1.0.1
// From here particle data has separate flags for quaternions, angles and axes; before it there is
// a single flag for quaternions.
constexpr uint32_t kAngleAxis = 0x0A020005;            // 10.2.0.5

}  // namespace

std::string LegacyFileLine(uint32_t v) {
    // The version is one byte per part, the highest first: 0x14030009 reads as 20.3.0.9.
    return "Kestrion File Format, Version " + std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) +
           "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

// The caller gives the name in both forms and the version picks one, so index and text must name
// the same string.
void PutLegacyModifier(kyf::FieldWriter& out, uint32_t version, const LegacyName& name, uint32_t order,
                       uint32_t target, bool active) {
    if (version >= kNameIndices)
        out.U32(name.index);
    else
        out.Text(name.text);
    out.U32(order).U32(target).U8(active ? 1 : 0);
}

void PutLegacyEmitter(kyf::FieldWriter& out, uint32_t version, const LegacyEmitterFields& f) {
    out.F32(f.speed).F32(f.speedVar).F32(f.declination).F32(f.declinationVar).F32(f.planarAngle);
    out.F32(f.planarAngleVar);
    // The channels go out as they are, even outside 0 to 1 or NaN; bringing them into range is
    // left to the conversion.
    for (float channel : f.color) out.F32(channel);
    out.F32(f.radius);
    if (version >= kRadiusVar) out.F32(f.radiusVar);
    out.F32(f.lifeSpan).F32(f.lifeSpanVar);
}

void PutLegacyRotation(kyf::FieldWriter& out, uint32_t version, const LegacyRotationFields& f) {
    out.F32(f.speed);
    if (version >= kRotationSpeeds) out.F32(f.speedVar).F32(f.angle).F32(f.angleVar).U8(f.randomSign);
    out.U8(f.randomAxis).F32(f.axis[0]).F32(f.axis[1]).F32(f.axis[2]);
}

void PutLegacyPSysData(kyf::FieldWriter& out, uint32_t version, uint16_t vertices, bool rotationAngles,
                       bool speeds) {
    kyf::GeometryDataFields fields;
    fields.vertices = vertices;
    fields.consistency = 0x8000;
    kyf::PutGeometryData(out, version, fields);
    out.U8(0).U16(vertices).U8(0);  // no radii, all active, no sizes
    // The same argument drives both layouts: newer files get an angle and an axis for each
    // particle, 16 bytes in two lists, older ones four floats in one list. The flags are written
    // even when no list follows.
    if (version >= kAngleAxis) {
        out.U8(0);  // no quaternions
        out.U8(rotationAngles ? 1 : 0);
        for (uint16_t i = 0; rotationAngles && i < vertices; ++i) out.F32(0.1f * i);
        out.U8(rotationAngles ? 1 : 0);
        for (uint16_t i = 0; rotationAngles && i < vertices; ++i) out.F32(0).F32(0).F32(1);
    } else {
        out.U8(rotationAngles ? 1 : 0);
        for (uint16_t i = 0; rotationAngles && i < vertices; ++i) out.F32(0).F32(0).F32(0).F32(1);
    }
    for (uint16_t i = 0; i < vertices; ++i) {
        out.F32(float(i)).F32(0).F32(1);
        if (version < kSecondVectorDropped) out.F32(9).F32(9).F32(9);
        out.F32(float(i)).F32(2.0f).F32(0.0f).U16(i).U16(0);
    }
    if (version >= kRotationSpeeds) {
        // The loop tests the flag as well, so a 0 here is followed directly by the closing fields.
        out.U8(speeds ? 1 : 0);
        for (uint16_t i = 0; speeds && i < vertices; ++i) out.F32(0.5f);
    }
    out.U16(0).U16(0);
}

// Appends just the mesh system's own part; the common particle data must already be in the writer.
// The generation count is written ahead of its entries and must equal their number.
void PutLegacyMeshPSysData(kyf::FieldWriter& out, uint32_t generations, uint32_t poolSize, bool fill,
                           uint32_t meshes) {
    out.U32(poolSize).U8(fill ? 1 : 0).U32(generations);
    for (uint32_t g = 0; g < generations; ++g) out.U32(7);
    out.U32(meshes);
}

// The modifiers are stored as a count and then their ids, in the given order. That list order is
// separate from the order number inside each modifier, and several modifiers may share a number.
void PutLegacySystem(kyf::FieldWriter& out, uint32_t version, uint32_t nameIndex, const std::string& inlineName,
                     uint32_t data, bool worldSpace, const std::vector<uint32_t>& modifiers) {
    kyf::GeometryFields fields;
    fields.model = data;
    kyf::PutGeometry(out, version, nameIndex, inlineName, fields);
    out.U8(worldSpace ? 1 : 0).U32(static_cast<uint32_t>(modifiers.size()));
    for (uint32_t m : modifiers) out.U32(m);
}

}  // namespace particlegen

namespace particlegen {

namespace {

// Records appended one by one; ids are their places.
struct Builder {
    kyf::FileBytes file;
    uint32_t version;
    // Version and byte order are set before any record is made, because Writer takes its form from
    // the file.
    explicit Builder(const LegacyFountain& f) : version(f.version) {
        file.version = f.version;
        file.bigEndian = f.bigEndian;
        file.line = LegacyFileLine(f.version);
    }
    // Names are shared: a class already listed gives its existing place, so the records of one
    // class all refer to one entry.
    uint16_t ClassOf(const std::string& name) {
        for (size_t i = 0; i < file.classes.size(); ++i)
            if (file.classes[i] == name) return static_cast<uint16_t>(i);
        file.classes.push_back(name);
        return static_cast<uint16_t>(file.classes.size() - 1);
    }
    // Adds an empty record and gives its id at once. This is what lets records refer to each other
    // in both directions; each reserved id needs a later Set, or its record stays empty.
    uint32_t Reserve(const std::string& className) {
        file.objects.push_back({ClassOf(className), {}});
        return static_cast<uint32_t>(file.objects.size() - 1);
    }
    // Replaces the whole record, so a change to a finished one must start from a copy of its
    // bytes, as PutSystemManager does.
    void Set(uint32_t id, const kyf::FieldWriter& out) { file.objects[id].record = out.Get(); }
    kyf::FieldWriter Writer() const { return file.Writer(); }
    // Equal texts share one entry, as with class names.
    uint32_t String(const std::string& text) {
        for (size_t i = 0; i < file.strings.size(); ++i)
            if (file.strings[i] == text) return static_cast<uint32_t>(i);
        file.strings.push_back(text);
        return static_cast<uint32_t>(file.strings.size() - 1);
    }
    // An empty text names no string.
    LegacyName Name(const std::string& text) {
        // Both forms are filled whatever the version: an empty text gives the null index for newer
        // files and a text of no length for older ones.
        return {text.empty() ? kLegacyNull : String(text), text};
    }
    // A modifier record with its base part; `fill` writes the rest.
    template <class F>
    uint32_t Modifier(const std::string& className, const std::string& name, uint32_t order, uint32_t target,
                      F fill) {
        // The id is taken before the record is written, so anything reserved while filling it
        // would come after it.
        const uint32_t id = Reserve(className);
        kyf::FieldWriter out = Writer();
        PutLegacyModifier(out, version, Name(name), order, target);
        fill(out);
        Set(id, out);
        return id;
    }
    // The controller part: time controller fields, then `fill`.
    template <class F>
    uint32_t Controller(const std::string& className, uint32_t next, uint32_t target, F fill) {
        const uint32_t id = Reserve(className);
        kyf::FieldWriter out = Writer();
        // The link to the next controller is the first field, so a chain written front to back
        // needs the later ids in advance.
        out.U32(next).U16(0x0048).F32(1.0f).F32(0.0f).F32(0.0f).F32(1.0e6f).U32(target);
        fill(out);
        Set(id, out);
        return id;
    }
    // Controllers refer to modifiers by name and not by id, so the text must match the name the
    // modifier was written with.
    void Named(kyf::FieldWriter& out, const std::string& name) {
        if (version >= kNameIndices)
            out.U32(String(name));
        else
            out.Text(name);
    }
    uint32_t Node(const std::string& name, const std::vector<uint32_t>& children, float x = 0.0f) {
        const uint32_t id = Reserve("KyNode");
        kyf::FieldWriter out = Writer();
        kyf::PutNamed(out, version, String(name), name);
        kyf::PutAVObject(out, 0, x, {});
        kyf::PutNode(out, children, {});
        Set(id, out);
        return id;
    }
};

// Points the controller link of the record written into `out` from `start`
// at `controller`: the named part's link follows the name and the (empty)
// extra-data list.
void SetControllerLink(kyf::FieldWriter& out, kyf::FieldWriter link, size_t start, uint32_t version,
                       const std::string& name, uint32_t controller) {
    // With a name index the link lies 4 + 4 = 8 bytes in. With inline text the length and the
    // characters count instead: for "ground" it is 4 + 6 + 4 = 14. The name must therefore be the
    // very one the record was written with.
    const size_t at = start + (version >= kNameIndices ? 4 : 4 + name.size()) + 4;
    // The link is written with a writer handed in by the caller, an empty one from the same file,
    // so that its four bytes have the file's byte order.
    link.U32(controller);
    // Overwrites the bytes in place; the record keeps its length and the fields after the link do
    // not move.
    std::copy(link.Get().begin(), link.Get().end(), out.Get().begin() + static_cast<long>(at));
}

// The geometry part of a system with its first controller.
void PutSystemWithController(kyf::FieldWriter& out, kyf::FieldWriter link, uint32_t version, uint32_t nameIndex,
                             const std::string& name, uint32_t data, const std::vector<uint32_t>& modifiers,
                             uint32_t controller) {
    // Taken before anything is appended, so the link is found even if the writer already holds
    // other bytes.
    const size_t start = out.Get().size();
    PutLegacySystem(out, version, nameIndex, name, data, true, modifiers);
    SetControllerLink(out, link, start, version, name, controller);
}

}  // namespace

// The expectation in LegacyFiles.cpp reads these same values, so a change here moves the written
// file and the check together. Fields not set keep the struct's defaults.
LegacyEmitterFields FountainEmitterFields(const LegacyFountain& f) {
    LegacyEmitterFields fields;
    for (int c = 0; c < 4; ++c) fields.color[c] = f.emitterColor[c];
    fields.speed = 5.0f;
    fields.declination = 0.25f;
    fields.lifeSpan = 2.0f;
    fields.radius = 0.06f;
    fields.radiusVar = 0.01f;
    return fields;
}

std::vector<LegacyColorKey> FountainColorKeys(const LegacyFountain& f) {
    std::vector<LegacyColorKey> keys;
    for (uint32_t k = 0; k < f.colorKeys; ++k) {
        // Two keys lie at 0.2 and 0.8, so the conversion has to add one at each end. Any other
        // number starts at 0 and stays below 0.5: four keys give 0, 0.125, 0.25 and 0.375, and
        // just the closing key is missing.
        const float time = f.colorKeys == 2 ? (k == 0 ? 0.2f : 0.8f) : 0.5f * k / f.colorKeys;
        if (k == 0)
            keys.push_back({time, {1.0f, 0.5f, 0.0f, 1.0f}});
        else
            keys.push_back({time, {0.2f, 0.4f, 1.0f, 0.5f}});
    }
    return keys;
}

namespace {

// One system of the fountain, reserved as `system`, with its data,
// modifiers, controllers and shapes; `name` is its own, `root` the node that
// holds it (kLegacyNull for none).
void PutFountainSystem(Builder& b, const LegacyFountain& f, uint32_t system, uint32_t ground,
                       uint32_t root, const std::string& name) {
    const uint32_t v = f.version;
    const uint32_t none = kLegacyNull;
    // Reserved now and filled near the end; until then the id is all that is needed.
    const uint32_t data = b.Reserve(f.meshSystem ? "KyMeshPSysData" : "KyPSysData");
    std::vector<uint32_t> modifiers;
    // Counts up as modifiers are added. The emitters take 0, so "spin" gets 1, "grow" 2, and so
    // on.
    uint32_t order = 0;
    // The part common to the emitter kinds; each kind's own fields must come after it.
    const auto emitter = [&](kyf::FieldWriter& out) { PutLegacyEmitter(out, v, FountainEmitterFields(f)); };
    std::vector<uint32_t> shapes;
    if (f.meshSystem) {
        for (int s = 0; s < 3; ++s) shapes.push_back(b.Reserve("KyTriShape"));
        modifiers.push_back(b.Modifier("KyPSysMeshEmitter", "shapes", order++, system, [&](kyf::FieldWriter& out) {
            emitter(out);
            out.U32(static_cast<uint32_t>(shapes.size()));
            for (uint32_t s : shapes) out.U32(s);
            out.U32(1).U32(9).F32(1).F32(0).F32(0);  // velocity 1, emission 9 (out of range)
        }));
        std::vector<uint32_t> meshes = shapes;
        // The root holds the system, so with this entry the list of meshes points back up the tree
        // to the system's own parent.
        if (f.prototypesNameRoot && root != kLegacyNull) meshes.push_back(root);
        // The order number is fixed and does not advance the counter, so "color" further down has
        // 5 as well.
        if (f.meshUpdate)
            modifiers.push_back(b.Modifier("KyPSysMeshUpdateModifier", "update", 5, system,
                                           [&](kyf::FieldWriter& out) {
                                               out.U32(static_cast<uint32_t>(meshes.size()));
                                               for (uint32_t s : meshes) out.U32(s);
                                           }));
    } else {
        const auto box = [&](kyf::FieldWriter& out) {
            emitter(out);
            out.U32(ground).F32(0.5f).F32(0.5f).F32(0.1f);
        };
        // Box and sphere pass the counter without raising it and the cylinder raises it, so all
        // three emitters have order 0. An unnamed box does not change the emitter controller
        // below, which still asks for "box" unless told otherwise.
        modifiers.push_back(
            b.Modifier("KyPSysBoxEmitter", f.unnamedBox ? "" : "box", order, system, box));
        modifiers.push_back(b.Modifier("KyPSysSphereEmitter", "sphere", order, system, [&](kyf::FieldWriter& out) {
            emitter(out);
            out.U32(ground).F32(0.2f);
        }));
        modifiers.push_back(b.Modifier("KyPSysCylinderEmitter", "cylinder", order++, system, [&](kyf::FieldWriter& out) {
            emitter(out);
            out.U32(ground).F32(0.1f).F32(0.05f);
        }));
    }
    modifiers.push_back(b.Modifier("KyPSysRotationModifier", "spin", order++, system,
                                   [&](kyf::FieldWriter& out) { PutLegacyRotation(out, v, {}); }));
    modifiers.push_back(b.Modifier("KyPSysGrowFadeModifier", "grow", order++, system, [&](kyf::FieldWriter& out) {
        out.F32(0.1f).U16(0).F32(0.3f).U16(1);
    }));
    modifiers.push_back(b.Modifier("KyPSysPositionModifier", "move", order++, system, [](kyf::FieldWriter&) {}));
    modifiers.push_back(
        b.Modifier("KyPSysBoundUpdateModifier", "bound", order++, system, [](kyf::FieldWriter& out) { out.U16(0xFFFF); }));
    const uint32_t colors = b.Reserve("KyColorData");
    {
        kyf::FieldWriter out = b.Writer();
        const std::vector<LegacyColorKey> keys = FountainColorKeys(f);
        out.U32(static_cast<uint32_t>(keys.size())).U32(1);  // linear keys
        // A key is 20 bytes, the time and four channels, in the order of the list; nothing here
        // sorts or clamps them.
        for (const LegacyColorKey& key : keys) {
            out.F32(key.time);
            for (float channel : key.color) out.F32(channel);
        }
        b.Set(colors, out);
    }
    modifiers.push_back(
        b.Modifier("KyPSysColorModifier", "color", order++, system, [&](kyf::FieldWriter& out) { out.U32(colors); }));
    // The id is kept because the age-death modifier and both colliders refer to it too.
    // FountainDifferences relies on this when it asks for one spawner shared by the colliders and
    // the death rule.
    const uint32_t spawn = b.Modifier("KyPSysSpawnModifier", "spawn", order++, system, [](kyf::FieldWriter& out) {
        out.U16(1).F32(1.0f).U16(2).U16(4).F32(0.5f).F32(0.3f).F32(0.4f).F32(0.2f);
    });
    modifiers.push_back(spawn);
    modifiers.push_back(b.Modifier("KyPSysAgeDeathModifier", "death", order++, system,
                                   [&](kyf::FieldWriter& out) { out.U8(1).U32(spawn); }));
    // These three refer to one another, so all the ids must exist before any record is written:
    // the manager names the planar collider, that one names the manager and the sphere, and the
    // sphere names the manager and ends the chain.
    const uint32_t manager = b.Reserve("KyPSysColliderManager");
    const uint32_t planar = b.Reserve("KyPSysPlanarCollider");
    const uint32_t sphere = b.Reserve("KyPSysSphericalCollider");
    {
        kyf::FieldWriter out = b.Writer();
        PutLegacyModifier(out, v, b.Name("colliders"), order++, system);
        // Just the first collider is named here; the second is reached through the first one's
        // link.
        out.U32(planar);
        b.Set(manager, out);
        kyf::FieldWriter p = b.Writer();
        p.F32(0.3f).U8(1).U8(1).U32(spawn).U32(manager).U32(sphere);
        p.U32(ground).F32(8.0f).F32(8.0f).F32(1).F32(0).F32(0).F32(0).F32(1).F32(0);
        b.Set(planar, p);
        kyf::FieldWriter s = b.Writer();
        s.F32(0.6f).U8(0).U8(0).U32(spawn).U32(manager).U32(none).U32(ground).F32(0.4f);
        b.Set(sphere, s);
        // The colliders themselves stay out of the modifier list, as they belong to the manager.
        modifiers.push_back(manager);
    }
    modifiers.push_back(b.Modifier("KyPSysGravityModifier", "gravity", order++, system, [&](kyf::FieldWriter& out) {
        // The force type is written as given, even if it is neither 0 nor 1, so that the
        // conversion's rule for other values can be exercised.
        out.U32(ground).F32(0).F32(0).F32(-1).F32(0.0f).F32(6.0f).U32(f.gravityForceType).F32(0.0f).F32(1.0f);
    }));
    modifiers.push_back(b.Modifier("KyPSysDragModifier", "drag", order++, system, [&](kyf::FieldWriter& out) {
        out.U32(ground).F32(1).F32(0).F32(0).F32(0.01f).F32(100.0f).F32(200.0f);
    }));
    modifiers.push_back(b.Modifier("KyPSysBombModifier", "bomb", order++, system, [&](kyf::FieldWriter& out) {
        out.U32(ground).F32(0).F32(0).F32(1).F32(1.0f).F32(0.0f).U32(1).U32(5);
    }));
    // The opening part of the six field modifiers that follow. Their order here, after gravity,
    // drag and bomb, is the force order ExpectFountain lists.
    const auto field = [&](kyf::FieldWriter& out) { out.U32(ground).F32(0.1f).F32(0.0f).U8(0).F32(0.0f); };
    modifiers.push_back(b.Modifier("KyPSysAirFieldModifier", "air", order++, system, [&](kyf::FieldWriter& out) {
        field(out);
        out.F32(1).F32(0).F32(0).F32(0.8f).F32(0.0f).U8(0).U8(1).U8(0).F32(0.0f);
    }));
    modifiers.push_back(b.Modifier("KyPSysDragFieldModifier", "dragfield", order++, system, [&](kyf::FieldWriter& out) {
        field(out);
        out.U8(1).F32(0).F32(1).F32(0);
    }));
    modifiers.push_back(b.Modifier("KyPSysGravityFieldModifier", "pull", order++, system, [&](kyf::FieldWriter& out) {
        field(out);
        out.F32(0).F32(0).F32(-1);
    }));
    modifiers.push_back(b.Modifier("KyPSysRadialFieldModifier", "radial", order++, system, [&](kyf::FieldWriter& out) {
        field(out);
        out.F32(0.5f);
    }));
    modifiers.push_back(b.Modifier("KyPSysTurbulenceFieldModifier", "turbulence", order++, system,
                                   [&](kyf::FieldWriter& out) {
                                       field(out);
                                       out.F32(4.0f);
                                   }));
    modifiers.push_back(b.Modifier("KyPSysVortexFieldModifier", "vortex", order++, system, [&](kyf::FieldWriter& out) {
        field(out);
        out.F32(0).F32(0).F32(1);
    }));

    // Controllers, first to last: emitter, initial rotation speed, field
    // magnitude, modifier active, reset on loop, update, transform.
    const uint32_t rate = b.Reserve("KyFloatInterpolator");
    const uint32_t active = b.Reserve("KyBoolInterpolator");
    const uint32_t spinRate = b.Reserve("KyFloatInterpolator");
    std::string emitterName = f.meshSystem ? "shapes" : "box";
    // The replacement is not looked up, so a fountain can name a modifier that its system does not
    // have.
    if (!f.emitterControllerModifier.empty()) emitterName = f.emitterControllerModifier;
    std::string fieldName = "air";
    if (!f.magnitudeControllerModifier.empty()) fieldName = f.magnitudeControllerModifier;
    // The seven ids are foretold from the number of records: with 40 so far they are 40 to 46.
    // This holds as long as the controllers are made in this order and nothing else is reserved in
    // between; the fill functions add strings at most.
    const uint32_t first = static_cast<uint32_t>(b.file.objects.size());
    const uint32_t ids[7] = {first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6};
    b.Controller("KyPSysEmitterCtlr", ids[1], system, [&](kyf::FieldWriter& out) {
        out.U32(rate);
        b.Named(out, emitterName);
        out.U32(active);
    });
    b.Controller("KyPSysInitialRotSpeedCtlr", ids[2], system, [&](kyf::FieldWriter& out) {
        out.U32(spinRate);
        b.Named(out, "spin");
    });
    b.Controller("KyPSysFieldMagnitudeCtlr", ids[3], system, [&](kyf::FieldWriter& out) {
        // The same interpolator as the rotation speed controller's, so that record has two users.
        out.U32(spinRate);
        b.Named(out, fieldName);
    });
    b.Controller("KyPSysModifierActiveCtlr", ids[4], system, [&](kyf::FieldWriter& out) {
        out.U32(none);
        b.Named(out, "gravity");
    });
    b.Controller("KyPSysResetOnLoopCtlr", ids[5], system, [](kyf::FieldWriter&) {});
    b.Controller("KyPSysUpdateCtlr", ids[6], system, [](kyf::FieldWriter&) {});
    // A null link ends the chain.
    b.Controller("KyTransformController", none, system, [&](kyf::FieldWriter& out) { out.U32(none); });
    {
        kyf::FieldWriter out = b.Writer();
        out.F32(600.0f).U32(none);
        b.Set(rate, out);
        kyf::FieldWriter on = b.Writer();
        on.U8(1).U32(none);
        b.Set(active, on);
        kyf::FieldWriter spin = b.Writer();
        spin.F32(2.0f).U32(none);
        b.Set(spinRate, spin);
    }

    // The data, the shapes and the system.
    {
        kyf::FieldWriter out = b.Writer();
        kyf::GeometryDataFields fields;
        // The capacity stands as the vertex count though no particle is active, and it must agree
        // with the number of entries written below.
        fields.vertices = f.capacity;
        fields.consistency = 0x8000;
        fields.hasVertices = false;
        fields.hasColors = true;
        kyf::PutGeometryData(out, v, fields);
        out.U8(0).U16(0).U8(0).U8(0);  // no radii, none active, no sizes, no quaternions
        // Completes the flags: newer files have two more, for angles and axes, while for older
        // ones the quaternion flag before was the last.
        if (v >= kAngleAxis) out.U8(0).U8(0);
        // One zeroed entry per place, used or not: a capacity of 16 takes 448 bytes, or 640 before
        // 10.3.0.5.
        for (uint16_t i = 0; i < f.capacity; ++i) {
            out.F32(0).F32(0).F32(0);
            if (v < kSecondVectorDropped) out.F32(0).F32(0).F32(0);
            out.F32(0).F32(0).F32(0).U16(0).U16(0);
        }
        if (v >= kRotationSpeeds) out.U8(0);
        out.U16(0).U16(0);
        // The mesh part has to follow the complete particle data. With the root named here the
        // data, too, refers back to the node above the system.
        if (f.meshSystem)
            PutLegacyMeshPSysData(out, 2, f.poolSize, false,
                                  f.prototypesNameRoot ? root : kLegacyNull);
        b.Set(data, out);
    }
    for (uint32_t s : shapes) {
        const uint32_t shapeData = b.Reserve("KyTriShapeData");
        kyf::FieldWriter out = b.Writer();
        kyf::GeometryDataFields fields;
        fields.vertices = 3;
        fields.hasNormals = true;
        kyf::PutGeometryData(out, v, fields);
        out.U16(1);
        kyf::PutTriShapeData(out, {0, 1, 2}, {});
        b.Set(shapeData, out);
        kyf::FieldWriter shape = b.Writer();
        kyf::GeometryFields g;
        g.model = shapeData;
        kyf::PutGeometry(shape, v, none, "", g);
        // Lets the last shape share the system's chain from the chosen controller on, although
        // those controllers target the system. A value outside 0 to 6 leaves it without one. The
        // shape has no name, so the link lies 8 bytes in for either name form.
        if (s == shapes.back() && f.shapeControllers >= 0 && f.shapeControllers < 7)
            SetControllerLink(shape, b.Writer(), 0, v, "", ids[f.shapeControllers]);
        b.Set(s, shape);
    }
    {
        kyf::FieldWriter out = b.Writer();
        // Written last, as the modifier list must be complete by now. The system gets the first
        // controller; the others follow through their links.
        PutSystemWithController(out, b.Writer(), v, b.String(name), name, data, modifiers, first);
        b.Set(system, out);
    }
}

// The manager whose palette names `system` (named `name`), and the palette;
// in the chain of `ground` or among the top-level objects, as the fountain
// asks.
void PutSystemManager(Builder& b, const LegacyFountain& f, uint32_t system, const std::string& name,
                      uint32_t ground) {
    constexpr uint32_t kPaletteLink = 0x0A010067;  // stored after 10.1.0.103
    constexpr uint32_t kBindingLink = 0x14050000;  // stored after 20.5.0.0
    using Target = LegacyFountain::ManagerTarget;
    const uint32_t target = f.systemManagerTarget == Target::kSystem ? system : ground;
    // In the case without a scene the palette's reference is null while the manager still targets
    // the ground, so the two can disagree.
    const uint32_t scene =
        f.systemManagerTarget == Target::kGroundWithoutScene ? kLegacyNull : target;
    const uint32_t palette = b.Reserve("KyDefaultAVObjectPalette");
    {
        kyf::FieldWriter out = b.Writer();
        // One palette entry, the name and the object. The name is inline text whatever the
        // version, unlike the names that go through Named.
        out.U32(scene).U32(1).Text(name).U32(system);
        b.Set(palette, out);
    }
    const uint32_t manager =
        b.Controller("KyControllerManager", kLegacyNull, target, [&](kyf::FieldWriter& out) {
            out.U8(0).U32(0);  // not cumulative, no clips
            if (f.version > kPaletteLink) out.U32(palette);
            if (f.version > kBindingLink) out.U32(kLegacyNull);
        });
    // Here the manager hangs on no object's chain and is reachable from the top-level list alone.
    if (f.systemManager == LegacyFountain::ManagerPlace::kTopLevel) {
        b.file.topObjects.push_back(manager);
        return;
    }
    kyf::FieldWriter out = b.Writer();
    // The ground's record is finished already, so its bytes are copied, the link is patched and
    // the result is stored back. The ground has no other controller, and the manager's own link is
    // null, so the manager is its whole chain.
    out.Get() = b.file.objects[ground].record;
    SetControllerLink(out, b.Writer(), 0, f.version, "ground", manager);
    b.Set(ground, out);
}

}  // namespace

kyf::Bytes LegacyFountainFile(const LegacyFountain& f) {
    Builder b(f);
    // Reserved first, so the root has id 0 whenever there is one.
    const uint32_t root = f.systemAtTop ? kLegacyNull : b.Reserve("KyNode");
    const char* systemClass = f.meshSystem ? "KyMeshParticleSystem" : "KyParticleSystem";
    const std::string baseName = f.meshSystem ? "meshes" : "water";
    std::vector<uint32_t> children{b.Reserve(systemClass)};
    const uint32_t ground = b.Node("ground", {});
    // A count of 0 still gives one system. The first was reserved before the ground, the others
    // are reserved here, and all of them use the same ground.
    for (uint32_t i = 0; i < std::max(f.systems, 1u); ++i) {
        if (i > 0) children.push_back(b.Reserve(systemClass));
        // The first keeps the plain name and the others are numbered from 2: water, water2,
        // water3.
        PutFountainSystem(b, f, children.back(), ground, root,
                          i == 0 ? baseName : baseName + std::to_string(i + 1));
    }
    // The ground comes after the systems. With no root this list becomes the top level, which puts
    // the first system in the top entry.
    children.push_back(ground);
    if (root != kLegacyNull) {
        kyf::FieldWriter out = b.Writer();
        kyf::PutNamed(out, f.version, b.String("fountain"), "fountain");
        kyf::PutAVObject(out, 0, 0.0f, {});
        kyf::PutNode(out, children, {});
        b.Set(root, out);
        b.file.topObjects = {root};
    } else {
        b.file.topObjects = children;
    }
    // Must come after the top-level list is set, since a top-level manager is appended to it and
    // an assignment would drop it, and after the ground's record is written, since that may be
    // patched. Just the first system is named in the palette.
    if (f.systemManager != LegacyFountain::ManagerPlace::kNone)
        PutSystemManager(b, f, children.front(), baseName, ground);
    return b.file.Build();
}

std::vector<kyf::Bytes> LegacyParticleSeedFiles() {
    std::vector<kyf::Bytes> files;
    LegacyFountain f;
    f.capacity = 16;
    for (uint32_t version : {0x14030009u, 0x1403000Au, 0x14000002u, 0x0A020000u}) {
        f.version = version;
        files.push_back(LegacyFountainFile(f));
    }
    f.version = 0x14030009;
    f.bigEndian = true;
    files.push_back(LegacyFountainFile(f));
    f.bigEndian = false;
    f.meshSystem = true;
    files.push_back(LegacyFountainFile(f));
    f.meshSystem = false;
    f.systemAtTop = true;
    files.push_back(LegacyFountainFile(f));
    return files;
}

}  // namespace particlegen
