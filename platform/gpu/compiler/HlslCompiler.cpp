// HLSL to the layer's program code: glslang's HLSL front end (Direct3D 9
// compatible samplers and semantics) to SPIR-V, SPIRV-Cross's reflection
// for the constant table, and SPIRV-Cross's GLSL with the device's
// conventions (ProgramConventions.h) and epilogues. Runs in the compile
// helper (helper/ShaderCompileHelper.cpp), never in the program that asked.
//
// Registers, as Direct3D 9's compiler assigns them:
// - only constants the program uses get registers (and appear in the table);
// - float scalars, vectors and matrices take c registers, int ones i
//   registers, bool ones b registers, samplers s registers;
// - a scalar or vector takes one register; a matrix one register per column
//   (the default column_major packing, class D3DXPC_MATRIX_COLUMNS) or per
//   row (row_major, D3DXPC_MATRIX_ROWS); an array that many per element;
// - an explicit `: register(c10)` (or b, i, s) places a constant; the others
//   take, in the order they are declared, the first free registers of their
//   set.
//
// Sections: [GLSLANG] front end; [REFLECT] registers; [GLSL] the program text.
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/gpu/compiler/HlslCompiler.h"

#include "platform/gpu/D3DX.h"
#include "platform/gpu/common/ProgramCode.h"
#include "platform/gpu/common/ProgramConventions.h"

namespace gpu::compiler {
namespace {

using detail::ProgramConstant;
using detail::ProgramInfo;
using detail::ProgramInput;
using detail::RegisterSet;

// [GLSLANG] --------------------------------------------------------------------
void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// #include through the caller's source of texts.
class Includer final : public glslang::TShader::Includer {
public:
    explicit Includer(IncludeSource* include) : include_(include) {}
    IncludeResult* includeLocal(const char* name, const char*, size_t) override {
        return Open(D3DXINC_LOCAL, name);
    }
    IncludeResult* includeSystem(const char* name, const char*, size_t) override {
        return Open(D3DXINC_SYSTEM, name);
    }
    void releaseInclude(IncludeResult* result) override {
        if (!result) return;
        delete static_cast<std::string*>(result->userData);
        delete result;
    }

private:
    IncludeResult* Open(D3DXINCLUDE_TYPE type, const char* name, size_t = 0) {
        if (!include_) return nullptr;
        auto* text = new std::string;
        if (!include_->Open(type, name, text)) {
            delete text;
            return nullptr;
        }
        return new IncludeResult(name, text->data(), text->size(), text);
    }
    IncludeSource* include_;
};

struct Profile {
    bool vertex = true;
    DWORD version = 0;
};

bool ParseProfile(const char* text, Profile* out) {
    if (!text) return false;
    static const struct {
        const char* name;
        bool vertex;
        DWORD major, minor;
    } kProfiles[] = {
        {"vs_1_1", true, 1, 1},  {"vs_2_0", true, 2, 0},  {"vs_2_a", true, 2, 1},
        {"vs_2_sw", true, 2, 0}, {"vs_3_0", true, 3, 0},  {"ps_1_1", false, 1, 1},
        {"ps_1_2", false, 1, 2}, {"ps_1_3", false, 1, 3}, {"ps_1_4", false, 1, 4},
        {"ps_2_0", false, 2, 0}, {"ps_2_a", false, 2, 1}, {"ps_2_b", false, 2, 1},
        {"ps_2_sw", false, 2, 0}, {"ps_3_0", false, 3, 0},
    };
    for (const auto& profile : kProfiles) {
        if (std::strcmp(profile.name, text) == 0) {
            out->vertex = profile.vertex;
            out->version = profile.vertex ? D3DVS_VERSION(profile.major, profile.minor)
                                          : D3DPS_VERSION(profile.major, profile.minor);
            return true;
        }
    }
    return false;
}

// A semantic such as "TEXCOORD3" or "SV_Target1" as usage and index; false
// for what no declaration usage names.
bool ParseSemantic(const char* text, uint32_t* usage, uint32_t* index, bool* position) {
    if (!text) return false;
    std::string name = text;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    *index = digits < name.size() ? static_cast<uint32_t>(std::stoul(name.substr(digits))) : 0;
    name.resize(digits);
    *position = false;
    static const struct {
        const char* name;
        uint32_t usage;
    } kNames[] = {{"POSITION", D3DDECLUSAGE_POSITION}, {"SV_POSITION", D3DDECLUSAGE_POSITION},
                  {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT}, {"BLENDINDICES", D3DDECLUSAGE_BLENDINDICES},
                  {"NORMAL", D3DDECLUSAGE_NORMAL}, {"PSIZE", D3DDECLUSAGE_PSIZE},
                  {"TEXCOORD", D3DDECLUSAGE_TEXCOORD}, {"TANGENT", D3DDECLUSAGE_TANGENT},
                  {"BINORMAL", D3DDECLUSAGE_BINORMAL}, {"TESSFACTOR", D3DDECLUSAGE_TESSFACTOR},
                  {"POSITIONT", D3DDECLUSAGE_POSITIONT}, {"COLOR", D3DDECLUSAGE_COLOR},
                  {"SV_TARGET", D3DDECLUSAGE_COLOR}, {"FOG", D3DDECLUSAGE_FOG},
                  {"DEPTH", D3DDECLUSAGE_DEPTH}, {"SAMPLE", D3DDECLUSAGE_SAMPLE}};
    for (const auto& entry : kNames) {
        if (name == entry.name) {
            *usage = entry.usage;
            *position = entry.usage == D3DDECLUSAGE_POSITION && *index == 0;
            return true;
        }
    }
    return false;
}

// Explicit registers written in the (preprocessed) source: name -> (set, index).
std::map<std::string, std::pair<char, uint32_t>> ExplicitRegisters(const std::string& source) {
    std::map<std::string, std::pair<char, uint32_t>> found;
    static const std::regex kRegister(
        R"((\w+)\s*(?:\[[^\]]*\])?\s*:\s*register\s*\(\s*([bcisBCIS])\s*(\d+)\s*\))");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), kRegister);
         it != std::sregex_iterator(); ++it) {
        const char set = static_cast<char>(std::tolower(static_cast<unsigned char>((*it)[2].str()[0])));
        found[(*it)[1].str()] = {set, static_cast<uint32_t>(std::stoul((*it)[3].str()))};
    }
    return found;
}

