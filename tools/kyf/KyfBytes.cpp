// The byte-level file writer of tests and seeds.
#include "tools/kyf/KyfBytes.h"

#include <cstring>

namespace kyf {

// Builds scene-graph files in memory. Numbers pass through Put, which sends the lowest or the
// highest byte first by the writer's order: U16(0x1234) gives 34 12, or 12 34 when big-endian; Raw
// copies bytes as they are. The free Put functions append the parts of one record and must be
// called in the order named part, placed part, node part. FileBytes::Build then sets the finished
// records between the header tables and the list of top objects, and MakeSeedFiles runs all of
// this for a handful of small files.
void FieldWriter::Put(uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        const int shift = m_bigEndian ? 8 * (width - 1 - i) : 8 * i;
        m_bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

FieldWriter& FieldWriter::U8(uint8_t value) {
    Put(value, 1);
    return *this;
}
FieldWriter& FieldWriter::U16(uint16_t value) {
    Put(value, 2);
    return *this;
}
FieldWriter& FieldWriter::U32(uint32_t value) {
    Put(value, 4);
    return *this;
}
FieldWriter& FieldWriter::F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Put(bits, 4);
    return *this;
}
FieldWriter& FieldWriter::Raw(const void* bytes, size_t count) {
    const auto* begin = static_cast<const uint8_t*>(bytes);
    m_bytes.insert(m_bytes.end(), begin, begin + count);
    return *this;
}
FieldWriter& FieldWriter::Text(const std::string& text) {
    U32(static_cast<uint32_t>(text.size()));
    return Raw(text.data(), text.size());
}

Bytes FileBytes::Build() const {
    // The header up to the object count is little-endian in both byte orders, because the byte
    // that tells a reader the order is itself part of it.
    FieldWriter head(false);
    head.Raw(line.data(), line.size()).U8('\n').U32(version);
    if (version >= 0x14000003) head.U8(bigEndian ? 0 : 1);
    if (version >= 0x0A000108) head.U32(userVersion);
    head.U32(static_cast<uint32_t>(objects.size()));
    // Writer() gives big-endian only from 0x14000003 on, the same version at which the header
    // gains its byte-order byte.
    FieldWriter out = Writer();
    if (version >= 0x14090001) {
        uint32_t length = 0;
        // 8 stands for the block's own two u32 fields, so a block of 5 bytes adds 13.
        for (const auto& block : dataBlocks) length += 8 + static_cast<uint32_t>(block.second.size());
        out.U32(length);
        for (const auto& block : dataBlocks)
            out.U32(block.first).U32(static_cast<uint32_t>(block.second.size())).Raw(block.second.data(), block.second.size());
    }
    out.U16(static_cast<uint16_t>(classes.size()));
    for (const std::string& name : classes) out.Text(name);
    for (const ObjectBytes& object : objects) out.U16(object.classIndex);
    if (version >= 0x14020005) {
        // `sizes` may be shorter than `objects`: entries past its end fall back to the record's
        // real size.
        for (size_t i = 0; i < objects.size(); ++i)
            out.U32(i < sizes.size() ? sizes[i] : static_cast<uint32_t>(objects[i].record.size()));
    }
    if (version >= 0x14010001) {
        uint32_t longest = 0;
        for (const std::string& text : strings) longest = std::max(longest, static_cast<uint32_t>(text.size()));
        out.U32(static_cast<uint32_t>(strings.size())).U32(longest);
        for (const std::string& text : strings) out.Text(text);
    }
    out.U32(static_cast<uint32_t>(groups.size()));
    for (uint32_t group : groups) out.U32(group);
    for (const ObjectBytes& object : objects) out.Raw(object.record.data(), object.record.size());
    out.U32(static_cast<uint32_t>(topObjects.size()));
    for (uint32_t id : topObjects) out.U32(id);
    Bytes bytes = head.Get();
    bytes.insert(bytes.end(), out.Get().begin(), out.Get().end());
    return bytes;
}

void PutObjectNET(FieldWriter& out, uint32_t nameIndex, const std::vector<uint32_t>& extraData,
                  uint32_t controller) {
    out.U32(nameIndex).U32(static_cast<uint32_t>(extraData.size()));
    for (uint32_t id : extraData) out.U32(id);
    out.U32(controller);
}

void PutAVObject(FieldWriter& out, uint16_t flags, float translateX, const std::vector<uint32_t>& properties) {
    out.U16(flags).F32(translateX).F32(0).F32(0);
    // Indices 0, 4 and 8 are the diagonal of the 3 x 3 matrix, which makes it the identity.
    for (int i = 0; i < 9; ++i) out.F32(i % 4 == 0 ? 1.0f : 0.0f);
    out.F32(1.0f).U32(static_cast<uint32_t>(properties.size()));
    for (uint32_t id : properties) out.U32(id);
    out.U32(0xFFFFFFFF);
}

void PutNode(FieldWriter& out, const std::vector<uint32_t>& children, const std::vector<uint32_t>& effects) {
    out.U32(static_cast<uint32_t>(children.size()));
    for (uint32_t id : children) out.U32(id);
    out.U32(static_cast<uint32_t>(effects.size()));
    for (uint32_t id : effects) out.U32(id);
}

std::vector<Bytes> MakeSeedFiles() {
    std::vector<Bytes> seeds;
    for (bool bigEndian : {false, true}) {
        FileBytes file;
        file.bigEndian = bigEndian;
        file.classes = {"KyNode", "KyStringExtraData", "KySwitchStringExtraData"};
        file.strings = {"Root", "Child", "Tag", "Value"};
        FieldWriter root = file.Writer();
        PutObjectNET(root, 0, {2}, 0xFFFFFFFF);
        PutAVObject(root, 0x10, 1.0f, {});
        // The second child link is empty, so a reader also meets a null entry in a child list.
        PutNode(root, {1, 0xFFFFFFFF}, {});
        FieldWriter child = file.Writer();
        PutObjectNET(child, 1, {}, 0xFFFFFFFF);
        PutAVObject(child, 0x10, 2.0f, {});
        PutNode(child, {}, {});
        FieldWriter tag = file.Writer();
        tag.U32(2).U32(3);
        FieldWriter list = file.Writer();
        list.U32(0xFFFFFFFF).U32(2).Text("a").Text("bc").U32(1);
        file.classes.push_back("Unknown\x01x\x01y");
        // 0x8003 is entry 3 of the class table, the name pushed just above, with the top bit set.
        // Its three bytes are no record of a known class.
        file.objects = {{0, root.Get()}, {0, child.Get()}, {1, tag.Get()}, {0x8003, {1, 2, 3}}};
        file.topObjects = {0};
        seeds.push_back(file.Build());
        // The strings object joins only the second file of each byte order; no other record links
        // to it.
        file.objects.push_back({2, list.Get()});
        file.version = 0x14020005;
        seeds.push_back(file.Build());
    }
    // Older forms: inline names.
    FileBytes old;
    old.version = 0x14000003;
    old.classes = {"KyNode"};
    FieldWriter node = old.Writer();
    // Below 0x14010001 there is no string table, so the name stands in the record as length and
    // bytes.
    node.Text("Old").U32(0).U32(0xFFFFFFFF);
    PutAVObject(node, 0x50, 0.0f, {});
    PutNode(node, {}, {});
    old.objects = {{0, node.Get()}};
    old.topObjects = {0};
    seeds.push_back(old.Build());
    // Damaged: cut short, and a record size that runs past the file.
    Bytes cut = seeds[0];
    // Two thirds of the length ends the file early while its header still announces everything.
    cut.resize(cut.size() * 2 / 3);
    seeds.push_back(cut);
    Bytes overrun = seeds[2];
    // Flips all bits of the middle byte of the first big-endian file; the length stays the same.
    overrun[overrun.size() / 2] ^= 0xFF;
    seeds.push_back(overrun);
    return seeds;
}

}  // namespace kyf
