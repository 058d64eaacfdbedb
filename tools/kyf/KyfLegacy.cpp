// Older geometry records byte by byte, and the file of every older class.
#include "tools/kyf/KyfLegacy.h"

#include <algorithm>
#include <cstdio>

namespace kyf {
namespace {

// Writes records of older geometry classes field by field and assembles whole test files from
// them. The Put functions each append one part of a record, so a caller must run them in the order
// of the layout: name, placed part and geometry for a shape, or common data, triangle count and
// index lists for its data. The version passed along decides which fields exist and in what form.
// Objects link to each other by their position in file.objects, so the order in which records are
// added has to agree with the link numbers written into them.
constexpr uint32_t kNull = 0xFFFFFFFF;
// Versions hold one part per byte, highest first, so a plain integer comparison orders them:
// 0x0A020004 is below 0x0A020005, and both are below 0x14010001. Each constant is the first
// version that uses the newer layout.
constexpr uint32_t kVersionNameIndex = 0x14010001;      // 20.1.0.1
constexpr uint32_t kVersionMaterialList = 0x14020005;   // 20.2.0.5
constexpr uint32_t kVersionDefaultFlag = 0x14020007;    // 20.2.0.7
constexpr uint32_t kVersionAdditionalData = 0x0A030007; // 10.3.0.7
constexpr uint32_t kVersionAngleAxis = 0x0A020005;      // 10.2.0.5

// Starts the data record of a triangle-based class; the index lists or strips must follow
// directly. The triangle count is written as given and is not checked against them.
void PutTriBased(FieldWriter& out, uint32_t version, const GeometryDataFields& fields, uint16_t triangles) {
    PutGeometryData(out, version, fields);
    out.U16(triangles);
}

// A camera's record after the placed part: orthographic, unit frustum.
void PutCameraPart(FieldWriter& out, bool orthographic) {
    out.U16(0);
    // The frustum, the orthographic flag, the viewport and the LOD adjustment come in the same
    // order as in the camera example of KyfDescription.h.
    for (float value : {-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 100.0f}) out.F32(value);
    out.U8(orthographic ? 1 : 0);
    for (float value : {0.0f, 1.0f, 1.0f, 0.0f}) out.F32(value);
    out.F32(1.0f).U32(kNull).U32(0).U32(0);
}

}  // namespace

void PutNamed(FieldWriter& out, uint32_t version, uint32_t nameIndex, const std::string& inlineName) {
    if (version >= kVersionNameIndex) out.U32(nameIndex);
    else out.Text(inlineName);
    out.U32(0).U32(kNull);
}

void PutGeometryData(FieldWriter& out, uint32_t version, const GeometryDataFields& fields) {
    const uint32_t n = fields.vertices;
    out.U32(fields.group).U16(fields.vertices).U8(fields.keep).U8(fields.compress);
    // The flag byte is written even when the array is left out; the values follow only when it is
    // 1. The normals and colours below work the same way.
    out.U8(fields.hasVertices ? 1 : 0);
    for (uint32_t i = 0; fields.hasVertices && i < n; ++i) out.F32(float(i)).F32(float(2 * i)).F32(0);
    out.U16(fields.dataFlags);
    out.U8(fields.hasNormals ? 1 : 0);
    // Flags of 0x1000 and above ask for three vectors per vertex instead of one, so 4 vertices
    // give 12 vectors, written here with the same value.
    const uint32_t normals = fields.dataFlags >= 0x1000 ? 3 * n : n;
    for (uint32_t i = 0; fields.hasNormals && i < normals; ++i) out.F32(0).F32(0).F32(1);
    for (float value : fields.bound) out.F32(value);
    out.U8(fields.hasColors ? 1 : 0);
    for (uint32_t i = 0; fields.hasColors && i < n; ++i) out.F32(1).F32(0).F32(0).F32(1);
    // The low six bits of the flags are the number of texture sets: flags of 1 give one set, in
    // which vertex 2 gets the coordinates (2, 0).
    const uint32_t sets = fields.dataFlags & 0x3F;
    for (uint32_t set = 0; set < sets; ++set)
        for (uint32_t i = 0; i < n; ++i) out.F32(float(i)).F32(float(set));
    out.U16(fields.consistency);
    if (version >= kVersionAdditionalData) out.U32(fields.additionalData);
}

void PutGeometry(FieldWriter& out, uint32_t version, uint32_t nameIndex, const std::string& inlineName,
                 const GeometryFields& fields) {
    PutNamed(out, version, nameIndex, inlineName);
    PutAVObject(out, 0x10, 0.0f, {});
    out.U32(fields.model).U32(fields.skin);
    if (version < kVersionMaterialList) {
        out.U8(fields.hasShader ? 1 : 0);
        if (fields.hasShader) {
            if (version >= kVersionNameIndex) out.U32(fields.shaderNameIndex);
            else out.Text(fields.shaderName);
            out.U32(fields.implementation);
        }
    } else {
        out.U32(static_cast<uint32_t>(fields.materials.size()));
        for (const auto& [name, extra] : fields.materials) out.U32(name).U32(extra);
        out.U32(static_cast<uint32_t>(fields.activeMaterial));
    }
    if (version >= kVersionDefaultFlag) out.U8(fields.defaultNeedsUpdate ? 1 : 0);
}

// The leading count is of indices, three per triangle, not of triangles. The index lists each
// carry their own length, so {{0, 1}, {}, {2}} is written as 3, 2, 0, 1, 0, 1, 2.
void PutTriShapeData(FieldWriter& out, const std::vector<uint16_t>& list,
                     const std::vector<std::vector<uint16_t>>& indexLists) {
    out.U32(static_cast<uint32_t>(list.size())).U8(list.empty() ? 0 : 1);
    for (uint16_t index : list) out.U16(index);
    out.U16(static_cast<uint16_t>(indexLists.size()));
    for (const auto& indices : indexLists) {
        out.U16(static_cast<uint16_t>(indices.size()));
        for (uint16_t index : indices) out.U16(index);
    }
}

// The number of points is not written; points must hold as many entries as the lengths add up to.
// Without strips the record ends after the zero count, with no flag byte.
void PutTriStripsData(FieldWriter& out, const std::vector<uint16_t>& lengths, const std::vector<uint16_t>& points) {
    out.U16(static_cast<uint16_t>(lengths.size()));
    if (lengths.empty()) return;
    for (uint16_t length : lengths) out.U16(length);
    out.U8(1);
    for (uint16_t point : points) out.U16(point);
}

std::vector<std::string> LegacyClassNames() {
    return {"KyTriShape",          "KyTriStrips",          "KyScreenGeometry",       "KyScreenElements",
            "KyLines",             "KyParticles",          "KyAutoNormalParticles",  "KyScreenSpaceCamera",
            "KyTriShapeData",      "KyTriStripsData",      "KySkinInstance",         "KySkinData",
            "KySkinPartition",     "KyScreenGeometryData", "KyScreenElementsData",   "KyLinesData",
            "KyParticlesData",     "KyAutoNormalParticlesData", "KyTriShapeDynamicData", "KyAdditionalGeometryData",
            "KyScreenPolygon",     "KyScreenTexture"};
}

// Makes at least one object of each class in LegacyClassNames. The link numbers are written out by
// hand, so a record added anywhere but at the end shifts the later positions, and the links to
// them must change too.
FileBytes MakeLegacyFile(uint32_t version, bool bigEndian) {
    FileBytes file;
    file.version = version;
    file.bigEndian = bigEndian;
    char line[64];
    snprintf(line, sizeof(line), "Kestrion File Format, Version %u.%u.%u.%u", version >> 24, (version >> 16) & 0xFF,
             (version >> 8) & 0xFF, version & 0xFF);
    file.line = line;
    file.classes = LegacyClassNames();
    file.classes.push_back("KyNode");
    // The result is the position in the class list. A name that is not there gives the list's
    // size, which is no valid index, so a new class has to be added to the list first.
    auto classOf = [&file](const char* name) {
        return static_cast<uint16_t>(std::find(file.classes.begin(), file.classes.end(), name) - file.classes.begin());
    };
    const std::vector<std::string> names = {"Root", "Shape", "Strips", "Screen", "Elements", "Lines",
                                            "Particles", "AutoParticles", "Overlay", "Dynamic", "Bone", "Wood"};
    // The records below use positions in names as string indices, such as 10 for the bone and 11
    // for Wood, so the order of names must stay as it is.
    if (version >= kVersionNameIndex) file.strings = names;
    auto add = [&file](uint16_t classIndex, const FieldWriter& record) { file.objects.push_back({classIndex, record.Get()}); };

    // 0: the root over the geometries and the bone.
    FieldWriter root = file.Writer();
    PutNamed(root, version, 0, names[0]);
    PutAVObject(root, 0x10, 0.0f, {});
    PutNode(root, {1, 2, 3, 4, 5, 6, 7, 8, 9, 22}, {});
    add(classOf("KyNode"), root);
    // 1-7 and 9: geometries over their data (10-21); 2 is skinned by 12.
    struct Placed {
        const char* className;
        // name is a position in names, while model and skin are positions of objects in the file.
        uint32_t name;
        uint32_t model;
        uint32_t skin;
    };
    const Placed placed[] = {{"KyTriShape", 1, 10, kNull},       {"KyTriStrips", 2, 11, 12},
                             {"KyScreenGeometry", 3, 15, kNull}, {"KyScreenElements", 4, 16, kNull},
                             {"KyLines", 5, 17, kNull},          {"KyParticles", 6, 18, kNull},
                             {"KyAutoNormalParticles", 7, 19, kNull}};
    for (const Placed& item : placed) {
        GeometryFields fields;
        fields.model = item.model;
        fields.skin = item.skin;
        fields.hasShader = true;
        fields.shaderName = "Wood";
        fields.shaderNameIndex = 11;
        fields.materials = {{11, 0}};
        fields.activeMaterial = 0;
        FieldWriter record = file.Writer();
        PutGeometry(record, version, item.name, names[item.name], fields);
        add(classOf(item.className), record);
    }
    // 8: the screen-space camera.
    FieldWriter camera = file.Writer();
    PutNamed(camera, version, 8, names[8]);
    PutAVObject(camera, 0x10, 0.0f, {});
    PutCameraPart(camera, true);
    add(classOf("KyScreenSpaceCamera"), camera);
    // 9: a shape over dynamic data.
    GeometryFields dynamic;
    dynamic.model = 20;
    FieldWriter dynamicShape = file.Writer();
    PutGeometry(dynamicShape, version, 9, names[9], dynamic);
    add(classOf("KyTriShape"), dynamicShape);

    // 10: a triangle with normals, colours, one texture set and additional data.
    GeometryDataFields triangle;
    triangle.dataFlags = 1;
    triangle.hasNormals = true;
    triangle.hasColors = true;
    triangle.additionalData = 21;
    FieldWriter shapeData = file.Writer();
    PutTriBased(shapeData, version, triangle, 1);
    PutTriShapeData(shapeData, {0, 1, 2}, {{0, 1}, {}, {2}});
    add(classOf("KyTriShapeData"), shapeData);
    // 11: one strip of four points.
    GeometryDataFields quad;
    // This quad also serves the screen geometry and screen elements (15 and 16), so a change here
    // alters three records. Its four points in one strip make the 2 triangles passed below.
    quad.vertices = 4;
    FieldWriter stripsData = file.Writer();
    PutTriBased(stripsData, version, quad, 2);
    PutTriStripsData(stripsData, {4}, {0, 1, 2, 3});
    add(classOf("KyTriStripsData"), stripsData);
    // 12: the skin of the strips: data 13, partition 14, root 0, bone 22.
    FieldWriter skin = file.Writer();
    skin.U32(13).U32(14).U32(0).U32(1).U32(22);
    add(classOf("KySkinInstance"), skin);
    // 13: one bone weighing two vertices.
    FieldWriter skinData = file.Writer();
    auto putIdentity = [](FieldWriter& out) {
        // i % 4 == 0 holds for 0, 4 and 8, the diagonal of the 3 x 3 rotation; a zero translation
        // and a scale of 1 follow.
        for (int i = 0; i < 9; ++i) out.F32(i % 4 == 0 ? 1.0f : 0.0f);
        out.F32(0).F32(0).F32(0).F32(1);
    };
    putIdentity(skinData);
    skinData.U32(1).U8(1);
    putIdentity(skinData);
    // After four floats the count 2 announces two pairs of vertex index and weight: vertex 0 with
    // 0.5 and vertex 1 with 0.5.
    skinData.F32(0).F32(0).F32(0).F32(2).U16(2).U16(0).F32(0.5f).U16(1).F32(0.5f);
    add(classOf("KySkinData"), skinData);
    // 14: one partition of four vertices in one strip.
    FieldWriter partition = file.Writer();
    // These counts size the arrays that follow: 4 vertices with one weight each need four map
    // entries, four weights and four bone indices, and the single strip has its own length of 4.
    partition.U32(1).U16(4).U16(2).U16(1).U16(1).U16(1).U16(0);
    partition.U8(1).U16(0).U16(1).U16(2).U16(3);
    partition.U8(1).F32(1).F32(1).F32(1).F32(1);
    partition.U16(4);
    partition.U8(1).U16(0).U16(1).U16(2).U16(3);
    partition.U8(1).U8(0).U8(0).U8(0).U8(0);
    add(classOf("KySkinPartition"), partition);
    // 15: screen geometry: one element of four points, one empty slot.
    FieldWriter screenData = file.Writer();
    PutTriBased(screenData, version, quad, 2);
    PutTriShapeData(screenData, {0, 1, 2, 2, 1, 3}, {});
    screenData.U8(1).U32(2).U16(4).U8(1);
    // The low bit of i gives x and the next bit y, so the points are (0, 0), (1, 0), (0, 1) and
    // (1, 1), the corners of a unit square.
    for (int i = 0; i < 4; ++i) screenData.F32(float(i & 1)).F32(float(i >> 1));
    screenData.U8(0).U16(1);
    for (int i = 0; i < 4; ++i) screenData.F32(float(i & 1)).F32(float(i >> 1));
    // The empty slot consists of its zero point count alone.
    screenData.U16(0);
    add(classOf("KyScreenGeometryData"), screenData);
    // 16: screen elements: two polygon slots (the quad, as four vertices
    // from 0 and two triangles from index 0, and a free slot) and the
    // sizing values.
    FieldWriter elementsData = file.Writer();
    PutTriBased(elementsData, version, quad, 2);
    PutTriShapeData(elementsData, {0, 1, 2, 2, 1, 3}, {});
    elementsData.U16(2).U16(4).U16(0).U16(2).U16(0).U16(0).U16(0).U16(0).U16(0);
    elementsData.U16(0).U16(0xFFFF);
    elementsData.U16(1).U16(1).U16(4).U16(4).U16(6).U16(3);
    add(classOf("KyScreenElementsData"), elementsData);
    // 17: three points, the first two joined.
    FieldWriter linesData = file.Writer();
    PutGeometryData(linesData, version, GeometryDataFields{});
    // One byte per vertex, without a count of its own, so the number of bytes has to match the
    // vertex count in the data before it.
    linesData.U8(1).U8(1).U8(0);
    add(classOf("KyLinesData"), linesData);
    // 18 and 19: two particles with radii and rotations, no sizes.
    for (const char* className : {"KyParticlesData", "KyAutoNormalParticlesData"}) {
        GeometryDataFields particles;
        particles.vertices = 2;
        particles.consistency = 0x8000;
        FieldWriter record = file.Writer();
        PutGeometryData(record, version, particles);
        record.U8(1).F32(0.5f).F32(0.25f).U16(2).U8(0);
        // The quaternions have w first: no rotation, then a quarter turn about y, as 0.7071068 is
        // the cosine and sine of half of 90 degrees. The angles and axes below repeat the same
        // turn as 1.5707964 radians about (0, 1, 0).
        record.U8(1).F32(1).F32(0).F32(0).F32(0).F32(0.7071068f).F32(0).F32(0.7071068f).F32(0);
        if (version >= kVersionAngleAxis) {
            record.U8(1).F32(0).F32(1.5707964f);
            record.U8(1).F32(0).F32(0).F32(0).F32(0).F32(1).F32(0);
        }
        add(classOf(className), record);
    }
    // 20: dynamic data with two of its three vertices active.
    FieldWriter dynamicData = file.Writer();
    PutTriBased(dynamicData, version, GeometryDataFields{}, 1);
    PutTriShapeData(dynamicData, {0, 1, 2}, {});
    dynamicData.U16(2).U16(1);
    add(classOf("KyTriShapeDynamicData"), dynamicData);
    // 21: FLOAT3 and UBYTE2 interleaved for the three vertices of 10.
    FieldWriter additional = file.Writer();
    additional.U16(3).U32(2);
    // A vertex takes 12 bytes of FLOAT3 and 2 of UBYTE2, which gives the stride of 14, the offset
    // 12 of the second stream and 3 * 14 = 42 bytes in the block. These numbers must change
    // together with the loop that writes the values.
    additional.U32(3).U32(12).U32(42).U32(14).U32(0).U32(0).U8(0x02);
    additional.U32(26).U32(2).U32(30).U32(14).U32(0).U32(12).U8(0x05);
    additional.U32(1).U8(1).U32(42).U32(1).U32(0).U32(5).U32(4).U32(4).U32(4).U32(1).U32(1);
    for (int v = 0; v < 3; ++v) additional.F32(float(v)).F32(1).F32(2).U8(uint8_t(v)).U8(255);
    add(classOf("KyAdditionalGeometryData"), additional);
    // 22: the bone.
    FieldWriter bone = file.Writer();
    PutNamed(bone, version, 10, names[10]);
    PutAVObject(bone, 0x10, 1.0f, {});
    PutNode(bone, {}, {});
    add(classOf("KyNode"), bone);
    // 23: a screen polygon with no properties of its own; 24: a screen texture.
    FieldWriter polygon = file.Writer();
    polygon.U16(3);
    for (int i = 0; i < 3; ++i) polygon.F32(float(i)).F32(0).F32(0);
    polygon.U8(0).U8(1);
    for (int i = 0; i < 3; ++i) polygon.F32(1).F32(1).F32(1).F32(1);
    // The count must equal the number of null links written by the loop.
    polygon.U32(15);
    for (int i = 0; i < 15; ++i) polygon.U32(kNull);
    add(classOf("KyScreenPolygon"), polygon);
    FieldWriter texture = file.Writer();
    texture.U32(1).U16(0).U16(0).U16(16).U16(16).U16(0).U16(0).F32(1).F32(1).F32(1).F32(1).U32(kNull);
    add(classOf("KyScreenTexture"), texture);
    // Nothing links to 23 and 24, so they are listed as top-level objects beside the root.
    file.topObjects = {0, 23, 24};
    return file;
}

// Lays out the root at 0 and then pairs of shape and data: with a count of 3 the shapes are 1, 3
// and 5 and their data 2, 4 and 6. The triangle list is the same for each shape.
FileBytes MakeTriShapeFile(uint32_t count, uint16_t triangles, bool grouped) {
    FileBytes file;
    file.classes = {"KyNode", "KyTriShape", "KyTriShapeData"};
    file.strings = {"Root"};
    // Triangle t uses vertices t, t + 1 and t + 2, so neighbours share two vertices and 2
    // triangles need 4. The sum must fit 16 bits, which allows up to 65533 triangles.
    const uint16_t vertices = static_cast<uint16_t>(triangles + 2);
    FieldWriter root = file.Writer();
    PutObjectNET(root, 0, {}, kNull);
    PutAVObject(root, 0x10, 0.0f, {});
    std::vector<uint32_t> children;
    for (uint32_t i = 0; i < count; ++i) children.push_back(1 + 2 * i);
    PutNode(root, children, {});
    file.objects.push_back({0, root.Get()});
    std::vector<uint16_t> list;
    for (uint16_t t = 0; t < triangles; ++t) list.insert(list.end(), {t, uint16_t(t + 1), uint16_t(t + 2)});
    for (uint32_t i = 0; i < count; ++i) {
        GeometryFields shape;
        shape.model = 2 + 2 * i;
        FieldWriter record = file.Writer();
        PutGeometry(record, file.version, kNull, "", shape);
        file.objects.push_back({1, record.Get()});
        GeometryDataFields data;
        data.vertices = vertices;
        data.hasNormals = true;
        data.dataFlags = 1;
        // The grouped shapes all name group 1, whose size is set below from the arrays chosen
        // here: 3 shapes of 4 vertices at 32 bytes make 384. Switching on colours or another
        // texture set would change the 32.
        data.group = grouped ? 1 : 0;
        FieldWriter dataRecord = file.Writer();
        PutTriBased(dataRecord, file.version, data, triangles);
        PutTriShapeData(dataRecord, list, {});
        file.objects.push_back({2, dataRecord.Get()});
    }
    // Positions and normals (12 bytes each) and one texture set (8).
    if (grouped) file.groups = {count * vertices * (12u + 12u + 8u)};
    file.topObjects = {0};
    return file;
}

std::vector<Bytes> MakeLegacySeedFiles() {
    std::vector<Bytes> seeds;
    seeds.push_back(MakeLegacyFile(0x14020007).Build());
    seeds.push_back(MakeLegacyFile(0x14010001, true).Build());
    seeds.push_back(MakeLegacyFile(0x0A020004).Build());
    seeds.push_back(MakeTriShapeFile(3, 2, true).Build());
    return seeds;
}

}  // namespace kyf