// Registers taken so far in one set.
class RegisterFile {
public:
    void Take(uint32_t first, uint32_t count) {
        for (uint32_t r = first; r < first + count; ++r) used_.insert(r);
    }
    uint32_t FirstFree(uint32_t count) const {
        for (uint32_t first = 0;; ++first) {
            bool free = true;
            for (uint32_t r = first; r < first + count && free; ++r) free = !used_.count(r);
            if (free) return first;
        }
    }

private:
    std::set<uint32_t> used_;
};

// [REFLECT] --------------------------------------------------------------------
struct Reflected {
    std::string error;
    std::vector<ProgramConstant> constants;
    uint32_t blockBytes = 0;
    std::vector<ProgramInput> inputs;
    bool positionParked = false;
    uint32_t colour0Components = 0;  // pixel programs: of COLOR0, 0 without one
    uint32_t fogComponents = 0;      // vertex programs below vs_3_0: of FOG, 0 without one
    std::vector<uint32_t> integerInputs;  // vertex programs: locations of int or uint inputs
};

// Below version 3.0 the device fogs after the pixel stage (ProgramConventions.h).
bool DeviceFogs(const Profile& profile) { return D3DSHADER_VERSION_MAJOR(profile.version) < 3; }

uint32_t VectorSize(spvc_compiler compiler, const spvc_reflected_resource& resource) {
    return spvc_type_get_vector_size(spvc_compiler_get_type_handle(compiler, resource.base_type_id));
}

