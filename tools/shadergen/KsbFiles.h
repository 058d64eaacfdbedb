// Binary shader files (".KSB") written from a plain description, in the
// layout of any version from 0x00010000 to 0x00030012 and either byte
// order, through a byte writer of the tool's own (the engine only reads
// them). The engine's tests and fv_shadergen --ksb make their files here;
// Demo* are the three shaders the tool writes (a lit one with two
// implementations, a blended big-endian one, an old-version one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ksbgen {

struct Entry {
    std::string key;
    uint32_t flags = 0;
    uint32_t extra = 0;
    uint32_t shaderRegister = 0xFFFFFFFF;
    uint32_t registerCount = 1;
    std::string variable;
    uint32_t stride = 4;
    std::vector<uint8_t> data;  // machine order; swapped by component when written
    // The size written before the stride (the block's count follows it);
    // -1 writes the data's size.
    int64_t declaredSize = -1;
};

struct Map {
    std::string name;
    uint32_t programType = 6;
    std::vector<Entry> lists[7];  // generic, then platform bits 0x02, 0x08, 0x10, 0x20, 0x40, 0x80
};

struct State {
    uint32_t flags = 0;
    uint32_t state = 0;
    uint32_t value = 0;
    std::string map;
};

struct Group {
    bool present = false;
    std::vector<State> states;
};

struct Block {
    std::string name;
    Map map;
};

struct UserData {
    bool present = false;
    std::vector<Block> blocks;
};

struct Attribute {
    std::string name;
    std::string description;
    uint32_t flags = 0;
    uint32_t type = 0;
    std::vector<uint32_t> value, low, high;  // words (floats as bits)
    std::string text;
    uint32_t slot = 0;
    uint32_t elementCount = 0, elementType = 4, elementSize = 4;
};

struct Program {
    std::string file, entry, target;
};

struct Stage {
    std::string name;
    uint32_t stage = 0;
    uint32_t textureFlags = 0;
    Group stageStates, samplerStates;
    bool useTransform = false;
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t transformFlags = 0;
    std::string globalName;
    uint32_t objectFlags = 0;
};

struct Texture {
    std::string name;
    uint32_t stage = 0;
    uint32_t textureFlags = 0;
    uint16_t objectFlags = 0;
};

struct Pass {
    std::string name;
    UserData userData;
    Group renderStates;
    Program programs[8][6];  // platform slot x program kind
    std::vector<Map> maps[6];
    bool softwareVP = false;
    uint32_t further[3] = {1, 1, 1};
    std::vector<Stage> stages;
    std::vector<Texture> textures;
    std::vector<std::string> outputs;
    uint8_t outputFlag = 0;
};

struct Requirements {
    uint32_t vertex = 0, geometry = 0, pixel = 0, versionA = 0, versionB = 0, user = 0, platform = 0;
    bool engineRenderState = false, engineLightState = false;
    uint32_t bones = 0, btMethod = 0, valueC = 0, valueD = 0, btSource = 0xFFFF;
    bool softwareAcceptable = false, softwareRequired = false;
};

struct AdapterEntry {
    std::string generic, renderer;
    uint8_t values[4] = {};
};

struct Implementation {
    std::string name, description, className;
    uint32_t index = 0;
    uint32_t hasRequirements = 1;  // 1: the record follows
    Requirements requirements;
    UserData userData;
    std::string packing;
    Group renderStates;
    std::vector<Map> maps[6];
    std::vector<Pass> passes;
    bool softwareVP = false;
    std::vector<AdapterEntry> adapter;
};

struct PackingEntry {
    uint32_t stream = 0, ignored = 0, input = 0, type = 2, tesselator = 0, usage = 0, usageIndex = 0;
};

struct Packing {
    std::string name;
    bool flag = false;
    std::vector<PackingEntry> entries;
};

struct Shader {
    std::string name, description;
    UserData userData;
    std::vector<Attribute> globals, attributes;
    std::vector<Packing> packings;
    std::vector<Implementation> implementations;
};

// The file's bytes; "ksb" and 0, the version (always little-endian), the
// byte-order flag from 0x00010010, then the records in that version's layout.
std::vector<uint8_t> Write(const Shader& shader, uint32_t version, bool littleEndian);
// False when the file cannot be written whole.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Entry helpers: a float vector constant, a predefined, an attribute, a
// global and an operator entry.
Entry FloatEntry(const std::string& key, uint32_t flags, std::vector<float> values);
Entry PredefinedEntry(const std::string& key, uint32_t code, uint32_t shaderRegister, uint32_t registerCount);
Entry AttributeEntry(const std::string& key, uint32_t type, uint32_t shaderRegister, uint32_t registerCount);
Entry GlobalEntry(const std::string& key, uint32_t type, std::vector<float> values, uint32_t shaderRegister);
Entry OperatorEntry(const std::string& key, uint32_t first, uint32_t second, uint32_t operation,
                    uint32_t shaderRegister, uint32_t registerCount);
Attribute FloatAttribute(const std::string& name, uint32_t type, std::vector<float> values);

// The demo shaders of fv_shadergen --ksb, with the program files they name
// (written beside them by the tool): Lit (0x00030012, two implementations),
// Blend (0x00020001, big-endian) and Old (0x00010001).
Shader DemoLit();
Shader DemoBlend();
Shader DemoOld();
struct ProgramFile {
    std::string name;
    std::string text;  // HLSL source
    bool compilePixel = false;  // compiled into a ".pso" by the tool
};
std::vector<ProgramFile> DemoProgramFiles();

// Writes Lit.ksb (0x00030012), Blend.ksb (0x00020001, big-endian),
// Old.ksb (0x00010001) and their program files into the folder (made when
// missing), KsbFlat.hlsl also compiled into KsbFlat.pso; with `damaged`
// also Cut.ksb, the first half of Lit.ksb. The paths written are appended.
// The fuzzer's seeds: the demo shaders in several versions and both byte
// orders, and damaged forms (cut short, another magic, a newer version, a
// length past the end).
std::vector<std::vector<uint8_t>> SeedFiles();

bool WriteDemoFolder(const std::string& folder, bool damaged, std::vector<std::string>* written, std::string* error);

}  // namespace ksbgen
