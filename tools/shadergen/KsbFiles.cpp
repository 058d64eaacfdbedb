// Binary shader files written in any version's layout.
#include "tools/shadergen/KsbFiles.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace ksbgen {

namespace {

// The tool's byte writer: values in the chosen byte order.
class Bytes {
public:
    // The version travels with the buffer so that each record writer can choose its layout without
    // another parameter. Bytes are only ever appended, so the order of calls is the order in the
    // file.
    Bytes(uint32_t version, bool little) : version(version), little(little) {}

    void U8(uint8_t value) { out.push_back(value); }
    void U16(uint16_t value) {
        if (little) {
            U8(static_cast<uint8_t>(value));
            U8(static_cast<uint8_t>(value >> 8));
        } else {
            U8(static_cast<uint8_t>(value >> 8));
            U8(static_cast<uint8_t>(value));
        }
    }
    void U32(uint32_t value) {
        // For 0x11223344 the shifts 0, 8, 16, 24 give 44 33 22 11, and the shifts 24, 16, 8, 0
        // give 11 22 33 44.
        for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(value >> (little ? 8 * i : 24 - 8 * i)));
    }
    // Ignores the chosen order. The version needs this because it comes before the byte-order
    // flag, when a reader can't yet know the order.
    void LittleU32(uint32_t value) {
        for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(value >> (8 * i)));
    }
    // Flags take a full four bytes in the chosen order, unlike the single bytes written with U8.
    void Bool(bool value) { U32(value ? 1 : 0); }
    void F32(float value) {
        uint32_t word = 0;
        std::memcpy(&word, &value, 4);
        U32(word);
    }
    // A length word and then the raw characters, with no terminator; an empty string is four zero
    // bytes.
    void Str(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }

    uint32_t version;
    bool little;
    std::vector<uint8_t> out;
};

// Gives the width at which an entry's data is swapped. Types 3 to 10 and 12 to 14 hold 4-byte
// words, as does type 0 when the top four bits of the flags are 1; the rest is copied byte by
// byte. FloatEntry with flags 0x10000007 has type 7 and gives 4.
uint32_t Component(uint32_t flags) {
    const uint32_t type = flags & 0xFF;
    if ((type >= 3 && type <= 10) || (type >= 12 && type <= 14)) return 4;
    if (type == 0 && (flags & 0xF0000000u) == 0x10000000u) return 4;
    return 1;
}

void WriteEntry(Bytes& b, const Entry& entry) {
    b.Str(entry.key);
    b.U32(entry.flags);
    b.U32(entry.extra);
    b.U32(entry.shaderRegister);
    b.U32(entry.registerCount);
    if (b.version >= 0x00010002) b.Str(entry.variable);
    // declaredSize lets a caller store a size that disagrees with the data, while the count after
    // the stride stays the true number of bytes that follow.
    b.U32(entry.declaredSize >= 0 ? static_cast<uint32_t>(entry.declaredSize)
                                  : static_cast<uint32_t>(entry.data.size()));
    b.U32(entry.stride);
    b.U32(static_cast<uint32_t>(entry.data.size()));
    // Each word is loaded in machine order and written through U32, which puts it in the file's
    // order. Data whose size is no multiple of 4 can't be split that way and is copied unchanged.
    if (Component(entry.flags) == 4 && entry.data.size() % 4 == 0) {
        for (size_t i = 0; i < entry.data.size(); i += 4) {
            uint32_t word = 0;
            std::memcpy(&word, entry.data.data() + i, 4);
            b.U32(word);
        }
    } else {
        b.out.insert(b.out.end(), entry.data.begin(), entry.data.end());
    }
}

void WriteEntries(Bytes& b, const std::vector<Entry>& entries) {
    b.U32(static_cast<uint32_t>(entries.size()));
    for (const Entry& entry : entries) WriteEntry(b, entry);
}