// Where a name first stands as a whole word in the source: for a global,
// its declaration, which HLSL puts before every use.
size_t FirstMention(const std::string& source, const std::string& name) {
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    for (size_t at = source.find(name); at != std::string::npos; at = source.find(name, at + 1)) {
        const bool before = at > 0 && word(source[at - 1]);
        const bool after = at + name.size() < source.size() && word(source[at + name.size()]);
        if (!before && !after) return at;
    }
    return std::string::npos;
}

bool ReflectAndDecorate(spvc_compiler compiler, const Profile& profile, const std::string& source,
                        const std::map<std::string, std::pair<char, uint32_t>>& explicitRegisters,
                        Reflected* out) {
    spvc_resources resources = nullptr;
    spvc_compiler_create_shader_resources(compiler, &resources);
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    RegisterFile files[4];  // by RegisterSet

    // Numeric constants: the members of the global block.
    struct Pending {
        ProgramConstant constant;
        bool explicitlyPlaced = false;
    };
    std::vector<Pending> pending;
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (size_t b = 0; b < count; ++b) {
        spvc_compiler_set_decoration(compiler, list[b].id, SpvDecorationBinding,
                                     profile.vertex ? detail::kVertexConstantsBinding
                                                    : detail::kPixelConstantsBinding);
        spvc_type block = spvc_compiler_get_type_handle(compiler, list[b].base_type_id);
        size_t blockSize = 0;
        spvc_compiler_get_declared_struct_size(compiler, block, &blockSize);
        out->blockBytes = static_cast<uint32_t>(blockSize);
        const spvc_buffer_range* ranges = nullptr;
        size_t rangeCount = 0;
        spvc_compiler_get_active_buffer_ranges(compiler, list[b].id, &ranges, &rangeCount);
        std::set<unsigned> active;
        for (size_t r = 0; r < rangeCount; ++r) active.insert(ranges[r].index);
        const unsigned members = spvc_type_get_num_member_types(block);
        for (unsigned m = 0; m < members; ++m) {
            if (!active.count(m)) continue;
            spvc_type type = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(block, m));
            ProgramConstant c;
            c.name = spvc_compiler_get_member_name(compiler, list[b].base_type_id, m);
            const spvc_basetype base = spvc_type_get_basetype(type);
            if (base == SPVC_BASETYPE_STRUCT) {
                out->error = "constant " + c.name + ": structure constants are not supported";
                return false;
            }
            c.registerSet = base == SPVC_BASETYPE_FP32   ? RegisterSet::Float4
                            : base == SPVC_BASETYPE_INT32 ? RegisterSet::Int4
                                                          : RegisterSet::Bool;
            c.parameterType = base == SPVC_BASETYPE_FP32 ? D3DXPT_FLOAT
                              : base == SPVC_BASETYPE_INT32 ? D3DXPT_INT
                                                            : D3DXPT_BOOL;
            const unsigned vector = spvc_type_get_vector_size(type);
            const unsigned columns = spvc_type_get_columns(type);
            c.elements = spvc_type_get_num_array_dimensions(type) ? spvc_type_get_array_dimension(type, 0) : 1;
            unsigned offset = 0, matrixStride = 16, arrayStride = 16;
            spvc_compiler_type_struct_member_offset(compiler, block, m, &offset);
            if (c.elements > 1) spvc_compiler_type_struct_member_array_stride(compiler, block, m, &arrayStride);
            uint32_t perElement = 1;
            if (columns > 1) {
                spvc_compiler_type_struct_member_matrix_stride(compiler, block, m, &matrixStride);
                // glslang gives a HLSL RxC matrix R columns of C components,
                // and marks the default column_major packing row-major.
                const bool columnMajor =
                    spvc_compiler_has_member_decoration(compiler, list[b].base_type_id, m, SpvDecorationRowMajor);
                c.rows = columns;
                c.columns = vector;
                c.parameterClass = columnMajor ? D3DXPC_MATRIX_COLUMNS : D3DXPC_MATRIX_ROWS;
                perElement = columnMajor ? vector : columns;
                c.bytesPerRegister = 4 * (columnMajor ? columns : vector);
                c.blockStride = matrixStride;
                if (c.elements > 1 && arrayStride != perElement * matrixStride) {
                    out->error = "constant " + c.name + ": an array of matrices with unusual packing";
                    return false;
                }
            } else {
                c.rows = 1;
                c.columns = vector;
                c.parameterClass = vector == 1 ? D3DXPC_SCALAR : D3DXPC_VECTOR;
                c.bytesPerRegister = 4 * vector;
                c.blockStride = arrayStride;
            }
            c.registerCount = perElement * c.elements;
            c.blockOffset = offset;
            Pending item{c, false};
            auto it = explicitRegisters.find(c.name);
            static const char kSetLetters[] = {'b', 'i', 'c', 's'};
            if (it != explicitRegisters.end() && it->second.first == kSetLetters[static_cast<int>(c.registerSet)]) {
                item.constant.registerIndex = it->second.second;
                item.explicitlyPlaced = true;
                files[static_cast<int>(c.registerSet)].Take(it->second.second, c.registerCount);
            }
            pending.push_back(item);
        }
    }
    for (Pending& item : pending) {
        if (!item.explicitlyPlaced) {
            RegisterFile& file = files[static_cast<int>(item.constant.registerSet)];
            item.constant.registerIndex = file.FirstFree(item.constant.registerCount);
            file.Take(item.constant.registerIndex, item.constant.registerCount);
        }
        out->constants.push_back(item.constant);
    }

    // Samplers: explicit ones first, the others in order of declaration.
    // The reflection lists them in the order the program first uses them,
    // which is not the order the material that binds the stages declared.
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    std::vector<std::pair<size_t, bool>> samplers;
    for (size_t s = 0; s < count; ++s) {
        auto it = explicitRegisters.find(list[s].name);
        const bool placed = it != explicitRegisters.end() && it->second.first == 's';
        if (placed) files[3].Take(it->second.second, 1);
        samplers.push_back({s, placed});
    }
    std::stable_sort(samplers.begin(), samplers.end(), [&](const auto& a, const auto& b) {
        return FirstMention(source, list[a.first].name) < FirstMention(source, list[b.first].name);
    });
    for (auto [s, placed] : samplers) {
        ProgramConstant c;
        c.name = list[s].name;
        c.registerSet = RegisterSet::Sampler;
        c.parameterClass = D3DXPC_OBJECT;
        c.registerCount = 1;
        c.rows = c.columns = c.elements = 1;
        spvc_type type = spvc_compiler_get_type_handle(compiler, list[s].type_id);
        switch (spvc_type_get_image_dimension(type)) {
            case SpvDim1D: c.parameterType = D3DXPT_SAMPLER1D; c.samplerDimension = 1; break;
            case SpvDim3D: c.parameterType = D3DXPT_SAMPLER3D; c.samplerDimension = 3; break;
            case SpvDimCube: c.parameterType = D3DXPT_SAMPLERCUBE; c.samplerDimension = 4; break;
            default: c.parameterType = D3DXPT_SAMPLER2D; c.samplerDimension = 2; break;
        }
        if (placed) {
            c.registerIndex = explicitRegisters.at(c.name).second;
        } else {
            c.registerIndex = files[3].FirstFree(1);
            files[3].Take(c.registerIndex, 1);
        }
        if (c.registerIndex >= kSamplerCount) {
            out->error = "sampler " + c.name + ": register s" + std::to_string(c.registerIndex) + " is beyond s15";
            return false;
        }
        spvc_compiler_set_decoration(compiler, list[s].id, SpvDecorationBinding, c.registerIndex);
        out->constants.push_back(c);
    }

    // Inputs and outputs by semantic.
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
    uint32_t nextAttribute = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t usage = 0, index = 0;
        bool position = false;
        const char* semantic = spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationHlslSemanticGOOGLE);
        if (!ParseSemantic(semantic, &usage, &index, &position)) {
            out->error = std::string("input ") + list[i].name + ": unknown semantic " + (semantic ? semantic : "(none)");
            return false;
        }
        uint32_t location = 0;
        if (profile.vertex) {
            location = nextAttribute++;
            out->inputs.push_back(ProgramInput{usage, index, location});
            // Direct3D 9's input registers hold floats whatever the program
            // declares: an integer input reads them converted (WithEpilogue).
            const spvc_basetype base = spvc_type_get_basetype(spvc_compiler_get_type_handle(compiler, list[i].base_type_id));
            if (base == SPVC_BASETYPE_INT32 || base == SPVC_BASETYPE_UINT32) {
                spvc_compiler_set_name(compiler, list[i].id, ("fv_int_in" + std::to_string(location)).c_str());
                out->integerInputs.push_back(location);
            }
        } else {
            const int32_t varying = detail::VaryingLocation(usage, index);
            if (varying < 0) {
                out->error = std::string("input ") + list[i].name + ": semantic " + semantic + " cannot reach a pixel program";
                return false;
            }
            // The fog varying is the device's own below ps_3_0.
            if (usage == D3DDECLUSAGE_FOG && DeviceFogs(profile)) {
                out->error = std::string("input ") + list[i].name + ": FOG reaches ps_3_0 programs only";
                return false;
            }
            location = static_cast<uint32_t>(varying);
        }
        spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation, location);
    }
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t usage = 0, index = 0;
        bool position = false;
        const char* semantic = spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationHlslSemanticGOOGLE);
        if (!ParseSemantic(semantic, &usage, &index, &position)) {
            out->error = std::string("output ") + list[i].name + ": unknown semantic " + (semantic ? semantic : "(none)");
            return false;
        }
        uint32_t location = 0;
        if (!profile.vertex) {
            if (usage != D3DDECLUSAGE_COLOR || index >= kMaxRenderTargets) {
                out->error = std::string("output ") + list[i].name + ": a pixel program writes COLOR0-3 only";
                return false;
            }
            location = index;
            if (index == 0) {
                spvc_compiler_set_name(compiler, list[i].id, "fv_out_color0");
                out->colour0Components = VectorSize(compiler, list[i]);
            }
        } else if (position) {
            location = detail::kParkedPositionLocation;
            spvc_compiler_set_name(compiler, list[i].id, "fv_out_position");
            out->positionParked = true;
        } else if (usage == D3DDECLUSAGE_FOG && DeviceFogs(profile)) {
            location = detail::kParkedFogLocation;
            spvc_compiler_set_name(compiler, list[i].id, "fv_out_fog");
            out->fogComponents = VectorSize(compiler, list[i]);
        } else {
            const int32_t varying = detail::VaryingLocation(usage, index);
            if (varying < 0) {
                out->error = std::string("output ") + list[i].name + ": semantic " + semantic + " cannot reach a pixel program";
                return false;
            }
            location = static_cast<uint32_t>(varying);
        }
        spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation, location);
    }
    return true;
}

