// Byte records of the older geometry classes, in any file version, and a
// file that holds one object of every older class: the source of the
// tests', the fuzzer's and `fv_kyf legacy`'s older files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kyf/KyfBytes.h"

namespace kyf {

// A named object's part in the file's version: the name as a string index
// from 20.1.0.1, inline before; no extra data, no controller.
void PutNamed(FieldWriter& out, uint32_t version, uint32_t nameIndex, const std::string& inlineName);

// The geometry data part. Vertices are (i, 2i, 0); normals (0, 0, 1);
// colours (1, 0, 0, 1); texture coordinates (i, set); every count from the
// fields as given, so a test can make them disagree.
struct GeometryDataFields {
    uint32_t group = 0;
    uint16_t vertices = 3;
    uint8_t keep = 0;
    uint8_t compress = 0;
    bool hasVertices = true;
    uint16_t dataFlags = 0;     // set count in bits 0-5, tangents in 12-15
    bool hasNormals = false;
    bool hasColors = false;
    float bound[4] = {0, 0, 0, 1};
    uint16_t consistency = 0;
    uint32_t additionalData = 0xFFFFFFFF;  // from 10.3.0.7
};
void PutGeometryData(FieldWriter& out, uint32_t version, const GeometryDataFields& fields);

// The geometry part after the placed object's: the model and skin links,
// then the shader (before 20.2.0.5: inline before 20.1.0.1, else a string
// index) or the material list, then the default flag (from 20.2.0.7).
struct GeometryFields {
    uint32_t model = 0xFFFFFFFF;
    uint32_t skin = 0xFFFFFFFF;
    bool hasShader = false;
    std::string shaderName;          // inline form
    uint32_t shaderNameIndex = 0;    // string-table form
    uint32_t implementation = 0;
    std::vector<std::pair<uint32_t, uint32_t>> materials;  // name index, extra data
    int32_t activeMaterial = -1;
    bool defaultNeedsUpdate = true;
};
// The named and placed parts too (identity transform, no properties).
void PutGeometry(FieldWriter& out, uint32_t version, uint32_t nameIndex, const std::string& inlineName,
                 const GeometryFields& fields);

// A triangle list's part after the triangle count: the list (presence 1
// when not empty) and index lists.
void PutTriShapeData(FieldWriter& out, const std::vector<uint16_t>& list,
                     const std::vector<std::vector<uint16_t>>& indexLists);
// Strips after the triangle count: lengths and points (presence 1).
void PutTriStripsData(FieldWriter& out, const std::vector<uint16_t>& lengths, const std::vector<uint16_t>& points);

// A file of version `version` with one object of every older class,
// linked as a scene: a root node over the geometries, a bone node, the data
// objects, a skin, a screen-space camera and, at the top level too, a
// screen polygon and a screen texture.
FileBytes MakeLegacyFile(uint32_t version = 0x14020007, bool bigEndian = false);
// The class names MakeLegacyFile uses for the older classes.
std::vector<std::string> LegacyClassNames();

// `count` triangle shapes of `triangles` triangles each under a root node,
// their data in one allocation group when `grouped`.
FileBytes MakeTriShapeFile(uint32_t count, uint16_t triangles, bool grouped);

// Seeds for the fuzzer: the legacy file in three versions and byte orders.
std::vector<Bytes> MakeLegacySeedFiles();

}  // namespace kyf