// The number and the order of the lists depend on the version, and nothing in the output marks
// which list is which, so each step must match the version exactly. A list that the version lacks
// is dropped silently.
void WriteMap(Bytes& b, const Map& map) {
    const uint32_t v = b.version;
    if (v >= 0x00030001) b.Str(map.name);
    b.U32(map.programType);
    WriteEntries(b, map.lists[0]);
    if (v < 0x00010004) return;
    // Versions 0x00010004 to 0x00010007 have an extra list before lists[1] and an empty one in
    // place of lists[2]. So 0x00010006 writes generic, empty, lists[1], empty, while 0x00010008
    // writes generic, lists[1], lists[2].
    if (v < 0x00010008) WriteEntries(b, {});
    WriteEntries(b, map.lists[1]);
    WriteEntries(b, v >= 0x00010008 ? map.lists[2] : std::vector<Entry>{});
    if (v >= 0x00010012) WriteEntries(b, map.lists[3]);
    if (v >= 0x00010013) WriteEntries(b, map.lists[4]);
    if (v >= 0x00030000) WriteEntries(b, map.lists[5]);
    if (v >= 0x00030012) WriteEntries(b, map.lists[6]);
}

// Before 0x00010013 there is room for one map behind a presence flag, so maps after the first are
// lost. Later versions write a count and still put a flag, here true, before each map.
void WriteMapsOfKind(Bytes& b, const std::vector<Map>& maps) {
    if (b.version < 0x00010013) {
        b.Bool(!maps.empty());
        if (!maps.empty()) WriteMap(b, maps.front());
        return;
    }
    b.U32(static_cast<uint32_t>(maps.size()));
    for (const Map& map : maps) {
        b.Bool(true);
        WriteMap(b, map);
    }
}

void WriteGroup(Bytes& b, const Group& group) {
    b.Bool(group.present);
    if (!group.present) return;
    b.U32(static_cast<uint32_t>(group.states.size()));
    for (const State& state : group.states) {
        b.U32(state.flags);
        b.U32(state.state);
        b.U32(state.value);
        b.Str(state.map);
    }
}

// Before 0x00010006 not even the flag is written, so the next field follows at once. Each block
// holds a complete map in the same versioned layout.
void WriteUserData(Bytes& b, const UserData& data) {
    if (b.version < 0x00010006) return;
    b.Bool(data.present);
    if (!data.present) return;
    b.U32(static_cast<uint32_t>(data.blocks.size()));
    for (const Block& block : data.blocks) {
        b.Str(block.name);
        WriteMap(b, block.map);
    }
}

// Writes exactly count words, filling with zeros or cutting off the surplus, so a record's length
// follows from its type and not from how many values the caller gave.
void Words(Bytes& b, const std::vector<uint32_t>& words, size_t count) {
    for (size_t i = 0; i < count; ++i) b.U32(i < words.size() ? words[i] : 0);
}

void WriteAttribute(Bytes& b, const Attribute& a) {
    b.Str(a.name);
    b.Str(a.description);
    b.U32(a.flags);
    b.U32(a.type);
    // Bit 0 of the flags adds the limits. It must agree with what is written below, since limits
    // are stored without a count or a mark of their own.
    const bool ranged = (a.flags & 1) != 0;
    // Words per value, indexed by type: 5, 6 and 7 take two, three and four, 8 takes nine and 9
    // takes sixteen. The switch uses it for types 3 to 10.
    static const uint32_t kFloats[] = {0, 0, 0, 1, 1, 2, 3, 4, 9, 16, 4};
    switch (a.type) {
        // The value is reduced to 0 or 1, so a stored word of 5 is written as 1; a missing value
        // is written as 0.
        case 1: b.Bool(!a.value.empty() && a.value[0] != 0); break;
        case 2:
            b.Str(a.text);
            if (ranged) Words(b, a.high, 1);
            break;
        case 3: case 4: case 5: case 6: case 7: case 10:
            Words(b, a.value, kFloats[a.type]);
            if (ranged) {
                Words(b, a.low, kFloats[a.type]);
                Words(b, a.high, kFloats[a.type]);
            }
            break;
        // These two types have no limits in the layout, so the ranged bit changes nothing here.
        case 8: case 9: Words(b, a.value, kFloats[a.type]); break;
        case 11:
            b.U32(a.slot);
            b.Str(a.text);
            break;
        case 14: {
            b.U32(a.elementCount);
            b.U32(a.elementType);
            b.U32(a.elementSize);
            // elementSize is in bytes: three elements of 16 bytes make 3 * 4 = 12 words. The
            // division drops a remainder.
            const size_t words = size_t{a.elementCount} * (a.elementSize / 4);
            Words(b, a.value, words);
            if (ranged) {
                // High comes before low here, the reverse of the order for types 3 to 7 and 10.
                Words(b, a.high, words);
                Words(b, a.low, words);
            }
            break;
        }
        // Other types are written with name, description, flags and type alone.
        default: break;
    }
}