// [GLSL] -----------------------------------------------------------------------
// The device's conventions around the translated program: its main becomes
// fv_main, and a new main adds the half-pixel shift and, below vs_3_0, the
// fog varying (vertex programs), or the fog below ps_3_0 and the alpha test
// (pixel programs). A COLOR0 of fewer than four components becomes the
// program's own variable, and the target gets it as a float4: what the
// program did not write is 0, its alpha 1.
bool WithEpilogue(std::string* text, const Profile& profile, const Reflected& reflected, std::string* error) {
    std::string& glsl = *text;
    const size_t version = glsl.find('\n');
    std::string prologue = detail::SystemUniformBlock();
    if (profile.vertex && glsl.find("gl_PerVertex") == std::string::npos) {
        prologue = "out gl_PerVertex { vec4 gl_Position; };\n" + prologue;
    }
    const bool deviceFog = DeviceFogs(profile);
    const std::string fogVarying = "layout(location = " + std::to_string(detail::kFogLocation) + ") ";
    if (deviceFog) prologue += fogVarying + (profile.vertex ? "out" : "in") + " vec4 fv_fog;\n";
    std::string target = "fv_out_color0";
    std::string colour = "fv_out_color0";
    const uint32_t components = reflected.colour0Components;
    if (!profile.vertex && components >= 1 && components <= 3) {
        static const char* const kTypes[] = {"", "float", "vec2", "vec3"};
        static const char* const kPadding[] = {"", ", 0.0, 0.0, 1.0", ", 0.0, 1.0", ", 1.0"};
        const std::string declaration = std::string("layout(location = 0) out ") + kTypes[components] + " fv_out_color0;";
        const size_t at = glsl.find(declaration);
        if (at == std::string::npos) {
            *error = "GLSL translation: the COLOR0 output is not declared as expected";
            return false;
        }
        glsl.replace(at, declaration.size(),
                     std::string(kTypes[components]) + " fv_out_color0;\nlayout(location = 0) out vec4 fv_target0;");
        target = "fv_target0";
        colour = std::string("vec4(fv_out_color0") + kPadding[components] + ")";
    }
    // An integer input is the float attribute the device feeds, converted.
    std::string conversions;
    for (uint32_t location : reflected.integerInputs) {
        const std::string name = "fv_int_in" + std::to_string(location);
        const std::regex declaration("layout\\(location = " + std::to_string(location) + "\\) in ((i|u)vec([234])|int|uint) " +
                                     name + ";");
        std::smatch match;
        if (!std::regex_search(glsl, match, declaration)) {
            *error = "GLSL translation: an integer input is not declared as expected";
            return false;
        }
        const std::string type = match[1].str();
        const std::string floatType = match[3].matched ? "vec" + match[3].str() : "float";
        const std::string attribute = "fv_attribute" + std::to_string(location);
        glsl.replace(match.position(0), match.length(0),
                     "layout(location = " + std::to_string(location) + ") in " + floatType + " " + attribute +
                         ";\n" + type + " " + name + ";");
        conversions += "    " + name + " = " + type + "(" + attribute + ");\n";
    }
    // The parked outputs become the program's own variables: main copies
    // them into gl_Position and fv_fog, and as outputs they were one more
    // varying that every vertex carried on to no pixel program.
    if (profile.vertex) {
        for (const char* parked : {"fv_out_position", "fv_out_fog"}) {
            const std::regex declaration("layout\\(location = [0-9]+\\) out (vec[234]|float) " + std::string(parked) + ";");
            std::smatch match;
            if (std::regex_search(glsl, match, declaration))
                glsl.replace(match.position(0), match.length(0), match[1].str() + " " + parked + ";");
        }
    }
    glsl.insert(version + 1, prologue);
    const size_t main = glsl.rfind("void main()");
    glsl.replace(main, 11, "void fv_main()");
    glsl += "void main()\n{\n" + conversions + "    fv_main();\n";
    if (profile.vertex) {
        if (reflected.positionParked) glsl += "    gl_Position = fv_out_position;\n";
        if (deviceFog) {
            // A program that writes no FOG is fogged through and through, as
            // Direct3D 9 does it; table fog takes the depth, z / w.
            const std::string fog = reflected.fogComponents == 0   ? "0.0"
                                    : reflected.fogComponents == 1 ? "clamp(fv_out_fog, 0.0, 1.0)"
                                                                   : "clamp(fv_out_fog.x, 0.0, 1.0)";
            glsl += "    fv_fog = vec4(" + fog + ", gl_Position.z, gl_Position.w, 0.0);\n";
        }
        glsl += "    gl_Position.xy += fv_pixelOffset.xy * gl_Position.w;\n";
    } else if (components > 0) {
        glsl += "    vec4 colour = " + colour + ";\n";
        if (deviceFog) glsl += "    colour.rgb = mix(fv_fogColor.rgb, colour.rgb, fv_fogFactor(fv_fog));\n";
        glsl += "    if (!fv_compare(uint(fv_alphaTest.x), colour.a, fv_alphaTest.y)) discard;\n";
        glsl += "    " + target + " = colour;\n";
    }
    glsl += "}\n";
    return true;
}

