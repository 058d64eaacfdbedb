// The older particle records, each in the form of its file version.
#include "tools/particlegen/ParticleRecords.h"

namespace particlegen {

namespace {

// Marks an absent link or name. Zero cannot do that, since object ids and string indices start at
// 0 and 0 is the root node or the first string.
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kWithAlignment = 0x14060100;  // 20.6.1.0
constexpr uint32_t kColorBytes = 0x1404000B;     // 20.4.0.11
constexpr uint32_t kExtraByteFirst = 0x1E000000;
constexpr uint32_t kLegacyFlag = 0x1E000002;

// Each value is both the object's position in the file and its index into file.classes, so this
// order, the class list and the add calls in OlderSprayFile have to change together. kFirstMaster
// is only a position: the masters are written with class kRoot.
enum Id : uint32_t {
    kRoot,
    kSystem,
    kSimulator,
    kGeneral,
    kFinal,
    kEmitter,
    kGenerator,
    kUpdater,
    kSpawner,
    kFirstMaster,
};

void PutColor(kyf::FieldWriter& out, uint32_t version, const uint8_t (&rgba)[4]) {
    if (version < kColorBytes)
        out.U32(uint32_t{rgba[0]} | uint32_t{rgba[1]} << 8 | uint32_t{rgba[2]} << 16 |
                uint32_t{rgba[3]} << 24);
    else
        out.U8(rgba[0]).U8(rgba[1]).U8(rgba[2]).U8(rgba[3]);
}

void PutSystem(kyf::FieldWriter& out, const OlderSystem& s) {
    kyf::PutObjectNET(out, kNone, {}, kNone);
    kyf::PutAVObject(out, 0, 0.0f, {});
    out.U32(0).U32(kNone).U8(0);                 // no materials
    out.U32(0).U16(1).U8(0);                     // triangles, one submesh
    out.F32(0).F32(0).F32(0).F32(0);             // bound
    out.U32(0);                                  // no streams of its own
    if (s.meshSystem)
        out.U32(1).U32(kSimulator);  // the masters are drawn, not quads
    else
        out.U32(2).U32(kSimulator).U32(kGenerator);  // modifiers
    out.U32(kSimulator).U32(kUpdater);
    out.U32(1).U32(kEmitter);
    if (s.spawner)
        out.U32(1).U32(kSpawner);
    else
        out.U32(0);
    // The death spawner is the same object as the one listed above, so deathSpawner without
    // spawner still writes an empty link.
    out.U32(s.spawner && s.deathSpawner ? kSpawner : kNone);
    out.U32(s.capacity).U8(s.colors).U8(s.rotations).U8(0);
    if (s.version >= kWithAlignment) out.U8(s.animatedTextures);
    out.U8(1);  // world space
    if (s.version >= kWithAlignment) {
        out.U32(s.normalMethod).F32(0).F32(0).F32(1);
        out.U32(s.upMethod).F32(0).F32(1).F32(0);
        out.U32(kNone);  // no living spawner
        out.U8(s.rateKeyCount);
        // The loop runs by rateKeysWritten and not by the count just written. With a count of 3
        // and one key written, only the pair 20, 0 follows, and a reader that trusts the count
        // takes the next fields for keys.
        for (uint32_t k = 0; k < s.rateKeysWritten; ++k) out.F32(20.0f).F32(k * 0.5f);
    }
    if (s.version >= kLegacyFlag) out.U8(s.legacyEmission);
    if (!s.meshSystem) return;
    // The mesh system's own part has one form in every version.
    out.U32(s.generations);
    // The masters follow the last other object.
    const uint32_t first = s.spawner ? kFirstMaster : kSpawner;
    // These links have to match the order of the add calls in OlderSprayFile: two generations get
    // ids 9 and 10 behind a spawner, but 8 and 9 without one.
    for (uint32_t g = 0; g < s.generations; ++g) out.U32(first + g);
    out.U32(s.poolSize).U8(s.autoFillPools);
}

void PutGeneral(kyf::FieldWriter& out, const OlderSystem& s) {
    const uint8_t white[4] = {255, 255, 255, 255};
    // The two layouts differ in more than the added size and rotation fields: here a colour key is
    // colour then time, in the older branch time then colour.
    if (s.version >= kWithAlignment) {
        out.U8(0).U32(2);  // size keys, loop
        out.U8(static_cast<uint8_t>(s.generalColorKeys));
        for (uint32_t k = 0; k < s.generalColorKeys; ++k) {
            PutColor(out, s.version, white);
            out.F32(0.5f);
        }
        out.U32(2);
        out.U8(0).U32(2);  // rotation keys, loop
    } else {
        out.U8(static_cast<uint8_t>(s.generalColorKeys));
        for (uint32_t k = 0; k < s.generalColorKeys; ++k) {
            out.F32(0.5f);
            PutColor(out, s.version, white);
        }
    }
    out.F32(0.1f).F32(0.2f).U16(0).U16(0);  // grow, shrink and their generations
}

void PutEmitter(kyf::FieldWriter& out, const OlderSystem& s) {
    out.U32(1);                                      // "nozzle"
    out.F32(2.0f).F32(0.5f);                         // speed and its variation
    if (s.version >= kWithAlignment) out.F32(0.0f);  // flip ratio
    out.F32(0.3f).F32(0.1f).F32(0.0f).F32(3.14159f);
    if (s.version < kWithAlignment) PutColor(out, s.version, s.emitterColor);
    out.F32(0.2f).F32(0.05f);         // size
    out.F32(1.5f).F32(0.2f);          // life span
    out.F32(0).F32(0).F32(1).F32(0);  // rotation angle, speed and variations
    out.F32(0).F32(0).F32(1).U8(1).U8(0);
    if (s.version >= kExtraByteFirst && s.version < kLegacyFlag) out.U8(0);
    out.U32(kNone);  // no emitter object
    out.F32(0.2f).F32(0.2f).F32(0.2f);
}

void PutSpawner(kyf::FieldWriter& out, const OlderSystem& s) {
    const bool current = s.version >= kWithAlignment;
    // The older layout has neither this link nor the second float below, so spawnerTargetsSystem
    // changes nothing there.
    if (current) out.U32(s.spawnerTargetsSystem ? kSystem : kNone);
    out.F32(1.0f);
    if (current) out.F32(1.0f);
    out.F32(0.0f).F32(0.3f).F32(0.5f).F32(0.1f);
    out.U16(1).U32(1).U32(2);
}

}  // namespace

kyf::Bytes OlderSprayFile(const OlderSystem& s) {
    kyf::FileBytes file;
    file.version = s.version;
    file.bigEndian = s.bigEndian;
    const uint32_t v = s.version;
    file.line = "Kestrion File Format, Version " + std::to_string(v >> 24) + "." +
                std::to_string((v >> 16) & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) + "." +
                std::to_string(v & 0xFF);
    file.classes = {"KyNode",
                    s.meshSystem ? "KyPSMeshParticleSystem" : "KyPSParticleSystem",
                    "KyPSSimulator",
                    "KyPSSimulatorGeneralStep",
                    "KyPSSimulatorFinalStep",
                    "KyPSBoxEmitter",
                    "KyPSFacingQuadGenerator",
                    "KyPSBoundUpdater",
                    "KyPSSpawner"};
    file.strings = {s.meshSystem ? "meshes" : "spray", "nozzle"};
    std::vector<kyf::ObjectBytes> objects;
    // The position in objects becomes the id that other records link to, so the calls below have
    // to follow the order of Id.
    const auto add = [&](uint16_t cls, const kyf::FieldWriter& out) {
        objects.push_back({cls, out.Get()});
    };
    kyf::FieldWriter root = file.Writer();
    kyf::PutObjectNET(root, 0, {}, kNone);
    kyf::PutAVObject(root, 0, 0.0f, {});
    kyf::PutNode(root, {kSystem}, {});
    add(kRoot, root);
    kyf::FieldWriter system = file.Writer();
    PutSystem(system, s);
    add(kSystem, system);
    kyf::FieldWriter simulator = file.Writer();
    simulator.U32(0).U32(0).U32(2).U32(kGeneral).U32(kFinal);
    add(kSimulator, simulator);
    kyf::FieldWriter general = file.Writer();
    PutGeneral(general, s);
    add(kGeneral, general);
    // The final step has no fields, but its empty record still has to take id 4 or every later
    // link would be off by one.
    add(kFinal, file.Writer());
    kyf::FieldWriter emitter = file.Writer();
    PutEmitter(emitter, s);
    add(kEmitter, emitter);
    // A mesh system's modifier list leaves the generator out, yet the record is written for it
    // too, which keeps the updater at 7 and the spawner at 8.
    kyf::FieldWriter generator = file.Writer();
    generator.U32(0).U32(0);
    add(kGenerator, generator);
    kyf::FieldWriter updater = file.Writer();
    updater.U16(0xFFFF);
    add(kUpdater, updater);
    if (s.spawner) {
        kyf::FieldWriter spawner = file.Writer();
        PutSpawner(spawner, s);
        add(kSpawner, spawner);
    }
    // A plain system skips this loop whatever its generations value is, as its record has no links
    // to masters.
    for (uint32_t g = 0; s.meshSystem && g < s.generations; ++g) {
        kyf::FieldWriter master = file.Writer();
        kyf::PutObjectNET(master, kNone, {}, kNone);
        kyf::PutAVObject(master, 0, 0.0f, {});
        kyf::PutNode(master, {}, {});
        add(kRoot, master);
    }
    file.objects = objects;
    file.topObjects = {kRoot};
    return file.Build();
}

}  // namespace particlegen