// Writes the program names of one kind for the platform slots that the version knows. From
// 0x00020001 each slot has its own file, entry and target; before that the slots differ only in
// file, and one entry and target, taken from slot 2, serve them all.
void WriteNames(Bytes& b, const Pass& pass, uint32_t kind) {
    const uint32_t v = b.version;
    if (v >= 0x00020001) {
        // This is the file's order of the slots, not their numeric order. Later versions extend it
        // at the end: four slots, then five from 0x00030000 and six from 0x00030012.
        static const uint32_t kSlots[] = {2, 0, 1, 3, 6, 7};
        const uint32_t slots = v < 0x00030000 ? 4 : v < 0x00030012 ? 5 : 6;
        for (uint32_t i = 0; i < slots; ++i) {
            const Program& program = pass.programs[kSlots[i]][kind];
            b.Str(program.file);
            b.Str(program.entry);
            b.Str(program.target);
        }
        return;
    }
    const Program& dx9 = pass.programs[2][kind];
    if (kind == 2) {
        // Kind 2 has no fields before 0x00010013. WritePass and WriteImplementation skip the kind
        // below that version as well, so the three places have to stay in step.
        if (v < 0x00010013) return;
        for (uint32_t slot : {2u, 0u, 1u, 3u, 6u, 7u}) b.Str(pass.programs[slot][kind].file);
        b.Str(dx9.entry);
        b.Str(dx9.target);
        return;
    }
    if (v == 0x00010001) {
        b.Str(dx9.file);
    } else {
        // Two further name fields come before the file in these versions and are written empty;
        // skipping them would shift all that follows.
        if (v < 0x00010008) {
            b.Str("");
            b.Str("");
        }
        b.Str(dx9.file);
        if (v >= 0x00010008) b.Str(pass.programs[0][kind].file);
        if (v >= 0x00010012) b.Str(pass.programs[1][kind].file);
        if (v >= 0x00010013) b.Str(pass.programs[3][kind].file);
    }
    // Up to 0x00010001 the pixel program has a file name and no entry or target. DemoOld therefore
    // names a compiled file for it.
    if (kind == 0 || v > 0x00010001) {
        b.Str(dx9.entry);
        b.Str(dx9.target);
    }
}

void WritePass(Bytes& b, const Pass& pass) {
    const uint32_t v = b.version;
    b.Str(pass.name);
    WriteUserData(b, pass.userData);
    WriteGroup(b, pass.renderStates);
    if (v < 0x00030001) {
        // Older layouts put the pixel kind before the vertex kind and then kind 2; from 0x00030001
        // all six kinds go in numeric order. WriteImplementation repeats this order for its own
        // maps.
        const uint32_t kinds[] = {1, 0, 2};
        for (uint32_t i = 0; i < (v < 0x00010013 ? 2u : 3u); ++i) {
            WriteNames(b, pass, kinds[i]);
            WriteMapsOfKind(b, pass.maps[kinds[i]]);
        }
    } else {
        for (uint32_t kind = 0; kind < 6; ++kind) {
            WriteNames(b, pass, kind);
            WriteMapsOfKind(b, pass.maps[kind]);
        }
    }
    b.Bool(pass.softwareVP);
    if (v >= 0x00030001)
        for (uint32_t value : pass.further) b.U32(value);
    b.U32(static_cast<uint32_t>(pass.stages.size()));
    for (const Stage& stage : pass.stages) {
        b.Str(stage.name);
        b.U32(stage.stage);
        b.U32(stage.textureFlags);
        WriteGroup(b, stage.stageStates);
        WriteGroup(b, stage.samplerStates);
        b.Bool(stage.useTransform);
        // All 16 floats are written even when useTransform is false, so the record keeps its size.
        for (float value : stage.transform) b.F32(value);
        b.U32(stage.transformFlags);
        b.Str(stage.globalName);
        if (v >= 0x00010009) b.U32(stage.objectFlags);
    }
    if (v >= 0x00010014) {
        b.U32(static_cast<uint32_t>(pass.textures.size()));
        for (const Texture& texture : pass.textures) {
            b.Str(texture.name);
            b.U32(texture.stage);
            b.U32(texture.textureFlags);
            b.U16(texture.objectFlags);
        }
    }
    if (v >= 0x00020002) {
        b.U32(static_cast<uint32_t>(pass.outputs.size()));
        for (const std::string& name : pass.outputs) b.Str(name);
        b.U8(pass.outputFlag);
    }
}