// SPIRV-Cross wraps every load of a row-major matrix from the constant block
// in spvWorkaroundRowMajor (a workaround for drivers that ignore row_major)
// and declares the wrapper for the matrix type alone. A whole array of
// matrices is loaded through it as well (a bone palette handed to a
// function, as the material fragments hand theirs), and no overload takes
// an array, so the driver refuses the program: each matrix array of the
// block gets the wrapper's array overload, declared before the first
// wrapper. The block and its register layout stay as they are.
void DeclareArrayWrappers(std::string* glsl, const std::vector<ProgramConstant>& constants) {
    const size_t first = glsl->find("spvWorkaroundRowMajor(");
    if (first == std::string::npos) return;
    const size_t line = glsl->rfind('\n', first) + 1;  // npos + 1 is the start
    std::set<std::string> declared;
    std::string overloads;
    for (const ProgramConstant& c : constants) {
        const bool matrix = c.parameterClass == D3DXPC_MATRIX_ROWS || c.parameterClass == D3DXPC_MATRIX_COLUMNS;
        if (!matrix || c.registerSet != RegisterSet::Float4 || c.elements < 2) continue;
        const std::string type = "mat" + std::to_string(c.rows) + "x" + std::to_string(c.columns);
        const std::string count = "[" + std::to_string(c.elements) + "]";
        const std::string declaration =
            type + count + " spvWorkaroundRowMajor(" + type + " wrap" + count + ") { return wrap; }\n";
        if (!declared.insert(declaration).second || glsl->find(declaration) != std::string::npos) continue;
        overloads += declaration;
    }
    glsl->insert(line, overloads);
}

