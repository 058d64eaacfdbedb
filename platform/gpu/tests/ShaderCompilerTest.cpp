// HLSL through the layer's compiler: constant tables against registers
// worked out by hand, compiler errors, macros and includes.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "platform/gpu/D3DX.h"
#include "platform/gpu/common/ProgramCode.h"

namespace {

using namespace gpu;

// What the table must say of one constant. `index` and `count` are in registers of `set`, while
// `elements` is the array length: Palette[2] with 3 rows has 2 elements but takes 6 registers.
struct Expected {
    const char* name;
    D3DXREGISTER_SET set;
    UINT index, count;
    D3DXPARAMETER_CLASS parameterClass;
    UINT rows, columns, elements;
};

// A program and its complete constant table: the test compares the number of constants too, so one
// that the program declares but does not use must be left out of the list.
struct Snippet {
    const char* title;
    const char* profile;
    const char* source;
    std::vector<Expected> constants;  // in the table's order
};

// Compiles the entry point "main" and returns its table, or an empty reference on failure.
// `messages` is written only when the compiler hands back an error buffer, so a caller that reuses
// the string must clear it first.
Ref<ID3DXConstantTable> Compile(const char* source, const char* profile, std::string* messages,
                                const D3DXMACRO* macros = nullptr, ID3DXInclude* include = nullptr) {
    Ref<ID3DXBuffer> code, errors;
    Ref<ID3DXConstantTable> table;
    const HRESULT result = D3DXCompileShader(source, static_cast<UINT>(std::strlen(source)), macros, include,
                                             "main", profile, 0, code.Out(), errors.Out(), table.Out());
    // Comes before the check of the result so that a failed compile still delivers its reason. The
    // text is copied, because the buffer is released on return.
    if (errors) *messages = static_cast<const char*>(errors->GetBufferPointer());
    if (FAILED(result)) return {};
    // The code is dropped here, so the returned table must stay usable without it.
    EXPECT_TRUE(code);
    return table;
}

TEST(ShaderCompiler, ConstantTablesPlaceRegistersAsDirect3DDoes) {
    // Registers are given out in order of declaration. In the first program Unused takes none, so
    // Tint follows the four columns of WorldViewProj at c4. In the third, A holds c2 and B takes
    // c0; C needs three in a row, which c1 alone cannot give, so it starts at c3. Samplers, bools
    // and ints are each counted from 0 in a set of their own, which is why Lit, Steps and Colour
    // all have index 0.
    const Snippet snippets[] = {
        {"used constants only, in order of declaration", "vs_2_0",
         "float4x4 WorldViewProj; float4 Unused; float4 Tint; float Scale;\n"
         "float4 main(float4 p : POSITION) : POSITION { return mul(p, WorldViewProj) * Tint * Scale; }",
         {{"WorldViewProj", D3DXRS_FLOAT4, 0, 4, D3DXPC_MATRIX_COLUMNS, 4, 4, 1},
          {"Tint", D3DXRS_FLOAT4, 4, 1, D3DXPC_VECTOR, 1, 4, 1},
          {"Scale", D3DXRS_FLOAT4, 5, 1, D3DXPC_SCALAR, 1, 1, 1}}},
        {"column-major 4x3 takes three registers, row-major arrays a register per row", "vs_3_0",
         "float4x3 Bone; row_major float3x4 Palette[2];\n"
         "float4 main(float4 p : POSITION) : POSITION { return float4(mul(p, Bone), 1) + mul(Palette[1], p).xyzz; }",
         {{"Bone", D3DXRS_FLOAT4, 0, 3, D3DXPC_MATRIX_COLUMNS, 4, 3, 1},
          {"Palette", D3DXRS_FLOAT4, 3, 6, D3DXPC_MATRIX_ROWS, 3, 4, 2}}},
        {"explicit registers stay; the others fill around them", "ps_2_0",
         "float4 A : register(c2); float4 B; float4 C[3]; sampler2D S : register(s3); sampler2D T;\n"
         "float4 main(float2 uv : TEXCOORD0) : COLOR { return A * B * C[2] * tex2D(S, uv) * tex2D(T, uv); }",
         {{"A", D3DXRS_FLOAT4, 2, 1, D3DXPC_VECTOR, 1, 4, 1},
          {"B", D3DXRS_FLOAT4, 0, 1, D3DXPC_VECTOR, 1, 4, 1},
          {"C", D3DXRS_FLOAT4, 3, 3, D3DXPC_VECTOR, 1, 4, 3},
          {"S", D3DXRS_SAMPLER, 3, 1, D3DXPC_OBJECT, 1, 1, 1},
          {"T", D3DXRS_SAMPLER, 0, 1, D3DXPC_OBJECT, 1, 1, 1}}},
        // The stages a material binds follow its declarations, whatever
        // order its program first samples them in.
        {"samplers take registers in order of declaration, not of first use", "ps_3_0",
         "samplerCUBE A; sampler2D B; sampler2D C;\n"
         "void Sample(sampler2D s, float2 uv, out float4 c) { c = tex2D(s, uv); }\n"
         "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
         "    float4 c, b; Sample(C, uv, c); Sample(B, uv, b); return c * b * texCUBE(A, uv.xyy); }",
         {{"A", D3DXRS_SAMPLER, 0, 1, D3DXPC_OBJECT, 1, 1, 1},
          {"B", D3DXRS_SAMPLER, 1, 1, D3DXPC_OBJECT, 1, 1, 1},
          {"C", D3DXRS_SAMPLER, 2, 1, D3DXPC_OBJECT, 1, 1, 1}}},
        {"bool and int constants take b and i registers", "ps_3_0",
         "bool Lit; int Steps; float4 Colour;\n"
         "float4 main() : COLOR { float4 c = Colour; for (int i = 0; i < Steps; ++i) c *= 0.5; return Lit ? c : 0; }",
         {{"Lit", D3DXRS_BOOL, 0, 1, D3DXPC_SCALAR, 1, 1, 1},
          {"Steps", D3DXRS_INT4, 0, 1, D3DXPC_SCALAR, 1, 1, 1},
          {"Colour", D3DXRS_FLOAT4, 0, 1, D3DXPC_VECTOR, 1, 4, 1}}},
    };
    for (const Snippet& snippet : snippets) {
        SCOPED_TRACE(snippet.title);
        std::string messages;
        Ref<ID3DXConstantTable> table = Compile(snippet.source, snippet.profile, &messages);
        ASSERT_TRUE(table) << messages;
        D3DXCONSTANTTABLE_DESC tableDesc;
        table->GetDesc(&tableDesc);
        // An exact count catches constants that should not be there, which the lookups by name
        // below would miss.
        ASSERT_EQ(tableDesc.Constants, snippet.constants.size());
        for (size_t i = 0; i < snippet.constants.size(); ++i) {
            const Expected& e = snippet.constants[i];
            SCOPED_TRACE(e.name);
            D3DXHANDLE handle = table->GetConstantByName(nullptr, e.name);
            ASSERT_NE(handle, nullptr);
            // The same handle by name and by position proves the order of the table, not just its
            // contents.
            EXPECT_EQ(handle, table->GetConstant(nullptr, static_cast<UINT>(i)));
            D3DXCONSTANT_DESC desc;
            // Goes in as the room in `desc`, one description, and so must be set before the call.
            UINT count = 1;
            ASSERT_EQ(table->GetConstantDesc(handle, &desc, &count), D3D_OK);
            EXPECT_EQ(desc.RegisterSet, e.set);
            EXPECT_EQ(desc.RegisterIndex, e.index);
            EXPECT_EQ(desc.RegisterCount, e.count);
            EXPECT_EQ(desc.Class, e.parameterClass);
            EXPECT_EQ(desc.Rows, e.rows);
            EXPECT_EQ(desc.Columns, e.columns);
            EXPECT_EQ(desc.Elements, e.elements);
        }
    }
}

TEST(ShaderCompiler, ArrayElementsAndCodeCarryTheirTable) {
    std::string messages;
    Ref<ID3DXBuffer> code, errors;
    Ref<ID3DXConstantTable> table;
    // The index is known only when the program runs, so no element of the array can be left out.
    const char* source = "float4 Lights[4]; float4 main(int i : BLENDINDICES) : POSITION { return Lights[i]; }";
    // A length of 0 is given here, unlike in Compile, so the end of the text has to be found from
    // its terminator.
    ASSERT_EQ(D3DXCompileShader(source, 0, nullptr, nullptr, "main", "vs_3_0", 0, code.Out(), errors.Out(), table.Out()),
              D3D_OK);
    // Elements count from 0, so this is Lights[2]. The array starts at c0 and each float4 takes
    // one register, which puts the element at c2 with a count of 1.
    D3DXHANDLE third = table->GetConstantElement(table->GetConstantByName(nullptr, "Lights"), 2);
    D3DXCONSTANT_DESC desc;
    UINT count = 1;
    ASSERT_EQ(table->GetConstantDesc(third, &desc, &count), D3D_OK);
    EXPECT_EQ(desc.RegisterIndex, 2u);
    EXPECT_EQ(desc.RegisterCount, 1u);
    EXPECT_EQ(D3DXGetShaderVersion(static_cast<const DWORD*>(code->GetBufferPointer())), D3DVS_VERSION(3, 0));
    Ref<ID3DXConstantTable> again;
    // Only the code goes in, so the table must travel inside it; `table` from the compile plays no
    // part.
    ASSERT_EQ(D3DXGetShaderConstantTable(static_cast<const DWORD*>(code->GetBufferPointer()), again.Out()), D3D_OK);
    EXPECT_NE(again->GetConstantByName(nullptr, "Lights"), nullptr);
}

TEST(ShaderCompiler, BrokenProgramsFailWithTheCompilersWords) {
    const struct {
        const char* title;
        const char* source;
        const char* profile;
        const char* words;
    } cases[] = {
        {"undeclared name", "float4 main() : COLOR { return Missing; }", "ps_2_0", "Missing"},
        {"syntax", "float4 main( : COLOR {", "ps_2_0", "ERROR"},
        {"unknown profile", "float4 main() : COLOR { return 1; }", "gs_4_0", "profile"},
        {"no entry point", "float4 other() : COLOR { return 1; }", "ps_2_0", "main"},
        {"fog read below ps_3_0, where it is the device's",
         "float4 main(float f : FOG) : COLOR { return f; }", "ps_2_0", "FOG reaches ps_3_0 programs only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::string messages;
        EXPECT_FALSE(Compile(c.source, c.profile, &messages));
        // Also fails when the compiler gives no reason at all, since `messages` then stays empty.
        EXPECT_NE(messages.find(c.words), std::string::npos) << messages;
    }
    Ref<ID3DXBuffer> code, errors;
    // Assembly text is refused as a whole, with an error code of its own and a message that
    // mentions HLSL.
    EXPECT_EQ(D3DXAssembleShader("ps_2_0\nmov oC0, c0\n", 18, nullptr, nullptr, 0, code.Out(), errors.Out()),
              D3DERR_UNSUPPORTEDBYLAYER);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("HLSL"), std::string::npos);
}

// Serves one header from memory and counts its calls, so that a test can check that each
// successful Open is matched by a Close.
class MemoryInclude : public ID3DXInclude {
public:
    HRESULT Open(D3DXINCLUDE_TYPE, const char* name, const void*, const void** data, UINT* bytes) override {
        // Returns before counting: a refused name hands out no data and so has nothing to close.
        if (std::string(name) != "tint.h") return E_FAIL;
        // Static, because the caller reads the text through the pointer after Open has returned.
        static const char kText[] = "float4 Tint;\n#define SCALE(x) (x * 2)\n";
        *data = kText;
        *bytes = sizeof kText - 1;
        ++opened;
        return D3D_OK;
    }
    HRESULT Close(const void*) override {
        ++closed;
        return D3D_OK;
    }
    int opened = 0, closed = 0;
};

TEST(ShaderCompiler, MacrosAndIncludesReachTheProgram) {
    MemoryInclude include;
    // The pair of null pointers ends the list; the array is passed without a length.
    const D3DXMACRO macros[] = {{"USE_TINT", "1"}, {nullptr, nullptr}};
    std::string messages;
    // Each part has to arrive for this to compile: without USE_TINT there is no main, and without
    // the header neither Tint nor SCALE is known. SCALE(Tint) expands to (Tint * 2).
    Ref<ID3DXConstantTable> table = Compile(
        "#include \"tint.h\"\n#if USE_TINT\nfloat4 main() : COLOR { return SCALE(Tint); }\n#endif\n", "ps_2_0",
        &messages, macros, &include);
    ASSERT_TRUE(table) << messages;
    EXPECT_NE(table->GetConstantByName(nullptr, "Tint"), nullptr);
    // At least one, not exactly one: the compiler may read the header more than once, as long as
    // it closes it as often.
    EXPECT_GE(include.opened, 1);
    EXPECT_EQ(include.opened, include.closed);
    // MemoryInclude refuses this name, and that refusal must fail the compile even though main
    // itself does not need the header.
    EXPECT_FALSE(Compile("#include \"missing.h\"\nfloat4 main() : COLOR { return 1; }", "ps_2_0", &messages,
                         nullptr, &include));
}

// The position and, below vs_3_0, the fog a vertex program writes are
// parked in variables of its own that the device's main copies on: left as
// outputs they would be varyings no pixel program reads, carried by every
// vertex.
TEST(ShaderCompiler, ParkedPositionAndFogAreNoVaryings) {
    // `fog` says whether the program's fog must be parked. It is true for the vs_2_0 program,
    // which writes FOG, and false for the vs_3_0 one, which does not.
    struct Case {
        const char* profile;
        const char* source;
        bool fog;
    };
    const Case cases[] = {
        {"vs_3_0", "float4x4 M;\nfloat4 main(float4 p : POSITION) : POSITION { return mul(p, M); }", false},
        {"vs_2_0",
         "float4x4 M;\nstruct Out { float4 p : POSITION; float4 c : COLOR0; float f : FOG; };\n"
         "Out main(float4 p : POSITION) { Out o; o.p = mul(p, M); o.c = p; o.f = p.z; return o; }",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        Ref<ID3DXBuffer> code, errors;
        // No table is asked for, so the last argument is null; the test needs only the code.
        ASSERT_EQ(D3DXCompileShader(c.source, static_cast<UINT>(std::strlen(c.source)), nullptr, nullptr, "main",
                                    c.profile, 0, code.Out(), errors.Out(), nullptr),
                  D3D_OK);
        detail::ProgramInfo info;
        // The code buffer is a container from which the generated GLSL is read back, and the
        // checks below search that text.
        ASSERT_TRUE(detail::ReadProgramCode(code->GetBufferPointer(), code->GetBufferSize(), &info));
        const std::string& glsl = info.glsl;
        EXPECT_FALSE(std::regex_search(glsl, std::regex("out [a-z0-9]+ fv_out_(position|fog);"))) << glsl;
        // The newline before the type matters: it shows a plain global declaration, since an `out`
        // in front of it would break the match.
        EXPECT_NE(glsl.find("\nvec4 fv_out_position;"), std::string::npos) << glsl;
        EXPECT_NE(glsl.find("gl_Position = fv_out_position;"), std::string::npos) << glsl;
        // Comparing with c.fog checks both ways: the fog variable must be present in the vs_2_0
        // program and absent from the vs_3_0 one.
        EXPECT_EQ(glsl.find("fv_out_fog;") != std::string::npos, c.fog) << glsl;
        EXPECT_EQ(glsl.find("fv_fog = vec4(clamp(fv_out_fog") != std::string::npos, c.fog) << glsl;
    }
}

// glslang crashes on some damaged texts; the compile runs in the helper,
// so a crash fails that compile with a reason, and the next compile gets
// a new helper.
TEST(ShaderCompileHelper, ADamagedTextThatCrashesTheCompilerFailsAndTheNextCompileWorks) {
    const char* const kGood = "float4 Tint; float4 main() : COLOR { return Tint; }";
    const char* const kDamaged[] = {"void u u[", "void u u["};  // twice: each crash is one failed compile
    // Each damaged text is followed by a good one, so the second crash happens in a helper that
    // was started after the first.
    for (const char* damaged : kDamaged) {
        SCOPED_TRACE(damaged);
        std::string messages;
        EXPECT_FALSE(Compile(damaged, "ps_2_0", &messages));
        // How it ended: a signal, or a sanitizer's exit with its summary.
        EXPECT_NE(messages.find("the shader compiler failed on this program (it "), std::string::npos) << messages;
        // Compile leaves the string alone when there are no messages, so without this a failure
        // below could print the words of the crash.
        messages.clear();
        Ref<ID3DXConstantTable> table = Compile(kGood, "ps_2_0", &messages);
        ASSERT_TRUE(table) << messages;
        EXPECT_NE(table->GetConstantByName(nullptr, "Tint"), nullptr);
    }
}

// A helper named that is not there fails each compile, naming the path;
// with the setting cleared the helper of the build is found again.
TEST(ShaderCompileHelper, AMissingHelperIsAFailedCompileThatSaysWhereItLooked) {
    const char* const kGood = "float4 main() : COLOR { return 1; }";
    std::string messages;
    // Shows first that the program compiles, so that the failure below can only come from the
    // changed setting.
    ASSERT_TRUE(Compile(kGood, "ps_2_0", &messages)) << messages;
    EXPECT_FALSE(FindShaderCompileHelper().empty());
    // The setting outlives this call and would fail later compiles too. The checks up to its
    // clearing are therefore EXPECTs, which do not leave the test early.
    SetShaderCompileHelper("/nonexistent/fv_shaderc");
    // A named path that does not exist is not replaced by the helper of the build.
    EXPECT_EQ(FindShaderCompileHelper(), "");
    messages.clear();
    EXPECT_FALSE(Compile(kGood, "ps_2_0", &messages));
    EXPECT_NE(messages.find("fv_shaderc was not found"), std::string::npos) << messages;
    EXPECT_NE(messages.find("/nonexistent/fv_shaderc"), std::string::npos) << messages;
    // Null clears the setting; the compile after it shows that the earlier failure was not
    // remembered.
    SetShaderCompileHelper(nullptr);
    messages.clear();
    EXPECT_TRUE(Compile(kGood, "ps_2_0", &messages)) << messages;
}

}  // namespace