// The file's order is not that of the struct: pixel comes before vertex, and btSource follows
// valueD. Reordering the calls to match the declaration would change the format.
void WriteRequirements(Bytes& b, const Requirements& r) {
    const uint32_t v = b.version;
    b.U32(r.pixel);
    b.U32(r.vertex);
    if (v >= 0x00010013) b.U32(r.geometry);
    if (v >= 0x00030001) {
        b.U32(r.versionA);
        b.U32(r.versionB);
    }
    b.U32(r.user);
    b.U32(r.platform);
    b.Bool(r.engineRenderState);
    b.Bool(r.engineLightState);
    b.U32(r.bones);
    b.U32(r.btMethod);
    b.U32(r.valueC);
    b.U32(r.valueD);
    if (v >= 0x00010011) b.U32(r.btSource);
    if (v >= 0x00010007) {
        b.Bool(r.softwareAcceptable);
        b.Bool(r.softwareRequired);
    }
}

void WriteImplementation(Bytes& b, const Implementation& impl) {
    const uint32_t v = b.version;
    b.Str(impl.name);
    b.Str(impl.description);
    if (v >= 0x00010005) b.Str(impl.className);
    b.U32(impl.index);
    // The word is stored as given, but the record follows only when it is exactly 1; with 0 or 2
    // the user data comes next.
    b.U32(impl.hasRequirements);
    if (impl.hasRequirements == 1) WriteRequirements(b, impl.requirements);
    WriteUserData(b, impl.userData);
    b.Str(impl.packing);
    WriteGroup(b, impl.renderStates);
    if (v < 0x00030001) {
        const uint32_t kinds[] = {1, 0, 2};
        for (uint32_t i = 0; i < (v < 0x00010013 ? 2u : 3u); ++i) WriteMapsOfKind(b, impl.maps[kinds[i]]);
    } else {
        for (uint32_t kind = 0; kind < 6; ++kind) WriteMapsOfKind(b, impl.maps[kind]);
    }
    b.U32(static_cast<uint32_t>(impl.passes.size()));
    for (const Pass& pass : impl.passes) WritePass(b, pass);
    if (v >= 0x00010007) b.Bool(impl.softwareVP);
    if (v >= 0x00020000) {
        b.U32(static_cast<uint32_t>(impl.adapter.size()));
        for (const AdapterEntry& entry : impl.adapter) {
            b.Str(entry.generic);
            b.Str(entry.renderer);
            for (uint8_t value : entry.values) b.U8(value);
        }
    }
}

std::vector<uint8_t> FloatBytes(const std::vector<float>& values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes. The result is in machine order, as WriteEntry expects.
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

}  // namespace