// SPIRV-Cross also declares the single-matrix wrapper once per SPIR-V type
// that stands for the matrix: a matrix array handed to a function and a
// lone matrix of the same block are two such types of one GLSL type, so the
// wrapper comes twice and the driver refuses the program. Only the first
// of identical wrapper lines stays.
void DropRepeatedWrappers(std::string* glsl) {
    std::set<std::string> seen;
    std::string kept;
    kept.reserve(glsl->size());
    size_t start = 0;
    while (start < glsl->size()) {
        size_t end = glsl->find('\n', start);
        end = end == std::string::npos ? glsl->size() : end + 1;
        const std::string line = glsl->substr(start, end - start);
        const bool wrapper = line.find(" spvWorkaroundRowMajor(") != std::string::npos &&
                             line.find("{ return wrap; }") != std::string::npos;
        if (!wrapper || seen.insert(line).second) kept += line;
        start = end;
    }
    glsl->swap(kept);
}

detail::CompileReply Fail(const std::string& message) {
    detail::CompileReply reply;
    reply.result = static_cast<uint32_t>(E_FAIL);
    reply.messages = message;
    return reply;
}

// Effect texts are read by the layer itself (d3dx/Effect*.cpp) after
// glslang's preprocessor expanded their macros and includes; the text
// comes back as the reply's code.
detail::CompileReply PreprocessHlsl(const detail::CompileRequest& request, IncludeSource* include) {
    InitialiseOnce();
    std::string preamble;
    for (const auto& [name, definition] : request.macros) preamble += "#define " + name + " " + definition + "\n";
    const std::string& text = request.source;
    const char* strings[] = {text.c_str()};
    const int lengths[] = {static_cast<int>(text.size())};
    const char* names[] = {"source"};
    glslang::TShader hlsl(EShLangVertex);
    hlsl.setStringsWithLengthsAndNames(strings, lengths, names, 1);
    hlsl.setPreamble(preamble.c_str());
    hlsl.setEnvInput(glslang::EShSourceHlsl, EShLangVertex, glslang::EShClientVulkan, 100);
    hlsl.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    hlsl.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    const auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible);
    Includer includer(include);
    std::string preprocessed;
    if (!hlsl.preprocess(GetDefaultResources(), 100, ENoProfile, false, false, messages, &preprocessed, includer))
        return Fail(hlsl.getInfoLog());
    detail::CompileReply reply;
    reply.result = static_cast<uint32_t>(D3D_OK);
    reply.code.assign(preprocessed.begin(), preprocessed.end());
    return reply;
}

}  // namespace

