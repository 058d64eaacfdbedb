// Writes scene-graph files byte by byte, in any version and byte order, and
// in broken forms: the tests' and the fuzzer's source of files that the
// stream itself never writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kyf {

using Bytes = std::vector<uint8_t>;

// Appends fields in one byte order.
class FieldWriter {
public:
    explicit FieldWriter(bool bigEndian = false) : m_bigEndian(bigEndian) {}
    FieldWriter& U8(uint8_t value);
    FieldWriter& U16(uint16_t value);
    FieldWriter& U32(uint32_t value);
    FieldWriter& F32(float value);
    FieldWriter& Raw(const void* bytes, size_t count);
    // A u32 length and the bytes.
    FieldWriter& Text(const std::string& text);
    const Bytes& Get() const { return m_bytes; }
    Bytes& Get() { return m_bytes; }

private:
    void Put(uint64_t value, int width);
    bool m_bigEndian;
    Bytes m_bytes;
};

// One object of a file: its class index and its record.
struct ObjectBytes {
    uint16_t classIndex = 0;
    Bytes record;
};

// The whole container. Sections appear or not by version, as a reader
// expects them; `sizes` overrides the computed record sizes when not empty.
struct FileBytes {
    std::string line = "Kestrion File Format, Version 30.1.0.3";
    uint32_t version = 0x1E010003;
    bool bigEndian = false;
    uint32_t userVersion = 0;
    std::vector<std::pair<uint32_t, Bytes>> dataBlocks;
    std::vector<std::string> classes;
    std::vector<ObjectBytes> objects;
    std::vector<uint32_t> sizes;
    std::vector<std::string> strings;
    std::vector<uint32_t> groups;
    std::vector<uint32_t> topObjects;

    Bytes Build() const;
    // A writer in this file's byte order, for records.
    FieldWriter Writer() const { return FieldWriter(bigEndian && version >= 0x14000003); }
};

// Records of the core classes in the file's form (version from 20.1.0.1 on:
// names are string indices).
// A named object's part: name index, extra-data link ids, controller id.
void PutObjectNET(FieldWriter& out, uint32_t nameIndex, const std::vector<uint32_t>& extraData,
                  uint32_t controller);
// A placed object's part after it: flags, identity transform moved by
// `translate`, property ids, no collision object.
void PutAVObject(FieldWriter& out, uint16_t flags, float translateX, const std::vector<uint32_t>& properties);
// A node's part after it: children and effects.
void PutNode(FieldWriter& out, const std::vector<uint32_t>& children, const std::vector<uint32_t>& effects);

// Seeds for the fuzzer: five valid files of several versions and byte
// orders, then two damaged ones.
std::vector<Bytes> MakeSeedFiles();

}  // namespace kyf