std::vector<uint8_t> Write(const Shader& shader, uint32_t version, bool littleEndian) {
    // Versions below 0x00010010 have no byte-order flag, so a big-endian request is overridden
    // there and the file comes out little-endian.
    Bytes b(version, version >= 0x00010010 ? littleEndian : true);
    for (char c : {'k', 's', 'b', '\0'}) b.U8(static_cast<uint8_t>(c));
    b.LittleU32(version);
    if (version >= 0x00010010) b.U8(littleEndian ? 1 : 0);
    b.Str(shader.name);
    b.Str(shader.description);
    WriteUserData(b, shader.userData);
    // Globals go before attributes, each list with its own count; the two share one record layout,
    // so swapping them would still parse but mix up their roles.
    for (const auto* list : {&shader.globals, &shader.attributes}) {
        b.U32(static_cast<uint32_t>(list->size()));
        for (const Attribute& attribute : *list) WriteAttribute(b, attribute);
    }
    b.U32(static_cast<uint32_t>(shader.packings.size()));
    for (const Packing& packing : shader.packings) {
        b.Str(packing.name);
        b.Bool(packing.flag);
        b.U32(static_cast<uint32_t>(packing.entries.size()));
        // Each entry is seven words, 28 bytes, including the one called ignored, which still takes
        // its place.
        for (const PackingEntry& e : packing.entries)
            for (uint32_t value : {e.stream, e.ignored, e.input, e.type, e.tesselator, e.usage, e.usageIndex})
                b.U32(value);
    }
    b.U32(static_cast<uint32_t>(shader.implementations.size()));
    for (const Implementation& impl : shader.implementations) WriteImplementation(b, impl);
    if (version >= 0x00020002) b.U32(0);  // no output stream descriptors
    return b.out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Binary mode keeps bytes of value 10 from being changed into line ends on Windows; an
    // existing file is emptied first.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The register stays at the default 0xFFFFFFFF until a caller sets it, and the stride is 16
// however many values are given.
Entry FloatEntry(const std::string& key, uint32_t flags, std::vector<float> values) {
    Entry entry;
    entry.key = key;
    entry.flags = flags;
    entry.variable = key;
    entry.data = FloatBytes(values);
    entry.stride = 16;
    return entry;
}

// The code goes into extra and the data stays empty; the top four bits of the flags, 2 here, tell
// the kinds of entry apart.
Entry PredefinedEntry(const std::string& key, uint32_t code, uint32_t shaderRegister, uint32_t registerCount) {
    Entry entry;
    entry.key = key;
    entry.flags = 0x20000000u;
    entry.extra = code;
    entry.shaderRegister = shaderRegister;
    entry.registerCount = registerCount;
    entry.variable = key;
    entry.stride = 0;
    return entry;
}

Entry AttributeEntry(const std::string& key, uint32_t type, uint32_t shaderRegister, uint32_t registerCount) {
    Entry entry;
    entry.key = key;
    entry.flags = 0x30000000u | type;
    entry.shaderRegister = shaderRegister;
    entry.registerCount = registerCount;
    entry.variable = key;
    entry.stride = 0;
    return entry;
}

// The register count keeps its default of 1, which suits one vector of four floats.
Entry GlobalEntry(const std::string& key, uint32_t type, std::vector<float> values, uint32_t shaderRegister) {
    Entry entry = FloatEntry(key, 0x40000000u | type, std::move(values));
    entry.shaderRegister = shaderRegister;
    return entry;
}

Entry OperatorEntry(const std::string& key, uint32_t first, uint32_t second, uint32_t operation,
                    uint32_t shaderRegister, uint32_t registerCount) {
    Entry entry;
    entry.key = key;
    entry.flags = 0x50000000u;
    // Packs two 12-bit list positions and an 8-bit operation: 2, 3 and 0x10 give 0x002 | 0x3000 |
    // 0x10000000 = 0x10003002. Positions above 4095 lose their upper bits.
    entry.extra = (first & 0xFFF) | (second & 0xFFF) << 12 | operation << 24;
    entry.shaderRegister = shaderRegister;
    entry.registerCount = registerCount;
    entry.variable = key;
    entry.stride = 0;
    return entry;
}

Attribute FloatAttribute(const std::string& name, uint32_t type, std::vector<float> values) {
    Attribute attribute;
    attribute.name = name;
    attribute.type = type;
    for (float value : values) {
        uint32_t word = 0;
        // The float's bits are kept as a word, so 1.0f is stored as 0x3F800000 and U32 can later
        // write it in either order.
        std::memcpy(&word, &value, 4);
        attribute.value.push_back(word);
    }
    return attribute;
}

}  // namespace ksbgen