detail::CompileReply CompileHlsl(const detail::CompileRequest& request, IncludeSource* include) {
    if (request.profile == kPreprocessProfile) return PreprocessHlsl(request, include);
    const std::string& function = request.entryPoint;
    if (!std::regex_match(function, std::regex("[A-Za-z_][A-Za-z0-9_]*"))) {
        return Fail("no source, or an entry point that is not a name");
    }
    Profile profile;
    if (!ParseProfile(request.profile.c_str(), &profile)) {
        return Fail("unknown profile " + (request.profile.empty() ? std::string("(none)") : request.profile));
    }
    InitialiseOnce();
    const EShLanguage stage = profile.vertex ? EShLangVertex : EShLangFragment;
    std::string preamble;
    for (const auto& [name, definition] : request.macros) preamble += "#define " + name + " " + definition + "\n";
    const std::string& text = request.source;
    const char* strings[] = {text.c_str()};
    const int lengths[] = {static_cast<int>(text.size())};
    const char* names[] = {"source"};
    glslang::TShader hlsl(stage);
    hlsl.setStringsWithLengthsAndNames(strings, lengths, names, 1);
    hlsl.setPreamble(preamble.c_str());
    hlsl.setEntryPoint(function.c_str());
    hlsl.setSourceEntryPoint(function.c_str());
    hlsl.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    hlsl.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    hlsl.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    hlsl.setEnvTargetHlslFunctionality1();
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl |
                                                   EShMsgHlslDX9Compatible | EShMsgHlslOffsets);
    Includer includer(include);
    std::string preprocessed;
    if (!hlsl.preprocess(GetDefaultResources(), 100, ENoProfile, false, false, messages, &preprocessed, includer) ||
        !hlsl.parse(GetDefaultResources(), 100, false, messages, includer)) {
        return Fail(hlsl.getInfoLog());
    }
    // glslang accepts a program without its entry point and makes nothing.
    if (!std::regex_search(preprocessed, std::regex(std::string("\\b") + function + "\\s*\\("))) {
        return Fail("entry point " + function + " not found");
    }
    glslang::TProgram program;
    program.addShader(&hlsl);
    if (!program.link(messages)) return Fail(program.getInfoLog());
    std::vector<unsigned> spirv;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv);

    spvc_context context = nullptr;
    spvc_context_create(&context);
    struct ContextGuard {
        spvc_context context;
        ~ContextGuard() { spvc_context_destroy(context); }
    } guard{context};
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    if (spvc_context_parse_spirv(context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS) {
        return Fail(std::string("SPIR-V translation failed: ") + spvc_context_get_last_error_string(context));
    }
    Reflected reflected;
    if (!ReflectAndDecorate(compiler, profile, preprocessed, ExplicitRegisters(preprocessed), &reflected)) {
        return Fail(reflected.error);
    }
    spvc_compiler_options options = nullptr;
    spvc_compiler_create_compiler_options(compiler, &options);
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_TRUE);
    spvc_compiler_install_compiler_options(compiler, options);
    const char* glsl = nullptr;
    if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS) {
        return Fail(std::string("GLSL translation failed: ") + spvc_context_get_last_error_string(context));
    }

    ProgramInfo info;
    info.version = profile.version;
    info.vertex = profile.vertex;
    info.profile = request.profile;
    info.entryPoint = function;
    info.glsl = glsl;
    DropRepeatedWrappers(&info.glsl);
    DeclareArrayWrappers(&info.glsl, reflected.constants);
    std::string error;
    if (!WithEpilogue(&info.glsl, profile, reflected, &error)) return Fail(error);
    info.blockBytes = reflected.blockBytes;
    info.constants = std::move(reflected.constants);
    info.inputs = std::move(reflected.inputs);
    detail::CompileReply reply;
    reply.result = static_cast<uint32_t>(D3D_OK);
    reply.code = detail::WriteProgramCode(info);
    return reply;
}

}  // namespace gpu::compiler


