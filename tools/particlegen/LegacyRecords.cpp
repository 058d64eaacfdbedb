// The older particle records, each in the form of its file version.
#include "tools/particlegen/LegacyRecords.h"

#include "tools/kyf/KyfLegacy.h"

namespace particlegen {

namespace {

constexpr uint32_t kSecondVectorDropped = 0x0A030005;  // 10.3.0.5
constexpr uint32_t kRadiusVar = 0x0A030002;            // 10.3.0.2
constexpr uint32_t kRotationSpeeds = 0x14000002;       // 20.0.0.2
constexpr uint32_t kNameIndices = 0x14010001;          // 20.1.0.1
constexpr uint32_t kAngleAxis = 0x0A020005;            // 10.2.0.5

}  // namespace

std::string LegacyFileLine(uint32_t v) {
    return "Kestrion File Format, Version " + std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) +
           "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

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
        out.U8(speeds ? 1 : 0);
        for (uint16_t i = 0; speeds && i < vertices; ++i) out.F32(0.5f);
    }
    out.U16(0).U16(0);
}

void PutLegacyMeshPSysData(kyf::FieldWriter& out, uint32_t generations, uint32_t poolSize, bool fill,
                           uint32_t meshes) {
    out.U32(poolSize).U8(fill ? 1 : 0).U32(generations);
    for (uint32_t g = 0; g < generations; ++g) out.U32(7);
    out.U32(meshes);
}

void PutLegacySystem(kyf::FieldWriter& out, uint32_t version, uint32_t nameIndex, const std::string& inlineName,
                     uint32_t data, bool worldSpace, const std::vector<uint32_t>& modifiers) {
    kyf::GeometryFields fields;
    fields.model = data;
    kyf::PutGeometry(out, version, nameIndex, inlineName, fields);
    out.U8(worldSpace ? 1 : 0).U32(static_cast<uint32_t>(modifiers.size()));
    for (uint32_t m : modifiers) out.U32(m);
}

}  // namespace particlegen
